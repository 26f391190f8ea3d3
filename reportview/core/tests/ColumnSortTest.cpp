/*
 * Builds small report tables in memory, sorts them the way a click on a column header does, and
 * checks the row order, the table's direction, the recorded sort column and the hidden key column.
 * The helpers fill one column of a fifteen-column table and read it back from top to bottom, so a
 * case is just a list of cells and the order they should end in. Columns are numbered from 1 where
 * SortByColumn and ColumnSortKey take them and from 0 where the table takes them, so the helpers
 * subtract one. The table's direction carries over from one click to the next, which is why many
 * tests set it to descending before an ascending check. The later tests compare the key texts
 * directly, against a table of examples and against a slower reference built on the general number
 * formatter.
 */
#include "reportview/core/ColumnSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Formats.h"

namespace {

using quillet::ColumnSortKey;
using quillet::ReportTable;
using quillet::SortByColumn;
using quillet::SortOrder;

// "<prefix><n>", built by appending (a literal + a temporary string trips a false overlap
// warning of g++ 12 at -O3).
std::string Numbered(const char* prefix, std::size_t n) {
    std::string text(prefix);
    text += std::to_string(n);
    return text;
}

// Column numbers as SortByColumn takes them, counted from 1. kAttributes and kSortKeyColumn are
// both 14 but name different columns: Attributes is cell index 13, and index 14 is the hidden
// column after it.
constexpr int kName = 1;
constexpr int kFolders = 3;
constexpr int kSize = 5;
constexpr int kLost = 7;
constexpr int kPercent = 8;
constexpr int kType = 9;
constexpr int kParent = 10;
constexpr int kModified = 13;
constexpr int kAttributes = 14;
constexpr std::size_t kSortKeyColumn = 14;  // 0-based, the hidden last column

// The report table's fifteen columns with the sort settings the view starts with: "Type",
// ascending, sorting on.
ReportTable ReportColumns() {
    static const char* const kTitles[] = {
        "Name",        "Alt Name", "Folders", "Files",   "Size",     "Allocated", "Lost",
        "% of Folder", "Type",     "Parent",  "Created", "Accessed", "Modified",  "Attributes"};
    ReportTable table;
    // The bound must equal the number of titles in kTitles, since each title is read by index. The
    // ids run from "Col1" to "Col14".
    for (int i = 0; i < 14; ++i) {
        table.AddColumn(Numbered("Col", i + 1), kTitles[i], quillet::kDefaultWidth,
                        quillet::Alignment::Left);
    }
    // The fifteenth column has no title and zero width. It brings the table to the index that
    // kSortKeyColumn names, which the tests read and write.
    table.AddColumn("", "", 0, quillet::Alignment::Left);
    // Counted from 0, so 8 is "Type", the ninth title. Tests that expect a click to change nothing
    // look for this 8 afterwards.
    table.SortKey(8);
    // A click reverses the direction before it sorts, so from this start the first click gives
    // descending order.
    table.Order(SortOrder::Ascending);
    table.Sorted(true);
    return table;
}

// Appends a row named `name` whose cell in report column `column` (1..14) is `cell`.
void AddRow(ReportTable& table, const std::string& name, int column, const std::string& cell) {
    // The row count is read before the row is added, so the keys run "/r/0", "/r/1" and so on and
    // stay distinct within a table.
    std::size_t row = table.AddRow(Numbered("/r/", table.RowCount()), name);
    // Turns the 1-based report column into a cell index. With kName this is cell 0, the name
    // itself, so `cell` then replaces `name`.
    table.SetCell(row, static_cast<std::size_t>(column) - 1, cell);
}

// A table whose rows carry `cells` in `column`, each row named after its position ("r0", "r1"...).
ReportTable TableWith(int column, const std::vector<std::string>& cells) {
    ReportTable table = ReportColumns();
    for (std::size_t i = 0; i < cells.size(); ++i)
        AddRow(table, Numbered("r", i), column, cells[i]);
    return table;
}

std::vector<std::string> ColumnCells(const ReportTable& table, int column) {
    // The result holds its own strings in the present row order, so it keeps the old order if the
    // table is sorted again.
    std::vector<std::string> cells;
    for (std::size_t row = 0; row < table.RowCount(); ++row)
        cells.emplace_back(table.Cell(row, static_cast<std::size_t>(column) - 1));
    return cells;
}

std::vector<std::string> Names(const ReportTable& table) {
    return ColumnCells(table, kName);
}

void ExpectSortKeyColumnEmpty(const ReportTable& table) {
    // After a sort on keys the table still records column 14 as its sort column, yet its cells
    // must be blank again. An empty table passes without a check.
    for (std::size_t row = 0; row < table.RowCount(); ++row)
        EXPECT_EQ(table.Cell(row, kSortKeyColumn), "") << "row " << row;
}

platform::LocaleConventions GermanConventions() {
    // Swaps the roles of point and comma against US English and writes the day first, so 5 January
    // 2021 begins "05.01.". A key built with fixed US rules would misread both numbers and dates
    // written this way.
    platform::LocaleConventions c;
    c.thousandsSeparator = ".";
    c.decimalSeparator = ",";
    c.dateOrder = platform::LocaleConventions::DateOrder::DayMonthYear;
    c.dateSeparator = ".";
    c.twoDigitDay = true;
    c.twoDigitMonth = true;
    c.twelveHourClock = false;
    c.twoDigitHour = true;
    return c;
}

class ColumnSortTest : public ::testing::Test {
  protected:
    // Numbers and dates are written and read under the conventions set here, and some tests switch
    // them. Setting them again in TearDown keeps a test that stops early from leaving German
    // conventions to the next one.
    void SetUp() override { platform::SetConventions(platform::UsEnglishConventions()); }
    void TearDown() override { platform::SetConventions(platform::UsEnglishConventions()); }
};

TEST_F(ColumnSortTest, EveryClickReversesTheOneDirectionOfTheTable) {
    ReportTable table = TableWith(kSize, {"999 KB", "1,024 KB", "5 KB"});
    table.Sorted(false);  // a click sorts, and leaves sorting on for rows added later
    // Right after the view is set up the first click sorts descending: largest first.
    SortByColumn(table, kSize);
    EXPECT_EQ(table.Order(), SortOrder::Descending);
    // 14 is the hidden key column, not kSize - 1, which shows that the rows were ordered by padded
    // keys and not by the visible texts.
    EXPECT_EQ(table.SortKey(), 14);
    EXPECT_TRUE(table.Sorted());
    // As plain text "999 KB" would come first, because '9' is above '1'. The numeric order shows
    // that the keys were used.
    EXPECT_EQ(ColumnCells(table, kSize), (std::vector<std::string>{"1,024 KB", "999 KB", "5 KB"}));
    // Clicking it again sorts smallest first.
    SortByColumn(table, kSize);
    EXPECT_EQ(table.Order(), SortOrder::Ascending);
    EXPECT_EQ(ColumnCells(table, kSize), (std::vector<std::string>{"5 KB", "999 KB", "1,024 KB"}));
    // The direction belongs to the table, not to a column: a click on another column reverses it
    // again.
    SortByColumn(table, kName);
    // Third click: the table stood at ascending, so sorting another column goes to descending and
    // the names run from r2 down to r0.
    EXPECT_EQ(table.Order(), SortOrder::Descending);
    EXPECT_EQ(Names(table), (std::vector<std::string>{"r2", "r1", "r0"}));
    SortByColumn(table, kSize);
    EXPECT_EQ(table.Order(), SortOrder::Ascending);
    EXPECT_EQ(ColumnCells(table, kSize), (std::vector<std::string>{"5 KB", "999 KB", "1,024 KB"}));
    ExpectSortKeyColumnEmpty(table);
}

TEST_F(ColumnSortTest, EachColumnOrdersByItsKeyAscending) {
    struct Case {
        int column;
        std::vector<std::string> cells;
        std::vector<std::string> ascending;
    };
    // Numbers sort correctly as text because their keys are padded: in the Name column "9" becomes
    // "000009" and "10" becomes "000010". A minus sign sorts before the digits, so "-5" leads, and
    // digits sort before letters, so "200" comes before "b.txt". The last cell of each case has a
    // key that is not blank, which the sort needs to order by keys at all.
    const Case cases[] = {
        {kName, {"10", "9", "a"}, {"9", "10", "a"}},
        {kName, {"b.txt", "1,000", "200", "-5"}, {"-5", "200", "1,000", "b.txt"}},
        {kFolders, {"12", "3", "100", "0"}, {"0", "3", "12", "100"}},
        {kSize,
         {"999 KB", "1,024 KB", "5 KB", "1,048,576 KB"},
         {"5 KB", "999 KB", "1,024 KB", "1,048,576 KB"}},
        {kLost,
         {"0.50 KB", "1,234.25 KB", "12.00 KB", "3.50 KB"},
         {"0.50 KB", "3.50 KB", "12.00 KB", "1,234.25 KB"}},
        {kPercent,
         {"9.50%", "10.25%", "0.00%", "100.00%"},
         {"0.00%", "9.50%", "10.25%", "100.00%"}},
        {kType,
         {"Text Document", "File Folder", "8", "Image"},
         {"8", "File Folder", "Image", "Text Document"}},
        {kParent, {"/home/b", "/home/A", "/home/a/c"}, {"/home/A", "/home/a/c", "/home/b"}},
        // Long texts that agree for more than sixteen bytes, and one that begins another.
        {kParent,
         {"/home/user/projects/alpha/beta/gamma", "/home/user/projects/alpha/beta",
          "/home/user/documents/b", "/home/user/documents/a"},
         {"/home/user/documents/a", "/home/user/documents/b", "/home/user/projects/alpha/beta",
          "/home/user/projects/alpha/beta/gamma"}},
        {kAttributes,
         {"Normal", "Directory ", "Archive ", "Hidden System "},
         {"Archive ", "Directory ", "Hidden System ", "Normal"}},
        // Cells that do not read as numbers keep their text and sort after the padded numbers.
        {kSize, {"n/a KB", "7 KB", "12 KB"}, {"7 KB", "12 KB", "n/a KB"}},
    };
    for (const Case& c : cases) {
        ReportTable table = TableWith(c.column, c.cells);
        table.Order(SortOrder::Descending);  // so that this click sorts ascending
        SortByColumn(table, c.column);
        EXPECT_EQ(table.Order(), SortOrder::Ascending);
        EXPECT_EQ(ColumnCells(table, c.column), c.ascending) << "column " << c.column;
        EXPECT_EQ(table.SortKey(), 14);
        ExpectSortKeyColumnEmpty(table);
    }
}

TEST_F(ColumnSortTest, DatesOrderByTimeWhateverTheLocaleWritesThem) {
    // The first and fourth entries fall on the same day. In US text "9:00:00 PM" would sort after
    // "10:00:00 AM" only by its first digit, so the other dates are what tell time order from text
    // order, such as 1999 beginning with month 11.
    const platform::CivilTime times[] = {
        {2021, 1, 5, 21, 0, 0},                             // evening
        {2020, 12, 31, 23, 59, 59}, {2021, 2, 1, 0, 0, 0},  // midnight: the time is left out
        {2021, 1, 5, 10, 0, 0},                             // morning of the same day
        {1999, 11, 30, 8, 5, 3},
    };
    // Indexes into `times`, oldest first: 1999, the last second of 2020, 5 January at 10:00, the
    // same day at 21:00, then 1 February.
    const std::vector<std::size_t> byTime = {4, 1, 3, 0, 2};
    for (const platform::LocaleConventions& conventions :
         {platform::UsEnglishConventions(), GermanConventions()}) {
        // Must come before the cells are formatted and stay in force during the sort, so that the
        // dates are read back under the rules they were written with.
        platform::SetConventions(conventions);
        std::vector<std::string> cells;
        for (const platform::CivilTime& t : times)
            cells.push_back(platform::FormatGeneralDate(platform::FromCivil(t)));
        std::vector<std::string> expected;
        for (std::size_t i : byTime)
            expected.push_back(cells[i]);

        ReportTable table = TableWith(kModified, cells);
        table.Order(SortOrder::Descending);
        SortByColumn(table, kModified);
        EXPECT_EQ(ColumnCells(table, kModified), expected)
            << "decimal " << conventions.decimalSeparator;
        SortByColumn(table, kModified);
        // Descending is the exact reverse here only because the five times differ. Equal keys
        // would keep their order instead of being reversed.
        std::reverse(expected.begin(), expected.end());
        EXPECT_EQ(ColumnCells(table, kModified), expected);
        ExpectSortKeyColumnEmpty(table);
    }
}

TEST_F(ColumnSortTest, EmptyAndShortCellsSortFirstWithoutFailing) {
    struct Case {
        int column;
        std::vector<std::string> cells;  // the last row is readable, so the keys decide
        std::vector<std::string> ascending;
    };
    // Cells too short to hold their unit give an empty key, and empty keys sort first. Where two
    // cells both have one, they keep their present order: in the Lost case "B" stays ahead of ""
    // because it was added first.
    const Case cases[] = {
        {kSize, {"12 KB", "", "KB", "3 KB"}, {"", "KB", "3 KB", "12 KB"}},
        {kLost, {"1.00 KB", "B", "", "0.25 KB"}, {"B", "", "0.25 KB", "1.00 KB"}},
        {kPercent, {"5.00%", "", "%", "0.50%"}, {"", "%", "0.50%", "5.00%"}},
        {kModified, {"1/2/2021", "", "12/1/2020"}, {"", "12/1/2020", "1/2/2021"}},
        {kName, {"b", "", "a"}, {"", "a", "b"}},
    };
    for (const Case& c : cases) {
        ReportTable table = TableWith(c.column, c.cells);
        table.Order(SortOrder::Descending);
        ASSERT_NO_THROW(SortByColumn(table, c.column));
        EXPECT_EQ(ColumnCells(table, c.column), c.ascending) << "column " << c.column;
        EXPECT_EQ(table.SortKey(), 14);
        ExpectSortKeyColumnEmpty(table);
    }
}

TEST_F(ColumnSortTest, EmptyOrBlankLastKeyOrdersByTheClickedColumnItself) {
    // The last row's key decides: when it is empty or blank, the rows are ordered by the clicked
    // column's own texts (so sizes compare as text) and that column is recorded as the sort column.
    ReportTable sizes = TableWith(kSize, {"999 KB", "1,024 KB", "5 KB", ""});
    sizes.Order(SortOrder::Descending);
    SortByColumn(sizes, kSize);
    EXPECT_EQ(sizes.SortKey(), kSize - 1);
    EXPECT_EQ(sizes.Order(), SortOrder::Ascending);
    EXPECT_EQ(ColumnCells(sizes, kSize),
              (std::vector<std::string>{"", "1,024 KB", "5 KB", "999 KB"}));
    ExpectSortKeyColumnEmpty(sizes);

    // Here the last key is two blanks, not empty. The order still ignores case: descending byte
    // order would put "a" above "B".
    ReportTable names = TableWith(kName, {"B", "a", "  "});
    SortByColumn(names, kName);
    EXPECT_EQ(names.SortKey(), kName - 1);
    EXPECT_EQ(names.Order(), SortOrder::Descending);
    EXPECT_EQ(Names(names), (std::vector<std::string>{"B", "a", "  "}));
}

TEST_F(ColumnSortTest, TablesOfAtMostOneRowAreLeftAsTheyAre) {
    // With fewer than two rows the click must not even reverse the direction. The recorded column
    // stays 8 and text already in the hidden column is not cleared.
    for (std::size_t rows : {0u, 1u}) {
        ReportTable table = TableWith(kSize, std::vector<std::string>(rows, "3 KB"));
        if (rows == 1)
            table.SetCell(0, kSortKeyColumn, "left over");
        SortByColumn(table, kSize);
        EXPECT_EQ(table.Order(), SortOrder::Ascending);
        EXPECT_EQ(table.SortKey(), 8);
        EXPECT_EQ(table.RowCount(), rows);
        if (rows == 1) {
            EXPECT_EQ(table.Cell(0, kSortKeyColumn), "left over");
        }
    }
}

TEST_F(ColumnSortTest, SortKeyColumnIsEmptyAfterwardsAndRowsStayWhole) {
    ReportTable table = ReportColumns();
    for (int i = 0; i < 6; ++i) {
        std::size_t row = table.AddRow(Numbered("/d/f", i), Numbered("f", i), i);
        // 5 shares no factor with 6, so the six rows get the sizes 0, 5, 4, 3, 2, 1, each once. No
        // two keys are equal, and every row has exactly one right place.
        table.SetCell(row, kSize - 1, std::to_string((i * 5) % 6) + " KB");
        table.SetCell(row, kParent - 1, "/d");
        // Leaves old text in the hidden column, which the sort must neither order by nor leave
        // behind.
        table.SetCell(row, kSortKeyColumn, Numbered("stale ", i));
    }
    SortByColumn(table, kSize);
    ExpectSortKeyColumnEmpty(table);
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        // Descending: sizes 5..0; each row kept its own name, key, icon and cells.
        int i = std::stoi(std::string(table.Text(row).substr(1)));
        // Checks the place: row 0 must hold "5 KB". The next check ties that size to the row's own
        // name; "f1" belongs there, since 1 * 5 % 6 is 5. Together they catch cells that moved
        // without the rest of their row.
        EXPECT_EQ(table.Cell(row, kSize - 1), std::to_string(5 - static_cast<int>(row)) + " KB");
        EXPECT_EQ(table.Cell(row, kSize - 1), std::to_string((i * 5) % 6) + " KB");
        EXPECT_EQ(table.Key(row), Numbered("/d/f", i));
        EXPECT_EQ(table.Icon(row), i);
        EXPECT_EQ(table.Cell(row, kParent - 1), "/d");
    }
    EXPECT_EQ(table.ColumnCount(), 15u);
}

TEST_F(ColumnSortTest, EqualKeysKeepTheirOrderInBothDirections) {
    ReportTable table = ReportColumns();
    const char* const rows[][2] = {{"a1", "File Folder"}, {"b1", "Text Document"},
                                   {"a2", "file folder"}, {"b2", "TEXT DOCUMENT"},
                                   {"a3", "FILE FOLDER"}, {"b3", "text document"}};
    for (const auto& r : rows)
        AddRow(table, r[0], kType, r[1]);
    SortByColumn(table, kType);  // descending
    // Descending puts the Text Document group first, but inside the group the rows still run b1,
    // b2, b3. Sorting ascending and then reversing the rows would give b3, b2, b1 and fail.
    EXPECT_EQ(Names(table), (std::vector<std::string>{"b1", "b2", "b3", "a1", "a2", "a3"}));
    SortByColumn(table, kType);  // ascending
    EXPECT_EQ(Names(table), (std::vector<std::string>{"a1", "a2", "a3", "b1", "b2", "b3"}));
}

TEST_F(ColumnSortTest, TextsCompareWithoutRegardToCase) {
    struct Case {
        int column;
        std::vector<std::string> cells;
        std::vector<std::string> ascending;
    };
    // Case is ignored beyond ASCII too. By code point the capital "Ж" comes before the small "а",
    // while with both in lower case "абв" comes first. The accented names check the same for Latin
    // letters.
    const Case cases[] = {
        // In byte order capitals come first; without regard to case they do not.
        {kName, {"B", "a", "C"}, {"a", "B", "C"}},
        {kName, {"Zeta", "alpha", "Beta"}, {"alpha", "Beta", "Zeta"}},
        {kName, {"Éric", "émile", "Ödön", "öa"}, {"émile", "Éric", "öa", "Ödön"}},
        {kName, {"Жук", "абв"}, {"абв", "Жук"}},
        {kParent, {"/X/y", "/x/Z", "/x/a"}, {"/x/a", "/X/y", "/x/Z"}},
        // Equal but for case: the present order stays.
        {kName, {"README", "readme", "ReadMe"}, {"README", "readme", "ReadMe"}},
    };
    for (const Case& c : cases) {
        ReportTable table = TableWith(c.column, c.cells);
        table.Order(SortOrder::Descending);
        SortByColumn(table, c.column);
        EXPECT_EQ(ColumnCells(table, c.column), c.ascending);
    }
}

TEST_F(ColumnSortTest, ReportsOfMoreThan32767RowsSort) {
    // More rows than a signed 16-bit row index can count.
    constexpr int kRows = 40000;
    ReportTable table = ReportColumns();
    // The largest product, 39999 * 7919 = 316,752,081, fits in a 32-bit int, so the scrambling
    // does not overflow.
    for (int i = 0; i < kRows; ++i) {
        // 7919 is prime to 40000, so the sizes are 0..39999 in a scrambled order.
        int kilobytes = (i * 7919) % kRows;
        AddRow(table, Numbered("f", i), kSize, platform::FormatNumber(kilobytes, "###,##0 KB"));
    }
    table.Order(SortOrder::Descending);
    SortByColumn(table, kSize);
    ASSERT_EQ(table.RowCount(), static_cast<std::size_t>(kRows));
    // Each size occurs once, so in ascending order the row number is the size expected there.
    // ASSERT stops at the first wrong row and avoids thousands of repeated failures.
    for (int row = 0; row < kRows; ++row) {
        ASSERT_EQ(table.Cell(static_cast<std::size_t>(row), kSize - 1),
                  platform::FormatNumber(row, "###,##0 KB"));
    }
    SortByColumn(table, kSize);
    EXPECT_EQ(table.Cell(0, kSize - 1), "39,999 KB");
    EXPECT_EQ(table.Cell(kRows - 1, kSize - 1), "0 KB");
    ExpectSortKeyColumnEmpty(table);
}

TEST_F(ColumnSortTest, LargeReportsKeepEqualKeysInOrderInBothDirections) {
    // Many rows share each key, and the keys agree over their first bytes and differ in length.
    constexpr int kRows = 20000;
    // Without regard to case the first text is the beginning of the next two, so a comparison that
    // stops after a fixed number of bytes would take them for equal. "10" must come before "2"
    // there, as these are texts and get no padding.
    const char* const kTypes[] = {"Text Document Long Name!", "text document long name! 2",
                                  "TEXT DOCUMENT LONG NAME! 10", "Image", "File Folder"};
    ReportTable table = ReportColumns();
    // 7 shares no factor with 5, so the types take turns and each gets 4000 rows. The name is the
    // bare row number, which is parsed further down to check the order within a type.
    for (int i = 0; i < kRows; ++i)
        AddRow(table, Numbered("", static_cast<std::size_t>(i)), kType, kTypes[(i * 7) % 5]);
    // The same table is clicked twice, starting from ascending, so this order of expected
    // directions matters.
    for (SortOrder expected : {SortOrder::Descending, SortOrder::Ascending}) {
        SortByColumn(table, kType);
        ASSERT_EQ(table.Order(), expected);
        for (std::size_t row = 1; row < table.RowCount(); ++row) {
            // The keys are computed again from the visible cells, because the sort leaves the
            // hidden column blank.
            std::string previous = ColumnSortKey(kType, table.Cell(row - 1, kType - 1));
            std::string current = ColumnSortKey(kType, table.Cell(row, kType - 1));
            // Byte-wise lower case is enough because the five type names are ASCII. The cast to
            // unsigned char is needed because tolower is undefined for negative values other than
            // EOF.
            for (std::string* key : {&previous, &current}) {
                for (char& ch : *key)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            }
            if (previous == current) {
                // The first click starts from the rows in number order, the second from
                // the first's order, which kept number order within each type.
                ASSERT_LT(std::stoi(std::string(table.Text(row - 1))),
                          std::stoi(std::string(table.Text(row))))
                    << "row " << row;
            } else {
                // The keys differ here, so comparing adjacent rows settles the direction: previous
                // < current must hold when ascending and must not when descending.
                ASSERT_EQ(previous < current, expected == SortOrder::Ascending) << "row " << row;
            }
        }
    }
}

TEST_F(ColumnSortTest, AColumnOutsideTheReportIsRefusedWithError5) {
    // Report columns run from 1 to 14. 15 would be the hidden key column, which cannot be sorted
    // by, and 0 and -1 lie below the range.
    for (int column : {0, 15, -1}) {
        ReportTable table = TableWith(kSize, {"2 KB", "1 KB"});
        try {
            SortByColumn(table, column);
            // FAIL returns from the test function, so one accepted column ends the test and the
            // remaining ones are not tried.
            FAIL() << "column " << column << " accepted";
        } catch (const platform::Error& e) {
            EXPECT_EQ(e.Number(), 5u);
            EXPECT_EQ(e.Source(), "SortByColumn");
            EXPECT_EQ(e.Description(), "Invalid procedure call or argument");
        }
        // The refusal must come before the table is touched: the direction is not reversed and the
        // rows keep the order in which they were added.
        EXPECT_EQ(table.Order(), SortOrder::Ascending);
        EXPECT_EQ(ColumnCells(table, kSize), (std::vector<std::string>{"2 KB", "1 KB"}));
    }
    try {
        ColumnSortKey(15, "x");
        FAIL() << "column 15 accepted";
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Number(), 5u);
        EXPECT_EQ(e.Description(), "Invalid procedure call or argument");
    }
}

TEST_F(ColumnSortTest, KeysArePaddedAsTheirColumnsSay) {
    struct Case {
        int column;
        std::string cell;
        std::string key;
    };
    // The Name column pads to six digits and rounds to a whole number, so "2.5" gives "000003",
    // while a longer number is not cut. Folders and sizes get twelve digits and ten decimals,
    // percentages six and six. Dates become year, month, day, hour, minute and second, so 9:05:03
    // PM ends in 210503 and a date without a time ends in six zeros. Texts that cannot be read as
    // the column's kind stay as they are.
    const Case cases[] = {
        {kName, "9", "000009"},
        {kName, "1,234", "001234"},
        {kName, "1234567", "1234567"},
        {kName, "2.5", "000003"},
        {kName, "-3", "-000003"},
        {kName, "report.txt", "report.txt"},
        {kFolders, "12", "000000000012.0000000000"},
        {kSize, "1,024 KB", "000000001024.0000000000"},
        {kSize, "123,456,789 KB", "000123456789.0000000000"},
        {kSize, "KB", ""},
        {kSize, "", ""},
        {kSize, " KB", ""},
        {kLost, "0.50 KB", "000000000000.5000000000"},
        {kPercent, "12.50%", "000012.500000"},
        {kPercent, "%", ""},
        {kPercent, "", ""},
        {kModified, "1/5/2021 9:05:03 PM", "20210105210503"},
        {kModified, "2/1/2021", "20210201000000"},
        {kModified, "yesterday", "yesterday"},
        {kParent, "/home/a", "/home/a"},
        {kAttributes, "Hidden System ", "Hidden System "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColumnSortKey(c.column, c.cell), c.key) << c.column << " '" << c.cell << "'";
}

// The key of a numeric cell is the general number formatter's text of the value the cell reads
// as, or the cell itself; the sort writes common numbers from their digits, which must give the
// same bytes.
std::string ReferenceKey(int column, std::string cell) {
    // Holds only for the numeric columns, 1 to 9; a date or path column would wrongly get the last
    // pattern. Columns 3 to 7 share that pattern.
    std::string_view pattern = column <= 2 || column == 9 ? "000000"
                               : column == 8              ? "000000.000000"
                                                          : "000000000000.0000000000";
    if (column >= 5 && column <= 7) {
        // Shorter than the three bytes of " KB": the key is empty, and the subtraction below would
        // wrap around. The last three bytes are dropped whatever they are.
        if (cell.size() < 3)
            return "";
        cell.resize(cell.size() - 3);
    } else if (column == 8) {
        // pop_back on an empty string is undefined, so an empty percentage returns its empty key
        // first.
        if (cell.empty())
            return "";
        cell.pop_back();
    }
    std::optional<double> value = platform::ParseNumber(cell);
    // A cell that does not read as a number is returned without its unit, so "n/a KB" in the Size
    // column gives "n/a".
    return value ? platform::FormatNumber(*value, pattern) : cell;
}

TEST_F(ColumnSortTest, NumberKeysMatchTheGeneralFormatter) {
    // Forms where a shortcut working on digits could differ from the general path: signs, bare
    // points, odd grouping, exponents, surrounding blanks, more digits than a double can hold, and
    // eleven decimals where the longest pattern keeps ten, so that rounding is needed.
    std::vector<std::string> texts = {"",
                                      " ",
                                      "0",
                                      "-0",
                                      "-0.00",
                                      "+5",
                                      "1.",
                                      ".5",
                                      "-.5",
                                      "1,2,3",
                                      ",1",
                                      "1,,2",
                                      "1.2.3",
                                      "1e5",
                                      "0001",
                                      " 12 ",
                                      "\t7",
                                      "1,000,000.125",
                                      "-",
                                      ".",
                                      "12345678901234567",
                                      "123456789012345",
                                      "99999.99999999999",
                                      "0.00000000001",
                                      "1.00000000005",
                                      "1234567890123456789012345678901234567890",
                                      "9.5",
                                      "0.5",
                                      "-0.5",
                                      "1,234.5678901",
                                      "100000000000000000000",
                                      "3 4",
                                      "000000000000000000000000000042",
                                      "42.000000000000000000",
                                      "x1"};
    // The fixed seed repeats the same sequence on each run, so a failing cell comes up again.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> decimals(0, 12);
    // The exponent is drawn, not the value, so magnitudes from 0.0001 to 10^16 are equally likely.
    // Drawing the value itself would give almost only huge numbers. The upper end also keeps the
    // conversion to int64 below in range.
    std::uniform_real_distribution<double> exponent(-4, 16);
    for (int i = 0; i < 3000; ++i) {
        double value = std::pow(10.0, exponent(random));
        if (i % 5 == 0)
            value = -value;
        std::string pattern = "#,##0";
        int places = decimals(random);
        if (places > 0)
            pattern += ".";
        pattern.append(static_cast<std::size_t>(places), '0');
        // Written under the US conventions from SetUp and not written again for the German pass.
        // There the same text is read with point and comma swapped, which adds odd groupings, and
        // both key functions must still agree on it.
        texts.push_back(platform::FormatNumber(value, pattern));
        texts.push_back(std::to_string(static_cast<std::int64_t>(value)));
    }
    for (const platform::LocaleConventions& conventions :
         {platform::UsEnglishConventions(), GermanConventions()}) {
        platform::SetConventions(conventions);
        for (int column : {kName, kFolders, kSize, kLost, kPercent, kType}) {
            for (const std::string& text : texts) {
                // A fresh copy for each column, because the unit added below differs by column and
                // must not pile up on the shared text.
                std::string cell = text;
                if (column >= 5 && column <= 7)
                    cell += " KB";
                if (column == 8)
                    cell += "%";
                ASSERT_EQ(ColumnSortKey(column, cell), ReferenceKey(column, cell))
                    << "column " << column << " cell '" << cell << "'";
            }
        }
    }
}

}  // namespace
