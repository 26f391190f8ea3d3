#pragma once
// Test support: the control's tables read back as plain strings, so tests compare whole rows.

#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"

namespace quillet::testing {

using Rows = std::vector<std::vector<std::string>>;

// The fourteen shown cells of every row of the report table, in table order.
inline Rows ReportRows(const ReportView& view) {
    Rows rows;
    const ReportTable& table = view.ReportList();
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        std::vector<std::string> cells;
        for (std::size_t c = 0; c < kShownReportColumns; ++c) {
            cells.emplace_back(table.Cell(r, c));
        }
        rows.push_back(cells);
    }
    return rows;
}

// Label and value of every row of a two-column table (the drive and folder tables).
inline Rows PairRows(const ReportTable& table) {
    Rows rows;
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        rows.push_back({std::string(table.Cell(r, 0)), std::string(table.Cell(r, 1))});
    }
    return rows;
}

// `path` with "/" for each of the system's separators (on Windows "\" too), so that a test's
// expected paths read the same on every system.
inline std::string WithSlashes(std::string_view path) {
    std::string text(path);
    for (char& c : text) {
        if (platform::IsPathSeparator(c)) {
            c = '/';
        }
    }
    return text;
}

// Parent + "/" + name of every report row: which file each row is (WithSlashes).
inline std::vector<std::string> ListedPaths(const ReportView& view) {
    std::vector<std::string> paths;
    const ReportTable& table = view.ReportList();
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        paths.push_back(WithSlashes(table.Cell(r, kParentColumn)) + "/" +
                        std::string(table.Cell(r, kNameColumn)));
    }
    return paths;
}

}  // namespace quillet::testing
