// Exclude patterns (see ScanScope.h): a shell glob over one name, matched code point by code
// point so "?" and a set take a whole UTF-8 sequence. Bytes that are not UTF-8 count one each.
#include "platform/ScanScope.h"

#include <cstdint>

namespace platform {

namespace {

// The code point at `text[at]` and the length of its sequence; a byte that starts no valid
// sequence stands for itself.
std::uint32_t NextCodePoint(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t need = 0;
    std::uint32_t value = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07u;
    }
    if (need == 0 || at + need >= text.size()) {
        length = 1;  // a single byte, or fewer bytes left than the sequence needs
        return lead;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u) {
            length = 1;
            return lead;
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    length = need + 1;
    return value;
}

// The end of the set that starts at `pattern[open]` ("["): the position of its "]", or npos.
// A "]" right after "[", "[!" or "[^" is a member, as in the shell.
std::size_t SetEnd(std::string_view pattern, std::size_t open) {
    std::size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
        ++at;
    }
    if (at < pattern.size() && pattern[at] == ']') {
        ++at;
    }
    for (; at < pattern.size(); ++at) {
        if (pattern[at] == '\\') {
            ++at;
        } else if (pattern[at] == ']') {
            return at;
        }
    }
    return std::string_view::npos;
}

// Whether `c` is in the set between pattern[first] and pattern[end] (the "]").
bool InSet(std::uint32_t c, std::string_view pattern, std::size_t first, std::size_t end) {
    bool negated = false;
    if (pattern[first] == '!' || pattern[first] == '^') {
        negated = true;
        ++first;
    }
    bool found = false;
    std::size_t at = first;
    while (at < end) {
        if (pattern[at] == '\\' && at + 1 < end) {
            ++at;
        }
        std::size_t length = 0;
        const std::uint32_t low = NextCodePoint(pattern, at, length);
        at += length;
        std::uint32_t high = low;
        if (at + 1 < end && pattern[at] == '-') {
            std::size_t to = at + 1;
            if (pattern[to] == '\\' && to + 1 < end) {
                ++to;
            }
            high = NextCodePoint(pattern, to, length);
            at = to + length;
        }
        found = found || (c >= low && c <= high);
    }
    return found != negated;
}

}  // namespace

std::optional<std::string> ExcludePatternProblem(std::string_view pattern) {
    if (pattern.empty()) {
        return std::string("an empty pattern matches no name");
    }
    if (pattern.find('/') != std::string_view::npos) {
        return std::string("a pattern is matched against names, which hold no \"/\"");
    }
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        if (pattern[at] == '\\') {
            if (at + 1 == pattern.size()) {
                return std::string("\"\\\" at the end of the pattern escapes nothing");
            }
            ++at;
        } else if (pattern[at] == '[') {
            const std::size_t end = SetEnd(pattern, at);
            if (end == std::string_view::npos) {
                return std::string("\"[\" without its closing \"]\"");
            }
            at = end;
        }
    }
    return std::nullopt;
}

bool MatchesExcludePattern(std::string_view name, std::string_view pattern) {
    // Iterative glob with one point to go back to (the last "*"): linear in practice, and never
    // deeper than one frame whatever the pattern.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            const char token = pattern[p];
            if (token == '*') {
                starP = ++p;
                starN = n;
                continue;
            }
            std::size_t nameLength = 0;
            const std::uint32_t c = NextCodePoint(name, n, nameLength);
            if (token == '?') {
                ++p;
                n += nameLength;
                continue;
            }
            if (token == '[') {
                const std::size_t end = SetEnd(pattern, p);
                if (end != std::string_view::npos) {
                    if (InSet(c, pattern, p + 1, end)) {
                        p = end + 1;
                        n += nameLength;
                        continue;
                    }
                } else if (c == '[') {  // not a set: a "[" as it stands
                    ++p;
                    n += nameLength;
                    continue;
                }
            } else {
                std::size_t at = p;
                if (token == '\\' && at + 1 < pattern.size()) {
                    ++at;
                }
                std::size_t patternLength = 0;
                if (NextCodePoint(pattern, at, patternLength) == c) {
                    p = at + patternLength;
                    n += nameLength;
                    continue;
                }
            }
        }
        if (starP == std::string_view::npos) {
            return false;
        }
        // Back to the last "*", which takes one more character of the name.
        std::size_t skipped = 0;
        NextCodePoint(name, starN, skipped);
        starN += skipped;
        n = starN;
        p = starP;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace platform
