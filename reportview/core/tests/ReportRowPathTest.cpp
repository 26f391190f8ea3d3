// What a report row stands for: the one decision of "folder row" and "full path" that DrillDown,
// Delete and the widget's file actions share.
#include "reportview/core/ReportRowPath.h"

#include <gtest/gtest.h>

#include <string>

#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportTable.h"
#include "reportview/core/tests/support/TableRows.h"

namespace {

using quillet::ReportTable;

// A report table with its fourteen columns, as BuildView makes it.
ReportTable ReportColumnsTable(std::size_t columns = quillet::kShownReportColumns) {
    ReportTable table;
    for (std::size_t i = 0; i < columns; ++i) {
        table.AddColumn("Col" + std::to_string(i + 1), "", quillet::kDefaultWidth,
                        quillet::Alignment::Left);
    }
    return table;
}

std::size_t AddItem(ReportTable& table, const std::string& name, const std::string& type,
                    const std::string& parent) {
    const std::size_t row = table.AddRow(parent + "/" + name, name);
    if (table.ColumnCount() > quillet::kParentColumn) {
        table.SetCell(row, quillet::kTypeColumn, type);
        table.SetCell(row, quillet::kParentColumn, parent);
    }
    return row;
}

TEST(ReportRowPathTest, FolderRowsAndFullPathsOfRows) {
    struct Case {
        const char* name;
        const char* type;
        const char* parent;
        bool folder;
        const char* path;
    };
    const Case cases[] = {
        {"docs", "File Folder", "/data", true, "/data/docs"},
        {"a.txt", "Text Document", "/data", false, "/data/a.txt"},
        {"etc", "File Folder", "/", true, "/etc"},  // below the root: one separator
        {"b.txt", "Text Document", "/data/", false, "/data/b.txt"},           // a parent as typed
        {"File Folder", "file folder", "/data", false, "/data/File Folder"},  // exact type only
        {"", "File Folder", "/data", true, ""},                               // no name: no path
        {"..", "File Folder", "/data", true, ""},  // never the parent folder
        {"x/../../etc", "", "/data", false, ""},   // a loaded name with separators
    };
    ReportTable table = ReportColumnsTable();
    for (const Case& c : cases) {
        const std::size_t row = AddItem(table, c.name, c.type, c.parent);
        EXPECT_EQ(quillet::IsFolderRow(table, row), c.folder) << c.name;
        EXPECT_EQ(quillet::testing::WithSlashes(quillet::RowFullPath(table, row)), c.path)
            << c.name;
    }
}

TEST(ReportRowPathTest, ATableWithoutTypeAndParentColumnsHasOnlyFileRowsBelowTheRoot) {
    ReportTable table = ReportColumnsTable(1);
    const std::size_t row = table.AddRow("k", "name.txt");
    EXPECT_FALSE(quillet::IsFolderRow(table, row));
    EXPECT_EQ(quillet::testing::WithSlashes(quillet::RowFullPath(table, row)), "/name.txt");
}

}  // namespace
