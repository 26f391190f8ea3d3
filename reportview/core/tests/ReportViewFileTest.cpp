// The control's SaveGridToFile and LoadFileToGrid: a scanned report saved and loaded back, what a
// failed or refused load leaves (the report as it was), large files checked to their end first,
// a cancel during a load, a load asked for during a scan.

#include "reportview/core/ReportFile.h"

#include <dirent.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/ErrorCapture.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportView.h"
#include "support/FakeFileSystem.h"
#include "support/ReportFileFixture.h"
#include "xml/CXmlElement.h"

namespace {

using quillet::StagedReport;
namespace fs = std::filesystem;
// The report-file fixture and its tables (support/ReportFileFixture.h).
using namespace quillet::testing;

using dunmere::testing::Failure;
using dunmere::testing::FailureOf;
using dunmere::testing::ReadBytes;
using dunmere::testing::WriteBytes;

// Everything a user sees of the report.
struct Snapshot {
    // The cells of one row in column order, with the row key added after them: with the 15 columns
    // of BuildView the key is at index 15.
    std::vector<std::vector<std::string>> files;
    std::vector<std::pair<std::string, std::string>> drive;
    std::vector<std::pair<std::string, std::string>> folder;
    std::string lblDrive, lblFolder, lblStatus, driveIcon, folderIcon;
    bool statusVisible = false;
    bool rescanRequired = false;
    // Compares member by member, so a field added to the struct joins the before-and-after checks
    // by itself, provided SnapshotOf fills it too.
    bool operator==(const Snapshot&) const = default;
};

// The snapshot holds its own strings, read through the control's public getters, so it can still
// be compared after a later load or scan has replaced the tables.
Snapshot SnapshotOf(const quillet::ReportView& view) {
    Snapshot snapshot;
    for (std::size_t row = 0; row < view.ReportList().RowCount(); ++row) {
        snapshot.files.push_back(RowCells(view.ReportList(), row));
        snapshot.files.back().emplace_back(view.ReportList().Key(row));
    }
    snapshot.drive = Pairs(view.lvReport());
    snapshot.folder = Pairs(view.lvFolderReport());
    snapshot.lblDrive = view.lblDrive();
    snapshot.lblFolder = view.lblFolder();
    snapshot.lblStatus = view.lblStatus();
    snapshot.driveIcon = view.DriveIconPath();
    snapshot.folderIcon = view.FolderIconPath();
    snapshot.statusVisible = view.StatusPanelVisible();
    snapshot.rescanRequired = view.RescanRequired();
    return snapshot;
}

// Two controls share one fake tree and one host, so a report can be saved from one and loaded into
// the other. The host and the tree are declared before the controls and are therefore destroyed
// after them.
class ReportViewFileTest : public ReportFileTest {
  protected:
    void SetUp() override {
        ReportFileTest::SetUp();
        m_host.answer = platform::mb::kOk;
        platform::SetHost(&m_host);
        m_tree.drive.path = "/";
        m_tree.drive.volumeName = "data";
        m_tree.drive.fileSystem = "ext4";
        // 1000 KB in all with 400 KB free leaves 600 KB used.
        m_tree.drive.totalSize = 1024.0 * 1000;
        m_tree.drive.freeSpace = 1024.0 * 400;
        // The & must be escaped in the saved file and come back as a plain character. 513 bytes is
        // one more than a 512-byte cluster, so size and allocated size differ in the row.
        quillet::testing::FakeFile note{"note & more.txt", 513, {}};
        note.facts.modified = platform::FromCivil({2023, 4, 5, 6, 7, 8});
        note.facts.attributes = platform::attr::kArchive;
        m_tree.AddFile(m_tree.kRoot, note);
        // AddFolder returns the number AddFile takes as the parent, so the folder is made before
        // the file inside it.
        const int docs = m_tree.AddFolder(m_tree.kRoot, "docs");
        m_tree.AddFile(docs, "one.md", 100);
        // BuildView runs once for each control, because a second call appends a second set of
        // columns and the rows would no longer have 15 cells. m_other is prepared but not scanned,
        // so it starts with an empty report.
        for (quillet::ReportView* view : {&m_view, &m_other}) {
            view->BuildView();
            view->SetFileSystemFactory(m_tree.Factory());
            view->SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        }
    }
    // The platform was given the address of m_host, a member of this fixture. TearDown runs before
    // the destructor, so the pointer is withdrawn while the host still exists.
    void TearDown() override {
        platform::SetHost(nullptr);
        ReportFileTest::TearDown();
    }

    dunmere::testing::RecordingHost m_host;
    quillet::testing::FakeTree m_tree{"/data"};
    quillet::ReportView m_view;
    quillet::ReportView m_other;
};

// The report goes round twice: m_view scans and saves, m_other loads that file and saves it again,
// and m_view loads the second file. The first round may change the known details, the second may
// change nothing.
TEST_F(ReportViewFileTest, ScannedReportSavesAndLoadsBack) {
    m_view.ExecuteScan("/data");
    ASSERT_FALSE(m_view.StatusPanelVisible());
    // The file and the folder directly in /data give the two rows; one.md, a level deeper, adds
    // none.
    ASSERT_EQ(m_view.ReportList().RowCount(), 2u);
    const fs::path file = m_folder / "report.xml";
    m_view.SaveGridToFile(file);

    const std::string bytes = ReadBytes(file);
    EXPECT_TRUE(bytes.starts_with("<grid>\r\n<node>\t<filename>note &amp; more.txt</filename>\t"));
    EXPECT_TRUE(bytes.ends_with("</node>\t\r\n</grid>\r\n"));
    // One line end for the opening tag, one for each of the two rows and one for the closing tag
    // make four.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 4);
    EXPECT_NE(bytes.find("<folderallocatedspace>"), std::string::npos);

    m_other.LoadFileToGrid(file);
    // These two snapshots are compared field by field, because a load sets RescanRequired, changes
    // the width of Alt Name and drops the row keys. Comparing them whole would fail.
    const Snapshot scanned = SnapshotOf(m_view);
    Snapshot loaded = SnapshotOf(m_other);
    EXPECT_TRUE(loaded.rescanRequired);
    EXPECT_FALSE(loaded.statusVisible);
    EXPECT_EQ(loaded.driveIcon, "/");
    EXPECT_EQ(loaded.folderIcon, "/data");
    EXPECT_EQ(loaded.lblDrive, scanned.lblDrive);
    EXPECT_EQ(loaded.lblFolder, scanned.lblFolder);
    EXPECT_EQ(loaded.drive, scanned.drive);
    // Stops the test here if the table is short, since the next lines read its entry 3.
    ASSERT_EQ(loaded.folder.size(), 6u);
    EXPECT_EQ(loaded.folder[3].first, "Allocated space: ");
    EXPECT_EQ(loaded.folder[3].second, scanned.folder[3].second);
    ASSERT_EQ(loaded.files.size(), scanned.files.size());
    for (std::size_t row = 0; row < loaded.files.size(); ++row) {
        // A copy, so the scanned snapshot stays as it was. Entry 1 is Alt Name: "docs" gains ten
        // blanks to reach 14 characters, and resize would also cut a longer name to its first 14.
        std::vector<std::string> expected = scanned.files[row];
        // Alt Name padded to 14 characters, no row key; blanks at the ends of cells survive.
        expected[1].resize(14, ' ');
        // Index 15 is the key that SnapshotOf put after the cells.
        expected[15] = "";
        EXPECT_EQ(loaded.files[row], expected) << row;
    }

    // A loaded report saves again, and the file loads to the same report.
    const fs::path again = m_folder / "again.xml";
    // By now Alt Name is already 14 wide and the keys are already empty, so this round has nothing
    // left to change and the snapshots can be compared whole.
    m_other.SaveGridToFile(again);
    m_view.LoadFileToGrid(again);
    Snapshot reloaded = SnapshotOf(m_view);
    reloaded.lblStatus = loaded.lblStatus;  // a load leaves the status text alone
    EXPECT_EQ(reloaded, loaded);
}

// The scan is cancelled from inside the host's event hook, the way a user's click would arrive.
// What was listed until then is saved by m_view and loaded by m_other, whose own cancel was not
// set.
TEST_F(ReportViewFileTest, CancelledScanSavesWithEmptyDriveAndFolderValues) {
    int calls = 0;
    m_host.onEvents = [&] {
        // Testing for equality with 3 makes the cancel happen once, at the third round of events,
        // however many follow.
        if (++calls == 3) {
            m_view.CancelScan(true);
        }
    };
    m_view.ExecuteScan("/data");
    // The hook refers to the local counter and is meant for the scan alone, so it goes before the
    // save and the load.
    m_host.onEvents = nullptr;
    // The cancelled scan ended before the drive table was filled, which is why the file has no
    // drive values to give back.
    ASSERT_EQ(m_view.lvReport().RowCount(), 0u);
    const fs::path file = m_folder / "cancelled.xml";
    m_view.SaveGridToFile(file);
    m_other.LoadFileToGrid(file);
    EXPECT_EQ(m_other.ReportList().RowCount(), m_view.ReportList().RowCount());
    // The drive and folder values travel with the rows. A file without rows leaves both tables
    // empty, and entries 6 and 0 would not exist.
    if (m_other.ReportList().RowCount() > 0) {
        // The caption is written on loading even though its value is empty, while the folder count
        // below comes back as "0" rather than as an empty text.
        EXPECT_EQ(Pairs(m_other.lvReport())[6],
                  std::make_pair(std::string("Free space: "), std::string()));
        EXPECT_EQ(Pairs(m_other.lvFolderReport())[0],
                  std::make_pair(std::string("Folder count: "), std::string("0")));
    }
}

// Each file fails at a different stage: finding it, reading an empty one, parsing a cut one, and
// converting a count or a date. In the last three cases a sound row comes first, so a load that
// filled the tables row by row would be caught.
TEST_F(ReportViewFileTest, FailedLoadLeavesTheReportAsItWas) {
    m_view.ExecuteScan("/data");
    const Snapshot before = SnapshotOf(m_view);
    struct Case {
        std::string name;
        std::string bytes;
        std::uint32_t number;
        std::string description;
    };
    // One whole row without the closing </grid>. Used alone it is the cut file; the later cases
    // add a bad row and the closing tag.
    const std::string good =
        "<grid>\r\n<node>\t<filename>a</filename>\t<files>1</files>\t</node>\t\r\n";
    const Case cases[] = {
        {"missing.xml", "", 53, "File not found"},
        {"empty.xml", "", kEmptyData, "Unable to Parse Empty Data"},
        {"cut.xml", good, kParseError, "Missing closing tag </grid>"},
        {"count.xml", good + "<node>\t<folders>x</folders>\t</node>\t\r\n</grid>\r\n", 13,
         "Type mismatch"},
        {"date.xml", good + "<node>\t<lastwritetime>31/12/2023</lastwritetime>\t</node>\r\n</grid>",
         13, "Type mismatch"},
    };
    for (const Case& c : cases) {
        const fs::path file = m_folder / c.name;
        // This name must stay without a file, or the case would test an empty file instead of an
        // absent one.
        if (c.name != "missing.xml") {
            WriteBytes(file, c.bytes);
        }
        const Failure failure = FailureOf([&] { m_view.LoadFileToGrid(file); });
        EXPECT_EQ(failure.number, c.number) << c.name;
        EXPECT_EQ(failure.description, c.description) << c.name;
        // One snapshot serves the whole loop because no case may change the report. If one does,
        // the cases after it fail as well, so look at the first failure.
        EXPECT_EQ(SnapshotOf(m_view), before) << c.name;
    }
}

// Two kinds of refusal are told apart: 75 for a path that is not a regular file, and 321 for a
// file whose outermost element is not grid.
TEST_F(ReportViewFileTest, WhatIsNotAReportIsRefusedAndTheReportStaysAsItWas) {
    m_view.ExecuteScan("/data");
    const Snapshot before = SnapshotOf(m_view);
    ASSERT_EQ(::mkfifo((m_folder / "fifo.xml").c_str(), 0644), 0);
    fs::create_directory(m_folder / "folder.xml");
    const std::string html =
        "<!DOCTYPE html>\n<html><body>" + std::string(5000, 'x') + "</body></html>";
    WriteBytes(m_folder / "page.html", html);
    WriteBytes(m_folder / "a.xml", "<a/>");
    WriteBytes(m_folder / "html.xml", "  <html><grid></grid></html>");
    WriteBytes(m_folder / "text.txt", "just some words, no markup at all");
    // The name begins with "grid" but goes on, so a check of the first five characters alone would
    // let it through.
    WriteBytes(m_folder / "gridlike.xml", "<gridiron></gridiron>");
    struct Case {
        std::string path;
        std::uint32_t number;
    };
    // 0x80040000 is a marker for the loop below and not an error number the load is expected to
    // give.
    const Case cases[] = {
        {(m_folder / "fifo.xml").string(), 75},  // would wait for a writer for ever
        {"/dev/zero", 75},                       // would grow without end
        {(m_folder / "folder.xml").string(), 75},
        {(m_folder / "page.html").string(), 0x80040000u},  // any well-formed XML ...
        {(m_folder / "a.xml").string(), 321},
        {(m_folder / "html.xml").string(), 321},
        {(m_folder / "text.txt").string(), 321},
        {(m_folder / "gridlike.xml").string(), 321},
    };
    for (const Case& c : cases) {
        const Failure failure = FailureOf([&] { m_view.LoadFileToGrid(c.path); });
        if (c.number == 0x80040000u) {
            // A declaration first leaves the question to the outermost element.
            EXPECT_TRUE(failure.number == 321 || failure.number > 0x80040000u) << c.path;
        } else {
            EXPECT_EQ(failure.number, c.number) << c.path;
            EXPECT_EQ(failure.source, "LoadFileToGrid") << c.path;
        }
        EXPECT_EQ(SnapshotOf(m_view), before) << c.path;
    }
    // The refusal leaves the FIFO itself in place.
    EXPECT_TRUE(fs::is_fifo(m_folder / "fifo.xml"));
}

// Calls ReadReportFile directly with read replaced by a counting version. The 4 MiB of blanks make
// the file several pieces long, so a single read shows that the first piece was enough to refuse
// it.
TEST_F(ReportViewFileTest, NonReportBytesAreRefusedBeforeTheFileIsReadWhole) {
    const fs::path file = m_folder / "big.html";
    WriteBytes(file, "<html>" + std::string(4 << 20, ' ') + "</html>");
    int reads = 0;
    // The replacement lambda captures nothing, so it reaches the local count through a static
    // pointer. The pointer is set by a separate assignment because a static is initialised once,
    // while each run of the test has its own count.
    static int* counter = nullptr;
    counter = &reads;
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
    calls.read = [](int fd, void* buffer, std::size_t size) -> ssize_t {
        ++*counter;
        return platform::posix::RealSystemCalls().read(fd, buffer, size);
    };
    platform::posix::ScopedSystemCalls counting(calls);
    EXPECT_EQ(FailureOf([&] { quillet::ReadReportFile(file); }).number, 321u);
    EXPECT_EQ(reads, 1);
}

// The second argument says whether the bytes are the whole file or just its beginning. A cut-off
// start gets the benefit of the doubt as long as more may follow.
TEST(ReportStartTest, TheFirstBytesTellWhetherAFileMayBeAReport) {
    struct Case {
        std::string bytes;
        bool whole;
        bool report;
    };
    // "<gr" may still become "<grid>" when more follows, so it passes as a beginning and fails as
    // a whole file. A byte order mark and blanks before the tag are skipped. Blanks alone are
    // refused, though an empty file passes.
    const Case cases[] = {
        {"<grid>\r\n</grid>\r\n", true, true},
        {"\xEF\xBB\xBF \r\n<grid/>", true, true},
        {"<grid a='1'>", false, true},
        {"<?xml version='1.0'?><grid>", false, true},
        {"<!-- note --><grid>", false, true},
        {"", true, true},  // the reader's own "Unable to Parse Empty Data"
        {"<gr", false, true},
        {"<gr", true, false},
        {"<grids>", false, false},
        {"<html>", false, false},
        {"<a/>", true, false},
        {"text <grid>", false, false},
        {"   ", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(quillet::LooksLikeReportStart(c.bytes, c.whole), c.report) << c.bytes;
    }
}

// The replaced read throws bad_alloc, as a failed allocation would while the file is being read.
// The load must turn it into a platform error and not let the C++ exception through.
TEST_F(ReportViewFileTest, RunningOutOfMemoryIsError7AndTheReportStaysAsItWas) {
    m_view.ExecuteScan("/data");
    const Snapshot before = SnapshotOf(m_view);
    const fs::path file = m_folder / "report.xml";
    // Saved while the real calls are still in force; the failing read is installed afterwards.
    m_view.SaveGridToFile(file);
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
    calls.read = [](int, void*, std::size_t) -> ssize_t { throw std::bad_alloc(); };
    platform::posix::ScopedSystemCalls failing(calls);
    const Failure failure = FailureOf([&] { m_other.LoadFileToGrid(file); });
    EXPECT_EQ(failure.number, 7u);
    // rfind with position 0 tests for a beginning, so further text after "Out of memory" is
    // accepted.
    EXPECT_EQ(failure.description.rfind("Out of memory", 0), 0u) << failure.description;
    EXPECT_EQ(SnapshotOf(m_view), before);
    // m_other had no rows before the load, so any row here would be left over from the failed one.
    EXPECT_TRUE(SnapshotOf(m_other).files.empty());
}

// The file has 2000 rows, so the 1000th round of events falls well inside the load.
TEST_F(ReportViewFileTest, ACancelDuringALoadEndsItAtOnceAndKeepsTheReport) {
    quillet::testing::FakeTree big{"/big"};
    big.drive = m_tree.drive;
    for (int i = 0; i < 2000; ++i) {
        big.AddFile(big.kRoot, "file" + std::to_string(i) + ".txt", i);
    }
    m_other.SetFileSystemFactory(big.Factory());
    m_other.ExecuteScan("/big");
    const fs::path file = m_folder / "big.xml";
    m_other.SaveGridToFile(file);

    m_view.ExecuteScan("/data");
    const Snapshot before = SnapshotOf(m_view);
    // Counted from here on, after both scans, so the limit checked below covers the events of the
    // load alone.
    int events = 0;
    m_host.onEvents = [&] {
        if (++events == 1000) {
            m_view.CancelScan(true);
        }
    };
    const Failure failure = FailureOf([&] { m_view.LoadFileToGrid(file); });
    EXPECT_EQ(failure.number, 18u);
    // After the cancel only the few events of giving back what was read.
    EXPECT_LE(events, 1010);
    EXPECT_EQ(SnapshotOf(m_view), before);
    // Checked after a load that ended with an error: the host in force must again be the test's
    // own on that path too.
    EXPECT_EQ(&platform::CurrentHost(), &m_host) << "the host's own hook is back";

    // Once the host has cleared the cancel, the same file loads.
    m_host.onEvents = nullptr;
    m_view.CancelScan(false);
    m_view.LoadFileToGrid(file);
    EXPECT_EQ(m_view.ReportList().RowCount(), 2000u);
}

TEST_F(ReportViewFileTest, GridWithoutRowsLoadsAsEmptyReport) {
    m_view.ExecuteScan("/data");
    const fs::path file = m_folder / "empty-report.xml";
    m_other.SaveGridToFile(file);  // a control that never scanned: an empty report
    EXPECT_EQ(ReadBytes(file), "<grid>\r\n</grid>\r\n");
    // m_view holds a scanned report at this point, so the empty tables and captions checked below
    // are the work of the load.
    m_view.LoadFileToGrid(file);
    const Snapshot loaded = SnapshotOf(m_view);
    EXPECT_TRUE(loaded.files.empty());
    EXPECT_TRUE(loaded.drive.empty());
    EXPECT_TRUE(loaded.folder.empty());
    EXPECT_EQ(loaded.lblDrive, "");
    EXPECT_EQ(loaded.lblFolder, "");
    EXPECT_TRUE(loaded.rescanRequired);
    EXPECT_FALSE(loaded.statusVisible);
    // The load empties the rows but keeps the columns: 15, neither 0 nor a second set.
    EXPECT_EQ(m_view.ReportList().ColumnCount(), 15u);
}

// The file is made from tables, without a control, and lists loaded.txt, a name that is not in the
// tree. If the load got through, that name would show up in the report.
TEST_F(ReportViewFileTest, LoadRequestedDuringAScanIsIgnored) {
    Tables tables;
    tables.FullScanSideTables();
    tables.AddRow("loaded.txt", FileCells("", "TXT File", "Normal"));
    const fs::path file = m_folder / "report.xml";
    // The tables become records, the records become the file's text, and the text is written in
    // one go.
    quillet::WriteReportFile(
        file, quillet::ReportFileText(quillet::BuildReportRecords(tables.Content(), m_icons)));
    bool tried = false;
    m_host.onEvents = [&] {
        if (m_view.IsScanning() && !tried) {
            // Set before the call, so the hook does not ask again if events are processed while
            // the load is under way.
            tried = true;
            m_view.LoadFileToGrid(file);
        }
    };
    m_view.ExecuteScan("/data");
    m_host.onEvents = nullptr;
    // Without this the test would also pass if the hook had not run during the scan at all.
    EXPECT_TRUE(tried);
    // A load that went through would have set this flag.
    EXPECT_FALSE(m_view.RescanRequired());
    EXPECT_EQ(m_view.ReportList().Text(0), "note & more.txt");
}

}  // namespace

// Files of several pieces: the rows are staged as the file is read, but an error anywhere gives
// the error that reading the whole file first gives (the file's, then the reader's, then 321 for
// a root that is not `grid`, then the first conversion error), and leaves the report as it was.
TEST_F(ReportViewFileTest, LargeFilesAreCheckedToTheirEndBeforeTheReportChanges) {
    m_view.ExecuteScan("/data");
    const Snapshot before = SnapshotOf(m_view);
    std::string rows;
    const int count = 1200;  // more than a megabyte: two pieces and a row cut between them
    for (int i = 0; i < count; ++i) {
        rows += NodeLine("f" + std::to_string(i) + ".txt", "F", 2, "TXT File", "Normal") + "\r\n";
    }
    // Both rows are well-formed XML and fail in conversion alone, so they can be combined with a
    // later parsing error to see which of the two is reported.
    const std::string badCount = "<node>\t<files>x</files>\t</node>\t\r\n";
    const std::string badDate = "<node>\t<createtime>later</createtime>\t</node>\t\r\n";
    struct Case {
        std::string name;
        std::string bytes;
        std::uint32_t number;  // 0: loads
        std::string description;
    };
    // early-count-late-cut has its bad count in the first row, yet the missing tag at the end is
    // reported. other-root prefers 321 to the bad count, and other-root-cut prefers the missing
    // tag to 321. In late-attribute, a and A count as the same name.
    const Case cases[] = {
        {"whole.xml", "<grid>\r\n" + rows + "</grid>\r\n", 0, ""},
        {"cut.xml", "<grid>\r\n" + rows, kParseError, "Missing closing tag </grid>"},
        {"cut-row.xml", "<grid>\r\n" + rows + "<node>\t<filename>a</filename>", kParseError,
         "Missing closing tag </node>"},
        {"early-count-late-cut.xml", "<grid>\r\n" + badCount + rows, kParseError,
         "Missing closing tag </grid>"},
        {"early-count.xml", "<grid>\r\n" + badCount + rows + "</grid>\r\n", 13, "Type mismatch"},
        {"late-date.xml", "<grid>\r\n" + rows + badDate + "</grid>\r\n", 13, "Type mismatch"},
        {"late-attribute.xml", "<grid>\r\n" + rows + "<node a='1' A='2'/></grid>", 0x800401C9u,
         "Attempt to Append Duplicate Attribute"},
        // A comment first is read as the start tag of an element "a", the outermost one.
        {"other-root.xml", "<!-- a -->\r\n" + badCount + rows + "</a>\r\n", 321,
         "Invalid file format: the outermost element is <a>, not <grid>: not a report file"},
        {"other-root-cut.xml", "<!-- a -->\r\n" + rows, kParseError, "Missing closing tag </a>"},
    };
    for (const Case& c : cases) {
        const fs::path file = m_folder / c.name;
        WriteBytes(file, c.bytes);
        // The first case must load without an error. The failure then keeps its initial number 0
        // and empty description, which is what that case expects.
        Failure failure{};
        try {
            m_view.LoadFileToGrid(file);
        } catch (const platform::Error& error) {
            failure = {error.Number(), error.Source(), error.Description()};
        }
        EXPECT_EQ(failure.number, c.number) << c.name;
        EXPECT_EQ(failure.description, c.description) << c.name;
        if (c.number != 0) {
            EXPECT_EQ(SnapshotOf(m_view), before) << c.name;
            continue;
        }
        ASSERT_EQ(m_view.ReportList().RowCount(), static_cast<std::size_t>(count));
        // The last row, f1199.txt, comes from the end of the file and shows that the rows of the
        // later piece follow in order.
        EXPECT_EQ(m_view.ReportList().Text(count - 1), "f" + std::to_string(count - 1) + ".txt");
        // The same report as the text read whole and staged in one piece.
        Tables tables;
        const StagedReport whole = tables.Stage(ReadBytes(file));
        // Every 97th row is compared: 0, 97 and so on up to 1164, 13 rows in all.
        for (std::size_t row = 0; row < whole.lvFiles.RowCount(); row += 97) {
            EXPECT_EQ(RowCells(m_view.ReportList(), row), RowCells(whole.lvFiles, row)) << row;
        }
        EXPECT_EQ(Pairs(m_view.lvReport()), Pairs(whole.lvReport));
        EXPECT_EQ(Pairs(m_view.lvFolderReport()), Pairs(whole.lvFolderReport));
        // The successful load replaced the report, so it is scanned again; otherwise the cases
        // that follow could not match the first snapshot.
        m_view.ExecuteScan("/data");
    }
}

TEST_F(ReportViewFileTest, AnErrorInReadingTheFileComesBeforeTheReadersError) {
    m_view.ExecuteScan("/data");
    const Snapshot before = SnapshotOf(m_view);
    const fs::path file = m_folder / "broken.xml";
    // The reader's error is in the first piece, the disk's in the second.
    WriteBytes(file, "<grid>\r\n<node a='1' A='2'/>" + std::string(3 << 20, ' ') + "</grid>");
    // The lambda captures nothing and can use a static without a capture. It is set to 0
    // separately, since the initialiser would not run again if the test were repeated in the same
    // process.
    static int reads = 0;
    reads = 0;
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
    calls.read = [](int fd, void* buffer, std::size_t size) -> ssize_t {
        // The first read passes through and delivers the duplicate attribute; the second fails as
        // read does, with -1 and errno set.
        if (++reads == 2) {
            errno = EIO;
            return -1;
        }
        return platform::posix::RealSystemCalls().read(fd, buffer, size);
    };
    platform::posix::ScopedSystemCalls failing(calls);
    const Failure failure = FailureOf([&] { m_view.LoadFileToGrid(file); });
    // 57 is the disk's error. The duplicate attribute alone would give 0x800401C9, so the reader's
    // error has to wait until the rest of the file has been read.
    EXPECT_EQ(failure.number, 57u);
    EXPECT_EQ(SnapshotOf(m_view), before);
}
