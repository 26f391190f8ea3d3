// Feeds arbitrary bytes to XMLDocument::LoadData. A load may fail with the library's errors; it
// must never crash, hang, leak or run out of stack. Whatever was read, complete or not, must hold
// together: every attribute is found again under its own keyword, and once written out no written
// body still holds the end of a CDATA section.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Error.h"
#include "xml/XMLDocument.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// `written`: the element was part of the text Serialize produced (it has a tag, and so do all
// its ancestors); only then has its body been through the CDATA replacement.
void CheckElement(lattamer::CXmlElement& element, bool written) {
    for (std::int32_t i = 1; i <= element.AttributeCount(); ++i) {
        const auto attribute = element.ElementAttribute(i);
        Check(attribute != nullptr);
        Check(element.ElementAttribute(attribute->KeyWord()) == attribute);
    }
    if (written) {
        Check(element.Body().find("]]>") == std::string::npos);
    }
    for (const auto& child : element) {
        CheckElement(*child, written && !child->Serialize().empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lattamer::XMLDocument document;
    try {
        document.LoadData(std::span<const std::uint8_t>(data, size));
    } catch (const platform::Error&) {
        // A refused document still leaves a consistent tree behind.
    }
    const std::string written = document.Serialize();
    Check(written.empty() || written.ends_with("\r\n"));
    CheckElement(*document.Root(), !written.empty());
    return 0;
}
