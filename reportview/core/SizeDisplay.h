#pragma once
// Sizes for people to read. The report table's size cells are KB texts ("4,892,654 KB",
// "17,643.30 KB"), which sorting, saving and printing read and which never change; a view that
// shows sizes in readable units reads the number back from the cell and writes it again in the
// largest binary unit that keeps it below 1,000 ("4.67 GiB"). Nothing here touches a table.

#include <optional>
#include <string>
#include <string_view>

#include "reportview/core/quillet_export.h"

namespace quillet {

// `bytes` in B, KiB, MiB, GiB or TiB with three significant digits, in the locale's decimal
// separator: "0 B", "512 B", "0.98 KiB" (1,000 bytes), "12.3 MiB", "4.67 GiB", "123 TiB". Bytes
// are whole, so a size in B has no decimals. A value too large for TiB stays in TiB, grouped. A
// negative value (a change in size) gets its sign: "-1.50 KiB".
// `smallestUnit` 1 starts at KiB: a size known only to the kilobyte is never shown in bytes. In
// the smallest unit the number has no decimals.
QUILLET_EXPORT std::string ReadableSize(double bytes, int smallestUnit = 0);

// A KB cell of the report in readable units, as precise as the cell: a whole-KB cell ("0 KB",
// "4,883 KB") starts at KiB ("0 KiB", "9 KiB", "4.77 MiB"), a cell with decimals ("0.49 KB") may
// show bytes ("502 B"). A cell that is not a KB text gives nothing.
QUILLET_EXPORT std::optional<std::string> ReadableSizeCell(std::string_view cell);

// The bytes a KB cell of the report stands for: the cell's number (locale grouping and decimals)
// before its " KB", times 1,024. An empty cell, or one that is not a KB text, gives nothing.
QUILLET_EXPORT std::optional<double> SizeCellBytes(std::string_view cell);

// Whether report column `column` (0-based position, see ReportColumns.h) holds KB texts: Size,
// Allocated and Lost.
QUILLET_EXPORT bool IsSizeColumn(std::size_t column);

}  // namespace quillet
