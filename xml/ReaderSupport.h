#pragma once
// Library-internal: the byte classes the reader's routines test and the yield to the host. Not
// part of the public surface; included only by the reader's sources.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Host.h"

namespace lattamer::detail {

enum ByteClassBits : std::uint8_t {
    kBlank = 1,      // 0x20, 0x09, 0x0D, 0x0A
    kNameStart = 2,  // where the tag and attribute readers see a name begin
    kNameChar = 4,   // kept in a name by ParseName
    kNameSeparator =
        8,  // blank, "=", ";": a name character after one of these starts something new
    kNameTerminator = 16,  // ">", "'", the double quote, "/": ParseName stops on it
    kContentStop = 32,     // "<" and "&": where a run of element text ends
};

// Text is UTF-8 here, so every byte of a multi-byte character (0x80-0xFF) belongs to a name and may
// begin one; otherwise a non-ASCII name would be cut apart or lose its first letter.
constexpr std::array<std::uint8_t, 256> MakeByteClasses() {
    std::array<std::uint8_t, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c) {
        table[c] |= kNameStart | kNameChar;
        table[c + ('a' - 'A')] |= kNameStart | kNameChar;
    }
    for (int c = '0'; c <= '9'; ++c) {
        table[c] |= kNameChar;
    }
    for (int c = 0x80; c <= 0xFF; ++c) {
        table[c] |= kNameStart | kNameChar;
    }
    for (unsigned char c : {'_', ':'}) {
        table[c] |= kNameStart | kNameChar;
    }
    for (unsigned char c : {' ', '\t', '\r', '\n'}) {
        table[c] |= kBlank | kNameSeparator;
    }
    for (unsigned char c : {'=', ';'}) {
        table[c] |= kNameSeparator;
    }
    for (unsigned char c : {'>', '\'', '"', '/'}) {
        table[c] |= kNameTerminator;
    }
    for (unsigned char c : {'<', '&'}) {
        table[c] |= kContentStop;
    }
    return table;
}

inline constexpr std::array<std::uint8_t, 256> kByteClasses = MakeByteClasses();

inline bool Is(char byte, std::uint8_t bits) {
    return (kByteClasses[static_cast<unsigned char>(byte)] & bits) != 0;
}

inline bool IsBlank(char byte) {
    return Is(byte, kBlank);
}
inline bool IsNameStart(char byte) {
    return Is(byte, kNameStart);
}

// The element and tag readers yield once per byte they examine. The host is looked up once per
// run of bytes, so with no host installed a whole run costs one branch.
inline void YieldToHost(std::size_t bytes) {
    if (platform::detail::g_installedHost == nullptr) {
        return;
    }
    for (std::size_t i = 0; i < bytes; ++i) {
        platform::DoEvents();
    }
}

// ParseName without making a text: the name as a view of `data` when it is one run of bytes,
// otherwise of `scratch`, where it is put together. The view lasts as long as both.
std::string_view ScanName(std::string_view data, std::size_t& pos, std::string& scratch);

// Deepest element nesting the reader accepts; deeper data fails with "Elements nested too deeply"
// instead of exhausting the stack.
inline constexpr int kMaxNestingDepth = 1000;

}  // namespace lattamer::detail
