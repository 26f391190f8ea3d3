#pragma once
// The system code page of this platform: UTF-8. Files written by the programs hold UTF-8 as it
// stands; files read from elsewhere may hold bytes of the older single-byte Windows code page, so
// a reader takes every byte that is not part of a valid UTF-8 sequence as a Windows-1252
// character. Whatever bytes come in, the text that comes out is valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/tarnwellcom_export.h"

namespace platform {

// True when `bytes` is valid UTF-8 as it stands: no stray continuation byte, no sequence cut
// short, no overlong form, no surrogate, nothing above U+10FFFF.
TARNWELLCOM_EXPORT bool IsValidUtf8(std::string_view bytes) noexcept;
// The same answer, found a megabyte at a time with the host's DoEvents between the pieces, so a
// large text (a report file of hundreds of megabytes) never keeps the host waiting.
TARNWELLCOM_EXPORT bool IsValidUtf8InSteps(std::string_view bytes);
// The length of the valid UTF-8 sequence that starts at `bytes[at]`, or 0 when none starts there
// (`at` within `bytes`).
TARNWELLCOM_EXPORT std::size_t ValidUtf8SequenceLength(std::string_view bytes,
                                                       std::size_t at) noexcept;

// `bytes` read in the system code page, as UTF-8 text: each valid UTF-8 sequence is kept, every
// run of other bytes is read in the ANSI code page (AnsiCodePage): on POSIX, and on Windows set to
// Western European, each byte becomes the UTF-8 form of its Windows-1252 character (the five bytes
// that code page leaves unassigned become the C1 control of the same value).
TARNWELLCOM_EXPORT std::string SystemBytesToText(std::string_view bytes);

// The ANSI code page: the one in which older programs of this system write text that is not
// UTF-8. Windows-1252 (1252) on POSIX; the system's own (GetACP) on Windows.
TARNWELLCOM_EXPORT unsigned AnsiCodePage();

namespace detail {
// Appends `bytes` (a run that is not UTF-8) read in the ANSI code page; defined by each system.
void AppendAnsiBytes(std::string& out, std::string_view bytes);
// Appends `bytes` read as Windows-1252.
void AppendWindows1252(std::string& out, std::string_view bytes);
}  // namespace detail

// Appends the UTF-8 form of `codePoint` (a Unicode scalar value) to `out`.
TARNWELLCOM_EXPORT void AppendUtf8(std::string& out, std::uint32_t codePoint);

}  // namespace platform
