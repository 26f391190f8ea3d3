/*
 * Folds the letters of a UTF-8 string one code point at a time. AppendCaseFolded walks the bytes,
 * DecodeAt turns a valid sequence into its code point, and SimpleCaseFold looks that up in a
 * sorted table; a changed code point is encoded again with AppendUtf8. The table is constant, so
 * calls share no changing state.
 */
#include "platform/CaseFold.h"

#include <algorithm>
#include <iterator>

#include "platform/CodePage.h"

namespace platform {

namespace {

struct FoldPair {
    char32_t from;
    char32_t to;
};

constexpr FoldPair kFolds[] = {
#include "platform/CaseFoldTable.inc"
};

// The binary search in SimpleCaseFold needs the pairs in rising order of `from`; a table out of
// order stops the build here.
static_assert(std::is_sorted(std::begin(kFolds), std::end(kFolds),
                             [](const FoldPair& a, const FoldPair& b) { return a.from < b.from; }));

// The length and code point of the valid UTF-8 sequence at the start of `bytes`; length 0 when
// none starts there.
std::size_t DecodeAt(std::string_view bytes, char32_t& codePoint) noexcept {
    const auto lead = static_cast<unsigned char>(bytes.front());
    std::size_t length = 0;
    if (lead < 0x80) {
        codePoint = lead;
        return 1;
    }
    if (lead >= 0xC2 && lead < 0xE0) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF5) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    if (length > bytes.size() || !IsValidUtf8(bytes.substr(0, length))) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        // Each continuation byte adds six bits: C3 89 starts as 3 and becomes (3 << 6) | 9 = 0xC9,
        // the letter É.
        codePoint = (codePoint << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
    }
    return length;
}

}  // namespace

char32_t SimpleCaseFold(char32_t codePoint) noexcept {
    if (codePoint < 0x80) {
        return codePoint >= 'A' && codePoint <= 'Z' ? codePoint + ('a' - 'A') : codePoint;
    }
    // Finds the first pair whose `from` is not below codePoint. That can be the pair of a later
    // letter or the end of the table, so both are ruled out before `to` is used.
    const FoldPair* found =
        std::lower_bound(std::begin(kFolds), std::end(kFolds), codePoint,
                         [](const FoldPair& pair, char32_t value) { return pair.from < value; });
    return found != std::end(kFolds) && found->from == codePoint ? found->to : codePoint;
}

void AppendCaseFolded(std::string& out, std::string_view text) {
    std::size_t at = 0;
    while (at < text.size()) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeAt(text.substr(at), codePoint);
        if (length == 0) {
            out.push_back(text[at++]);  // not UTF-8: kept as it is
            continue;
        }
        const char32_t folded = SimpleCaseFold(codePoint);
        if (folded == codePoint) {
            out.append(text.substr(at, length));
        } else {
            AppendUtf8(out, folded);
        }
        at += length;
    }
}

}  // namespace platform
