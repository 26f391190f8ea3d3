#pragma once
// Prints the report control's three tables and its status as tab-separated sections for scripts
// (the text for people is TextReport.h). No text of the report (a file name above all) can break
// the output: tsv writes backslash, TAB, CR and LF of a cell as "\\", "\t", "\r" and "\n", so a row
// is one line of 14 cells and no name can forge a "# drive" line; text output shows every control
// character visibly, as ls does, so no name sends escape sequences to the terminal.

#include <ostream>
#include <string>
#include <string_view>

#include "reportview/core/ReportView.h"

namespace dunmere::cli {

void PrintTsv(std::ostream& out, const quillet::ReportView& view);

// A text as a tsv cell: "\" as "\\", TAB as "\t", CR as "\r", LF as "\n", the rest as it is.
std::string TsvCell(std::string_view text);

// A text as people see it on a terminal: "\" as "\\"; TAB, LF, CR, BEL, BS, FF, VT and ESC as
// "\t", "\n", "\r", "\a", "\b", "\f", "\v" and "\e"; other control characters (C0, DEL and the C1
// range U+0080..U+009F) as "\xHH" or "\u00HH"; everything else as it is.
std::string VisibleText(std::string_view text);

}  // namespace dunmere::cli
