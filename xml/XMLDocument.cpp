/*
 * Loads a document by choosing the text its root element parses: both LoadData forms end in Read,
 * which passes valid UTF-8 on as it stands and otherwise parses a converted copy, from offset 0
 * either way.
 */
#include "xml/XMLDocument.h"

#include "platform/CodePage.h"
#include "xml/XmlErrors.h"

namespace lattamer {

XMLDocument::XMLDocument() : m_oRoot(std::make_shared<CXmlElement>()) {}

void XMLDocument::AppendNode(std::shared_ptr<CXmlElement> Item) {
    m_oRoot->AppendNode(std::move(Item));
}

void XMLDocument::LoadData(std::string_view Data) {
    if (Data.empty()) {
        throw platform::Error(xmlerr::kEmptyData, xmlerr::kLibrarySource,
                              "Unable to Parse Empty Data");
    }
    Read(Data);
}

// An empty array is not refused here as empty text is above; it goes on to the root's Parse.
void XMLDocument::LoadData(std::span<const std::uint8_t> Data) {
    Read(std::string_view(reinterpret_cast<const char*>(Data.data()), Data.size()));
}

void XMLDocument::Read(std::string_view bytes) {
    std::size_t pos = 0;
    if (platform::IsValidUtf8InSteps(bytes)) {
        m_oRoot->Parse(bytes, pos);
        return;
    }
    // Only bytes of 0x80 and above change, into other such bytes, so the markup reads the same.
    const std::string text = platform::SystemBytesToText(bytes);
    m_oRoot->Parse(text, pos);
}

}  // namespace lattamer
