/*
 * Reads names, quoted values and character references out of a byte buffer. A read position links
 * the calls: it comes in on the item's first byte and goes out on the byte that ended it, or at
 * the end of the data when that byte is missing. ScanName does the work for names, and ParseName
 * copies its result into an owned string. The overloads with a 32-bit position run the same
 * routines through WithPosition32.
 */
#include "xml/XmlUtil.h"

#include <cstring>
#include <limits>

#include "platform/CodePage.h"
#include "xml/PositionAdapter.h"
#include "xml/ReaderSupport.h"
#include "xml/XmlErrors.h"

namespace lattamer::XmlUtil {

namespace {

// The value of a numeric reference text ("#65", "#x41"), or 0 when it is not one that names a
// Unicode character.
std::uint32_t NumericReference(std::string_view text) {
    // The caller has checked that `text` starts with "#". Only a small "x" marks hexadecimal:
    // "#X41" is read as decimal and gives 0 at the "X".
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
        // "#x41" gives 4, then 4 * 16 + 1 = 65, the same as "#65".
        value = value * (hex ? 16 : 10) + digit;
        if (value > 0x10FFFF) {
            return 0;  // also stops the sum from overflowing on a long run of digits
        }
    }
    // Surrogates are halves of UTF-16 pairs and name no character alone.
    if (value >= 0xD800 && value <= 0xDFFF) {
        return 0;
    }
    return value;
}

}  // namespace

std::string ParseName(std::string_view Data, std::size_t& Pos) {
    std::string scratch;
    // The view may point into `scratch`, so it is copied before `scratch` goes away.
    return std::string(detail::ScanName(Data, Pos, scratch));
}

std::string ParseValue(std::string_view Data, std::size_t& Pos) {
    if (Pos >= Data.size()) {
        detail::ThrowUnexpectedEnd("ParseValue");
    }
    // Whatever byte stands here becomes the delimiter, so the caller must enter on a quote.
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
        // 0 stands for every refused number, so "&#0;" and "&#xD800;" leave the text empty.
        if (const std::uint32_t codePoint = NumericReference(reference)) {
            platform::AppendUtf8(text, codePoint);
        }
    }
    return text;
}

std::string ParseName(std::string_view Data, std::int32_t& Pos) {
    // The lambda's std::size_t reference selects the overload above, not this one again.
    return detail::WithPosition32(Pos, [&](std::size_t& pos) { return ParseName(Data, pos); });
}

std::string ParseValue(std::string_view Data, std::int32_t& Pos) {
    return detail::WithPosition32(Pos, [&](std::size_t& pos) { return ParseValue(Data, pos); });
}

std::string DecodeEscape(std::string_view Data, std::int32_t& Pos) {
    return detail::WithPosition32(Pos, [&](std::size_t& pos) { return DecodeEscape(Data, pos); });
}

}  // namespace lattamer::XmlUtil

namespace lattamer::detail {

namespace {

// The position of the first byte at or after `pos` that is no name character; names are read
// twice per element, so the loop takes four bytes a turn.
std::size_t SkipNameCharacters(std::string_view data, std::size_t pos) {
    // Unsigned, because a signed char of 0x80 or above would give a negative table index.
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
    const std::size_t size = data.size();
    // Four bytes must remain for a turn: with 6 name bytes, one turn takes 4 and the loop below
    // the last 2.
    while (pos + 4 <= size) {
        if ((kByteClasses[bytes[pos]] & kNameChar) == 0) {
            return pos;
        }
        if ((kByteClasses[bytes[pos + 1]] & kNameChar) == 0) {
            return pos + 1;
        }
        if ((kByteClasses[bytes[pos + 2]] & kNameChar) == 0) {
            return pos + 2;
        }
        if ((kByteClasses[bytes[pos + 3]] & kNameChar) == 0) {
            return pos + 3;
        }
        pos += 4;
    }
    while (pos < size && (kByteClasses[bytes[pos]] & kNameChar) != 0) {
        ++pos;
    }
    return pos;
}

}  // namespace

// For my-tag> the first run is "my"; "-" is passed over, "tag" is joined on in `scratch`, and ">"
// ends the name as "mytag". For "a b" the blank sets separatorSeen, so "b" ends the name "a" and
// `pos` stays on "b".
std::string_view ScanName(std::string_view data, std::size_t& pos, std::string& scratch) {
    const std::size_t size = data.size();
    // The usual name is one run of name characters and is returned as a view of the data.
    const std::size_t start = pos;
    pos = SkipNameCharacters(data, pos);
    std::string_view name = data.substr(start, pos - start);
    bool copied = false;
    bool separatorSeen = false;
    while (pos < size) {
        const char byte = data[pos];
        if (Is(byte, kNameChar)) {
            if (separatorSeen) {
                return name;
            }
            // A passed-over byte split the name: go on in `scratch`.
            if (!copied) {
                scratch.assign(name);
                copied = true;
            }
            const std::size_t runStart = pos;
            pos = SkipNameCharacters(data, pos);
            scratch.append(data.data() + runStart, pos - runStart);
            // Taken anew after each append, which may move the string's buffer and leave an older
            // view dangling.
            name = scratch;
            continue;
        }
        if (Is(byte, kNameTerminator)) {
            return name;
        }
        if (Is(byte, kNameSeparator)) {
            separatorSeen = true;
        }
        ++pos;
    }
    // A name that runs up to the end of the data fails too, as no byte ended it: "gr" alone never
    // enters the loop.
    ThrowUnexpectedEnd("ParseName");
}

}  // namespace lattamer::detail
