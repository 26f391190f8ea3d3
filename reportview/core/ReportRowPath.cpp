// What a report row stands for (ReportRowPath.h).
#include "reportview/core/ReportRowPath.h"

#include <string_view>

#include "platform/FileSystem.h"
#include "reportview/core/ReportColumns.h"

namespace quillet {

bool IsFolderRow(const ReportTable& table, std::size_t row) {
    // The column count is tested first, so Cell is not asked for a column the table lacks.
    // AddReportRow writes this same constant into a folder's Type cell.
    return table.ColumnCount() > kTypeColumn &&
           table.Cell(row, kTypeColumn) == platform::kFolderTypeName;
}

std::string RowFullPath(const ReportTable& table, std::size_t row) {
    const std::string_view name = table.Text(row);
    // The name is checked before joining, so a refused name never reaches BuildPath.
    if (!platform::IsSingleComponent(name)) {
        return {};
    }
    const std::string_view parent =
        table.ColumnCount() > kParentColumn ? table.Cell(row, kParentColumn) : std::string_view();
    return platform::BuildPath(parent, name);
}

}  // namespace quillet
