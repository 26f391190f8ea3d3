#include "xml/XmlUtil.h"

#include <cstring>
#include <limits>

#include "xml/CodePage.h"
#include "xml/PositionAdapter.h"
#include "xml/ReaderSupport.h"
#include "xml/XmlErrors.h"

namespace lattamer::XmlUtil {

namespace {

// The value of a numeric reference text ("#65", "#x41"), or 0 when it is not one that names a
// Unicode character.
std::uint32_t NumericReference(std::string_view text) {
    const bool hex = text.size() > 1 && text[1] == 'x';
    const std::string_view digits = text.substr(hex ? 2 : 1);
    if (digits.empty()) {
        return 0;
    }
    std::uint32_t value = 0;
    for (char c : digits) {
        std::uint32_t digit;
        if (c >= '0' && c <= '9') {
            digit = static_cast<std::uint32_t>(c - '0');
        } else if (hex && c >= 'a' && c <= 'f') {
            digit = static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            return 0;
        }
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) {
            return 0;  // also stops the sum from overflowing on a long run of digits
        }
    }
    if (value >= 0xD800 && value <= 0xDFFF) {
        return 0;
    }
    return value;
}

}  // namespace

std::string ParseName(std::string_view Data, std::size_t& Pos) {
    std::string name;
    bool separatorSeen = false;
    const std::size_t size = Data.size();
    while (Pos < size) {
        const char byte = Data[Pos];
        if (detail::Is(byte, detail::kNameChar)) {
            if (separatorSeen) {
                return name;
            }
            // Take the whole run of name characters in one append.
            const std::size_t start = Pos;
            do {
                ++Pos;
            } while (Pos < size && detail::Is(Data[Pos], detail::kNameChar));
            name.append(Data.data() + start, Pos - start);
            continue;
        }
        if (detail::Is(byte, detail::kNameTerminator)) {
            return name;
        }
        if (detail::Is(byte, detail::kNameSeparator)) {
            separatorSeen = true;
        }
        ++Pos;
    }
    detail::ThrowUnexpectedEnd("ParseName");
}

std::string ParseValue(std::string_view Data, std::size_t& Pos) {
    if (Pos >= Data.size()) {
        detail::ThrowUnexpectedEnd("ParseValue");
    }
    const char quote = Data[Pos];
    const std::size_t start = Pos + 1;
    const std::size_t end = Data.find(quote, start);
    if (end == std::string_view::npos) {
        Pos = Data.size();
        detail::ThrowUnexpectedEnd("ParseValue");
    }
    Pos = end;
    return std::string(Data.substr(start, end - start));
}

std::string DecodeEscape(std::string_view Data, std::size_t& Pos) {
    const std::size_t start = Pos + 1;
    const std::size_t end = start < Data.size() ? Data.find(';', start) : std::string_view::npos;
    if (end == std::string_view::npos) {
        Pos = Data.size();
        detail::ThrowUnexpectedEnd("DecodeEscape");
    }
    Pos = end;
    const std::string_view reference = Data.substr(start, end - start);
    if (reference == "amp") {
        return "&";
    }
    if (reference == "apos") {
        return "'";
    }
    if (reference == "lt") {
        return "<";
    }
    if (reference == "gt") {
        return ">";
    }
    if (reference == "quot") {
        return "\"";
    }
    std::string text;
    if (!reference.empty() && reference[0] == '#') {
        if (const std::uint32_t codePoint = NumericReference(reference)) {
            detail::AppendUtf8(text, codePoint);
        }
    }
    return text;
}

std::string ParseName(std::string_view Data, std::int32_t& Pos) {
    return detail::WithPosition32(Pos, [&](std::size_t& pos) { return ParseName(Data, pos); });
}

std::string ParseValue(std::string_view Data, std::int32_t& Pos) {
    return detail::WithPosition32(Pos, [&](std::size_t& pos) { return ParseValue(Data, pos); });
}

std::string DecodeEscape(std::string_view Data, std::int32_t& Pos) {
    return detail::WithPosition32(Pos, [&](std::size_t& pos) { return DecodeEscape(Data, pos); });
}

}  // namespace lattamer::XmlUtil
