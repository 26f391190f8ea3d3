#pragma once
// Texts shown on a terminal: a name from outside (a file name, a path in a browser's settings)
// must not send escape sequences to the terminal or forge a line of its own.

#include <string>
#include <string_view>

#include "common/tarnwellcom_export.h"

namespace platform {

// A text as people see it on a terminal: "\" as "\\" (on Windows, where "\" separates the parts of
// every path and is in no name, as it is); TAB, LF, CR, BEL, BS, FF, VT and ESC as
// "\t", "\n", "\r", "\a", "\b", "\f", "\v" and "\e"; other control characters (C0, DEL and the C1
// range U+0080..U+009F) as "\xHH" or "\u00HH"; everything else as it is.
TARNWELLCOM_EXPORT std::string VisibleText(std::string_view text);

}  // namespace platform
