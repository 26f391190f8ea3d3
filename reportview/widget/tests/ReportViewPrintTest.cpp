// The control's Print command, called by name as the main window calls it: the printer dialog
// shows; Cancel prints nothing, OK prints the report on the printer chosen in the dialog.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QtCore/QTimer>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <filesystem>
#include <string>

#include "reportview/widget/ReportViewWidget.h"

namespace {

namespace fs = std::filesystem;

// Calls the widget's print command through Qt's meta-object system and reads the resulting PDF
// back as text. AnswerDialog queues the reply before the call, because the call blocks in the
// modal dialog until it is answered. On OK the reply also gives the command's own printer a file
// name, reached through the dialog. PdfText then extracts what was printed, or returns an empty
// string when the pipe cannot be opened.
std::string PdfText(const std::string& pdf) {
    std::string output;
    if (FILE* pipe = ::popen(("pdftotext -layout '" + pdf + "' -").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            output.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return output;
}

class ReportViewPrintTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/dunmere-print-widget-XXXXXX";
        m_work = ::mkdtemp(pattern);
        widget.BuildView();
        quillet::ReportTable& table = widget.Core().ReportList();
        table.SetCell(table.AddRow("", "holiday.jpg"), 4, "2,048 KB");
    }
    void TearDown() override { fs::remove_all(m_work); }

    // Answers the printer dialog once it shows: OK with `pdf` as the printer's file, or Cancel.
    void AnswerDialog(bool accept, const std::string& pdf) {
        // The path is copied into the lambda, which runs later from the event loop.
        QTimer::singleShot(0, [this, accept, pdf] {
            auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            shown = true;
            if (!accept) {
                dialog->reject();
                return;
            }
            dialog->printer()->setOutputFileName(QString::fromStdString(pdf));
            dialog->accept();
            // Set once more after accept so that this is the last name the printer gets; the
            // dialog call returns to the print command only after this lambda is done.
            dialog->printer()->setOutputFileName(QString::fromStdString(pdf));
        });
    }

    std::string m_work;
    quillet::ReportViewWidget widget;
    bool shown = false;
};

TEST_F(ReportViewPrintTest, CancelPrintsNothingAndOkPrintsTheReport) {
    const std::string pdf = m_work + "/report.pdf";
    AnswerDialog(false, pdf);
    ASSERT_TRUE(QMetaObject::invokeMethod(&widget, "PrintReport"));
    EXPECT_TRUE(shown);
    EXPECT_FALSE(fs::exists(pdf));

    // Cleared so that the second dialog has to prove that it was shown.
    shown = false;
    AnswerDialog(true, pdf);
    ASSERT_TRUE(QMetaObject::invokeMethod(&widget, "PrintReport"));
    EXPECT_TRUE(shown);
    ASSERT_TRUE(fs::exists(pdf));
    const std::string text = PdfText(pdf);
    EXPECT_NE(text.find("holiday.jpg"), std::string::npos) << text;
    EXPECT_NE(text.find("Page 1 | Analysis brought to you by Dunmere Analyst."), std::string::npos);
}

}  // namespace
