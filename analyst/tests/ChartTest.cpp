// The result chart: hidden until a report exists, one slice per report row with the row's size in
// KB and its name, the title, a click on a folder's slice drilling down, Cancel Scan emptying it,
// and at most 100 slices for a long report.

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtTest/QTest>

#include <cmath>

#include "analyst/frmMain.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"

namespace {

using namespace analyst_test;

// Builds small file trees under Root(), scans them in a main window and holds the pie series
// against the report table next to it. Slices are read by index, and ChartRowOfSlice leads from a
// slice index back to the report row it was made from. The scan command is expected to be finished
// when it returns, so the tests read chart and report straight after it. A scan is cancelled
// through the host's event hook, which runs in the middle of the scan. Clicks are mostly emitted
// as slice signals; the hover test lays the window out and sends mouse events to computed points.
class ChartTest : public WindowTest {
  protected:
    // Uses EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
    // function that returns the window. A folder that is refused is therefore recorded as a
    // failure and the scan command is still sent.
    std::unique_ptr<frmMain> ScannedWindow(const fs::path& folder) {
        auto window = NewWindow();
        EXPECT_TRUE(window->SelectFolder(QString::fromStdString(folder.string())));
        window->OnCommandBarCommand(frmMain::cmdScan);
        return window;
    }

    // Copies labels and values in series order, so a result stays valid when a later drill-down or
    // scan fills the series again. Position i in the result is the slice index that
    // ChartRowOfSlice takes.
    static std::vector<std::pair<std::string, double>> Slices(frmMain& window) {
        std::vector<std::pair<std::string, double>> slices;
        for (QPieSlice* slice : window.ChartSeries()->slices()) {
            slices.emplace_back(slice->label().toStdString(), slice->value());
        }
        return slices;
    }
};

// The sizes are whole kilobytes: 1024 * 1024 bytes give a slice of 1024, 13 * 1024 give 13. The
// empty folder has a size of 0 and must still get its own slice, so that slice and row numbers
// stay the same.
TEST_F(ChartTest, ThreeFoldersGiveThreeSlicesOfTheirSizesInKB) {
    const fs::path tree = Root() / "three";
    WriteFile(tree / "large" / "a.bin", 1024 * 1024);
    WriteFile(tree / "medium" / "b.bin", 13 * 1024);
    fs::create_directories(tree / "none");
    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    EXPECT_TRUE(window->chtGraph->isHidden()) << "hidden until a report exists";
    window->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_TRUE(!window->chtGraph->isHidden());

    // In the report's order, whatever it is.
    const quillet::ReportTable& list = window->Report().ReportList();
    ASSERT_EQ(list.RowCount(), 3u);
    // Keyed by name, so the check holds whichever order the report puts its rows in.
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
    // 3000 bytes are 2.93 KB; the slice carries the rounded 3, not the fraction.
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
    const quillet::ReportTable& list = window->Report().ReportList();

    // A file's slice does nothing.
    int fileSlice = -1;
    // Both indexes start at -1, so the two ASSERT_GE checks below stop the test before a missing
    // slice is used as an index.
    int folderSlice = -1;
    for (int slice = 0; slice < window->ChartSeries()->count(); ++slice) {
        // A slice knows its label and value but not its type, so the row is looked up first and
        // the type column of that row tells folder from file.
        const auto row = static_cast<std::size_t>(window->ChartRowOfSlice(slice));
        (list.Cell(row, quillet::kTypeColumn) == "File Folder" ? folderSlice : fileSlice) = slice;
    }
    ASSERT_GE(fileSlice, 0);
    ASSERT_GE(folderSlice, 0);
    emit window->ChartSeries()->slices()[fileSlice]->clicked();
    EXPECT_EQ(list.RowCount(), 2u);

    // The row count is 2 before and after this click, since the tree's top and "folder" both hold
    // two entries. The names and values compared below are what prove the drill-down: 4096 bytes
    // give 4 and 8192 give 8.
    emit window->ChartSeries()->slices()[folderSlice]->clicked();
    EXPECT_EQ(window->CurrentTab(), 3);
    ASSERT_EQ(list.RowCount(), 2u);
    const auto slices = Slices(*window);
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
    ASSERT_EQ(window->ChartSeries()->count(), 1);
    // The hook runs while the scan handles events, which is how a cancel reaches a scan that has
    // not returned yet. It clears itself first, so the cancel is sent once.
    host.onEvents = [&] {
        host.onEvents = nullptr;
        window->OnCommandBarCommand(frmMain::cmdCancelScan);
    };
    // The earlier scan left one slice, for folder "a". Cancelling this one must remove it, so that
    // the chart does not show an old result beside a cancelled scan.
    window->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_TRUE(!window->chtGraph->isHidden());
    EXPECT_EQ(window->ChartSeries()->count(), 0);

    // A scan cancelled before any report shows the empty chart as well.
    auto fresh = NewWindow();
    // This window has had no report, so its chart starts hidden; the cancel has to show it as well
    // as leave it empty.
    ASSERT_TRUE(fresh->SelectFolder(QString::fromStdString(tree.string())));
    host.onEvents = [&] {
        host.onEvents = nullptr;
        fresh->OnCommandBarCommand(frmMain::cmdCancelScan);
    };
    fresh->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_TRUE(!fresh->chtGraph->isHidden());
    EXPECT_EQ(fresh->ChartSeries()->count(), 0);
    // The empty chart says why: the cancel text, as the status bar does.
    EXPECT_EQ(window->ChartEmptyText(), window->StatusText());
    EXPECT_TRUE(window->ChartEmptyText().endsWith("cancelled."))
        << window->StatusText().toStdString();
    EXPECT_EQ(fresh->ChartEmptyText(), fresh->StatusText());
    // A report without rows: "No data"; one with rows: nothing.
    const fs::path empty = Root() / "empty";
    fs::create_directories(empty);
    auto none = ScannedWindow(empty);
    EXPECT_EQ(none->ChartEmptyText(), "No data");
    auto some = ScannedWindow(tree);
    EXPECT_EQ(some->ChartEmptyText(), "");
}

// The pointer over a slice pulls that slice out, also after a click on a slice drilled down and
// the chart was filled again under the pointer.
TEST_F(ChartTest, HoverPullsOutTheSliceUnderThePointerAfterADrillDown) {
    // The top level has "folder" with 100 KB and "other.bin" with 30 KB, so the folder's slice
    // spans about 277 of 360 degrees. After the drill-down the files of 40, 30, 20 and 10 KB span
    // 144, 108, 72 and 36 degrees, wide enough for a pointer to hit.
    const fs::path tree = Root() / "hover";
    WriteFile(tree / "folder" / "a.bin", 40 * 1024);
    WriteFile(tree / "folder" / "b.bin", 30 * 1024);
    WriteFile(tree / "folder" / "c.bin", 20 * 1024);
    WriteFile(tree / "folder" / "d.bin", 10 * 1024);
    WriteFile(tree / "other.bin", 30 * 1024);
    auto window = ScannedWindow(tree);
    window->resize(1000, 700);
    window->show();
    window->SelectTab(3);
    // The events have to run before any geometry is read, because the plot area gets its final
    // size from the layout.
    QCoreApplication::processEvents();
    QChartView* view = window->chtGraph;
    // The middle of slice `index`, in the view's viewport.
    auto middleOf = [&](int index) {
        // Looks up the series and its slice on each call, as the drill-down fills the chart again
        // and slice pointers kept from before would not be the ones on screen.
        QPieSeries* series = window->ChartSeries();
        QPieSlice* slice = series->slices()[index];
        const QRectF area = view->chart()->plotArea();
        // The series' position and size are fractions of the plot area: 0.5 is the middle, and
        // pieSize is the diameter as a part of the shorter side, hence the division by 2 for the
        // radius below.
        const QPointF centre(area.left() + area.width() * series->horizontalPosition(),
                             area.top() + area.height() * series->verticalPosition());
        const double radius = std::min(area.width(), area.height()) * series->pieSize() / 2;
        // Qt Charts counts pie angles in degrees, clockwise from twelve o'clock. That is why x
        // takes the sine and y subtracts the cosine: a slice from 0 to 180 has its middle at 90,
        // which lies straight to the right of the centre.
        const double angle =
            (slice->startAngle() + slice->angleSpan() / 2) * 3.14159265358979 / 180;
        const QPointF at(centre.x() + 0.5 * radius * std::sin(angle),
                         centre.y() - 0.5 * radius * std::cos(angle));
        // The point is in chart coordinates, while the mouse functions want viewport pixels, so it
        // passes through the scene.
        return view->mapFromScene(view->chart()->mapToScene(at));
    };
    // Collects the names of all slices that are pulled out, so a slice that failed to go back in
    // shows up as a second name.
    auto exploded = [&] {
        std::vector<std::string> names;
        for (QPieSlice* slice : window->ChartSeries()->slices()) {
            if (slice->isExploded()) {
                names.push_back(slice->label().toStdString());
            }
        }
        return names;
    };
    int folder = -1;
    for (int i = 0; i < window->ChartSeries()->count(); ++i) {
        if (window->ChartSeries()->slices()[i]->label() == "folder") {
            folder = i;
        }
    }
    ASSERT_GE(folder, 0);
    const QPoint click = middleOf(folder);
    QTest::mouseMove(view->viewport(), click);
    QCoreApplication::processEvents();
    EXPECT_EQ(exploded(), std::vector<std::string>{"folder"});
    // The click lands where the pointer already is. The chart is then filled again below a pointer
    // that has not moved, which is the state the loop over the new slices starts from.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, click);
    QCoreApplication::processEvents();
    ASSERT_EQ(window->Report().ReportList().RowCount(), 4u) << "drilled down into the folder";
    ASSERT_EQ(window->CurrentTab(), 3);
    for (int i = 0; i < window->ChartSeries()->count(); ++i) {
        QTest::mouseMove(view->viewport(), middleOf(i));
        QCoreApplication::processEvents();
        EXPECT_EQ(
            exploded(),
            std::vector<std::string>{window->ChartSeries()->slices()[i]->label().toStdString()})
            << "over slice " << i;
    }
}

TEST_F(ChartTest, ALongReportShowsItsLargestRowsAndOneSliceForTheRest) {
    const fs::path tree = Root() / "long";
    constexpr int kFiles = 250;
    // 37 and 250 have no common factor, so (i * 37) % 250 gives 250 different names. For example i
    // = 1 writes f37.bin with 2 KB and i = 7 writes f9.bin with 8 KB.
    for (int i = 0; i < kFiles; ++i) {
        // Sizes 1 KB .. 250 KB, in a shuffled order of names.
        WriteFile(tree / ("f" + std::to_string((i * 37) % kFiles) + ".bin"),
                  static_cast<std::uintmax_t>(i + 1) * 1024);
    }
    auto window = ScannedWindow(tree);
    const quillet::ReportTable& list = window->Report().ReportList();
    ASSERT_EQ(list.RowCount(), static_cast<std::size_t>(kFiles));
    const auto slices = Slices(*window);
    // 99 rows keep a slice of their own and the last slice stands for the other 250 - 99 = 151.
    ASSERT_EQ(slices.size(), 100u);
    EXPECT_EQ(slices.back().first, "Other (151 items)");
    // The rest are the files of 1 to 151 KB, together 151 * 152 / 2 = 11476 KB.
    double rest = 0;
    for (int kb = 1; kb <= 151; ++kb) {
        rest += kb;
    }
    EXPECT_EQ(slices.back().second, rest);
    // The collected slice belongs to no single row, so it maps to -1 and a click on it has nothing
    // to open.
    EXPECT_EQ(window->ChartRowOfSlice(99), -1);
    // The 99 own slices: the rows of 152 KB and more, in list order, each mapped to its row.
    int previous = -1;
    // Strictly rising row numbers show two things at once: the slices follow the list and not
    // their size, and no row is used twice. The smallest row with its own slice is 250 - 98 = 152
    // KB.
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
