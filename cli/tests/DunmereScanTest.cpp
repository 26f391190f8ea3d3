// dunmere-scan end to end: the built program on small trees made here, its tsv and text output
// cell by cell, its exit statuses and usage errors, the same output with one thread and with
// four, unreadable folders and hostile names. Searches and report steps, report files and the
// option parser have test files of their own beside this one.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cli/ScanOptions.h"
#include "cli/TextReport.h"
#include "cli/tests/support/ScanRunner.h"
#include "platform/BlockSize.h"
#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "reportview/core/ClusterSizes.h"
#include "reportview/core/ReportView.h"

namespace {

namespace fs = std::filesystem;
using dunmere::testing::Quote;
using Result = dunmere::testing::RunResult;

// Each test fills the folder tree at root with File, runs the built program through Run or
// RunCommand, asserts the exit status first and then compares standard output and standard error.
// Report lines are addressed by fixed position, so a line added to or dropped from a section
// shifts every index after it. Values that belong to the machine, such as drive facts, creation
// times and block sizes, are read back through the platform layer instead of being written down. A
// few tests also call the option parser and text helpers directly.
class DunmereScanTest : public dunmere::testing::ScanRunnerTest {};

TEST_F(DunmereScanTest, TsvReportOfATreeCellForCell) {
    // One byte over 3 MiB needs a 769th cluster of 4096 bytes: 3,076 KB allocated, and the 4095
    // unused bytes show as 4.00 KB lost.
    File("big.qqq", 3 * 1024 * 1024 + 1, 1600000000);
    // 513 bytes is just over half a KB, so Size rounds up to 1 KB; the other 3583 bytes of its
    // cluster are 3.499 KB, shown as 3.50.
    File("noext", 513, 1600000100);
    // Makes sub hold one folder and, counted at all depths, two files. Its 4097 and 1 bytes take
    // two clusters and one, which gives 12 KB allocated and 8190 bytes lost, shown as 8.00 KB.
    File("sub/inner/deep.zzz", 4097, 1600000200);
    File("sub/one.qqq", 1, 1600000300);
    // The folder is given with a slash at its end, while the Parent cells expected below are root
    // without it.
    const Result result = Run("--format tsv --quiet --cluster 4096 " + Quote(root + "/"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = Lines(result.out);

    auto access = platform::CreateFileSystem();
    const platform::DriveFacts drive = access->GetDrive(access->GetDriveName(root));
    // File's time shows up as accessed and modified, but the creation time is the moment the test
    // ran, so it has to be read back from the file system.
    const platform::ItemFacts big = access->GetFile(root + "/big.qqq");
    const platform::ItemFacts noext = access->GetFile(root + "/noext");
    const platform::ItemFacts sub = access->FolderFacts(access->GetFolder(root + "/sub"));
    // Joins cells with tabs. The separator depends on line still being empty, so the first cell
    // must not be empty.
    auto row = [](std::vector<std::string> cells) {
        std::string line;
        for (const std::string& cell : cells) {
            line += (line.empty() ? "" : "\t") + cell;
        }
        return line;
    };
    // Total 3145729 + 513 + 4097 + 1 = 3150340 bytes.
    const std::vector<std::string> expectedHead = {
        "# report",
        "Name\tAlt Name\tFolders\tFiles\tSize\tAllocated\tLost\t% of Folder\tType\tParent\t"
        "Created\tAccessed\tModified\tAttributes",
        row({"big.qqq", "big.qqq", "0", "0", "3,072 KB", "3,076 KB", "4.00 KB", "99.85%",
             "QQQ File", root, platform::FormatGeneralDate(big.created), Date(1600000000),
             Date(1600000000), "Normal"}),
        row({"noext", "noext", "0", "0", "1 KB", "4 KB", "3.50 KB", "0.02%", "File", root,
             platform::FormatGeneralDate(noext.created), Date(1600000100), Date(1600000100),
             "Normal"}),
        row({"sub", "sub", "1", "2", "4 KB", "12 KB", "8.00 KB", "0.13%", "File Folder", root,
             platform::FormatGeneralDate(sub.created), platform::FormatGeneralDate(sub.accessed),
             platform::FormatGeneralDate(sub.modified), "Directory "}),
        "# drive",
        "Drive: " + drive.volumeName + " (" + drive.path + ")",
        "Drive type: \t" +
            quillet::ReportView::DriveTypeName(static_cast<std::int16_t>(drive.driveType)),
        "File system: \t" + drive.fileSystem,
        "Serial number: \t" + std::to_string(drive.serialNumber),
        "Cluster size: \t4 KB",
        "Total size: \t" + platform::FormatNumber(drive.totalSize / 1024, "###,##0 KB"),
    };
    // The head is 12 lines; the two more are the used and free space lines read at 12 and 13.
    // Stopping here keeps the indexing below in range.
    ASSERT_GE(lines.size(), expectedHead.size() + 2);
    for (std::size_t i = 0; i < expectedHead.size(); ++i) {
        EXPECT_EQ(lines[i], expectedHead[i]) << "line " << i;
    }
    // Only the labels of these two lines are compared, because the amounts can change between the
    // scan and any later reading.
    EXPECT_EQ(lines[12].rfind("Used space: \t", 0), 0u);
    EXPECT_EQ(lines[13].rfind("Free space: \t", 0), 0u);
    // 3150340 bytes are 3076.504 KB. Allocated is 3,076 + 4 + 12 = 3,092 KB, and the difference of
    // 15868 bytes is 15.496 KB, shown as 15.50. The two folders are sub and sub/inner; root itself
    // is not counted.
    const std::vector<std::string> expectedTail = {
        "# folder",
        "Folder count: \t2",
        "File count: \t4",
        "Total size: \t3,076.50 KB",
        "Allocated size: \t3,092.00 KB",
        "Lost space: \t15.50 KB",
        "% of drive: \t" + platform::FormatNumber(3150340 / drive.totalSize, "0.00%"),
        "# status",
    };
    // 14 lines up to free space, the 8 of expectedTail, and one for the "Folder:" line, which is
    // checked on its own: 23 in all, with nothing after "# status".
    ASSERT_EQ(lines.size(), 14 + expectedTail.size() + 1);
    EXPECT_EQ(lines[14], expectedTail[0]);
    EXPECT_EQ(lines[15], "Folder: tree");
    for (std::size_t i = 1; i < expectedTail.size(); ++i) {
        EXPECT_EQ(lines[15 + i], expectedTail[i]);
    }
}

TEST_F(DunmereScanTest, RelativeFolderIsMadeAbsoluteAndTextIsTheDefault) {
    File("a.qqq", 10, 1600000000);
    const Result tsv = Run("--format tsv --quiet .", root);
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    // With "." as FOLDER the Parent cell must still be the full path. The default cluster of 512
    // gives 0.5 KB allocated, shown as 1 KB, and 502 bytes lost, shown as 0.49 KB.
    EXPECT_NE(tsv.out.find("\ta.qqq\t0\t0\t0 KB\t1 KB\t0.49 KB\t100.00%\tQQQ File\t" + root + "\t"),
              std::string::npos)
        << tsv.out;
    const Result text = Run(Quote(root));
    ASSERT_EQ(text.status, 0) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_GE(lines.size(), 2u);
    // The columns the report shows at first: Alt Name, Folders, Files and Parent stay out.
    EXPECT_EQ(lines[0].rfind("Name   Size  Allocated     Lost  % of Folder  Type", 0), 0u)
        << lines[0];
    EXPECT_NE(lines[1].find("QQQ File"), std::string::npos);
    EXPECT_NE(text.out.find("Folder: tree\n"), std::string::npos);
    const auto count = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("  Folder count: ", 0) == 0;
    });
    // Must stop the test on failure, since count is dereferenced next.
    ASSERT_NE(count, lines.end());
    EXPECT_EQ(count->back(), '0');
    // The label with its blanks is 16 characters long. The first non-blank after it must be the
    // last character of the line, so the value is a lone 0 and not a number such as 10.
    EXPECT_EQ(count->find_first_not_of(' ', 16), count->size() - 1);
}

// The text output fits the width it is given: text columns are shortened in their middle, numbers
// and dates never; --columns and --human choose what is shown; tsv stays whole.
TEST_F(DunmereScanTest, TextOutputFitsTheWidthAndNeverCutsANumber) {
    // 74 characters, which leaves too little of a 100 column line for the other columns unless the
    // name is shortened.
    const std::string longName = std::string(70, 'n') + ".qqq";
    File(longName, 5000000, 1600000000);
    File("small.qqq", 10, 1600000000);
    // COLUMNS has to stand before the program's name in the shell command, so this goes through
    // RunCommand instead of Run.
    const Result fitted =
        RunCommand("COLUMNS=100 " + std::string(DUNMERE_SCAN_BINARY) + " --quiet " + Quote(root));
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    const std::vector<std::string> lines = Lines(fitted.out);
    ASSERT_GE(lines.size(), 3u);
    // Covers the header and the two rows. The width is measured in display columns, not bytes,
    // because the ellipsis takes three bytes in UTF-8 but one column.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LE(dunmere::cli::DisplayWidth(lines[i]), 100u) << lines[i];
    }
    const std::string shortened = dunmere::cli::ShortenMiddle(longName, 10);
    // Five leading characters, the ellipsis and the last four make up the 10 asked for, so the
    // extension survives.
    EXPECT_EQ(shortened, "nnnnn….qqq");
    EXPECT_NE(fitted.out.find("4,883 KB"), std::string::npos) << fitted.out;
    EXPECT_NE(fitted.out.find(Date(1600000000)), std::string::npos) << fitted.out;
    EXPECT_EQ(fitted.out.find(longName), std::string::npos) << "the long name was not shortened";

    // Titles and numbers can be mixed: 4 is Files and 5 is Size, counted from 1 in the order of
    // the tsv header.
    const Result human = Run("--quiet --human --columns name,size,4 --sort 5 " + Quote(root));
    ASSERT_EQ(human.status, 0) << human.err;
    const std::vector<std::string> humanLines = Lines(human.out);
    ASSERT_GE(humanLines.size(), 3u);
    // Name is padded to the 74 characters of the long name, which this run prints whole; Size is
    // set right in the eight characters of "4.77 MiB".
    EXPECT_EQ(humanLines[0],
              std::string("Name") + std::string(longName.size() - 4, ' ') + "      Size  Files");
    // --sort 5 orders by size, largest first: the long name, then small.qqq.
    EXPECT_EQ(humanLines[1], longName + "  4.77 MiB      0");
    EXPECT_EQ(humanLines[2],
              "small.qqq" + std::string(longName.size() - 9, ' ') + "     0 KiB      0");
    // The leading blank matters little here, but the missing "i" does: " KiB" does not contain "
    // KB", so only the plain unit is caught.
    EXPECT_EQ(human.out.find(" KB"), std::string::npos) << "the panels show readable units too";

    const Result tsv = RunCommand("COLUMNS=40 " + std::string(DUNMERE_SCAN_BINARY) +
                                  " --quiet --format tsv " + Quote(root));
    // The tab right after the name shows that the cell ends there and was not cut, although 40
    // columns are fewer than the name's 74.
    EXPECT_NE(tsv.out.find(longName + "\t"), std::string::npos);
    const Result both = Run("--format tsv --human " + Quote(root));
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--columns and --human shape the text output"), std::string::npos);
    // 15 is one past the last of the 14 report columns.
    const Result badColumn = Run("--columns name,size,15 " + Quote(root));
    EXPECT_EQ(badColumn.status, 2);
    EXPECT_NE(badColumn.err.find("--columns takes report column numbers 1-14 or titles, not '15'"),
              std::string::npos)
        << badColumn.err;
}

// On a terminal, without --sort, the rows stand largest first; the saved report keeps the walk's
// order.
TEST_F(DunmereScanTest, TextOnATerminalStandsLargestFirst) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no 'script' to give the program a terminal";
    }
    // By name the small file comes first and by size the large one, so an order by name cannot
    // pass for an order by size.
    File("a-small.qqq", 10, 1600000000);
    File("b-large.qqq", 50000, 1600000000);
    // script runs the command on a pseudo-terminal; -e hands on the command's exit status, which
    // the next check relies on. The command is quoted as a whole because it already holds a quoted
    // path, and 200 columns leave room for both names.
    const Result result = RunCommand(
        "script -qec " +
        Quote("COLUMNS=200 " + std::string(DUNMERE_SCAN_BINARY) + " --quiet " + Quote(root)) +
        " /dev/null");
    ASSERT_EQ(result.status, 0) << result.err;
    const std::size_t large = result.out.find("b-large.qqq");
    const std::size_t small = result.out.find("a-small.qqq");
    ASSERT_NE(large, std::string::npos) << result.out;
    ASSERT_NE(small, std::string::npos) << result.out;
    EXPECT_LT(large, small);
    // Piped, the rows keep the report's own order, as tsv shows it.
    const Result piped = Run("--quiet " + Quote(root));
    const Result tsv = Run("--quiet --format tsv " + Quote(root));
    // Compares the two outputs with each other and not with a fixed order, since the order in
    // which a folder is listed depends on the file system.
    EXPECT_EQ(piped.out.find("a-small.qqq") < piped.out.find("b-large.qqq"),
              tsv.out.find("a-small.qqq") < tsv.out.find("b-large.qqq"));
}

// --cluster auto takes the block size of FOLDER's file system; 512 stays the default.
TEST_F(DunmereScanTest, ClusterAutoTakesTheFileSystemsBlockSize) {
    const std::optional<std::int32_t> block = platform::FileSystemBlockSize(root);
    // Without a block size there is nothing to compare with, and block is dereferenced below.
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(dunmere::cli::ParseOptions({root}).clusterSize, 512);
    EXPECT_EQ(dunmere::cli::ParseOptions({"--cluster", "auto", root}).clusterSize,
              quillet::ClusterSizeFor(*block));
    File("a.qqq", 10, 1600000000);
    const Result result = Run("--quiet --format tsv --cluster auto " + Quote(root));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string label =
        quillet::ReportView::ClusterSizeLabel(quillet::ClusterSizeFor(*block));
    // The line end after the label makes the whole value count, not just its beginning.
    EXPECT_NE(result.out.find("Cluster size: \t" + label + "\n"), std::string::npos) << result.out;
}

// --cluster stored: allocated space as the file system stores it, and "as stored" for the drive
// table's cluster size; the cluster size itself stays 512.
TEST_F(DunmereScanTest, ClusterStoredTakesTheSpaceAsStoredOnDisk) {
    const dunmere::cli::ScanOptions options =
        dunmere::cli::ParseOptions({"--cluster", "stored", root});
    // Storing as on disk is a flag beside clusterSize, not a special size, so both are checked,
    // and a plain number must leave the flag off.
    EXPECT_TRUE(options.allocationAsStored);
    EXPECT_EQ(options.clusterSize, 512);
    EXPECT_FALSE(dunmere::cli::ParseOptions({"--cluster", "4096", root}).allocationAsStored);
    {
        // The inner block closes the stream before stat and the scan, so that both see all 5000
        // bytes.
        std::ofstream out(root + "/data.bin", std::ios::binary);
        out << std::string(5000, 'd');
    }
    struct stat status {};
    ASSERT_EQ(::stat((root + "/data.bin").c_str(), &status), 0);
    const Result result = Run("--quiet --format tsv --cluster stored " + Quote(root));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Cluster size: \tas stored\n"), std::string::npos) << result.out;
    // Finds the row by a line end before the name, so line is the index of that line end and the
    // row itself starts one further on.
    const std::size_t line = result.out.find("\ndata.bin\t");
    ASSERT_NE(line, std::string::npos) << result.out;
    std::vector<std::string> cells;
    std::istringstream row(result.out.substr(line + 1, result.out.find('\n', line + 1) - line - 1));
    for (std::string cell; std::getline(row, cell, '\t');) {
        cells.push_back(cell);
    }
    // Cells 4, 5 and 6 are Size, Allocated and Lost, counted from 0.
    ASSERT_GE(cells.size(), 7u);
    // st_blocks counts units of 512 bytes, whatever the file system's block size. With 16 of them,
    // 8192 bytes are stored: Allocated is 8 KB and Lost is 3192 bytes, 3.12 KB.
    const double stored = static_cast<double>(status.st_blocks) * 512;
    EXPECT_EQ(cells[4], "5 KB");
    EXPECT_EQ(cells[5], platform::FormatNumber(stored / 1024, "###,##0 KB"));
    // A file system that compresses can store fewer than 5000 bytes; the lost space is then 0 and
    // not negative.
    EXPECT_EQ(cells[6],
              platform::FormatNumber((stored > 5000 ? stored - 5000 : 0) / 1024, "###,##0.00 KB"));
}

TEST_F(DunmereScanTest, UsageErrorsExitWithTwoAndOneLine) {
    // Pairs the arguments with a part of the message they must give. The empty string runs the
    // program with no arguments at all.
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--bogus " + Quote(root), "unknown option '--bogus'"},
        {"--cluster 1024 " + Quote(root),
         "--cluster takes 512, 2048, 4096, 8192, 16384, 32768, auto or stored, not '1024'"},
        {"--format xml " + Quote(root), "--format takes text or tsv"},
        {Quote(root) + " --cluster", "--cluster needs a value"},
        {"", "no FOLDER to scan"},
        {Quote(root + "/missing"), "is not a folder"},
        {Quote(root) + " " + Quote(root), "one FOLDER only"},
    };
    File("plain", 1, 1600000000);
    const std::string notAFolder = Quote(root + "/plain");
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        // Nothing may reach standard output on a usage error, so a program reading the report
        // never gets a stray message.
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_EQ(result.err.rfind("dunmere-scan: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    // A plain file that exists is refused with the same status as the missing folder in the table.
    EXPECT_EQ(Run(notAFolder).status, 2);
}

TEST_F(DunmereScanTest, HelpPrintsTheSynopsisAndScansNothing) {
    // The last case puts --help behind another option and before a valid folder: help still wins,
    // and the single line of output shows that no report was printed.
    for (const std::string& arguments :
         std::vector<std::string>{"--help", "-h", "--format tsv --help " + Quote(root)}) {
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 0) << arguments;
        EXPECT_EQ(result.err, "") << arguments;
        EXPECT_EQ(Lines(result.out).size(), 1u) << result.out;
        EXPECT_EQ(result.out.rfind("usage: dunmere-scan [", 0), 0u) << result.out;
    }
}

// The read-ahead changes nothing that is printed: every search gives the same tsv with one thread
// and with four, also where folders cannot be read.
TEST_F(DunmereScanTest, EverySearchPrintsTheSameTsvWithOneThreadAndWithFour) {
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 4; ++b) {
            const std::string folder = "w" + std::to_string(a) + "/x" + std::to_string(b);
            // Sizes run from 0 to 5003 bytes. Odd w folders get a date in 2017 and even ones a
            // date in 2023, so the size and date searches below split the files instead of taking
            // all or none.
            File(folder + "/notes.txt", a * 1000 + b, a % 2 ? 1500000000 : 1700000000);
            // The four copies below one w folder share name, size and date, which gives the
            // duplicates search something to compare.
            File(folder + "/data.bin", 4000 + a, 1700000000);
        }
    }
    std::string chain = "deep";
    // Forty nested folders with a file at each level add depth to the breadth of the w folders,
    // the case where reading ahead and the walk itself can get far apart.
    for (int level = 0; level < 40; ++level) {
        chain += "/l" + std::to_string(level);
        File(chain + "/f.txt", level, 1600000000);
    }
    File("locked/inside.txt", 10, 1700000000);
    ::symlink("w1", (root + "/link").c_str());
    // The program may run as user 65534, who must be able to pass through the parent folder to
    // reach root.
    fs::permissions(fs::path(root).parent_path(), fs::perms::all, fs::perm_options::add);
    ::chown(fs::path(root).parent_path().c_str(), 65534, 65534);
    ::chown(root.c_str(), 65534, 65534);
    // lchown changes the link itself and not what it points to. The walk has to come before locked
    // loses its permissions, or a test run by an ordinary user could not list that folder.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ::lchown(entry.path().c_str(), 65534, 65534);
    }
    ::chmod((root + "/locked").c_str(), 0);
    // Root is not held back by permission bits, so under root the program is started as user
    // 65534; otherwise the current user already meets the locked folder.
    const std::string asUser =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command =
        asUser + std::string(DUNMERE_SCAN_BINARY) + " --format tsv --quiet ";
    // Free space moves with whatever else the machine does.
    auto steady = [](const std::string& out) {
        std::string kept;
        for (const std::string& line : Lines(out)) {
            // No name in this tree contains either word, so only the drive's space lines are
            // dropped.
            if (line.find("Free") == std::string::npos && line.find("Used") == std::string::npos) {
                kept += line + "\n";
            }
        }
        return kept;
    };
    // Accessed is a report column and listing a folder can change it, so an unrecorded run comes
    // first; otherwise the first compared run could differ from the second for that reason alone.
    RunCommand(command + Quote(root));  // folders' access times settle
    for (const char* search :
         {"--everything", "--type '*.txt'", "--type '*.*'", "--size 2 --at-least",
          "--size 2 --at-most", "--percent 0.0000001 --at-least",
          "--date modified --between 2023-01-01 2024-01-01", "--duplicates"}) {
        const Result one = RunCommand(command + search + " --threads 1 " + Quote(root));
        const Result four = RunCommand(command + search + " --threads 4 " + Quote(root));
        // The locked folder alone makes the status 1, whatever the search finds.
        EXPECT_EQ(one.status, 1) << search << one.err;
        EXPECT_NE(one.err.find(root + "/locked: Permission denied"), std::string::npos) << one.err;
        EXPECT_EQ(steady(four.out), steady(one.out)) << search;
        // The messages are compared whole, so their order must not depend on the number of threads
        // either.
        EXPECT_EQ(four.err, one.err) << search;
        EXPECT_EQ(four.status, one.status) << search;
    }
}

TEST_F(DunmereScanTest, NamesCannotBreakTheOutputOrReachTheTerminal) {
    File("tab\there", 1, 1600000000);
    // Printed raw, this name would start a line that reads exactly like the drive section's
    // heading.
    File("line\n# drive\nforged", 1, 1600000000);
    File("back\\slash\r", 1, 1600000000);
    File("esc\x1b[31mred", 1, 1600000000);
    // C2 9B is U+009B in UTF-8, a single control character that terminals may take like ESC and
    // "[". The literal is split because the 2 would otherwise be read as another hex digit of the
    // escape.
    File(
        "c1\xC2\x9B"
        "2J",
        1, 1600000000);
    const Result tsv = Run("--format tsv --quiet " + Quote(root));
    ASSERT_EQ(tsv.status, 0) << tsv.err;
    const std::vector<std::string> lines = Lines(tsv.out);
    // The header, five rows, and the sections as always: nothing forged.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "# report");
    EXPECT_EQ(lines[7], "# drive");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "# drive"), 1);
    std::vector<std::string> names;
    for (std::size_t i = 2; i < 7; ++i) {
        // 14 cells need 13 tabs; a raw tab in a name would make it 14.
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), 13) << lines[i];
        names.push_back(lines[i].substr(0, lines[i].find('\t')));
    }
    // The rows come in the order of the walk, so the names are sorted before they are compared
    // with a list in byte order.
    std::sort(names.begin(), names.end());
    // In tsv only the backslash, tab, line end and carriage return are escaped; other control
    // bytes stay as they are. Doubling the backslash keeps a real line end apart from a name that
    // holds a backslash and an n.
    EXPECT_EQ(names, (std::vector<std::string>{"back\\\\slash\\r",
                                               "c1\xC2\x9B"
                                               "2J",
                                               "esc\x1b[31mred", "line\\n# drive\\nforged",
                                               "tab\\there"}));

    const Result text = Run("--quiet " + Quote(root));
    ASSERT_EQ(text.status, 0) << text.err;
    // Text output is meant for a terminal, so unlike tsv it must not pass on ESC or U+009B; it
    // also holds no tab, as its columns are aligned with blanks.
    EXPECT_EQ(text.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.out.find("\xC2\x9B"), std::string::npos);
    EXPECT_EQ(text.out.find('\r'), std::string::npos);
    EXPECT_EQ(text.out.find('\t'), std::string::npos);
    for (const char* shown : {"esc\\e[31mred", "c1\\u009b2J", "tab\\there",
                              "line\\n# drive\\nforged", "back\\\\slash\\r"}) {
        EXPECT_NE(text.out.find(shown), std::string::npos) << shown;
    }
}

TEST_F(DunmereScanTest, UnreadableFoldersAreCountedAsEmptyAndNamedAfterTheReport) {
    File("open/a", 2048, 1600000000);
    // Seven folders are more than the warning lists by name, so its closing "and 2 more" line is
    // reached.
    for (int i = 0; i < 7; ++i) {
        File("locked" + std::to_string(i) + "/inside", 4096, 1600000000);
    }
    fs::permissions(fs::path(root).parent_path(), fs::perms::all, fs::perm_options::add);
    ::chown(fs::path(root).parent_path().c_str(), 65534, 65534);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ::chown(entry.path().c_str(), 65534, 65534);
    }
    ::chown(root.c_str(), 65534, 65534);
    // Comes last: the recursive walk above has to be able to enter these folders.
    for (int i = 0; i < 7; ++i) {
        ::chmod((root + "/locked" + std::to_string(i)).c_str(), 0);
    }
    const std::string asUser =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command = std::string(DUNMERE_SCAN_BINARY);
    const Result result = RunCommand(asUser + command + " --format tsv --quiet " + Quote(root));
    // The report is printed in full, yet the status tells a caller that something is missing from
    // it.
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = Lines(result.out);
    // The whole report: every row has its share, the total counts what could be read.
    for (const std::string& line : lines) {
        if (line.rfind("locked", 0) == 0) {
            EXPECT_NE(line.find("\t0 KB\t"), std::string::npos) << line;
            EXPECT_NE(line.find("0.00%"), std::string::npos) << line;
        }
        // The 4096 bytes in each locked folder are not seen, so the 2048 bytes of open are the
        // whole total: 100.00% here and 2.00 KB below.
        if (line.rfind("open\t", 0) == 0) {
            EXPECT_NE(line.find("\t100.00%\t"), std::string::npos) << line;
        }
    }
    EXPECT_NE(result.out.find("Total size: \t2.00 KB\n"), std::string::npos) << result.out;
    const std::vector<std::string> warning = Lines(result.err);
    // One heading, five folders and the closing line. That this equals the number of locked
    // folders is chance.
    ASSERT_EQ(warning.size(), 7u) << result.err;
    EXPECT_EQ(warning[0],
              "dunmere-scan: warning: 7 folders could not be read and counted as empty:");
    // The digit is left out of the comparison, so the test does not fix which locked folder is
    // named first.
    EXPECT_EQ(warning[1].rfind("  " + root + "/locked", 0), 0u) << warning[1];
    EXPECT_TRUE(warning[1].ends_with(": Permission denied")) << warning[1];
    EXPECT_EQ(warning[6], "  ... and 2 more");
}

}  // namespace
