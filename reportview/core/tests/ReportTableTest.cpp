#include "reportview/core/ReportTable.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/Error.h"

namespace {

using quillet::Alignment;
using quillet::ReportTable;

ReportTable ThreeColumns() {
    ReportTable table;
    table.AddColumn("Col1", "Name", quillet::kDefaultWidth, Alignment::Left);
    table.AddColumn("Col2", "Size", 1200, Alignment::Right);
    table.AddColumn("", "", 0, Alignment::Left);
    return table;
}

TEST(ReportTableTest, RowsHoldTextKeyIconAndCells) {
    ReportTable table = ThreeColumns();
    EXPECT_EQ(table.ColumnIndex("Col2"), 1);
    EXPECT_EQ(table.ColumnIndex("Col9"), -1);
    std::size_t row = table.AddRow("/d/a.txt/a.txt", "a.txt", 7);
    table.SetCell(row, 1, "1 KB");
    EXPECT_EQ(table.RowCount(), 1u);
    EXPECT_EQ(table.Text(0), "a.txt");
    EXPECT_EQ(table.Cell(0, 1), "1 KB");
    EXPECT_EQ(table.Cell(0, 2), "");
    EXPECT_EQ(table.Key(0), "/d/a.txt/a.txt");
    EXPECT_EQ(table.Icon(0), 7);
    EXPECT_THROW(table.Cell(0, 3), std::out_of_range);
    EXPECT_THROW(table.Cell(1, 0), std::out_of_range);
}

TEST(ReportTableTest, DuplicateKeyIsRefusedWithError457AndAddsNothing) {
    ReportTable table = ThreeColumns();
    table.AddRow("k", "one");
    try {
        table.AddRow("k", "two");
        FAIL() << "duplicate key accepted";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Number(), 457u);
        EXPECT_EQ(e.Description(),
                  "This key is already associated with an element of this collection");
    }
    EXPECT_EQ(table.RowCount(), 1u);
    // Rows without a key (loaded reports) may repeat.
    table.AddRow("", "x");
    table.AddRow("", "x");
    EXPECT_EQ(table.RowCount(), 3u);
    // A removed key may come back.
    table.RemoveRow(0);
    EXPECT_NO_THROW(table.AddRow("k", "again"));
}

TEST(ReportTableTest, ReorderRemoveAndClearKeepRowsWhole) {
    ReportTable table = ThreeColumns();
    for (int i = 0; i < 5; ++i) {
        std::size_t row = table.AddRow("key" + std::to_string(i), "row" + std::to_string(i), i);
        table.SetCell(row, 1, std::to_string(i * 10));
    }
    table.Reorder({4, 3, 2, 1, 0});
    EXPECT_EQ(table.Text(0), "row4");
    EXPECT_EQ(table.Cell(0, 1), "40");
    EXPECT_EQ(table.Icon(0), 4);
    EXPECT_EQ(table.Key(4), "key0");
    table.RemoveRow(1);
    EXPECT_EQ(table.RowCount(), 4u);
    EXPECT_EQ(table.Text(1), "row2");
    EXPECT_EQ(table.Cell(1, 1), "20");
    EXPECT_THROW(table.Reorder({0, 1}), std::invalid_argument);
    EXPECT_THROW(table.Reorder({0, 0, 1, 2}), std::invalid_argument);
    EXPECT_EQ(table.Text(0), "row4");  // a refused order changes nothing
    table.ClearRows();
    EXPECT_EQ(table.RowCount(), 0u);
    EXPECT_EQ(table.ColumnCount(), 3u);
    EXPECT_FALSE(table.ContainsKey("key4"));
}

TEST(ReportTableTest, ReorderFollowsEveryCycleOfAPermutation) {
    ReportTable table = ThreeColumns();
    const std::size_t n = 1000;
    for (std::size_t i = 0; i < n; ++i) {
        table.SetCell(
            table.AddRow("k" + std::to_string(i), "r" + std::to_string(i), static_cast<int>(i)), 1,
            std::to_string(i));
    }
    // Several cycles of different lengths plus fixed points.
    std::vector<std::uint32_t> order(n);
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<std::uint32_t>((i * 7 + 3) % n);
    order[10] = 10;  // keep it a permutation: swap the targets of 10 and whoever pointed at 10
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 10 && order[i] == 10)
            order[i] = static_cast<std::uint32_t>((10 * 7 + 3) % n);
    }
    table.Reorder(order);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(table.Text(i), "r" + std::to_string(order[i]));
        ASSERT_EQ(table.Cell(i, 1), std::to_string(order[i]));
        ASSERT_EQ(table.Icon(i), static_cast<int>(order[i]));
        ASSERT_EQ(table.Key(i), "k" + std::to_string(order[i]));
    }
}

TEST(ReportTableTest, ColumnsAddedLaterGiveEveryRowAnEmptyCell) {
    ReportTable table = ThreeColumns();
    table.AddRow("a", "A");
    table.SetCell(0, 2, "key text");
    table.AddColumn("Col4", "More", 100, Alignment::Center);
    EXPECT_EQ(table.Cell(0, 2), "key text");
    EXPECT_EQ(table.Cell(0, 3), "");
    table.SetCell(0, 3, "x");
    EXPECT_EQ(table.Cell(0, 3), "x");
}

TEST(ReportTableTest, LongAndRepeatedTextsSurviveAndRepeatsShareStorage) {
    ReportTable table = ThreeColumns();
    std::string longText(100000, 'z');
    table.AddRow("", longText);
    EXPECT_EQ(table.Text(0), longText);
    ReportTable repeated = ThreeColumns();
    ReportTable distinct = ThreeColumns();
    for (int i = 0; i < 1000; ++i) {
        repeated.SetCell(repeated.AddRow("", "n"), 1, "/home/user/some/parent/folder");
        distinct.SetCell(distinct.AddRow("", "n"), 1,
                         "/home/user/some/parent/folder" + std::to_string(i));
    }
    EXPECT_EQ(repeated.Cell(999, 1), "/home/user/some/parent/folder");
    EXPECT_LT(repeated.MemoryUsage() * 2, distinct.MemoryUsage());
}

}  // namespace
