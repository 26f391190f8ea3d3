#pragma once
// A document read piece by piece, for documents too large to hold: the text comes in through Feed
// in pieces of any size, and every child of the outermost element is handed to the caller as soon
// as it has been read to its end, in document order; the reader keeps none of them. The root
// element (Root) gets the outermost element's tag and text as LoadData would give it, without
// children.
//
// Everything else is as XMLDocument::LoadData reads the same bytes in one piece: the bytes are
// taken as UTF-8, any byte that is not valid UTF-8 as Windows-1252 (so a text that passes the
// check at once is read as it stands); each element, tag, reference and run of text is read by the
// same routines, which yield to the host as often; what follows the root's end is passed over; and
// every error is the one LoadData raises, with its number, source and description. A document
// without bytes fails in Finish with 0x8004000D "Unable to Parse Empty Data" from "Lattamer". An
// error raised by Feed or Finish, or by the handler (which reaches the caller unchanged), ends the
// reading: later calls do nothing.
//
// Memory: the children's elements while the handler has them, and the text of one unfinished child
// (a piece is read as far as it goes; the rest waits for the next one).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "xml/CXmlElement.h"
#include "xml/lattamer_export.h"

namespace lattamer {

class LATTAMER_EXPORT XmlChildReader {
  public:
    // Receives each completed child of the root; it may keep it.
    using ChildHandler = std::function<void(std::shared_ptr<CXmlElement> Child)>;

    explicit XmlChildReader(ChildHandler OnChild);
    ~XmlChildReader();
    XmlChildReader(const XmlChildReader&) = delete;
    XmlChildReader& operator=(const XmlChildReader&) = delete;

    // The next bytes of the document. Reads every child they complete.
    void Feed(std::string_view Bytes);
    // The end of the document: reads what is left and raises what LoadData raises for a document
    // that ends there (an unfinished element, no element at all, no bytes at all).
    void Finish();

    // The outermost element, its tag once its start tag has been read.
    const std::shared_ptr<CXmlElement>& Root() const noexcept { return m_root; }
    // Whether the root's end has been read: the rest of the document is passed over.
    bool Complete() const noexcept { return m_complete; }
    // How many bytes the reader holds that it has not read to their end: the text of the child
    // being read (and what follows it in the last piece). A caller that knows how large a child
    // can be stops a document whose child grows beyond it.
    std::size_t PendingBytes() const noexcept;
    // How many children were handed over.
    std::uint64_t ChildCount() const noexcept { return m_children; }
    // The position in the document's text (after the Windows-1252 bytes became UTF-8, as LoadData
    // reads it) where the reader stands: after an error, where CXmlElement::Parse of the whole
    // text leaves its position; once complete, on the root's last ">".
    std::uint64_t Position() const noexcept { return m_base + m_pos; }

  private:
    struct State;
    // Reads `text` (what is not consumed yet, from m_base on) as far as it goes; returns how
    // many of its bytes were consumed.
    std::size_t Read(std::string_view text, bool final);

    ChildHandler m_onChild;
    const std::shared_ptr<CXmlElement> m_root;
    std::unique_ptr<State> m_state;
    std::uint64_t m_base = 0;      // position of the first byte not consumed
    std::size_t m_pos = 0;         // the reader's position from m_base
    std::uint64_t m_children = 0;  // handed over
    bool m_fed = false;
    bool m_complete = false;
    bool m_spent = false;  // an error ended the reading
};

}  // namespace lattamer
