// The main window: its state after load, the availability of commands and controls through scans,
// cancels, File > Close and page switches, the panes' layout limits, menus and command bar,
// File > Close's question, the stored placement, and the commands that reach the report control.

#include "analyst/frmMain.h"

#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QThread>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QTreeView>

#include <algorithm>
#include <cstdlib>

#include "analyst/FolderTree.h"
#include "analyst/Twips.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "platform/BlockSize.h"
#include "reportview/core/ClusterSizes.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

using namespace analyst_test;

// Records the URLs the window asks the desktop to open.
class UrlRecorder : public QObject {
    Q_OBJECT
  public:
    // In the order the requests came in, so a test can check both their number and their targets.
    QList<QUrl> opened;
  public slots:
    // QDesktopServices finds this method by its name at run time, so it has to stay a slot taking
    // one QUrl, and a new name has to be repeated where the handler is set. The generated moc code
    // included further down makes it known.
    void Open(const QUrl& url) { opened.push_back(url); }
};

// Checks the main window as a whole, from its state after load through scans, cancels and page
// switches to closing. Scan selects the fixture's tree and runs the scan command, and Availability
// puts the state of the controls into one line that a test compares as text. Most tests build
// their own window with NewWindow and act on it through menu items, command numbers or direct
// calls. The base fixture supplies the file dialog's answer, the replies to questions, the list of
// messages and the hook that runs during a scan, which has to be set before the scan starts.
class MainWindowTest : public WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        tree = Root() / "tree";
        WriteFile(tree / "big" / "a.bin", 1024 * 1024);
        WriteFile(tree / "small" / "b.bin", 13 * 1024);
        // An empty folder still gets a row and a slice, so a scan of the tree gives three of each
        // although only two of the folders hold files.
        fs::create_directories(tree / "empty");
    }

    // Everything the availability table speaks of, as one line for readable failures.
    static std::string Availability(frmMain& window) {
        // Flags print as 0 or 1, and the drive menu as enabled/checked. After a finished scan the
        // line reads "tabs=1 fields=1 driveMenu=1/1 cmd906=1 cmd903=1 status=Search completed.".
        // The expected lines are compared literally, so a change of order or spacing here has to
        // be made in the case table too.
        std::string text;
        text += "tabs=" + std::to_string(window.tabFeatures->isEnabled());
        text += " fields=" + std::to_string(window.lstFields->isEnabled());
        text += " driveMenu=" + std::to_string(window.mnuViewDriveReport->isEnabled()) + "/" +
                std::to_string(window.mnuViewDriveReport->isChecked());
        text += " cmd906=" +
                std::to_string(window.CommandAction(frmMain::cmdViewDriveReport)->isEnabled());
        text += " cmd903=" + std::to_string(window.CommandAction(frmMain::cmdScan)->isEnabled());
        text += " status=" + window.StatusText().toStdString();
        return text;
    }

    // The scan is over when this returns, so results can be checked at once. A failed ASSERT
    // leaves only this helper: the scan is then skipped and the calling test goes on.
    void Scan(frmMain& window) {
        ASSERT_TRUE(window.SelectFolder(QString::fromStdString(tree.string())));
        window.OnCommandBarCommand(frmMain::cmdScan);
    }

    fs::path tree;
};

TEST_F(MainWindowTest, LoadGivesTheDescribedStartingState) {
    // A global that the title takes up, so it is set before the window is made. The end of the
    // test empties it again, which covers the title without a version and leaves nothing behind
    // for later tests.
    g_szVersion = "2.5 beta";
    auto window = NewWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Dunmere Analyst 2.5 beta"));
    EXPECT_EQ(window->CurrentTab(), 1);
    // The window is not shown in this test, so the pages are asked whether they would be visible
    // within it. isVisible would answer false for all three.
    EXPECT_TRUE(window->frTabs[1]->isVisibleTo(window.get()));
    EXPECT_FALSE(window->frTabs[2]->isVisibleTo(window.get()));
    EXPECT_FALSE(window->frTabs[3]->isVisibleTo(window.get()));
    // The described ".5 KB", unless the selected folder's file system has another listed block
    // size, which the list shows until the user chooses (frmMainComfortTest).
    const std::int32_t block =
        platform::FileSystemBlockSize(QDir::homePath().toStdString()).value_or(512);
    // The expected size depends on the machine. If the home folder's file system has a block size
    // that is in the list, that size is expected; if it has another, or it cannot be found out,
    // 512 is.
    const bool listed = std::find(quillet::kClusterSizes.begin(), quillet::kClusterSizes.end(),
                                  block) != quillet::kClusterSizes.end();
    EXPECT_EQ(window->Report().ClusterSize(), listed ? block : 512);
    EXPECT_EQ(window->cboSearchTypes->currentText(), QStringLiteral("Search by file type"));
    EXPECT_EQ(window->cboFileType->currentIndex(), 0);
    EXPECT_TRUE(window->mnuTreeViewMode[0]->isChecked());
    EXPECT_FALSE(window->mnuTreeViewMode[1]->isChecked());
    EXPECT_EQ(window->SelectedFolderPath(), QDir::homePath());
    EXPECT_FALSE(!window->chtGraph->isHidden());
    // The report's columns are built, the unchecked entries' columns hidden (width 0).
    EXPECT_EQ(window->Report().ReportList().ColumnCount(), 15u);
    // Nothing from loading reached the report's column widths.
    for (int entry = 0; entry < 14; ++entry) {
        // Entry n of the field list belongs to column n. The loop stops at 14 although there are
        // 15 columns, because the list has no further entry to compare the last one with. Width 0
        // is how a hidden column shows.
        EXPECT_EQ(window->Report().ReportList().Column(static_cast<std::size_t>(entry)).width == 0,
                  window->lstFields->item(entry)->checkState() == Qt::Unchecked)
            << entry;
    }

    g_szVersion.clear();
    EXPECT_EQ(NewWindow()->windowTitle(), QStringLiteral("Dunmere Analyst "));
}

// Each case gets a fresh window, so its line shows the effect of its own steps only. The expected
// lines hold the whole state, and a change to one control shows up in each case it touches.
TEST_F(MainWindowTest, AvailabilityFollowsScansCancelsCloseAndPages) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTest&, frmMain&)> act;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"after load", [](MainWindowTest&, frmMain&) {},
         "tabs=0 fields=0 driveMenu=0/0 cmd906=0 cmd903=1 status=Ready"},
        {"completed scan", [](MainWindowTest& t, frmMain& w) { t.Scan(w); },
         "tabs=1 fields=1 driveMenu=1/1 cmd906=1 cmd903=1 status=Search completed."},
        {"cancelled scan",
         [](MainWindowTest& t, frmMain& w) {
             // Cancels from inside the scan. No report is completed, so the tab strip is on while
             // the field list and the drive report commands stay off.
             t.host.onEvents = [&w, &t] {
                 t.host.onEvents = nullptr;
                 w.OnCommandBarCommand(frmMain::cmdCancelScan);
             };
             t.Scan(w);
         },
         "tabs=1 fields=0 driveMenu=0/0 cmd906=0 cmd903=1 status=Scan of " + tree.string() +
             " cancelled."},
        {"completed scan, then File > Close",
         [](MainWindowTest& t, frmMain& w) {
             t.Scan(w);
             // Answers the question whether to save with No. Without a waiting answer, File >
             // Close would have nothing to go on with at that point.
             t.host.answers = {platform::mb::kNo};
             w.FileClose();
         },
         "tabs=0 fields=0 driveMenu=1/1 cmd906=1 cmd903=1 status=Ready"},
        {"completed scan, then the Graph page",
         [](MainWindowTest& t, frmMain& w) {
             t.Scan(w);
             // On the Graph page both the drive report and the scan command of the bar go off,
             // while the menu item for the drive report stays on. The next case shows that going
             // back to the Report page restores them.
             w.SelectTab(3);
         },
         "tabs=1 fields=1 driveMenu=1/1 cmd906=0 cmd903=0 status=Search completed."},
        {"Graph page, then the Report page",
         [](MainWindowTest& t, frmMain& w) {
             t.Scan(w);
             w.SelectTab(3);
             w.SelectTab(2);
         },
         "tabs=1 fields=1 driveMenu=1/1 cmd906=1 cmd903=1 status=Search completed."},
        {"Graph page, then the options page, no report",
         [](MainWindowTest&, frmMain& w) {
             // Visiting pages changes the commands even without a report: cmd906 is 0 after load
             // but 1 after this round trip, while the menu item stays off.
             w.SelectTab(3);
             w.SelectTab(1);
         },
         "tabs=0 fields=0 driveMenu=0/0 cmd906=1 cmd903=1 status=Ready"},
    };
    for (const Case& c : cases) {
        auto window = NewWindow();
        c.act(*this, *window);
        // Clears a hook that a case may have left behind, so it cannot act in the next window.
        host.onEvents = nullptr;
        EXPECT_EQ(Availability(*window), c.expected) << c.name;
    }
}

// File > Close leaves no report to show: the "Scan Options" page comes back (under the disabled
// tab strip), where the next search is chosen, Scan is available, and the status bar says "Ready"
// with nothing of the last scan beside it.
TEST_F(MainWindowTest, FileCloseShowsTheScanOptionsPage) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTest&, frmMain&)> before;
    };
    const std::vector<Case> cases = {
        {"on the Report page", [](MainWindowTest& t, frmMain& w) { t.Scan(w); }},
        {"on the Graph page",
         [](MainWindowTest& t, frmMain& w) {
             t.Scan(w);
             w.SelectTab(3);
         }},
        {"after a cancelled scan",
         [](MainWindowTest& t, frmMain& w) {
             t.host.onEvents = [&w, &t] {
                 t.host.onEvents = nullptr;
                 w.OnCommandBarCommand(frmMain::cmdCancelScan);
             };
             t.Scan(w);
         }},
    };
    for (const Case& c : cases) {
        auto window = NewWindow();
        // Shown for real, so that the checks below can use isVisible and cover the window's actual
        // state.
        window->show();
        c.before(*this, *window);
        host.onEvents = nullptr;
        // If the steps had left the window on page 1 already, the return to it would prove
        // nothing.
        ASSERT_NE(window->CurrentTab(), 1) << c.name;
        host.answers = {platform::mb::kNo};
        window->mnuFileClose->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(window->CurrentTab(), 1) << c.name;
        EXPECT_TRUE(window->frTabs[1]->isVisible()) << c.name;
        EXPECT_FALSE(window->frTabs[2]->isVisible()) << c.name;
        EXPECT_FALSE(window->frTabs[3]->isVisible()) << c.name;
        // The strip counts its tabs from 0 and the window its pages from 1, so tab 0 is page 1.
        EXPECT_EQ(window->tabFeatures->currentIndex(), 0) << c.name;
        EXPECT_FALSE(window->tabFeatures->isEnabled()) << c.name;
        EXPECT_TRUE(window->CommandAction(frmMain::cmdScan)->isEnabled()) << c.name;
        EXPECT_EQ(window->StatusText(), QStringLiteral("Ready")) << c.name;
        // The label beside the status text that holds the counts of a scan. It is looked up by its
        // object name, so the window has to keep that name.
        auto* progress = window->findChild<QLabel*>(QStringLiteral("sbProgress"));
        ASSERT_NE(progress, nullptr);
        EXPECT_FALSE(progress->isVisible()) << c.name << ": " << progress->text().toStdString();
        // And a scan from there shows its report as after any scan.
        Scan(*window);
        EXPECT_EQ(window->CurrentTab(), 2) << c.name;
        EXPECT_TRUE(window->frTabs[2]->isVisible()) << c.name;
    }
}

// At 800x600, maximised (and as high as a desktop's panel leaves it), nothing is cut off: every
// row of the drive and folder tables shows whole inside the panel, and the status bar's texts
// each get their whole width, side by side.
TEST_F(MainWindowTest, NothingIsCutOffAt800By600) {
    // A long name and a nine-digit size make the texts in the tables and the status bar wide,
    // which is when they would run into each other.
    WriteFile(tree / "folder with a long name for the status" / "x.bin", 123456789);
    for (const QSize size : {QSize(800, 600), QSize(800, 540)}) {
        auto window = NewWindow();
        window->show();
        // The window has to take this size and not be held larger by its contents. The status
        // bar's width is compared with the requested width further down to make sure of that.
        window->resize(size);
        QCoreApplication::processEvents();
        const std::string page = std::to_string(size.width()) + "x" + std::to_string(size.height());
        // The options page: its lines one below the other, the first below the frame's caption.
        EXPECT_GE(window->lblClusterSize->y(), window->frScanOptions->contentsRect().top()) << page;
        // Each line of the options page has to end above the start of the next one. The
        // comparisons run from top to bottom and stop at the frame with the file types.
        EXPECT_LE(window->cboClusterSize->geometry().bottom(), window->lblSearchTypes->y()) << page;
        EXPECT_LE(window->cboSearchTypes->geometry().bottom(), window->frFileTypes->y()) << page;
        Scan(*window);
        // A status text as long as a cancel text of a folder deep down.
        window->SetStatusText(
            QStringLiteral("Scan of /home/someone/projects/archive/2026/photographs cancelled."));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();  // the layout after the counts gave way
        const std::string at = std::to_string(size.width()) + "x" + std::to_string(size.height());
        ASSERT_EQ(window->CurrentTab(), 2) << at;
        for (QTableView* table :
             {window->ReportControl().lvReport(), window->ReportControl().lvFolderReport()}) {
            const int rows = table->model()->rowCount();
            ASSERT_GT(rows, 4) << at;
            // visualRect gives the cell's place in the viewport's coordinates, so its bottom can
            // be compared with the viewport's height directly. The last row is enough, as the rows
            // above it end earlier.
            const QRect last = table->visualRect(table->model()->index(rows - 1, 1));
            EXPECT_LE(last.bottom(), table->viewport()->height()) << at << " " << rows << " rows";
            // A maximum of 0 means there is nothing to scroll to, so no row hides below the edge.
            EXPECT_EQ(table->verticalScrollBar()->maximum(), 0) << at;
            // Translates the table's place into the panel's coordinates. A table can show all its
            // rows and still reach past the panel's lower edge, which the checks above would not
            // notice.
            const QRect inPanel(table->mapTo(&window->ReportControl(), QPoint(0, 0)),
                                table->size());
            EXPECT_LE(inPanel.bottom(), window->ReportControl().height()) << at;
        }
        // The status bar: each shown text whole, none over the next.
        std::vector<QLabel*> shown;
        for (QLabel* label : window->statusBar()->findChildren<QLabel*>()) {
            // Labels that are hidden or empty take no part, since only texts a user can see may be
            // cut off or overlap.
            if (label->isVisible() && !label->text().isEmpty()) {
                shown.push_back(label);
            }
        }
        // findChildren does not promise an order from left to right, and the overlap check
        // compares each label with its right neighbour only.
        std::sort(shown.begin(), shown.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
        // With fewer than two texts the overlap check would never run and the test would pass for
        // nothing.
        ASSERT_GE(shown.size(), 2u) << at;
        EXPECT_LE(window->statusBar()->width(), size.width()) << at;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            // The width the text needs in the label's own font, held against the room inside the
            // label without its margins.
            const int needed = shown[i]->fontMetrics().horizontalAdvance(shown[i]->text());
            EXPECT_GE(shown[i]->contentsRect().width(), needed)
                << at << ": " << shown[i]->text().toStdString() << " of " << shown.size()
                << " texts, bar " << window->statusBar()->width();
            if (i + 1 < shown.size()) {
                // QRect's right edge is the last column inside it: a label at 0 with width 100
                // ends at 99. The next one may therefore start at 100 but not at 99.
                EXPECT_LT(shown[i]->geometry().right(), shown[i + 1]->geometry().left())
                    << at << ": " << shown[i]->text().toStdString();
            }
            EXPECT_LE(shown[i]->geometry().right(), window->statusBar()->width()) << at;
        }
    }
}

TEST_F(MainWindowTest, CancelRequestHoldsThePageUntilTheScanReturns) {
    auto window = NewWindow();
    // Without a scan there is nothing to cancel: the command does nothing.
    window->OnCommandBarCommand(frmMain::cmdCancelScan);
    EXPECT_FALSE(window->CancelRequested());
    EXPECT_FALSE(window->Report().CancelScan());
    EXPECT_FALSE(window->tabFeatures->isEnabled());
    // During a scan it stops it, and page switches wait until the scan has returned.
    bool checked = false;
    host.onEvents = [&] {
        // The hook may run many times in a scan, and the cancel is to be asked for once. The flag
        // also tells the test afterwards that the hook ran at all.
        if (checked) {
            return;
        }
        checked = true;
        window->OnCommandBarCommand(frmMain::cmdCancelScan);
        EXPECT_TRUE(window->CancelRequested());
        EXPECT_TRUE(window->Report().CancelScan());
        EXPECT_TRUE(window->tabFeatures->isEnabled());
        EXPECT_TRUE(!window->chtGraph->isHidden());
        // The page stays at 2 because the scan has not returned yet, though a cancel has been
        // asked for. The tab strip itself stays enabled meanwhile, so the window must turn the
        // switch down on its own.
        window->SelectTab(3);
        EXPECT_EQ(window->CurrentTab(), 2) << "page switches wait while a cancel is pending";
    };
    Scan(*window);
    host.onEvents = nullptr;
    // Without this check a scan that handled no events would skip all the expectations in the hook
    // unnoticed.
    EXPECT_TRUE(checked);
    // Both flags, the window's and the report's, have to be down again. One left standing would
    // stop the next scan, which the end of the test runs to completion.
    EXPECT_FALSE(window->CancelRequested());
    EXPECT_FALSE(window->Report().CancelScan());
    // The next Scan runs normally.
    Scan(*window);
    EXPECT_EQ(window->StatusText(), QStringLiteral("Search completed."));
    EXPECT_EQ(window->Report().ReportList().RowCount(), 3u);
}

TEST_F(MainWindowTest, ScanAndCloseDuringAScanWaitForIt) {
    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    window->show();
    int inner = 0;
    host.onEvents = [&] {
        // Counts before acting, so calls that follow, also any made from within the requests
        // below, do nothing. Everything is tried once, in the middle of the running scan.
        if (inner++ == 0) {
            window->cboSearchTypes->setCurrentIndex(4);  // a different request is ignored
            window->OnCommandBarCommand(frmMain::cmdScan);
            // Asks for a scan by a second way, past the command bar. Neither request counts as a
            // cancel, which the next line checks before the close does ask for one.
            window->RequestScan();
            EXPECT_FALSE(window->CancelRequested());
            window->close();  // closing waits for the scan, which it cancels
            EXPECT_TRUE(window->isVisible());
        }
    };
    window->OnCommandBarCommand(frmMain::cmdScan);
    host.onEvents = nullptr;
    // The list was moved to entry 4 during the scan, yet the report still holds the kind of search
    // it began with. A request that got through would have changed it.
    EXPECT_EQ(window->Report().FileSearchType(), quillet::SearchForEverything);
    // The close asked for in the hook was put off, and it has taken effect by the time the scan
    // command returns.
    EXPECT_FALSE(window->isVisible()) << "the window closed once the scan had returned";
}

// The splitter is held between 1500 twips and a quarter of the window's outer width, and the
// quarter wins when the two conflict. At 15 twips to the pixel, a window of 1000 pixels is 15000
// twips wide, so 9000 is held at 3750. One of 300 pixels is 4500 wide, so 200 ends at 1125, below
// the usual minimum.
TEST_F(MainWindowTest, LayoutPanesKeepsTheSplitterWithinItsLimits) {
    struct Case {
        const char* name;
        int windowWidthPixels;
        double requested;
        double expectedQuarterShare;  // expected x as a share of the outer width, or 0
        double expected;              // expected x in twips when the share is 0
    };
    const std::vector<Case> cases = {
        {"200 twips is raised to 1500", 1000, 200, 0, 1500},
        {"3075 twips stays", 1000, 3075, 0, 3075},
        {"past a quarter is held at the quarter", 1000, 9000, 0.25, 0},
        {"narrower than 6000 twips: the quarter beats the minimum", 300, 200, 0.25, 0},
    };
    for (const Case& c : cases) {
        auto window = NewWindow();
        // The window normally refuses to be smaller than half the screen. Without lifting that
        // limit the 300 pixel case would get a wider window and miss the branch it is for.
        window->setMinimumSize(0, 0);
        window->resize(c.windowWidthPixels, 500);
        window->LayoutPanes(c.requested);
        // Measured after the resize and with the window's frame, as the quarter is taken from the
        // outer width.
        const double outer = analyst::ToTwipsX(window.get(), window->frameGeometry().width());
        const double expected =
            c.expectedQuarterShare > 0 ? outer * c.expectedQuarterShare : c.expected;
        EXPECT_NEAR(window->SplitterPosition(), expected, 1e-6) << c.name;
        // The tree ends 50 twips short of the splitter. Widget widths are whole pixels, so a
        // difference of 15 twips is allowed, which is one pixel at 96 dots per inch.
        EXPECT_NEAR(analyst::ToTwipsX(window.get(), window->tvTreeView->width()), expected - 50, 15)
            << c.name;
    }
}

TEST_F(MainWindowTest, WindowIsNeverSmallerThanHalfTheScreen) {
    auto window = NewWindow();
    window->show();
    // Far below the limit on purpose: resize raises the request to the minimum size, so the result
    // shows that minimum.
    window->resize(50, 50);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window->width(), screen.width() / 2);
    EXPECT_EQ(window->height(), screen.height() / 2);
}

TEST_F(MainWindowTest, MenusCarryEveryCaptionWithItsAccessKey) {
    auto window = NewWindow();
    QStringList seen;
    // Goes through the menus depth first. A submenu gives its own entry and then its children with
    // the path in front, as in "&Tools > &Wizards... > &Scan Wizard...". It is held in a
    // std::function so that the lambda can call itself.
    std::function<void(QMenu*, const QString&)> walk = [&](QMenu* menu, const QString& path) {
        for (QAction* action : menu->actions()) {
            // Separators have no caption to compare, so moving one does not change the result.
            if (action->isSeparator()) {
                continue;
            }
            seen.push_back(path + action->text());
            if (action->menu()) {
                walk(action->menu(), path + action->text() + QStringLiteral(" > "));
            }
        }
    };
    for (QAction* top : window->menuBar()->actions()) {
        seen.push_back(top->text());
        walk(top->menu(), top->text() + QStringLiteral(" > "));
    }
    const QStringList expected = {
        "&File",
        "&File > &Open...",
        "&File > &Close",
        "&File > &Save",
        "&File > Save &As...",
        "&File > &Print...",
        "&File > E&xit",
        "&View",
        "&View > &Tree View",
        "&View > &Drive View",
        "&View > &Drive Report",
        "&View > Tree&map",
        "&View > Sizes in &KB",
        "&View > Sizes in &Readable Units",
        "&Tools",
        "&Tools > &Wizards...",
        "&Tools > &Wizards... > &Scan Wizard...",
        "&Tools > &Go Up",
        "&Tools > S&can",
        "&Tools > Cancel Sca&n",
        "&Tools > &Clean Files...",
        "&Tools > &Clean Files... > &Cookies",
        "&Tools > &Clean Files... > &History",
        "&Tools > &Clean Files... > &Temporary Internet Files",
        "&Tools > &Open File Manager",
        "&Tools > Compare With &Previous Scan",
        "&Tools > Compare With Snapshot...",
        "&Tools > Compare With &Report...",
        "&Tools > S&top Comparing",
        "&Tools > Show Growth &in Graph",
        "&Help",
        "&Help > &Contents",
        "&Help > &Search For Help On...",
        "&Help > Tarnwell on the &Web...",
        "&Help > Tarnwell on the &Web... > &Tarnwell Home Page",
        "&Help > &About ",
    };
    // The lists have to agree in order as well as in text. An ampersand stands before the letter
    // that serves as access key, so moving a key to another letter shows up here.
    EXPECT_EQ(seen, expected);
}

TEST_F(MainWindowTest, CommandBarHoldsTheEightCommandsWithTheirPictures) {
    auto window = NewWindow();
    const QList<QAction*> actions = window->tbCommandBar->actions();
    const QStringList tips = {"Open File",   "Save File", "Print Report",      "Scan",
                              "Cancel Scan", "Go Up",     "View Drive Report", "Scan Wizard"};
    ASSERT_EQ(actions.size(), tips.size());
    for (int i = 0; i < actions.size(); ++i) {
        EXPECT_EQ(actions[i]->toolTip(), tips[i]);
        // Each action carries its command number, and the numbers follow the order in the bar: the
        // first is 900 and the last, the eighth, is 907. A button put in between would shift the
        // ones after it.
        EXPECT_EQ(actions[i]->data().toInt(), 900 + i);
        EXPECT_FALSE(actions[i]->icon().isNull()) << tips[i].toStdString();
    }
}

// The question depends on a mark that commands set and clear, not on whether a report has changed.
// As the cases show, opening sets it even when the dialog is cancelled, and saving clears it even
// when no file was chosen.
TEST_F(MainWindowTest, FileCloseAsksOnlyAfterAScanOrAnOpen) {
    struct Case {
        const char* name;
        std::function<void(MainWindowTest&, frmMain&)> act;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"fresh window", [](MainWindowTest&, frmMain&) {}, false},
        {"after a scan", [](MainWindowTest& t, frmMain& w) { t.Scan(w); }, true},
        {"after command 900 with the dialog cancelled",
         [](MainWindowTest& t, frmMain& w) {
             t.dialogAnswer.clear();
             w.OnCommandBarCommand(frmMain::cmdOpenFile);
         },
         true},
        {"after a scan and command 901",
         [](MainWindowTest& t, frmMain& w) {
             t.Scan(w);
             t.dialogAnswer.clear();
             w.OnCommandBarCommand(frmMain::cmdSaveFile);
         },
         false},
        {"after a scan and File > Close",
         [](MainWindowTest& t, frmMain& w) {
             t.Scan(w);
             t.host.answers = {platform::mb::kNo};
             w.FileClose();
             t.host.boxes.clear();
         },
         false},
    };
    for (const Case& c : cases) {
        auto window = NewWindow();
        c.act(*this, *window);
        // Drops what the steps themselves brought up, so that the boxes counted below come from
        // this one File > Close.
        host.boxes.clear();
        host.answers = {platform::mb::kNo};
        window->FileClose();
        if (c.asks) {
            ASSERT_EQ(host.boxes.size(), 1u) << c.name;
            EXPECT_EQ(host.boxes[0].text, "Do you want to save before closing?");
            EXPECT_EQ(host.boxes[0].caption, "Dunmere Analyst");
            EXPECT_EQ(host.boxes[0].style, platform::mb::kYesNo | platform::mb::kQuestion | 256);
        } else {
            EXPECT_TRUE(host.boxes.empty()) << c.name;
        }
        // Checked after both kinds of case: closing takes the mark away, whether or not the
        // question was asked.
        EXPECT_FALSE(window->AskToSave());
        EXPECT_TRUE(window->Report().StatusPanelVisible()) << "the report is reset";
        // An answer that no question used up would otherwise wait for the next case and be taken
        // there.
        host.answers.clear();
    }
}

TEST_F(MainWindowTest, FileCloseWithYesSavesTheReportFirst) {
    auto window = NewWindow();
    Scan(*window);
    const fs::path saved = Root() / "saved.xml";
    dialogAnswer = QString::fromStdString(saved.string());
    host.answers = {platform::mb::kYes};
    window->FileClose();
    EXPECT_TRUE(fs::exists(saved));
    // Exactly one file dialog was opened, the one that asks where to save.
    EXPECT_EQ(dialogCalls, std::vector<bool>{true});
}

TEST_F(MainWindowTest, OpenAndSaveGoThroughTheControlAndReportItsErrors) {
    auto window = NewWindow();
    Scan(*window);
    const fs::path saved = Root() / "report.xml";
    dialogAnswer = QString::fromStdString(saved.string());
    window->FileSave();
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_TRUE(host.boxes.empty());

    // A damaged file: the message names the error, the report stays as it was.
    const fs::path bad = Root() / "bad.xml";
    // The text stops in the middle of a tag, so reading it as XML has to fail.
    std::ofstream(bad) << "<grid><node";
    dialogAnswer = QString::fromStdString(bad.string());
    // Called directly, FileOpen lets the error out to its caller. The same file opened from the
    // menu below ends in a message box, so it is the menu's path that catches the error and shows
    // it.
    EXPECT_ANY_THROW(window->FileOpen());
    EXPECT_EQ(window->Report().ReportList().RowCount(), 3u);
    window->mnuFileOpen->trigger();
    ASSERT_EQ(host.boxes.size(), 1u);
    // rfind with start 0 can match only at the very beginning, so this asks whether the text
    // starts with "Error ". What follows is left open.
    EXPECT_EQ(host.boxes[0].text.rfind("Error ", 0), 0u) << host.boxes[0].text;
    EXPECT_EQ(host.boxes[0].caption, "Dunmere Analyst");
    EXPECT_EQ(window->Report().ReportList().RowCount(), 3u);

    // The saved file loads back; the tab strip keeps its state and the page does not change.
    host.boxes.clear();
    // Goes back to the good file written at the start of the test, after the damaged one has been
    // tried twice.
    dialogAnswer = QString::fromStdString(saved.string());
    window->mnuFileOpen->trigger();
    EXPECT_TRUE(host.boxes.empty());
    EXPECT_TRUE(window->Report().RescanRequired());
    EXPECT_EQ(window->Report().ReportList().RowCount(), 3u);
    EXPECT_TRUE(window->AskToSave());

    // A file that cannot be written: the message is shown from the command bar as well.
    host.boxes.clear();
    // The folder in this path was never created, so the file cannot be written.
    dialogAnswer = QString::fromStdString((Root() / "missing" / "x.xml").string());
    window->OnCommandBarCommand(frmMain::cmdSaveFile);
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_FALSE(window->AskToSave());
}

TEST_F(MainWindowTest, PlacementIsStoredOnlyWhenNotMinimised) {
    struct Case {
        const char* name;
        Qt::WindowState state;
        bool stored;
    };
    for (const Case& c :
         {Case{"normal", Qt::WindowNoState, true}, Case{"maximised", Qt::WindowMaximized, true},
          Case{"minimised", Qt::WindowMinimized, false}}) {
        // The settings outlive each window, so a width stored by the case before would make the
        // minimised case look as if it had stored one.
        QSettings("Dunmere Analyst", "Dunmere Analyst").clear();
        auto window = NewWindow();
        window->show();
        window->setWindowState(c.state);
        window->close();
        QSettings settings("Dunmere Analyst", "Dunmere Analyst");
        settings.beginGroup("Settings");
        // One key stands for the whole placement in the minimised case. Where a placement is
        // expected, the loop below looks at all four.
        EXPECT_EQ(settings.contains("MainWidth"), c.stored) << c.name;
        if (c.stored) {
            for (const char* key : {"MainLeft", "MainTop", "MainWidth", "MainHeight"}) {
                bool number = false;
                // The values are stored as text, and each has to read as a whole number. A missing
                // key fails here as well, because an empty text is no number.
                settings.value(key).toString().toLong(&number);
                EXPECT_TRUE(number) << c.name << " " << key;
            }
            // The stored width is in twips and includes the window's frame. The window is closed
            // but not yet destroyed, so its geometry can still be read for the comparison.
            EXPECT_NEAR(settings.value("MainWidth").toString().toDouble(),
                        analyst::ToTwipsX(window.get(), window->frameGeometry().width()), 15);
        }
    }
}

// A placement is read back only whole: two of the four measures leave the described placement.
TEST_F(MainWindowTest, AnIncompleteStoredPlacementDoesNotMoveTheNextWindow) {
    QSettings settings("Dunmere Analyst", "Dunmere Analyst");
    settings.setValue("Settings/MainLeft", "15");
    settings.setValue("Settings/MainWidth", "3000");
    // Writes the two values out before the window reads its settings, so the outcome does not hang
    // on when they would be written otherwise.
    settings.sync();
    auto window = NewWindow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The default placement is 90 percent of the screen's width, set in by 5 percent: on a screen
    // 1920 pixels wide that is 1728 pixels from x 96. The stored values would give a far narrower
    // window at the left edge, so the two outcomes cannot be mixed up.
    EXPECT_EQ(window->geometry().width(), screen.width() * 90 / 100);
    EXPECT_EQ(window->geometry().x(), screen.x() + screen.width() * 5 / 100);
}

TEST_F(MainWindowTest, DriveReportItemTogglesThePanelAndItsCheck) {
    auto window = NewWindow();
    Scan(*window);
    ASSERT_TRUE(window->Report().DriveReportVisible());
    // The menu item switches the panel off and the bar's command switches it on again. Both work
    // on the same state, and the item's check mark follows whichever was used.
    window->mnuViewDriveReport->trigger();
    EXPECT_FALSE(window->Report().DriveReportVisible());
    EXPECT_FALSE(window->mnuViewDriveReport->isChecked());
    window->OnCommandBarCommand(frmMain::cmdViewDriveReport);
    EXPECT_TRUE(window->Report().DriveReportVisible());
    EXPECT_TRUE(window->mnuViewDriveReport->isChecked());
}

TEST_F(MainWindowTest, TreeAndDriveViewsSwapTheirChecksAndKeepTheFolder) {
    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    // Entry 1 is the view by drives and entry 0 the plain tree. Exactly one of them is checked at
    // a time, so each switch has to change both marks.
    window->mnuTreeViewMode[1]->trigger();
    EXPECT_EQ(window->tvTreeView->RootMode(), analyst::FolderTree::Mode::Drives);
    EXPECT_FALSE(window->mnuTreeViewMode[0]->isChecked());
    EXPECT_TRUE(window->mnuTreeViewMode[1]->isChecked());
    // The folder has to stay selected although the top level of the tree has been replaced, so it
    // must be found again beneath one of the mount points.
    EXPECT_EQ(window->SelectedFolderPath().toStdString(), tree.string());
    // The top level holds mount points only, "/" among them.
    QAbstractItemModel* model = window->tvTreeView->model();
    bool hasRoot = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString name = model->index(row, 0).data().toString();
        EXPECT_TRUE(name.startsWith('/')) << name.toStdString();
        // System mounts that hold no files on a disk are to be left out of the drive list.
        EXPECT_FALSE(name == "/proc" || name == "/sys") << name.toStdString();
        hasRoot = hasRoot || name == "/";
    }
    EXPECT_TRUE(hasRoot);
    window->mnuTreeViewMode[0]->trigger();
    EXPECT_TRUE(window->mnuTreeViewMode[0]->isChecked());
    EXPECT_FALSE(window->mnuTreeViewMode[1]->isChecked());
    EXPECT_EQ(window->SelectedFolderPath().toStdString(), tree.string());
}

TEST_F(MainWindowTest, GoUpFromTheMenuAndTheCommandBothRefreshTheChart) {
    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString((tree / "big").string())));
    window->OnCommandBarCommand(frmMain::cmdScan);
    // The folder big holds just a.bin, so one slice is right here. Its parent has three entries,
    // and the change from 1 to 3 and back shows whether the chart was drawn anew.
    ASSERT_EQ(window->ChartSeries()->count(), 1);
    window->mnuToolsGoUp->trigger();
    EXPECT_EQ(window->Report().ReportList().RowCount(), 3u);
    EXPECT_EQ(window->ChartSeries()->count(), 3) << "the chart follows the report";
    window->ReportControl().DrillDown(QStringLiteral("big"));
    EXPECT_EQ(window->ChartSeries()->count(), 1);
    window->OnCommandBarCommand(frmMain::cmdGoUp);
    EXPECT_EQ(window->ChartSeries()->count(), 3);
}

TEST_F(MainWindowTest, OpenFileManagerSaysSoWhenNoFileManagerOpens) {
    auto window = NewWindow();
    std::vector<QUrl> asked;
    quillet::ReportViewWidget::DesktopHooks hooks;
    // Stands in for the call to the desktop: it notes what was asked and reports failure, so the
    // test starts no program and always takes the path that shows the message.
    hooks.openUrl = [&asked](const QUrl& url) {
        asked.push_back(url);
        return false;
    };
    window->ReportControl().SetDesktopHooks(std::move(hooks));
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    window->mnuToolsOpenFileManager->trigger();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QUrl::fromLocalFile(QString::fromStdString(tree.string())));
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].caption, "Open File Manager");
    EXPECT_NE(host.boxes[0].text.find("No file manager could be started to show the folder " +
                                      tree.string()),
              std::string::npos)
        << host.boxes[0].text;
}

TEST_F(MainWindowTest, OpenFileManagerOpensTheSelectedFolder) {
    UrlRecorder recorder;
    // Takes over "file" URLs for the whole process, so no real file manager starts. The slot is
    // named as text and has to match the recorder's method.
    QDesktopServices::setUrlHandler("file", &recorder, "Open");
    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    window->mnuToolsOpenFileManager->trigger();
    // Comes before the checks, since a failed ASSERT leaves the test at once. The recorder is a
    // local object, and the handler must not stay registered after it is gone.
    QDesktopServices::unsetUrlHandler("file");
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened[0], QUrl::fromLocalFile(QString::fromStdString(tree.string())));
}

TEST_F(MainWindowTest, ScanCommandRefusesAFolderOfNetworkShares) {
    const fs::path runtime = Root() / "runtime";
    // Desktop file systems for network shares are mounted in a folder gvfs below the runtime
    // directory. The test builds such a path from plain folders, so the refusal rests on where the
    // folder lies and needs no real share.
    const fs::path share = runtime / "gvfs" / "smb-share:server=host,share=data";
    WriteFile(share / "sub" / "f.bin", 2048);
    const char* before = std::getenv("XDG_RUNTIME_DIR");
    // The text is copied because setting the variable may invalidate the pointer getenv gave.
    // Afterwards the pointer serves only to tell whether the variable had been set at all.
    const std::string saved = before ? before : "";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(share.string())));
    window->OnCommandBarCommand(frmMain::cmdScan);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "The selected folder is a link to a share on another machine. Please expand the "
              "selected folder and select a sub folder to scan.");
    EXPECT_EQ(host.boxes[0].style, platform::mb::kInformation);
    EXPECT_EQ(window->StatusText(), QStringLiteral("Ready"));
    // Nothing was scanned: the list is empty, the status has not moved, and File > Close would not
    // ask to save.
    EXPECT_EQ(window->Report().ReportList().RowCount(), 0u);
    EXPECT_FALSE(window->AskToSave());

    // The shares folder itself is scanned: only what lies in it is refused.
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString((runtime / "gvfs").string())));
    window->OnCommandBarCommand(frmMain::cmdScan);
    // Still the single message from the refused scan, so this one ran without complaint. Its one
    // row is the share's folder.
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(window->StatusText(), QStringLiteral("Search completed."));
    EXPECT_EQ(window->Report().ReportList().RowCount(), 1u);

    // A folder whose path only holds the folder's name is scanned; so is the share from the menu.
    const fs::path lookalike = Root() / "gvfs";
    // Lies outside the runtime directory that the variable names, so the name gvfs alone must not
    // lead to a refusal.
    WriteFile(lookalike / "x.bin", 10);
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(lookalike.string())));
    window->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_EQ(window->StatusText(), QStringLiteral("Search completed."));
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(share.string())));
    // The menu's Scan does not apply the check that the command bar makes: the same folder refused
    // above now gives its one row, sub, and no further message appears.
    window->mnuToolsScan->trigger();
    EXPECT_EQ(window->Report().ReportList().RowCount(), 1u);
    EXPECT_EQ(host.boxes.size(), 1u);

    // Setting an empty value is not the same as having no value, so a variable that was not there
    // before is removed again.
    if (before) {
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_RUNTIME_DIR");
    }
}

TEST_F(MainWindowTest, ClockShowsTheGeneralDate) {
    auto window = NewWindow();
    const QString clock = window->sbPanel2->text();
    // Only the form of the text is checked. Comparing it with the present time could fail when the
    // clock moves on between the two readings.
    EXPECT_TRUE(platform::ParseGeneralDate(clock.toStdString()).has_value()) << clock.toStdString();
}

}  // namespace

#include "frmMainTest.moc"

namespace {

using namespace analyst_test;

// The real file system, reporting `extra` further folders as unreadable after a scan.
class UnreadableReporting : public platform::FileSystem {
  public:
    // Each object makes and owns its own real file system, and the added folders exist only in the
    // list handed in.
    explicit UnreadableReporting(std::vector<platform::UnreadableFolder> extra)
        : m_real(platform::CreateFileSystem()), m_extra(std::move(extra)) {}
    // This and the other queries pass straight through. The folder ids belong to m_real and are
    // handed on unchanged, so they must go back to the same object they came from.
    platform::FolderId GetFolder(const std::string& p) override { return m_real->GetFolder(p); }
    std::string FolderPath(platform::FolderId f) override { return m_real->FolderPath(f); }
    std::string FolderName(platform::FolderId f) override { return m_real->FolderName(f); }
    std::string ParentPath(platform::FolderId f) override { return m_real->ParentPath(f); }
    platform::ItemFacts FolderFacts(platform::FolderId f) override {
        return m_real->FolderFacts(f);
    }
    std::size_t FileCount(platform::FolderId f) override { return m_real->FileCount(f); }
    std::size_t SubFolderCount(platform::FolderId f) override { return m_real->SubFolderCount(f); }
    std::string_view FileName(platform::FolderId f, std::size_t i) override {
        return m_real->FileName(f, i);
    }
    double FileSize(platform::FolderId f, std::size_t i) override { return m_real->FileSize(f, i); }
    platform::ItemFacts FileFacts(platform::FolderId f, std::size_t i) override {
        return m_real->FileFacts(f, i);
    }
    platform::FolderId SubFolder(platform::FolderId f, std::size_t i) override {
        return m_real->SubFolder(f, i);
    }
    double FolderSize(platform::FolderId f) override { return m_real->FolderSize(f); }
    std::vector<std::string> ListFiles(platform::FolderId f, std::string_view p) override {
        return m_real->ListFiles(f, p);
    }
    platform::ItemFacts GetFile(const std::string& p) override { return m_real->GetFile(p); }
    std::string GetDriveName(const std::string& p) override { return m_real->GetDriveName(p); }
    platform::DriveFacts GetDrive(const std::string& n) override { return m_real->GetDrive(n); }
    int DriveType(const std::string& n) override { return m_real->DriveType(n); }
    // Puts the added folders after those the real file system met, so a folder that is truly
    // unreadable would be counted too and raise the number in the status text.
    std::vector<platform::UnreadableFolder> UnreadableFolders() override {
        std::vector<platform::UnreadableFolder> all = m_real->UnreadableFolders();
        all.insert(all.end(), m_extra.begin(), m_extra.end());
        return all;
    }
    // Has to reach the real file system, since that is where the walking is done. Kept here, the
    // poll would never be called.
    void SetPoll(std::function<bool()> poll) override { m_real->SetPoll(std::move(poll)); }

  private:
    std::unique_ptr<platform::FileSystem> m_real;
    std::vector<platform::UnreadableFolder> m_extra;
};

TEST_F(MainWindowTest, StatusBarCountsTheFoldersAScanCouldNotRead) {
    // The counts cover the three forms of the sentence: none at all, the singular for 1 and the
    // plural for 3.
    const std::vector<std::pair<int, QString>> cases = {
        {0, "Search completed."},
        {1, "Search completed. 1 folder could not be read."},
        {3, "Search completed. 3 folders could not be read."},
    };
    for (const auto& [count, status] : cases) {
        auto window = NewWindow();
        std::vector<platform::UnreadableFolder> extra;
        for (int i = 0; i < count; ++i) {
            // These folders are never created. They appear in the report of unreadable folders
            // only, which is why the list still has its three rows in each case.
            extra.push_back(
                {(tree / ("locked" + std::to_string(i))).string(), "Permission denied"});
        }
        // Set before the scan, which gets its file system from this factory. The list is captured
        // by value, so the factory does not depend on the loop's variable and can be called more
        // than once.
        window->Report().SetFileSystemFactory(
            [extra] { return std::make_unique<UnreadableReporting>(extra); });
        Scan(*window);
        EXPECT_EQ(window->StatusText(), status) << count;
        EXPECT_EQ(window->Report().ReportList().RowCount(), 3u);
    }
}

}  // namespace

namespace {

using namespace analyst_test;

TEST_F(MainWindowTest, CloseDuringADrillDownWaitsForItsScan) {
    auto window = NewWindow();
    Scan(*window);
    window->show();
    int row = -1;
    const quillet::ReportTable& list = window->Report().ReportList();
    for (std::size_t r = 0; r < list.RowCount(); ++r) {
        // The click below needs a row number, and looking it up by name keeps the test independent
        // of the sort order. The value -1 remains if no row matches, which the ASSERT catches.
        if (list.Text(r) == "big") {
            row = static_cast<int>(r);
        }
    }
    ASSERT_GE(row, 0);
    // Asks to close in the middle of the drill-down's scan. The window has to stay, as the code
    // that started the scan still runs in it.
    host.onEvents = [&] {
        host.onEvents = nullptr;
        window->close();
        EXPECT_TRUE(window->isVisible());
    };
    // A click on the chart names a row of the report's list, here the one for big, and the
    // drill-down scans that folder before the call returns.
    window->OnChartPointClick(0, row);
    EXPECT_TRUE(window->isVisible()) << "still open while the drill-down's scan returned";
    // The window retries its close on a timer; a loaded machine may take a while to get there.
    for (QDeadlineTimer patience(10000); window->isVisible() && !patience.hasExpired();) {
        // The timer fires only while events are handled, so the wait has to keep doing that. The
        // short sleep spares the processor, and after ten seconds the loop gives up and the check
        // below fails.
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
