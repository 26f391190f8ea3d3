// The ANSI code page on Windows (platform/CodePage.h): the system's own (GetACP), in which text
// that is not UTF-8 is read with MultiByteToWideChar. Windows-1252 is read by the same table as
// everywhere (so the five bytes it leaves unassigned become C1 controls, not U+FFFD); a run the
// code page cannot read is read as Windows-1252 too, so every byte stays a character.
#include "platform/CodePage.h"

#include "platform/win32/Win32Handles.h"

#include "platform/win32/Win32Text.h"

namespace platform {

unsigned AnsiCodePage() {
    return ::GetACP();
}

namespace detail {

void AppendAnsiBytes(std::string& out, std::string_view bytes) {
    const UINT codePage = ::GetACP();
    if (codePage == 1252 || codePage == CP_UTF8 || bytes.empty()) {
        AppendWindows1252(out, bytes);
        return;
    }
    const int size = static_cast<int>(bytes.size());
    const int needed =
        ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
    if (needed <= 0) {
        AppendWindows1252(out, bytes);
        return;
    }
    std::wstring wide(static_cast<std::size_t>(needed), L'\0');
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), needed);
    out += win32::Utf8(wide);
}

}  // namespace detail

}  // namespace platform
