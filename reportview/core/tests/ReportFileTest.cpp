// Report files: records built from the tables on screen, the exact bytes of a file, reading a file
// back into a staged report (hand-made files included), and reading and safely replacing files.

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

using quillet::clsFiles;
using quillet::StagedReport;
namespace fs = std::filesystem;
// The report-file fixture and its tables (support/ReportFileFixture.h).
using namespace quillet::testing;

using dunmere::testing::Failure;
using dunmere::testing::FailureOf;

using dunmere::testing::ReadBytes;
using dunmere::testing::WriteBytes;

// Used for runs of "&#32;" that pad short names in expected XML; a count of zero or less gives an
// empty string.
std::string Repeated(const std::string& text, int times) {
    std::string all;
    for (int i = 0; i < times; ++i) {
        all += text;
    }
    return all;
}

// Follows one report from its tables to records, to text, to disk and back, comparing exact bytes,
// so a change of line end, padding or escaping shows here.
TEST_F(ReportFileTest, SmallReportIsWrittenByteForByte) {
    Tables tables;
    tables.FullScanSideTables();
    tables.AddRow("Tom & Jerry.txt", FileCells("TOMJER~1.TXT", "TXT File", "Archive "));
    tables.AddRow("sub", FileCells("sub", "File Folder", "Directory "));
    const std::string text =
        quillet::ReportFileText(quillet::BuildReportRecords(tables.Content(), m_icons));
    // A short name fills fourteen characters: "TOMJER~1.TXT" has 12 and gets two blanks, "sub" has
    // 3 and gets eleven. Blanks at the end of a cell are written as "&#32;" so that they survive
    // the reading.
    const std::string expected =
        "<grid>\r\n" +
        NodeLine("Tom &amp; Jerry.txt", "TOMJER~1.TXT&#32;&#32;", 2, "TXT File", "Archive&#32;") +
        "\r\n" +
        NodeLine("sub", "sub" + Repeated("&#32;", 11), 1, "File Folder", "Directory&#32;") +
        "\r\n</grid>\r\n";
    EXPECT_EQ(text, expected);

    const fs::path file = m_folder / "report.xml";
    quillet::WriteReportFile(file, text);
    // The raw bytes are compared first, so that a fault in the writer cannot be hidden by a
    // matching one in the reader.
    EXPECT_EQ(ReadBytes(file), expected);
    EXPECT_EQ(quillet::ReadReportFile(file), expected);
}

// The drive and folder figures travel inside the rows' records, so a report without rows writes
// none of them, although the side tables are filled here. That is why the loaded side tables and
// captions are empty too.
TEST_F(ReportFileTest, EmptyReportIsTwoLinesAndLoadsAsEmptyReport) {
    Tables tables;
    tables.FullScanSideTables();
    const std::string text =
        quillet::ReportFileText(quillet::BuildReportRecords(tables.Content(), m_icons));
    EXPECT_EQ(text, "<grid>\r\n</grid>\r\n");

    // The writer's own form, a root closed in itself, and a root with an attribute and loose text
    // must all load as no rows.
    for (const char* file : {"<grid>\r\n</grid>\r\n", "<grid/>", "<grid a='1'>text</grid>"}) {
        const StagedReport staged = tables.Stage(file);
        EXPECT_EQ(staged.lvFiles.RowCount(), 0u) << file;
        // The columns are there even without rows: the name and fourteen cells, as in the row
        // lists of SavedReportReadsBack.
        EXPECT_EQ(staged.lvFiles.ColumnCount(), 15u);
        EXPECT_EQ(staged.lvReport.RowCount(), 0u);
        EXPECT_EQ(staged.lvFolderReport.RowCount(), 0u);
        EXPECT_EQ(staged.lblDrive, "");
        EXPECT_EQ(staged.lblFolder, "");
        EXPECT_EQ(staged.currentPath, "");
        ASSERT_NE(staged.root, nullptr);
    }
}

// The cells that come back differ from those on screen only where a record narrows them: short
// names become fourteen characters long and counts become plain numbers.
TEST_F(ReportFileTest, SavedReportReadsBack) {
    Tables tables;
    tables.FullScanSideTables();
    tables.AddRow("a.txt", FileCells("PROGRA~1", "TXT File", "Archive "));
    // The short name is cut after fourteen characters, which leaves "a name longer " with its last
    // blank.
    tables.AddRow("sub", FileCells("a name longer than fourteen", "File Folder", "Directory "));
    tables.files.SetCell(1, 2, "3");
    // The record holds a number, so the thousands separator is lost: "1,234" on screen is 1234 in
    // the file and comes back as "1234".
    tables.files.SetCell(1, 3, "1,234");
    tables.files.SetCell(1, 10, "12/14/2023 1:23:45 PM");
    const std::string text =
        quillet::ReportFileText(quillet::BuildReportRecords(tables.Content(), m_icons));
    const StagedReport staged = tables.Stage(text);

    ASSERT_EQ(staged.lvFiles.RowCount(), 2u);
    EXPECT_EQ(
        RowCells(staged.lvFiles, 0),
        (std::vector<std::string>{"a.txt", "PROGRA~1      ", "0", "0", "1 KB", "1 KB", "0.50 KB",
                                  "10.00%", "TXT File", "/data/docs", "12/14/2023 1:23:45 PM",
                                  "1/2/2024", "12:00:00 AM", "Archive ", ""}));
    EXPECT_EQ(
        RowCells(staged.lvFiles, 1),
        (std::vector<std::string>{"sub", "a name longer ", "3", "1234", "1 KB", "1 KB", "0.50 KB",
                                  "10.00%", "File Folder", "/data/docs", "12/14/2023 1:23:45 PM",
                                  "1/2/2024", "12:00:00 AM", "Directory ", ""}));
    EXPECT_EQ(staged.lvFiles.Key(0), "");
    EXPECT_EQ(staged.lvFiles.Icon(0), 2);
    EXPECT_EQ(staged.lvFiles.Icon(1), 1);
    EXPECT_EQ(staged.lvFiles.SortKey(), 8);
    EXPECT_TRUE(staged.lvFiles.Sorted());
    EXPECT_EQ(Pairs(staged.lvReport),
              (std::vector<std::pair<std::string, std::string>>{{"Drive type: ", "Fixed Drive"},
                                                                {"File system: ", "ext4"},
                                                                {"Serial number: ", "-1234"},
                                                                {"Cluster size: ", ".5 KB"},
                                                                {"Total size: ", "1,000 KB"},
                                                                {"Used space: ", "600 KB"},
                                                                {"Free space: ", "400 KB"}}));
    EXPECT_EQ(Pairs(staged.lvFolderReport),
              (std::vector<std::pair<std::string, std::string>>{{"Folder count: ", "2"},
                                                                {"File count: ", "5"},
                                                                {"Total size: ", "10.00 KB"},
                                                                {"Allocated space: ", "12.00 KB"},
                                                                {"Lost space: ", "2.00 KB"},
                                                                {"% of drive: ", "1.00%"}}));
    EXPECT_EQ(staged.lblDrive, "Drive: data (/data)");
    EXPECT_EQ(staged.lblFolder, "Folder: docs");
    // The current path and the folder's icon path equal the parent cell of the rows, "/data/docs";
    // the file has no separate field for them in this check.
    EXPECT_EQ(staged.currentPath, "/data/docs");
    EXPECT_EQ(staged.driveIconPath, "/");
    EXPECT_EQ(staged.folderIconPath, "/data/docs");
    EXPECT_EQ(staged.root->Name(), "grid");
    // The rows were converted as they were read and let go: the root keeps none of them.
    EXPECT_EQ(staged.root->NodeCount(), 0);

    // A loaded report saves again to the same bytes: "Allocated space: " is read like
    // "Allocated size: ", and the blanks at the ends of cells ("Archive ") come back.
    Tables loaded;
    // Only the three tables are taken over, not the captions. The bytes match because a new Tables
    // starts with the same captions that the first one was saved with.
    loaded.files = staged.lvFiles;
    loaded.drive = staged.lvReport;
    loaded.folder = staged.lvFolderReport;
    EXPECT_EQ(staged.lvFiles.Cell(0, 13), "Archive ");
    const std::string again =
        quillet::ReportFileText(quillet::BuildReportRecords(loaded.Content(), m_icons));
    EXPECT_EQ(again, text);
}

// Saving is lenient where loading is strict: a count that does not read is saved as 0, while the
// same text in a file stops the load with a type mismatch (see BrokenFilesFailWithTheirErrors).
TEST_F(ReportFileTest, AnyReportOnScreenSaves) {
    // A filtered search: five folder rows, a size where the folder count would be; a drive table
    // missing (a cancelled scan); cells that do not read as counts or dates.
    Tables tables;
    // Figures are found by their label, not their place: "File count: " stands first here, where a
    // full scan has "Folder count: ", and still gives FileCount 7. "Size in folder: " is not taken
    // for the total size, so that field stays empty.
    Tables::AddPair(tables.folder, "File count: ", "7");
    Tables::AddPair(tables.folder, "Size in folder: ", "10.00 KB");
    Tables::AddPair(tables.folder, "Allocated size: ", "12.00 KB");
    Tables::AddPair(tables.folder, "Lost space: ", "2.00 KB");
    Tables::AddPair(tables.folder, "% of drive: ", "0.01%");
    std::vector<std::string> cells = FileCells("x", "TXT File", "Normal");
    // This vector leaves out the name, so index n lands in table column n + 1: 1 and 2 are the
    // folder and file counts, 9, 10 and 11 the created, accessed and modified dates.
    cells[1] = "";
    cells[2] = "many";
    cells[9] = "";
    cells[10] = "not a date";
    tables.AddRow("x.txt", cells);
    tables.driveCaption = "";

    const std::vector<clsFiles> records = quillet::BuildReportRecords(tables.Content(), m_icons);
    ASSERT_EQ(records.size(), 1u);
    const clsFiles& record = records[0];
    EXPECT_EQ(record.Folders(), 0);
    EXPECT_EQ(record.Files(), 0);
    // A date cell that is empty or not a date is a date that is not known: it stays empty.
    EXPECT_EQ(record.CreationTime(), platform::kNoDate);
    EXPECT_EQ(record.LastAccessTime(), platform::kNoDate);
    // The untouched cell "12:00:00 AM" is date 0, a known value. It must stay distinct from
    // kNoDate, because 0 is shown as midnight and kNoDate as an empty cell.
    EXPECT_EQ(record.LastWriteTime(), 0);
    EXPECT_EQ(record.FolderCount(), 0);
    EXPECT_EQ(record.FileCount(), 7);
    EXPECT_EQ(record.FolderTotalSize(), "");
    EXPECT_EQ(record.FolderAllocatedSpace(), "12.00 KB");
    EXPECT_EQ(record.PercentofDrive(), "0.01%");
    EXPECT_EQ(record.DeviceType(), "");
    EXPECT_EQ(record.FreeSpace(), "");
    EXPECT_EQ(record.DeviceName(), "");

    // Loading what was just saved shows that the lenient values are ones the strict reader
    // accepts: the two unknown dates stay empty and date 0 is still midnight.
    const StagedReport staged = tables.Stage(quillet::ReportFileText(records));
    EXPECT_EQ(staged.lvFiles.Cell(0, 10), "");
    EXPECT_EQ(staged.lvFiles.Cell(0, 11), "");
    EXPECT_EQ(staged.lvFiles.Cell(0, 12), "12:00:00 AM");
    EXPECT_EQ(Pairs(staged.lvReport)[0],
              std::make_pair(std::string("Drive type: "), std::string()));
    EXPECT_EQ(Pairs(staged.lvFolderReport)[1],
              std::make_pair(std::string("File count: "), std::string("7")));
}

// A hundred rows need three answers, one each for ".log", ".txt" and folders. Asking again for
// every row would give the same icons, so only the question count shows that answers are kept.
TEST_F(ReportFileTest, IconsAreAskedOncePerExtension) {
    Tables tables;
    for (int i = 0; i < 50; ++i) {
        // Even numbers are ".log" and odd ones ".txt", each followed by a folder, so records 0, 1
        // and 2 are f0.log, d0 and f1.txt.
        tables.AddRow("f" + std::to_string(i) + (i % 2 ? ".txt" : ".log"),
                      FileCells("", "File", "Normal"));
        tables.AddRow("d" + std::to_string(i), FileCells("", "File Folder", "Directory "));
    }
    const std::vector<clsFiles> records = quillet::BuildReportRecords(tables.Content(), m_icons);
    EXPECT_EQ(m_icons.questions, 3);
    EXPECT_EQ(records[0].Icon(), 3);
    EXPECT_EQ(records[1].Icon(), 1);
    EXPECT_EQ(records[2].Icon(), 2);
}

// Rows whose cells test the writer that works straight from the tables: texts with references,
// short names cut, padded, with NULs and multi-byte characters, counts that do not read, dates
// at midnight, on day 0, written in other forms or not dates at all.
Tables TrickyTables() {
    // The same tables feed both writers in WriterFromTablesGivesTheRecordsBytes. A new special
    // case in either writer should get a value here, or the two can drift apart unnoticed.
    Tables tables;
    tables.FullScanSideTables();
    // Row 3 of the folder table gets the other label for the allocated size; both labels must lead
    // to the same field.
    tables.folder.SetCell(3, 0, "Allocated space: ");
    tables.driveCaption = "Drive: <a&b>";
    // The caption already looks like a reference. Its "&" has to be escaped again, or the load
    // would turn it into a bare "&".
    tables.folderCaption = "Folder: &amp;";
    // The strings with NULs are built with an explicit length, since a plain literal would end at
    // the first one. The multi-byte entry is fourteen characters in 33 bytes, so a cut that
    // counted bytes would differ from one that counts characters.
    const std::string alternates[] = {
        "",
        "PROGRA~1",
        "ABCDEFGHIJKLMNOPQRST",
        std::string("A\0B\0", 4),
        std::string(14, '\0'),
        "\xC3\x84\xC3\x96\xC3\x9C\xC3\x9F\xC3\xA9\xC3\xA8\xC3\xA0\xC3\xA7\xC3\xB1\xE6\xBC\xA2"
        "\xE5\xAD\x97\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88",
        "T&J<>~1.TXT",
    };
    // 2147483648 is one more than a signed 32-bit number can hold, and -2147483648 is the smallest
    // it can.
    const std::string counts[] = {"0", "-5", "1,234", "2147483648", "abc", "", "-2147483648"};
    // The forms that are not the usual one matter most: "01:23:45 PM" must be written as "1:23:45
    // PM", so a writer that copied the cell's text unchanged would be caught. 12/30/1899 is day 0
    // and 12/29/1899 the day before it.
    const std::string dates[] = {
        "12/14/2023 1:23:45 PM",
        "12/14/2023",
        "12:00:00 AM",
        "1:05:09 PM",
        "12/14/2023 01:23:45 PM",
        "",
        "not a date",
        "2/29/2024 11:59:59 PM",
        "12/30/1899",
        "1/1/1900 0:00",
        "12/29/1899",
        "12/14/2023 12:00:00 AM",
    };
    const std::string texts[] = {"", "a & b", "<x>", "&&<<>>", "plain", " blanks ", "tab\there"};
    const std::string types[] = {"File Folder", "TXT File", "File folder", ""};
    // The lists are walked at different steps so that the columns do not move in line. The date
    // list has twelve entries, and the factors 5 and 7 share no divisor with 12, so each date
    // column still meets all twelve within twelve rows.
    for (std::size_t i = 0; i < 60; ++i) {
        const std::string& text = texts[i % std::size(texts)];
        // Every fifth name holds markup characters and every third has no extension: row 0 is "Tom
        // & <Jerry> 0", row 1 is "file 1.txt".
        tables.AddRow(
            (i % 5 == 0 ? "Tom & <Jerry> " : "file ") + std::to_string(i) + (i % 3 ? ".txt" : ""),
            {alternates[i % std::size(alternates)], counts[i % std::size(counts)],
             counts[(i + 3) % std::size(counts)], text + "1 KB", "x" + text, text, "10.00%",
             types[i % std::size(types)], "/data/" + text, dates[i % std::size(dates)],
             dates[(i * 5 + 1) % std::size(dates)], dates[(i * 7 + 2) % std::size(dates)],
             text + "Archive "});
    }
    return tables;
}

// There are two ways to the text: through clsFiles records, or straight from the tables. The
// records are the reference, and the direct writer must give the same bytes and ask for icons just
// as often.
TEST_F(ReportFileTest, WriterFromTablesGivesTheRecordsBytes) {
    const Tables tables = TrickyTables();
    const std::vector<clsFiles> records = quillet::BuildReportRecords(tables.Content(), m_icons);
    // A separate icon source keeps the two question counts apart, so that they can be compared
    // further down.
    FakeIcons icons;
    const std::string text = quillet::ReportFileText(tables.Content(), icons);
    EXPECT_EQ(text, quillet::ReportFileText(records));

    // Line by line, each row is its record's own element text.
    std::string expected = "<grid>\r\n";
    for (const clsFiles& record : records) {
        expected += record.ToXML() + "\r\n";
    }
    EXPECT_EQ(text, expected + "</grid>\r\n");
    // XML cannot hold a NUL, so such a name is marked enc='bytes' and its NULs are written as %00.
    // "A\0B\0" is four characters, and ten blanks fill it up to fourteen.
    EXPECT_NE(text.find("<alternate enc='bytes'>A"), std::string::npos);
    EXPECT_NE(text.find("<alternate enc='bytes'>A%00B%00" + Repeated("&#32;", 10) + "</alternate>"),
              std::string::npos);
    EXPECT_NE(text.find("<files>-5</files>"), std::string::npos);
    EXPECT_NE(text.find("<createtime>12/14/2023 1:23:45 PM</createtime>"), std::string::npos);
    // A leading zero in the hour would mean that a date cell was copied instead of being read and
    // formatted again.
    EXPECT_EQ(text.find("01:23:45"), std::string::npos);
    EXPECT_NE(text.find("<devicename>Drive: &lt;a&amp;b&gt;</devicename>"), std::string::npos);
    EXPECT_NE(text.find("<folderallocatedspace>12.00 KB</folderallocatedspace>"),
              std::string::npos);
    EXPECT_EQ(icons.questions, m_icons.questions);

    Tables empty;
    EXPECT_EQ(quillet::ReportFileText(empty.Content(), icons), "<grid>\r\n</grid>\r\n");
}

// Compares the streamed text with the text built in one go, both as loose pieces and through a
// file, so a loss or a repeat where two pieces meet would show.
TEST_F(ReportFileTest, LargeReportIsWrittenInPiecesThatMakeTheSameFile) {
    // More distinct dates than the writer keeps converted, and more than one piece of bytes.
    Tables tables;
    tables.FullScanSideTables();
    for (int i = 0; i < 3000; ++i) {
        std::vector<std::string> cells = FileCells("F" + std::to_string(i), "TXT File", "Normal");
        // The three date columns load the store of converted dates differently: the first has a
        // new date in almost every row, the second has seven that keep returning, and the third
        // repeats the first in odd rows and in even rows has an hour with a leading zero, which
        // must come out without it. A date kept under the wrong key would change the bytes.
        cells[9] = platform::FormatGeneralDate(45000 + i * 0.37);
        cells[10] = platform::FormatGeneralDate(45000 + (i % 7) * 0.5);
        cells[11] = i % 2 ? cells[9] : std::string("12/14/2023 01:00:00 AM");
        tables.AddRow("name & " + std::to_string(i) + ".txt", cells);
    }
    const std::string expected =
        quillet::ReportFileText(quillet::BuildReportRecords(tables.Content(), m_icons));
    std::vector<std::string> pieces;
    quillet::WriteReportText(tables.Content(), m_icons,
                             [&](std::string_view piece) { pieces.emplace_back(piece); });
    // With a single piece the joining below would prove nothing, so the test stops if the report
    // is no longer large enough.
    ASSERT_GT(pieces.size(), 1u);
    std::string joined;
    for (const std::string& piece : pieces) {
        joined += piece;
    }
    EXPECT_EQ(joined, expected);

    const fs::path file = m_folder / "report.xml";
    // This form of WriteReportFile hands a sink to the callback and takes the bytes as they are
    // made, so the caller needs no string of the whole report.
    quillet::WriteReportFile(file, [&](const quillet::ByteSink& sink) {
        quillet::WriteReportText(tables.Content(), m_icons, sink);
    });
    EXPECT_EQ(ReadBytes(file), expected);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"report.xml"});
}

// The callback fails after it has already delivered bytes. Its error must reach the caller with
// number, source and text unchanged, and neither the target nor the folder may show a trace of the
// part already written.
TEST_F(ReportFileTest, FailureWhileMakingTheBytesLeavesTheOldFile) {
    const fs::path file = m_folder / "report.xml";
    WriteBytes(file, "old");
    const Failure failure = FailureOf([&] {
        quillet::WriteReportFile(file, [](const quillet::ByteSink& sink) {
            sink("<grid>\r\n");
            throw platform::RuntimeError(platform::errnum::kOverflow, "SaveGridToFile");
        });
    });
    EXPECT_EQ(failure.number, 6u);
    EXPECT_EQ(failure.source, "SaveGridToFile");
    EXPECT_EQ(failure.description, "Overflow");
    EXPECT_EQ(ReadBytes(file), "old");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"report.xml"});
}

TEST_F(ReportFileTest, HandMadeFilesLoad) {
    Tables tables;
    // Rows named anything, fields in any order, unknown and misspelled children skipped, blanks
    // and line breaks between elements, a repeated field keeping its last value.
    const StagedReport staged = tables.Stage(
        "junk before <grid>\n  <row>\n    <parent>/p</parent>\n    <filename>one</filename>\n"
        "    <FileName>ignored</FileName><unknown>x</unknown><filename>uno</filename>\n"
        "    <files>12</files>\n  </row>\n  <node><filename>two</filename>"
        "<createtime>3/4/2021 5:06:07 AM</createtime></node>\n</grid> trailing junk");
    // Both <row> and <node> count as rows: the element's name does not matter, only its place
    // directly under the root.
    ASSERT_EQ(staged.lvFiles.RowCount(), 2u);
    // Field names are matched by exact case, so <FileName> is skipped, and of the two <filename>
    // elements the later one wins.
    EXPECT_EQ(staged.lvFiles.Text(0), "uno");
    // A short name that the file does not give is fourteen NULs, not blanks and not an empty
    // string.
    EXPECT_EQ(staged.lvFiles.Cell(0, 1), std::string(14, '\0'));
    EXPECT_EQ(staged.lvFiles.Cell(0, 3), "12");
    EXPECT_EQ(staged.lvFiles.Cell(0, 9), "/p");
    // A missing <createtime> leaves date 0, shown as midnight. That differs from an element that
    // is present but empty, which means a date that is not known.
    EXPECT_EQ(staged.lvFiles.Cell(0, 10), "12:00:00 AM");
    EXPECT_EQ(staged.lvFiles.Text(1), "two");
    EXPECT_EQ(staged.lvFiles.Cell(1, 10), "3/4/2021 5:06:07 AM");
    EXPECT_EQ(staged.currentPath, "/p");
    EXPECT_EQ(Pairs(staged.lvFolderReport)[0],
              std::make_pair(std::string("Folder count: "), std::string("0")));
}

// The encoding is not decided for the file as a whole: the name holds a byte that is not UTF-8 and
// is converted, while the parent in the same row is valid UTF-8 and stays as it is. Byte 0x80
// becomes the euro sign, which Latin-1 would not give.
TEST_F(ReportFileTest, BytesThatAreNotUtf8AreWindows1252) {
    Tables tables;
    const StagedReport staged = tables.Stage(
        "<grid>\r\n<node>\t<filename>caf\xE9 \x80 5.txt</filename>\t<parent>/d\xC3\xA9j\xC3\xA0"
        "</parent>\t</node>\t\r\n</grid>\r\n");
    ASSERT_EQ(staged.lvFiles.RowCount(), 1u);
    EXPECT_EQ(staged.lvFiles.Text(0), "caf\xC3\xA9 \xE2\x82\xAC 5.txt");
    EXPECT_EQ(staged.lvFiles.Cell(0, 9), "/d\xC3\xA9j\xC3\xA0");
}

TEST_F(ReportFileTest, BrokenFilesFailWithTheirErrors) {
    Tables tables;
    struct Case {
        std::string bytes;
        std::uint32_t number;
        std::string source;
        std::string description;
    };
    // One bad field fails the whole load, even after a good row such as <node/>. A number element
    // that is present but empty is a type mismatch, whereas a missing one counts as 0. "&amp"
    // without its semicolon makes the decoder run to the end of the text, and 99999999999 is too
    // large for the icon number.
    const Case cases[] = {
        {"", kEmptyData, "Lattamer", "Unable to Parse Empty Data"},
        {"<grid>\r\n<node>\t<filename>a</filename>\t", kParseError, "Parse",
         "Missing closing tag </node>"},
        {"<grid>\r\n<node>\t<filename>a</filename>\t</node>\r\n", kParseError, "Parse",
         "Missing closing tag </grid>"},
        {"<grid><node><filename>a &amp b</filename></node></grid>", kParseError, "DecodeEscape",
         "Unexpected end of data"},
        {"<grid><node><files>abc</files></node></grid>", 13, "FromXML", "Type mismatch"},
        {"<grid><node><files></files></node></grid>", 13, "FromXML", "Type mismatch"},
        {"<grid><node/><node><createtime>soon</createtime></node></grid>", 13, "FromXML",
         "Type mismatch"},
        {"<grid><node><icon>99999999999</icon></node></grid>", 6, "FromXML", "Overflow"},
    };
    for (const Case& c : cases) {
        // Stage both parses and converts, so the source tells which step gave up: "Parse" and
        // "DecodeEscape" for the markup, "FromXML" for a field's value.
        const Failure failure = FailureOf([&] { tables.Stage(c.bytes); });
        EXPECT_EQ(failure.number, c.number) << c.bytes;
        EXPECT_EQ(failure.source, c.source) << c.bytes;
        EXPECT_EQ(failure.description, c.description) << c.bytes;
    }
}

// 40000 rows go past 32767, the largest signed 16-bit number, so a row counter of that size
// anywhere on the way would overflow.
TEST_F(ReportFileTest, ReportsBeyondSixteenBitRowsRoundTrip) {
    Tables tables;
    tables.FullScanSideTables();
    const std::size_t rows = 40000;
    for (std::size_t i = 0; i < rows; ++i) {
        tables.AddRow("file" + std::to_string(i) + ".txt", FileCells("F", "TXT File", "Normal"));
    }
    const std::string text =
        quillet::ReportFileText(quillet::BuildReportRecords(tables.Content(), m_icons));
    const StagedReport staged = tables.Stage(text);
    ASSERT_EQ(staged.lvFiles.RowCount(), rows);
    EXPECT_EQ(staged.lvFiles.Text(rows - 1), "file39999.txt");
    EXPECT_EQ(staged.lvFiles.Text(32767), "file32767.txt");
}

TEST_F(ReportFileTest, MissingFileIsFileNotFound) {
    // Reading makes no difference between a missing file and a missing folder: both are error 53.
    // Writing into a missing folder is error 76 instead.
    for (const fs::path& path : {m_folder / "absent.xml", m_folder / "absent" / "r.xml"}) {
        const Failure failure = FailureOf([&] { quillet::ReadReportFile(path); });
        EXPECT_EQ(failure.number, 53u);
        EXPECT_EQ(failure.source, "LoadFileToGrid");
        EXPECT_EQ(failure.description, "File not found");
    }
    // A folder is no report file: refused before anything is read.
    const Failure folder = FailureOf([&] { quillet::ReadReportFile(m_folder); });
    EXPECT_EQ(folder.number, 75u);
    EXPECT_NE(folder.description.find(m_folder.string()), std::string::npos);
}

// The new file has to take over the mode of the one it replaces: 0640 is set beforehand and must
// still be there after the save.
TEST_F(ReportFileTest, SaveReplacesTheTargetAndLeavesNothingElse) {
    const fs::path file = m_folder / "report.xml";
    WriteBytes(file, "old content");
    ::chmod(file.c_str(), 0640);
    quillet::WriteReportFile(file, "<grid>\r\n</grid>\r\n");
    EXPECT_EQ(ReadBytes(file), "<grid>\r\n</grid>\r\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"report.xml"});

    // A link is followed: the file it names is replaced, the link stays.
    const fs::path link = m_folder / "link.xml";
    // Replacing the link itself would leave report.xml with its earlier content, so both the link
    // and the file behind it are checked.
    fs::create_symlink(file, link);
    quillet::WriteReportFile(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadBytes(file), "new");
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"link.xml", "report.xml"}));
}

// Three saves that cannot succeed: the content does not fit, the target is a folder, and the
// target's folder does not exist. What was there before must be unchanged after the first two.
TEST_F(ReportFileTest, FailedSaveLeavesTheOldFileAsItWas) {
    const fs::path file = m_folder / "report.xml";
    const std::string old = "<grid>\r\n</grid>\r\n";
    WriteBytes(file, old);

    // The disk refuses the content half way: the file-size limit stands in for a full disk.
    {
        // Going over the file-size limit raises SIGXFSZ, which by default ends the process. With
        // the signal ignored the write fails with an error instead, so this has to be in place
        // before the limit is lowered.
        struct sigaction ignore {};
        struct sigaction previous {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGXFSZ, &ignore, &previous);
        rlimit saved{};
        ::getrlimit(RLIMIT_FSIZE, &saved);
        // Only the soft limit is lowered, to 4096 bytes against the 100000 to be written, so that
        // it can be raised again without special rights.
        rlimit limited = saved;
        limited.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limited);
        // The failure is only recorded here. Limit and signal are put back before the checks,
        // because the limit holds for every file the process writes, and the limit goes first so
        // that the signal's default action cannot strike.
        const Failure failure =
            FailureOf([&] { quillet::WriteReportFile(file, std::string(100000, 'x')); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        ::sigaction(SIGXFSZ, &previous, nullptr);
        EXPECT_EQ(failure.number, 57u);
        EXPECT_EQ(failure.source, "SaveGridToFile");
        EXPECT_NE(failure.description.find(file.string()), std::string::npos);
    }
    EXPECT_EQ(ReadBytes(file), old);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"report.xml"});

    // The target is a folder: refused, the folder stays as it was.
    fs::create_directory(m_folder / "taken.xml");
    const Failure taken = FailureOf([&] { quillet::WriteReportFile(m_folder / "taken.xml", "x"); });
    EXPECT_EQ(taken.number, 75u);
    EXPECT_TRUE(fs::is_directory(m_folder / "taken.xml"));
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"report.xml", "taken.xml"}));

    const Failure noFolder =
        FailureOf([&] { quillet::WriteReportFile(m_folder / "absent" / "r.xml", "x"); });
    EXPECT_EQ(noFolder.number, 76u);
    // rfind with position 0 tests only the start of the text, so the path that follows is left
    // open.
    EXPECT_EQ(noFolder.description.rfind("Path not found: ", 0), 0u);
}

TEST_F(ReportFileTest, UnwritableFolderIsPermissionDenied) {
    const fs::path file = m_folder / "report.xml";
    WriteBytes(file, "old");
    // Root is not held back by permission bits, so the refusals can only be seen as an ordinary
    // user, who must own the folder to change its mode.
    dunmere::testing::GiveToOrdinaryUser(m_folder);
    dunmere::testing::AsOrdinaryUser([&] {
        ::chmod(m_folder.c_str(), 0500);
        // Mode 0500 lets the user list and enter the folder but create nothing in it, so the save
        // fails even though report.xml itself could be written.
        const Failure failure = FailureOf([&] { quillet::WriteReportFile(file, "new"); });
        ::chmod(m_folder.c_str(), 0700);
        EXPECT_EQ(failure.number, 70u);
        EXPECT_EQ(ReadBytes(file), "old");
        // Nor can a report be read that the user may not read.
        ::chmod(file.c_str(), 0);
        EXPECT_EQ(FailureOf([&] { quillet::ReadReportFile(file); }).number, 70u);
    });
}

// A report file the user may not write is left alone, as editors that honour read-only files
// do, although the folder would let the new file be renamed over it; one the user may write (the
// owner's own 0644) is replaced and keeps its mode.
TEST_F(ReportFileTest, ReadOnlyReportIsRefusedWithPathFileAccessError) {
    const fs::path locked = m_folder / "locked.xml";
    const fs::path open = m_folder / "open.xml";
    WriteBytes(locked, "old");
    WriteBytes(open, "old");
    ::chmod(locked.c_str(), 0444);
    ::chmod(open.c_str(), 0644);
    // The link's target is relative and is resolved from the link's own folder, so it leads to the
    // same file as locked.
    fs::create_symlink("locked.xml", m_folder / "link.xml");
    dunmere::testing::GiveToOrdinaryUser(m_folder);
    dunmere::testing::AsOrdinaryUser([&] {
        // Directly and through the link the message must name locked.xml, the file that is really
        // read-only, not the link the caller passed.
        for (const fs::path& target : {locked, m_folder / "link.xml"}) {
            const Failure failure = FailureOf([&] { quillet::WriteReportFile(target, "new"); });
            EXPECT_EQ(failure.number, 75u) << target;
            EXPECT_EQ(failure.description, "Path/File access error: " + locked.string() +
                                               " is read-only for you and is left as it is")
                << target;
            EXPECT_EQ(ReadBytes(locked), "old");
        }
        quillet::WriteReportFile(open, "new");
        EXPECT_EQ(ReadBytes(open), "new");
        struct stat facts {};
        // A failed ASSERT leaves only this lambda; the check of the folder's entries after it
        // still runs.
        ASSERT_EQ(::stat(open.c_str(), &facts), 0);
        // The mask 07777 drops the file type bits that st_mode also carries and keeps the
        // permissions.
        EXPECT_EQ(facts.st_mode & 07777, 0644u);
    });
    EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"link.xml", "locked.xml", "open.xml"}));
}

}  // namespace
