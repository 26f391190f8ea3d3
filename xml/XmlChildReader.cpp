#include "xml/XmlChildReader.h"

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "xml/ElementReader.h"
#include "xml/XmlErrors.h"

namespace lattamer {

struct XmlChildReader::State {
    CXmlElement::ReadContext context;
    CXmlElement::RootProgress progress;
    // The text from m_base on that is not consumed yet (UTF-8, as the reader reads it).
    std::string text;
    // Bytes after the last ASCII byte fed so far: whether they are UTF-8 depends on what follows.
    std::string raw;
    // The text is read again once it holds this many bytes: a child cut off by the end of a piece
    // is read again only after the text has doubled, so one child larger than many pieces is
    // still read a bounded number of times.
    std::size_t waitFor = 0;
};

namespace {

// `bytes` as the reader's text: as they stand when they are UTF-8, otherwise each byte that is not
// part of a valid UTF-8 sequence as its Windows-1252 character. Pieces that end after an ASCII byte
// give together the text of the whole: no UTF-8 sequence reaches across such an end.
void AppendText(std::string& text, std::string_view bytes) {
    if (platform::IsValidUtf8InSteps(bytes)) {
        text.append(bytes);
    } else {
        text.append(platform::SystemBytesToText(bytes));
    }
}

}  // namespace

XmlChildReader::XmlChildReader(ChildHandler OnChild)
    : m_onChild(std::move(OnChild)),
      m_root(std::make_shared<CXmlElement>()),
      m_state(std::make_unique<State>()) {}

XmlChildReader::~XmlChildReader() = default;

void XmlChildReader::Feed(std::string_view Bytes) {
    if (m_spent || Bytes.empty()) {
        return;
    }
    m_fed = true;
    if (m_complete) {
        return;
    }
    State& state = *m_state;
    // The part that can be read now ends after the last ASCII byte.
    std::size_t cut = Bytes.size();
    while (cut > 0 && static_cast<unsigned char>(Bytes[cut - 1]) >= 0x80) {
        --cut;
    }
    if (cut == 0) {
        state.raw.append(Bytes);
        return;
    }
    std::string_view ready = Bytes.substr(0, cut);
    if (!state.raw.empty()) {
        state.raw.append(ready);
        AppendText(state.text, state.raw);
        state.raw.clear();
    } else if (state.text.empty() && state.waitFor == 0 && platform::IsValidUtf8InSteps(ready)) {
        // Nothing waits: the piece is read where it stands, and only what it leaves is kept.
        const std::size_t consumed = Read(ready, false);
        if (!m_complete) {
            state.text.assign(ready.substr(consumed));
        }
        state.raw.assign(Bytes.substr(cut));
        return;
    } else {
        AppendText(state.text, ready);
    }
    state.raw.assign(Bytes.substr(cut));
    if (state.text.size() < state.waitFor) {
        return;
    }
    const std::size_t consumed = Read(state.text, false);
    if (m_complete) {
        state.text.clear();
        state.text.shrink_to_fit();
    } else {
        state.text.erase(0, consumed);
    }
}

std::size_t XmlChildReader::PendingBytes() const noexcept {
    return m_state->text.size() + m_state->raw.size();
}

void XmlChildReader::Finish() {
    if (m_spent || m_complete) {
        return;
    }
    if (!m_fed) {
        m_spent = true;
        throw platform::Error(xmlerr::kEmptyData, xmlerr::kLibrarySource,
                              "Unable to Parse Empty Data");
    }
    State& state = *m_state;
    AppendText(state.text, state.raw);
    state.raw.clear();
    Read(state.text, true);
    state.text.clear();
}

std::size_t XmlChildReader::Read(std::string_view text, bool final) {
    State& state = *m_state;
    std::size_t pos = 0;
    bool complete = false;
    try {
        complete = m_root->ReadRootPart(text, pos, final, state.context, state.progress,
                                        [this](std::shared_ptr<CXmlElement> child) {
                                            ++m_children;
                                            m_onChild(std::move(child));
                                        });
    } catch (...) {
        m_pos = pos;
        m_spent = true;
        throw;
    }
    if (complete) {
        m_complete = true;
        m_pos = pos;
        return text.size();
    }
    // Stopped before the end: what is left is read again once the text has doubled.
    const std::size_t left = text.size() - pos;
    state.waitFor = left == 0 ? 0 : 2 * left;
    m_base += pos;
    m_pos = 0;
    return pos;
}

}  // namespace lattamer
