// The main window follows the report it shows: the chart (title and slices) and the folder tree
// after every scan, drill-down, Go Up, Open and Delete; the status bar during and after each
// scan; the commands available during a scan; File > Open right after start-up; Save As adding
// ".xml"; the chart's legend; and the order in which other windows close.

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>

#include <fstream>

#include "analyst/frmMain.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

using namespace analyst_test;

// Runs a real main window over a small folder tree on disk and compares what its parts show with
// the report. SetUp lays the tree, Scanned gives a window whose first scan is over, and Title and
// SliceNames read the chart back. The tests steer the rest through members of the base fixture:
// dialogAnswer is the path the next file dialog yields, host.answers the replies to questions,
// host.boxes the messages shown, and host.onEvents a hook that runs while a scan is under way.
// Scans finish inside the call that starts them, so a hook has to be set before that call.
class MainWindowReportTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        tree = Root() / "tree";
        // Several expectations count on this shape. The top level has three entries, big, small
        // and file.txt, so a scan of it gives three rows and three slices. There are four files in
        // all, so the folder table says 3 once file.txt is deleted. The level big/inner gives
        // drill-down and Go Up two steps to walk.
        WriteFile(tree / "big" / "inner" / "a.bin", 1024 * 1024);
        WriteFile(tree / "big" / "c.bin", 4096);
        WriteFile(tree / "small" / "b.bin", 13 * 1024);
        WriteFile(tree / "file.txt", 2048);
    }
    // EXPECT_TRUE is used because the ASSERT macros return without a value and so cannot stand in
    // a function that returns the window. If the folder cannot be selected, the test is marked as
    // failed but the scan still starts.
    std::unique_ptr<frmMain> Scanned(const fs::path& folder) {
        auto window = NewWindow();
        EXPECT_TRUE(window->SelectFolder(QString::fromStdString(folder.string())));
        window->OnCommandBarCommand(frmMain::cmdScan);
        return window;
    }
    static std::string Title(frmMain& window) {
        return window.chtGraph->chart()->title().toStdString();
    }
    // A set leaves the order of the slices out of the comparison. It also folds equal labels into
    // one, so a test that cares about the number of slices has to ask the series for its count.
    static std::set<std::string> SliceNames(frmMain& window) {
        std::set<std::string> names;
        for (QPieSlice* slice : window.ChartSeries()->slices()) {
            names.insert(slice->label().toStdString());
        }
        return names;
    }

  public:
    // Public because the case lambdas reach it through a reference to this class. The test bodies
    // belong to derived classes, and C++ does not let those read a protected member through a base
    // reference.
    fs::path tree;
};

// All cases run in one window and each starts where the one before it ended: tree, big, inner,
// big, tree, and at last big again from a file. Moving, adding or dropping a case changes the
// folder the next one starts from.
TEST_F(MainWindowReportTest, ChartAndTreeFollowEveryChangeOfTheReport) {
    auto window = Scanned(tree);
    const std::string saved = (Root() / "saved.xml").string();
    struct Case {
        const char* name;
        std::function<void(frmMain&)> act;
        fs::path shown;  // the folder the report then shows
        std::set<std::string> slices;
    };
    const std::vector<Case> cases = {
        {"drill-down from a chart slice",
         [](frmMain& w) {
             w.SelectTab(3);
             // The click replaces the chart's content while the loop runs, so the count and the
             // slices are asked for anew each time and no slice pointer is kept. After the
             // drill-down the labels are inner and c.bin, so a second click cannot follow.
             for (int slice = 0; slice < w.ChartSeries()->count(); ++slice) {
                 if (w.ChartSeries()->slices()[slice]->label() == "big") {
                     emit w.ChartSeries()->slices()[slice]->clicked();
                 }
             }
         },
         tree / "big",
         {"inner", "c.bin"}},
        {"drill-down in the report",
         [](frmMain& w) { w.ReportControl().DrillDown(QStringLiteral("inner")); },
         tree / "big" / "inner",
         {"a.bin"}},
        {"Go Up from the menu",
         [](frmMain& w) { w.mnuToolsGoUp->trigger(); },
         tree / "big",
         {"inner", "c.bin"}},
        {"Go Up from the command bar",
         [](frmMain& w) { w.OnCommandBarCommand(frmMain::cmdGoUp); },
         tree,
         {"big", "small", "file.txt"}},
        {"Open of a report saved from a sub folder",
         [this, saved](frmMain& w) {
             // The report is saved while it shows big, and Go Up then leaves it at the top folder.
             // Only the file can bring big back, so the case fails if Open merely keeps the
             // current report. The one dialogAnswer serves both the save and the open.
             w.ReportControl().DrillDown(QStringLiteral("big"));
             dialogAnswer = QString::fromStdString(saved);
             w.OnCommandBarCommand(frmMain::cmdSaveFile);
             w.mnuToolsGoUp->trigger();
             w.OnCommandBarCommand(frmMain::cmdOpenFile);
         },
         tree / "big",
         {"inner", "c.bin"}},
    };
    for (const Case& c : cases) {
        // The same three places are compared after each action: the chart's title, its slices and
        // the folder selected in the tree. The case name goes into the message because a failure
        // early on tends to pull the later cases with it.
        c.act(*window);
        EXPECT_EQ(Title(*window), "Scan of: " + c.shown.string()) << c.name;
        EXPECT_EQ(SliceNames(*window), c.slices) << c.name;
        EXPECT_EQ(window->SelectedFolderPath().toStdString(), c.shown.string()) << c.name;
    }
}

TEST_F(MainWindowReportTest, DeletedRowsLeaveTheChart) {
    auto window = Scanned(tree);
    // The reply to the question that the delete asks. It has to be waiting before
    // DeleteSelectedFiles is called, since the answer is needed inside that call.
    host.answers = {platform::mb::kYes};
    const quillet::ReportTable& list = window->Report().ReportList();
    // The row is looked up by name, so the test does not depend on how the list is sorted.
    for (std::size_t row = 0; row < list.RowCount(); ++row) {
        if (list.Text(row) == "file.txt") {
            window->ReportControl().lvFiles()->selectRow(static_cast<int>(row));
        }
    }
    // Moves the user's data folder under Root() for this process, so that whatever the delete puts
    // there stays within the test's own files. It must be set before the delete runs.
    qputenv("XDG_DATA_HOME", QByteArray::fromStdString((Root() / "data").string()));
    window->ReportControl().DeleteSelectedFiles();
    ASSERT_FALSE(fs::exists(tree / "file.txt"));
    EXPECT_EQ(SliceNames(*window), (std::set<std::string>{"big", "small"}));
    // The folder table counts what remains; the status bar's scan counts say they are older.
    const quillet::ReportTable& folder = window->Report().lvFolderReport();
    ASSERT_EQ(folder.Text(1), "File count: ");
    // Of the four files SetUp wrote, a.bin, c.bin and b.bin are left.
    EXPECT_EQ(folder.Cell(1, 1), "3");
    const QLabel* progress = window->statusBar()->findChild<QLabel*>(QStringLiteral("sbProgress"));
    ASSERT_NE(progress, nullptr);
    const QString counts = progress->text();
    // Only the ending is compared, which leaves the wording of the scan counts in front of it
    // open. One deleted row gives the singular "1 item was".
    EXPECT_TRUE(counts.endsWith(" (before 1 item was deleted)")) << counts.toStdString();
}

TEST_F(MainWindowReportTest, FileOpenRightAfterStartUpShowsTheReport) {
    const std::string saved = (Root() / "saved.xml").string();
    // The window that writes the file is a temporary and is destroyed at the end of this
    // statement. The window opened next can therefore only know the report from the file.
    Scanned(tree)->ReportControl().SaveGridToFile(QString::fromStdString(saved));
    auto window = NewWindow();
    ASSERT_FALSE(window->tabFeatures->isEnabled());
    dialogAnswer = QString::fromStdString(saved);
    window->mnuFileOpen->trigger();
    EXPECT_TRUE(window->tabFeatures->isEnabled());
    EXPECT_TRUE(window->lstFields->isEnabled());
    EXPECT_EQ(window->CurrentTab(), 2);
    // This window is never shown, so isVisible would be false for each of its pages. isVisibleTo
    // asks whether the page would appear if the window did.
    EXPECT_TRUE(window->frTabs[2]->isVisibleTo(window.get()));
    EXPECT_FALSE(window->chtGraph->isHidden());
    EXPECT_EQ(SliceNames(*window), (std::set<std::string>{"big", "small", "file.txt"}));
    // A file that fails to load changes nothing of that.
    auto failing = NewWindow();
    dialogAnswer = QString::fromStdString((Root() / "missing.xml").string());
    failing->mnuFileOpen->trigger();
    EXPECT_FALSE(failing->tabFeatures->isEnabled());
    EXPECT_EQ(failing->CurrentTab(), 1);
}

TEST_F(MainWindowReportTest, FileOpenOfAnExportShowsItsTreeUntilTheNextScan) {
    const std::string file = (Root() / "export.json").string();
    // In this format an array is a folder whose first object describes the folder itself, and the
    // objects after it are files. Here /srv/data holds notes.txt and the folder docs, which holds
    // a.txt and b.txt. The path need not exist on disk. The stream is a temporary, so the file is
    // flushed and closed before the window reads it.
    std::ofstream(file) << R"([1,2,{"progname":"ncdu"},[{"name":"/srv/data"},
        {"name":"notes.txt","asize":3000},
        [{"name":"docs"},{"name":"a.txt","asize":1000},{"name":"b.txt","asize":5000}]]])";
    auto window = NewWindow();
    dialogAnswer = QString::fromStdString(file);
    window->mnuFileOpen->trigger();
    EXPECT_EQ(window->Report().CurrentPath(), "/srv/data");
    EXPECT_TRUE(window->tabFeatures->isEnabled());
    EXPECT_EQ(window->CurrentTab(), 2);
    EXPECT_EQ(SliceNames(*window), (std::set<std::string>{"notes.txt", "docs"}));
    EXPECT_EQ(Title(*window), "Scan of: /srv/data");
    // Drill-down walks the file's tree.
    window->ReportControl().DrillDown(QStringLiteral("docs"));
    EXPECT_EQ(window->Report().CurrentPath(), "/srv/data/docs");
    EXPECT_EQ(SliceNames(*window), (std::set<std::string>{"a.txt", "b.txt"}));
    // The next scan the user asks for walks the disk.
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    window->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_EQ(window->Report().CurrentPath(), tree.string());
    EXPECT_EQ(SliceNames(*window), (std::set<std::string>{"big", "small", "file.txt"}));
    // A damaged file leaves the report as it was and says why.
    std::ofstream(file) << R"([1,2,{},[{"name":"/srv/data"},{"name":)";
    // Emptied so that the last box found below comes from this open. dialogAnswer still names the
    // same file, whose content has just been replaced by the cut-off text.
    host.boxes.clear();
    window->mnuFileOpen->trigger();
    EXPECT_EQ(window->Report().CurrentPath(), tree.string());
    ASSERT_FALSE(host.boxes.empty());
    EXPECT_NE(host.boxes.back().text.find("is no ncdu JSON export this program reads"),
              std::string::npos)
        << host.boxes.back().text;
}

TEST_F(MainWindowReportTest, SaveAsAddsTheExtensionWhenNoneWasTyped) {
    // The rows pin down when ".xml" is added. A name with an ending keeps it, whatever it is, as
    // report.v2 does. A bare trailing dot counts as no ending and does not become two dots. A dot
    // in a folder's name, as in dir.d/report1, does not count as an ending of the file.
    const struct {
        const char* typed;
        const char* written;
    } cases[] = {
        {"report1", "report1.xml"},     {"report1.xml", "report1.xml"},
        {"report1.XML", "report1.XML"}, {"report.v2", "report.v2"},
        {"report1.", "report1.xml"},    {"dir.d/report1", "dir.d/report1.xml"},
    };
    auto window = Scanned(tree);
    fs::create_directories(Root() / "dir.d");
    for (const auto& c : cases) {
        dialogAnswer = QString::fromStdString((Root() / c.typed).string());
        window->mnuFileSaveAs->trigger();
        EXPECT_TRUE(fs::exists(Root() / c.written)) << c.typed;
        // Three rows write report1.xml, so after the first of them the file's existence proves
        // little. Comparing the computed name tells the rows apart.
        EXPECT_EQ(frmMain::ReportFileName(dialogAnswer).toStdString(),
                  (Root() / c.written).string())
            << c.typed;
    }
    EXPECT_FALSE(fs::exists(Root() / "report1"));
}

// One window runs through all cases in order. It starts at big, the type scan moves it to the top
// folder, and Go Up goes on from there to that folder's parent, so the cases cannot be shuffled.
TEST_F(MainWindowReportTest, StatusBarSaysWhatIsGoingOn) {
    struct Case {
        const char* name;
        std::function<void(MainWindowReportTest&, frmMain&)> act;
        std::string during;  // "" when no scan is expected
        std::string after;
    };
    const std::string cancelled = "Scan of " + tree.string() + " cancelled.";
    const std::vector<Case> cases = {
        {"an everything scan",
         [](MainWindowReportTest&, frmMain& w) { w.OnCommandBarCommand(frmMain::cmdScan); },
         "Scanning...", "Search completed."},
        {"a type scan",
         [](MainWindowReportTest& t, frmMain& w) {
             w.SelectFolder(QString::fromStdString(t.tree.string()));
             // Only the start of the entry's text is given, hence the match flag. findText returns
             // -1 when nothing matches and entry 0 is the unfiltered choice, so a usable result is
             // greater than 0.
             const int txt = w.cboFileType->findText("*.txt", Qt::MatchStartsWith);
             ASSERT_GT(txt, 0);
             w.cboFileType->setCurrentIndex(txt);
             w.OnCommandBarCommand(frmMain::cmdScan);
             // The list goes back to its first entry before the Go Up case, which still expects
             // "Search by file type.". Go Up thus repeats the kind of the last scan and does not
             // read the list again.
             w.cboFileType->setCurrentIndex(0);
         },
         "Search by file type.", "Search completed."},
        {"Go Up's scan", [](MainWindowReportTest&, frmMain& w) { w.mnuToolsGoUp->trigger(); },
         "Search by file type.", "Search completed."},
        {"a cancelled scan",
         [](MainWindowReportTest& t, frmMain& w) {
             // This takes the place of the recorder the loop below has set, so no text is caught
             // during the scan and the case leaves that expectation empty.
             t.host.onEvents = [&w, &t] {
                 t.host.onEvents = nullptr;
                 w.OnCommandBarCommand(frmMain::cmdCancelScan);
             };
             w.SelectFolder(QString::fromStdString(t.tree.string()));
             w.OnCommandBarCommand(frmMain::cmdScan);
         },
         "", cancelled},
        {"File > Close", [](MainWindowReportTest&, frmMain& w) { w.FileClose(); }, "", "Ready"},
    };
    auto window = NewWindow();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString((tree / "big").string())));
    for (const Case& c : cases) {
        std::string during;
        // Keeps the first text seen while events are handled and ignores later ones, so the
        // comparison is with what the status bar says at the start of the scan.
        host.onEvents = [&] {
            if (during.empty()) {
                during = window->StatusText().toStdString();
            }
        };
        host.answers = {platform::mb::kNo};
        c.act(*this, *window);
        // The hook refers to the variable during, which ends with this round of the loop, so it
        // has to be gone before the next round.
        host.onEvents = nullptr;
        if (!c.during.empty()) {
            EXPECT_EQ(during, c.during) << c.name;
        }
        EXPECT_EQ(window->StatusText().toStdString(), c.after) << c.name;
    }
}

TEST_F(MainWindowReportTest, DuringAScanTheReportCommandsWaitAndOnlyCancelWorks) {
    auto window = NewWindow();
    EXPECT_FALSE(window->CommandAction(frmMain::cmdCancelScan)->isEnabled())
        << "nothing to cancel before a scan";
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    std::map<std::string, bool> during;
    bool once = false;
    host.onEvents = [&] {
        if (once) {
            return;
        }
        once = true;
        // Looks at both ways to each command, the menu items and the command bar's actions, at one
        // moment inside the scan. The flag above limits this to the first call of the hook, since
        // a scan may call it many times.
        for (const auto& [name, action] : std::vector<std::pair<std::string, QAction*>>{
                 {"Open", window->mnuFileOpen},
                 {"Close", window->mnuFileClose},
                 {"Save", window->mnuFileSave},
                 {"Save As", window->mnuFileSaveAs},
                 {"Print", window->mnuFilePrint},
                 {"Go Up", window->mnuToolsGoUp},
                 {"Scan", window->mnuToolsScan},
                 {"900", window->CommandAction(frmMain::cmdOpenFile)},
                 {"901", window->CommandAction(frmMain::cmdSaveFile)},
                 {"902", window->CommandAction(frmMain::cmdPrintReport)},
                 {"903", window->CommandAction(frmMain::cmdScan)},
                 {"904", window->CommandAction(frmMain::cmdCancelScan)},
                 {"905", window->CommandAction(frmMain::cmdGoUp)}}) {
            during[name] = action->isEnabled();
        }
        // Asked for all the same (keys, a direct call): ignored.
        window->OnCommandBarCommand(frmMain::cmdOpenFile);
        window->OnCommandBarCommand(frmMain::cmdSaveFile);
        window->FileOpen();
        window->FileSave();
        window->FileClose();
        window->OnCommandBarCommand(frmMain::cmdGoUp);
    };
    window->OnCommandBarCommand(frmMain::cmdScan);
    host.onEvents = nullptr;
    const std::map<std::string, bool> expected = {
        {"Open", false},  {"Close", false}, {"Save", false}, {"Save As", false}, {"Print", false},
        {"Go Up", false}, {"Scan", false},  {"900", false},  {"901", false},     {"902", false},
        {"903", false},   {"904", true},    {"905", false}};
    // Comparing whole maps also proves that the hook ran. Had it never been called, the map would
    // be empty and the test would fail here.
    EXPECT_EQ(during, expected);
    EXPECT_TRUE(dialogCalls.empty()) << "no file dialog opened during the scan";
    EXPECT_TRUE(host.boxes.empty()) << "no question during the scan";
    EXPECT_EQ(window->Report().CurrentPath(), tree.string());
    EXPECT_EQ(window->Report().ReportList().RowCount(), 3u);
    // Afterwards everything is back, and Cancel Scan is not.
    EXPECT_TRUE(window->mnuFileOpen->isEnabled());
    EXPECT_TRUE(window->CommandAction(frmMain::cmdGoUp)->isEnabled());
    EXPECT_FALSE(window->CommandAction(frmMain::cmdCancelScan)->isEnabled());
    EXPECT_TRUE(window->CommandAction(frmMain::cmdScan)->isEnabled());
}

TEST_F(MainWindowReportTest, DriveReportCommandIsEnabledAfterAScanOnTheGraphPage) {
    auto window = Scanned(tree);
    // The user turns to the Graph page while the next scan runs.
    host.onEvents = [&] {
        host.onEvents = nullptr;
        window->SelectTab(3);
    };
    // The page changes while this scan runs, so the end of the scan finds the Graph page in front
    // and still enables the command. Turning to that page after a finished scan switches the
    // command off instead, as frmMainTest checks.
    window->OnCommandBarCommand(frmMain::cmdScan);
    ASSERT_EQ(window->CurrentTab(), 3);
    EXPECT_TRUE(window->CommandAction(frmMain::cmdViewDriveReport)->isEnabled());
    EXPECT_TRUE(window->mnuViewDriveReport->isEnabled());
}

TEST_F(MainWindowReportTest, EverySliceIsNamedByItsLabelOrTheLegend) {
    // One large file and many small ones: the small slices have no room for a label.
    WriteFile(tree / "many" / "huge.bin", 100 * 1024 * 1024);
    // The small files are 1 to 30 KB, together 465 KB beside 100 MB. Even the largest takes about
    // 0.03 percent of the circle, roughly a tenth of a degree.
    for (int i = 0; i < 30; ++i) {
        WriteFile(tree / "many" / ("small" + std::to_string(i) + ".bin"), 1024 * (i + 1));
    }
    auto window = Scanned(tree / "many");
    window->show();
    window->SelectTab(3);
    // Lets the shown window lay itself out, as which labels fit depends on the chart's real size.
    QApplication::processEvents();
    const QList<QPieSlice*> slices = window->ChartSeries()->slices();
    ASSERT_EQ(slices.size(), 31);
    ASSERT_TRUE(window->lstLegend->isVisibleTo(window.get()));
    ASSERT_EQ(window->lstLegend->count(), slices.size());
    for (int i = 0; i < slices.size(); ++i) {
        const QString entry = window->lstLegend->item(i)->text();
        EXPECT_TRUE(entry.startsWith(slices[i]->label() + " (")) << entry.toStdString();
        // The legend's icon is drawn at 8 by 8 pixels and read at its middle, away from any
        // border, to compare its colour with the slice's.
        EXPECT_EQ(window->lstLegend->item(i)->icon().pixmap(8, 8).toImage().pixel(4, 4),
                  slices[i]->brush().color().rgb())
            << entry.toStdString();
    }
    EXPECT_TRUE(std::any_of(slices.begin(), slices.end(),
                            [](QPieSlice* slice) { return slice->isLabelVisible(); }));
    // Neighbours differ in colour, so thin slices can be told apart.
    for (int i = 1; i < slices.size(); ++i) {
        EXPECT_NE(slices[i]->brush().color().rgb(), slices[i - 1]->brush().color().rgb()) << i;
    }
}

TEST_F(MainWindowReportTest, ClosingTheMainWindowClosesTheOthersNewestFirst) {
    auto window = NewWindow();
    window->show();
    std::vector<std::string> closed;
    std::vector<std::unique_ptr<QWidget>> others;
    // Names in an order unlike the order they open in.
    for (const char* name : {"m", "c", "x", "a", "q"}) {
        auto other = std::make_unique<QWidget>();
        other->setWindowTitle(QString::fromLatin1(name));
        other->show();
        others.push_back(std::move(other));
    }
    others[1]->hide();
    others[1]->show();  // shown again: now the newest
    // Notes the title of each window as its Close event arrives. Returning false passes the event
    // on, so the windows close as they would without the watcher.
    struct CloseWatcher : QObject {
        std::vector<std::string>* closed;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Close) {
                closed->push_back(static_cast<QWidget*>(watched)->windowTitle().toStdString());
            }
            return false;
        }
    } watcher;
    watcher.closed = &closed;
    for (auto& other : others) {
        other->installEventFilter(&watcher);
    }
    window->close();
    // They open as m, c, x, a, q, and showing c again moves it to the end: m, x, a, q, c. Read
    // backwards, that is the order expected here.
    EXPECT_EQ(closed, (std::vector<std::string>{"c", "q", "a", "x", "m"}));
}

}  // namespace

namespace {

TEST_F(MainWindowReportTest, FieldListAndItsLabelShowWholeInASmallWindow) {
    auto window = NewWindow();
    window->show();
    // The minimum size is the tightest layout a user can reach, so what fits here fits in larger
    // windows too. The events are then handled to let the layout settle before anything is
    // measured.
    window->resize(window->minimumSize());
    QApplication::processEvents();
    const QWidget* frame = window->lblFields->parentWidget();
    EXPECT_GE(window->lblFields->width(), window->lblFields->sizeHint().width());
    EXPECT_LE(window->lblFields->geometry().right(), frame->width());
    // The viewport is the part of the list that shows entries, without frame and scroll bar. It
    // has to be as wide as the widest entry.
    EXPECT_GE(window->lstFields->viewport()->width(), window->lstFields->sizeHintForColumn(0));
    EXPECT_LE(window->lstFields->geometry().right(), frame->width());
    // Never over the lists at the left, nor over the text beside the label.
    EXPECT_GT(window->lstFields->x(), window->cboSearchTypes->geometry().right());
    EXPECT_GT(window->lblFields->x(),
              window->lblClusterSize->x() + window->lblClusterSize->sizeHint().width());
}

}  // namespace
