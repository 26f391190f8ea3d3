#pragma once
// Positions of the report table's columns as BuildView creates them: the row's text (the name)
// first, the thirteen further columns keyed "Col2" to "Col14", then the hidden sort-key column.
// The key of a column is "Col" followed by its position + 1.

#include <cstddef>

namespace quillet {

enum ReportColumnPosition : std::size_t {
    kNameColumn = 0,
    kAltNameColumn,
    kFoldersColumn,
    kFilesColumn,
    kSizeColumn,
    kAllocatedColumn,
    kLostColumn,
    kPercentColumn,
    kTypeColumn,
    kParentColumn,
    kCreatedColumn,
    kAccessedColumn,
    kModifiedColumn,
    kAttributesColumn,
    kSortKeyColumn,
};

// The columns a report shows ("Col1" to "Col14"), without the sort-key column.
inline constexpr std::size_t kShownReportColumns = 14;

}  // namespace quillet
