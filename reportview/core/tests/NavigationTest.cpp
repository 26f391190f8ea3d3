// Moving through the report (DrillDown, GoUp) and the column click through the control: on
// in-memory trees with a host that records its message boxes and answers them as told, on rows
// made by hand where a report comes from elsewhere, and on a real temporary tree.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportView.h"
#include "support/FakeFileSystem.h"

namespace {

using quillet::ReportView;
using quillet::testing::FakeTree;

constexpr std::size_t kTypeColumn = 8;
constexpr std::size_t kParentColumn = 9;

using Message = dunmere::testing::ShownBox;
using dunmere::testing::RecordingHost;

// Names and parents of the report's rows, in order.
std::vector<std::pair<std::string, std::string>> NamesAndParents(const ReportView& view) {
    std::vector<std::pair<std::string, std::string>> rows;
    const quillet::ReportTable& table = view.ReportList();
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        rows.emplace_back(table.Text(r), table.Cell(r, kParentColumn));
    }
    return rows;
}

using Rows = std::vector<std::pair<std::string, std::string>>;

const std::string kRefusal =
    "Drill down data is not available. Please select the desired folder and rescan.";
const Message kFullDriveQuestion{
    "You are about to scan the entire / drive. Do you want to continue this operation?",
    platform::mb::kYesNo | platform::mb::kQuestion, "Full drive scan..."};

class NavigationTest : public ::testing::Test {
  protected:
    // The drive root "/" holds: top.txt and data/, which holds a.txt and sub/ (x.bin, deep/
    // (y.bin)) and notes/ (empty).
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        host.answer = platform::mb::kYes;
        platform::SetHost(&host);
        tree.AddFile(tree.kRoot, "top.txt", 10);
        data = tree.AddFolder(tree.kRoot, "data");
        tree.AddFile(data, "a.txt", 2000);
        sub = tree.AddFolder(data, "sub");
        tree.AddFile(sub, "x.bin", 100);
        deep = tree.AddFolder(sub, "deep");
        tree.AddFile(deep, "y.bin", 1);
        tree.AddFolder(data, "notes");
        view.BuildView();
        view.SetFileSystemFactory([this] {
            ++scans;
            return std::make_unique<quillet::testing::FakeFileSystem>(tree);
        });
    }
    void TearDown() override { platform::SetHost(nullptr); }

    // Scans `path` and checks that it completed.
    void ScanOf(const std::string& path) {
        view.ExecuteScan(path);
        ASSERT_FALSE(view.StatusPanelVisible()) << view.lblStatus();
    }

    FakeTree tree{"/"};
    RecordingHost host;
    ReportView view;
    int scans = 0;
    int data = 0;
    int sub = 0;
    int deep = 0;
};

const Rows kDataRows = {{"a.txt", "/data"}, {"sub", "/data"}, {"notes", "/data"}};
const Rows kSubRows = {{"x.bin", "/data/sub"}, {"deep", "/data/sub"}};
const Rows kRootRows = {{"top.txt", "/"}, {"data", "/"}};

TEST_F(NavigationTest, DrillDownScansTheFolderRowBelowTheShownFolder) {
    const struct {
        std::string from;
        std::string item;
        Rows rows;
        std::string folderCaption;
    } cases[] = {
        {"/data", "sub", kSubRows, "Folder: sub"},
        {"/", "data", kDataRows, "Folder: data"},  // no doubled separator below the root
        {"/data/sub", "deep", {{"y.bin", "/data/sub/deep"}}, "Folder: deep"},
    };
    for (const auto& c : cases) {
        ScanOf(c.from);
        view.DrillDown(c.item);
        EXPECT_EQ(NamesAndParents(view), c.rows) << c.from;
        EXPECT_EQ(view.lblFolder(), c.folderCaption);
        EXPECT_EQ(view.lvReport().RowCount(), 7u);
        EXPECT_FALSE(view.StatusPanelVisible());
        EXPECT_FALSE(view.RescanRequired());
    }
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(NavigationTest, DrillDownOfAFileRowOrAnUnknownNameScansNothing) {
    ScanOf("/data");
    const int scansBefore = scans;
    view.DrillDown("a.txt");  // a file row: no scan, the panel stays hidden
    EXPECT_EQ(NamesAndParents(view), kDataRows);
    EXPECT_FALSE(view.StatusPanelVisible());
    // The row is selected, as the only selected row and the selected item.
    const std::optional<std::size_t> selected = view.ReportList().SelectedItem();
    ASSERT_TRUE(selected);
    EXPECT_EQ(view.ReportList().Text(*selected), "a.txt");
    EXPECT_EQ(view.ReportList().SelectedRows(), std::vector<std::size_t>{*selected});

    view.Reset();  // a shown panel is hidden by the file row, as after any drill-down
    view.DrillDown("a.txt");
    EXPECT_FALSE(view.StatusPanelVisible());

    // Names no row has exactly (case counts): nothing at all changes, the panel included.
    view.Reset();
    for (const char* name : {"SUB", "missing", "", "data/sub"}) {
        view.DrillDown(name);
        EXPECT_TRUE(view.StatusPanelVisible()) << name;
        EXPECT_EQ(NamesAndParents(view), kDataRows) << name;
    }
    EXPECT_EQ(scans, scansBefore);
    EXPECT_TRUE(host.boxes.empty());
    // The folder shown is still /data: entering "sub" now scans /data/sub.
    view.DrillDown("sub");
    EXPECT_EQ(NamesAndParents(view), kSubRows);
}

TEST_F(NavigationTest, DrillDownRefusesAReportWithoutItsTreeAndChangesNothing) {
    ScanOf("/data");
    view.RescanRequired(true);
    const int scansBefore = scans;
    view.DrillDown("sub");
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], (Message{kRefusal, platform::mb::kOkOnly | platform::mb::kExclamation,
                                      "Dunmere Analyst"}));
    EXPECT_EQ(NamesAndParents(view), kDataRows);
    EXPECT_EQ(scans, scansBefore);
    EXPECT_TRUE(view.RescanRequired());
    EXPECT_FALSE(view.StatusPanelVisible());
    // The next completed scan lifts the refusal.
    ScanOf("/data");
    view.DrillDown("sub");
    EXPECT_EQ(NamesAndParents(view), kSubRows);
    EXPECT_EQ(host.boxes.size(), 1u);
}

TEST_F(NavigationTest, GoUpBelowTheDriveRootScansTheParentWithoutAsking) {
    ScanOf("/data/sub/deep");
    view.GoUp();
    EXPECT_EQ(NamesAndParents(view), kSubRows);
    view.GoUp();
    EXPECT_EQ(NamesAndParents(view), kDataRows);
    EXPECT_EQ(view.lblFolder(), "Folder: data");
    EXPECT_FALSE(view.StatusPanelVisible());
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(NavigationTest, GoUpToTheDriveRootAsksFirst) {
    ScanOf("/data");
    const int scansBefore = scans;
    host.answer = platform::mb::kNo;
    view.GoUp();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0], kFullDriveQuestion);
    EXPECT_EQ(NamesAndParents(view), kDataRows);  // No: the report stays as it was
    EXPECT_EQ(view.lblFolder(), "Folder: data");
    EXPECT_EQ(scans, scansBefore);
    EXPECT_FALSE(view.StatusPanelVisible());

    host.answer = platform::mb::kYes;
    view.GoUp();
    ASSERT_EQ(host.boxes.size(), 2u);
    EXPECT_EQ(host.boxes[1], kFullDriveQuestion);
    EXPECT_EQ(NamesAndParents(view), kRootRows);
    EXPECT_FALSE(view.StatusPanelVisible());
    // The root report keeps its separator: entering "data" scans /data.
    view.DrillDown("data");
    EXPECT_EQ(NamesAndParents(view), kDataRows);
}

TEST_F(NavigationTest, GoUpAtTheRootOrWithoutRowsDoesNothing) {
    ScanOf("/");
    const int scansBefore = scans;
    view.GoUp();  // the root of the file system has nothing above it
    EXPECT_EQ(NamesAndParents(view), kRootRows);
    EXPECT_FALSE(view.StatusPanelVisible());

    ScanOf("/data/notes");  // an empty folder: no first row to start from
    ASSERT_EQ(view.ReportList().RowCount(), 0u);
    const int scansThen = scans;
    view.Reset();
    view.GoUp();
    EXPECT_TRUE(view.StatusPanelVisible());
    EXPECT_EQ(scans, scansThen);
    EXPECT_EQ(scansThen, scansBefore + 1);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(NavigationTest, NavigationRequestedDuringAScanIsIgnored) {
    view.RescanRequired(true);  // a drill-down reaching the refusal would show a message
    int requests = 0;
    host.onEvents = [&] {
        if (view.IsScanning()) {
            ++requests;
            view.DrillDown("sub");
            view.GoUp();
        }
    };
    ScanOf("/data");
    EXPECT_GT(requests, 0);
    EXPECT_EQ(NamesAndParents(view), kDataRows);
    EXPECT_EQ(view.lblFolder(), "Folder: data");
    EXPECT_EQ(view.lvFolderReport().Cell(0, 1), "3");  // sub, sub/deep and notes, counted once
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_EQ(scans, 1);

    // The drill-down's own scan is not entered again either.
    view.DrillDown("sub");
    EXPECT_EQ(NamesAndParents(view), kSubRows);
    EXPECT_EQ(scans, 2);
}

// Rows as a filtered search or a loaded report leaves them: any folder, any depth.
void AddRow(quillet::ReportTable& table, const std::string& name, const std::string& type,
            const std::string& parent) {
    const std::size_t row = table.AddRow("", name);
    table.SetCell(row, kTypeColumn, type);
    table.SetCell(row, kParentColumn, parent);
}

TEST_F(NavigationTest, GoUpStartsFromTheFirstRowsFolderWhereverItLies) {
    ScanOf("/data");
    view.ReportList().ClearRows();
    AddRow(view.ReportList(), "y.bin", "bin type", "/data/sub/deep");
    AddRow(view.ReportList(), "a.txt", "txt type", "/data");
    view.RescanRequired(true);  // a loaded report: going up still works
    view.GoUp();
    EXPECT_EQ(NamesAndParents(view), kSubRows);
    EXPECT_FALSE(view.RescanRequired());
    EXPECT_TRUE(host.boxes.empty());

    // A first row at the root itself: nothing happens.
    view.ReportList().ClearRows();
    AddRow(view.ReportList(), "top.txt", "txt type", "/");
    const int scansBefore = scans;
    view.GoUp();
    EXPECT_EQ(scans, scansBefore);
    EXPECT_EQ(NamesAndParents(view), (Rows{{"top.txt", "/"}}));
}

TEST_F(NavigationTest, RowsBeyondSixteenBitPositionsAreFound) {
    ScanOf("/data");
    quillet::ReportTable& table = view.ReportList();
    table.ClearRows();
    for (int i = 0; i < 40000; ++i) {
        AddRow(table, "f" + std::to_string(i), "bin type", "/data");
    }
    AddRow(table, "sub", "File Folder", "/data");
    view.DrillDown("sub");
    EXPECT_EQ(NamesAndParents(view), kSubRows);
}

TEST_F(NavigationTest, ADrillDownWhoseScanFailsEndsWithThePanelHidden) {
    ScanOf("/data");
    AddRow(view.ReportList(), "gone", "File Folder", "/data");  // removed since the scan
    view.DrillDown("gone");
    ASSERT_TRUE(view.LastScanError().has_value());
    EXPECT_EQ(view.LastScanError()->Number(), platform::errnum::kPathNotFound);
    EXPECT_FALSE(view.StatusPanelVisible());
    // The report shows the folder the failed scan was given; going up returns to /data.
    view.ReportList().ClearRows();
    AddRow(view.ReportList(), "x", "bin type", "/data/gone");
    view.GoUp();
    EXPECT_EQ(NamesAndParents(view), kDataRows);
    EXPECT_FALSE(view.LastScanError().has_value());
}

TEST_F(NavigationTest, ColumnClicksThroughTheControlReverseTheDirection) {
    tree.AddFile(data, "b.txt", 999 * 1024);
    tree.AddFile(data, "c.txt", 1024 * 1024);
    ScanOf("/data");
    auto names = [&] {
        std::vector<std::string> order;
        for (std::size_t r = 0; r < view.ReportList().RowCount(); ++r) {
            order.emplace_back(view.ReportList().Text(r));
        }
        return order;
    };
    // Size: 1,024 KB before 999 KB as numbers, largest first on the first click.
    view.SortByColumn(view.ReportList(), 5);
    EXPECT_EQ(names(), (std::vector<std::string>{"c.txt", "b.txt", "a.txt", "sub", "notes"}));
    EXPECT_EQ(view.ReportList().Order(), quillet::SortOrder::Descending);
    view.SortByColumn(view.ReportList(), 5);
    EXPECT_EQ(names(), (std::vector<std::string>{"sub", "notes", "a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(view.ReportList().Order(), quillet::SortOrder::Ascending);
    view.SortByColumn(view.ReportList(), 1);  // another column: the direction reverses again
    EXPECT_EQ(names(), (std::vector<std::string>{"sub", "notes", "c.txt", "b.txt", "a.txt"}));
    for (std::size_t r = 0; r < view.ReportList().RowCount(); ++r) {
        EXPECT_EQ(view.ReportList().Cell(r, 14), "");
    }
    // A column outside the report is refused and changes nothing.
    EXPECT_THROW(view.SortByColumn(view.ReportList(), 15), platform::Error);
    EXPECT_EQ(view.ReportList().Order(), quillet::SortOrder::Descending);
}

// On a real folder tree below the temporary folder (never its root): down and up again.
TEST(NavigationRealTreeTest, DrillDownAndGoUpOnDisk) {
    dunmere::testing::TempTree temp("dunmere-nav");
    const std::string top = temp.Folder("tree");
    temp.Folder("tree/inner/leaf");
    temp.WriteFile("tree/inner/file.dat", "12345");
    temp.WriteFile("tree/top.dat", "1");

    RecordingHost host;
    platform::SetHost(&host);
    platform::SetConventions(platform::UsEnglishConventions());
    {
        ReportView view;
        view.BuildView();
        view.ExecuteScan(top);
        view.DrillDown("inner");
        Rows rows = NamesAndParents(view);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (Rows{{"file.dat", top + "/inner"}, {"leaf", top + "/inner"}}));
        EXPECT_EQ(view.lblFolder(), "Folder: inner");
        view.GoUp();
        rows = NamesAndParents(view);
        std::sort(rows.begin(), rows.end());
        EXPECT_EQ(rows, (Rows{{"inner", top}, {"top.dat", top}}));
        EXPECT_FALSE(view.StatusPanelVisible());
        EXPECT_TRUE(host.boxes.empty());
    }
    platform::SetHost(nullptr);
}

}  // namespace
