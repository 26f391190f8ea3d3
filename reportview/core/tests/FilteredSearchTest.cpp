// The filtered searches (by name pattern, size, share of the drive and date) on in-memory trees
// (exact rows, totals, cancel texts, injected failures) and on a real temporary tree.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportView.h"
#include "support/FakeFileSystem.h"
#include "support/TableRows.h"

namespace {

using quillet::ReportView;
using quillet::testing::FakeFile;
using quillet::testing::FakeTree;
using quillet::testing::ListedPaths;
using quillet::testing::PairRows;
using quillet::testing::ReportRows;
using quillet::testing::Rows;

// Checks the searches by pattern, size, share of the drive and date through what ExecuteScan
// leaves in the view: rows, folder table, drive table and status text. A test sets the search type
// and the properties that search reads, then scans; a view scanned again shows only the new
// result. The in-memory tree supplies exact sizes, times and injected failures, and the host notes
// progress texts and carries the hook that cancels a running scan. FileTable builds the folder
// table expected of a finished search; a cancelled one leaves that table empty.
Rows FileTable(const std::string& count, const std::string& size, const std::string& allocated,
               const std::string& lost, const std::string& share) {
    return {{"File count: ", count},
            {"Size in folder: ", size},
            {"Allocated size: ", allocated},
            {"Lost space: ", lost},
            {"% of drive: ", share}};
}

// The shared recording host, which also notes each new status text of `view` as the scan lets
// events through.
struct StatusRecordingHost : dunmere::testing::RecordingHost {
    StatusRecordingHost() { answer = platform::mb::kOk; }
    void DoEvents() override {
        // The text is noted before the base class lets events through, so a hook that cancels
        // cannot change it first. Repeats in a row are dropped, but a text that comes back later
        // is noted again.
        if (view != nullptr && (statusSeen.empty() || statusSeen.back() != view->lblStatus())) {
            statusSeen.push_back(view->lblStatus());
        }
        RecordingHost::DoEvents();
    }
    std::vector<std::string> statusSeen;
    // Set by the fixture; while it is null no text is noted and only the base class's recording is
    // at work.
    const ReportView* view = nullptr;
};

// DateTime counts in days, as the arithmetic in the tests shows: today - 7 is a week earlier and
// 1.0 / 86400 a second. Without a time of day the result is midnight.
platform::DateTime At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return platform::FromCivil({year, month, day, hour, minute, second});
}

class FilteredSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        platform::SetHost(&host);
        host.view = &view;
        view.BuildView();
        view.SetFileSystemFactory(tree.Factory());
        view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
    }
    void TearDown() override { platform::SetHost(nullptr); }

    // /data: b.txt 513, a.xyz 0 (hidden, read-only), Makefile 5000;
    //        notes.txt/ (a folder): README.TXT 102401 (hidden), big 102400, inner/ (c.Txt 1);
    //        empty/.
    void BuildSampleTree() {
        // One byte over a 512-byte unit, so it takes 1024 bytes. Its modified time is the only
        // time set in this tree.
        FakeFile b{"b.txt", 513, {}};
        b.facts.modified = At(2023, 4, 5, 6, 7, 8);
        tree.AddFile(tree.kRoot, b);
        FakeFile a{"a.xyz", 0, {}};
        a.facts.attributes = platform::attr::kReadOnly | platform::attr::kHidden;
        tree.AddFile(tree.kRoot, a);
        tree.AddFile(tree.kRoot, "Makefile", 5000);
        notes = tree.AddFolder(tree.kRoot, "notes.txt");
        // README.TXT is one byte over 100 KB and big is exactly 100 KB, so a strict bound of
        // 102400 separates them.
        FakeFile readme{"README.TXT", 102401, {}};
        readme.facts.attributes = platform::attr::kHidden;
        tree.AddFile(notes, readme);
        tree.AddFile(notes, "big", 102400);
        inner = tree.AddFolder(notes, "inner");
        tree.AddFile(inner, "c.Txt", 1);
        tree.AddFolder(tree.kRoot, "empty");
    }

    FakeTree tree{"/data"};
    StatusRecordingHost host;
    ReportView view;
    int notes = 0;
    int inner = 0;
};

TEST_F(FilteredSearchTest, TypeSearchListsMatchingFilesAtEveryDepthWithoutRegardToCase) {
    BuildSampleTree();
    view.FileSearchType(quillet::SearchByType);
    view.FileExtension("*.txt");
    view.ExecuteScan("/data");
    // Files of a folder first, in listing order, then its subfolders; the folder notes.txt is
    // never listed.
    EXPECT_EQ(ListedPaths(view),
              (std::vector<std::string>{"/data/b.txt", "/data/notes.txt/README.TXT",
                                        "/data/notes.txt/inner/c.Txt"}));
    // Column 4 is the size, 5 the allocated size, 6 the lost space and 7 the share of the parent
    // folder: 1024 - 513 = 511 bytes lost show as 0.50 KB. A time of 0 is written as 12:00:00 AM.
    const Rows rows = ReportRows(view);
    // 513 of the 210,315 bytes below /data.
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"b.txt", "b.txt", "0", "0", "1 KB", "1 KB", "0.50 KB",
                                        "0.24%", "txt type", "/data", "12:00:00 AM", "12:00:00 AM",
                                        "4/5/2023 6:07:08 AM", "Normal"}));
    EXPECT_EQ(rows[1][13], "Hidden ");
    EXPECT_EQ(rows[1][7], "50.00%");  // 102401 of 204802
    // The key is the full path followed by the name once more, so it cannot be used as a path.
    EXPECT_EQ(view.ReportList().Key(2), "/data/notes.txt/inner/c.Txt/c.Txt");
    // 513 + 102401 + 1 bytes in 1024 + 102912 + 512 allocated.
    EXPECT_EQ(PairRows(view.lvFolderReport()),
              FileTable("3", "100.50 KB", "102.00 KB", "1.50 KB", "0.00%"));
    EXPECT_EQ(PairRows(view.lvReport()).size(), 7u);
    EXPECT_EQ(view.lblFolder(), "Folder: data");
    EXPECT_FALSE(view.StatusPanelVisible());
    EXPECT_FALSE(view.LastScanError().has_value());
}

TEST_F(FilteredSearchTest, PatternsChooseTheFiles) {
    BuildSampleTree();
    struct Case {
        const char* pattern;
        std::vector<std::string> listed;
    };
    // ?.txt takes names with exactly one character before the extension, so README.TXT is out, and
    // make* finds Makefile because case is ignored. A pattern that finds nothing, such as *.doc,
    // still gets a folder table, with a count of 0.
    const Case cases[] = {
        {"?.txt", {"/data/b.txt", "/data/notes.txt/inner/c.Txt"}},
        {"make*", {"/data/Makefile"}},
        {"*.TXT", {"/data/b.txt", "/data/notes.txt/README.TXT", "/data/notes.txt/inner/c.Txt"}},
        {"big.*", {"/data/notes.txt/big"}},  // ".*" also stands for no extension
        {"*.doc", {}},
        {"", {}},
    };
    view.FileSearchType(quillet::SearchByType);
    for (const Case& c : cases) {
        view.FileExtension(c.pattern);
        view.ExecuteScan("/data");
        EXPECT_EQ(ListedPaths(view), c.listed) << c.pattern;
        EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], std::to_string(c.listed.size()))
            << c.pattern;
    }
}

TEST_F(FilteredSearchTest, EveryFileIsARowButNoneCountsWhenThePatternIsStarDotStar) {
    BuildSampleTree();
    view.FileSearchType(quillet::SearchByType);
    // With *.* the rows are listed but not added up. The pattern * behaves otherwise: in the test
    // with unreadable folders its six listed files give a file count of 6.
    view.FileExtension("*.*");
    view.ExecuteScan("/data");
    EXPECT_EQ(ListedPaths(view),
              (std::vector<std::string>{"/data/b.txt", "/data/a.xyz", "/data/Makefile",
                                        "/data/notes.txt/README.TXT", "/data/notes.txt/big",
                                        "/data/notes.txt/inner/c.Txt"}));
    EXPECT_EQ(PairRows(view.lvFolderReport()),
              FileTable("0", "0.00 KB", "0.00 KB", "0.00 KB", "0.00%"));
}

TEST_F(FilteredSearchTest, SizeBoundsAreStrict) {
    BuildSampleTree();
    struct Case {
        double bytes;
        bool greater;
        std::vector<std::string> listed;
        Rows folderTable;
    };
    // 102400 leaves out big, which is exactly that size, and 5000 leaves out Makefile. The second
    // table adds 513 + 0 + 1 = 514 bytes in 1024 + 0 + 512 = 1536 allocated, so 1022 are lost,
    // shown as 1.00 KB. Less than 0 finds nothing, not even a.xyz with its 0 bytes, which takes no
    // allocated space.
    const Case cases[] = {
        {102400,
         true,
         {"/data/notes.txt/README.TXT"},
         FileTable("1", "100.00 KB", "100.50 KB", "0.50 KB", "0.00%")},
        {5000,
         false,
         {"/data/b.txt", "/data/a.xyz", "/data/notes.txt/inner/c.Txt"},
         FileTable("3", "0.50 KB", "1.50 KB", "1.00 KB", "0.00%")},
        {0, false, {}, FileTable("0", "0.00 KB", "0.00 KB", "0.00 KB", "0.00%")},
        {1, false, {"/data/a.xyz"}, FileTable("1", "0.00 KB", "0.00 KB", "0.00 KB", "0.00%")},
        {102401, true, {}, FileTable("0", "0.00 KB", "0.00 KB", "0.00 KB", "0.00%")},
    };
    view.FileSearchType(quillet::SearchByFileSize);
    for (const Case& c : cases) {
        view.FileSize(c.bytes);
        view.FileSizeGreaterThan(c.greater);
        view.ExecuteScan("/data");
        EXPECT_EQ(ListedPaths(view), c.listed) << c.bytes << (c.greater ? " greater" : " less");
        EXPECT_EQ(PairRows(view.lvFolderReport()), c.folderTable) << c.bytes;
    }
}

TEST_F(FilteredSearchTest, ShareOfDriveBoundsAreStrict) {
    // 1% of this drive is exactly 100,000,000 bytes, so over passes by a single byte, while exact
    // equals the bound and is listed in neither direction.
    tree.drive.totalSize = 10000000000.0;
    tree.AddFile(tree.kRoot, "over", 100000001);
    tree.AddFile(tree.kRoot, "exact", 100000000);
    tree.AddFile(tree.kRoot, "small", 10);
    view.FileSearchType(quillet::SearchByPctOfDrive);
    view.FileSizePercent(1);
    view.FileSizeGreaterThan(true);
    view.ExecuteScan("/data");
    EXPECT_EQ(ListedPaths(view), std::vector<std::string>{"/data/over"});
    EXPECT_EQ(PairRows(view.lvFolderReport())[4],
              (std::vector<std::string>{"% of drive: ", "1.00%"}));
    view.FileSizeGreaterThan(false);
    view.ExecuteScan("/data");
    EXPECT_EQ(ListedPaths(view), std::vector<std::string>{"/data/small"});
}

TEST_F(FilteredSearchTest, ShareOfADriveWithoutASizeListsNothing) {
    // No share can be worked out against a total of 0, so the file is not listed, yet the scan
    // finishes and builds its folder table with a count of 0.
    tree.drive.totalSize = 0;
    tree.AddFile(tree.kRoot, "f", 10);
    view.FileSearchType(quillet::SearchByPctOfDrive);
    view.FileSizePercent(50);
    view.ExecuteScan("/data");
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
    EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], "0");
    EXPECT_EQ(PairRows(view.lvFolderReport())[4][1], "");
}

TEST_F(FilteredSearchTest, DateBoundsIncludeBothEndsToTheSecond) {
    // Each file gets its three times separately, so that one set of files gives another result for
    // each date type. A time of 0 lies before the range used here.
    auto add = [this](const char* name, platform::DateTime created, platform::DateTime accessed,
                      platform::DateTime modified) {
        FakeFile file{name, 100, {}};
        file.facts.created = created;
        file.facts.accessed = accessed;
        file.facts.modified = modified;
        tree.AddFile(tree.kRoot, file);
    };
    const platform::DateTime from = At(2024, 6, 3);
    // Midnight at the start of 10 June: a file of 8:00 that day is already past the end, and so is
    // one of 0:00:01. To take in the whole last day, the host has to give a later time of day.
    const platform::DateTime to = At(2024, 6, 10);
    add("at-start", from, 0, At(2024, 6, 3, 0, 0, 1));
    add("before", At(2024, 6, 2, 23, 59, 59), At(2024, 6, 5), 0);
    add("last-minute", At(2024, 6, 9, 23, 59), 0, At(2024, 6, 10, 0, 0, 1));
    add("at-end", to, 0, to);
    add("morning-after", At(2024, 6, 10, 8), to, 0);
    struct Case {
        std::int16_t dateType;
        std::vector<std::string> listed;
    };
    // For the created date, at-start equals from and at-end equals to, so both are in; before
    // misses by one second and morning-after by eight hours. A date type of 3 is none of the three
    // above it and lists nothing.
    const Case cases[] = {
        {quillet::CreatedDate, {"/data/at-start", "/data/last-minute", "/data/at-end"}},
        {quillet::LastAccessedDate, {"/data/before", "/data/morning-after"}},
        {quillet::LastModified, {"/data/at-start", "/data/at-end"}},
        {3, {}},
    };
    view.FileSearchType(quillet::SearchByDate);
    view.FileDateParam(quillet::BetweenDates);
    for (const Case& c : cases) {
        view.FromFileDate(from);
        view.ToFileDate(to);
        view.FileDateType(c.dateType);
        view.ExecuteScan("/data");
        EXPECT_EQ(ListedPaths(view), c.listed) << c.dateType;
        EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], std::to_string(c.listed.size()));
        // BetweenDates keeps the host's range.
        EXPECT_EQ(view.FromFileDate(), from);
        EXPECT_EQ(view.ToFileDate(), to);
    }
    view.FileDateType(quillet::CreatedDate);
    // A range given backwards is not swapped: it finds no file.
    view.FromFileDate(to);
    view.ToFileDate(from);
    view.ExecuteScan("/data");
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
}

TEST_F(FilteredSearchTest, EverySearchTakesTheFactsOfItsRowsFromTheListing) {
    BuildSampleTree();
    // files[0] is b.txt, the first file added and the first row of each search below, so its three
    // distinct times can be checked in columns 10 to 12.
    tree.Folder(tree.kRoot).files[0].facts.created = At(2020, 1, 2, 3, 4, 5);
    tree.Folder(tree.kRoot).files[0].facts.accessed = At(2021, 2, 3, 4, 5, 6);
    struct {
        std::int16_t searchType;
        std::size_t rows;
    } const cases[] = {
        {quillet::SearchByType, 3},
        {quillet::SearchByFileSize, 6},
        {quillet::SearchByPctOfDrive, 6},
        {quillet::SearchByDate, 6},
    };
    // The settings are made once for all four searches. The size, share and date limits are wide
    // enough for all six files; only *.txt narrows the result to three. The start of 0 also takes
    // in files whose modified time was never set.
    view.FileExtension("*.txt");
    view.FileSize(1e12);
    view.FileSizePercent(50);
    view.FileSizeGreaterThan(false);
    view.FileDateType(quillet::LastModified);
    view.FileDateParam(quillet::BetweenDates);
    view.FromFileDate(0);
    view.ToFileDate(At(2030, 1, 1));
    for (const auto& c : cases) {
        view.FileSearchType(c.searchType);
        view.ExecuteScan("/data");
        ASSERT_EQ(view.ReportList().RowCount(), c.rows) << c.searchType;
        const std::vector<std::string> first = ReportRows(view)[0];
        EXPECT_EQ(first[0], "b.txt");
        EXPECT_EQ(first[10], "1/2/2020 3:04:05 AM");
        EXPECT_EQ(first[11], "2/3/2021 4:05:06 AM");
        EXPECT_EQ(first[12], "4/5/2023 6:07:08 AM");
        // No file is looked up a second time to fill a row. The counter is not reset between the
        // searches, so 0 here holds for all run so far.
        EXPECT_EQ(tree.getFileCalls, 0) << c.searchType;
    }
}

TEST_F(FilteredSearchTest, LastDaysAndLastMonthsStartAtMidnightAndEndNow) {
    const platform::DateTime aSecond = 1.0 / 86400;
    // Read before the scans and again after each one; the end of the range, which ExecuteScan sets
    // to the current time, has to lie between the two readings.
    const platform::DateTime before = platform::Now();
    FakeFile recent{"changed-just-now", 100, {}};
    recent.facts.modified = before - aSecond;
    tree.AddFile(tree.kRoot, recent);
    FakeFile old{"changed-long-ago", 100, {}};
    old.facts.modified = before - 400;
    tree.AddFile(tree.kRoot, old);
    const platform::CivilTime now = platform::ToCivil(before);
    const platform::DateTime today = At(now.year, now.month, now.day);
    view.FileSearchType(quillet::SearchByDate);
    view.FileDateType(quillet::LastModified);
    struct Case {
        std::int16_t param;
        std::int16_t value;
        platform::DateTime from;
    };
    // A value of 0 means since midnight today; 7 days start a week before that midnight, not a
    // week before this moment.
    const Case cases[] = {
        {quillet::LastDays, 7, today - 7},
        {quillet::LastDays, 0, today},
        {quillet::LastMonths, 0, today},
        {quillet::LastMonths, 2, quillet::ReportView::MonthsBefore(today, 2)},
    };
    for (const Case& c : cases) {
        view.FileDateParam(c.param);
        view.FileDateValue(c.value);
        view.ExecuteScan("/data");
        const platform::DateTime after = platform::Now();
        // Once the day has changed, today no longer matches the midnight the scan worked from, so
        // the result would prove nothing.
        if (platform::ToCivil(after).day != now.day) {
            GTEST_SKIP() << "the day changed during the test";
        }
        // The scan writes the range it worked out back into the view's properties, over whatever
        // they held.
        EXPECT_EQ(view.FromFileDate(), c.from) << c.param << " " << c.value;
        EXPECT_GE(view.ToFileDate(), before) << c.param << " " << c.value;
        EXPECT_LE(view.ToFileDate(), after) << c.param << " " << c.value;
        // What changed a second ago is in the range (unless that second was yesterday's).
        if (c.value > 0 || before - aSecond >= today) {
            EXPECT_EQ(ListedPaths(view), std::vector<std::string>{"/data/changed-just-now"})
                << c.param << " " << c.value;
        }
    }
    // Any other way of giving the range keeps what the host set.
    view.FileDateParam(9);
    view.FromFileDate(1);
    view.ToFileDate(2);
    view.ExecuteScan("/data");
    EXPECT_EQ(view.FromFileDate(), 1);
    EXPECT_EQ(view.ToFileDate(), 2);
}

TEST(MonthsBeforeTest, KeepsTheDayOrFallsBackToTheMonthsLastDay) {
    struct Case {
        platform::CivilTime day;
        int months;
        platform::CivilTime expected;
    };
    // 31 March less 1 month gives 28 February in 2023 but 29 February in 2024, and 31 May 2024
    // less 13 gives 30 April 2023. The count may also be 0, or negative, which moves forward: 31
    // January 2024 less -1 is 29 February. 1200 months are a hundred years.
    const Case cases[] = {
        {{2023, 3, 31}, 1, {2023, 2, 28}},  {{2024, 3, 31}, 1, {2024, 2, 29}},
        {{2024, 6, 10}, 1, {2024, 5, 10}},  {{2024, 1, 15}, 1, {2023, 12, 15}},
        {{2024, 5, 31}, 13, {2023, 4, 30}}, {{2024, 6, 10}, 0, {2024, 6, 10}},
        {{2024, 1, 31}, -1, {2024, 2, 29}}, {{2000, 3, 30}, 1200, {1900, 3, 30}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportView::MonthsBefore(platform::FromCivil(c.day), c.months),
                  platform::FromCivil(c.expected))
            << c.day.year << "-" << c.day.month << "-" << c.day.day << " less " << c.months;
    }
}

TEST_F(FilteredSearchTest, CancelTextsNameTheSearch) {
    BuildSampleTree();
    struct Case {
        std::int16_t searchType;
        std::function<void()> settings;
        std::string text;
    };
    // Sizes are given in bytes and named in KB without needless decimals: 102400 gives 100 KB and
    // 1536 gives 1.5 KB. A date at midnight is written without a time, one at 13:30 with it.
    const Case cases[] = {
        {quillet::SearchByType, [this] { view.FileExtension("*.txt"); },
         "Scan for *.txt files cancelled."},
        {quillet::SearchByFileSize,
         [this] {
             view.FileSize(102400);
             view.FileSizeGreaterThan(true);
         },
         "Scan for files greater than 100 KB cancelled."},
        {quillet::SearchByFileSize,
         [this] {
             view.FileSize(1536);
             view.FileSizeGreaterThan(false);
         },
         "Scan for files less than 1.5 KB cancelled."},
        {quillet::SearchByPctOfDrive,
         [this] {
             view.FileSizePercent(2.5);
             view.FileSizeGreaterThan(false);
         },
         "Scan for files less than 2.5% of drive cancelled."},
        {quillet::SearchByPctOfDrive,
         [this] {
             view.FileSizePercent(10);
             view.FileSizeGreaterThan(true);
         },
         "Scan for files greater than 10% of drive cancelled."},
        {quillet::SearchByDate,
         [this] {
             view.FileDateParam(quillet::BetweenDates);
             view.FromFileDate(At(2024, 6, 3));
             view.ToFileDate(At(2024, 6, 10, 13, 30));
         },
         "Scan for files between 6/3/2024 and 6/10/2024 1:30:00 PM cancelled."},
    };
    for (const Case& c : cases) {
        view.FileSearchType(c.searchType);
        c.settings();
        // Set before the scan starts, which does not clear it, so the search ends before its first
        // row and all three tables stay empty.
        view.CancelScan(true);
        view.ExecuteScan("/data");
        view.CancelScan(false);
        EXPECT_EQ(view.lblStatus(), c.text);
        EXPECT_EQ(view.ReportList().RowCount(), 0u);
        EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
        EXPECT_EQ(view.lvReport().RowCount(), 0u);
        EXPECT_TRUE(view.StatusPanelVisible());
    }
}

TEST_F(FilteredSearchTest, CancelDuringTheWalkKeepsTheRowsSoFar) {
    BuildSampleTree();
    view.FileSearchType(quillet::SearchByType);
    view.FileExtension("*");
    host.onEvents = [this] {
        // Two of the three files directly in /data are listed by then. Makefile is missing from
        // the result, so the cancel is noticed between files, not only between folders.
        if (view.ReportList().RowCount() == 2) {
            view.CancelScan(true);
        }
    };
    view.ExecuteScan("/data");
    EXPECT_EQ(ListedPaths(view), (std::vector<std::string>{"/data/b.txt", "/data/a.xyz"}));
    EXPECT_EQ(view.lblStatus(), "Scan for * files cancelled.");
    EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
    EXPECT_TRUE(view.StatusPanelVisible());
}

TEST_F(FilteredSearchTest, ProgressNamesTheFolderBeingWalked) {
    BuildSampleTree();
    view.FileSearchType(quillet::SearchByFileSize);
    view.FileSize(1e12);
    view.FileSizeGreaterThan(true);
    view.ExecuteScan("/data");
    // The first entry is the status before the scan has set one. After that the walk goes down
    // before it goes on: inner follows its parent directly, ahead of the sibling folder named
    // empty.
    const std::vector<std::string> expected = {"", "Scanning...", "Scanning: /data",
                                               "Scanning: /data/notes.txt",
                                               "Scanning: /data/notes.txt/inner"};
    ASSERT_GE(host.statusSeen.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(host.statusSeen.begin(), host.statusSeen.begin() + 5),
              expected);
}

TEST_F(FilteredSearchTest, UnreadableFoldersCountAsEmptyVanishedFilesAreLeftOutAndTheWalkGoesOn) {
    BuildSampleTree();
    // Two kinds of failure: a folder that cannot be read, whose c.Txt disappears from rows and
    // totals, and a single file that is in the tree but cannot be had.
    tree.Folder(inner).unreadable = true;
    tree.Folder(tree.kRoot).files[2].unreadable = true;  // Makefile
    const int later = tree.AddFolder(tree.kRoot, "later");
    tree.AddFile(later, "d.txt", 2048);
    tree.AddFile(later, "e", 7);
    // Both searches find the same six files, so one set of expectations serves both. They run on
    // one view, so the list of unreadable folders must start anew for the second scan to hold one
    // entry again.
    for (const std::int16_t searchType : {quillet::SearchByType, quillet::SearchByFileSize}) {
        view.FileSearchType(searchType);
        view.FileExtension("*");
        view.FileSize(1e12);
        view.FileSizeGreaterThan(false);
        view.ExecuteScan("/data");
        EXPECT_EQ(
            ListedPaths(view),
            (std::vector<std::string>{"/data/b.txt", "/data/a.xyz", "/data/notes.txt/README.TXT",
                                      "/data/notes.txt/big", "/data/later/d.txt", "/data/later/e"}))
            << searchType;
        EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], "6");
        EXPECT_EQ(view.lvReport().RowCount(), 7u);
        EXPECT_FALSE(view.StatusPanelVisible());
        // The unreadable folder counts as empty in the parent's total, and the host learns of it.
        EXPECT_EQ(ReportRows(view)[2][7], "50.00%");
        // Only the folder is reported; the vanished Makefile is left out without an entry.
        ASSERT_EQ(view.UnreadableFolders().size(), 1u);
        EXPECT_EQ(view.UnreadableFolders()[0].path, tree.PathOf(inner));
        EXPECT_EQ(view.UnreadableFolders()[0].reason, "Permission denied");
        EXPECT_EQ(ReportRows(view)[4][7], "99.66%");
    }
}

TEST_F(FilteredSearchTest, ADriveThatDoesNotAnswerEndsTheScanWithItsMessage) {
    BuildSampleTree();
    // The failure is the drive's, not that of one folder or file, so the whole scan ends instead
    // of skipping an entry.
    tree.driveError = platform::errnum::kDeviceUnavailable;
    tree.drive.driveType = platform::drivetype::kRemote;
    view.FileSearchType(quillet::SearchByPctOfDrive);
    view.FileSizePercent(0);
    view.FileSizeGreaterThan(true);
    view.ExecuteScan("/data");
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
    EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
    EXPECT_TRUE(view.StatusPanelVisible());
    EXPECT_EQ(host.Lines(), std::vector<std::string>{"Error accessing drive...|Network resource "
                                                     "is unavailable.|" +
                                                     std::to_string(platform::mb::kInformation)});
    // Besides the message box, the view keeps the error, so a host can ask for its number.
    ASSERT_TRUE(view.LastScanError().has_value());
    EXPECT_EQ(view.LastScanError()->Number(), platform::errnum::kDeviceUnavailable);
}

// The searches over a real temporary tree through the platform's access object.
TEST(RealTreeFilteredSearchTest, SearchesOfATemporaryTree) {
    namespace fs = std::filesystem;
    platform::SetConventions(platform::UsEnglishConventions());
    const dunmere::testing::TempTree temp("dunmere-search");
    const std::string& root = temp.Root();
    fs::create_directories(root + "/notes.txt/inner");
    // The order matters: the stream is closed at the end of its statement, then the size is set,
    // and the times come last because writing and resizing would move the modified time to now.
    auto write = [](const std::string& path, std::uintmax_t size, std::int64_t modified) {
        std::ofstream(path).put('x');
        fs::resize_file(path, size);
        const timespec times[2] = {{modified, 0}, {modified, 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    };
    // The modified times are one day apart, so a range can begin and end exactly on the second and
    // third file; the sizes 102400 and 102401 lie at and just over the size bound.
    write(root + "/a.txt", 102400, 1700000000);
    write(root + "/.README.TXT", 102401, 1700086400);
    write(root + "/notes.txt/inner/b", 0, 1700172800);
    write(root + "/notes.txt/c.TxT", 10, 1700259200);

    ReportView view;
    view.BuildView();
    view.FileSearchType(quillet::SearchByType);
    view.FileExtension("*.txt");
    view.ExecuteScan(root);
    // The order of a real folder's entries is not fixed, so the result is sorted. The two later
    // searches need no sorting: they list at most one file per folder, and a folder's files come
    // before its subfolders.
    std::vector<std::string> listed = ListedPaths(view);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<std::string>{root + "/.README.TXT", root + "/a.txt",
                                                root + "/notes.txt/c.TxT"}));
    EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], "3");

    view.FileSearchType(quillet::SearchByFileSize);
    view.FileSize(102400);
    view.FileSizeGreaterThan(true);
    view.ExecuteScan(root);
    EXPECT_EQ(ListedPaths(view), std::vector<std::string>{root + "/.README.TXT"});
    EXPECT_EQ(ReportRows(view)[0][13], "Hidden ");
    EXPECT_EQ(PairRows(view.lvFolderReport())[1][1], "100.00 KB");

    view.FileSearchType(quillet::SearchByDate);
    view.FileDateType(quillet::LastModified);
    view.FileDateParam(quillet::BetweenDates);
    // The ends equal the times of .README.TXT and b, and both belong to the range, while a.txt a
    // day earlier and c.TxT a day later fall out.
    view.FromFileDate(platform::FromUnixTime(1700086400));
    view.ToFileDate(platform::FromUnixTime(1700172800));
    view.ExecuteScan(root);
    EXPECT_EQ(ListedPaths(view),
              (std::vector<std::string>{root + "/.README.TXT", root + "/notes.txt/inner/b"}));
    EXPECT_FALSE(view.StatusPanelVisible());
}

// The date search tests and fills its rows with the times the listing read; they are the times a
// look at each file gives, whichever of the three the search is by.
TEST(RealTreeFilteredSearchTest, DateSearchesByEachTimeMatchALookAtEachFile) {
    namespace fs = std::filesystem;
    platform::SetConventions(platform::UsEnglishConventions());
    const dunmere::testing::TempTree temp("dunmere-dates");
    const std::string& root = temp.Root();
    fs::create_directories(root + "/sub");
    // Access and write times apart by years, and in another order for each file.
    auto write = [](const std::string& path, std::uintmax_t size, std::int64_t accessed,
                    std::int64_t modified) {
        std::ofstream(path).put('x');
        fs::resize_file(path, size);
        const timespec times[2] = {{accessed, 0}, {modified, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    const std::int64_t y2001 = 978307200;
    // 365 days, leap days left out; only the order and distance of the times matter.
    const std::int64_t year = 365 * 86400;
    // In years after y2001, accessed and modified are 0 and 9 for old.log, 19 and 4 for new.txt,
    // 11 and 11 for mid.dat.
    write(root + "/old.log", 3000, y2001, y2001 + 9 * year);
    write(root + "/sub/new.txt", 0, y2001 + 19 * year, y2001 + 4 * year);
    write(root + "/sub/mid.dat", 70000, y2001 + 11 * year, y2001 + 11 * year);
    // The creation time cannot be set the way the others are, so the CreatedDate cases use a
    // window of a day either side of this moment, and one that begins a day later and finds
    // nothing.
    const platform::DateTime now = platform::Now();

    struct {
        std::int16_t dateType;
        platform::DateTime from;
        platform::DateTime to;
        // Accessed from 10 to 19 years takes mid.dat and, right on the end, new.txt; modified from
        // 4 to 10 takes old.log and, right on the start, new.txt.
        std::vector<std::string> files;
    } const cases[] = {
        {quillet::LastAccessedDate,
         platform::FromUnixTime(y2001 + 10 * year),
         platform::FromUnixTime(y2001 + 19 * year),
         {"/sub/new.txt", "/sub/mid.dat"}},
        {quillet::LastModified,
         platform::FromUnixTime(y2001 + 4 * year),
         platform::FromUnixTime(y2001 + 10 * year),
         {"/old.log", "/sub/new.txt"}},
        // Made during the test: a birth time (or status-change time) of about now.
        {quillet::CreatedDate, now - 1, now + 1, {"/old.log", "/sub/new.txt", "/sub/mid.dat"}},
        {quillet::CreatedDate, now + 1, now + 2, {}},
    };
    ReportView view;
    view.BuildView();
    view.FileSearchType(quillet::SearchByDate);
    view.FileDateParam(quillet::BetweenDates);
    auto access = platform::CreateFileSystem();
    for (const auto& c : cases) {
        view.FileDateType(c.dateType);
        view.FromFileDate(c.from);
        view.ToFileDate(c.to);
        view.ExecuteScan(root);
        std::vector<std::string> expected;
        for (const std::string& file : c.files) {
            expected.push_back(root + file);
        }
        std::vector<std::string> listed = ListedPaths(view);
        std::sort(listed.begin(), listed.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(listed, expected) << c.dateType;
        for (const std::vector<std::string>& row : ReportRows(view)) {
            // An independent look at the disk, to compare the row's texts with. Column 9 holds the
            // folder and column 0 the name, which together give the path.
            const platform::ItemFacts facts = access->GetFile(row[9] + "/" + row[0]);
            EXPECT_EQ(row[4], platform::FormatNumber(facts.size / 1024, "###,##0 KB")) << row[0];
            EXPECT_EQ(row[10], platform::FormatGeneralDate(facts.created)) << row[0];
            EXPECT_EQ(row[11], platform::FormatGeneralDate(facts.accessed)) << row[0];
            EXPECT_EQ(row[12], platform::FormatGeneralDate(facts.modified)) << row[0];
            EXPECT_EQ(row[13], "Normal") << row[0];
        }
        EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], std::to_string(c.files.size()));
    }
}

}  // namespace

namespace {

// A cancel that the disk reading notices (between two entries it lists) stops the listing there,
// so no further file matches; the search still ends with its cancel text, as when the walk notices
// it, and builds no folder or drive report.
TEST(RealTreeFilteredSearchTest, ACancelNoticedWhileTheDiskIsReadEndsWithTheCancelText) {
    namespace fs = std::filesystem;
    platform::SetConventions(platform::UsEnglishConventions());
    const dunmere::testing::TempTree temp("dunmere-cancel");
    const std::string& root = temp.Root();
    for (const char* folder : {"/one", "/two"}) {
        fs::create_directories(root + folder);
        for (int i = 0; i < 20; ++i) {
            // /one and /two hold the same twenty names, so the duplicate search would have rows to
            // list if it were not cancelled.
            std::ofstream(root + folder + "/same" + std::to_string(i) + ".dat").put('x');
        }
    }
    struct Case {
        std::int16_t searchType;
        std::string text;
    } const cases[] = {
        {quillet::SearchByType, "Scan for *.txt files cancelled."},
        {quillet::SearchByFileSize, "Scan for files greater than 0 KB cancelled."},
        {quillet::SearchForDuplicates, "Scan for duplicate files cancelled."},
        {quillet::SearchForEverything, "Scan of " + root + " cancelled."},
    };
    for (const Case& c : cases) {
        // A fresh view for each search, since the cancel flag stays set after a scan has ended.
        ReportView view;
        StatusRecordingHost host;
        // The cancel arrives with the events let through after "Scanning...", before the walk
        // reads the tree: the disk reading is the first to notice it.
        host.onEvents = [&view] {
            if (view.lblStatus() == "Scanning...") {
                view.CancelScan(true);
            }
        };
        platform::SetHost(&host);
        view.BuildView();
        view.FileSearchType(c.searchType);
        view.FileExtension("*.txt");
        view.FileSize(0);
        view.FileSizeGreaterThan(true);
        view.ExecuteScan(root);
        platform::SetHost(nullptr);
        // The text differs with the search type, naming the pattern, the size or the folder, but
        // the end state is the same for all four: an open status panel and two empty tables.
        EXPECT_EQ(view.lblStatus(), c.text) << c.searchType;
        EXPECT_TRUE(view.StatusPanelVisible()) << c.searchType;
        EXPECT_EQ(view.lvFolderReport().RowCount(), 0u) << c.searchType;
        EXPECT_EQ(view.lvReport().RowCount(), 0u) << c.searchType;
    }
}

}  // namespace
