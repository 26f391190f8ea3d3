// The ANSI code page on POSIX (platform/CodePage.h): the text of older programs that is not UTF-8
// is read as Windows-1252, the code page of the system this one stands in for.
#include "platform/CodePage.h"

namespace platform {

unsigned AnsiCodePage() {
    return 1252;
}

namespace detail {

void AppendAnsiBytes(std::string& out, std::string_view bytes) {
    AppendWindows1252(out, bytes);
}

}  // namespace detail

}  // namespace platform
