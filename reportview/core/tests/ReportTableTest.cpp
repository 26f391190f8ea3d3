/*
 * Exercises the report table through its public calls: rows go in with a key, a text and an icon,
 * cells are set, and then rows are reordered, removed, cleared, copied or moved while texts, keys,
 * icons and selection are checked to travel together. Rows reach an observer only once they are
 * published, so one test compares the full sequence of notices. Key lookups go through a shared
 * helper that tries each key both as a query and as a repeated insert. The last test runs the
 * separate row-sorting function on small tables and compares the resulting order.
 */
#include "reportview/core/ReportTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Error.h"
#include "reportview/core/ColumnSort.h"

namespace {

using quillet::Alignment;
using quillet::ReportTable;

// Column 2 has an empty key, an empty title and width 0, yet it holds cell text like the others.
// The three columns make index 3 the first one out of range.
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
    // Both bounds are probed one past the end: column 3 of three columns, then row 1 of a one-row
    // table. Reading there throws instead of returning an empty text, which is what an unset cell
    // inside the table gives.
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
    // The refusal has to come before anything is stored. A row left behind by the failed insert
    // would make this count 2.
    EXPECT_EQ(table.RowCount(), 1u);
    // Rows without a key (loaded reports) may repeat.
    table.AddRow("", "x");
    table.AddRow("", "x");
    EXPECT_EQ(table.RowCount(), 3u);
    // A removed key may come back.
    table.RemoveRow(0);
    EXPECT_NO_THROW(table.AddRow("k", "again"));
}

// After the reversal the rows are 4, 3, 2, 1, 0. Removing row 1 takes out old row 3, so old row 2
// moves up to index 1 with its cell "20". Text, cell, icon and key are checked together because a
// row must move as one unit.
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
    // Four rows are left here, so an order needs four entries, each row once. The first list is
    // too short; the second has the right length but names row 0 twice and leaves out row 3.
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
    // 7 shares no factor with 1000, so the formula hits each row exactly once. It leaves no row in
    // place, since that would need 6i + 3, an odd number, to be a multiple of 1000. Row 10 is
    // therefore made a fixed point by hand below.
    for (std::size_t i = 0; i < n; ++i)
        order[i] = static_cast<std::uint32_t>((i * 7 + 3) % n);
    order[10] = 10;  // keep it a permutation: swap the targets of 10 and whoever pointed at 10
    // Only i = 1 matches, since 1 * 7 + 3 = 10. It receives 73, the target row 10 gave up, so no
    // row is named twice and none is lost; Reorder would throw otherwise.
    for (std::size_t i = 0; i < n; ++i) {
        if (i != 10 && order[i] == 10)
            order[i] = static_cast<std::uint32_t>((10 * 7 + 3) % n);
    }
    // order[i] names the old row that ends up at i. With order[0] = 3, row 0 must show "r3";
    // reading the order the other way round would put "r571" there, because order[571] is 0. The
    // reversal used in other tests is its own inverse and cannot tell the two apart.
    table.Reorder(order);
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(table.Text(i), "r" + std::to_string(order[i]));
        ASSERT_EQ(table.Cell(i, 1), std::to_string(order[i]));
        ASSERT_EQ(table.Icon(i), static_cast<int>(order[i]));
        ASSERT_EQ(table.Key(i), "k" + std::to_string(order[i]));
    }
}

// Adding a column widens rows that already exist. The text set in column 2 beforehand must still
// be found there, and the new cell must be empty and writable at once.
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
    // Both tables have 1000 rows and the same number of cells, so only the storage of the texts
    // differs. One folder text kept once against 1000 different ones must at least halve the
    // memory.
    EXPECT_LT(repeated.MemoryUsage() * 2, distinct.MemoryUsage());

    // Equal cells side by side in a row share too; changing one leaves the others as they were.
    ReportTable sideBySide = ThreeColumns();
    ReportTable apart = ThreeColumns();
    for (int i = 0; i < 1000; ++i) {
        const std::string text = "/home/user/some/parent/folder" + std::to_string(i);
        const std::size_t row = sideBySide.AddRow("", text);
        sideBySide.SetCell(row, 1, text);
        sideBySide.SetCell(row, 2, text);
        // The added slashes make the three texts of a row differ, so nothing in this table can be
        // shared. Row i is also the index AddRow returned, because the table started empty.
        apart.SetCell(apart.AddRow("", text), 1, text + "/");
        apart.SetCell(i, 2, text + "//");
    }
    EXPECT_LT(sideBySide.MemoryUsage() * 2, apart.MemoryUsage());
    // The three cells of row 7 may refer to the same stored text, so a write must give the cell a
    // new text and not alter the shared one in place. Row 8 is read to show that its neighbour is
    // untouched as well.
    sideBySide.SetCell(7, 1, "changed");
    EXPECT_EQ(sideBySide.Text(7), "/home/user/some/parent/folder7");
    EXPECT_EQ(sideBySide.Cell(7, 1), "changed");
    EXPECT_EQ(sideBySide.Cell(7, 2), "/home/user/some/parent/folder7");
    EXPECT_EQ(sideBySide.Cell(8, 1), "/home/user/some/parent/folder8");
}

TEST(ReportTableTest, TextsOverManyBlocksAndLongerThanOneStayWholeInCopiesToo) {
    ReportTable table = ThreeColumns();
    auto textOf = [](int i) {
        // 3 MiB in all, with a text of 2.5 MiB and one of exactly 1 MiB among them.
        if (i == 700) {
            return std::string(5 * 512 * 1024, 'L');
        }
        if (i == 1400) {
            return std::string(1024 * 1024, 'M');
        }
        // Length and letter vary with i so that a text cut short or read from a wrong place does
        // not match. For i = 2999 it is "2999" followed by 499 times 'j', 503 characters in all.
        return std::to_string(i) + std::string(200 + i % 300, static_cast<char>('a' + i % 26));
    };
    for (int i = 0; i < 3000; ++i) {
        table.SetCell(table.AddRow("key" + std::to_string(i), std::to_string(i)), 1, textOf(i));
    }
    const ReportTable copy = table;
    // The cast gives both pointers the same type, which the braced list needs to deduce its
    // element type; &copy is already a pointer to const.
    for (const ReportTable* t : {static_cast<const ReportTable*>(&table), &copy}) {
        for (int i = 0; i < 3000; ++i) {
            ASSERT_EQ(t->Cell(i, 1), textOf(i)) << i;
            ASSERT_EQ(t->Key(i), "key" + std::to_string(i));
        }
    }
    // The two large texts alone take 3.5 MiB, so a figure of 3 MiB or less would mean that text
    // storage is not being counted.
    EXPECT_GT(table.MemoryUsage(), 3u * 1024 * 1024);
    // Clearing the original must not take away texts the copy still reads, and the cleared table
    // must accept new texts afterwards.
    table.ClearRows();
    EXPECT_EQ(copy.Cell(2999, 1), textOf(2999));
    table.SetCell(table.AddRow("", "again"), 1, "after clearing");
    EXPECT_EQ(table.Cell(0, 1), "after clearing");
}

// Records what a table tells its observer, and checks that the table is never read between an
// "about to" and its pair: the rows the observer knows are readable at every notification.
struct RecordingObserver : quillet::ReportTableObserver {
    std::vector<std::string> events;
    std::size_t known = 0;  // rows the observer may read
    void TableAboutToBeReset(const ReportTable&) override { events.push_back("about to reset"); }
    // A reset replaces whatever the observer knew, so the count is taken afresh from the published
    // rows instead of being adjusted.
    void TableReset(const ReportTable& t) override {
        known = t.PublishedRowCount();
        events.push_back("reset " + std::to_string(known));
    }
    // Batches must join without a gap or overlap: each starts at the first row the observer has
    // not yet been told of. After "appended 0+3" the next one has to start at 3.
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
    // This arrives while the rows are still in the table, so the count is compared before any
    // subtraction. RowsRemoved subtracts first, because by then the table has already shrunk.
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
    // Row 2 is still unpublished, so the observer could not place a cell notice for it. It will
    // read the final text when the row is announced.
    table.SetCell(2, 1, "not yet published: no cell notice");
    EXPECT_TRUE(observer.events.empty());
    table.Publish();
    table.Publish();  // nothing new
    table.AddRow("k3", "r3");
    table.SetCell(0, 1, "changed");
    table.Reorder({3, 2, 1, 0});  // publishes row 3 first
    // Row 2 is named twice but leaves once: the notice lists "0 2" and the count is 2. Counting
    // the repeat would make the observer subtract three rows.
    table.RemoveRows({0, 2, 2});
    table.SetColumnWidth(1, 0);
    table.Order(quillet::SortOrder::Descending);
    table.SelectItem(0);
    // Row 0 is selected at this point, yet the expected list has no further "selection" entry; the
    // reset pair stands for the loss of the selection too.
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
    // The rows of the loaded table were never published, but the reset reports 2: after the move
    // they count as known to the observer. The observer pointer of the target survives, since the
    // source has none to offer.
    table = std::move(loaded);
    EXPECT_EQ(table.Observer(), &observer);
    EXPECT_EQ(observer.events, (std::vector<std::string>{"about to reset", "reset 2"}));
    // The observer is declared after the table and so is destroyed first. Detaching it keeps the
    // table from holding a pointer to a dead object.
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
    // SelectedItem(4) adds row 4 to the selection and keeps row 1, unlike SelectItem, which leaves
    // a single row selected.
    table.SetSelected(1, 1, true);
    table.SelectedItem(4);
    table.RemoveRows(gone);
    ASSERT_EQ(table.RowCount(), n - gone.size());
    // i runs over the old rows and row over the survivors. Old rows 1, 2, 4 and 5 become 0, 1, 2
    // and 3, which is why the selection is expected at 0 and 2 afterwards.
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

// Every key in `present` is found and refused again with error 457; no key in `absent` is found.
void ExpectKeys(ReportTable& table, const std::vector<std::string>& present,
                const std::vector<std::string>& absent) {
    // The refused inserts below must leave this count unchanged. A failed ASSERT or FAIL returns
    // only from this helper, so the calling test carries on.
    const std::size_t rows = table.RowCount();
    for (const std::string& key : present) {
        ASSERT_TRUE(table.ContainsKey(key)) << key;
        try {
            table.AddRow(key, "again");
            FAIL() << "duplicate key accepted: " << key;
        } catch (const platform::Error& e) {
            ASSERT_EQ(e.Number(), 457u);
        }
    }
    for (const std::string& key : absent) {
        ASSERT_FALSE(table.ContainsKey(key)) << key;
    }
    EXPECT_EQ(table.RowCount(), rows);
}

TEST(ReportTableTest, TheKeyIndexFollowsItsRowsThroughReordersRemovalsAndCopies) {
    ReportTable table = ThreeColumns();
    const std::size_t n = 20000;
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) {
        keys.push_back("/tree/folder" + std::to_string(i % 97) + "/file" + std::to_string(i));
        table.AddRow(keys.back(), "f" + std::to_string(i));
    }
    table.AddRow("", "no key");  // rows without a key are not indexed
    ExpectKeys(table, keys, {"/tree/folder0/file" + std::to_string(n), "/tree", "x"});

    // A reorder moves every row; each key must still be confirmed against its own row.
    std::vector<std::uint32_t> order(n + 1);
    // 20001 is 3 * 59 * 113 and shares no factor with 7919, so each row is named once. The keyless
    // row takes part too, hence n + 1 entries.
    for (std::size_t i = 0; i <= n; ++i) {
        order[i] = static_cast<std::uint32_t>((i * 7919) % (n + 1));
    }
    table.Reorder(order);
    ExpectKeys(table, keys, {});

    // Removing rows forgets their keys and moves the rest down.
    std::vector<std::size_t> gone;
    std::vector<std::string> kept;
    std::vector<std::string> removed;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        const std::string key(table.Key(row));
        if (row % 3 == 1) {
            gone.push_back(row);
            if (!key.empty())
                removed.push_back(key);
        } else if (!key.empty()) {
            kept.push_back(key);
        }
    }
    table.RemoveRows(gone);
    ExpectKeys(table, kept, removed);

    // A copy needs a key index that works on its own rows, and a move has to hand over index and
    // rows together; either one alone would lose keys or find wrong ones.
    ReportTable copy = table;
    ExpectKeys(copy, kept, removed);
    ReportTable moved = std::move(copy);
    ExpectKeys(moved, kept, removed);
    EXPECT_FALSE(copy.ContainsKey(kept.front()));  // NOLINT: the moved-from table is empty

    // Removed keys come back; after a clear every key may.
    for (const std::string& key : removed) {
        table.AddRow(key, "back");
    }
    ExpectKeys(table, keys, {});
    table.ClearRows();
    ExpectKeys(table, {}, keys);
    table.AddRow(keys.front(), "first again");
    ExpectKeys(table, {keys.front()}, {keys.back()});
}

TEST(ReportTableTest, DifferentKeysWithTheSameHashAreBothKept) {
    // Two different keys whose string hashes agree in their low 32 bits, the bits the key index
    // keeps: among a few hundred thousand keys some pairs do.
    std::unordered_map<std::uint32_t, std::string> seen;
    std::string first;
    std::string second;
    // With evenly spread hashes, 2 million keys give about 465 colliding pairs (n * n / 2^33), so
    // the limit is ample and only stops an endless search.
    for (std::size_t i = 0; i < 2000000 && first.empty(); ++i) {
        std::string key = "/d/f" + std::to_string(i);
        const auto hash = static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
        // emplace keeps the earlier entry when the hash is taken, so it->second is the older key.
        // Every key has its own number, which means a refusal here is a true collision and not a
        // repeat.
        auto [it, added] = seen.emplace(hash, key);
        if (!added) {
            first = it->second;
            second = key;
        }
    }
    ASSERT_FALSE(first.empty());
    ReportTable table = ThreeColumns();
    table.AddRow("/d/other", "other");
    table.AddRow(first, "first");
    // The hash of the second key is already in the index through the first. Only comparing the
    // full key text can give the right answer here.
    EXPECT_FALSE(table.ContainsKey(second));
    table.AddRow(second, "second");
    ExpectKeys(table, {first, second, "/d/other"}, {});
    table.Reorder({2, 0, 1});
    ExpectKeys(table, {first, second, "/d/other"}, {});
    table.RemoveRow(1);  // the row of "/d/other"
    ExpectKeys(table, {first, second}, {"/d/other"});
    // The order above put the second key at row 0 and the first behind "/d/other", so the row is
    // looked up by its key. Removing one of two keys with equal hashes must take out its own entry
    // and leave the other reachable.
    table.RemoveRow(table.Key(0) == first ? 0 : 1);
    ExpectKeys(table, {second}, {first});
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
    // The selected item is still old row 1, now at index 2. Adding row 3 to the selection did not
    // make that row the selected item.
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
    // The position of each name goes into column 1, so the two "Same" rows can be told apart as
    // "Same#1" and "Same#4" after sorting.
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
    // Key, direction and the sorted flag match the ascending table below, so this flag alone keeps
    // the rows where they were.
    unchosen.SortChosen(false);
    quillet::PlaceRows(unchosen);
    EXPECT_EQ(texts(unchosen), texts(filled()));

    ReportTable ascending = filled();
    ascending.SortKey(0);
    ascending.Order(quillet::SortOrder::Ascending);
    ascending.Sorted(true);
    quillet::PlaceRows(ascending);
    // Texts compare as bytes, not as numbers, so "10" comes before "9". The three forms of "same"
    // tie without case; then 'S' sorts before 's', and the two equal "Same" rows stay in order of
    // arrival.
    EXPECT_EQ(texts(ascending), (std::vector<std::string>{"10#5", "9#6", "a#2", "b#0", "Same#1",
                                                          "Same#4", "same#3"}));
    ReportTable descending = filled();
    descending.SortKey(0);
    descending.Order(quillet::SortOrder::Descending);
    descending.Sorted(true);
    quillet::PlaceRows(descending);
    // Descending is not the ascending list read backwards: "same" now precedes "Same", but Same#1
    // still comes before Same#4, because equal texts keep their order of arrival in both
    // directions.
    EXPECT_EQ(texts(descending), (std::vector<std::string>{"same#3", "Same#1", "Same#4", "b#0",
                                                           "a#2", "9#6", "10#5"}));
    ReportTable off = filled();
    off.Sorted(false);
    quillet::PlaceRows(off);
    EXPECT_EQ(texts(off), texts(filled()));
}

}  // namespace
