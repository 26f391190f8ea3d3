// The printed report on Qt's PDF writer, read back with pdftotext and pdfinfo (poppler-utils).
#include "reportview/widget/PdfReport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QtGui/QPdfWriter>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/posix/SystemCalls.h"
#include "reportview/core/PrintedReport.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/tests/support/ReportViewTestAccess.h"
#include "reportview/widget/QtDrawingSurface.h"

namespace {

namespace fs = std::filesystem;

// The shell runs the command and only its standard output is collected; the exit status is
// dropped. A tool that is missing or fails therefore gives empty or short text, and the caller's
// search in that text is what fails the test.
std::string RunCommand(const std::string& command) {
    std::string output;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t read = 0;
        while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
            output.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return output;
}

// Empty parts are kept and the result always has at least one part, so indexing part 0 is valid
// even for empty text. "a\fb\f" split at the form feed gives "a", "b" and "".
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The search runs in the loop condition, so `end` is set before the body uses it; the step
    // then moves `start` past the separator.
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + 1) {
        parts.push_back(text.substr(start, end - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Each test gets its own temporary folder and a built view with captions and drive rows. The
// report list gets its rows only from AddRows, so each test chooses how long its report is.
class PdfReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        // mkdtemp overwrites the six X's in place, so the pattern has to be a writable array and
        // not a string literal.
        char pattern[] = "/tmp/dunmere-pdf-XXXXXX";
        m_work = ::mkdtemp(pattern);
        view.BuildView();
        quillet::ReportViewTestAccess::SetCaptions(view, "/data/docs", "Drive: disk (/)",
                                                   "Folder: docs");
        const char* drive[][2] = {{"Drive type: ", "Fixed Drive"}, {"File system: ", "ext4"},
                                  {"Serial number: ", "-123"},     {"Cluster size: ", ".5 KB"},
                                  {"Total size: ", "100 KB"},      {"Used space: ", "60 KB"},
                                  {"Free space: ", "40 KB"}};
        // AddRow returns the index of the new row, which SetCell then uses to put the value in
        // column 1. The label carries its own ": ", so the printed pair reads "Drive type: Fixed
        // Drive".
        for (const auto& row : drive) {
            view.lvReport().SetCell(view.lvReport().AddRow("", row[0]), 1, row[1]);
        }
    }
    // remove_all deletes links themselves and doesn't follow them, so a link to a device in the
    // folder is harmless here.
    void TearDown() override { fs::remove_all(m_work); }

    // Names run from file0.txt to file(count - 1).txt. The first test counts rows by the "file"
    // prefix, so it must stay at the start of the name.
    void AddRows(int count) {
        quillet::ReportTable& table = view.ReportList();
        for (int i = 0; i < count; ++i) {
            const std::size_t row = table.AddRow("", "file" + std::to_string(i) + ".txt");
            table.SetCell(row, 4, std::to_string(i) + " KB");
            table.SetCell(row, 8, "Text");
        }
    }

    std::string m_work;
    quillet::ReportView view;
};

TEST_F(PdfReportTest, ThreePageReportReadsBackWithTitleRowsAndAFooterOnEachPage) {
    AddRows(100);
    const std::string pdf = m_work + "/report.pdf";
    // A fixed time makes the printed date predictable: hour 14 must come out as 2 PM.
    const int pages =
        quillet::PrintReportToPdf(view, pdf, platform::FromCivil({2024, 3, 5, 14, 7, 9}));
    ASSERT_EQ(pages, 3);
    // The newline in the pattern ends the number, so 3 can't match the start of 30 or more.
    EXPECT_NE(RunCommand("pdfinfo '" + pdf + "'").find("Pages:           3\n"), std::string::npos);

    // "-layout" keeps the cells of a row on one text line, and "-" sends the text to standard
    // output. pdftotext ends each page with a form feed.
    const std::vector<std::string> texts =
        Split(RunCommand("pdftotext -layout '" + pdf + "' -"), '\f');
    // The form feed after the last page leaves an extra empty part, so three pages can give four
    // parts.
    ASSERT_GE(texts.size(), 3u);
    EXPECT_EQ(Split(texts[0], '\n')[0], "Scan Analysis Report - /data/docs");
    EXPECT_NE(texts[0].find("Scan performed: 3/5/2024 2:07:09 PM"), std::string::npos);
    EXPECT_NE(texts[0].find("Drive type: Fixed Drive"), std::string::npos);
    std::size_t rowsSeen = 0;
    for (int page = 1; page <= 3; ++page) {
        const std::string& text = texts[page - 1];
        // Every page is checked against all three footers: its own must be there and the other two
        // must not.
        for (int other = 1; other <= 3; ++other) {
            const std::string footer =
                "Page " + std::to_string(other) + " | Analysis brought to you by Dunmere Analyst.";
            EXPECT_EQ(text.find(footer) != std::string::npos, other == page)
                << "page " << page << ", footer " << other;
        }
        // The column headings repeat on each page, while the title belongs to the first page
        // alone.
        EXPECT_NE(text.find("Name"), std::string::npos);
        EXPECT_EQ(text.find("Scan Analysis Report") != std::string::npos, page == 1);
        for (const std::string& line : Split(text, '\n')) {
            // rfind with position 0 can match only at the start of the line, so this is a "starts
            // with" test.
            rowsSeen += line.rfind("file", 0) == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(rowsSeen, 100u);
    EXPECT_NE(texts[2].find("file99.txt"), std::string::npos);  // the last row, on the last page
}

TEST_F(PdfReportTest, SurfaceMeasuresInTwipsOnALandscapePage) {
    QPdfWriter writer(QString::fromStdString(m_work + "/m.pdf"));
    writer.setPageLayout(
        QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    quillet::QtDrawingSurface surface(writer);
    // Letter is 8.5 by 11 inches, and at 1440 twips to the inch that is 12240 by 15840. The
    // margins are zero, so the whole page is measured; the tolerance of 2 absorbs rounding.
    EXPECT_NEAR(surface.ScaleWidth(), 12240, 2);
    EXPECT_NEAR(surface.ScaleHeight(), 15840, 2);
    surface.Orientation(quillet::DrawingSurface::kLandscape);
    EXPECT_EQ(surface.Orientation(), quillet::DrawingSurface::kLandscape);
    EXPECT_NEAR(surface.ScaleWidth(), 15840, 2);
    EXPECT_NEAR(surface.ScaleHeight(), 12240, 2);

    surface.FontSize(6);
    const double small = surface.TextWidth("Allocated");
    const double smallHeight = surface.TextHeight("X");
    surface.FontSize(12);
    // Twice the font size should give twice the width, within 5 percent of the small width.
    EXPECT_NEAR(surface.TextWidth("Allocated"), 2 * small, small * 0.05);
    // One line of a 12 point font is a little over 12 points (240 twips).
    EXPECT_GT(surface.TextHeight("X"), 240);
    EXPECT_LT(surface.TextHeight("X"), 360);
    EXPECT_GT(smallHeight, 100);
    EXPECT_EQ(surface.TextWidth(""), 0);
    // Print moves the current position past the text, or to the next line.
    surface.CurrentX(100);
    surface.CurrentY(200);
    surface.Print("ab", false);
    // Without a line end only the horizontal position moves. The next Print ends the line, so X
    // returns to 0 and Y grows by one line height, not two.
    EXPECT_NEAR(surface.CurrentX(), 100 + surface.TextWidth("ab"), 0.01);
    surface.Print("c", true);
    EXPECT_EQ(surface.CurrentX(), 0);
    EXPECT_NEAR(surface.CurrentY(), 200 + surface.TextHeight("c"), 0.01);
    surface.NewPage();
    EXPECT_EQ(surface.Page(), 2);
    surface.EndDoc();
    // The writer is still in scope here, so EndDoc itself must have completed the file for pdfinfo
    // to read it.
    EXPECT_NE(RunCommand("pdfinfo '" + m_work + "/m.pdf'").find("Pages:           2\n"),
              std::string::npos);
}

// The PDF goes to a new file beside the target: a link is followed to the regular file it names,
// what is not a regular file is refused and left as it is (a device is never written over, a FIFO
// never waited on), and nothing else is left in the folder.
TEST_F(PdfReportTest, OnlyARegularFileIsReplacedAndLinksAreFollowed) {
    AddRows(3);
    std::ofstream(m_work + "/old.pdf") << "old";
    // The link's target is relative, so it has to be resolved against the link's folder, not the
    // working directory.
    fs::create_symlink("old.pdf", m_work + "/link.pdf");
    fs::create_symlink("/dev/null", m_work + "/device.pdf");
    fs::create_directory(m_work + "/folder.pdf");
    ASSERT_EQ(::mkfifo((m_work + "/fifo.pdf").c_str(), 0644), 0);
    // A reader on the FIFO, so a writer that opened it would not wait but write into it.
    const int reader = ::open((m_work + "/fifo.pdf").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    struct Case {
        std::string name;
        std::string target;
    };
    // `target` is the path the error must name after links are followed: /dev/null for device.pdf,
    // the entry itself for the other two.
    const Case refused[] = {
        {"device.pdf", "/dev/null"},
        {"folder.pdf", m_work + "/folder.pdf"},
        {"fifo.pdf", m_work + "/fifo.pdf"},
    };
    for (const Case& c : refused) {
        try {
            quillet::PrintReportToPdf(view, m_work + "/" + c.name);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), 482u);
            EXPECT_EQ(error.Description(), "Printer error: cannot write " + m_work + "/" + c.name +
                                               ": " + c.target +
                                               " is not a regular file and is left as it is");
        }
    }
    char byte = 0;
    // A read gives 0 when no writer has the FIFO open and -1 when one does but sent nothing; only
    // a positive count means bytes arrived.
    EXPECT_LE(::read(reader, &byte, 1), 0);  // nothing went into the FIFO
    ::close(reader);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    EXPECT_EQ(quillet::PrintReportToPdf(view, m_work + "/link.pdf"), 1);
    EXPECT_TRUE(fs::is_symlink(m_work + "/link.pdf"));
    // The old content was not a PDF, so a page count here proves the file behind the link was
    // replaced.
    EXPECT_NE(RunCommand("pdfinfo '" + m_work + "/old.pdf'").find("Pages:           1\n"),
              std::string::npos);
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(m_work)) {
        entries.push_back(entry.path().filename().string());
    }
    // Directory iteration has no set order, so the names are sorted before comparison. The exact
    // list also catches a leftover temporary file.
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ(entries, (std::vector<std::string>{"device.pdf", "fifo.pdf", "folder.pdf", "link.pdf",
                                                 "old.pdf"}));
}

// A disk that fills up while the PDF is written leaves the old file whole and no new one.
TEST_F(PdfReportTest, AFullDiskLeavesTheOldFileWhole) {
    AddRows(100);
    const std::string pdf = m_work + "/report.pdf";
    std::ofstream(pdf) << "the old report";
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
    calls.write = [](int fd, const void* buffer, std::size_t size) -> ssize_t {
        static std::size_t written = 0;
        // A write that would pass 4096 bytes in total is refused whole and not counted: after 3000
        // bytes, 1000 more succeed but 2000 fail. The static total carries over from call to call.
        if (written + size > 4096) {
            errno = ENOSPC;
            return -1;
        }
        written += size;
        // Accepted bytes really reach the disk, so the failure comes with a partly written file to
        // clean up.
        return platform::posix::RealSystemCalls().write(fd, buffer, size);
    };
    {
        const platform::posix::ScopedSystemCalls full(calls);
        try {
            quillet::PrintReportToPdf(view, pdf);
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), 482u);
            EXPECT_EQ(error.Description(),
                      "Printer error: cannot write " + pdf + ": No space left on device");
        }
    }
    std::ifstream in(pdf);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
              "the old report");
    // One entry means that only the old report is left and the partial file is gone.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_work), fs::directory_iterator()), 1);
}

TEST_F(PdfReportTest, AFileThatCannotBeWrittenRaisesAPrinterError) {
    try {
        quillet::PrintReportToPdf(view, m_work + "/no/such/folder/r.pdf");
        FAIL() << "no error";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), 482u);
        // Only the path is checked, not the system's reason that goes with it.
        EXPECT_NE(error.Description().find("/no/such/folder/r.pdf"), std::string::npos);
    }
}

}  // namespace
