// The Treemap page of the main window, offscreen: it follows each scan of everything, hover tells
// the tile, a click selects the tile and its report row, a double-click, the wheel and the
// breadcrumb zoom without a rescan (Zoom Out and Back return), Show in Report scans the folder, the
// popup menu's file actions work on tiles as on rows, and Delete, Close and Open are followed.

#include <QtCore/QItemSelectionModel>
#include <QtGui/QClipboard>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include "analyst/ComparisonController.h"
#include "analyst/TreemapController.h"
#include "analyst/TreemapPage.h"
#include "analyst/frmMain.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/FilePropertiesDialog.h"
#include "reportview/widget/ReportTableModel.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

using namespace analyst_test;
using analyst::TreemapController;
using analyst::TreemapPage;

constexpr std::uintmax_t KB = 1024;

// Every test gets the same small tree on disk and a main window already on screen, then scans and
// reads the page through the helpers below. Tiles are looked up by path, so no test depends on
// where the layout puts them.
class TreemapPageTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        tree = Root() / "tree";
        // The four sizes add up to 1000 KB, so shares can be read off directly: big.iso is 60 %,
        // docs is 40 % with 250 + 100 + 50 KB, and deep holds the last 50 KB.
        WriteFile(tree / "big.iso", 600 * KB);
        WriteFile(tree / "docs" / "a.txt", 250 * KB);
        WriteFile(tree / "docs" / "b.png", 100 * KB);
        WriteFile(tree / "docs" / "deep" / "c.mp3", 50 * KB);
        window = NewWindow();
        window->resize(1000, 700);
        window->show();
        // The canvas needs its real size before a picture is asked for, because the tiles are laid
        // out to fit it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // A failed assertion here leaves only this helper, and the test carries on with whatever was
    // scanned before.
    void Scan(const fs::path& folder) {
        ASSERT_TRUE(window->SelectFolder(QString::fromStdString(folder.string())));
        window->OnCommandBarCommand(frmMain::cmdScan);
    }
    TreemapPage& Page() { return *window->Treemap().Page(); }
    // Shows the page as View > Treemap does, with its picture.
    void ShowTreemap() {
        QTest::keyClick(window.get(), Qt::Key_T, Qt::ControlModifier);
        ASSERT_TRUE(Page().isVisible());
        // The picture may come later than the page itself. Waiting here lets callers read the
        // layout and the pixels straight away.
        ASSERT_TRUE(Page().WaitForPicture());
    }
    QString PathOf(const std::string& relative) const {
        return QString::fromStdString((tree / relative).string());
    }
    // The tile of `path` in the picture shown, or -1.
    std::int64_t TileOf(const QString& path) {
        // The layout is fetched anew on each call and may be null, in which case the loop does not
        // run and the answer is -1. An index found here holds only until the next picture replaces
        // the layout.
        const treemap::Layout* layout = Page().CurrentLayout();
        for (std::size_t i = 0; layout && i < layout->tiles.size(); ++i) {
            // The flag is tested first, so no path is asked of a small-files tile.
            if ((layout->tiles[i].flags & treemap::Tile::kSmallFiles) == 0 &&
                Page().PathOf(Page().ChainOf(static_cast<std::int64_t>(i))) == path) {
                return static_cast<std::int64_t>(i);
            }
        }
        return -1;
    }
    // Gives the point in canvas coordinates, cut to whole pixels: edges at 10 and 21 give 15. A
    // missing tile is reported with EXPECT, as ASSERT cannot be used in a function that returns a
    // value, and the point is then (0, 0).
    QPoint CentreOf(const QString& path) {
        const std::int64_t tile = TileOf(path);
        EXPECT_GE(tile, 0) << path.toStdString();
        if (tile < 0) {
            return {};
        }
        const treemap::Tile& t = Page().CurrentLayout()->tiles[static_cast<std::size_t>(tile)];
        return QPoint(static_cast<int>((t.x0 + t.x1) / 2), static_cast<int>((t.y0 + t.y1) / 2));
    }
    QStringList SelectedRowNames() {
        QStringList names;
        QTableView* table = window->ReportControl().lvFiles();
        // The selection gives one index per row, in its first column, so the name is read from the
        // name column of the same row.
        for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
            names << table->model()->index(index.row(), quillet::kNameColumn).data().toString();
        }
        return names;
    }

    fs::path tree;
    std::unique_ptr<frmMain> window;
};

TEST_F(TreemapPageTest, AScanFillsThePageAndHoverTellsTheTile) {
    EXPECT_EQ(window->tabFeatures->tabText(window->Treemap().Tab()), "Treemap");
    Scan(tree);
    ShowTreemap();
    EXPECT_EQ(window->tabFeatures->currentIndex(), window->Treemap().Tab());
    const QImage& picture = Page().Picture();
    // Picture and canvas match pixel for pixel, which is why one point from CentreOf serves both
    // for reading a colour and for placing the mouse.
    EXPECT_EQ(picture.size(), Page().Canvas()->size());
    // Every file has its tile, and the picture is painted where the largest is.
    for (const char* file : {"big.iso", "docs/a.txt", "docs/b.png", "docs/deep/c.mp3"}) {
        EXPECT_GE(TileOf(PathOf(file)), 0) << file;
    }
    const QPoint big = CentreOf(PathOf("big.iso"));
    // The check compares channels with each other instead of naming an exact colour, so shading on
    // the tile does not upset it.
    const QColor colour = picture.pixelColor(big);
    EXPECT_GT(colour.red(), 2 * colour.green());  // the archives' vermillion
    QTest::mouseMove(Page().Canvas(), big);
    const QString hover = Page().HoverLine()->text();
    EXPECT_TRUE(hover.startsWith(PathOf("big.iso"))) << hover.toStdString();
    EXPECT_TRUE(hover.contains(QStringLiteral("600 KiB"))) << hover.toStdString();
    // The share is of the folder that holds the file, not of the whole scan: big.iso has 600 of
    // the 1000 KB in tree, while c.mp3 below is all of deep and so shows 100.0 %.
    EXPECT_TRUE(
        hover.contains(QStringLiteral("60.0 % of ") + QString::fromStdString(tree.string())))
        << hover.toStdString();
    EXPECT_TRUE(hover.endsWith(QStringLiteral("Archives"))) << hover.toStdString();
    QTest::mouseMove(Page().Canvas(), CentreOf(PathOf("docs/deep/c.mp3")));
    EXPECT_TRUE(Page().HoverLine()->text().contains(QStringLiteral("100.0 % of deep, Audio")))
        << Page().HoverLine()->text().toStdString();
    // The legend: each kind's share of the files.
    const QString legend = Page().Legend()->text();
    // The legend is rich text, so its blanks are non-breaking entities and must be matched as
    // such. Archives are 600 of 1000 KB, and Documents are a.txt alone with 250 of 1000.
    EXPECT_TRUE(legend.contains(QStringLiteral("Archives&nbsp;60.0&nbsp;%")))
        << legend.toStdString();
    EXPECT_TRUE(legend.contains(QStringLiteral("Documents&nbsp;25.0&nbsp;%")));
}

TEST_F(TreemapPageTest, AClickSelectsTheTileAndItsRow) {
    Scan(tree);
    ShowTreemap();
    QTest::mouseClick(Page().Canvas(), Qt::LeftButton, {}, CentreOf(PathOf("big.iso")));
    EXPECT_EQ(Page().SelectedPath(), PathOf("big.iso"));
    EXPECT_EQ(SelectedRowNames(), QStringList{QStringLiteral("big.iso")});
    EXPECT_EQ(window->ReportControl().SelectedFile(), PathOf("big.iso"));
    // A file below a row: the tile, and no row.
    QTest::mouseClick(Page().Canvas(), Qt::LeftButton, {}, CentreOf(PathOf("docs/b.png")));
    EXPECT_EQ(Page().SelectedPath(), PathOf("docs/b.png"));
    // The report lists what lies directly in the scanned folder, here big.iso and docs. The old
    // row selection has to be cleared, yet SelectedFile still follows the tile, so big.iso is no
    // longer the file that actions work on.
    EXPECT_TRUE(SelectedRowNames().isEmpty());
    EXPECT_EQ(window->ReportControl().SelectedFile(), PathOf("docs/b.png"));
}

TEST_F(TreemapPageTest, ZoomingNeedsNoRescanAndComesBack) {
    Scan(tree);
    ShowTreemap();
    // Kept for the end of the test, where an unchanged snapshot shows that none of the zooming
    // scanned again.
    const std::string snapshot = window->Report().LastSnapshot();
    const QString folder = PathOf("docs");
    // A double-click zooms one level in: into the folder under the pointer.
    QTest::mouseDClick(Page().Canvas(), Qt::LeftButton, {}, CentreOf(PathOf("docs/a.txt")));
    // The zoom replaces the layout, so CentreOf must not be used again until the new picture is
    // there.
    ASSERT_TRUE(Page().WaitForPicture());
    EXPECT_EQ(Page().PathOf(Page().Zoom()), folder);
    // The first tile is the folder zoomed to, and it spans the whole canvas.
    EXPECT_EQ(Page().CurrentLayout()->tiles[0].Width(), Page().Canvas()->width());
    EXPECT_TRUE(Page().Breadcrumb()->text().contains(QStringLiteral("<b>docs</b>")));
    // The legend is of the folder shown: a.txt, b.png and c.mp3 of 400 KB.
    EXPECT_TRUE(Page().Legend()->text().contains(QStringLiteral("Documents&nbsp;62.5&nbsp;%")))
        << Page().Legend()->text().toStdString();
    EXPECT_TRUE(Page().ZoomOutButton()->isEnabled());
    // The wheel goes one level further in, towards the mouse.
    const QPoint deep = CentreOf(PathOf("docs/deep/c.mp3"));
    // An angle of 120 is one notch of an ordinary wheel, turned forward. The event carries the
    // pointer's place both on the canvas and on the screen.
    QWheelEvent wheel(deep, Page().Canvas()->mapToGlobal(deep), {}, QPoint(0, 120), Qt::NoButton,
                      {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(Page().Canvas(), &wheel);
    ASSERT_TRUE(Page().WaitForPicture());
    EXPECT_EQ(Page().PathOf(Page().Zoom()), PathOf("docs/deep"));
    // The breadcrumb's first part goes back to the top.
    emit Page().Breadcrumb()->linkActivated(QStringLiteral("1"));
    ASSERT_TRUE(Page().WaitForPicture());
    // The zoom is a chain of entries from the root down: the root alone has length 1, docs 2 and
    // docs/deep 3.
    EXPECT_EQ(Page().Zoom().size(), 1u);
    // Back: to docs/deep again; Zoom Out: to docs.
    QTest::mouseClick(Page().BackButton(), Qt::LeftButton);
    // Back undoes the last move, here the jump by the breadcrumb, whereas Zoom Out goes to the
    // parent folder. The zoom itself changes at once, so this check does not wait for a picture.
    EXPECT_EQ(Page().PathOf(Page().Zoom()), PathOf("docs/deep"));
    QTest::mouseClick(Page().ZoomOutButton(), Qt::LeftButton);
    ASSERT_TRUE(Page().WaitForPicture());
    EXPECT_EQ(Page().PathOf(Page().Zoom()), folder);
    EXPECT_GE(TileOf(PathOf("docs/b.png")), 0);
    // No scan ran: the report and its snapshot are the first scan's.
    EXPECT_EQ(window->Report().LastSnapshot(), snapshot);
    EXPECT_EQ(window->Report().CurrentPath(), tree.string());
}

TEST_F(TreemapPageTest, AResizeGivesAPictureOfTheNewSize) {
    Scan(tree);
    ShowTreemap();
    const QSize before = Page().Picture().size();
    window->resize(800, 560);
    // The resize has to reach the page before the wait, or the wait could end with the picture of
    // the old size.
    QApplication::processEvents();
    ASSERT_TRUE(Page().WaitForPicture());
    EXPECT_NE(Page().Picture().size(), before);
    EXPECT_EQ(Page().Picture().size(), Page().Canvas()->size());
}

TEST_F(TreemapPageTest, ShowInReportScansTheFolderIntoTheReport) {
    Scan(tree);
    ShowTreemap();
    QTest::mouseClick(Page().Canvas(), Qt::LeftButton, {}, CentreOf(PathOf("docs/deep/c.mp3")));
    // The chain of c.mp3 is root, docs, deep, c.mp3, so its second entry is docs. ZoomTo takes the
    // whole chain, beginning with the root's 0.
    Page().ZoomTo({0, Page().Selected()[1]});  // docs
    ASSERT_TRUE(Page().WaitForPicture());
    QTest::mouseClick(Page().ShowInReportButton(), Qt::LeftButton);
    EXPECT_EQ(window->Report().CurrentPath(), PathOf("docs").toStdString());
    EXPECT_EQ(window->CurrentTab(), 2);
    // The page now shows that scan's tree.
    ASSERT_TRUE(Page().WaitForPicture());
    ASSERT_TRUE(Page().Tree());
    // The root itself is now docs, which tells a new scan from a mere zoom into the old tree.
    EXPECT_EQ(Page().Tree()->RootPath(), PathOf("docs").toStdString());
}

TEST_F(TreemapPageTest, TheFileActionsWorkOnTiles) {
    std::vector<QString> opened;
    std::vector<QStringList> shown;
    // The hooks replace the desktop, so nothing is really opened, and returning true reports
    // success. They refer to the two local lists, so they may be called only while this test runs.
    quillet::ReportViewWidget::DesktopHooks hooks;
    hooks.openUrl = [&](const QUrl& url) {
        opened.push_back(url.toLocalFile());
        return true;
    };
    hooks.showItems = [&](const QStringList& items) {
        shown.push_back(items);
        return true;
    };
    window->ReportControl().SetDesktopHooks(std::move(hooks));
    Scan(tree);
    ShowTreemap();
    TreemapController& treemap = window->Treemap();
    const QString png = PathOf("docs/b.png");
    // Asking for the context menu also selects the tile under the point, and the next line reads
    // the chain from that selection.
    Page().ContextMenuAt(CentreOf(png), QPoint());
    const std::vector<treemap::EntryId> chain = Page().Selected();
    ASSERT_EQ(Page().SelectedPath(), png);
    // The menu belongs to the caller, who deletes it below. Its actions are found by object name,
    // so renaming one breaks this test.
    QMenu* menu = treemap.MenuFor(png, chain);
    for (const char* name : {"mnuTreemapOpen", "mnuTreemapOpenContainingFolder",
                             "mnuTreemapCopyPath", "mnuTreemapDelete", "mnuTreemapProperties"}) {
        EXPECT_NE(menu->findChild<QAction*>(QString::fromLatin1(name)), nullptr) << name;
    }
    menu->findChild<QAction*>(QStringLiteral("mnuTreemapOpen"))->trigger();
    EXPECT_EQ(opened, std::vector<QString>{png});
    menu->findChild<QAction*>(QStringLiteral("mnuTreemapOpenContainingFolder"))->trigger();
    ASSERT_EQ(shown.size(), 1u);
    // The folder hook gets file URLs as text, not plain paths, unlike the clipboard below.
    EXPECT_EQ(shown[0], QStringList{QUrl::fromLocalFile(png).toString()});
    menu->findChild<QAction*>(QStringLiteral("mnuTreemapCopyPath"))->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), png);
    menu->findChild<QAction*>(QStringLiteral("mnuTreemapProperties"))->trigger();
    // The dialog is still there as a child of the report widget when trigger returns, so showing
    // it does not block.
    EXPECT_NE(window->ReportControl().findChild<quillet::FilePropertiesDialog*>(), nullptr);
    delete menu;

    // Delete below a row: asked, to the Trash, and out of the picture without a rescan.
    const std::uint64_t before = Page().Tree()->Size(0);
    treemap.Act(TreemapController::Action::Delete, png, chain);
    EXPECT_FALSE(fs::exists(tree / "docs" / "b.png"));
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_NE(host.boxes.back().text.find("b.png' to the Trash?"), std::string::npos);
    ASSERT_TRUE(Page().WaitForPicture());
    // The root's size falls by the 100 KB of b.png, from 1000 to 900, so a deletion deep in the
    // tree is taken off the folders above it as well.
    EXPECT_EQ(Page().Tree()->Size(0), before - 100 * KB);
    EXPECT_LT(TileOf(png), 0);
    EXPECT_GE(TileOf(PathOf("docs/a.txt")), 0);

    // Delete of a row's tile: the report's own Delete, the row goes, and the tile.
    const QString big = PathOf("big.iso");
    Page().ContextMenuAt(CentreOf(big), QPoint());
    // The selection is read anew, since the chain kept above belongs to b.png.
    treemap.Act(TreemapController::Action::Delete, big, Page().Selected());
    EXPECT_FALSE(fs::exists(tree / "big.iso"));
    ASSERT_TRUE(Page().WaitForPicture());
    EXPECT_LT(TileOf(big), 0);
    // 600 KB more are gone, which leaves 300: a.txt with 250 and c.mp3 with 50.
    EXPECT_EQ(Page().Tree()->Size(0), before - 700 * KB);
    const auto& rows = window->Report().ReportList();
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        EXPECT_NE(rows.Text(row), "big.iso");
    }
}

TEST_F(TreemapPageTest, TheReportsDeleteCloseAndOpenAreFollowed) {
    Scan(tree);
    ShowTreemap();
    // The report's own Delete of a row.
    window->SelectTab(2);
    QTableView* table = window->ReportControl().lvFiles();
    // The row is looked up by name, so the test does not rely on the order in which the report
    // sorts.
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        if (table->model()->index(row, quillet::kNameColumn).data().toString() == "docs") {
            table->selectRow(row);
        }
    }
    window->ReportControl().DeleteSelectedFiles();
    ASSERT_FALSE(fs::exists(tree / "docs"));
    ShowTreemap();
    EXPECT_LT(TileOf(PathOf("docs/a.txt")), 0);
    // Deleting the docs row takes its 400 KB and all its tiles along, and only big.iso remains.
    EXPECT_EQ(Page().Tree()->Size(0), 600 * KB);

    // Saved, closed, opened again: a report from a file has no tree.
    dialogAnswer = QString::fromStdString((Root() / "report.xml").string());
    // Saving and opening both ask the same dialog answer, so the file written here is the one
    // opened below.
    window->FileSave();
    window->FileClose();
    EXPECT_FALSE(Page().Tree());
    EXPECT_TRUE(Page().Message().startsWith(QStringLiteral("No report")))
        << Page().Message().toStdString();
    window->FileOpen();
    EXPECT_FALSE(Page().Tree());
    EXPECT_TRUE(Page().Message().contains(QStringLiteral("opened from a file")))
        << Page().Message().toStdString();
    // A new scan brings the tree back.
    Scan(tree);
    ASSERT_TRUE(Page().WaitForPicture());
    ASSERT_TRUE(Page().Tree());
    // The folder docs was really deleted on disk, so the new scan finds 600 KB and not the first
    // 1000.
    EXPECT_EQ(Page().Tree()->Size(0), 600 * KB);
}

TEST_F(TreemapPageTest, AComparisonColoursTilesByTheirChange) {
    // This file stays as it is between the two scans and gives the colour of no change. Its ending
    // belongs to no kind, which the last check relies on.
    WriteFile(tree / "same.xyz", 80 * KB);
    Scan(tree);
    fs::resize_file(tree / "big.iso", 900 * KB);         // grown
    fs::resize_file(tree / "docs" / "a.txt", 100 * KB);  // shrunk
    WriteFile(tree / "docs" / "new.dat", 200 * KB);      // new
    // This second scan makes the first one the previous scan, the one compared with.
    Scan(tree);
    ASSERT_TRUE(window->Comparison().CompareWithPreviousScan())
        << window->Comparison().LastRefusal().toStdString();
    ShowTreemap();
    const QImage& picture = Page().Picture();
    // Reads the pixel at the tile's centre, away from any outline. It is good only while this
    // picture matches the current layout.
    const auto colourOf = [&](const char* file) {
        return picture.pixelColor(CentreOf(PathOf(file)));
    };
    const QColor grown = colourOf("big.iso");
    const QColor shrunk = colourOf("docs/a.txt");
    const QColor same = colourOf("same.xyz");
    const QColor added = colourOf("docs/new.dat");
    // Growth and new files are reddish, shrinking is greenish, and the unchanged file is grey.
    // Grey means that neighbouring channels hardly differ: 128, 128, 130 gives 0 + 2, well below
    // 8.
    EXPECT_GT(grown.red(), 2 * grown.green());
    EXPECT_GT(shrunk.green(), 2 * shrunk.red());
    EXPECT_LT(std::abs(same.red() - same.green()) + std::abs(same.green() - same.blue()), 8);
    EXPECT_GT(added.red(), 2 * added.green());
    // The new file is outlined: its tile's edge is dark.
    const std::int64_t newTile = TileOf(PathOf("docs/new.dat"));
    ASSERT_GE(newTile, 0);
    const treemap::Tile& tile = Page().CurrentLayout()->tiles[static_cast<std::size_t>(newTile)];
    // One pixel inside the left edge at half height lies on the outline, while the centre read
    // above shows the fill. A sum below 120, out of at most 765, is nearly black.
    const QColor edge = picture.pixelColor(static_cast<int>(tile.x0) + 1,
                                           static_cast<int>((tile.y0 + tile.y1) / 2));
    EXPECT_LT(edge.red() + edge.green() + edge.blue(), 120);
    EXPECT_TRUE(Page().Legend()->text().contains(QStringLiteral("Grown")));
    // Comparing stops: colours by kind again.
    window->Comparison().StopComparing();
    // The colours change only with a new picture, so it is waited for again before legend and
    // pixels are read.
    ShowTreemap();
    EXPECT_TRUE(Page().Legend()->text().contains(QStringLiteral("Archives")));
    const QColor kind = Page().Picture().pixelColor(CentreOf(PathOf("same.xyz")));
    EXPECT_LT(std::abs(kind.red() - kind.green()) + std::abs(kind.green() - kind.blue()), 8)
        << "\"xyz\" is of no kind: grey";
}

}  // namespace
