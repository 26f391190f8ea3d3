// The main window's comparisons with earlier scans: the report table's "Change" column (values,
// colours, sorting by the change), the removed rows, drill-down and Go Up comparing at the new
// level, the "Changes" page (the largest changes, a click shows their folder), the chart's
// growth, a saved report compared one level, what ends a comparison, and the history's bounds
// from the settings store.

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtGui/QFont>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QTreeWidget>

#include <functional>
#include <map>
#include <optional>

#include "analyst/ChangesPage.h"
#include "analyst/ComparisonController.h"
#include "analyst/ScanHistorySettings.h"
#include "analyst/frmMain.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/ScanHistory.h"
#include "reportview/widget/ChangeColumn.h"
#include "reportview/widget/ReportTableModel.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

using namespace analyst_test;
using quillet::ChangeColumn;
using quillet::ChangeKind;
using quillet::EntryKind;
using quillet::PathChange;

// Scans a small tree, changes it on disk, scans it again and checks what the main window shows of
// the difference. Each scan leaves a snapshot in the history; the window's Comparison() object
// picks an earlier snapshot or a saved report and adds a change column, rows for removed items and
// a changes page. The tests read these through the table model, whose rows and columns go beyond
// those of the report's own table while a comparison runs. The order matters throughout: a first
// scan has to come before the change on disk, or there is nothing earlier to compare with. The
// ranking of changes, the size text and the parsing of the history bounds are also tested
// directly, with plain values.
constexpr std::uintmax_t KB = 1024;

// The fixture owns the tree and the two states it can be in. SetUp writes the first state and
// ChangeTree turns it into the second; the helpers below find model rows by name, so the tests do
// not depend on the report's order.
class ComparisonTest : public WindowTest {
  protected:
    // The first state adds up to 10 + 40 + 16 + 3 + 100 = 169 KB. The expected changes in the
    // tests are worked out from these sizes, so changing one means changing those too.
    void SetUp() override {
        WindowTest::SetUp();
        tree = Root() / "tree";
        WriteFile(tree / "grow.bin", 10 * KB);
        WriteFile(tree / "shrink.bin", 40 * KB);
        WriteFile(tree / "gone.bin", 16 * KB);
        WriteFile(tree / "same.bin", 3 * KB);
        WriteFile(tree / "sub" / "inner.bin", 100 * KB);
    }
    // A week of changes: grown, shrunk, removed, new, and a new folder below "sub".
    void ChangeTree() {
        // Sizes are set outright, not added to. Against the first state they give grow.bin 30 - 10
        // = +20 KB, shrink.bin 8 - 40 = -32 KB, gone.bin -16 KB, new.bin +5 KB and "sub" (300 +
        // 64) - 100 = +264 KB. same.bin is left alone as the row without a change.
        fs::resize_file(tree / "grow.bin", 30 * KB);
        fs::resize_file(tree / "shrink.bin", 8 * KB);
        fs::remove(tree / "gone.bin");
        WriteFile(tree / "new.bin", 5 * KB);
        fs::resize_file(tree / "sub" / "inner.bin", 300 * KB);
        WriteFile(tree / "sub" / "deep" / "x.bin", 64 * KB);
    }
    // A failed ASSERT leaves this helper but not the test that called it. The snapshot is checked
    // here because comparisons are made from snapshots: a scan that shows a report but could not
    // record it would otherwise fail much later, without the history's own error text.
    void Scan(frmMain& window, const fs::path& folder) {
        ASSERT_TRUE(window.SelectFolder(QString::fromStdString(folder.string())));
        window.OnCommandBarCommand(frmMain::cmdScan);
        ASSERT_FALSE(window.Report().LastSnapshot().empty())
            << window.Report().LastHistoryError().value_or("no snapshot");
    }
    // A window that scanned the tree, saw it change, scanned it again and compares.
    std::unique_ptr<frmMain> Compared() {
        // The steps cannot be swapped: the first scan records the old state, and the second has to
        // be the one on screen when the comparison starts. Failures are recorded with EXPECT, as a
        // function returning the window cannot use ASSERT.
        auto window = NewWindow();
        Scan(*window, tree);
        ChangeTree();
        Scan(*window, tree);
        EXPECT_TRUE(window->Comparison().CompareWithPreviousScan())
            << window->Comparison().LastRefusal().toStdString();
        return window;
    }

    static quillet::ReportTableModel& Model(frmMain& window) {
        return *window.ReportControl().FilesModel();
    }
    // The change column is the model's last logical column, wherever the header shows it. This
    // holds while a comparison runs; without one the last column is a column of the report.
    static int ChangeSection(frmMain& window) { return Model(window).columnCount() - 1; }
    // The report table's row named `name` (a table row or an extra row), or -1.
    static int RowNamed(frmMain& window, const QString& name) {
        // Searches the model and not the report's table, so rows of removed items are found too. A
        // result equal to or above the table's RowCount() is such an extra row.
        auto& model = Model(window);
        for (int row = 0; row < model.rowCount(); ++row) {
            if (model.index(row, quillet::kNameColumn).data().toString() == name) {
                return row;
            }
        }
        return -1;
    }
    static QString ChangeText(frmMain& window, const QString& name) {
        const int row = RowNamed(window, name);
        // The marker keeps a missing row apart from a row whose change cell is empty, and it reads
        // clearly in a failure message.
        return row < 0 ? QStringLiteral("<no row>")
                       : Model(window).index(row, ChangeSection(window)).data().toString();
    }
    static std::vector<std::string> Names(frmMain& window) {
        std::vector<std::string> names;
        auto& model = Model(window);
        for (int row = 0; row < model.rowCount(); ++row) {
            names.push_back(model.index(row, quillet::kNameColumn).data().toString().toStdString());
        }
        return names;
    }

  public:
    fs::path tree;
};

TEST(SizeChangeText, SignedKilobytesOrReadableUnits) {
    // This test has no window fixture, so it sets the number conventions itself; the thousands
    // separators in "+1,234,567 KB" depend on them.
    platform::SetConventions(platform::UsEnglishConventions());
    const struct {
        std::int64_t bytes;
        bool readable;
        const char* text;
    } cases[] = {
        {0, false, "0 KB"},
        {100, false, "0 KB"},
        {-100, false, "0 KB"},
        {20 * 1024, false, "+20 KB"},
        {-32 * 1024, false, "-32 KB"},
        {1234567LL * 1024, false, "+1,234,567 KB"},
        {1536, true, "+1.50 KiB"},
        {-1536, true, "-1.50 KiB"},
    };
    // The sign goes with the rounded amount: 100 bytes either way come to 0 KB and get no sign. In
    // readable units 1536 / 1024 = 1.5 is written with two decimals.
    for (const auto& c : cases) {
        EXPECT_EQ(quillet::FormatSizeChange(c.bytes, c.readable).toStdString(), c.text)
            << c.bytes << (c.readable ? " readable" : "");
    }
}

TEST_F(ComparisonTest, ChangeColumnShowsEachRowsSignedColouredChange) {
    auto window = Compared();
    auto& model = Model(*window);
    const auto& table = window->Report().ReportList();
    // The model has exactly one column more than the report, which itself stays without a change
    // column.
    ASSERT_EQ(model.columnCount(), static_cast<int>(table.ColumnCount()) + 1);
    EXPECT_EQ(model.headerData(ChangeSection(*window), Qt::Horizontal).toString(), "Change");
    const struct {
        const char* name;
        const char* change;
        int colour;  // 1 growth, -1 shrink, 0 none
    } cases[] = {
        {"grow.bin", "+20 KB", 1}, {"shrink.bin", "-32 KB", -1}, {"new.bin", "+5 KB", 1},
        {"sub", "+264 KB", 1},     {"same.bin", "0 KB", 0},
    };
    for (const auto& c : cases) {
        const int row = RowNamed(*window, c.name);
        ASSERT_GE(row, 0) << c.name;
        // Rows from RowCount() on belong to removed items, so this makes sure the name was found
        // among what the scan really saw.
        ASSERT_LT(row, static_cast<int>(table.RowCount())) << c.name << " is a report row";
        const QModelIndex cell = model.index(row, ChangeSection(*window));
        EXPECT_EQ(cell.data().toString().toStdString(), c.change) << c.name;
        const QVariant colour = cell.data(Qt::ForegroundRole);
        // An unchanged row gives no colour at all, not a neutral one, so the view's normal text
        // colour applies.
        if (c.colour == 0) {
            EXPECT_FALSE(colour.isValid()) << c.name;
        } else {
            EXPECT_EQ(colour.value<QColor>(),
                      c.colour > 0 ? ChangeColumn::GrowthColor() : ChangeColumn::ShrinkColor())
                << c.name;
        }
    }
    // Shown beside the size it changed; the report's own cells are as they were.
    QHeaderView* header = window->ReportControl().lvFiles()->horizontalHeader();
    // The logical index stays last while the header moves the section on screen, so the place
    // beside the size has to be checked with visual indexes.
    EXPECT_EQ(header->visualIndex(ChangeSection(*window)),
              header->visualIndex(quillet::kSizeColumn) + 1);
    EXPECT_EQ(model.index(RowNamed(*window, "grow.bin"), quillet::kSizeColumn).data().toString(),
              "30 KB");
}

TEST_F(ComparisonTest, RemovedRowsFollowTheReportGreyedAndMarked) {
    auto window = Compared();
    auto& model = Model(*window);
    const auto& table = window->Report().ReportList();
    // One row more than the report: gone.bin is the one item removed from the top folder.
    ASSERT_EQ(model.rowCount(), static_cast<int>(table.RowCount()) + 1);
    const int row = RowNamed(*window, "gone.bin");
    // The report has five rows, 0 to 4, so the first extra row is row 5, the same number as
    // RowCount().
    ASSERT_EQ(row, static_cast<int>(table.RowCount())) << "after the report's rows";
    EXPECT_EQ(model.index(row, ChangeSection(*window)).data().toString(), "-16 KB (removed)");
    EXPECT_EQ(model.index(row, 0).data(Qt::ToolTipRole).toString(), "gone.bin: removed");
    EXPECT_EQ(model.index(row, quillet::kSizeColumn).data().toString(), "16 KB");
    // A removed row's cells do not come from the report's table, so the switch of units has to
    // reach them separately. The unit is switched back before the remaining checks.
    window->ViewSizeUnit(true);
    EXPECT_EQ(model.index(row, quillet::kSizeColumn).data().toString(), "16 KiB")
        << "in the unit the report's own rows are shown in";
    window->ViewSizeUnit(false);
    EXPECT_EQ(model.index(row, quillet::kParentColumn).data().toString().toStdString(),
              tree.string());
    EXPECT_TRUE(model.index(row, 0).data(Qt::FontRole).value<QFont>().italic());
    EXPECT_TRUE(model.index(row, 0).data(Qt::FontRole).value<QFont>().strikeOut());
    EXPECT_EQ(model.index(row, 0).data(Qt::ForegroundRole).value<QColor>(),
              ChangeColumn::RemovedColor());
    EXPECT_TRUE(model.flags(model.index(row, 0)).testFlag(Qt::ItemIsSelectable))
        << "every row the view shows can be selected";
    EXPECT_FALSE(model.flags(model.index(row, 0)).testFlag(Qt::ItemIsDragEnabled))
        << "a gone item cannot be dragged";
    // Five are grow.bin, shrink.bin, new.bin, same.bin and sub. Code that works on the report's
    // rows must not meet an item that no longer exists.
    EXPECT_EQ(table.RowCount(), 5u) << "the report itself holds what is there";
}

TEST_F(ComparisonTest, RemovedRowsCanBeSelectedAndTheirCommandsSayWhyNot) {
    auto window = Compared();
    window->resize(1000, 700);
    // The window has to be shown, as the mouse positions below come from the view's laid out rows.
    window->show();
    auto& control = window->ReportControl();
    QTableView* view = control.lvFiles();
    auto& model = Model(*window);
    const auto& table = window->Report().ReportList();
    const int gone = RowNamed(*window, "gone.bin");
    ASSERT_EQ(gone, static_cast<int>(table.RowCount()));
    const QPoint at = view->visualRect(model.index(gone, quillet::kNameColumn)).center();

    // A click on the removed row, then Shift+Up over it to the first row, and Ctrl+End onto it and
    // the report's rows.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // Two selections are in play: the view marks the removed row, while the report's own
    // selection, which commands such as Delete work from, stays empty.
    EXPECT_TRUE(view->selectionModel()->isRowSelected(gone, {})) << "shown selected";
    EXPECT_TRUE(table.SelectedRows().empty()) << "the report's own selection has no gone item";
    // The removed row is row 5, so five presses of Shift+Up stretch the selection from it to row
    // 0. The view then has six rows selected and the report five.
    for (int up = 0; up < gone; ++up) {
        QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    }
    EXPECT_EQ(table.SelectedRows().size(), table.RowCount()) << "the report's rows selected";
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->currentIndex().row(), gone);

    // Open (Enter, double-click) does nothing; Delete and the popup menu say why.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    // There is nothing left to open, so neither Enter nor the double-click may drill down, change
    // the rows or raise a message box.
    QTest::keyClick(view, Qt::Key_Return);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(table.RowCount(), 5u);
    EXPECT_TRUE(host.boxes.empty());
    // Delete does answer, with one box that names the item, since a silent key would leave the
    // user guessing.
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].text.find("'gone.bin' is no longer there"), std::string::npos)
        << host.boxes[0].text;
    EXPECT_EQ(table.RowCount(), 5u);
    EXPECT_TRUE(fs::exists(tree / "grow.bin")) << "nothing else was deleted";
    // The press is handed to the control directly, with the point in view and in screen
    // coordinates. It prepares the popup menu for the row under that point.
    control.ReportMousePress(at, Qt::RightButton, view->viewport()->mapToGlobal(at));
    QMenu* menu = control.mnuPopupMenu();
    for (const char* name : {"mnuOpenFile", "mnuDeleteFile", "mnuProperties"}) {
        const QAction* action = menu->findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->isEnabled()) << name;
        EXPECT_TRUE(action->toolTip().contains("is no longer there")) << name;
    }
    EXPECT_EQ(control.DragData(), nullptr) << "nothing to drag";
    menu->hide();

    // A report row's menu is whole again.
    const QPoint present = view->visualRect(model.index(RowNamed(*window, "grow.bin"), 0)).center();
    // The actions were disabled for the removed row; a press on a row that exists has to enable
    // them again, so their state must be worked out at each press.
    control.ReportMousePress(present, Qt::RightButton, view->viewport()->mapToGlobal(present));
    EXPECT_TRUE(menu->findChild<QAction*>(QStringLiteral("mnuDeleteFile"))->isEnabled());
    menu->hide();
}

// While comparing, every scan of the compared folder or a folder below it, every Delete and a
// report file loaded show the changes against the same snapshot: the Change column and the Changes
// page follow.
TEST_F(ComparisonTest, ScansAndDeletesWhileComparingRecomputeAgainstTheSameSnapshot) {
    auto window = Compared();
    // Looks for a path in the third column of the changes page. Paths there are relative to the
    // scanned folder, so a file at the top goes by its bare name.
    const auto pageLists = [&](const QString& name) {
        const QTreeWidget* list = window->Comparison().Page()->List();
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            if (list->topLevelItem(i)->text(2) == name) {
                return true;
            }
        }
        return false;
    };
    // A scan again (F5) after a megabyte more and a new file.
    fs::resize_file(tree / "grow.bin", 1054 * KB);
    WriteFile(tree / "later.bin", 7 * KB);
    Scan(*window, tree);
    ASSERT_TRUE(window->Comparison().Comparing());
    // 1054 - 10 = 1044: the base is still the first scan. Against the scan just before it, when
    // the file had 30 KB, the change would be 1024.
    EXPECT_EQ(ChangeText(*window, "grow.bin"), "+1,044 KB");
    EXPECT_EQ(ChangeText(*window, "later.bin"), "+7 KB");
    EXPECT_TRUE(pageLists("later.bin"));
    // This report is saved now and loaded at the end. It keeps the state of this moment, with
    // shrink.bin at 8 KB and same.bin and later.bin present, whatever happens on disk afterwards.
    const std::string saved = (Root() / "report.xml").string();
    window->ReportControl().SaveGridToFile(QString::fromStdString(saved));

    // A drill-down and Go Up see what changed below since the last look.
    fs::resize_file(tree / "sub" / "inner.bin", 500 * KB);
    // Showing the folder reads it again: inner.bin has 500 - 100 = +400 KB. One level up "sub"
    // comes to (500 + 64) - 100 = +464 KB, so the folder's sum was brought up to date as well.
    window->ReportControl().DrillDown(QStringLiteral("sub"));
    EXPECT_EQ(ChangeText(*window, "inner.bin"), "+400 KB");
    window->ReportControl().GoUp();
    EXPECT_EQ(ChangeText(*window, "sub"), "+464 KB");
    EXPECT_EQ(ChangeText(*window, "gone.bin"), "-16 KB (removed)");

    // Delete: what was there before is removed now; what is new since goes without a trace.
    auto& control = window->ReportControl();
    QTableView* view = control.lvFiles();
    // Earlier selections are dropped first, so that exactly the two named rows are deleted.
    view->selectionModel()->clearSelection();
    for (const char* name : {"shrink.bin", "later.bin"}) {
        view->selectionModel()->select(Model(*window).index(RowNamed(*window, name), 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    control.DeleteSelectedFiles();
    ASSERT_FALSE(fs::exists(tree / "shrink.bin"));
    // The whole 40 KB of the snapshot are gone now, not the 8 KB the file had when it was deleted.
    // later.bin was never in the snapshot, so deleting it leaves neither a row nor an entry on the
    // page.
    EXPECT_EQ(ChangeText(*window, "shrink.bin"), "-40 KB (removed)");
    EXPECT_EQ(RowNamed(*window, "later.bin"), -1);
    EXPECT_FALSE(pageLists("later.bin"));

    // Names excluded from the next scan are gone from it: removed against the snapshot.
    window->txtExclude->setText(QStringLiteral("same.bin"));
    Scan(*window, tree);
    ASSERT_TRUE(window->Comparison().Comparing());
    // The file is still on disk. What counts is that the new scan does not contain it, so it
    // appears as removed with the snapshot's 3 KB.
    EXPECT_EQ(ChangeText(*window, "same.bin"), "-3 KB (removed)");
    EXPECT_EQ(ChangeText(*window, "shrink.bin"), "-40 KB (removed)");
    EXPECT_EQ(ChangeText(*window, "grow.bin"), "+1,044 KB");

    // A report file of the folder loaded: its rows against the same snapshot.
    window->ReportControl().LoadFileToGrid(QString::fromStdString(saved));
    // Now the rows come from the file and not from the disk: same.bin is back with no change,
    // later.bin has its +7 KB and shrink.bin is 8 - 40 = -32 KB, although the last two have been
    // deleted. gone.bin is in the snapshot but not in the file, so it stays a removed row.
    ASSERT_TRUE(window->Comparison().Comparing());
    EXPECT_EQ(ChangeText(*window, "same.bin"), "0 KB");
    EXPECT_EQ(ChangeText(*window, "later.bin"), "+7 KB");
    EXPECT_EQ(ChangeText(*window, "shrink.bin"), "-32 KB");
    EXPECT_EQ(ChangeText(*window, "gone.bin"), "-16 KB (removed)");
}

TEST_F(ComparisonTest, ChangeHeaderSortsByTheChangeBothWays) {
    auto window = Compared();
    QHeaderView* header = window->ReportControl().lvFiles()->horizontalHeader();
    // The first click puts the largest growth on top: +264, +20, +5, 0, -32. gone.bin stays last
    // although its -16 would belong before -32, because removed rows are kept below the report's
    // rows in either direction.
    emit header->sectionClicked(ChangeSection(*window));
    EXPECT_EQ(Names(*window), (std::vector<std::string>{"sub", "grow.bin", "new.bin", "same.bin",
                                                        "shrink.bin", "gone.bin"}));
    EXPECT_EQ(header->sortIndicatorSection(), ChangeSection(*window));
    emit header->sectionClicked(ChangeSection(*window));
    EXPECT_EQ(Names(*window), (std::vector<std::string>{"shrink.bin", "same.bin", "new.bin",
                                                        "grow.bin", "sub", "gone.bin"}));
    // A report column sorts in the core as before; the changes go with their rows.
    emit header->sectionClicked(quillet::kNameColumn);
    // Sorting by name moves the report's rows, so a change has to be found by its item and not by
    // the row number it had before.
    EXPECT_EQ(ChangeText(*window, "grow.bin"), "+20 KB");
    EXPECT_EQ(ChangeText(*window, "shrink.bin"), "-32 KB");
}

TEST_F(ComparisonTest, DrillDownAndGoUpKeepComparingUntilAnotherFolderIsScanned) {
    auto window = Compared();
    window->ReportControl().DrillDown(QStringLiteral("sub"));
    ASSERT_EQ(window->Report().CurrentPath(), (tree / "sub").string());
    EXPECT_TRUE(window->Comparison().Comparing());
    // The snapshot covers the whole tree below the scanned folder, so the comparison can go on one
    // level down without another scan: inner.bin is 300 - 100 = +200 KB.
    EXPECT_EQ(ChangeText(*window, "inner.bin"), "+200 KB");
    EXPECT_EQ(ChangeText(*window, "deep"), "+64 KB");
    EXPECT_EQ(RowNamed(*window, "gone.bin"), -1) << "gone from another folder";

    window->ReportControl().GoUp();
    ASSERT_EQ(window->Report().CurrentPath(), tree.string());
    EXPECT_TRUE(window->Comparison().Comparing());
    EXPECT_EQ(ChangeText(*window, "grow.bin"), "+20 KB");
    EXPECT_EQ(ChangeText(*window, "sub"), "+264 KB");
    EXPECT_GE(RowNamed(*window, "gone.bin"), 0);

    const fs::path other = Root() / "other";
    WriteFile(other / "a.bin", KB);
    // The base snapshot says nothing about a folder outside its own, so this scan has to end the
    // comparison and take the extra column, the rows and the page with it.
    Scan(*window, other);
    EXPECT_FALSE(window->Comparison().Comparing());
    EXPECT_EQ(Model(*window).columnCount(),
              static_cast<int>(window->Report().ReportList().ColumnCount()));
    EXPECT_EQ(window->Comparison().ChangesTab(), -1);
    // Four tabs belong to the window itself; the changes page is a fifth that exists during a
    // comparison.
    EXPECT_EQ(window->tabFeatures->count(), 4);
}

TEST_F(ComparisonTest, StopComparingTakesTheColumnRowsAndPageAway) {
    auto window = Compared();
    ASSERT_GE(window->Comparison().ChangesTab(), 0);
    EXPECT_EQ(window->tabFeatures->tabText(window->Comparison().ChangesTab()), "Changes");
    // Stopping while the changes page is in front is the harder case, because the page on show
    // disappears and another one has to take its place.
    window->tabFeatures->setCurrentIndex(window->Comparison().ChangesTab());
    // Qt reports a page as not visible as long as its window is not shown, and this test does not
    // show the window; the second half of the condition allows for that.
    EXPECT_TRUE(window->Comparison().Page()->isVisible() || !window->isVisible());
    window->Comparison().mnuStopComparing->trigger();
    EXPECT_FALSE(window->Comparison().Comparing());
    EXPECT_EQ(Model(*window).rowCount(),
              static_cast<int>(window->Report().ReportList().RowCount()));
    EXPECT_EQ(window->tabFeatures->count(), 4);
    EXPECT_EQ(window->CurrentTab(), 2) << "the report shows again";
    EXPECT_FALSE(window->Comparison().mnuStopComparing->isEnabled());
}

// File > Close leaves no report to compare: from the Report page or the Changes page the
// comparison ends and the Scan Options page is all that shows, never the changes over it.
TEST_F(ComparisonTest, FileCloseEndsTheComparisonAndShowsOnlyTheScanOptionsPage) {
    // Closing is tried from the report page and from the changes page, as the second one removes
    // the page that is on screen.
    for (const bool onChangesPage : {false, true}) {
        auto window = Compared();
        window->resize(1000, 700);
        window->show();
        if (onChangesPage) {
            window->tabFeatures->setCurrentIndex(window->Comparison().ChangesTab());
            ASSERT_TRUE(window->Comparison().Page()->isVisible());
        }
        // Set before the close is triggered, so that a box raised by it is answered No.
        host.answers = {platform::mb::kNo};
        window->mnuFileClose->trigger();
        QCoreApplication::processEvents();
        EXPECT_FALSE(window->Comparison().Comparing()) << onChangesPage;
        EXPECT_FALSE(window->Comparison().Page()->isVisible()) << onChangesPage;
        EXPECT_EQ(window->Comparison().ChangesTab(), -1) << onChangesPage;
        EXPECT_EQ(window->tabFeatures->count(), 4) << onChangesPage;
        // CurrentTab() and the frTabs index count the pages from 1 here, while the tab bar counts
        // from 0. The Scan Options page is therefore 1 in the first and index 0 in the second.
        EXPECT_EQ(window->CurrentTab(), 1) << onChangesPage;
        EXPECT_TRUE(window->frTabs[1]->isVisible()) << onChangesPage;
        EXPECT_FALSE(window->frTabs[2]->isVisible()) << onChangesPage;
        EXPECT_EQ(window->tabFeatures->currentIndex(), 0) << onChangesPage;

        // A scan after it is a report of its own, not compared.
        Scan(*window, tree);
        // Earlier snapshots of this folder are still in the history. A comparison must
        // nevertheless be asked for again and not resume by itself.
        EXPECT_FALSE(window->Comparison().Comparing()) << onChangesPage;
        EXPECT_EQ(Model(*window).columnCount(),
                  static_cast<int>(window->Report().ReportList().ColumnCount()))
            << onChangesPage;
        EXPECT_EQ(window->CurrentTab(), 2) << onChangesPage;
    }
}

// With no report on screen (after File > Close, or a scan cancelled after a report) there is
// nothing to compare: every way to compare says so and no comparison starts.
TEST_F(ComparisonTest, NoComparisonStartsWithoutAReportOnScreen) {
    const std::string saved = (Root() / "saved.xml").string();
    struct Case {
        const char* name;
        // The step that takes the report off the screen. It gets the fixture as well as the
        // window, because the cancel has to be placed in the host's event hook.
        std::function<void(ComparisonTest&, frmMain&)> leave;
    };
    const std::vector<Case> cases = {
        {"after File > Close",
         [](ComparisonTest&, frmMain& w) {
             w.mnuFileClose->trigger();
             QCoreApplication::processEvents();
         }},
        {"after a cancelled scan",
         [](ComparisonTest& t, frmMain& w) {
             t.host.onEvents = [&w, &t] {
                 t.host.onEvents = nullptr;
                 w.OnCommandBarCommand(frmMain::cmdCancelScan);
             };
             w.OnCommandBarCommand(frmMain::cmdScan);
             // Clears the hook a second time, in case the scan ended without running it; otherwise
             // it would stay in the host and cancel a scan of a later case.
             t.host.onEvents = nullptr;
         }},
    };
    for (const Case& c : cases) {
        auto window = NewWindow();
        window->show();
        Scan(*window, tree);
        ChangeTree();
        Scan(*window, tree);
        window->ReportControl().SaveGridToFile(QString::fromStdString(saved));
        host.answers = {platform::mb::kNo};
        c.leave(*this, *window);
        // The visible status panel is the sign that no report is on screen. It is checked first,
        // as the refusals below would prove nothing if a report were still showing.
        ASSERT_TRUE(window->Report().StatusPanelVisible()) << c.name;
        // Drops the boxes raised so far, so that the count of 2 below is one refusal for the
        // previous scan and one for the saved report.
        host.boxes.clear();
        EXPECT_FALSE(window->Comparison().CompareWithPreviousScan()) << c.name;
        EXPECT_FALSE(window->Comparison().CompareWithReport(QString::fromStdString(saved)))
            << c.name;
        EXPECT_FALSE(window->Comparison().Comparing()) << c.name;
        EXPECT_EQ(window->Comparison().ChangesTab(), -1) << c.name;
        EXPECT_EQ(window->tabFeatures->count(), 4) << c.name;
        EXPECT_EQ(host.boxes.size(), 2u) << c.name << ": each says why";
    }
}

TEST_F(ComparisonTest, ChangesPageListsTheLargestAndAClickShowsTheFolder) {
    auto window = Compared();
    analyst::ChangesPage* page = window->Comparison().Page();
    std::vector<std::string> listed;
    for (int i = 0; i < page->List()->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = page->List()->topLevelItem(i);
        listed.push_back((item->text(0) + " " + item->text(1) + " " + item->text(2)).toStdString());
    }
    // The order goes by the amount without its sign, so -32 KB stands between +64 and +20. "sub"
    // itself is not listed, since its +264 KB is the sum of entries below it, while the new folder
    // "sub/deep" is listed together with the file that fills it.
    EXPECT_EQ(listed, (std::vector<std::string>{
                          "+200 KB grown sub/inner.bin",
                          "+64 KB new folder sub/deep",
                          "+64 KB new sub/deep/x.bin",
                          "-32 KB shrunk shrink.bin",
                          "+20 KB grown grow.bin",
                          "-16 KB removed gone.bin",
                          "+5 KB new new.bin",
                      }));
    // A click on the file in the new folder shows that folder, still compared.
    QTreeWidgetItem* deep = page->List()->topLevelItem(2);
    // Entry 2 is sub/deep/x.bin. The click has to go two levels down from the folder on screen,
    // and to the file's folder and not to the file.
    emit page->List()->itemClicked(deep, 0);
    EXPECT_EQ(window->Report().CurrentPath(), (tree / "sub" / "deep").string());
    EXPECT_EQ(window->CurrentTab(), 2);
    EXPECT_TRUE(window->Comparison().Comparing());
    EXPECT_EQ(ChangeText(*window, "x.bin"), "+64 KB");
    // The page follows: only what lies below the folder shown.
    ASSERT_EQ(page->List()->topLevelItemCount(), 1);
    // The path stays relative to the compared folder, not to the folder on screen, so an entry
    // reads the same at whichever level it is shown.
    EXPECT_EQ(page->List()->topLevelItem(0)->text(2), "sub/deep/x.bin");
    // A removed file's folder is the one it was in.
    window->ReportControl().GoUp();
    window->ReportControl().GoUp();
    ASSERT_EQ(window->Report().CurrentPath(), tree.string());
    // Back at the top the page has its seven entries again, and entry 5 is gone.bin. The file
    // cannot be found on disk, so its folder must come from the recorded path; here that is the
    // tree itself.
    emit page->List()->itemClicked(page->List()->topLevelItem(5), 0);
    EXPECT_EQ(window->Report().CurrentPath(), tree.string());
}

TEST(LargestChanges, TheHundredLargestBelowAFolderWithoutFolderSums) {
    std::vector<PathChange> changes;
    // The files go from 0 to i * 10 bytes, so f150 has the largest change with 1500 and f1 the
    // smallest with 10.
    for (int i = 1; i <= 150; ++i) {
        changes.push_back({ChangeKind::Grown,
                           EntryKind::File,
                           "many/f" + std::to_string(i),
                           {},
                           0,
                           static_cast<std::uint64_t>(i) * 10});
    }
    // These four take the indexes 150 to 153. The grown folder "many" has by far the largest
    // number but is a sum of its files and must be left out, while the removed folder "old" counts
    // as a change of its own.
    changes.push_back({ChangeKind::Grown, EntryKind::Folder, "many", {}, 0, 999999});
    changes.push_back({ChangeKind::Removed, EntryKind::Folder, "old", {}, 5000, 0});
    changes.push_back({ChangeKind::Shrunk, EntryKind::File, "other/g", {}, 2500, 0});
    // A move leaves the size as it was, 1700 before and after. It ranks by the size that moved and
    // not by the difference of 0, which would put it last.
    changes.push_back({ChangeKind::Moved, EntryKind::File, "other/m", "many/m", 1700, 1700});

    const auto all = analyst::LargestChanges(changes, "", 100);
    ASSERT_EQ(all.size(), 100u);
    EXPECT_EQ(all[0].path, "old");
    EXPECT_EQ(all[1].path, "other/g");
    EXPECT_EQ(all[2].path, "other/m");
    EXPECT_EQ(all[3].path, "many/f150");
    // Three entries rank above the files: 5000, 2500 and 1700. The remaining 97 places go to f150
    // down to f54.
    EXPECT_EQ(all[99].path, "many/f54");
    for (const PathChange& change : all) {
        EXPECT_NE(change.path, "many") << "a folder's sum is not a change of its own";
    }
    // The limit of 2 applies after the choice by folder. other/m now lies outside "many" but came
    // from many/m, so it belongs to what changed there and, with 1700, comes before f150.
    const auto below = analyst::LargestChanges(changes, "many", 2);
    ASSERT_EQ(below.size(), 2u);
    EXPECT_EQ(below[0].path, "other/m") << "moved away from below the folder";
    EXPECT_EQ(below[1].path, "many/f150");
    EXPECT_TRUE(analyst::LargestChanges(changes, "nowhere", 100).empty());
    EXPECT_EQ(analyst::FolderOfChange(changes[0]), "many");
    // Index 151 is "old", which lies directly in the compared folder; that folder is written as
    // the empty path.
    EXPECT_EQ(analyst::FolderOfChange(changes[151]), "");
}

TEST_F(ComparisonTest, ChartShowsGrowthInsteadOfSize) {
    auto window = Compared();
    // Setting the check mark is enough to switch the chart, just as choosing the menu entry would;
    // no new scan is needed.
    window->Comparison().mnuChartGrowth->setChecked(true);
    EXPECT_TRUE(window->Comparison().ChartShowsGrowth());
    EXPECT_TRUE(window->chtGraph->chart()->title().contains("growth since the scan of"));
    std::map<std::string, double> values;
    for (QPieSlice* slice : window->ChartSeries()->slices()) {
        values[slice->label().toStdString()] = slice->value();
    }
    EXPECT_DOUBLE_EQ(values["sub"], 264);
    EXPECT_DOUBLE_EQ(values["grow.bin"], 20);
    // A pie has no place for a negative share, so a shrink counts as 0. The map also gives 0 for a
    // name that has no slice.
    EXPECT_DOUBLE_EQ(values["shrink.bin"], 0) << "a shrink has no slice";
    // The legend says what shrank, and by how much, rather than "0 KB".
    QStringList legend;
    for (int i = 0; i < window->lstLegend->count(); ++i) {
        legend.push_back(window->lstLegend->item(i)->text());
    }
    // With a slice value of 0 the pie cannot tell a shrunk file from an unchanged one, so the
    // amount has to come from the change itself.
    EXPECT_TRUE(legend.contains("shrink.bin (shrunk by 32 KB)")) << legend.join("; ").toStdString();
    // The share is taken of the growth shown and not of the folder's size: 264 + 20 + 5 = 289 KB,
    // of which 20 are 6.9%.
    EXPECT_TRUE(legend.contains("grow.bin (20 KB, " +
                                QString::fromStdString(platform::FormatNumber(
                                    20.0 / window->ChartSeries()->sum(), "0.0%")) +
                                ")"))
        << legend.join("; ").toStdString();
    window->Comparison().mnuChartGrowth->setChecked(false);
    for (QPieSlice* slice : window->ChartSeries()->slices()) {
        if (slice->label() == "shrink.bin") {
            // Back to sizes: shrink.bin has 8 KB now, and its slice returns with that value.
            EXPECT_DOUBLE_EQ(slice->value(), 8);
        }
    }
}

TEST_F(ComparisonTest, SavedReportComparesOneLevel) {
    auto window = NewWindow();
    Scan(*window, tree);
    const QString saved = QString::fromStdString((Root() / "before.xml").string());
    // Has to be saved before ChangeTree, as the file is the old side of the comparison.
    window->ReportControl().SaveGridToFile(saved);
    ChangeTree();
    Scan(*window, tree);
    ASSERT_TRUE(window->Comparison().CompareWithReport(saved))
        << window->Comparison().LastRefusal().toStdString();
    EXPECT_EQ(ChangeText(*window, "grow.bin"), "+20 KB");
    EXPECT_EQ(ChangeText(*window, "new.bin"), "+5 KB");
    EXPECT_EQ(ChangeText(*window, "gone.bin"), "-16 KB (removed)");
    window->ReportControl().DrillDown(QStringLiteral("sub"));
    // The file holds the rows of the folder it was saved from and nothing of what lay inside
    // "sub". One level down there is no base any more, so the comparison ends instead of showing
    // everything as new.
    EXPECT_FALSE(window->Comparison().Comparing()) << "a report holds one level";
}

TEST_F(ComparisonTest, ComparisonsThatCannotBeMadeAreSaid) {
    auto window = NewWindow();
    // Nothing has been scanned yet, so the report's own side of the comparison is missing. After
    // the first scan that side exists but no earlier one does, and the text changes accordingly.
    EXPECT_FALSE(window->Comparison().CompareWithPreviousScan());
    EXPECT_EQ(window->Comparison().LastRefusal().toStdString(),
              "There is no snapshot of the report on screen to compare: scan the folder with "
              "\"Everything\" first.");
    Scan(*window, tree);
    EXPECT_FALSE(window->Comparison().CompareWithPreviousScan());
    EXPECT_EQ(window->Comparison().LastRefusal().toStdString(),
              "There is no earlier scan of " + tree.string() + " to compare with.");
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_EQ(host.boxes.back().caption, "Compare");
    // A snapshot of another folder is refused by name.
    const fs::path other = Root() / "other";
    WriteFile(other / "a.bin", KB);
    Scan(*window, other);
    // The file name is taken before the tree is scanned again, because LastSnapshot() then names
    // the newer snapshot.
    const QString otherSnapshot = QString::fromStdString(window->Report().LastSnapshot());
    Scan(*window, tree);
    EXPECT_FALSE(window->Comparison().CompareWithSnapshot(otherSnapshot));
    // The message names the snapshot's folder and the one on screen. Comparing two unrelated
    // folders would report all files as removed or new.
    EXPECT_EQ(window->Comparison().LastRefusal().toStdString(),
              otherSnapshot.toStdString() + " is a snapshot of " + other.string() + ", not of " +
                  tree.string() + ".");
    EXPECT_FALSE(window->Comparison().Comparing());
}

// Browsing records snapshots of what is on screen; "Previous Scan" is still the scan before the
// change: the newest snapshot older than the report's own scan that holds something else.
TEST_F(ComparisonTest, PreviousScanIsTheNewestOlderScanThatDiffers) {
    auto window = NewWindow();
    Scan(*window, tree);
    ChangeTree();
    Scan(*window, tree);
    // Eleven round trips and a rescan of the unchanged tree.
    for (int trip = 0; trip < 11; ++trip) {
        // Each Go Up records the tree again. Kept one by one, two scans, eleven returns and the
        // rescan would make 14 snapshots, more than the default of 10 per folder, and the scan
        // from before the change would be pushed out.
        window->ReportControl().DrillDown(QStringLiteral("sub"));
        ASSERT_EQ(window->Report().CurrentPath(), (tree / "sub").string());
        window->ReportControl().GoUp();
        ASSERT_EQ(window->Report().CurrentPath(), tree.string());
    }
    Scan(*window, tree);
    // Taking simply the last snapshot before the report's own would compare two equal states and
    // show no changes. The snapshots that hold the same content have to be passed over.
    ASSERT_TRUE(window->Comparison().CompareWithPreviousScan())
        << window->Comparison().LastRefusal().toStdString();
    EXPECT_EQ(ChangeText(*window, "grow.bin"), "+20 KB");
    EXPECT_EQ(ChangeText(*window, "sub"), "+264 KB");
    // The unchanged scans replaced one another: two of the tree are kept.
    EXPECT_EQ(window->Report().History()->List(tree.string()).size(), 2u);
}

TEST_F(ComparisonTest, SnapshotDialogListsThisFoldersEarlierScans) {
    auto window = NewWindow();
    Scan(*window, tree);
    ChangeTree();
    Scan(*window, tree);
    std::vector<quillet::SnapshotInfo> offered;
    // Takes the place of the dialog: it keeps the offered list for the checks and picks the first
    // entry. An empty string stands for no choice, which also covers an empty list.
    window->Comparison().SetSnapshotChooser(
        [&](QWidget*, const std::vector<quillet::SnapshotInfo>& list) {
            offered = list;
            return list.empty() ? QString() : QString::fromStdString(list.front().file);
        });
    ASSERT_TRUE(window->Comparison().CompareWithSnapshotDialog());
    ASSERT_EQ(offered.size(), 1u) << "the scan on screen is not offered";
    // The total is in bytes and belongs to the first state, 169 * 1024 = 173056, so the entry
    // offered is the scan from before the change.
    EXPECT_EQ(offered[0].header.totalSize, (10 + 40 + 16 + 3 + 100) * KB);
    EXPECT_EQ(ChangeText(*window, "grow.bin"), "+20 KB");
}

TEST_F(ComparisonTest, HistoryBoundsComeFromTheSettingsStore) {
    // An unset value is nullopt, which is different from a stored empty text, though both lead to
    // the default. The cap is given in megabytes and kept in bytes, hence the shift by 20.
    const struct {
        std::optional<QString> keep;
        std::optional<QString> cap;
        std::uint32_t keptPerFolder;
        std::uint64_t capBytes;
    } cases[] = {
        {std::nullopt, std::nullopt, 10, std::uint64_t{512} << 20},
        {QStringLiteral("3"), QStringLiteral("100"), 3, std::uint64_t{100} << 20},
        {QStringLiteral(" 25 "), QStringLiteral("1"), 25, std::uint64_t{1} << 20},
        {QStringLiteral("0"), QStringLiteral("-5"), 10, std::uint64_t{512} << 20},
        {QStringLiteral("ten"), QStringLiteral("1e3"), 10, std::uint64_t{512} << 20},
        {QStringLiteral(""), QStringLiteral("99999999999999999999"), 10, std::uint64_t{512} << 20},
    };
    for (const auto& c : cases) {
        // The two values are judged separately. Spaces around a number are accepted, as in " 25 ";
        // zero, a negative number, words, "1e3", an empty text and a number too large for the type
        // give the defaults of 10 snapshots and 512 MB.
        const analyst::ScanHistoryBounds bounds = analyst::ParseScanHistoryBounds(c.keep, c.cap);
        EXPECT_EQ(bounds.keepPerFolder, c.keptPerFolder) << c.keep.value_or("-").toStdString();
        EXPECT_EQ(bounds.sizeCapBytes, c.capBytes) << c.cap.value_or("-").toStdString();
    }
    {
        // The braces end the life of the settings object before the window is made, and QSettings
        // writes pending values out when it is destroyed. The window then finds them in the store.
        QSettings settings(QStringLiteral("Dunmere Analyst"), QStringLiteral("Dunmere Analyst"));
        settings.setValue(QStringLiteral("Settings/HistoryKeepPerFolder"), QStringLiteral("4"));
        // One good and one unusable value together: the 4 must be taken over although the cap
        // beside it falls back to 512 MB.
        settings.setValue(QStringLiteral("Settings/HistorySizeCapMB"), QStringLiteral("damaged"));
    }
    auto window = NewWindow();
    const auto& history = window->Report().History();
    // Checked with ASSERT, since the lines below use the history through this pointer.
    ASSERT_TRUE(history);
    EXPECT_EQ(history->KeepPerFolder(), 4u);
    EXPECT_EQ(history->SizeCap(), std::uint64_t{512} << 20);
    EXPECT_EQ(history->Folder(), (Root() / "data" / "dunmere-analyst" / "history").string())
        << "in the user's data folder ($XDG_DATA_HOME)";
}

}  // namespace
