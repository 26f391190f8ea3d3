/*
 * Drives the scan wizard and the main window by clicking their real buttons, then checks what they
 * show and what the settings store holds. The fixture gives a test a store and a settings folder
 * of its own, and hands the wizard a function that makes the main window on demand, so a test can
 * tell whether it was asked for. Windows delete themselves after closing, which is why tests hold
 * them in QPointer and call DeleteClosedWindows before checking for null. State,
 * SharedStateAfterScan and OwnScanState turn window state into text, so that one comparison covers
 * many properties and a failure can be read.
 */
#include "analyst/frmScanWizard.h"

#include <gtest/gtest.h>

#include <QtCharts/QPieSeries>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "analyst/FolderTree.h"
#include "analyst/Startup.h"
#include "analyst/frmMain.h"
#include "analyst/help/tests/Grab.h"
#include "analyst/help/tests/TestStore.h"
#include "reportview/core/ReportTable.h"
#include "reportview/core/ReportView.h"

namespace {

namespace fs = std::filesystem;
using testsupport::kProductKey;
using testsupport::TempFolder;
using testsupport::TestStore;

// Lets windows closed with deletion on close go.
void DeleteClosedWindows() {
    // Sent explicitly because processEvents does not deliver deferred deletions when no event loop
    // is running, as is the case in a test body; without this line a closed wizard would stay
    // alive and its QPointer would not turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Owns the store, the settings folder and, through m_main, the main window. Tests that call
// NewWizard share that one main window with the wizard.
class frmScanWizardTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_store.MakeKey(kProductKey);
        // The main window stores its placement when it closes: into a folder of the test's own.
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(m_config.Path().string()));
    }
    void TearDown() override {
        // Qt hands back a copy of the list, and deletion on close is deferred, so closing one
        // window does not invalidate the pointers still to be visited.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->close();
        }
        DeleteClosedWindows();
        // Comes after the deferred deletions: if the main window has already gone, the QPointer is
        // null and the delete does nothing, so it is not freed twice.
        delete m_main;
    }

    // A wizard whose main window is the test's own.
    frmScanWizard* NewWizard() {
        // The function runs only when the wizard asks for the main window. The first call makes it
        // and later calls return the same one; a test that sets m_main beforehand has its own
        // window used. It captures the fixture, so the wizard must not call it after the test has
        // ended.
        return new frmScanWizard([this] {
            if (!m_main) {
                m_main = new frmMain();
            }
            return m_main.data();
        });
    }

    TempFolder m_config;
    TestStore m_store;
    // Turns null by itself when the window is deleted, and stays null for as long as no wizard has
    // asked for a main window.
    QPointer<frmMain> m_main;
};

TEST_F(frmScanWizardTest, CheckBoxFollowsTheStoredValueAndStoresNoForAnythingElse) {
    struct Case {
        const char* what;
        std::optional<std::string> stored;
        bool checked;
        std::optional<std::string> afterLoad;
    };
    // Only the exact text "Yes" checks the box. The last column is what the store must hold once
    // the wizard is open, so for an empty, missing or differently cased value the opening itself
    // writes "No".
    const Case cases[] = {
        {"Yes", std::string("Yes"), true, std::string("Yes")},
        {"No", std::string("No"), false, std::string("No")},
        {"empty", std::string(""), false, std::string("No")},
        {"missing", std::nullopt, false, std::string("No")},
        {"other case", std::string("yes"), false, std::string("No")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store for each case, so that the value written by the case before cannot pass
        // for a stored one in the "missing" case.
        TestStore store;
        store.MakeKey(kProductKey);
        if (c.stored) {
            store.SetText(kProductKey, "Wizard", *c.stored);
        }
        // No main window is needed, as the test never goes past the first step.
        QPointer<frmScanWizard> wizard = new frmScanWizard([] { return nullptr; });
        EXPECT_EQ(wizard->chkWizard->isChecked(), c.checked);
        EXPECT_EQ(store.Text(kProductKey, "Wizard"), c.afterLoad);

        // Every change of the box is stored at once.
        wizard->chkWizard->click();
        // The first click reverses the loaded state and the second restores it. For "missing" the
        // box starts unchecked, so the store goes from "No" to "Yes" and back to "No".
        EXPECT_EQ(store.Text(kProductKey, "Wizard"), std::string(c.checked ? "No" : "Yes"));
        wizard->chkWizard->click();
        EXPECT_EQ(store.Text(kProductKey, "Wizard"), std::string(c.checked ? "Yes" : "No"));
        wizard->close();
        // Deletes the wizard while this case's store still exists; the store goes at the end of
        // the loop body.
        DeleteClosedWindows();
    }
}

TEST_F(frmScanWizardTest, OpensOnStepOneWithItsTexts) {
    QPointer<frmScanWizard> wizard = NewWizard();
    EXPECT_TRUE(wizard->isVisible());
    EXPECT_FALSE(wizard->isModal());
    EXPECT_EQ(wizard->windowTitle(), "Dunmere Analyst Wizard");
    EXPECT_FALSE(wizard->imgPicture->pixmap().isNull());
    EXPECT_EQ(wizard->StepFrame(1), wizard->frScan1);
    EXPECT_TRUE(wizard->frScan1->isVisible());
    EXPECT_FALSE(wizard->frScan2->isVisible());
    EXPECT_FALSE(wizard->frScan3->isVisible());
    EXPECT_FALSE(wizard->frAbout->isVisible());
    EXPECT_TRUE(wizard->optUseWizard->isChecked());
    // Captions are compared character for character, so the trailing space counts.
    EXPECT_EQ(wizard->optUseWizard->text(),
              "Use the wizard to walk though the steps for scanning a folder. ");
    EXPECT_EQ(wizard->optUseStandard->text(),
              "Skip the wizard and proceed directly to the scan window.");
    EXPECT_EQ(wizard->chkWizard->text(), "Show this box next time?");
    // Ends in one space while no folder has been named; on the last step the expected text has two
    // spaces before the path.
    EXPECT_EQ(wizard->lblDirectory->text(), "Folder to scan: ");
    EXPECT_EQ(wizard->cmdAbout->text(), "&About");
    EXPECT_EQ(wizard->cmdBack->text(), "< &Back");
    EXPECT_EQ(wizard->cmdNext->text(), "&Next >");
    EXPECT_EQ(wizard->cmdCancel->text(), "&Cancel");
    EXPECT_FALSE(wizard->cmdBack->isEnabled());
    EXPECT_TRUE(wizard->cmdNext->isEnabled());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centred on the whole screen with integer division: a wizard 501 wide on a screen 800 wide
    // has x = 299 / 2 = 149.
    EXPECT_EQ(wizard->x(), (screen.width() - wizard->width()) / 2);
    EXPECT_EQ(wizard->y(), (screen.height() - wizard->height()) / 2);
    EXPECT_EQ(m_main, nullptr);  // the main window is not needed yet
}

// What the wizard shows: the visible page, the two buttons' states and the Next caption.
std::string State(const frmScanWizard& wizard) {
    std::string page = wizard.frAbout->isVisible() ? "About" : "";
    // Looks at every step page instead of stopping at the first visible one, so two pages shown
    // together give a text such as "About+2" and fail the comparison.
    for (int step = 1; step <= 3; ++step) {
        if (wizard.StepFrame(step)->isVisible()) {
            page += (page.empty() ? "" : "+") + std::to_string(step);
        }
    }
    // The current step is printed apart from the visible page because the About page does not
    // change it: About opened from step 2 reads "About step 2 back - [Next >]".
    return page + " step " + std::to_string(wizard.CurrentStep()) +
           (wizard.cmdBack->isEnabled() ? " back" : " -") +
           (wizard.cmdNext->isEnabled() ? " next" : " -") + " [" +
           wizard.cmdNext->text().toStdString() + "]";
}

TEST_F(frmScanWizardTest, ButtonsWalkTheStepsAndTheAboutPage) {
    struct Case {
        const char* clicks;  // N next, B back, A about
        const char* state;
    };
    // The caption starts as "&Next >" and loses its ampersand once the steps have been walked:
    // "NB" is on step 1 again but reads "Next >". Opening About leaves the caption as it was. The
    // empty click string checks the state on opening.
    const Case cases[] = {
        {"", "1 step 1 - next [&Next >]"},        {"N", "2 step 2 back next [Next >]"},
        {"NN", "3 step 3 back next [&Scan]"},     {"NNB", "2 step 2 back next [Next >]"},
        {"NB", "1 step 1 back next [Next >]"},  // Back to step 1 leaves Back enabled
        {"NBB", "1 step 1 - next [Next >]"},    // a second Back on step 1 disables it
        {"B", "1 step 1 - next [&Next >]"},       {"A", "About step 1 back - [&Next >]"},
        {"AB", "1 step 1 - next [&Next >]"},      {"NA", "About step 2 back - [Next >]"},
        {"NAB", "2 step 2 back next [Next >]"},  // About on step 2, then Back
        {"NNA", "About step 3 back - [&Scan]"},   {"NNAB", "3 step 3 back next [&Scan]"},
        {"NNBBN", "2 step 2 back next [Next >]"}, {"AA", "About step 1 back - [&Next >]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("clicks ") + c.clicks);
        QPointer<frmScanWizard> wizard = NewWizard();
        for (const char* click = c.clicks; *click; ++click) {
            QPushButton* button = *click == 'N'   ? wizard->cmdNext
                                  : *click == 'B' ? wizard->cmdBack
                                                  : wizard->cmdAbout;
            // A click on a disabled button does nothing in Qt, so "B" on a new wizard must leave
            // the opening state untouched.
            button->click();
        }
        EXPECT_EQ(State(*wizard), c.state);
        wizard->close();
        DeleteClosedWindows();
    }
}

TEST_F(frmScanWizardTest, AboutPageShowsTheStoredVersion) {
    // Stored before the wizard is made, so the test does not depend on whether the version is read
    // on opening or when About is clicked.
    m_store.SetText(kProductKey, "Version", "2.0.1");
    QPointer<frmScanWizard> wizard = NewWizard();
    wizard->cmdAbout->click();
    EXPECT_EQ(wizard->lblAboutTitle->text(), "Dunmere Analyst TM version 2.0.1");
    EXPECT_EQ(wizard->cmdHelp->text(), "&Help");
    EXPECT_EQ(wizard->windowTitle(), "Dunmere Analyst Wizard");
    testsupport::SaveGrab(wizard, QStringLiteral("WizardAbout"));
}

TEST_F(frmScanWizardTest, LastStepNamesTheSelectedFolder) {
    TempFolder first;
    TempFolder second;
    QPointer<frmScanWizard> wizard = NewWizard();
    testsupport::SaveGrab(wizard, QStringLiteral("WizardStep1"));
    wizard->cmdNext->click();
    ASSERT_TRUE(wizard->SelectFolder(QString::fromStdString(first.Path().string())));
    testsupport::SaveGrab(wizard, QStringLiteral("WizardStep2"));
    wizard->cmdNext->click();
    EXPECT_EQ(wizard->lblDirectory->text().toStdString(),
              "Folder to scan:  " + first.Path().string());
    testsupport::SaveGrab(wizard, QStringLiteral("WizardStep3"));

    // Going back and choosing another folder must replace the path in the label, not keep the
    // first one or add to it.
    wizard->cmdBack->click();
    ASSERT_TRUE(wizard->SelectFolder(QString::fromStdString(second.Path().string())));
    wizard->cmdNext->click();
    EXPECT_EQ(wizard->lblDirectory->text().toStdString(),
              "Folder to scan:  " + second.Path().string());
    EXPECT_EQ(wizard->cmdNext->text(), "&Scan");
}

TEST_F(frmScanWizardTest, ScanFillsTheMainWindowAndClosesTheWizard) {
    TempFolder folder;
    fs::create_directories(folder.Path() / "sub");
    std::ofstream(folder.Path() / "a.txt") << std::string(3000, 'a');
    std::ofstream(folder.Path() / "sub" / "b.txt") << std::string(5000, 'b');

    QPointer<frmScanWizard> wizard = NewWizard();
    wizard->cmdNext->click();
    ASSERT_TRUE(wizard->SelectFolder(QString::fromStdString(folder.Path().string())));
    wizard->cmdNext->click();
    ASSERT_EQ(wizard->cmdNext->text(), "&Scan");
    // The third click on the same button starts the scan. Nothing waits for it afterwards, so it
    // has to finish within the click or the events handled by DeleteClosedWindows.
    wizard->cmdNext->click();
    DeleteClosedWindows();

    // Null shows that the wizard was deleted, not merely hidden.
    EXPECT_TRUE(wizard.isNull());
    ASSERT_TRUE(m_main);
    EXPECT_TRUE(m_main->isVisible());
    EXPECT_EQ(m_main->CurrentTab(), 2);
    quillet::ReportView& report = m_main->Report();
    // Rows stand for files: a.txt and sub/b.txt give two, and the folder "sub" adds none.
    ASSERT_EQ(report.ReportList().RowCount(), 2u);
    EXPECT_EQ(m_main->StatusText(), "Search completed.");
    EXPECT_TRUE(m_main->lstFields->isEnabled());
    EXPECT_TRUE(m_main->tabFeatures->isEnabled());
    ASSERT_NE(m_main->ChartSeries(), nullptr);
    EXPECT_EQ(m_main->ChartSeries()->count(), 2);
    // What the wizard's scan leaves alone.
    EXPECT_FALSE(m_main->mnuViewDriveReport->isEnabled());
    EXPECT_FALSE(m_main->AskToSave());
    testsupport::SaveGrab(m_main, QStringLiteral("WizardScanMainWindow"));
}

// What a scan leaves in the main window that the wizard's scan and the window's own scan share,
// as one text for readable failures: the page, the report's cells, the chart, the field list, the
// tab strip, the status bar, the folder tree and the commands available. "Accessed" is left out:
// reading a folder may move its access time between two scans of it.
std::string SharedStateAfterScan(frmMain& window) {
    std::string text = "tab=" + std::to_string(window.CurrentTab());
    const quillet::ReportTable& rows = window.Report().ReportList();
    for (std::size_t row = 0; row < rows.RowCount(); ++row) {
        text += "\nrow";
        for (std::size_t column = 0; column < 14; ++column) {
            // Column 11 is the access time; the other 13 of the 14 columns are compared.
            if (column != 11) {
                text.append("|").append(rows.Cell(row, column));
            }
        }
    }
    text += "\nchart=" + window.ChartTitle().toStdString();
    // The series may be null; the text then holds the chart title alone, which still differs from
    // a chart with slices.
    if (const QPieSeries* series = window.ChartSeries()) {
        for (const QPieSlice* slice : series->slices()) {
            // to_string prints a floating-point value with six decimals, so smaller differences
            // between slices do not show.
            text += "|" + slice->label().toStdString() + "=" + std::to_string(slice->value());
        }
    }
    text += "\nlegend=" + std::to_string(window.lstLegend->count());
    text += " fields=" + std::to_string(window.lstFields->isEnabled());
    text += " tabs=" + std::to_string(window.tabFeatures->isEnabled());
    text += " status=" + window.StatusText().toStdString();
    text += " folder=" + window.SelectedFolderPath().toStdString();
    // Command 906 follows the page shown: both scans show the "Report" page.
    for (const int id :
         {frmMain::cmdOpenFile, frmMain::cmdSaveFile, frmMain::cmdPrintReport, frmMain::cmdScan,
          frmMain::cmdCancelScan, frmMain::cmdGoUp, frmMain::cmdViewDriveReport}) {
        text += " cmd" + std::to_string(id) + "=" +
                std::to_string(window.CommandAction(id)->isEnabled());
    }
    return text;
}

// What only the window's own scan changes.
std::string OwnScanState(frmMain& window) {
    // Reads as enabled/checked for the menu entry, then the save question: "driveMenu=1/1
    // askToSave=1" after the window's own scan.
    return "driveMenu=" + std::to_string(window.mnuViewDriveReport->isEnabled()) + "/" +
           std::to_string(window.mnuViewDriveReport->isChecked()) +
           " askToSave=" + std::to_string(window.AskToSave());
}

TEST_F(frmScanWizardTest, WizardScanLeavesTheMainWindowAsItsOwnScanDoes) {
    TempFolder folder;
    fs::create_directories(folder.Path() / "sub" / "deeper");
    // A folder without files adds no row, so the three files below give exactly three rows.
    fs::create_directories(folder.Path() / "empty");
    std::ofstream(folder.Path() / "a.txt") << std::string(3000, 'a');
    std::ofstream(folder.Path() / "sub" / "b.txt") << std::string(5000, 'b');
    std::ofstream(folder.Path() / "sub" / "deeper" / "c.txt") << std::string(70000, 'c');
    const QString path = QString::fromStdString(folder.Path().string());

    // The wizard's scan, into the test's main window.
    QPointer<frmScanWizard> wizard = NewWizard();
    wizard->cmdNext->click();
    ASSERT_TRUE(wizard->SelectFolder(path));
    wizard->cmdNext->click();
    wizard->cmdNext->click();
    DeleteClosedWindows();
    ASSERT_TRUE(wizard.isNull());
    ASSERT_TRUE(m_main);

    ASSERT_EQ(m_main->Report().ReportList().RowCount(), 3u);
    // Kept as text because the second scan runs in the same window and overwrites this state. The
    // wizard's scan has to come first: the window's own scan switches on what the next check
    // expects to be off.
    const std::string afterWizard = SharedStateAfterScan(*m_main);
    EXPECT_EQ(OwnScanState(*m_main), "driveMenu=0/0 askToSave=0");

    // The same window's own Scan command with its options panel as loaded (the everything
    // search), over the same folder.
    ASSERT_TRUE(m_main->SelectFolder(path));
    m_main->OnCommandBarCommand(frmMain::cmdScan);
    EXPECT_EQ(afterWizard, SharedStateAfterScan(*m_main));
    EXPECT_EQ(OwnScanState(*m_main), "driveMenu=1/1 askToSave=1");
}

TEST_F(frmScanWizardTest, SkipShowsTheMainWindowWithoutAScan) {
    QPointer<frmScanWizard> wizard = NewWizard();
    // With this option chosen, a single Next on step 1 ends the wizard without passing through the
    // folder steps.
    wizard->optUseStandard->click();
    wizard->cmdNext->click();
    DeleteClosedWindows();
    EXPECT_TRUE(wizard.isNull());
    ASSERT_TRUE(m_main);
    EXPECT_TRUE(m_main->isVisible());
    EXPECT_EQ(m_main->CurrentTab(), 1);
    EXPECT_EQ(m_main->Report().ReportList().RowCount(), 0u);
    EXPECT_EQ(m_main->StatusText(), "Ready");
}

// Runs the program's event loop until it ends, with `action` as its first event; the status it
// ends with, or `stillRunning` when it was still running a while later (then it is ended).
int RunProgram(const std::function<void()>& action, int stillRunning) {
    // Queued instead of called directly, since a request to quit made before exec has started
    // would be lost.
    QTimer::singleShot(0, action);
    // A local timer, so it is stopped when exec returns early and cannot end the loop of a later
    // test.
    QTimer ender;
    ender.setSingleShot(true);
    QObject::connect(&ender, &QTimer::timeout,
                     [stillRunning] { QCoreApplication::exit(stillRunning); });
    ender.start(3000);
    // Pick a `stillRunning` value that the program does not end with itself; the callers use 7 to
    // tell the timer's end from a normal 0.
    return QApplication::exec();
}

TEST_F(frmScanWizardTest, CancelAsTheFirstWindowEndsTheProgram) {
    QPointer<frmScanWizard> wizard = NewWizard();
    wizard->cmdNext->click();
    EXPECT_EQ(RunProgram([&] { wizard->cmdCancel->click(); }, 7), 0);
    DeleteClosedWindows();
    EXPECT_TRUE(wizard.isNull());
    // Cancelling must not ask for the main window, which would have been made at that moment.
    EXPECT_EQ(m_main, nullptr);
}

TEST_F(frmScanWizardTest, CancelFromTheMainWindowLeavesTheProgramRunning) {
    // Set before the wizard is made, so the visible main window is the fixture's own and keeps the
    // program alive after the wizard closes.
    m_main = new frmMain();
    m_main->show();
    QPointer<frmScanWizard> wizard = NewWizard();
    // A passing run lasts the full three seconds, because only the timer ends the loop.
    EXPECT_EQ(RunProgram([&] { wizard->cmdCancel->click(); }, 7), 7);
    DeleteClosedWindows();
    EXPECT_TRUE(wizard.isNull());
    EXPECT_TRUE(m_main->isVisible());
}

TEST_F(frmScanWizardTest, StartUpOpensTheWizardUnlessItIsTurnedOff) {
    struct Case {
        std::optional<std::string> stored;
        bool wizard;
    };
    // Only "No" goes straight to the main window. An empty or missing value opens the wizard,
    // although its check box then starts unchecked.
    const Case cases[] = {
        {std::string("No"), false},
        {std::string("Yes"), true},
        {std::string(""), true},
        {std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(missing)"));
        TestStore store;
        store.MakeKey(kProductKey);
        if (c.stored) {
            store.SetText(kProductKey, "Wizard", *c.stored);
        }
        QPointer<QWidget> first = analyst::ShowFirstWindow(QString());
        ASSERT_TRUE(first);
        EXPECT_TRUE(first->isVisible());
        EXPECT_EQ(qobject_cast<frmScanWizard*>(first) != nullptr, c.wizard);
        EXPECT_EQ(qobject_cast<frmMain*>(first) != nullptr, !c.wizard);
        // The first window is not held in m_main, so TearDown would not delete a main window made
        // here; with this attribute closing it is enough.
        first->setAttribute(Qt::WA_DeleteOnClose);
        first->close();
        DeleteClosedWindows();
    }
}

TEST_F(frmScanWizardTest, TheMainWindowOpensTheWizard) {
    m_main = new frmMain();
    m_main->show();
    auto wizards = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            // Counts visible wizards only, so one that was made but not shown, or closed and not
            // yet deleted, does not count.
            count += qobject_cast<frmScanWizard*>(window) && window->isVisible() ? 1 : 0;
        }
        return count;
    };
    m_main->mnuToolsScanWizard->trigger();
    EXPECT_EQ(wizards(), 1);
    // The command opens a second wizard beside the first instead of bringing the open one forward,
    // hence the count of 2.
    m_main->OnCommandBarCommand(frmMain::cmdScanWizard);
    EXPECT_EQ(wizards(), 2);
    // Opening wizards leaves the save question on; it is after a wizard's scan that the tests
    // above expect it off.
    EXPECT_TRUE(m_main->AskToSave());
}

}  // namespace
