#pragma once
// Text and paths at the edge of the Windows calls. The libraries hold UTF-8 (std::string); the
// system's wide calls take UTF-16. Every path goes through SystemPath on its way to a call, so a
// name in any script reaches the file system as it is and a path of any length (up to the
// system's 32,767 characters) works: an absolute path gets the "\\?\" form, which also keeps the
// system from changing names (trailing dots and blanks stay). No Windows header here: this file is
// included by the Windows side only, but what it declares needs none.

#include <string>
#include <string_view>

namespace platform::win32 {

// UTF-8 to UTF-16 and back. Bytes that are not UTF-8 become U+FFFD; so does an unpaired surrogate
// on the way back.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// `path` as the wide calls take it: "/" becomes "\", a drive path ("C:\x") becomes "\\?\C:\x", a
// network path ("\\server\share\x") becomes "\\?\UNC\server\share\x", and a path that is relative
// or holds "." or ".." components is made absolute first. A path already in the "\\?\" form is
// taken as it is.
std::wstring SystemPath(std::string_view path);

// The path the libraries show: the "\\?\" (and "\\?\UNC\") prefix taken off again.
std::string ShownPath(std::wstring_view systemPath);

// `path` with "\" for every "/", without trailing separators except where they make the root of a
// drive ("C:\"); "C:" alone is that root too. A network share's root keeps no separator
// ("\\server\share").
std::string NormalPath(std::string_view path);

// Whether `path` (normal) is the root of a drive ("C:\") or of a network share.
bool IsRootPath(std::string_view path);

// The name part of a normal path ("" for a root) and its folder part ("C:\\" for "C:\\x", "" for
// a root).
std::string_view NameOf(std::string_view path);
std::string ParentOf(std::string_view path);

// `folder` and `name` joined with one "\\".
std::string JoinPath(std::string_view folder, std::string_view name);

// Whether two names are the same name to the file system (letter case aside, as NTFS compares).
bool SameName(std::string_view a, std::string_view b);

}  // namespace platform::win32
