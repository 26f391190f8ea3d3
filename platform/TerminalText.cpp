#include "platform/TerminalText.h"

#include "platform/FileSystem.h"

namespace platform {

namespace {

// Writes the digits from the highest down: with digits 2 the shift goes 4, 0, so 0x1f gives "1f".
void AppendHex(std::string& out, const char* prefix, unsigned value, int digits) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += prefix;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        out.push_back(kHex[(value >> shift) & 0xF]);
    }
}

}  // namespace

std::string VisibleText(std::string_view text) {
    std::string visible;
    visible.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // U+0080..U+009F, two bytes in UTF-8: 8-bit controls to some terminals.
        if (byte == 0xC2 && i + 1 < text.size() &&
            static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            AppendHex(visible, "\\u00", static_cast<unsigned char>(text[++i]), 2);
            continue;
        }
        switch (byte) {
            case '\\':
                // On Windows "\\" is the separator of every path shown and no name holds one: it
                // stays as it is, so paths read as the system writes them. Elsewhere it is doubled,
                // so that a name's own "\\t" is told from an escaped TAB.
                visible += PathSeparator() == '\\' ? "\\" : "\\\\";
                continue;
            case '\t':
                visible += "\\t";
                continue;
            case '\n':
                visible += "\\n";
                continue;
            case '\r':
                visible += "\\r";
                continue;
            case '\a':
                visible += "\\a";
                continue;
            case '\b':
                visible += "\\b";
                continue;
            case '\f':
                visible += "\\f";
                continue;
            case '\v':
                visible += "\\v";
                continue;
            case 0x1B:
                visible += "\\e";
                continue;
            default:
                break;
        }
        if (byte < 0x20 || byte == 0x7F) {
            AppendHex(visible, "\\x", byte, 2);
        } else {
            visible.push_back(static_cast<char>(byte));
        }
    }
    return visible;
}

}  // namespace platform
