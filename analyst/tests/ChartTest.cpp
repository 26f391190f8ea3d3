// The result chart: hidden until a report exists, one slice per report row with the row's size in
// KB and its name, the title, a click on a folder's slice drilling down, Cancel Scan emptying it,
// and at most 100 slices for a long report.

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>

#include "analyst/frmMain.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"

namespace {

using namespace analyst_test;

// Adds a window that has already scanned a folder, and a plain copy of the chart's slices that
// tests can compare with the report's rows.
class ChartTest : public WindowTest {
  protected:
    // Uses EXPECT because gtest's ASSERT macros need a function returning void. The tests read the
    // report straight after this returns, so they rely on the scan command finishing its work
    // before it returns.
    std::unique_ptr<frmMain> ScannedWindow(const fs::path& folder) {
        auto window = NewWindow();
        EXPECT_TRUE(window->SelectFolder(QString::fromStdString(folder.string())));
        window->OnCommandBarCommand(frmMain::cmdScan);
        return window;
    }

    // Copies label and value in series order, so an index into the result is also the slice number
    // that ChartRowOfSlice takes, and the copy outlives a rebuild of the chart.
    static std::vector<std::pair<std::string, double>> Slices(frmMain& window) {
        std::vector<std::pair<std::string, double>> slices;
        for (QPieSlice* slice : window.ChartSeries()->slices()) {
            slices.emplace_back(slice->label().toStdString(), slice->value());
        }
        return slices;
    }
};

TEST_F(ChartTest, ThreeFoldersGiveThreeSlicesOfTheirSizesInKB) {
    const fs::path tree = Root() / "three";
    WriteFile(tree / "large" / "a.bin", 1024 * 1024);
    WriteFile(tree / "medium" / "b.bin", 13 * 1024);
    fs::create_directories(tree / "none");
    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    // isHidden asks about the widget's own state, while isVisible would also depend on its parent
    // windows being shown.
    EXPECT_TRUE(window->chtGraph->isHidden()) << "hidden until a report exists";
    window->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_TRUE(!window->chtGraph->isHidden());

    // In the report's order, whatever it is.
    const quillet::ReportTable& list = window->Report().ReportList();
    ASSERT_EQ(list.RowCount(), 3u);
    // Sizes are looked up by name because the row order is left open: 1024 * 1024 bytes are 1024
    // KB, 13 * 1024 are 13 KB, and the empty folder still gets a slice of value 0.
    std::map<std::string, double> expected = {{"large", 1024}, {"medium", 13}, {"none", 0}};
    const auto slices = Slices(*window);
    ASSERT_EQ(slices.size(), 3u);
    for (std::size_t row = 0; row < 3; ++row) {
        EXPECT_EQ(slices[row].first, std::string(list.Text(row)));
        EXPECT_EQ(slices[row].second, expected[slices[row].first]) << slices[row].first;
        EXPECT_EQ(window->ChartRowOfSlice(static_cast<int>(row)), static_cast<int>(row));
    }
    EXPECT_EQ(window->chtGraph->chart()->title().toStdString(), "Scan of: " + tree.string());
}

TEST_F(ChartTest, OneRowGivesOneSlice) {
    const fs::path tree = Root() / "one";
    WriteFile(tree / "only.txt", 3000);
    auto window = ScannedWindow(tree);
    // 3000 bytes are about 2.93 KB; the slice is expected to hold 3, so the chart carries whole
    // kilobytes.
    EXPECT_EQ(Slices(*window), (std::vector<std::pair<std::string, double>>{{"only.txt", 3}}));
}

TEST_F(ChartTest, ClickOnAFolderSliceDrillsDownAndComesBackToTheGraph) {
    const fs::path tree = Root() / "click";
    WriteFile(tree / "folder" / "inner1.bin", 4096);
    WriteFile(tree / "folder" / "inner2.bin", 8192);
    WriteFile(tree / "file.bin", 2048);
    auto window = ScannedWindow(tree);
    window->SelectTab(3);
    ASSERT_EQ(window->CurrentTab(), 3);
    // The reference is taken once and read again after the drill-down, so it relies on the report
    // refilling the same table object.
    const quillet::ReportTable& list = window->Report().ReportList();

    // A file's slice does nothing.
    int fileSlice = -1;
    int folderSlice = -1;
    // Finds one slice of each kind through the slice's row and its type cell, since neither the
    // order of the rows nor that of the slices is assumed.
    for (int slice = 0; slice < window->ChartSeries()->count(); ++slice) {
        const auto row = static_cast<std::size_t>(window->ChartRowOfSlice(slice));
        (list.Cell(row, quillet::kTypeColumn) == "File Folder" ? folderSlice : fileSlice) = slice;
    }
    ASSERT_GE(fileSlice, 0);
    ASSERT_GE(folderSlice, 0);
    emit window->ChartSeries()->slices()[fileSlice]->clicked();
    EXPECT_EQ(list.RowCount(), 2u);

    emit window->ChartSeries()->slices()[folderSlice]->clicked();
    EXPECT_EQ(window->CurrentTab(), 3);
    ASSERT_EQ(list.RowCount(), 2u);
    const auto slices = Slices(*window);
    // The folder also holds two entries, so names and sizes show that the level changed: 4096
    // bytes give 4 and 8192 give 8. The map makes the comparison independent of order.
    std::map<std::string, double> values(slices.begin(), slices.end());
    EXPECT_EQ(values, (std::map<std::string, double>{{"inner1.bin", 4}, {"inner2.bin", 8}}));

    // A negative series is a click beside the slices.
    window->OnChartPointClick(-1, 0);
    EXPECT_EQ(list.RowCount(), 2u);
}

TEST_F(ChartTest, CancelScanLeavesAnEmptyVisibleChart) {
    const fs::path tree = Root() / "cancel";
    WriteFile(tree / "a" / "x.bin", 4096);
    auto window = ScannedWindow(tree);
    // The first scan must have left a slice, or the count of 0 after the cancelled second scan
    // would prove nothing.
    ASSERT_EQ(window->ChartSeries()->count(), 1);
    host.onEvents = [&] {
        host.onEvents = nullptr;
        window->OnCommandBarCommand(frmMain::cmdCancelScan);
    };
    window->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_TRUE(!window->chtGraph->isHidden());
    EXPECT_EQ(window->ChartSeries()->count(), 0);

    // A scan cancelled before any report shows the empty chart as well.
    auto fresh = NewWindow();
    // This window has had no report, so its chart starts out hidden; the cancelled scan itself has
    // to bring it up.
    ASSERT_TRUE(fresh->SelectFolder(QString::fromStdString(tree.string())));
    host.onEvents = [&] {
        host.onEvents = nullptr;
        fresh->OnCommandBarCommand(frmMain::cmdCancelScan);
    };
    fresh->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_TRUE(!fresh->chtGraph->isHidden());
    EXPECT_EQ(fresh->ChartSeries()->count(), 0);
}

TEST_F(ChartTest, ALongReportShowsItsLargestRowsAndOneSliceForTheRest) {
    const fs::path tree = Root() / "long";
    constexpr int kFiles = 250;
    // 37 and 250 have no common factor, so the 250 values of i give 250 different names: i = 0
    // writes f0 with 1 KB, i = 1 writes f37 with 2 KB, i = 7 writes f9 with 8 KB.
    for (int i = 0; i < kFiles; ++i) {
        // Sizes 1 KB .. 250 KB, in a shuffled order of names.
        WriteFile(tree / ("f" + std::to_string((i * 37) % kFiles) + ".bin"),
                  static_cast<std::uintmax_t>(i + 1) * 1024);
    }
    auto window = ScannedWindow(tree);
    const quillet::ReportTable& list = window->Report().ReportList();
    ASSERT_EQ(list.RowCount(), static_cast<std::size_t>(kFiles));
    const auto slices = Slices(*window);
    // 99 rows keep a slice of their own and the hundredth gathers the others: 250 - 99 = 151
    // items, which are the sizes 1 to 151 KB.
    ASSERT_EQ(slices.size(), 100u);
    EXPECT_EQ(slices.back().first, "Other (151 items)");
    double rest = 0;
    for (int kb = 1; kb <= 151; ++kb) {
        rest += kb;
    }
    // The sum of 1 to 151 is 151 * 152 / 2 = 11476 KB.
    EXPECT_EQ(slices.back().second, rest);
    // The gathered slice stands for no single row, so it maps to -1 and a click on it has nothing
    // to open.
    EXPECT_EQ(window->ChartRowOfSlice(99), -1);
    // The 99 own slices: the rows of 152 KB and more, in list order, each mapped to its row.
    int previous = -1;
    for (int slice = 0; slice < 99; ++slice) {
        const int row = window->ChartRowOfSlice(slice);
        EXPECT_GT(row, previous);
        previous = row;
        EXPECT_GE(slices[static_cast<std::size_t>(slice)].second, 152);
        EXPECT_EQ(slices[static_cast<std::size_t>(slice)].first,
                  std::string(list.Text(static_cast<std::size_t>(row))));
    }
    // A click on the rest does nothing.
    window->SelectTab(3);
    emit window->ChartSeries()->slices()[99]->clicked();
    EXPECT_EQ(list.RowCount(), static_cast<std::size_t>(kFiles));
}

}  // namespace
