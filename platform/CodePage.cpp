#include "platform/CodePage.h"

#include <algorithm>
#include <cstring>

#include "platform/Host.h"

namespace platform {

namespace {

// Windows-1252 0x80-0x9F; the unassigned bytes map to the C1 control of the same value.
constexpr std::uint16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the valid UTF-8 sequence that starts at `at` (`left` bytes remain), or 0 when none
// starts there.
std::size_t ValidSequenceLength(const unsigned char* at, std::size_t left) noexcept {
    const unsigned char lead = at[0];
    if (lead < 0x80) {
        return 1;
    }
    auto continuation = [&](std::size_t i) { return i < left && (at[i] & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (!continuation(1) || !continuation(2)) {
            return 0;
        }
        if ((lead == 0xE0 && at[1] < 0xA0) || (lead == 0xED && at[1] >= 0xA0)) {
            return 0;  // overlong, or a surrogate
        }
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (!continuation(1) || !continuation(2) || !continuation(3)) {
            return 0;
        }
        if ((lead == 0xF0 && at[1] < 0x90) || (lead == 0xF4 && at[1] >= 0x90)) {
            return 0;  // overlong, or above U+10FFFF
        }
        return 4;
    }
    return 0;
}

// Steps over plain ASCII eight bytes at a time: report files are almost all ASCII.
std::size_t SkipAscii(const unsigned char* data, std::size_t pos, std::size_t size) noexcept {
    while (pos + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, data + pos, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
        pos += 8;
    }
    while (pos < size && data[pos] < 0x80) {
        ++pos;
    }
    return pos;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) noexcept {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    while ((pos = SkipAscii(data, pos, size)) < size) {
        const std::size_t length = ValidSequenceLength(data + pos, size - pos);
        if (length == 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

std::size_t ValidUtf8SequenceLength(std::string_view bytes, std::size_t at) noexcept {
    return ValidSequenceLength(reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                               bytes.size() - at);
}

void AppendUtf8(std::string& out, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        out += static_cast<char>(0xC0 | (codePoint >> 6));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | (codePoint >> 12));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (codePoint >> 18));
        out += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string SystemBytesToText(std::string_view bytes) {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t size = bytes.size();
    std::string text;
    text.reserve(size);
    std::size_t pos = 0;
    while (pos < size) {
        const std::size_t asciiEnd = SkipAscii(data, pos, size);
        text.append(bytes.data() + pos, asciiEnd - pos);
        pos = asciiEnd;
        if (pos == size) {
            break;
        }
        const std::size_t length = ValidSequenceLength(data + pos, size - pos);
        if (length != 0) {
            text.append(bytes.data() + pos, length);
            pos += length;
            continue;
        }
        // The run of bytes that start no UTF-8 sequence, read in the ANSI code page together
        // (a double-byte code page reads two of them as one character).
        const std::size_t start = pos++;
        while (pos < size && data[pos] >= 0x80 &&
               ValidSequenceLength(data + pos, size - pos) == 0) {
            ++pos;
        }
        detail::AppendAnsiBytes(text, bytes.substr(start, pos - start));
    }
    return text;
}

namespace detail {

void AppendWindows1252(std::string& out, std::string_view bytes) {
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        AppendUtf8(out, byte >= 0x80 && byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
    }
}

}  // namespace detail

bool IsValidUtf8InSteps(std::string_view bytes) {
    constexpr std::size_t kStep = 1 << 20;
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Pieces end before a byte that starts a character, so each valid text splits into valid
        // pieces, and an invalid one leaves an invalid piece.
        std::size_t end = std::min(bytes.size(), at + kStep);
        for (int i = 0;
             i < 3 && end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80;
             ++i) {
            ++end;
        }
        if (!IsValidUtf8(bytes.substr(at, end - at))) {
            return false;
        }
        at = end;
        if (at < bytes.size()) {
            DoEvents();  // between pieces only: a text of one piece adds no call
        }
    }
    return true;
}

}  // namespace platform
