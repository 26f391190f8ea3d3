#pragma once
// An element's tag: its name (TagType), the form it was read in (TagStyle) and its attributes.
// Tags are made only inside the library, by an element that needs one and by the tag reader; an
// element owns its tag. The tag holds std::shared_ptr references to its attributes, which it
// shares with whoever appended them.
//
// Attributes keep their insertion order and are filed under their keyword at the time of
// appending, without regard to letter case (ID and id are one key); changing an attribute's
// KeyWord later does not re-file it. Letter case is folded for ASCII and for the letters of
// Windows-1252 (É/é, Š/š, Œ/œ, Ž/ž, Ÿ/ÿ ...); other scripts compare exactly.
//
// Look-ups: a position (from 1) that names no attribute fails with 9 "Subscript out of range",
// a keyword that names none with 5 "Invalid procedure call or argument", both from "Lattamer",
// and the list is left unchanged.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "xml/CXmlAttribute.h"
#include "xml/lattamer_export.h"

namespace lattamer {

class CXmlElement;

class LATTAMER_EXPORT CXmlTag {
  public:
    using AttributeList = std::vector<std::shared_ptr<CXmlAttribute>>;

    // TagStyle values: the form of the tag as last read.
    static constexpr std::int32_t kStartTag = 0;
    static constexpr std::int32_t kClosingTag = 1;       // "<" followed by "/"
    static constexpr std::int32_t kEmptyElementTag = 2;  // ends in "/>"

    // Only the library can make the key that constructs a tag.
    class Passkey {
        Passkey() = default;
        friend class CXmlElement;
        friend class CXmlTag;
    };
    explicit CXmlTag(Passkey) {}

    // Files `Attrib` under its current keyword. A keyword already present fails with 0x800401C9
    // "Attempt to Append Duplicate Attribute" from "AppendAttribute", a null attribute with 91;
    // either way the list stays unchanged.
    void AppendAttribute(std::shared_ptr<CXmlAttribute> Attrib);
    std::int32_t AttributeCount() const noexcept;
    // The attributes in order, as a snapshot that later changes to the tag do not disturb.
    AttributeList NewEnum() const { return Items(); }
    void RemoveAttribute(std::int32_t Index);
    void RemoveAttribute(std::string_view Index);
    const std::shared_ptr<CXmlAttribute>& TagAttribute(std::int32_t Index) const;
    const std::shared_ptr<CXmlAttribute>& TagAttribute(std::string_view Index) const;
    std::int32_t TagStyle() const noexcept { return m_lTagStyle; }
    const std::string& TagType() const noexcept { return m_szTagType; }
    void TagType(std::string TagType) { m_szTagType = std::move(TagType); }

    AttributeList::const_iterator begin() const noexcept { return Items().begin(); }
    AttributeList::const_iterator end() const noexcept { return Items().end(); }

    // Library-internal writer: "<", the name, each attribute (" key='value'"), ">".
    void WriteStartTag(std::string& out) const;

    // Library-internal reader: reads one tag into a new tag. Entered on its "<"; returns on its
    // ">". Running past the end fails with 0x80040009 "Unexpected end of data" from "Parse"; the
    // errors of the name and attribute readers and of AppendAttribute pass through unchanged.
    static std::shared_ptr<CXmlTag> Parse(std::string_view Data, std::size_t& Pos);
    static std::shared_ptr<CXmlTag> Parse(std::string_view Data, std::int32_t& Pos);

    // Reads one tag into this new tag as Parse does; returns how many times it yielded to the
    // host, so that an element taking over a tag its parent has read can yield as often again.
    std::size_t Read(std::string_view Data, std::size_t& Pos);

  private:
    friend class CXmlElement;
    // The reader's form of Read: the name is put together in `nameScratch` when bytes split it,
    // and a closing tag's name is only kept when `keepClosingName` (an element has no use for
    // it, and report files hold one closing tag per element).
    std::size_t Read(std::string_view data, std::size_t& pos, std::string& nameScratch,
                     bool keepClosingName);

    std::size_t FindKey(std::string_view foldedKey) const noexcept;
    std::size_t PositionOf(std::int32_t Index) const;
    std::size_t PositionOf(std::string_view Index) const;
    void Erase(std::size_t at);

    std::string m_szTagType;
    std::int32_t m_lTagStyle = kStartTag;
    // Most elements have no attributes: the list lives apart and only once there is one, which
    // keeps elements small.
    struct AttributeStore {
        AttributeList items;
        std::vector<std::string> keys;  // the filed key of each attribute, letter case folded
        // Built once the list grows long, so a tag with very many attributes is not quadratic
        // to read.
        std::unique_ptr<std::unordered_set<std::string>> index;
    };
    const AttributeList& Items() const noexcept;
    std::unique_ptr<AttributeStore> m_pAttributes;
};

}  // namespace lattamer
