#pragma once
// A document: one root element, created empty with the document and never replaced, and the
// reader that fills it from XML data. The document owns its reference to the root; callers may
// keep their own references to the root and to any element below it.
// A document too large to hold as a tree is read child by child instead: see XmlChildReader.h.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "xml/CXmlElement.h"
#include "xml/lattamer_export.h"

namespace lattamer {

class LATTAMER_EXPORT XMLDocument {
  public:
    XMLDocument();
    XMLDocument(const XMLDocument&) = delete;
    XMLDocument& operator=(const XMLDocument&) = delete;

    // Appends `Item` as the last child of Root.
    void AppendNode(std::shared_ptr<CXmlElement> Item);

    // Reads the first element of `Data` into Root, with its attributes, text and children.
    // Text: an empty text fails with 0x8004000D "Unable to Parse Empty Data" from "Lattamer".
    // Bytes (a byte array) are read as they are. Either way the bytes are taken as UTF-8, any
    // byte that is not valid UTF-8 as Windows-1252. The reader's errors (0x80040009 with the
    // source and description of the routine that met the problem, 0x800401C9 for a repeated
    // attribute) reach the caller unchanged, and Root then keeps what was complete.
    // Call it once, on a new document: a second load keeps the root's tag and text and reads the
    // new data's first element as a child of the root.
    void LoadData(std::string_view Data);
    void LoadData(std::span<const std::uint8_t> Data);

    // Root's children in order, as a snapshot.
    CXmlElement::ElementList NewEnum() const { return m_oRoot->NewEnum(); }
    const std::shared_ptr<CXmlElement>& Node(std::int32_t Index) const {
        return m_oRoot->Node(Index);
    }
    void RemoveNode(std::int32_t Index) { m_oRoot->RemoveNode(Index); }
    const std::shared_ptr<CXmlElement>& Root() const noexcept { return m_oRoot; }
    // Root's serialization; "" for a new document, whose root has no name.
    std::string Serialize() { return m_oRoot->Serialize(); }

    CXmlElement::ElementList::const_iterator begin() const noexcept { return m_oRoot->begin(); }
    CXmlElement::ElementList::const_iterator end() const noexcept { return m_oRoot->end(); }

  private:
    void Read(std::string_view bytes);

    const std::shared_ptr<CXmlElement> m_oRoot;
};

}  // namespace lattamer
