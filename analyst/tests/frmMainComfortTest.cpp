// The main window's comforts beyond the described window: the shortcuts shown in the menus, the
// size unit, the settings remembered between starts (round trip, damaged and out-of-range values),
// the cluster size of the selected folder's disk, and the chart's palette.

#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtCore/QSettings>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QGraphicsSimpleTextItem>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableView>

#include "analyst/ChartPalette.h"
#include "analyst/FolderTree.h"
#include "analyst/StoredSettings.h"
#include "analyst/Twips.h"
#include "analyst/frmMain.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "platform/BlockSize.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

using namespace analyst_test;

// Drives a real main window over a small tree on disk and checks what its controls, menus, chart
// and stored settings show. Scanned() gives a window with a finished scan. The tests of remembered
// settings close one window, or write to Store() directly, and then build another that must read
// the same store. Some tests hook host.onEvents to act in the middle of a scan.
class ComfortTest : public WindowTest {
  protected:
    // The base set-up comes first, before Root() is asked where the tree goes. The sizes differ
    // widely on purpose: "large" holds 5 * 1024 * 1024 = 5,242,880 bytes, shown as 5,120 KB or
    // 5.00 MiB, and b.txt 3,000 bytes, so the order by size and the large share of the chart are
    // beyond doubt.
    void SetUp() override {
        WindowTest::SetUp();
        tree = Root() / "tree";
        WriteFile(tree / "large" / "a.bin", 5 * 1024 * 1024);
        WriteFile(tree / "b.txt", 3000);
    }
    // Gives a window whose scan of the tree is over: the callers read the report right after this
    // returns. The selection is checked with EXPECT_TRUE because the ASSERT macros return without
    // a value and do not compile in a function that returns one.
    std::unique_ptr<frmMain> Scanned() {
        auto window = NewWindow();
        EXPECT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
        window->OnCommandBarCommand(frmMain::cmdScan);
        return window;
    }
    // Opens the settings by organisation and application name, which must be the names the window
    // uses, or the tests would write and read a store the window does not know. QSettings cannot
    // be copied; returning it by value works because the temporary is built in place.
    static QSettings Store() { return QSettings("Dunmere Analyst", "Dunmere Analyst"); }

    fs::path tree;
};

TEST_F(ComfortTest, StandardShortcutsAreShownInTheMenus) {
    auto window = NewWindow();
    struct Case {
        QAction* item;
        const char* keys;
    };
    // One row for each menu item with its main shortcut. The keys are compared in the portable
    // text form, the default of toString(), so the expected strings do not depend on the
    // platform's own key names.
    for (const Case& c :
         {Case{window->mnuFileOpen, "Ctrl+O"}, Case{window->mnuFileSave, "Ctrl+S"},
          Case{window->mnuFileSaveAs, "Ctrl+Shift+S"}, Case{window->mnuFilePrint, "Ctrl+P"},
          Case{window->mnuFileExit, "Ctrl+Q"}, Case{window->mnuFileClose, "Ctrl+W"},
          Case{window->mnuToolsScan, "F5"}, Case{window->mnuToolsCancelScan, "Esc"},
          Case{window->mnuToolsGoUp, "Alt+Up"}, Case{window->mnuHelpContents, "F1"}}) {
        // Stops the test at a missing item, as the next line dereferences it.
        ASSERT_NE(c.item, nullptr) << c.keys;
        EXPECT_EQ(c.item->shortcut().toString().toStdString(), c.keys)
            << c.item->text().toStdString();
    }
    // shortcut() gives just the first key of an item, Alt+Up here, so the second one, Backspace,
    // is looked for in the whole list.
    EXPECT_TRUE(window->mnuToolsGoUp->shortcuts().contains(QKeySequence(Qt::Key_Backspace)));
    EXPECT_FALSE(window->mnuToolsCancelScan->isEnabled()) << "only while a scan runs";
}

TEST_F(ComfortTest, EscCancelsARunningScanAndF5Scans) {
    auto window = NewWindow();
    window->show();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    bool enabledDuringScan = false;
    // Runs from the host's event processing while the scan is under way. The flag is both the
    // result and the latch: once the item was found enabled and triggered, later events leave it
    // alone; while it is found disabled, the next event looks again.
    host.onEvents = [&] {
        if (window->Report().IsScanning() && !enabledDuringScan) {
            enabledDuringScan = window->mnuToolsCancelScan->isEnabled();
            window->mnuToolsCancelScan->trigger();
        }
    };
    window->mnuToolsScan->trigger();  // F5
    // The handler refers to locals of this test, and the host belongs to the fixture, so it is
    // taken away before those locals are gone.
    host.onEvents = nullptr;
    EXPECT_TRUE(enabledDuringScan);
    EXPECT_FALSE(window->mnuViewDriveReport->isEnabled()) << "the scan-cancelled state";
    EXPECT_FALSE(window->mnuToolsCancelScan->isEnabled());
}

TEST_F(ComfortTest, SizeUnitItemsSwitchTheReportsDisplay) {
    auto window = Scanned();
    ASSERT_NE(window->mnuViewSizesKB, nullptr);
    EXPECT_TRUE(window->mnuViewSizesKB->isChecked());
    EXPECT_FALSE(window->mnuViewSizesReadable->isChecked());
    // The size is read in two places: the model gives what the table on screen displays, the
    // ReportTable holds the report's own cell text. The unit may change the first but not the
    // second.
    QAbstractItemModel* model = window->ReportControl().lvFiles()->model();
    const quillet::ReportTable& list = window->Report().ReportList();
    // The row is found by its name, so the test does not rest on the order of the rows; -1 stands
    // for not found and is stopped by the assertion before it is used as an index.
    int large = -1;
    for (std::size_t row = 0; row < list.RowCount(); ++row) {
        if (list.Text(row) == "large") {
            large = static_cast<int>(row);
        }
    }
    ASSERT_GE(large, 0);
    EXPECT_EQ(model->index(large, quillet::kSizeColumn).data().toString(), "5,120 KB");
    window->mnuViewSizesReadable->trigger();
    EXPECT_TRUE(window->mnuViewSizesReadable->isChecked());
    EXPECT_FALSE(window->mnuViewSizesKB->isChecked());
    // 5,242,880 bytes are 5,120 KB and, divided by 1024 once more, 5.00 MiB.
    EXPECT_EQ(model->index(large, quillet::kSizeColumn).data().toString(), "5.00 MiB");
    // The report's own cell keeps its KB text: the switch changes the display, not the data.
    EXPECT_EQ(list.Cell(static_cast<std::size_t>(large), quillet::kSizeColumn), "5,120 KB");
    window->mnuViewSizesKB->trigger();
    EXPECT_EQ(model->index(large, quillet::kSizeColumn).data().toString(), "5,120 KB");
}

// Sets values in a first window that differ from the ones a fresh window starts with, closes it,
// and looks for them in a second one. The first window lives in its own block, so it is closed and
// destroyed before the second is built.
TEST_F(ComfortTest, SettingsComeBackAtTheNextStart) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Kept outside the block, as the order chosen by the sort must still be known after the first
    // window is gone.
    bool descending = false;
    {
        auto window = Scanned();
        window->show();
        // A place and size that fit well inside the screen, so that the next start has no reason
        // to move or shrink the window.
        window->setGeometry(screen.x() + 40, screen.y() + 30, screen.width() * 3 / 4,
                            screen.height() * 3 / 4);
        window->cboSearchTypes->setCurrentText("Search by file size");
        window->cboSizeOp->setCurrentText("at most");
        window->txtSize->setText("42");
        window->cboDateType->setCurrentText("Last Modified");
        window->optMonths->setChecked(true);
        window->txtMonths->setText("7");
        window->cboPercentage->setCurrentText("at most");
        window->txtPercentage->setText("3.5");
        window->txtStartDate->setDate(QDate(2024, 2, 29));
        window->cboClusterSize->setCurrentIndex(4);  // as the user's pick
        // setCurrentIndex() does not emit activated(), which Qt keeps for a pick by the user. It
        // is emitted by hand here so that the window counts the size as chosen.
        emit window->cboClusterSize->activated(4);
        window->lstFields->item(3)->setCheckState(Qt::Checked);     // Files shown
        window->lstFields->item(11)->setCheckState(Qt::Unchecked);  // Accessed hidden
        window->Report().ReportList().SetColumnWidth(0, 3000);
        // The order that results from sorting by this column is read back on the next line rather
        // than assumed; the checks after the restart compare with what was read.
        window->Report().SortByColumn(window->Report().ReportList(), 5);  // by Size
        descending = window->Report().ReportList().Order() == quillet::SortOrder::Descending;
        window->mnuViewSizesReadable->trigger();
        window->SelectTab(3);
        window->close();
    }
    auto window = NewWindow();
    // Where it was; the frame is stored with it, which each platform draws its own way.
    EXPECT_NEAR(window->frameGeometry().x(), screen.x() + 40, 4);
    EXPECT_NEAR(window->frameGeometry().y(), screen.y() + 30, 4);
    EXPECT_NEAR(window->geometry().width(), screen.width() * 3 / 4, 2);
    EXPECT_NEAR(window->geometry().height(), screen.height() * 3 / 4, 2);
    EXPECT_EQ(window->cboSearchTypes->currentText(), "Search by file size");
    // The second window has not been shown, so isVisible() would be false whatever was restored.
    // isVisibleTo() tells whether the frame would appear once its ancestor does.
    EXPECT_TRUE(window->frFileSize->isVisibleTo(window->frScanOptions));
    EXPECT_EQ(window->cboSizeOp->currentText(), "at most");
    EXPECT_EQ(window->txtSize->text(), "42");
    EXPECT_EQ(window->cboDateType->currentText(), "Last Modified");
    EXPECT_TRUE(window->optMonths->isChecked());
    EXPECT_EQ(window->txtMonths->text(), "7");
    EXPECT_EQ(window->cboPercentage->currentText(), "at most");
    EXPECT_EQ(window->txtPercentage->text(), "3.5");
    EXPECT_EQ(window->txtStartDate->date(), QDate(2024, 2, 29));
    EXPECT_EQ(window->cboClusterSize->currentText(), "16 KB");
    // Entry 4 of the list is "16 KB", so the report must compute with 16 * 1024 = 16384 bytes, not
    // just show the label.
    EXPECT_EQ(window->Report().ClusterSize(), 16384);
    EXPECT_TRUE(window->ClusterSizeChosen());
    const quillet::ReportTable& list = window->Report().ReportList();
    EXPECT_EQ(list.Column(0).width, 3000);
    // A hidden column is one of width 0. Item 3 was checked and item 11 unchecked in the first
    // window, so Files must have a width here and Accessed none, with the check marks below in
    // agreement.
    EXPECT_GT(list.Column(quillet::kFilesColumn).width, 0);
    EXPECT_EQ(list.Column(quillet::kAccessedColumn).width, 0);
    EXPECT_EQ(window->lstFields->item(3)->checkState(), Qt::Checked);
    EXPECT_EQ(window->lstFields->item(11)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(window->mnuViewSizesReadable->isChecked());
    EXPECT_TRUE(window->ReportControl().ReadableSizes());
    EXPECT_EQ(window->SelectedFolderPath().toStdString(), tree.string()) << "the last folder";
    // The first window was closed on page 3, but a new window has no report to draw, so it opens
    // on page 1.
    EXPECT_EQ(window->CurrentTab(), 1) << "no report yet";
    // The next scan lists its rows in the order chosen and shows them on the Report page, though
    // the last session ended on the Graph page; Scan stays available there.
    window->cboSearchTypes->setCurrentText("Search by file type");
    window->OnCommandBarCommand(frmMain::cmdScan);
    // The two entries at the top of the tree, "large" and b.txt, make the two rows. The count is
    // asserted before row 0 is read.
    ASSERT_EQ(list.RowCount(), 2u);
    // By size, "large" with its 5 MiB comes first when descending and b.txt with 3,000 bytes when
    // ascending.
    EXPECT_EQ(list.Text(0), descending ? "large" : "b.txt");
    EXPECT_EQ(list.Order(),
              descending ? quillet::SortOrder::Descending : quillet::SortOrder::Ascending);
    EXPECT_EQ(window->CurrentTab(), 2);
    EXPECT_TRUE(window->mnuToolsScan->isEnabled());
}

// Follows the entry that is not a fixed size through three windows in turn: chosen in the first,
// found and replaced by a size in the second, and gone in the third. This shows that a stored size
// takes the place of the earlier choice instead of standing beside it.
TEST_F(ComfortTest, AsStoredOnDiskComesBackAtTheNextStart) {
    {
        auto window = NewWindow();
        // The entry is looked up by its text; findText() gives -1 when there is none, and the test
        // stops there.
        const int asStored = window->cboClusterSize->findText("As stored on disk");
        ASSERT_GE(asStored, 0);
        window->cboClusterSize->setCurrentIndex(asStored);  // as the user's pick
        emit window->cboClusterSize->activated(asStored);
        ASSERT_TRUE(window->Report().AllocationAsStored());
        window->close();
    }
    {
        auto window = NewWindow();
        EXPECT_EQ(window->cboClusterSize->currentText(), "As stored on disk");
        EXPECT_TRUE(window->Report().AllocationAsStored());
        EXPECT_TRUE(window->ClusterSizeChosen());
        // And back to a size: that comes back too.
        window->cboClusterSize->setCurrentIndex(1);
        emit window->cboClusterSize->activated(1);
        window->close();
    }
    auto window = NewWindow();
    EXPECT_EQ(window->cboClusterSize->currentText(), "2 KB");
    EXPECT_FALSE(window->Report().AllocationAsStored());
}

TEST_F(ComfortTest, DamagedOrOutOfRangeValuesAreIgnored) {
    {
        // The store lives in its own block: its destructor writes pending changes out before the
        // window that must read them is built.
        QSettings store = Store();
        store.beginGroup("Settings");
        // Values damaged in different ways: text where a number belongs, a negative or oversized
        // number, a name that is in no list, a list in place of a string, a thirteenth month,
        // three column widths instead of fourteen, a relative folder. "MainTop" is a plain number,
        // yet it cannot place the window while its companions are unusable.
        const std::pair<const char*, QVariant> damaged[] = {
            {"MainLeft", "left"},
            {"MainTop", "10"},
            {"MainWidth", "-5"},
            {"MainHeight", "99999999999"},
            {"MainMaximized", "2"},
            {"Splitter", "wide"},
            {"Page", "7"},
            {"SearchType", "Search by colour"},
            {"FileType", QStringList{"a", "b"}},
            {"SizeOperator", "roughly"},
            {"Size", "ten"},
            {"DateOption", "-1"},
            {"Months", "1e999x"},
            {"FromDate", "2024-13-45"},
            {"ClusterSize", "4000"},
            {"Columns", "1,2,3"},
            {"SortColumn", "15"},
            {"SortOrder", "0"},
            {"SizeUnit", "furlongs"},
            {"LastFolder", "relative/path"},
        };
        for (const auto& [key, value] : damaged) {
            store.setValue(key, value);
        }
    }
    auto window = NewWindow();  // starts, as without settings
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // With the stored size refused, the window takes its starting width of 90 percent of the
    // screen; on a screen 1600 wide that is 1440.
    EXPECT_EQ(window->geometry().width(), screen.width() * 90 / 100);
    EXPECT_FALSE(window->isMaximized());
    EXPECT_EQ(window->cboSearchTypes->currentText(), "Search by file type");
    EXPECT_EQ(window->cboSizeOp->currentText(), "at least");
    EXPECT_EQ(window->txtSize->text(), "0");
    EXPECT_TRUE(window->optDays->isChecked());
    EXPECT_EQ(window->txtStartDate->date(), QDate::currentDate());
    EXPECT_FALSE(window->ClusterSizeChosen());
    EXPECT_TRUE(window->mnuViewSizesKB->isChecked());
    EXPECT_EQ(window->Report().ReportList().Column(1).width, 0) << "columns as built";
    EXPECT_TRUE(host.boxes.empty()) << "no number warning for a damaged stored number";

    // The readers one by one.
    EXPECT_EQ(analyst::StoredInteger(QVariant("12"), 0, 20), 12);
    EXPECT_EQ(analyst::StoredInteger(QVariant(" 12 "), 0, 20), 12);
    EXPECT_FALSE(analyst::StoredInteger(QVariant("21"), 0, 20));
    EXPECT_FALSE(analyst::StoredInteger(QVariant("1.5"), 0, 20));
    EXPECT_FALSE(analyst::StoredInteger(QVariant(), 0, 20));
    // A list of widths is taken whole or not at all: thirteen numbers are too few, and one
    // negative width spoils fourteen. A width of 0 is valid, as it marks a hidden column.
    EXPECT_FALSE(analyst::ParseColumnWidths("1,2,3,4,5,6,7,8,9,10,11,12,13"));
    EXPECT_FALSE(analyst::ParseColumnWidths("1,2,3,4,5,6,7,8,9,10,11,12,13,-1"));
    const auto widths = analyst::ParseColumnWidths("1,2,3,4,5,6,7,8,9,10,11,12,13,0");
    ASSERT_TRUE(widths);
    // Formatting gives back the very text that was parsed, so widths do not drift from one start
    // to the next.
    EXPECT_EQ(analyst::FormatColumnWidths(*widths), "1,2,3,4,5,6,7,8,9,10,11,12,13,0");
}

TEST_F(ComfortTest, PlacementIsKeptInsideTheScreen) {
    const QRect screen(0, 0, 1600, 1000);
    const QSize minimum(800, 500);
    struct Case {
        QRect stored;
        std::optional<QRect> placed;
    };
    // The screen is 1600 by 1000. A window 1000 by 700 stored at 5000, 4000 is pushed back to 1600
    // - 1000 = 600 and 1000 - 700 = 300, where it touches the far edges. One of 3000 by 2000 is
    // first cut to the screen and then has only 0, 0 left. One of 200 by 100 is below the 800 by
    // 500 minimum and gives no placement at all.
    for (const Case& c : {
             Case{QRect(100, 50, 1000, 700), QRect(100, 50, 1000, 700)},      // inside: as stored
             Case{QRect(-300, -20, 1000, 700), QRect(0, 0, 1000, 700)},       // moved in
             Case{QRect(5000, 4000, 1000, 700), QRect(600, 300, 1000, 700)},  // off screen
             Case{QRect(10, 10, 3000, 2000), QRect(0, 0, 1600, 1000)},        // made smaller
             Case{QRect(10, 10, 200, 100), std::nullopt},                     // below the minimum
         }) {
        EXPECT_EQ(analyst::PlacementInside(c.stored, screen, minimum), c.placed);
    }
    // A window stored far off the screen opens on it.
    {
        // The same rule through the window itself: the stored place is far to the left and far
        // below, and the window must still open wholly on the screen. The key names carry the
        // "Settings/" group that the previous test opens with beginGroup().
        QSettings store = Store();
        store.setValue("Settings/MainLeft", "-900000");
        store.setValue("Settings/MainTop", "900000");
        store.setValue("Settings/MainWidth", "15000");
        store.setValue("Settings/MainHeight", "10000");
    }
    auto window = NewWindow();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(area.contains(window->geometry())) << "placed inside the screen";
}

TEST_F(ComfortTest, ClusterListFollowsTheFolderUntilTheUserChooses) {
    // The block size is asked of the file system that holds the tree, so the expected entry is
    // worked out on the machine at hand instead of being fixed in the test.
    const std::optional<std::int32_t> block = platform::FileSystemBlockSize(tree.string());
    ASSERT_TRUE(block);
    const std::map<std::int32_t, QString> listed = {{512, ".5 KB"},   {2048, "2 KB"},
                                                    {4096, "4 KB"},   {8192, "8 KB"},
                                                    {16384, "16 KB"}, {32768, "32 KB"}};
    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    // A block of 4096 is found and expects "4 KB"; one of 65536 is not in the list and expects ".5
    // KB" with 512 bytes.
    const auto it = listed.find(*block);
    // The folder's own block size when the list has it; the described ".5 KB" otherwise.
    EXPECT_EQ(window->cboClusterSize->currentText(), it != listed.end() ? it->second : ".5 KB");
    EXPECT_EQ(window->Report().ClusterSize(), it != listed.end() ? *block : 512);
    // Chosen by the user: it stays whatever folder is selected, and is remembered.
    window->cboClusterSize->setCurrentIndex(5);
    // From this signal on the size is the user's, and the folder selected next may no longer
    // change it.
    emit window->cboClusterSize->activated(5);
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString((tree / "large").string())));
    EXPECT_EQ(window->cboClusterSize->currentText(), "32 KB");
    window->close();
    // The size is stored in bytes, 32 * 1024 = 32768, not as the label of the list.
    EXPECT_EQ(Store().value("Settings/ClusterSize").toString(), "32768");
}

// Tries 1 to 120 slices, with the flag for the rest off and on, since a palette that repeats can
// bring like colours together at some counts and not at others.
TEST_F(ComfortTest, PaletteKeepsNeighboursApartAndNoSliceNearWhite) {
    const QColor white(Qt::white);
    for (std::size_t count = 1; count <= 120; ++count) {
        for (const bool rest : {false, true}) {
            const std::vector<QColor> colours = analyst::SliceColors(count, rest);
            // A wrong number of colours ends the test before the loop indexes past the end.
            ASSERT_EQ(colours.size(), count);
            for (std::size_t i = 0; i < count; ++i) {
                // Never near white (against the page) and never pale.
                EXPECT_LT(analyst::RelativeLuminance(colours[i]), 0.8) << count << " " << i;
                // Two separate demands: the luminance limit above rules out pale colours of any
                // hue, the distance here rules out those close to white itself.
                EXPECT_GT(analyst::ColourDistance(colours[i], white), 20) << count << " " << i;
                // Neighbours in the pie, the last and the first included, clearly different.
                if (count > 1) {
                    // The index wraps round, as the pie is a ring: with 5 slices, slice 4 is
                    // compared with slice 0. A single slice is left out, because it would be its
                    // own neighbour at distance 0.
                    const QColor& next = colours[(i + 1) % count];
                    EXPECT_GT(analyst::ColourDistance(colours[i], next), 20)
                        << count << " slices, " << i << " and the next";
                }
            }
        }
    }
}

TEST_F(ComfortTest, ChartTellsEachSlicesShareAndFollowsTheUnit) {
    auto window = Scanned();
    window->resize(1200, 900);
    window->show();
    window->SelectTab(3);
    // Lets Qt handle the pending show, resize and layout events, so the chart has its real size
    // before the labels inside its slices are examined.
    QApplication::processEvents();
    QPieSeries* series = window->ChartSeries();
    ASSERT_EQ(series->count(), 2);
    // The slice is picked by its label, since the order of the slices is not what this test is
    // about; the count of 2 was asserted just before, so it is one or the other.
    QPieSlice* large =
        series->slices()[0]->label() == "large" ? series->slices()[0] : series->slices()[1];
    const QString tip = window->SliceToolTip(large);
    // The tip has the name, the size and the share on separate lines. The share is of the whole
    // scanned folder: 5,242,880 of 5,245,880 bytes, about 99.9 percent.
    EXPECT_TRUE(tip.startsWith("large\n5,120 KB\n")) << tip.toStdString();
    EXPECT_TRUE(tip.contains("% of " + QString::fromStdString(tree.string()))) << tip.toStdString();
    // The large slice (over 99 %) carries its share inside it.
    ASSERT_FALSE(window->ShareLabels().empty());
    EXPECT_TRUE(window->ShareLabels().front()->text().endsWith("%"));
    // The chart is redrawn in the unit chosen: new slices, sizes in readable units.
    window->mnuViewSizesReadable->trigger();
    ASSERT_EQ(series->count(), 2);
    // The redraw puts new slices into the same series, so the pointer taken before must not be
    // used again and the slice is looked up afresh.
    large = series->slices()[0]->label() == "large" ? series->slices()[0] : series->slices()[1];
    EXPECT_TRUE(window->SliceToolTip(large).startsWith("large\n5.00 MiB\n"));
    // The legend lists the slices in the order of the series, so a slice's index there is also its
    // row here.
    EXPECT_TRUE(window->lstLegend->item(series->slices().indexOf(large))
                    ->text()
                    .startsWith("large (5.00 MiB, "));
    EXPECT_NE(series->slices()[0]->color(), series->slices()[1]->color());
}

}  // namespace

namespace {

TEST_F(ComfortTest, KeysReachTheirItemsButNotFromTextFields) {
    auto window = Scanned();
    window->show();
    window->activateWindow();
    // Keyboard focus and shortcuts need an active window, and activation is up to the window
    // system, so the test waits for it and stops if it does not come.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The scan moves down to the subfolder so that going up has somewhere to go inside the tree.
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString((tree / "large").string())));
    window->OnCommandBarCommand(frmMain::cmdScan);
    ASSERT_EQ(window->Report().CurrentPath(), (tree / "large").string());
    // Backspace in a text field edits the text; in the report table it goes up.
    window->SelectTab(1);
    window->txtSize->setFocus();
    window->txtSize->setText("123");
    window->txtSize->setCursorPosition(3);
    // Backspace is also a shortcut of Go Up. While the text field has the focus the key must stay
    // with it: "123" becomes "12" and the report keeps its folder.
    QTest::keyClick(window->txtSize, Qt::Key_Backspace);
    EXPECT_EQ(window->txtSize->text(), "12");
    EXPECT_EQ(window->Report().CurrentPath(), (tree / "large").string());
    window->SelectTab(2);
    QTableView* table = window->ReportControl().lvFiles();
    table->setFocus();
    // The same key in the report table has no text to edit and reaches Go Up, from "large" to the
    // tree; Alt+Up then goes one folder higher.
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(window->Report().CurrentPath(), tree.string());
    QTest::keyClick(table, Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(window->Report().CurrentPath(), tree.parent_path().string());
}

TEST_F(ComfortTest, TabMovesFromTheTreeToThePagesAndThroughTheOptions) {
    auto window = Scanned();  // the tab strip and the field list enabled
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->SelectTab(1);
    window->tvTreeView->setFocus();
    // The order in which Tab must reach the controls, starting from the folder tree. The pages'
    // own controls follow the tab strip.
    const std::vector<QWidget*> expected = {window->tabFeatures, window->cboClusterSize,
                                            window->cboSearchTypes, window->cboFileType,
                                            window->lstFields};
    for (QWidget* control : expected) {
        // The key goes to whatever has the focus now, so each step starts where the last one
        // ended. After one wrong stop the later messages may merely follow from it; the first one
        // tells where the order broke.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), control)
            << (QApplication::focusWidget()
                    ? QApplication::focusWidget()->objectName().toStdString()
                    : "nothing")
            << " instead of " << control->objectName().toStdString();
    }
    // On the report page, the report table follows the tab strip.
    window->SelectTab(2);
    window->tabFeatures->setFocus();
    QTest::keyClick(window->tabFeatures, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), window->ReportControl().lvFiles());
}

}  // namespace

namespace {

// Picks a size without activated(), so the list is still free to follow the folder, and then
// selects another folder while the scan runs. This is the case in which following the folder could
// change the size under a report half computed.
TEST_F(ComfortTest, AFolderSelectedDuringAScanLeavesItsClusterSize) {
    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    // Not the user's choice (no activation): the list may still follow the folder.
    window->cboClusterSize->setCurrentIndex(5);
    // Setting the index already changes the report's size, even without the user's signal: entry 5
    // is 32 KB, 32768 bytes.
    ASSERT_EQ(window->Report().ClusterSize(), 32768);
    bool selected = false;
    host.onEvents = [&] {
        if (window->Report().IsScanning() && !selected) {
            // SelectFolder() must succeed during the scan too. Its result is the latch, so the
            // folder is selected once and a refusal is caught by the assertion after the scan.
            selected = window->SelectFolder(QString::fromStdString((tree / "large").string()));
        }
    };
    window->OnCommandBarCommand(frmMain::cmdScan);
    host.onEvents = nullptr;
    ASSERT_TRUE(selected);
    // The report was computed at the size the scan began with.
    const quillet::ReportTable& drive = window->Report().lvReport();
    // The cluster size is read from row 3, which needs at least four rows.
    ASSERT_GE(drive.RowCount(), 4u);
    EXPECT_EQ(drive.Text(3), "Cluster size: ");
    EXPECT_EQ(drive.Cell(3, 1), "32 KB");
}

}  // namespace
