#pragma once
// The one reader of the number grammar of the report's cells: blanks (space, TAB) around, one
// leading sign, digits with the locale's thousands separator after the first digit and before the
// decimal separator, and at most one decimal separator. ParseNumber reads numbers with it, and the
// column sort reads cells with it to write their sort keys straight from the digits, so the two
// always agree on what is a number.

#include <string_view>

#include "platform/Formats.h"

namespace platform {

// What ScanNumberText hands to its reader, in the order of the text: onDigit(ch, afterPoint) for
// every digit and onPoint() at the decimal separator. `negative` is set when the text starts with
// "-". Returns false when the text is not a number of the grammar (no digit at all, or any other
// character); the reader may have been called by then. A template, so a column of many cells is
// read without a call per character.
template <class OnDigit, class OnPoint>
bool ScanNumberText(std::string_view text, const LocaleConventions& c, bool& negative,
                    OnDigit&& onDigit, OnPoint&& onPoint) {
    auto isBlank = [](char ch) { return ch == ' ' || ch == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    negative = false;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    bool digit = false;
    bool point = false;
    while (i < text.size()) {
        const char ch = text[i];
        if (ch >= '0' && ch <= '9') {
            digit = true;
            onDigit(ch, point);
            ++i;
            continue;
        }
        const std::string_view rest = text.substr(i);
        if (!point && rest.starts_with(c.decimalSeparator)) {
            point = true;
            onPoint();
            i += c.decimalSeparator.size();
        } else if (!point && digit && !c.thousandsSeparator.empty() &&
                   rest.starts_with(c.thousandsSeparator)) {
            i += c.thousandsSeparator.size();
        } else {
            return false;
        }
    }
    return digit;
}

}  // namespace platform
