// The main window's scan runs on the report control's scan thread while the window's own thread
// keeps its event loop going: a timer fires during the scan, on the window's thread; the commands
// that read or change the report stay disabled and ignored when they come from those events;
// Cancel Scan ends the scan with the control's cancel text.
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "reportview/core/ScanSink.h"
#include "reportview/widget/QtHost.h"
#include "reportview/widget/ReportViewWidget.h"
#include "support/WindowTestSupport.h"

namespace {

using namespace analyst_test;

// The window's own host, processing Qt's events at every safe point of the scan (interval 0), so
// that the test does not depend on how fast the scan is; its message boxes are recorded, never
// shown.
class PumpingHost final : public quillet::QtHost {
  public:
    PumpingHost() { SetInterval(0); }
    int MessageBox(const std::string& text, int, const std::string&) override {
        boxes.push_back(text);
        return platform::mb::kOk;
    }
    std::vector<std::string> boxes;
};

// Notes the threads the scan's walk tells its tree on.
struct ThreadOfTheWalk final : quillet::ScanSink {
    std::vector<std::thread::id> threads;
    void Note() {
        if (std::find(threads.begin(), threads.end(), std::this_thread::get_id()) ==
            threads.end()) {
            threads.push_back(std::this_thread::get_id());
        }
    }
    void EnterFolder(std::string_view) override { Note(); }
    void AddFile(const quillet::ScanSinkFile&) override { Note(); }
    void LeaveFolder() override { Note(); }
    void SubFolderWalked(std::string_view, bool, const platform::FileIdentity&) override { Note(); }
};

class WindowScanThreadTest : public WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        platform::SetHost(&pumping);
        tree = Root() / "tree";
        for (int f = 0; f < 8; ++f) {
            for (int i = 0; i < 10; ++i) {
                WriteFile(tree / ("d" + std::to_string(f)) / ("f" + std::to_string(i) + ".bin"),
                          1024 * (i + 1));
            }
        }
    }

    fs::path tree;
    PumpingHost pumping;
};

TEST_F(WindowScanThreadTest, ATimerFiresDuringTheScanAndTheGuardedCommandsStayGuarded) {
    auto window = NewWindow();
    window->show();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    const QThread* windowThread = QThread::currentThread();
    ThreadOfTheWalk walk;
    window->Report().AddScanSink(&walk);
    int ticks = 0;
    bool elsewhere = false;
    std::vector<std::string> enabledDuring;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!window->Report().IsScanning()) {
            return;
        }
        elsewhere = elsewhere || QThread::currentThread() != windowThread;
        if (++ticks != 1) {
            return;
        }
        for (QAction* action :
             {window->mnuFileOpen, window->mnuFileClose, window->mnuFileSave, window->mnuFileSaveAs,
              window->mnuFilePrint, window->mnuToolsGoUp, window->mnuToolsScan,
              window->CommandAction(frmMain::cmdScan), window->CommandAction(frmMain::cmdGoUp)}) {
            if (action->isEnabled()) {
                enabledDuring.push_back(action->text().toStdString());
            }
            action->trigger();  // asked for all the same (a key): ignored
        }
        if (!window->CommandAction(frmMain::cmdCancelScan)->isEnabled()) {
            enabledDuring.push_back("Cancel Scan is not enabled");
        }
        window->OnCommandBarCommand(frmMain::cmdOpenFile);
        window->OnCommandBarCommand(frmMain::cmdSaveFile);
        window->OnCommandBarCommand(frmMain::cmdPrintReport);
        window->OnCommandBarCommand(frmMain::cmdGoUp);
        window->OnCommandBarCommand(frmMain::cmdScan);
        window->Report().DrillDown("d1");
        // A header click sorts nothing while the scan runs.
        emit window->ReportControl().lvFiles()->horizontalHeader()->sectionClicked(0);
    });
    timer.start();
    window->OnCommandBarCommand(frmMain::cmdScan);
    timer.stop();

    window->Report().RemoveScanSink(&walk);
    EXPECT_GT(ticks, 0) << "the window's events went on during the scan";
    EXPECT_FALSE(elsewhere);
    ASSERT_EQ(walk.threads.size(), 1u);
    EXPECT_NE(walk.threads[0], std::this_thread::get_id()) << "the walk is not the window's";
    EXPECT_EQ(enabledDuring, std::vector<std::string>{});
    EXPECT_TRUE(dialogCalls.empty()) << "no file dialog opened during the scan";
    EXPECT_TRUE(pumping.boxes.empty());
    EXPECT_EQ(window->StatusText().toStdString(), "Search completed.");
    EXPECT_EQ(window->Report().CurrentPath(), tree.string());
    EXPECT_EQ(window->Report().ReportList().RowCount(), 8u);
    EXPECT_FALSE(window->Report().ReportList().SortChosen());
    EXPECT_FALSE(window->CommandAction(frmMain::cmdCancelScan)->isEnabled());
    EXPECT_TRUE(window->CommandAction(frmMain::cmdScan)->isEnabled());
}

TEST_F(WindowScanThreadTest, CancelScanFromTheWindowsEventsEndsTheScan) {
    auto window = NewWindow();
    window->show();
    ASSERT_TRUE(window->SelectFolder(QString::fromStdString(tree.string())));
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (window->Report().IsScanning()) {
            window->CommandAction(frmMain::cmdCancelScan)->trigger();
        }
    });
    timer.start();
    window->OnCommandBarCommand(frmMain::cmdScan);
    timer.stop();
    EXPECT_EQ(window->StatusText().toStdString(), "Scan of " + tree.string() + " cancelled.");
    EXPECT_TRUE(window->Report().StatusPanelVisible());
    EXPECT_FALSE(window->Report().CancelScan()) << "the next scan starts without a cancel";
    window->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_EQ(window->StatusText().toStdString(), "Search completed.");
}

}  // namespace
