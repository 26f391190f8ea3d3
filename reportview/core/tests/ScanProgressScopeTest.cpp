// The scan's progress counters (what every search's walk has seen, readable while it runs, equal
// to the tree's totals once it has ended, from zero again at the next scan) and the scan's scope
// in every search (excluded names neither listed nor counted), on real temporary trees.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/ScanProgress.h"
#include "support/TableRows.h"

namespace {

using dunmere::testing::TempTree;
using quillet::ReportView;
using quillet::testing::ListedPaths;
using quillet::testing::PairRows;
using quillet::testing::Rows;

// Runs the view against real files, with a recording host installed to receive its event calls.
// InstalledHost is declared after the host it refers to and before the view, so destruction takes
// the view first, then the installation, then the host, and nothing is left installed that points
// at a dead host.
class ScanProgressScopeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected texts below write numbers the US English way, so the conventions are fixed
        // before the view is built.
        platform::SetConventions(platform::UsEnglishConventions());
        view.BuildView();
    }

    // 3 folders below the root, 6 files, 10,000 bytes, two of the files named alike.
    void BuildTree() {
        // The sizes add up as 1000 + 2000 + 3000 + 500 + 3000 + 500, and the folders are src,
        // build and build/deep. The tests below write these totals and partial sums out, so a
        // changed file here shifts them too.
        tree.File("a.txt", 1000);
        tree.File("b.o", 2000);
        tree.File("src/a.txt", 3000);
        tree.File("src/main.c", 500);
        tree.File("build/out.bin", 3000);
        tree.File("build/deep/x.o", 500);
    }

    // The folder report's value of `label`.
    std::string FolderValue(const std::string& label) const {
        // The label must match whole, with its colon and trailing space. An absent label gives a
        // text that names it, so the failed comparison shows what was looked for.
        for (const auto& row : PairRows(view.lvFolderReport())) {
            if (row[0] == label) {
                return row[1];
            }
        }
        return "(no " + label + ")";
    }

    TempTree tree;
    dunmere::testing::RecordingHost host;
    dunmere::testing::InstalledHost installed{host};
    ReportView view;
};

TEST_F(ScanProgressScopeTest, CountersEqualTheTreeOnceEverySearchHasEnded) {
    BuildTree();
    struct {
        std::int16_t searchType;
        const char* extension;
    } const searches[] = {
        {quillet::SearchForEverything, ""},
        {quillet::SearchByType, "*.txt"},
        {quillet::SearchByFileSize, ""},
        {quillet::SearchForDuplicates, ""},  // two passes over the tree, counted once
    };
    // One view runs all four searches in turn, so counts carried over from one scan would show 12
    // files in the second round. The type search matches only the two .txt files yet must still
    // count 6: the counters follow the walk, not the matches.
    for (const auto& search : searches) {
        view.FileSearchType(search.searchType);
        view.FileExtension(search.extension);
        view.FileSize(0);
        view.FileSizeGreaterThan(true);
        view.ExecuteScan(tree.Root());
        const quillet::ScanProgressSnapshot progress = view.Progress().Read();
        EXPECT_FALSE(progress.running);
        EXPECT_TRUE(progress.started);
        EXPECT_EQ(progress.folders, 3u) << "search " << search.searchType;
        EXPECT_EQ(progress.files, 6u) << "search " << search.searchType;
        EXPECT_EQ(progress.bytes, 10000u) << "search " << search.searchType;
    }
    // The everything search's folder report says the same.
    view.FileSearchType(quillet::SearchForEverything);
    view.ExecuteScan(tree.Root());
    EXPECT_EQ(FolderValue("Folder count: "), "3");
    EXPECT_EQ(FolderValue("File count: "), "6");
    // 10,000 / 1024 is 9.765625, which shows as 9.77 KB.
    EXPECT_EQ(FolderValue("Total size: "),
              platform::FormatNumber(10000.0 / 1024, "###,##0.00") + " KB");
}

TEST_F(ScanProgressScopeTest, CountersRunDuringTheScanAndStartFromZeroAtTheNext) {
    BuildTree();
    std::vector<quillet::ScanProgressSnapshot> seen;
    // The host's event hook runs inside ExecuteScan, so the counters can be read in the middle of
    // a scan without a second thread.
    host.onEvents = [&] { seen.push_back(view.Progress().Read()); };
    view.ExecuteScan(tree.Root());
    // Unhooked so that the second scan adds no readings, and before the captured vector goes out
    // of scope.
    host.onEvents = nullptr;
    ASSERT_FALSE(seen.empty());
    bool sawRunning = false;
    for (const auto& during : seen) {
        sawRunning = sawRunning || during.running;
        // Midway only upper bounds can be checked, since how much has been counted depends on when
        // the walk lets events through.
        EXPECT_LE(during.files, 6u);
        EXPECT_LE(during.bytes, 10000u);
    }
    EXPECT_TRUE(sawRunning);
    EXPECT_TRUE(seen.front().running);
    EXPECT_EQ(seen.front().files, 0u) << "counted from zero when the scan begins";

    // The next scan, of a smaller part: its own counts, not added to the last.
    view.ExecuteScan(tree.Path("build"));
    const quillet::ScanProgressSnapshot next = view.Progress().Read();
    // build is now the root and is not counted itself, which leaves deep. out.bin and x.o give
    // 3000 + 500 bytes.
    EXPECT_EQ(next.folders, 1u);
    EXPECT_EQ(next.files, 2u);
    EXPECT_EQ(next.bytes, 3500u);
    EXPECT_GE(next.elapsed.count(), 0);
}

TEST_F(ScanProgressScopeTest, ExcludedNamesAreLeftOutOfEverySearchAndItsTotals) {
    BuildTree();
    view.ExcludePatterns({"*.o", "build"});
    view.ExecuteScan(tree.Root());
    const std::string root = quillet::testing::WithSlashes(tree.Root());
    // Only direct children of the root are listed. What remains below src counts in the totals:
    // a.txt 1000, src/a.txt 3000 and src/main.c 500 make 3 files and 4500 bytes.
    EXPECT_EQ(ListedPaths(view), (std::vector<std::string>{root + "/a.txt", root + "/src"}));
    EXPECT_EQ(FolderValue("Folder count: "), "1");
    EXPECT_EQ(FolderValue("File count: "), "3");
    EXPECT_EQ(FolderValue("Total size: "),
              platform::FormatNumber(4500.0 / 1024, "###,##0.00") + " KB");
    EXPECT_EQ(view.Progress().Read().files, 3u);
    EXPECT_EQ(view.Progress().Read().bytes, 4500u);

    // A filtered search finds no excluded file, though it matches.
    view.FileSearchType(quillet::SearchByType);
    view.FileExtension("*.o");
    view.ExecuteScan(tree.Root());
    EXPECT_TRUE(ListedPaths(view).empty());

    // Nor does the duplicate search: with src/ left out, a.txt is no longer a duplicate.
    view.FileSearchType(quillet::SearchForDuplicates);
    view.ExecuteScan(tree.Root());
    // The two a.txt files differ in size, 1000 and 3000 bytes, so a shared name is enough to make
    // them duplicates here.
    EXPECT_EQ(ListedPaths(view).size(), 2u);
    view.ExcludePatterns({"src"});
    view.ExecuteScan(tree.Root());
    EXPECT_TRUE(ListedPaths(view).empty());
}

TEST_F(ScanProgressScopeTest, AnUnusableExcludePatternIsRefusedAndTheOldOnesStay) {
    view.ExcludePatterns({"*.o"});
    try {
        // The usable pattern stands before the broken one, so a setter that stored patterns as it
        // checked them would be caught by the comparison at the end.
        view.ExcludePatterns({"ok", "[abc"});
        // FAIL records the failure and returns from the test, so the catch below sees only what
        // ExcludePatterns throws.
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kInvalidArgument);
        EXPECT_EQ(error.Source(), "ExcludePatterns");
        EXPECT_EQ(error.Description(),
                  "Invalid exclude pattern \"[abc\": \"[\" without its closing \"]\"");
    }
    EXPECT_EQ(view.ExcludePatterns(), (std::vector<std::string>{"*.o"}));
    EXPECT_FALSE(view.OneFileSystem());
}

TEST(ScanProgressTextTest, CountsSizesAndTimesForPeople) {
    // This test has no fixture to set the conventions, and the comma in "1,234" depends on them.
    platform::SetConventions(platform::UsEnglishConventions());
    using std::chrono::milliseconds;
    struct {
        long long ms;
        const char* text;
    } const times[] = {{0, "0:00"},          {999, "0:00"},         {7000, "0:07"},
                       {65000, "1:05"},      {3599000, "59:59"},    {3600000, "1:00:00"},
                       {3723000, "1:02:03"}, {36000000, "10:00:00"}};
    for (const auto& t : times) {
        // Part seconds are dropped, not rounded: 999 ms is still 0:00. Hours appear only from
        // 3,600,000 ms on, and the minutes then take two digits: 3,723,000 ms is 1 h, 2 min, 3 s,
        // or 1:02:03.
        EXPECT_EQ(quillet::ElapsedText(milliseconds(t.ms)), t.text) << t.ms;
    }
    quillet::ScanProgressSnapshot progress;
    progress.folders = 1234;
    // A count of one takes the singular "file", while the folders keep the plural.
    progress.files = 1;
    progress.bytes = 5016522342;  // 4.67 GiB
    progress.elapsed = milliseconds(12500);
    EXPECT_EQ(quillet::ProgressText(progress),
              "1,234 folders, 1 file, 4.67 GiB counted, 0:12 elapsed");
    EXPECT_EQ(quillet::FinishedText(progress), "Scanned 1,234 folders, 1 file, 4.67 GiB in 0:12");
}

}  // namespace
