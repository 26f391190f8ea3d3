// The main window's scan progress (the counts beside the status text and the working bar while a
// scan runs, how long it took once it has ended) and the options panel's scan scope (excluded
// names, staying on one file system), offscreen.

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStatusBar>

#include "analyst/ScanProgressDisplay.h"
#include "analyst/ScanScopeOptions.h"
#include "analyst/frmMain.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/ScanProgress.h"

namespace {

using namespace analyst_test;

// Processes the window's events until `done` holds (true) or a generous deadline has passed
// (false): a wait for the refresh timer, not a measure of its speed.
template <typename Condition>
bool ProcessEventsUntil(Condition done) {
    const QDeadlineTimer deadline(10000);
    // The condition is tested before the deadline, so one that already holds returns true without
    // processing events.
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // The 20 milliseconds limit one round of a busy queue, so that the condition and the
        // deadline are looked at again soon.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// Each test scans the same tree, whose totals the expected counts come from: 30 folders with one
// a.bin and one b.o each, and top.txt beside them. That makes 61 files and 30 * (1024 + 2048) +
// 100 = 92260 bytes. The top folder itself is not in the folder count.
class ScanProgressWindowTest : public WindowTest {
  public:
    void SetUp() override {
        WindowTest::SetUp();
        tree = Root() / "tree";
        for (int i = 0; i < 30; ++i) {
            WriteFile(tree / ("folder" + std::to_string(i)) / "a.bin", 1024);
            WriteFile(tree / ("folder" + std::to_string(i)) / "b.o", 2048);
        }
        WriteFile(tree / "top.txt", 100);
    }

    // Finds the label by its object name. The result is null when the status bar has no such
    // child, so a test has to check it before use.
    QLabel* ProgressLabel(frmMain& window) {
        return window.statusBar()->findChild<QLabel*>(QStringLiteral("sbProgress"));
    }
    QProgressBar* Bar(frmMain& window) {
        return window.statusBar()->findChild<QProgressBar*>(QStringLiteral("pbScan"));
    }

    // Returns when the scan has ended, so callers read the final counts straight after it.
    // Whatever is to be seen during the scan has to be looked at from host.onEvents, set
    // beforehand.
    void Scan(frmMain& window) {
        ASSERT_TRUE(window.SelectFolder(QString::fromStdString(tree.string())));
        window.OnCommandBarCommand(frmMain::cmdScan);
    }

    fs::path tree;
};

TEST_F(ScanProgressWindowTest, StatusBarShowsTheCountsWhileAScanRunsAndItsLengthAfter) {
    auto window = NewWindow();
    // The window has to be shown, because isVisible() is false for a child of a hidden window
    // whatever the child's own state.
    window->show();
    QLabel* label = ProgressLabel(*window);
    QProgressBar* bar = Bar(*window);
    ASSERT_NE(label, nullptr);
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(label->isVisible()) << "nothing to show before the first scan";
    EXPECT_FALSE(bar->isVisible());

    // Matches a whole text such as "12 folders, 23 files, 34.5 KiB counted, 0:01 elapsed". The "s"
    // is optional for a count of one.
    const QRegularExpression running(
        QStringLiteral("^[0-9,]+ folders?, [0-9,]+ files?, [0-9.]+ (B|KiB|MiB) counted, "
                       "[0-9]+:[0-9][0-9] elapsed$"));
    bool sawRunning = false;
    bool sawRefresh = false;
    QString statusDuring;
    // This hook runs inside Scan(), while the scan is under way. It only notes what it saw; the
    // flags are checked after the scan, so a hook that was never called, or never found the label
    // visible, fails the test as well.
    host.onEvents = [&] {
        if (!label->isVisible()) {
            return;  // the window has not learnt of the scan yet
        }
        sawRunning = true;
        EXPECT_TRUE(running.match(label->text()).hasMatch()) << label->text().toStdString();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), 0) << "a bar that says it works, without an end";
        statusDuring = window->StatusText();
        const quillet::ScanProgressSnapshot now = window->Report().Progress().Read();
        // From 20 of the 61 files on, the counts have moved well away from the start and the scan
        // still has work left, so a label that shows them must have been refreshed.
        if (!sawRefresh && now.files >= 20) {
            // The refresh timer shows the counts as they now stand.
            const QString expected = QString::fromStdString(quillet::ProgressText(now))
                                         .section(QStringLiteral(" counted"), 0, 0);
            auto hook = std::move(host.onEvents);
            sawRefresh = ProcessEventsUntil(
                [&] { return label->text().startsWith(expected + QStringLiteral(" counted")); });
            // The rest of the scan is still checked by the hook. Once the wait has succeeded,
            // sawRefresh keeps it from being repeated.
            host.onEvents = std::move(hook);
        }
    };
    Scan(*window);
    // The hook holds references to this test's locals and expects a running scan, so it is removed
    // before the checks of the ended state.
    host.onEvents = nullptr;
    EXPECT_TRUE(sawRunning);
    EXPECT_TRUE(sawRefresh) << "the counts were refreshed while the scan ran";
    EXPECT_EQ(statusDuring, QStringLiteral("Scanning...")) << "beside the described status text";

    // Ended: what it did and how long it took; the bar is gone.
    EXPECT_TRUE(label->isVisible());
    EXPECT_FALSE(bar->isVisible());
    const quillet::ScanProgressSnapshot done = window->Report().Progress().Read();
    EXPECT_EQ(done.folders, 30u);
    EXPECT_EQ(done.files, 61u);
    // The full text is compared with the formatter's own result. The check after it fixes the
    // wording only up to the time taken, which differs from run to run; 92260 / 1024 is 90.1 KiB
    // after rounding.
    EXPECT_EQ(label->text(), QString::fromStdString(quillet::FinishedText(done)));
    EXPECT_TRUE(
        label->text().startsWith(QStringLiteral("Scanned 30 folders, 61 files, 90.1 KiB in ")))
        << label->text().toStdString();
    EXPECT_EQ(window->StatusText(), QStringLiteral("Search completed."));
}

TEST_F(ScanProgressWindowTest, OptionsPanelScopeReachesEveryScan) {
    auto window = NewWindow();
    EXPECT_FALSE(window->chkOneFileSystem->isChecked()) << "off at first";
    EXPECT_EQ(window->chkOneFileSystem->text(), QStringLiteral("Stay on this file s&ystem"));
    EXPECT_TRUE(window->txtExclude->text().isEmpty());

    // Both options reach the report as soon as they change, before a scan is asked for.
    window->chkOneFileSystem->setChecked(true);
    EXPECT_TRUE(window->Report().OneFileSystem());
    // The blanks between and after the patterns separate them and leave no empty pattern behind.
    window->txtExclude->setText(QStringLiteral("*.o  folder1?   "));
    EXPECT_EQ(window->Report().ExcludePatterns(), (std::vector<std::string>{"*.o", "folder1?"}));
    Scan(*window);
    const quillet::ScanProgressSnapshot done = window->Report().Progress().Read();
    // "?" stands for exactly one character, so "folder1?" leaves out the ten folders folder10 to
    // folder19 but not folder1. Of the 30 folders 20 stay, with one a.bin each, and top.txt makes
    // 21 files.
    EXPECT_EQ(done.folders, 20u);  // folder10 ... folder19 left out
    EXPECT_EQ(done.files, 21u);    // no *.o
    EXPECT_EQ(done.bytes, 20u * 1024 + 100);
    EXPECT_TRUE(host.boxes.empty());
}

TEST_F(ScanProgressWindowTest, AnUnusableExcludePatternStartsNoScanAndSaysWhy) {
    auto window = NewWindow();
    // A usable list comes first, so that the report has one to keep when the next text is refused.
    window->txtExclude->setText(QStringLiteral("*.o"));
    window->txtExclude->setText(QStringLiteral("*.o [abc"));
    EXPECT_EQ(window->Report().ExcludePatterns(), (std::vector<std::string>{"*.o"}))
        << "the last usable list stays";
    Scan(*window);
    // One box in all, for the change of the text and the scan request together.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text,
              "The exclude pattern \"[abc\" cannot be used: \"[\" without its closing \"]\".");
    // The window is new and has not scanned before, so `started` could only have been set by this
    // request.
    EXPECT_FALSE(window->Report().Progress().Read().started) << "no scan started";
}

// Blanks and tabs separate patterns, and a run of them counts once. A backslash before a blank
// keeps the blank in the pattern and is itself dropped; before another character it stays, so a\b
// is one pattern with its backslash.
TEST(ScanScopeOptionsTest, TheFieldSplitsAtBlanksExceptEscapedOnes) {
    struct {
        const char* text;
        std::vector<std::string> patterns;
    } const cases[] = {
        {"", {}},
        {"   ", {}},
        {"*.o", {"*.o"}},
        {" *.o\tnode_modules  .cache ", {"*.o", "node_modules", ".cache"}},
        {"My\\ Music *.tmp", {"My Music", "*.tmp"}},
        {"a\\b", {"a\\b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(analyst::SplitExcludeList(QString::fromUtf8(c.text)), c.patterns) << c.text;
    }
    // No value means that every pattern in the field can be used; here the bracket is closed.
    EXPECT_FALSE(analyst::ExcludeListProblem(QStringLiteral("*.o [a-z]*")).has_value());
    // The message names the pattern at fault, not the usable "ok" before it. With value_or a
    // missing problem fails the comparison instead of reading an empty optional.
    EXPECT_EQ(analyst::ExcludeListProblem(QStringLiteral("ok a/b")).value_or(QString()),
              QStringLiteral("The exclude pattern \"a/b\" cannot be used: a pattern is matched "
                             "against names, which hold no \"/\"."));
}

}  // namespace
