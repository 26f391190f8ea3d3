#pragma once
// Letters compared without regard to case, for every script: Unicode simple case folding (one
// code point to one code point) from a table generated from the Unicode data
// (scripts/case-fold-table writes CaseFoldTable.inc), so the Qt-free layers need no library for it
// and no locale decides the answer.

#include <string>
#include <string_view>

#include "common/tarnwellcom_export.h"

namespace platform {

// The simple case fold of `codePoint` ("É" gives "é", "K" the Kelvin sign gives "k", "ẞ" gives
// "ß"); a code point without one gives itself.
TARNWELLCOM_EXPORT char32_t SimpleCaseFold(char32_t codePoint) noexcept;

// Appends `text` with every valid UTF-8 sequence replaced by that of its simple case fold; bytes
// that are not part of a valid UTF-8 sequence are kept as they are, so two names that differ in
// such bytes still differ.
TARNWELLCOM_EXPORT void AppendCaseFolded(std::string& out, std::string_view text);

}  // namespace platform
