#pragma once
// The report for people on a terminal (dunmere-scan's text output): the report columns the window
// shows at first, or those asked for, aligned and fitted to the terminal's width, then the drive
// and folder tables. Only text columns give way when the lines are too long: a long name is
// shortened in its middle with "…", a number or a date never is. Sizes may be shown in readable
// units. Nothing here changes the report: rows are put largest first in an order of their own.

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "reportview/core/ReportView.h"

namespace dunmere::cli {

struct TextLayout {
    // Report columns to print, 1 (Name) to 14 (Attributes), in this order; empty: the columns the
    // report shows at first (those of a width above 0).
    std::vector<int> columns;
    std::size_t width = 0;       // characters a line may take; 0: no limit
    bool readableSizes = false;  // sizes in B/KiB/MiB/GiB (--human) instead of the KB cells
    bool largestFirst = false;   // rows by size, largest first (stable), whatever the table's order
};

void PrintText(std::ostream& out, const quillet::ReportView& view, const TextLayout& layout = {});

// Reads a --columns list: report column numbers (1-14) or titles ("name,size,% of folder"; case
// does not matter), separated by commas. Raises UsageError naming what it could not read.
std::vector<int> ParseColumnList(std::string_view list);

// Characters on screen: UTF-8 continuation bytes take no place of their own.
std::size_t DisplayWidth(std::string_view text);

// `text` in at most `width` characters: as it is when it fits, else its start and its end around
// one "…" (cut between characters, never inside one).
std::string ShortenMiddle(std::string_view text, std::size_t width);

}  // namespace dunmere::cli
