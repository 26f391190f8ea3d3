// The Print command's dialog on the offscreen platform: cancel prints nothing, OK prints the
// report in landscape to the printer chosen (here a PDF file), a failure ends silently.
#include "reportview/widget/ReportPrinting.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <QtCore/QTimer>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/Host.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/tests/support/ReportViewTestAccess.h"

namespace {

namespace fs = std::filesystem;

// Runs PrintReportWithDialog against a real QPrinter whose output goes to a PDF path in a
// temporary folder. Each test first queues an answer to the modal dialog and then makes the
// blocking call; the answer fires inside the dialog's own event loop and sets a flag that proves
// the dialog was there. RunCommand hands a finished PDF to pdfinfo or pdftotext and returns what
// they print, or an empty string when the pipe cannot be opened, so a missing tool shows up as a
// failed text comparison.
std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return output;
}

// Answers the printer dialog as soon as it shows: OK or Cancel.
void AnswerDialog(bool accept, bool* shown) {
    // A zero timer fires only once events run, so it must be queued before the call that opens the
    // dialog. If no QPrintDialog is active by then, the flag stays false and nothing is retried.
    QTimer::singleShot(0, [accept, shown] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        *shown = true;
        if (accept) {
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

class ReportPrintingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/dunmere-printing-XXXXXX";
        m_work = ::mkdtemp(pattern);
        view.BuildView();
        // No scan runs here: the captions supply the folder that the printed title names, checked
        // below as "Scan Analysis Report - /srv/media".
        quillet::ReportViewTestAccess::SetCaptions(view, "/srv/media", "Drive: data (/srv)",
                                                   "Folder: media");
        quillet::ReportTable& table = view.ReportList();
        for (int i = 0; i < 5; ++i) {
            table.SetCell(table.AddRow("", "clip" + std::to_string(i) + ".mkv"), 4, "10 KB");
        }
    }
    void TearDown() override { fs::remove_all(m_work); }

    std::string m_work;
    quillet::ReportView view;
};

TEST_F(ReportPrintingTest, CancelPrintsNothing) {
    const std::string pdf = m_work + "/cancelled.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(QString::fromStdString(pdf));
    bool shown = false;
    AnswerDialog(false, &shown);
    EXPECT_FALSE(quillet::PrintReportWithDialog(printer, view, nullptr));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(fs::exists(pdf));
}

TEST_F(ReportPrintingTest, OkPrintsTheReportInLandscapeWhateverTheDialogChose) {
    const std::string pdf = m_work + "/printed.pdf";
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFileName(QString::fromStdString(pdf));
    printer.setPageSize(QPageSize(QPageSize::A4));
    // Starts from portrait so that the landscape page must come from the print call: A4 is 595 x
    // 842 points upright and 842 x 595 turned.
    printer.setPageOrientation(QPageLayout::Portrait);
    bool shown = false;
    AnswerDialog(true, &shown);
    EXPECT_TRUE(quillet::PrintReportWithDialog(printer, view, nullptr));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(fs::exists(pdf));
    const std::string info = RunCommand("pdfinfo '" + pdf + "'");
    // The line break after the 1 matters: without it a report of 10 pages would match too.
    EXPECT_NE(info.find("Pages:           1\n"), std::string::npos) << info;
    EXPECT_NE(info.find("842 x 595 pts"), std::string::npos) << info;  // A4, landscape
    const std::string text = RunCommand("pdftotext -layout '" + pdf + "' -");
    // rfind with start 0 can match only at the very beginning, so the title must be the first text
    // of the report.
    EXPECT_EQ(text.rfind("Scan Analysis Report - /srv/media\n", 0), 0u) << text;
    EXPECT_NE(text.find("clip4.mkv"), std::string::npos);
    EXPECT_NE(text.find("Page 1 | Analysis brought to you by Dunmere Analyst."), std::string::npos);
}

TEST_F(ReportPrintingTest, FailureWhilePrintingEndsSilently) {
    QPrinter printer(QPrinter::HighResolution);
    // The folder does not exist, so the output cannot be opened; the flag below shows that the
    // false result follows an OK, not a cancel.
    printer.setOutputFileName(QString::fromStdString(m_work + "/no/such/folder/x.pdf"));
    bool shown = false;
    AnswerDialog(true, &shown);
    EXPECT_FALSE(quillet::PrintReportWithDialog(printer, view, nullptr));
    EXPECT_TRUE(shown);
}

// Printed to a file, the PDF replaces the file only when complete: a link to a device or a folder
// chosen as the file is refused and left as it is, and the user is told why.
TEST_F(ReportPrintingTest, PrintToAFileThatIsNotARegularFileIsRefusedAndSaid) {
    struct RecordingHost final : platform::Host {
        void DoEvents() override {}
        int MessageBox(const std::string& text, int style, const std::string& caption) override {
            messages.push_back(caption + "|" + text + "|" + std::to_string(style));
            return platform::mb::kOk;
        }
        std::vector<std::string> messages;
    } host;
    // The host is a local of this test and is installed by its address, so it has to be taken out
    // again before the test returns.
    platform::SetHost(&host);
    fs::create_symlink("/dev/null", m_work + "/device.pdf");
    fs::create_directory(m_work + "/folder.pdf");
    // Each pair is the file chosen and the path the message names: for the link that is its
    // target, for the folder the folder itself.
    const std::pair<std::string, std::string> cases[] = {
        {m_work + "/device.pdf", "/dev/null"},
        {m_work + "/folder.pdf", m_work + "/folder.pdf"},
    };
    for (const auto& [file, target] : cases) {
        // Emptied for each case, since the comparison below expects exactly one message.
        host.messages.clear();
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFileName(QString::fromStdString(file));
        bool shown = false;
        AnswerDialog(true, &shown);
        EXPECT_FALSE(quillet::PrintReportWithDialog(printer, view, nullptr)) << file;
        EXPECT_EQ(
            host.messages,
            std::vector<std::string>{"Quillet|Printer error: cannot write " + file + ": " + target +
                                     " is not a regular file and is left as it is|48"})
            << file;
    }
    platform::SetHost(nullptr);
    EXPECT_TRUE(fs::is_directory(m_work + "/folder.pdf"));
    EXPECT_TRUE(fs::is_empty(m_work + "/folder.pdf"));
}

}  // namespace
