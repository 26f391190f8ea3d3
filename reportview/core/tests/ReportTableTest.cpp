#include "reportview/core/ReportTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Error.h"
#include "reportview/core/ColumnSort.h"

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

// Records what a table tells its observer, and checks that the table is never read between an
// "about to" and its pair: the rows the observer knows are readable at every notification.
struct RecordingObserver : quillet::ReportTableObserver {
    std::vector<std::string> events;
    std::size_t known = 0;  // rows the observer may read
    void TableAboutToBeReset(const ReportTable&) override { events.push_back("about to reset"); }
    void TableReset(const ReportTable& t) override {
        known = t.PublishedRowCount();
        events.push_back("reset " + std::to_string(known));
    }
    void RowsAppended(const ReportTable& t, std::size_t first, std::size_t count) override {
        EXPECT_EQ(first, known);
        known += count;
        EXPECT_LE(known, t.RowCount());
        events.push_back("appended " + std::to_string(first) + "+" + std::to_string(count));
    }
    void RowsAboutToBeReordered(const ReportTable& t) override {
        EXPECT_EQ(known, t.RowCount());  // appends are published before rows move
        events.push_back("about to reorder");
    }
    void RowsReordered(const ReportTable&, const std::vector<std::uint32_t>& order) override {
        events.push_back("reordered " + std::to_string(order.size()));
    }
    void RowsAboutToBeRemoved(const ReportTable& t, const std::vector<std::size_t>& rows) override {
        EXPECT_EQ(known, t.RowCount());
        std::string text = "about to remove";
        for (std::size_t row : rows)
            text += " " + std::to_string(row);
        events.push_back(text);
    }
    void RowsRemoved(const ReportTable& t, const std::vector<std::size_t>& rows) override {
        known -= rows.size();
        EXPECT_EQ(known, t.RowCount());
        events.push_back("removed " + std::to_string(rows.size()));
    }
    void CellChanged(const ReportTable&, std::size_t row, std::size_t column) override {
        events.push_back("cell " + std::to_string(row) + "," + std::to_string(column));
    }
    void ColumnChanged(const ReportTable&, std::size_t column) override {
        events.push_back("column " + std::to_string(column));
    }
    void SortChanged(const ReportTable&) override { events.push_back("sort"); }
    void SelectionChanged(const ReportTable&) override { events.push_back("selection"); }
};

TEST(ReportTableTest, TheObserverLearnsOfEveryChangeAndAppendsInBatches) {
    ReportTable table = ThreeColumns();
    RecordingObserver observer;
    table.SetObserver(&observer);
    for (int i = 0; i < 3; ++i)
        table.AddRow("k" + std::to_string(i), "r" + std::to_string(i));
    table.SetCell(2, 1, "not yet published: no cell notice");
    EXPECT_TRUE(observer.events.empty());
    table.Publish();
    table.Publish();  // nothing new
    table.AddRow("k3", "r3");
    table.SetCell(0, 1, "changed");
    table.Reorder({3, 2, 1, 0});  // publishes row 3 first
    table.RemoveRows({0, 2, 2});
    table.SetColumnWidth(1, 0);
    table.Order(quillet::SortOrder::Descending);
    table.SelectItem(0);
    table.ClearRows();
    table.AddRow("k", "again");
    table.Publish();
    const std::vector<std::string> expected = {
        "appended 0+3",     "cell 0,1",       "appended 3+1",
        "about to reorder", "reordered 4",    "about to remove 0 2",
        "removed 2",        "column 1",       "sort",
        "selection",        "about to reset", "reset 0",
        "appended 0+1"};
    EXPECT_EQ(observer.events, expected);

    // A table moved in (a loaded report) keeps the observer and tells it of a reset.
    ReportTable loaded = ThreeColumns();
    loaded.AddRow("", "loaded 1");
    loaded.AddRow("", "loaded 2");
    observer.events.clear();
    table = std::move(loaded);
    EXPECT_EQ(table.Observer(), &observer);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"about to reset", "reset 2"}));
    table.SetObserver(nullptr);
}

TEST(ReportTableTest, ManyRowsLeaveInOnePassWithTheirKeysSelectionAndOrder) {
    ReportTable table = ThreeColumns();
    const std::size_t n = 10000;
    for (std::size_t i = 0; i < n; ++i)
        table.SetCell(
            table.AddRow("k" + std::to_string(i), "r" + std::to_string(i), static_cast<int>(i)), 1,
            std::to_string(i));
    std::vector<std::size_t> gone;
    for (std::size_t i = 0; i < n; i += 3)
        gone.push_back(i);
    table.SetSelected(1, 1, true);
    table.SelectedItem(4);
    table.RemoveRows(gone);
    ASSERT_EQ(table.RowCount(), n - gone.size());
    for (std::size_t row = 0, i = 0; i < n; ++i) {
        if (i % 3 == 0) {
            ASSERT_FALSE(table.ContainsKey("k" + std::to_string(i)));
            continue;
        }
        ASSERT_EQ(table.Text(row), "r" + std::to_string(i));
        ASSERT_EQ(table.Cell(row, 1), std::to_string(i));
        ASSERT_EQ(table.Icon(row), static_cast<int>(i));
        ++row;
    }
    EXPECT_EQ(table.SelectedRows(), (std::vector<std::size_t>{0, 2}));  // old rows 1 and 4
    EXPECT_EQ(table.SelectedItem(), std::optional<std::size_t>(2));
    EXPECT_NO_THROW(table.AddRow("k0", "back"));  // a removed key may come back
    EXPECT_THROW(table.RemoveRows({table.RowCount()}), std::out_of_range);
}

TEST(ReportTableTest, SelectionFollowsReordersAndIsClearedWithTheRows) {
    ReportTable table = ThreeColumns();
    for (int i = 0; i < 4; ++i)
        table.AddRow("k" + std::to_string(i), "r" + std::to_string(i));
    table.SelectItem(1);
    table.SetSelected(3, 1, true);
    EXPECT_EQ(table.SelectedRows(), (std::vector<std::size_t>{1, 3}));
    table.Reorder({3, 2, 1, 0});
    EXPECT_EQ(table.SelectedRows(), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(table.SelectedItem(), std::optional<std::size_t>(2));
    table.SelectItem(0);  // the only selected row now
    EXPECT_EQ(table.SelectedRows(), (std::vector<std::size_t>{0}));
    table.SetSelected(0, 1, false);
    EXPECT_FALSE(table.SelectedItem());
    table.SetSelected(0, 4, true);
    table.ClearRows();
    EXPECT_TRUE(table.SelectedRows().empty());
    EXPECT_THROW(table.SelectItem(0), std::out_of_range);
}

// Rows placed by a chosen sort order: case set aside for ASCII letters, then by bytes, then in
// the order they came; nothing moves while the order is BuildView's default or sorting is off.
TEST(ReportTableTest, RowsArePlacedByAChosenSortOrderOnly) {
    const std::vector<std::string> names = {"b", "Same", "a", "same", "Same", "10", "9"};
    auto filled = [&] {
        ReportTable table = ThreeColumns();
        for (std::size_t i = 0; i < names.size(); ++i) {
            table.SetCell(table.AddRow("k" + std::to_string(i), names[i]), 1, std::to_string(i));
        }
        return table;
    };
    auto texts = [](const ReportTable& table) {
        std::vector<std::string> out;
        for (std::size_t row = 0; row < table.RowCount(); ++row)
            out.push_back(std::string(table.Text(row)) + "#" + std::string(table.Cell(row, 1)));
        return out;
    };
    ReportTable unchosen = filled();
    unchosen.SortKey(0);
    unchosen.Order(quillet::SortOrder::Ascending);
    unchosen.Sorted(true);
    unchosen.SortChosen(false);
    quillet::PlaceRows(unchosen);
    EXPECT_EQ(texts(unchosen), texts(filled()));

    ReportTable ascending = filled();
    ascending.SortKey(0);
    ascending.Order(quillet::SortOrder::Ascending);
    ascending.Sorted(true);
    quillet::PlaceRows(ascending);
    EXPECT_EQ(texts(ascending), (std::vector<std::string>{"10#5", "9#6", "a#2", "b#0", "Same#1",
                                                          "Same#4", "same#3"}));
    ReportTable descending = filled();
    descending.SortKey(0);
    descending.Order(quillet::SortOrder::Descending);
    descending.Sorted(true);
    quillet::PlaceRows(descending);
    EXPECT_EQ(texts(descending), (std::vector<std::string>{"same#3", "Same#1", "Same#4", "b#0",
                                                           "a#2", "9#6", "10#5"}));
    ReportTable off = filled();
    off.Sorted(false);
    quillet::PlaceRows(off);
    EXPECT_EQ(texts(off), texts(filled()));
}

}  // namespace
