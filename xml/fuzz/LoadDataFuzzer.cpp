// Feeds arbitrary bytes to XMLDocument::LoadData. A load may fail with the library's errors; it
// must never crash, hang, leak or run out of stack. Whatever was read, complete or not, must hold
// together: every attribute is found again under its own keyword, and once written out no written
// body still holds the end of a CDATA section.
//
// The same bytes also go through XmlChildReader in pieces (of sizes taken from the bytes
// themselves): it must hand over exactly the children LoadData keeps, in order, leave the same
// root, and fail with the same error.

#include <cstddef>
#include <cstdint>
#include <span>

#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "xml/XMLDocument.h"
#include "xml/XmlChildReader.h"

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

struct Failure {
    std::uint32_t number = 0;
    std::string source;
    std::string description;
    bool operator==(const Failure&) const = default;
};

template <typename Action>
Failure FailureOf(Action&& action) {
    try {
        action();
    } catch (const platform::Error& error) {
        return {error.Number(), error.Source(), error.Description()};
    }
    return {};
}

// Reads `bytes` through XmlChildReader in pieces and checks it against the whole-document load.
void CheckInPieces(std::string_view bytes, lattamer::XMLDocument& whole, const Failure& failure) {
    std::vector<std::string> children;
    lattamer::XmlChildReader reader([&](std::shared_ptr<lattamer::CXmlElement> child) {
        children.push_back(child->Serialize());
    });
    // Piece sizes from 1 to 16 bytes, chosen by the first byte.
    const std::size_t step = bytes.empty() ? 1 : 1 + static_cast<unsigned char>(bytes[0]) % 16;
    const Failure pieces = FailureOf([&] {
        for (std::size_t at = 0; at < bytes.size(); at += step) {
            reader.Feed(bytes.substr(at, step));
        }
        reader.Finish();
    });
    Check(pieces == failure);
    Check(children.size() == static_cast<std::size_t>(whole.Root()->NodeCount()));
    for (std::size_t i = 0; i < children.size(); ++i) {
        Check(children[i] == whole.Root()->Node(static_cast<std::int32_t>(i + 1))->Serialize());
    }
    Check(reader.Root()->Name() == whole.Root()->Name());
    Check(reader.Root()->Body() == whole.Root()->Body());
    Check(reader.Root()->AttributeCount() == whole.Root()->AttributeCount());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lattamer::XMLDocument document;
    // A refused document still leaves a consistent tree behind.
    const Failure failure =
        FailureOf([&] { document.LoadData(std::span<const std::uint8_t>(data, size)); });
    if (size > 0) {  // the text form, which the reader in pieces follows, refuses no bytes at all
        CheckInPieces(std::string_view(reinterpret_cast<const char*>(data), size), document,
                      failure);
    }
    const std::string written = document.Serialize();
    Check(written.empty() || written.ends_with("\r\n"));
    CheckElement(*document.Root(), !written.empty());
    return 0;
}
