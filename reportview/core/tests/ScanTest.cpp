// ExecuteScan with the everything walk, the folder report and the drive report, on in-memory trees
// (exact cells, injected failures) and on a real temporary tree.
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
using quillet::testing::FakeTree;
using quillet::testing::PairRows;
using quillet::testing::ReportRows;
using quillet::testing::Rows;

// Each test scans an in-memory tree rooted at /data and compares whole table cells. The view gets
// the tree through a factory and type names through a fake provider, so neither the machine's
// files nor its installed types reach the expected texts.
class ScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        // The recording host gives this answer to message boxes, so a scan that reports an error
        // goes on without a person.
        host.answer = platform::mb::kOk;
        platform::SetHost(&host);
        view.BuildView();
        view.SetFileSystemFactory(tree.Factory());
        view.SetTypeProvider(types);
    }
    // The host is a member of the fixture but is set program-wide; leaving it set would keep a
    // pointer to a destroyed object.
    void TearDown() override { platform::SetHost(nullptr); }

    // /data: b.txt 513, a.xyz 0 (hidden, read-only), Makefile 5000; docs/ (one 100, two 2048,
    // deep/three 1); empty/.
    void BuildSampleTree() {
        // One byte over a 512-byte cluster, so the file takes two clusters, 1024 bytes, and loses
        // 511 of them, shown as 0.50 KB.
        quillet::testing::FakeFile b{"b.txt", 513, {}};
        b.facts.modified = platform::FromCivil({2023, 4, 5, 6, 7, 8});
        tree.AddFile(tree.kRoot, b);
        quillet::testing::FakeFile a{"a.xyz", 0, {}};
        // Two attributes together show that their words are joined in one cell, each followed by a
        // space.
        a.facts.attributes = platform::attr::kReadOnly | platform::attr::kHidden;
        tree.AddFile(tree.kRoot, a);
        tree.AddFile(tree.kRoot, "Makefile", 5000);
        docs = tree.AddFolder(tree.kRoot, "docs");
        tree.AddFile(docs, "one", 100);
        tree.AddFile(docs, "two", 2048);
        deep = tree.AddFolder(docs, "deep");
        tree.AddFile(deep, "three", 1);
        empty = tree.AddFolder(tree.kRoot, "empty");
    }

    FakeTree tree{"/data"};
    // Shared with the view, so a test can still read the provider's call count after the scan.
    std::shared_ptr<quillet::testing::FakeTypeProvider> types =
        std::make_shared<quillet::testing::FakeTypeProvider>();
    dunmere::testing::RecordingHost host;
    ReportView view;
    // Folder numbers handed out by the tree. They are meaningful only after BuildSampleTree has
    // run.
    int docs = 0;
    int deep = 0;
    int empty = 0;
};

// The cells run: name, alt name, subfolders, files, size, allocated, lost, share, type, parent,
// three dates, attributes. The share is the entry's size against the scan's total of 7662 bytes:
// 513 gives 6.70%, and docs with 100 + 2048 + 1 = 2149 gives 28.05%. docs takes 1 + 4 + 1
// clusters, 3072 bytes, and so loses 923, or 0.90 KB. A date that was not set shows as midnight
// alone.
const Rows kSampleRows = {
    {"b.txt", "b.txt", "0", "0", "1 KB", "1 KB", "0.50 KB", "6.70%", "txt type", "/data",
     "12:00:00 AM", "12:00:00 AM", "4/5/2023 6:07:08 AM", "Normal"},
    {"a.xyz", "a.xyz", "0", "0", "0 KB", "0 KB", "0.00 KB", "0.00%", "xyz type", "/data",
     "12:00:00 AM", "12:00:00 AM", "12:00:00 AM", "Read-Only Hidden "},
    {"Makefile", "Makefile", "0", "0", "5 KB", "5 KB", "0.12 KB", "65.26%", " type", "/data",
     "12:00:00 AM", "12:00:00 AM", "12:00:00 AM", "Normal"},
    {"docs", "docs", "1", "3", "2 KB", "3 KB", "0.90 KB", "28.05%", "File Folder", "/data",
     "12:00:00 AM", "12:00:00 AM", "12:00:00 AM", "Directory "},
    {"empty", "empty", "0", "0", "0 KB", "0 KB", "0.00 KB", "0.00%", "File Folder", "/data",
     "12:00:00 AM", "12:00:00 AM", "12:00:00 AM", "Directory "},
};

// Six files make 7662 bytes, 7.48 KB. In clusters of 512 they take 1024 + 0 + 5120 + 512 + 2048 +
// 512 = 9216 bytes, 9.00 KB, and the difference of 1554 bytes is the 1.52 KB lost. Against a drive
// of 10,240,000 KB that rounds to 0.00%.
const Rows kSampleFolderTable = {
    {"Folder count: ", "3"},         {"File count: ", "6"},       {"Total size: ", "7.48 KB"},
    {"Allocated size: ", "9.00 KB"}, {"Lost space: ", "1.52 KB"}, {"% of drive: ", "0.00%"},
};

TEST_F(ScanTest, EverythingScanListsFilesThenFoldersWithSubtreeTotals) {
    BuildSampleTree();
    view.ExecuteScan("/data");
    EXPECT_EQ(ReportRows(view), kSampleRows);
    // The key is the entry's full path with its name added once more, so it is not a path that can
    // be opened.
    EXPECT_EQ(view.ReportList().Key(3), "/data/docs/docs");
    EXPECT_EQ(PairRows(view.lvFolderReport()), kSampleFolderTable);
    // These values come from the fake drive. Used space is worked out as 10,240,000 - 4,096,000 =
    // 6,144,000 KB, and the serial number is shown as a signed number.
    EXPECT_EQ(PairRows(view.lvReport()), (Rows{{"Drive type: ", "Fixed Drive"},
                                               {"File system: ", "ext4"},
                                               {"Serial number: ", "-123456789"},
                                               {"Cluster size: ", ".5 KB"},
                                               {"Total size: ", "10,240,000 KB"},
                                               {"Used space: ", "6,144,000 KB"},
                                               {"Free space: ", "4,096,000 KB"}}));
    EXPECT_EQ(view.lblDrive(), "Drive: disk1 (/)");
    EXPECT_EQ(view.lblFolder(), "Folder: data");
    EXPECT_FALSE(view.StatusPanelVisible());
    EXPECT_FALSE(view.LastScanError().has_value());
    // Type names were asked once per extension ("txt", "xyz", none).
    EXPECT_EQ(types->typeNameCalls, 3);
    // Events were let through at every folder and file.
    EXPECT_GE(host.events, 4 + 6 + 2);
}

TEST_F(ScanTest, AltNameIsTheShortNameTheFileSystemKeepsElseTheName) {
    quillet::testing::FakeFile file{"Long file name.text", 10, {}};
    file.shortName = "LONGFI~1.TEX";
    tree.AddFile(tree.kRoot, file);
    tree.AddFile(tree.kRoot, "short.txt", 20);
    const int folder = tree.AddFolder(tree.kRoot, "Program Files");
    tree.Folder(folder).shortName = "PROGRA~1";
    tree.AddFolder(tree.kRoot, "plain");
    view.ExecuteScan("/data");
    const Rows rows = ReportRows(view);
    ASSERT_EQ(rows.size(), 4u);
    // Stands in listing order, files before folders, because the loop compares by position.
    const std::pair<std::string, std::string> expected[] = {{"Long file name.text", "LONGFI~1.TEX"},
                                                            {"short.txt", "short.txt"},
                                                            {"Program Files", "PROGRA~1"},
                                                            {"plain", "plain"}};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0], expected[i].first);
        EXPECT_EQ(rows[i][1], expected[i].second) << expected[i].first;
    }
    // A filtered search shows the same short names.
    view.FileSearchType(quillet::SearchByType);
    // The pattern is matched against the long name: the short one ends in .TEX and would not fit
    // "*.text".
    view.FileExtension("*.text");
    view.ExecuteScan("/data");
    const Rows found = ReportRows(view);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0][1], "LONGFI~1.TEX");
}

TEST_F(ScanTest, UsedSpaceIsTheTotalLessEveryFreeBlockAndFreeSpaceWhatTheUserCanWrite) {
    BuildSampleTree();
    // The reserve is 1,024,000 KB. Used space falls by that much, 10,240,000 - 4,096,000 -
    // 1,024,000 = 5,120,000 KB, while free space stays at 4,096,000, so the two no longer add up
    // to the total.
    tree.drive.reservedSpace = 1000.0 * 1024 * 1024;  // free, but kept back for root
    view.ExecuteScan("/data");
    const Rows drive = PairRows(view.lvReport());
    ASSERT_EQ(drive.size(), 7u);
    EXPECT_EQ(drive[4], (std::vector<std::string>{"Total size: ", "10,240,000 KB"}));
    EXPECT_EQ(drive[5], (std::vector<std::string>{"Used space: ", "5,120,000 KB"}));
    EXPECT_EQ(drive[6], (std::vector<std::string>{"Free space: ", "4,096,000 KB"}));
}

TEST_F(ScanTest, TwoScansInARowGiveTheSameTablesAndRescanRequiredClears) {
    BuildSampleTree();
    view.RescanRequired(true);
    view.ExecuteScan("/data");
    EXPECT_FALSE(view.RescanRequired());
    // The second scan must start from emptied tables; otherwise the rows would stand twice and the
    // drive table would have 14.
    view.ExecuteScan("/data");
    EXPECT_EQ(ReportRows(view), kSampleRows);
    EXPECT_EQ(PairRows(view.lvFolderReport()), kSampleFolderTable);
    EXPECT_EQ(view.lvReport().RowCount(), 7u);
}

TEST_F(ScanTest, UnknownSearchTypesRunTheEverythingWalk) {
    BuildSampleTree();
    // 7 is none of the search types used in these tests. The walk for everything is what such a
    // value falls back to, with no error.
    view.FileSearchType(7);
    view.ExecuteScan("/data");
    EXPECT_EQ(ReportRows(view), kSampleRows);
}

TEST_F(ScanTest, EmptyFolderGivesZeroTotalsAndTheDriveTable) {
    view.ExecuteScan("/data");
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
    // Totals of nothing are written as zeros, not left blank. Blank cells are kept for values that
    // cannot be worked out, as with a cluster size of 0.
    EXPECT_EQ(PairRows(view.lvFolderReport()), (Rows{{"Folder count: ", "0"},
                                                     {"File count: ", "0"},
                                                     {"Total size: ", "0.00 KB"},
                                                     {"Allocated size: ", "0.00 KB"},
                                                     {"Lost space: ", "0.00 KB"},
                                                     {"% of drive: ", "0.00%"}}));
    EXPECT_EQ(view.lvReport().RowCount(), 7u);
}

TEST_F(ScanTest, ThreeFilesAndASubfolderOfTwo) {
    for (const char* name : {"f1", "f2", "f3"}) {
        tree.AddFile(tree.kRoot, name, 100);
    }
    const int sub = tree.AddFolder(tree.kRoot, "sub");
    tree.AddFile(sub, "g1", 1);
    tree.AddFile(sub, "g2", 1);
    view.ExecuteScan("/data");
    ASSERT_EQ(view.ReportList().RowCount(), 4u);
    // Row 3 is sub, since the three files come first. Its folder count of 0 leaves out sub itself.
    EXPECT_EQ(view.ReportList().Cell(3, 2), "0");
    EXPECT_EQ(view.ReportList().Cell(3, 3), "2");
    EXPECT_EQ(view.ReportList().Cell(3, 5), "1 KB");  // only its own two files: 2 clusters
    EXPECT_EQ(PairRows(view.lvFolderReport())[0],
              (std::vector<std::string>{"Folder count: ", "1"}));
    EXPECT_EQ(PairRows(view.lvFolderReport())[1], (std::vector<std::string>{"File count: ", "5"}));
    EXPECT_EQ(PairRows(view.lvFolderReport())[3],
              (std::vector<std::string>{"Allocated size: ", "2.50 KB"}));  // 3 + 2 clusters
}

TEST_F(ScanTest, TrailingSeparatorMatchesNoParentButTheFolderTableIsBuilt) {
    BuildSampleTree();
    // Rows are made only for entries whose parent equals the scanned path as text. With the slash
    // at the end no parent matches, so the report stays empty, yet the walk still counts the whole
    // tree and the scan completes.
    view.ExecuteScan("/data/");
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
    EXPECT_EQ(PairRows(view.lvFolderReport()), kSampleFolderTable);
    EXPECT_FALSE(view.StatusPanelVisible());
}

TEST_F(ScanTest, UnreadableFoldersCountAsEmptyAndAreListedForTheHost) {
    BuildSampleTree();
    // Hides the 1-byte file "three" from the totals: docs falls to 2 files and 2148 bytes, while
    // deep itself still counts as its one subfolder.
    tree.Folder(deep).unreadable = true;
    const int locked = tree.AddFolder(tree.kRoot, "locked");
    tree.AddFile(locked, "hidden-away", 999);
    tree.Folder(locked).unreadable = true;
    view.ExecuteScan("/data");
    const Rows rows = ReportRows(view);
    ASSERT_EQ(rows.size(), 6u);
    // What could be read is counted, so every row keeps its share.
    for (const auto& row : rows) {
        EXPECT_NE(row[7], "") << row[0];
    }
    // "docs" counts its readable files only; "locked" shows 0 KB.
    EXPECT_EQ(rows[3],
              (std::vector<std::string>{"docs", "docs", "1", "2", "2 KB", "3 KB", "0.40 KB",
                                        "28.04%", "File Folder", "/data", "12:00:00 AM",
                                        "12:00:00 AM", "12:00:00 AM", "Directory "}));
    // The folder keeps a row of its own although nothing in it could be read; the 999 bytes inside
    // appear nowhere.
    EXPECT_EQ(rows[5][0], "locked");
    EXPECT_EQ(rows[5][4], "0 KB");
    EXPECT_EQ(rows[5][7], "0.00%");
    // Both unreadable folders are among the 4. Without "three" the files take one cluster less,
    // 8704 bytes or 8.50 KB, and lose 8704 - 7661 = 1043 bytes, or 1.02 KB.
    EXPECT_EQ(PairRows(view.lvFolderReport()), (Rows{{"Folder count: ", "4"},
                                                     {"File count: ", "5"},
                                                     {"Total size: ", "7.48 KB"},
                                                     {"Allocated size: ", "8.50 KB"},
                                                     {"Lost space: ", "1.02 KB"},
                                                     {"% of drive: ", "0.00%"}}));
    // The list stands in the order the walk met the folders, deep inside docs before locked, and
    // each carries the reason for the refusal.
    EXPECT_EQ(view.UnreadableFolders(),
              (std::vector<platform::UnreadableFolder>{{"/data/docs/deep", "Permission denied"},
                                                       {"/data/locked", "Permission denied"}}));
    EXPECT_EQ(view.lvReport().RowCount(), 7u);
    EXPECT_FALSE(view.StatusPanelVisible());

    // The next scan that reads everything has nothing to tell.
    tree.Folder(deep).unreadable = false;
    tree.Folder(locked).unreadable = false;
    view.ExecuteScan("/data");
    EXPECT_TRUE(view.UnreadableFolders().empty());
}

TEST_F(ScanTest, CancelBeforeTheScanLeavesEmptyTablesAndTheCancelText) {
    BuildSampleTree();
    // A request made before the scan counts: ExecuteScan does not reset the flag when it starts,
    // so a host must clear it before it wants a full scan again.
    view.CancelScan(true);
    view.ExecuteScan("/data");
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
    EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
    EXPECT_EQ(view.lvReport().RowCount(), 0u);
    EXPECT_EQ(view.lblStatus(), "Scan of /data cancelled.");
    EXPECT_TRUE(view.StatusPanelVisible());
    EXPECT_TRUE(view.CancelScan());  // the control never clears it
}

TEST_F(ScanTest, CancelDuringTheWalkKeepsTheRowsSoFarAndBuildsNoTables) {
    BuildSampleTree();
    view.ExecuteScan("/data");  // a completed scan first: its tables must go
    // Cancel once the walk has let events through for the two first files.
    int calls = 0;
    host.onEvents = [&] {
        // Calls 1 and 2 belong to the scan's start, 3 to the root folder, 4 to b.txt and 5 to
        // a.xyz. The file at hand still gets its row, hence two rows. A change to where the walk
        // lets events through moves this number.
        if (++calls == 5) {
            view.CancelScan(true);
        }
    };
    view.ExecuteScan("/data");
    EXPECT_EQ(view.ReportList().RowCount(), 2u);
    EXPECT_EQ(view.ReportList().Cell(1, 0), "a.xyz");
    EXPECT_EQ(view.lblStatus(), "Scan of /data cancelled.");
    // The first scan filled this table and the drive table, so zero rows prove that a cancelled
    // scan leaves no older totals beside its own partial rows.
    EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
    EXPECT_EQ(view.lvReport().RowCount(), 0u);
    EXPECT_TRUE(view.StatusPanelVisible());
}

TEST_F(ScanTest, CancelInsideATopLevelFolderStillAddsThatFoldersRow) {
    BuildSampleTree();
    int calls = 0;
    host.onEvents = [&] {
        // Events: scan start (2), root folder, 3 files, docs' loop entry, docs folder, ...
        if (++calls == 9) {
            view.CancelScan(true);
        }
    };
    view.ExecuteScan("/data");
    const Rows rows = ReportRows(view);
    // Three files and docs. The ninth call falls inside docs, after its loop entry and its folder
    // event, so its row is added with what was counted by then, and the walk stops before "empty".
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3][0], "docs");
    EXPECT_EQ(view.lblStatus(), "Scan of /data cancelled.");
}

TEST_F(ScanTest, DriveThatDoesNotAnswerIsReportedByItsType) {
    struct {
        int type;
        const char* text;
    } const cases[] = {
        {platform::drivetype::kRemovable, "No media in the selected drive."},
        {platform::drivetype::kCdRom, "No media in the selected drive."},
        {platform::drivetype::kRemote, "Network resource is unavailable."},
        {platform::drivetype::kFixed, "Selected drive is unavailable."},
        {platform::drivetype::kRamDisk, "Selected drive is unavailable."},
        {platform::drivetype::kUnknown, "Selected drive is unavailable."},
    };
    BuildSampleTree();
    // The tree raises this error when the drive is asked for, not during the walk, so the failure
    // comes late in the scan.
    tree.driveError = platform::errnum::kDeviceUnavailable;
    for (const auto& c : cases) {
        // Cleared each round, because the check below wants exactly one message for each scan.
        host.boxes.clear();
        tree.drive.driveType = c.type;
        view.ExecuteScan("/data");
        ASSERT_EQ(host.boxes.size(), 1u);
        EXPECT_EQ(host.Lines()[0], std::string("Error accessing drive...|") + c.text + "|64");
        EXPECT_EQ(ReportRows(view).size(), 5u);  // the walk's rows stay
        // The drive is asked before the totals are written, so its failure costs the folder table
        // as well as the drive table.
        EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
        EXPECT_EQ(view.lvReport().RowCount(), 0u);
        EXPECT_TRUE(view.StatusPanelVisible());
        // ASSERT, not EXPECT: the next line reads through the optional and needs a value in it.
        ASSERT_TRUE(view.LastScanError().has_value());
        EXPECT_EQ(view.LastScanError()->Number(), platform::errnum::kDeviceUnavailable);
    }
}

TEST_F(ScanTest, OtherFailuresEndTheScanWithoutAMessage) {
    BuildSampleTree();
    tree.driveError = platform::errnum::kDeviceIoError;
    // Set before the scan to show that a failed one leaves it standing; only a scan that completes
    // clears it.
    view.RescanRequired(true);
    view.ExecuteScan("/data");
    // This error number is not the one that means the drive is unavailable, so no box is shown,
    // and the host learns of the failure from LastScanError.
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(view.StatusPanelVisible());
    EXPECT_TRUE(view.RescanRequired());
    EXPECT_EQ(view.lblStatus(), "Determining the size of /data...");  // the last row's
    EXPECT_EQ(view.LastScanError()->Number(), platform::errnum::kDeviceIoError);
}

TEST_F(ScanTest, AScanRequestedDuringAScanIsIgnored) {
    BuildSampleTree();
    FakeTree other("/other");
    other.AddFile(other.kRoot, "intruder", 1);
    view.SetFileSystemFactory([&]() -> std::unique_ptr<platform::FileSystem> {
        // The scan asks for its file access when it already counts as running, so the sample tree
        // is handed out then and the other tree at other times.
        return std::make_unique<quillet::testing::FakeFileSystem>(view.IsScanning() ? tree : other);
    });
    int nested = 0;
    host.onEvents = [&] {
        ++nested;
        view.ExecuteScan("/other");  // would empty the tables and report /other
    };
    view.ExecuteScan("/data");
    // Guards against an empty success: with no event let through, the nested request would never
    // have been made.
    EXPECT_GT(nested, 0);
    EXPECT_EQ(ReportRows(view), kSampleRows);
    EXPECT_EQ(PairRows(view.lvFolderReport()), kSampleFolderTable);
}

TEST_F(ScanTest, SearchTypesOneToFiveBuildTheFolderTableOfFiles) {
    BuildSampleTree();
    // Runs through the types by counting up, so it relies on their values being consecutive from
    // SearchByType to SearchForDuplicates.
    for (std::int16_t type = quillet::SearchByType; type <= quillet::SearchForDuplicates; ++type) {
        view.FileSearchType(type);
        view.ExecuteScan("/data");
        EXPECT_FALSE(view.StatusPanelVisible()) << type;
        // Five rows where the everything scan has six: these searches give no folder count, so the
        // table begins with the file count.
        ASSERT_EQ(view.lvFolderReport().RowCount(), 5u) << type;
        EXPECT_EQ(view.lvFolderReport().Cell(0, 0), "File count: ") << type;
        EXPECT_EQ(view.lvReport().RowCount(), 7u) << type;
    }
}

TEST_F(ScanTest, ScanOfTheDriveRootSharesTheUsedSpace) {
    FakeTree root("/");
    // 6,291,456 bytes are 6144 KB. For a drive's root the share is taken from the drive's used
    // space, 6,144,000 KB, which gives 0.10%; measured against the files found it would be nearly
    // 100%.
    root.AddFile(root.kRoot, "x.bin", 6291456);
    const int sub = root.AddFolder(root.kRoot, "sub");
    root.AddFile(sub, "y", 100);
    view.SetFileSystemFactory(root.Factory());
    view.ExecuteScan("/");
    const Rows rows = ReportRows(view);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][7], "0.10%");
    EXPECT_EQ(rows[0][9], "/");
    EXPECT_EQ(rows[1][7], "0.00%");
    // The root path already ends in a slash, and the key must not double it: "/sub/sub", not
    // "//sub/sub".
    EXPECT_EQ(view.ReportList().Key(1), "/sub/sub");
    EXPECT_EQ(view.lblFolder(), "Folder: ");
}

TEST_F(ScanTest, DriveCaptionFallsBackToTheRootFoldersType) {
    tree.drive.volumeName = "";
    // The top bit is set, so as a signed 32-bit value this is -2147483648 + 1 = -2147483647, which
    // is how the table must show it.
    tree.drive.serialNumber = static_cast<std::int32_t>(0x80000001u);
    view.ClusterSize(1024);
    view.ExecuteScan("/data");
    // The root folder's type name takes the place that the volume name has in the caption of the
    // other tests.
    EXPECT_EQ(view.lblDrive(), "Drive: File Folder (/)");
    EXPECT_EQ(PairRows(view.lvReport())[2][1], "-2147483647");
    EXPECT_EQ(PairRows(view.lvReport())[3][1], "");
}

// The same walk over a real temporary tree through the platform's access object.
TEST(RealTreeScanTest, EverythingScanOfATemporaryTree) {
    namespace fs = std::filesystem;
    platform::SetConventions(platform::UsEnglishConventions());
    const dunmere::testing::TempTree temp("dunmere-scan");
    const std::string& root = temp.Root();
    // Creates sub and inner in one call, both needed before the files below can be written.
    fs::create_directories(root + "/sub/inner");
    // Written whole: a file with holes would be allocated only the clusters it stores.
    auto write = [](const std::string& path, std::uintmax_t size) {
        std::ofstream(path) << std::string(size, 'x');
    };
    write(root + "/top.dat", 3000);
    write(root + "/sub/a", 10);
    write(root + "/sub/inner/b", 5000);
    // utimensat takes the access time first and the modification time second. They lie an hour
    // apart so that exchanged columns would show.
    const timespec times[2] = {{1700000000, 0}, {1700003600, 0}};
    ::utimensat(AT_FDCWD, (root + "/top.dat").c_str(), times, 0);

    // No factory, type provider or host is set, so the view works with its own defaults on the
    // machine's real files.
    ReportView view;
    view.BuildView();
    view.ExecuteScan(root);
    const Rows rows = ReportRows(view);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "top.dat");
    EXPECT_EQ(rows[0][4], "3 KB");
    EXPECT_EQ(rows[0][7], "37.45%");  // 3000 of 8010
    EXPECT_EQ(rows[0][8], "DAT File");
    EXPECT_EQ(rows[0][9], root);
    EXPECT_EQ(rows[0][11], platform::FormatGeneralDate(platform::FromUnixTime(1700000000)));
    EXPECT_EQ(rows[0][12], platform::FormatGeneralDate(platform::FromUnixTime(1700003600)));
    // sub holds 10 + 5000 bytes, 62.55% of 8010. They take 512 + 5120 = 5632 bytes, 5.5 KB shown
    // as 6 KB, and lose 622, shown as 0.61 KB. The dates depend on when the test runs, so those
    // cells are compared with themselves.
    EXPECT_EQ(rows[1], (std::vector<std::string>{"sub", "sub", "1", "2", "5 KB", "6 KB", "0.61 KB",
                                                 "62.55%", "File Folder", root, rows[1][10],
                                                 rows[1][11], rows[1][12], "Directory "}));
    EXPECT_EQ(PairRows(view.lvFolderReport())[0][1], "2");
    EXPECT_EQ(PairRows(view.lvFolderReport())[1][1], "3");
    EXPECT_EQ(PairRows(view.lvFolderReport())[2][1], "7.82 KB");
    EXPECT_EQ(PairRows(view.lvFolderReport())[3][1], "8.50 KB");  // 3072 + 512 + 5120
    // The machine's drive is not known beforehand, so the expected facts are read through the
    // platform's own access object.
    auto access = platform::CreateFileSystem();
    const platform::DriveFacts drive = access->GetDrive(access->GetDriveName(root));
    EXPECT_EQ(view.lblDrive(), "Drive: " + drive.volumeName + " (" + drive.path + ")");
    EXPECT_EQ(PairRows(view.lvReport())[1][1], drive.fileSystem);
    EXPECT_EQ(PairRows(view.lvReport())[2][1], std::to_string(drive.serialNumber));
    // Only the total is compared: used and free space can change between the scan and this second
    // reading.
    EXPECT_EQ(PairRows(view.lvReport())[4][1],
              platform::FormatNumber(drive.totalSize / 1024, "###,##0 KB"));
    EXPECT_FALSE(view.StatusPanelVisible());
}

}  // namespace

namespace {

// A cluster size of 0 or less has no allocated space: those cells and totals stay empty (and the
// share of the drive, which is the allocated space), every other cell is filled, and the scan
// completes.
TEST_F(ScanTest, ClusterSizeOfZeroOrLessLeavesAllocatedAndLostEmptyAndCompletes) {
    BuildSampleTree();
    // Zero cannot divide a size into clusters and a negative size has no meaning, so both take the
    // same path. The second round also shows that a scan after such a scan still completes.
    for (const std::int32_t cluster : {0, -512}) {
        view.ClusterSize(cluster);
        view.ExecuteScan("/data");
        EXPECT_FALSE(view.StatusPanelVisible()) << cluster;
        EXPECT_FALSE(view.LastScanError()) << cluster;
        Rows expected = kSampleRows;
        // Every row loses the two cells, the folders and the empty file included; their size share
        // in cell 7 stays, as it needs no clusters.
        for (auto& row : expected) {
            row[5] = "";  // Allocated
            row[6] = "";  // Lost
        }
        EXPECT_EQ(ReportRows(view), expected) << cluster;
        Rows folder = kSampleFolderTable;
        folder[3][1] = "";
        folder[4][1] = "";
        folder[5][1] = "";
        EXPECT_EQ(PairRows(view.lvFolderReport()), folder) << cluster;
        EXPECT_EQ(PairRows(view.lvReport())[3], (std::vector<std::string>{"Cluster size: ", ""}));
    }
}

// What a view of the report table may read while the host processes events: only rows the table
// has told it of, all of which still exist.
struct ViewOfTable : quillet::ReportTableObserver {
    // How many rows the observer believes it may read. It changes only through the three
    // notifications, apart from the start value the test gives it.
    std::size_t known = 0;
    std::size_t resets = 0;
    void TableReset(const quillet::ReportTable& t) override {
        // Takes the number of rows the table has announced, which may be smaller than the number
        // it holds while a scan is adding to it.
        known = t.PublishedRowCount();
        ++resets;
    }
    void RowsAppended(const quillet::ReportTable&, std::size_t, std::size_t count) override {
        known += count;
    }
    void RowsRemoved(const quillet::ReportTable&, const std::vector<std::size_t>& rows) override {
        // The count is unsigned, so being told of more removals than it knows rows would wrap to a
        // huge number, and the next check against the row count would fail.
        known -= rows.size();
    }
};

TEST_F(ScanTest, AViewNeverReadsRowsThatAreGoneWhileTheHostProcessesEvents) {
    BuildSampleTree();
    view.ExecuteScan("/data");
    ViewOfTable observer;
    // The first scan's rows were added before the observer was attached, so it starts from them by
    // hand.
    observer.known = view.ReportList().RowCount();
    view.ReportList().SetObserver(&observer);
    std::size_t checks = 0;
    host.onEvents = [&] {
        ++checks;
        // The rule under test: the table may hold rows it has not yet announced, but never fewer
        // than it has. ASSERT leaves only this callback, not the test, yet it stops the reads that
        // follow from going past the end.
        ASSERT_LE(observer.known, view.ReportList().RowCount());
        for (std::size_t row = 0; row < observer.known; ++row) {
            (void)view.ReportList().Text(row);
        }
    };
    view.ExecuteScan("/data");  // a rescan empties the five rows before it yields
    view.DrillDown("docs");     // so does a drill-down
    host.onEvents = nullptr;
    // The observer is a local and goes before the view does, so it must be detached here.
    view.ReportList().SetObserver(nullptr);
    EXPECT_GT(checks, 0u);
    EXPECT_GE(observer.resets, 2u);
    // Once all is quiet, every row has been announced, so the bound that held during the scans
    // becomes an equality.
    EXPECT_EQ(observer.known, view.ReportList().RowCount());
}

// A column click chooses the order in which a later scan's rows stand; DrillDown selects the row
// it enters.
TEST_F(ScanTest, RowsOfALaterScanStandInTheOrderAClickChose) {
    BuildSampleTree();
    view.ExecuteScan("/data");
    // Columns count from 1 here, so 5 is the cell at index 4. SortKey further down counts from 0,
    // where 1 is the alt name.
    view.SortByColumn(view.ReportList(), 5);  // Size, largest first
    auto names = [&] {
        std::vector<std::string> out;
        for (std::size_t row = 0; row < view.ReportList().RowCount(); ++row)
            out.emplace_back(view.ReportList().Text(row));
        return out;
    };
    const std::vector<std::string> bySize = names();
    EXPECT_EQ(bySize.front(), "Makefile");
    view.ExecuteScan("/data");
    // a.xyz and empty both have 0 bytes, so this also needs equal sizes to fall in the same order
    // at each scan.
    EXPECT_EQ(names(), bySize);
    // The duplicate search's host order: by Alt Name, ascending.
    view.ReportList().SortKey(1);
    view.ReportList().Order(quillet::SortOrder::Ascending);
    view.ExecuteScan("/data");
    // Case does not count in the order: by character codes the capital M would put Makefile first.
    EXPECT_EQ(names(), (std::vector<std::string>{"a.xyz", "b.txt", "docs", "empty", "Makefile"}));
}

// After rows were dragged out, the folder is listed again: the report table is refilled and the
// folder and drive tables stay as they were.
TEST_F(ScanTest, ScanCurrentFolderRefillsOnlyTheReportTable) {
    BuildSampleTree();
    view.ExecuteScan("/data");
    // Added after the scan, so it can reach the report only if the folder is really read again.
    tree.AddFile(tree.kRoot, "new.txt", 10);
    view.ScanCurrentFolder();
    EXPECT_EQ(view.ReportList().RowCount(), kSampleRows.size() + 1);
    // Still says 6 files although the tree now has 7, which shows that the totals were not worked
    // out anew.
    EXPECT_EQ(PairRows(view.lvFolderReport()), kSampleFolderTable);
    EXPECT_EQ(PairRows(view.lvReport()).size(), 7u);
    EXPECT_FALSE(view.StatusPanelVisible());
}

}  // namespace
