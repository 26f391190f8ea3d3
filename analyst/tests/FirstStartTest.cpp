// A first start as a new user makes it: no "Wizard" value, so the scan wizard is the first window;
// the user skips it and works in the main window. Every message box of the session is owned by a
// window that is open (the wizard is gone by then), and every caption is the program's own text
// exactly, with nothing appended. The boxes are real (the program's own host), answered here.

#include <QtCore/QTimer>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableView>

#include <fstream>

#include "analyst/Startup.h"
#include "analyst/cleanup/CleanupCommands.h"
#include "analyst/frmMain.h"
#include "analyst/frmScanWizard.h"
#include "analyst/tests/support/WindowTestSupport.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/QtHost.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

using namespace analyst_test;

// What a message box showed and who owned it.
struct Shown {
    QString text;
    QString caption;     // the box's own title
    QString shownTitle;  // the title its window carries on screen
    QWidget* owner = nullptr;
};

// Answers every message box that opens while it lives, with its Escape button (No, Cancel or the
// only button), and records it.
class BoxAnswerer : public QObject {
  public:
    BoxAnswerer() {
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == m_last) {
                return;
            }
            m_last = box;
            shown.push_back({box->text(), box->windowTitle(),
                             box->windowHandle() ? box->windowHandle()->title() : QString(),
                             box->parentWidget()});
            box->escapeButton()->click();
        });
        m_timer.start();
    }
    std::vector<Shown> shown;

  private:
    QTimer m_timer;
    QMessageBox* m_last = nullptr;
};

class FirstStartTest : public WindowTest {
  protected:
    void SetUp() override {
        WindowTest::SetUp();
        analyst::NameApplication();
        tarnwell::clsRegistry().setKeyValue("Dunmere Analyst", "Version", std::string("0.1.0"));
        platform::SetHost(&m_qtHost);  // real message boxes
        tree = Root() / "tree";
        WriteFile(tree / "big" / "a.bin", 1024 * 1024);
        WriteFile(tree / "small" / "b.bin", 13 * 1024);
        std::ofstream(Root() / "not-a-report.xml") << "<html><body/></html>";
    }
    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->close();
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WindowTest::TearDown();
    }

    // Starts as Main does with FOLDER `folder`, skips the wizard, and returns the main window.
    frmMain* StartAndSkipTheWizard(const QString& folder) {
        QWidget* first = analyst::StartFirstWindow(m_qtHost, folder);
        auto* wizard = qobject_cast<frmScanWizard*>(first);
        EXPECT_NE(wizard, nullptr) << "the wizard is the first window";
        if (!wizard) {
            return nullptr;
        }
        EXPECT_EQ(wizard->windowHandle()->title(), QStringLiteral("Dunmere Analyst Wizard"));
        wizard->optUseStandard->click();
        wizard->cmdNext->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        frmMain* main = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<frmMain*>(window)) {
                main = found;
            }
        }
        EXPECT_NE(main, nullptr);
        if (main) {
            main->SetFileDialog([this](QWidget*, bool) { return dialogAnswer; });
            QApplication::setActiveWindow(main);
        }
        return main;
    }

    quillet::QtHost m_qtHost;
    fs::path tree;
};

TEST_F(FirstStartTest, EveryMessageOfTheSessionIsOwnedByAnOpenWindowWithItsExactCaption) {
    frmMain* main = StartAndSkipTheWizard(QString());
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->windowHandle()->title(), QStringLiteral("Dunmere Analyst 0.1.0"));
    const QString saved = QString::fromStdString((Root() / "saved.xml").string());

    struct Case {
        const char* name;
        std::function<void(frmMain&)> act;
        const char* text;  // the start of the box's text
        const char* caption;
    };
    const std::vector<Case> cases = {
        {"Tools > Clean Files > Cookies", [](frmMain& w) { w.mnuToolsCleanCookies->trigger(); }, "",
         "History Cleanup"},
        {"a size that is not a number",
         [](frmMain& w) {
             w.cboSearchTypes->setCurrentText(QStringLiteral("Search by file size"));
             w.txtSize->setText(QStringLiteral("ab"));
             w.mnuToolsScan->trigger();
             w.cboSearchTypes->setCurrentIndex(0);
         },
         "Please enter a numeric value in the size field.", "Dunmere Analyst"},
        {"File > Close after a scan",
         [this](frmMain& w) {
             w.SelectFolder(QString::fromStdString(tree.string()));
             w.OnCommandBarCommand(frmMain::cmdScan);
             w.mnuFileClose->trigger();
         },
         "Do you want to save before closing?", "Dunmere Analyst"},
        {"File > Open of a file that is no report",
         [this](frmMain& w) {
             dialogAnswer = QString::fromStdString((Root() / "not-a-report.xml").string());
             w.mnuFileOpen->trigger();
         },
         "Error 321", "Dunmere Analyst"},
        {"Delete of a report row",
         [](frmMain& w) {
             w.OnCommandBarCommand(frmMain::cmdScan);
             w.ReportControl().lvFiles()->selectRow(0);
             w.ReportControl().DeleteSelectedFiles();
         },
         "Are you sure you want to move", "Delete File"},
        {"a drill-down into an opened report",
         [this, saved](frmMain& w) {
             dialogAnswer = saved;
             w.mnuFileSave->trigger();
             w.mnuFileOpen->trigger();
             w.ReportControl().DrillDown(QStringLiteral("big"));
         },
         "", "Dunmere Analyst"},
    };
    for (const Case& c : cases) {
        BoxAnswerer answerer;
        c.act(*main);
        ASSERT_FALSE(answerer.shown.empty()) << c.name << ": no message box";
        const Shown& box = answerer.shown.back();
        EXPECT_TRUE(box.text.startsWith(QString::fromUtf8(c.text)))
            << c.name << ": " << box.text.toStdString();
        EXPECT_EQ(box.caption, QString::fromUtf8(c.caption)) << c.name;
        EXPECT_EQ(box.shownTitle, QString::fromUtf8(c.caption)) << c.name << ": nothing appended";
        EXPECT_EQ(box.owner, main) << c.name << ": owned by the open main window";
    }
    EXPECT_TRUE(fs::exists(tree / "big" / "a.bin")) << "Delete answered No";
}

TEST_F(FirstStartTest, FolderOnTheCommandLineIsKeptWhenTheWizardComesFirst) {
    frmMain* main = StartAndSkipTheWizard(QString::fromStdString(tree.string()));
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->SelectedFolderPath().toStdString(), tree.string());
}

}  // namespace
