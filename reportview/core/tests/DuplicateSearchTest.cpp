// The duplicate search on in-memory trees (which files are listed, totals, cancelling, unreadable
// folders) and on a real temporary tree.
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
using quillet::testing::FakeTree;
using quillet::testing::ListedPaths;
using quillet::testing::PairRows;
using quillet::testing::WithSlashes;

// Runs duplicate searches through a ReportView and checks the listed paths, the totals rows and
// the status texts. The fixture makes a fake tree the view's file system and a recording host the
// platform's, so a test adds files first and then calls ExecuteScan, which has its results ready
// when it returns. Judging by the expected rows, the search first counts names over the whole tree
// and then lists the files whose name was counted at least twice. Cancelling works through the
// host's onEvents hook, which runs during a scan. The last test uses no fixture and scans real
// files.
class DuplicateSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected size texts, such as "1.48 KB", depend on these number formats.
        platform::SetConventions(platform::UsEnglishConventions());
        host.answer = platform::mb::kOk;
        platform::SetHost(&host);
        view.BuildView();
        view.SetFileSystemFactory(tree.Factory());
        view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        view.FileSearchType(quillet::SearchForDuplicates);
        // A filter that a duplicate search must not apply: several tests expect files without an
        // extension to be listed.
        view.FileExtension("*.txt");
    }
    // The platform holds a bare pointer to a member of this fixture, so it is cleared before the
    // fixture is destroyed.
    void TearDown() override { platform::SetHost(nullptr); }

    // Members are destroyed in reverse order, so the view goes before the tree its factory came
    // from and before the host.
    FakeTree tree{"/data"};
    dunmere::testing::RecordingHost host;
    ReportView view;
};

TEST_F(DuplicateSearchTest, ListsEveryFileWhoseNameOccursTwiceOrMore) {
    const int one = tree.AddFolder(tree.kRoot, "one");
    const int two = tree.AddFolder(tree.kRoot, "two");
    const int deep = tree.AddFolder(two, "deep");
    tree.AddFile(tree.kRoot, "b.txt", 10);
    tree.AddFile(one, "a.txt", 513);
    tree.AddFile(two, "a.txt", 1000);  // same name, other size: still a duplicate
    tree.AddFile(deep, "x", 1);
    tree.AddFile(tree.kRoot, "x", 1);
    tree.AddFile(one, "x", 1);
    view.ExecuteScan("/data");
    // A folder's own files come before those of its subfolders, and subfolders follow in the order
    // they were added. b.txt occurs once and is missing.
    EXPECT_EQ(ListedPaths(view),
              (std::vector<std::string>{"/data/x", "/data/one/a.txt", "/data/one/x",
                                        "/data/two/a.txt", "/data/two/deep/x"}));
    // 513 + 1000 + 3 bytes in 1024 + 1024 + 3 * 512 allocated.
    EXPECT_EQ(PairRows(view.lvFolderReport()),
              (std::vector<std::vector<std::string>>{{"File count: ", "5"},
                                                     {"Size in folder: ", "1.48 KB"},
                                                     {"Allocated size: ", "3.50 KB"},
                                                     {"Lost space: ", "2.02 KB"},
                                                     {"% of drive: ", "0.00%"}}));
    // The scan has replaced the "*.txt" set in SetUp.
    EXPECT_EQ(view.FileExtension(), "*.*");
    EXPECT_EQ(view.lvReport().RowCount(), 7u);
    EXPECT_FALSE(view.StatusPanelVisible());
}

// Readme.txt and README.TXT are two names of one file each. a.txt also stays at a count of one,
// because the folder called a.txt adds nothing to it.
TEST_F(DuplicateSearchTest, NamesCompareExactlyAndFoldersDoNotCount) {
    const int sub = tree.AddFolder(tree.kRoot, "sub");
    tree.AddFile(tree.kRoot, "Readme.txt", 1);
    tree.AddFile(sub, "README.TXT", 1);
    tree.AddFile(tree.kRoot, "a.txt", 1);
    tree.AddFolder(sub, "a.txt");  // a folder of the same name
    tree.AddFile(tree.kRoot, "noext", 1);
    tree.AddFile(sub, "noext", 1);
    view.ExecuteScan("/data");
    EXPECT_EQ(ListedPaths(view), (std::vector<std::string>{"/data/noext", "/data/sub/noext"}));
    EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], "2");
}

TEST_F(DuplicateSearchTest, NoDuplicatesGiveAnEmptyReportWithItsTables) {
    tree.AddFile(tree.kRoot, "a", 1);
    tree.AddFile(tree.AddFolder(tree.kRoot, "s"), "b", 1);
    view.ExecuteScan("/data");
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
    // The totals are written even when nothing is listed, unlike after a cancel, which leaves that
    // table empty.
    EXPECT_EQ(PairRows(view.lvFolderReport())[0], (std::vector<std::string>{"File count: ", "0"}));
    EXPECT_FALSE(view.StatusPanelVisible());
}

TEST_F(DuplicateSearchTest, UnreadableFoldersAreLeftOutOfBothPasses) {
    const int locked = tree.AddFolder(tree.kRoot, "locked");
    const int open = tree.AddFolder(tree.kRoot, "open");
    tree.AddFile(tree.kRoot, "only-once-readable", 1);
    // Were the locked folder counted in the first pass, this name would reach two and its readable
    // copy in the top folder would be listed.
    tree.AddFile(locked, "only-once-readable", 1);
    tree.AddFile(locked, "dup", 1);
    tree.AddFile(tree.kRoot, "dup", 1);
    tree.AddFile(open, "dup", 1);
    tree.Folder(locked).unreadable = true;
    view.ExecuteScan("/data");
    // Three files are called dup, but the locked one neither counts nor gets a row, which leaves
    // two.
    EXPECT_EQ(ListedPaths(view), (std::vector<std::string>{"/data/dup", "/data/open/dup"}));
    EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], "2");
    EXPECT_FALSE(view.StatusPanelVisible());
}

TEST_F(DuplicateSearchTest, AFileGoneBeforeItsRowIsLeftOut) {
    tree.AddFile(tree.kRoot, "d", 1);
    tree.AddFile(tree.AddFolder(tree.kRoot, "s"), "d", 1);
    tree.AddFile(tree.AddFolder(tree.kRoot, "t"), "d", 1);
    // Entry 0 is the d in the top folder. The two other copies still make the name a duplicate
    // without it.
    tree.Folder(tree.kRoot).files[0].unreadable = true;
    view.ExecuteScan("/data");
    EXPECT_EQ(ListedPaths(view), (std::vector<std::string>{"/data/s/d", "/data/t/d"}));
}

TEST_F(DuplicateSearchTest, ACancelWhileCountingEndsTheSearch) {
    for (int i = 0; i < 5; ++i) {
        const int folder = tree.AddFolder(tree.kRoot, "f" + std::to_string(i));
        tree.AddFile(folder, "same", 1);
    }
    host.onEvents = [this] {
        // The fourth call falls in the counting pass, as the empty report below shows. Five
        // folders keep the walk going long enough to get there.
        if (host.events == 4) {
            view.CancelScan(true);
        }
    };
    view.ExecuteScan("/data");
    EXPECT_EQ(view.lblStatus(), "Scan for duplicate files cancelled.");
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
    EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
    EXPECT_TRUE(view.StatusPanelVisible());
    // Noticed at once, also in a tree without any file.
    FakeTree empty("/none");
    view.SetFileSystemFactory(empty.Factory());
    // Nothing asks for a cancel during this second scan. The request made in the first one is
    // still set, and ExecuteScan does not clear it at its start.
    host.onEvents = nullptr;
    view.ExecuteScan("/none");
    EXPECT_EQ(view.lblStatus(), "Scan for duplicate files cancelled.");
    EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
}

TEST_F(DuplicateSearchTest, ACancelWhileListingKeepsTheRowsSoFar) {
    for (int i = 0; i < 4; ++i) {
        tree.AddFile(tree.AddFolder(tree.kRoot, "f" + std::to_string(i)), "same", 1);
    }
    host.onEvents = [this] {
        // The hook has to run between the second and the third row for this to stop the list at
        // two of four files. The rows stay, but no totals are written for a partial list.
        if (view.ReportList().RowCount() == 2) {
            view.CancelScan(true);
        }
    };
    view.ExecuteScan("/data");
    EXPECT_EQ(ListedPaths(view), (std::vector<std::string>{"/data/f0/same", "/data/f1/same"}));
    EXPECT_EQ(view.lblStatus(), "Scan for duplicate files cancelled.");
    EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
}

TEST_F(DuplicateSearchTest, TwoSearchesInARowStartFromAnEmptyMap) {
    tree.AddFile(tree.kRoot, "a", 1);
    const int sub = tree.AddFolder(tree.kRoot, "s");
    tree.AddFile(sub, "a", 1);
    view.ExecuteScan("/data");
    EXPECT_EQ(view.ReportList().RowCount(), 2u);
    // Both names now occur once. Counts kept from the first search would bring "a" to three and
    // list it again.
    tree.Folder(sub).files[0].name = "b";
    view.ExecuteScan("/data");
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
}

TEST(RealTreeDuplicateSearchTest, DuplicatesOfATemporaryTree) {
    namespace fs = std::filesystem;
    platform::SetConventions(platform::UsEnglishConventions());
    const dunmere::testing::TempTree temp("dunmere-dups");
    const std::string& root = temp.Root();
    fs::create_directories(root + "/a/b");
    // A folder called same, which must not be listed beside the three files of that name.
    fs::create_directories(root + "/c/same");
    for (const char* path : {"/same", "/a/same", "/a/b/same", "/a/Same", "/c/other"}) {
        // The temporary stream closes at the end of the statement, so each file has its one byte
        // on disk before the scan.
        std::ofstream(root + path) << "x";
    }
    ReportView view;
    view.BuildView();
    view.FileSearchType(quillet::SearchForDuplicates);
    view.ExecuteScan(root);
    std::vector<std::string> listed = ListedPaths(view);
    // The order in which a real folder gives its entries is not fixed, so the paths are sorted
    // before they are compared.
    std::sort(listed.begin(), listed.end());
    const std::string slashed = WithSlashes(root);
    EXPECT_EQ(listed, (std::vector<std::string>{slashed + "/a/b/same", slashed + "/a/same",
                                                slashed + "/same"}));
    EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], "3");
    // Row 2 is the allocated size: three files of one byte take 512 bytes each, and 1536 / 1024 =
    // 1.50.
    EXPECT_EQ(PairRows(view.lvFolderReport())[2][1], "1.50 KB");
}

}  // namespace
