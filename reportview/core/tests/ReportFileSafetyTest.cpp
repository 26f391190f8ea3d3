// Report files from outside: a loaded report's rows can only name files in their own folders,
// names in any encoding come back byte for byte (and a file action on them reaches the right
// file), bytes and sizes no report holds are refused at once, and dates that were not known stay
// empty through a save and a load.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/ErrorCapture.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportFile.h"
#include "reportview/core/ReportView.h"
#include "support/FakeFileSystem.h"

namespace {

namespace fs = std::filesystem;

using dunmere::testing::ReadBytes;
using dunmere::testing::WriteBytes;

using dunmere::testing::Failure;
using dunmere::testing::FailureOf;

// One row's element as a hand-made report holds it.
std::string Node(const std::string& name, const std::string& more = "") {
    return "<node>\t<filename>" + name + "</filename>\t<parent>/data</parent>\t" + more +
           "</node>\t\r\n";
}

std::string Grid(const std::string& nodes) {
    return "<grid>\r\n" + nodes + "</grid>\r\n";
}

class ReportFileSafetyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        m_host.answer = platform::mb::kOk;
        platform::SetHost(&m_host);
        for (quillet::ReportView* view : {&m_view, &m_other}) {
            view->BuildView();
            view->SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        }
    }
    void TearDown() override { platform::SetHost(nullptr); }
    // The names of the report's rows, in table order.
    static std::vector<std::string> Names(const quillet::ReportView& view) {
        std::vector<std::string> names;
        for (std::size_t row = 0; row < view.ReportList().RowCount(); ++row) {
            names.emplace_back(view.ReportList().Text(row));
        }
        return names;
    }
    static std::size_t RowNamed(const quillet::ReportView& view, std::string_view name) {
        for (std::size_t row = 0; row < view.ReportList().RowCount(); ++row) {
            if (view.ReportList().Text(row) == name) {
                return row;
            }
        }
        ADD_FAILURE() << "no row " << name;
        return 0;
    }

    dunmere::testing::RecordingHost m_host;
    dunmere::testing::TempTree m_tree{"reportfile-safety"};
    fs::path m_folder{m_tree.Root()};
    quillet::ReportView m_view;
    quillet::ReportView m_other;
};

// --- a loaded row names one entry of its folder ---

TEST_F(ReportFileSafetyTest, RowsWhoseNamesReachOutsideTheirFolderAreRefusedAtLoad) {
    const fs::path good = m_folder / "good.xml";
    WriteBytes(good, Grid(Node("kept.txt")));
    m_view.LoadFileToGrid(good);
    struct Case {
        std::string name;  // as the file holds it
        std::string shown;
    };
    const Case cases[] = {
        {"../outside/precious.txt", "../outside/precious.txt"},
        {"sub/inner.txt", "sub/inner.txt"},
        {"/etc/passwd", "/etc/passwd"},
        {".", "."},
        {"..", ".."},
        {"..&#47;up", "../up"},  // a separator written as a reference
    };
    for (const Case& c : cases) {
        const fs::path file = m_folder / "hostile.xml";
        WriteBytes(file, Grid(Node("first.txt") + Node(c.name)));
        const Failure failure = FailureOf([&] { m_view.LoadFileToGrid(file); });
        EXPECT_EQ(failure.number, 321u) << c.name;
        EXPECT_EQ(failure.description,
                  "Invalid file format: the name \"" + c.shown +
                      "\" of row 2 is not the name of one file (a name holds no \"/\" and is not "
                      "\".\" or \"..\")")
            << c.name;
        // The report on screen stays as it was.
        EXPECT_EQ(Names(m_view), std::vector<std::string>{"kept.txt"}) << c.name;
    }
}

// A row without a name (hand-made) loads for display but names no file: Delete hands no path on,
// where its path would have been the folder itself.
TEST_F(ReportFileSafetyTest, ARowWithoutANameGivesDeleteNoPath) {
    const fs::path file = m_folder / "unnamed.xml";
    WriteBytes(file, Grid(Node("") + Node("named.txt")));
    m_view.LoadFileToGrid(file);
    ASSERT_EQ(Names(m_view), (std::vector<std::string>{"", "named.txt"}));
    m_view.ReportList().Selected(0, true);
    m_view.ReportList().Selected(1, true);
    std::vector<std::string> asked;
    m_view.DeleteSelectedFiles([&](const std::vector<std::string>& paths) { asked = paths; });
    EXPECT_EQ(asked, std::vector<std::string>{"/data/named.txt"});
}

// --- names in any encoding ---

// "caf\xE9" (Latin-1) and "café" (UTF-8) are two files: saved and loaded, each row still names its
// own, and a Delete from the loaded report reaches the one selected.
TEST_F(ReportFileSafetyTest, NamesThatAreNotUtf8ComeBackByteForByteAndDeleteTheRightFile) {
    const fs::path tree = m_folder / "tree";
    fs::create_directories(tree);
    const std::string latin = "caf\xE9";
    const std::string utf8 = "caf\xC3\xA9";
    const std::string percent = "100%25 \xFF%.txt";  // a "%" beside a byte that is not UTF-8
    const std::string plainPercent = "50%41.txt";    // UTF-8 as it stands: written as it is
    for (const std::string& name : {latin, utf8, percent, plainPercent}) {
        WriteBytes(tree / name, "x");
    }
    m_view.ExecuteScan(tree.string());
    ASSERT_EQ(m_view.ReportList().RowCount(), 4u);
    const fs::path report = m_folder / "report.xml";
    m_view.SaveGridToFile(report);

    const std::string bytes = ReadBytes(report);
    EXPECT_TRUE(platform::IsValidUtf8(bytes));
    EXPECT_NE(bytes.find("<filename enc='bytes'>caf%E9</filename>"), std::string::npos);
    EXPECT_NE(bytes.find("<filename enc='bytes'>100%2525 %FF%25.txt</filename>"),
              std::string::npos);
    EXPECT_NE(bytes.find("<filename>" + utf8 + "</filename>"), std::string::npos);
    EXPECT_NE(bytes.find("<filename>50%41.txt</filename>"), std::string::npos);

    m_other.LoadFileToGrid(report);
    std::vector<std::string> names = Names(m_other);
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected{latin, utf8, percent, plainPercent};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
    // The same report saved again is the same file.
    m_other.SaveGridToFile(m_folder / "again.xml");
    EXPECT_EQ(ReadBytes(m_folder / "again.xml"), bytes);

    m_other.ReportList().Selected(RowNamed(m_other, latin), true);
    m_other.DeleteSelectedFiles([](const std::vector<std::string>& paths) {
        for (const std::string& path : paths) {
            ::unlink(path.c_str());
        }
    });
    EXPECT_FALSE(fs::exists(tree / latin));
    EXPECT_TRUE(fs::exists(tree / utf8));
    EXPECT_TRUE(fs::exists(tree / percent));
}

// A folder path that is not UTF-8 comes back too: the rows' parent is where the files are.
TEST_F(ReportFileSafetyTest, ParentFoldersThatAreNotUtf8ComeBackByteForByte) {
    const fs::path tree = m_folder / "d\xE9j\xE0";
    fs::create_directories(tree);
    WriteBytes(tree / "a.txt", "x");
    m_view.ExecuteScan(tree.string());
    m_view.SaveGridToFile(m_folder / "report.xml");
    m_other.LoadFileToGrid(m_folder / "report.xml");
    ASSERT_EQ(m_other.ReportList().RowCount(), 1u);
    EXPECT_EQ(m_other.ReportList().Cell(0, quillet::kParentColumn), tree.string());
    EXPECT_EQ(m_other.CurrentPath(), tree.string());
}

// --- bytes and sizes no report holds ---

TEST_F(ReportFileSafetyTest, ControlBytesAndOversizedCellsAreRefusedAtOnce) {
    const std::string big(64 * 1024 + 1, 'n');
    struct Case {
        std::string label;
        std::string bytes;
        std::string description;  // after "Invalid file format: <path>: "
    };
    const Case cases[] = {
        {"NUL between rows", "<grid>\r\n" + std::string(100, '\0') + "</grid>",
         "the byte 0x00 at offset 8 is a control character that XML does not allow"},
        {"SOH in a name", Grid(Node("a\x01.txt")),
         "the byte 0x01 at offset 26 is a control character that XML does not allow"},
        {"ESC in a type", Grid(Node("a.txt", "<filetype>\x1B[31m</filetype>")),
         "the byte 0x1B at offset 75 is a control character that XML does not allow"},
        {"a cell over 64 KB", Grid(Node(big)),
         "the <filename> of row 1 holds 65537 bytes, more than the 65536 a cell may hold"},
        {"a row that never ends", "<grid>\r\n<node><filename>" + std::string(9 << 20, 'n'),
         "an element of the file is larger than 8 MB, which no report row is"},
        {"text between the rows", "<grid>\r\n" + std::string(3 << 20, 't') + "</grid>",
         "the text between the rows holds more than the 65536 bytes a cell may hold"},
    };
    for (const Case& c : cases) {
        const fs::path file = m_folder / "bad.xml";
        WriteBytes(file, c.bytes);
        const Failure failure = FailureOf([&] { m_view.LoadFileToGrid(file); });
        EXPECT_EQ(failure.number, 321u) << c.label;
        EXPECT_EQ(failure.description,
                  "Invalid file format: " + file.string() + ": " + c.description)
            << c.label;
    }
    // What XML allows loads: TAB, CR and LF inside a cell, and a cell of exactly 64 KB.
    const std::string full(64 * 1024, 'n');
    WriteBytes(m_folder / "good.xml",
               Grid(Node(full) + Node("a.txt", "<filetype>one\ttwo\r\nthree</filetype>")));
    m_view.LoadFileToGrid(m_folder / "good.xml");
    ASSERT_EQ(m_view.ReportList().RowCount(), 2u);
    EXPECT_EQ(m_view.ReportList().Text(0), full);
    EXPECT_EQ(m_view.ReportList().Cell(1, quillet::kTypeColumn), "one\ttwo\r\nthree");
}

// A file of NUL bytes is refused in its first piece: the rest is never read.
TEST_F(ReportFileSafetyTest, AFileOfNulBytesIsNotReadToItsEnd) {
    const fs::path file = m_folder / "zeros.xml";
    WriteBytes(file, "<grid>" + std::string(8 << 20, '\0') + "</grid>");
    static int reads = 0;
    reads = 0;
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
    calls.read = [](int fd, void* buffer, std::size_t size) -> ssize_t {
        ++reads;
        return platform::posix::RealSystemCalls().read(fd, buffer, size);
    };
    const platform::posix::ScopedSystemCalls counting(calls);
    EXPECT_EQ(FailureOf([&] { m_view.LoadFileToGrid(file); }).number, 321u);
    EXPECT_LE(reads, 2);
}

// --- dates that were not known ---

TEST_F(ReportFileSafetyTest, DatesThatWereNotKnownStayEmptyThroughASaveAndALoad) {
    quillet::testing::FakeTree tree{"/data"};
    quillet::testing::FakeFile file{"a.txt", 100, {}};
    file.facts.created = platform::kNoDate;
    file.facts.modified = platform::FromCivil({2023, 4, 5, 6, 7, 8});
    tree.AddFile(tree.kRoot, file);
    m_view.SetFileSystemFactory(tree.Factory());
    m_view.ExecuteScan("/data");
    ASSERT_EQ(m_view.ReportList().RowCount(), 1u);
    EXPECT_EQ(m_view.ReportList().Cell(0, quillet::kCreatedColumn), "");
    EXPECT_EQ(m_view.ReportList().Cell(0, quillet::kModifiedColumn), "4/5/2023 6:07:08 AM");

    const fs::path report = m_folder / "report.xml";
    m_view.SaveGridToFile(report);
    EXPECT_NE(ReadBytes(report).find("<createtime></createtime>"), std::string::npos);
    m_other.LoadFileToGrid(report);
    ASSERT_EQ(m_other.ReportList().RowCount(), 1u);
    EXPECT_EQ(m_other.ReportList().Cell(0, quillet::kCreatedColumn), "");
    EXPECT_EQ(m_other.ReportList().Cell(0, quillet::kModifiedColumn), "4/5/2023 6:07:08 AM");

    // A date search on the creation date cannot place the file in any range.
    m_view.FileSearchType(quillet::SearchByDate);
    m_view.FileDateType(quillet::CreatedDate);
    m_view.FileDateParam(quillet::BetweenDates);
    m_view.FromFileDate(platform::FromCivil({1900, 1, 1, 0, 0, 0}));
    m_view.ToFileDate(platform::FromCivil({2100, 1, 1, 0, 0, 0}));
    m_view.ExecuteScan("/data");
    EXPECT_EQ(m_view.ReportList().RowCount(), 0u);

    // Files written before kept 0 for such a date: they read as before.
    WriteBytes(report, Grid(Node("old.txt", "<createtime>12:00:00 AM</createtime>\t")));
    m_other.LoadFileToGrid(report);
    EXPECT_EQ(m_other.ReportList().Cell(0, quillet::kCreatedColumn), "12:00:00 AM");
}

}  // namespace
