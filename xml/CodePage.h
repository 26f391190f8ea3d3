#pragma once
// Library-internal: how the reader turns the bytes it is given into text. The system code page is
// UTF-8; a byte that is not part of a valid UTF-8 sequence is read as Windows-1252, so every
// name, value and text the reader produces is valid UTF-8 whatever file it was given.

#include <cstdint>
#include <string>
#include <string_view>

namespace lattamer::detail {

// True when `bytes` is valid UTF-8 as it stands (no overlong forms, surrogates or values above
// U+10FFFF), so the reader can work on it directly.
bool IsValidUtf8(std::string_view bytes) noexcept;

// `bytes` with each valid UTF-8 sequence kept and every other byte replaced by the UTF-8 form of
// its Windows-1252 character.
std::string BytesToText(std::string_view bytes);

// Appends the UTF-8 form of `codePoint` (a Unicode scalar value) to `out`.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace lattamer::detail
