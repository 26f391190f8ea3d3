#pragma once
// An element: an optional tag (name and attributes), a text (Body) and an ordered list of child
// elements. Elements are shared by reference: appending stores the std::shared_ptr it is given,
// so one element appended to two parents appears in both and changes to it show in both. The
// element owns its tag; the tag shares its attributes with whoever appended them.
//
// Positions count from 1. A position that names no child or attribute fails with 9 "Subscript
// out of range", a keyword that names no attribute, or a Before that names no child, with 5
// "Invalid procedure call or argument"; a null element or attribute fails with 91 "Object
// variable or With block variable not set"; all from "Lattamer", and the lists stay unchanged.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "xml/CXmlAttribute.h"
#include "xml/CXmlTag.h"
#include "xml/lattamer_export.h"

namespace lattamer {

class LATTAMER_EXPORT CXmlElement {
  public:
    using ElementList = std::vector<std::shared_ptr<CXmlElement>>;

    CXmlElement() = default;
    CXmlElement(const CXmlElement&) = delete;
    CXmlElement& operator=(const CXmlElement&) = delete;

    const std::string& Body() const noexcept { return m_szBody; }
    void Body(std::string Body) { m_szBody = std::move(Body); }

    // Creates the tag if absent, then appends `Attrib` to it (see CXmlTag::AppendAttribute: a
    // keyword already present, letter case ignored, fails with 0x800401C9).
    void AppendAtribute(std::shared_ptr<CXmlAttribute> Attrib);

    // Before = 0 appends `Element` as the last child; otherwise it goes in front of the child now
    // at position Before. An element cannot become its own descendant: appending this element or
    // one that contains it fails with 5, as such a tree could never be written out or freed.
    void AppendNode(std::shared_ptr<CXmlElement> Element, std::int32_t Before = 0);

    // 0 when the tag is absent.
    std::int32_t AttributeCount() const noexcept;

    // The attribute at a position or under a keyword (letter case ignored); null when the tag is
    // absent.
    std::shared_ptr<CXmlAttribute> ElementAttribute(std::int32_t Index) const;
    std::shared_ptr<CXmlAttribute> ElementAttribute(std::string_view Index) const;

    // The tag's TagType, or "" while the tag is absent; writing creates the tag if absent.
    const std::string& Name() const noexcept;
    void Name(std::string Name);

    // The children in order, as a snapshot that later changes to the element do not disturb.
    ElementList NewEnum() const { return m_colNodes; }
    // Number of children (a helper beside the enumerator).
    std::int32_t NodeCount() const noexcept { return static_cast<std::int32_t>(m_colNodes.size()); }

    const std::shared_ptr<CXmlElement>& Node(std::int32_t Index) const;

    // No effect while the tag is absent.
    void RemoveAttribute(std::int32_t Index);
    void RemoveAttribute(std::string_view Index);

    void RemoveNode(std::int32_t Index);

    // The element as text: the start tag with its attributes in single quotes, the children's
    // serializations, the body as one CDATA section, the closing tag and CR LF. Every "]]>" in
    // Body is first replaced by "]]&gt;" in Body itself. Without a tag the result is "" and
    // neither children nor body are written.
    std::string Serialize();

    ElementList::const_iterator begin() const noexcept { return m_colNodes.begin(); }
    ElementList::const_iterator end() const noexcept { return m_colNodes.end(); }

    // Library-internal reader: reads one element into this element. Entered on the "<" of its
    // start tag, or at 0 for a document's root: whatever comes before the first "<" is skipped.
    // Returns on the ">" that ends the element's closing tag or empty-element tag. A negative
    // 32-bit position returns at once. On failure the element keeps what was complete: its tag
    // if read, its text so far and the children whose reading had finished.
    void Parse(std::string_view Data, std::size_t& Pos);
    void Parse(std::string_view Data, std::int32_t& Pos);

  private:
    friend class XmlChildReader;
    CXmlTag& EnsureTag();
    void SerializeInto(std::string& out);
    bool IsOrContains(const CXmlElement* element) const;
    struct PendingTag;
    struct ReadContext;
    // `startTag`: this element's start tag, already read by the parent at `pos`.
    void Read(std::string_view data, std::size_t& pos, ReadContext& context, int depth,
              PendingTag* startTag);
    void ReadChild(std::string_view data, std::size_t& pos, ReadContext& context, int depth,
                   PendingTag startTag, std::size_t tagStart);
    static std::shared_ptr<CXmlElement> ReadChildElement(std::string_view data, std::size_t& pos,
                                                         ReadContext& context, int depth,
                                                         PendingTag startTag, std::size_t tagStart);
    // A run of ordinary bytes from `pos` up to the next "<" (or, once the start tag is read, the
    // next "&"): passed over before the start tag, taken as text after it, without the blanks
    // right before a tag (Body would lose them at once). Returns where the run ends.
    std::size_t TakeOrdinaryRun(std::string_view data, std::size_t pos, bool started);
    // The reader of a document given in pieces (XmlChildReader): reads this element as a
    // document's root from `data`, the text not yet consumed, and hands every child to `onChild`
    // instead of keeping it. Returns true on the ">" that ends the root. When `data` runs out
    // before and `final` is false, returns false with `pos` on the first byte of the step it could
    // not finish (a tag, a child, a reference), to be called again with more text from there;
    // every step is read exactly as Read reads it.
    struct RootProgress;
    bool ReadRootPart(std::string_view data, std::size_t& pos, bool final, ReadContext& context,
                      RootProgress& progress,
                      const std::function<void(std::shared_ptr<CXmlElement>)>& onChild);

    std::string m_szBody;
    ElementList m_colNodes;
    std::optional<CXmlTag> m_oTag;
};

}  // namespace lattamer
