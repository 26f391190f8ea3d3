/*
 * Turns byte counts into short texts in binary units and reads the report's KB cells back into
 * bytes. ReadableSizeCell joins the two: SizeCellBytes parses the cell, and the cell's own
 * precision picks the smallest unit ReadableSize may use.
 */
#include "reportview/core/SizeDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/Formats.h"
#include "reportview/core/ReportColumns.h"

namespace quillet {

std::string ReadableSize(double bytes, int smallestUnit) {
    static constexpr std::array<std::string_view, 5> kUnits = {" B", " KiB", " MiB", " GiB",
                                                               " TiB"};
    const bool negative = bytes < 0;
    double value = std::fabs(bytes);
    std::size_t unit = 0;
    // Converts to the starting unit first, stopping at TiB; a negative `smallestUnit` counts as
    // bytes.
    for (; unit < static_cast<std::size_t>(std::max(smallestUnit, 0)) && unit + 1 < kUnits.size();
         ++unit) {
        value /= 1024;
    }
    // Move up a unit while the number would show four digits once rounded to three significant
    // ones (999.6 KiB reads "0.98 MiB", not "1000 KiB").
    while (unit + 1 < kUnits.size() && value >= 999.5) {
        value /= 1024;
        ++unit;
    }
    // In the smallest unit the number is whole (bytes, or kilobytes of a whole-KB cell).
    const bool whole = unit == static_cast<std::size_t>(std::max(smallestUnit, 0));
    std::string_view pattern = "#,##0";
    // The limits sit where rounding would add a digit: 9.995 would print as "10.00" with two
    // decimals, so it takes one and reads "10.0".
    if (!whole && value < 9.995) {
        pattern = "0.00";
    } else if (!whole && value < 99.95) {
        pattern = "0.0";
    }
    std::string text = negative && value != 0 ? "-" : "";
    platform::AppendFormattedNumber(text, value, pattern);
    text += kUnits[unit];
    return text;
}

std::optional<double> SizeCellBytes(std::string_view cell) {
    constexpr std::string_view kSuffix = " KB";
    // A bare " KB" has no number and is refused; the length test also keeps the subtraction from
    // wrapping.
    if (cell.size() <= kSuffix.size() || cell.substr(cell.size() - kSuffix.size()) != kSuffix) {
        return std::nullopt;
    }
    const std::optional<double> kilobytes =
        platform::ParseNumber(cell.substr(0, cell.size() - kSuffix.size()));
    if (!kilobytes) {
        return std::nullopt;
    }
    return *kilobytes * 1024;
}

std::optional<std::string> ReadableSizeCell(std::string_view cell) {
    const std::optional<double> bytes = SizeCellBytes(cell);
    if (!bytes) {
        return std::nullopt;
    }
    const std::string_view decimal = platform::CurrentConventions().decimalSeparator;
    // Searching for an empty separator would succeed at position 0 and make every cell look
    // fractional, hence the first test. "4,883 KB" starts at KiB and gives "4.77 MiB"; "0.49 KB"
    // is 501.76 bytes and gives "502 B".
    const bool wholeKilobytes = decimal.empty() || cell.find(decimal) == std::string_view::npos;
    return ReadableSize(*bytes, wholeKilobytes ? 1 : 0);
}

bool IsSizeColumn(std::size_t column) {
    return column == kSizeColumn || column == kAllocatedColumn || column == kLostColumn;
}

}  // namespace quillet
