// dunmere-scan end to end: the built program on small trees made here, its tsv output cell by
// cell, its exit statuses and its usage errors; and the option parser by itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/ReportPrinter.h"
#include "cli/ScanOptions.h"
#include "cli/TextReport.h"
#include "platform/BlockSize.h"
#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ClusterSizes.h"
#include "reportview/core/ReportView.h"

namespace {

namespace fs = std::filesystem;

struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

class DunmereScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        root = m_work.Folder("tree");
    }

    // Written whole, so each file is allocated the clusters of its size (a file with holes is
    // allocated only the clusters of what it stores).
    void File(const std::string& relative, std::uintmax_t size, std::int64_t modified) {
        const std::string path =
            m_work.WriteFile("tree/" + relative, std::string(static_cast<std::size_t>(size), 'x'));
        dunmere::testing::TempTree::SetTimes(path, modified, modified);
    }

    Result Run(const std::string& arguments, const std::string& workingFolder = "") {
        return RunCommand(std::string(DUNMERE_SCAN_BINARY) + " " + arguments, workingFolder);
    }

    Result RunCommand(const std::string& program, const std::string& workingFolder = "") {
        const std::string out = m_work.Path("out");
        const std::string err = m_work.Path("err");
        std::string command = program + " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
        if (!workingFolder.empty()) {
            command = "cd " + Quote(workingFolder) + " && " + command;
        }
        const int status = std::system(command.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(out), ReadAll(err)};
    }

    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    static std::string Date(std::int64_t unix) {
        return platform::FormatGeneralDate(platform::FromUnixTime(unix));
    }

    std::string root;

  private:
    dunmere::testing::TempTree m_work{"dunmere-cli"};
};

TEST_F(DunmereScanTest, TsvReportOfATreeCellForCell) {
    File("big.qqq", 3 * 1024 * 1024 + 1, 1600000000);
    File("noext", 513, 1600000100);
    File("sub/inner/deep.zzz", 4097, 1600000200);
    File("sub/one.qqq", 1, 1600000300);
    const Result result = Run("--format tsv --quiet --cluster 4096 " + Quote(root + "/"));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::vector<std::string> lines = Lines(result.out);

    auto access = platform::CreateFileSystem();
    const platform::DriveFacts drive = access->GetDrive(access->GetDriveName(root));
    const platform::ItemFacts big = access->GetFile(root + "/big.qqq");
    const platform::ItemFacts noext = access->GetFile(root + "/noext");
    const platform::ItemFacts sub = access->FolderFacts(access->GetFolder(root + "/sub"));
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
    ASSERT_GE(lines.size(), expectedHead.size() + 2);
    for (std::size_t i = 0; i < expectedHead.size(); ++i) {
        EXPECT_EQ(lines[i], expectedHead[i]) << "line " << i;
    }
    EXPECT_EQ(lines[12].rfind("Used space: \t", 0), 0u);
    EXPECT_EQ(lines[13].rfind("Free space: \t", 0), 0u);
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
    ASSERT_NE(count, lines.end());
    EXPECT_EQ(count->back(), '0');
    EXPECT_EQ(count->find_first_not_of(' ', 16), count->size() - 1);
}

// The text output fits the width it is given: text columns are shortened in their middle, numbers
// and dates never; --columns and --human choose what is shown; tsv stays whole.
TEST_F(DunmereScanTest, TextOutputFitsTheWidthAndNeverCutsANumber) {
    const std::string longName = std::string(70, 'n') + ".qqq";
    File(longName, 5000000, 1600000000);
    File("small.qqq", 10, 1600000000);
    const Result fitted =
        RunCommand("COLUMNS=100 " + std::string(DUNMERE_SCAN_BINARY) + " --quiet " + Quote(root));
    ASSERT_EQ(fitted.status, 0) << fitted.err;
    const std::vector<std::string> lines = Lines(fitted.out);
    ASSERT_GE(lines.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_LE(dunmere::cli::DisplayWidth(lines[i]), 100u) << lines[i];
    }
    const std::string shortened = dunmere::cli::ShortenMiddle(longName, 10);
    EXPECT_EQ(shortened, "nnnnn….qqq");
    EXPECT_NE(fitted.out.find("4,883 KB"), std::string::npos) << fitted.out;
    EXPECT_NE(fitted.out.find(Date(1600000000)), std::string::npos) << fitted.out;
    EXPECT_EQ(fitted.out.find(longName), std::string::npos) << "the long name was not shortened";

    const Result human = Run("--quiet --human --columns name,size,4 --sort 5 " + Quote(root));
    ASSERT_EQ(human.status, 0) << human.err;
    const std::vector<std::string> humanLines = Lines(human.out);
    ASSERT_GE(humanLines.size(), 3u);
    EXPECT_EQ(humanLines[0],
              std::string("Name") + std::string(longName.size() - 4, ' ') + "      Size  Files");
    // --sort 5 orders by size, largest first: the long name, then small.qqq.
    EXPECT_EQ(humanLines[1], longName + "  4.77 MiB      0");
    EXPECT_EQ(humanLines[2],
              "small.qqq" + std::string(longName.size() - 9, ' ') + "     0 KiB      0");
    EXPECT_EQ(human.out.find(" KB"), std::string::npos) << "the panels show readable units too";

    const Result tsv = RunCommand("COLUMNS=40 " + std::string(DUNMERE_SCAN_BINARY) +
                                  " --quiet --format tsv " + Quote(root));
    EXPECT_NE(tsv.out.find(longName + "\t"), std::string::npos);
    const Result both = Run("--format tsv --human " + Quote(root));
    EXPECT_EQ(both.status, 2);
    EXPECT_NE(both.err.find("--columns and --human shape the text output"), std::string::npos);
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
    File("a-small.qqq", 10, 1600000000);
    File("b-large.qqq", 50000, 1600000000);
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
    EXPECT_EQ(piped.out.find("a-small.qqq") < piped.out.find("b-large.qqq"),
              tsv.out.find("a-small.qqq") < tsv.out.find("b-large.qqq"));
}

// --cluster auto takes the block size of FOLDER's file system; 512 stays the default.
TEST_F(DunmereScanTest, ClusterAutoTakesTheFileSystemsBlockSize) {
    const std::optional<std::int32_t> block = platform::FileSystemBlockSize(root);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(dunmere::cli::ParseOptions({root}).clusterSize, 512);
    EXPECT_EQ(dunmere::cli::ParseOptions({"--cluster", "auto", root}).clusterSize,
              quillet::ClusterSizeFor(*block));
    File("a.qqq", 10, 1600000000);
    const Result result = Run("--quiet --format tsv --cluster auto " + Quote(root));
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string label =
        quillet::ReportView::ClusterSizeLabel(quillet::ClusterSizeFor(*block));
    EXPECT_NE(result.out.find("Cluster size: \t" + label + "\n"), std::string::npos) << result.out;
}

// --cluster stored: allocated space as the file system stores it, and "as stored" for the drive
// table's cluster size; the cluster size itself stays 512.
TEST_F(DunmereScanTest, ClusterStoredTakesTheSpaceAsStoredOnDisk) {
    const dunmere::cli::ScanOptions options =
        dunmere::cli::ParseOptions({"--cluster", "stored", root});
    EXPECT_TRUE(options.allocationAsStored);
    EXPECT_EQ(options.clusterSize, 512);
    EXPECT_FALSE(dunmere::cli::ParseOptions({"--cluster", "4096", root}).allocationAsStored);
    {
        std::ofstream out(root + "/data.bin", std::ios::binary);
        out << std::string(5000, 'd');
    }
    struct stat status {};
    ASSERT_EQ(::stat((root + "/data.bin").c_str(), &status), 0);
    const Result result = Run("--quiet --format tsv --cluster stored " + Quote(root));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.out.find("Cluster size: \tas stored\n"), std::string::npos) << result.out;
    const std::size_t line = result.out.find("\ndata.bin\t");
    ASSERT_NE(line, std::string::npos) << result.out;
    std::vector<std::string> cells;
    std::istringstream row(result.out.substr(line + 1, result.out.find('\n', line + 1) - line - 1));
    for (std::string cell; std::getline(row, cell, '\t');) {
        cells.push_back(cell);
    }
    ASSERT_GE(cells.size(), 7u);
    const double stored = static_cast<double>(status.st_blocks) * 512;
    EXPECT_EQ(cells[4], "5 KB");
    EXPECT_EQ(cells[5], platform::FormatNumber(stored / 1024, "###,##0 KB"));
    EXPECT_EQ(cells[6],
              platform::FormatNumber((stored > 5000 ? stored - 5000 : 0) / 1024, "###,##0.00 KB"));
}

// The scan history from the command line: --history records, --list-history lists, --compare
// prints what changed since a snapshot (every depth) or a saved report (one level).
TEST_F(DunmereScanTest, HistoryRecordsListsAndCompares) {
    File("keep.txt", 2048, 1600000000);
    File("docs/grow.txt", 1024, 1600000000);
    File("docs/deep/gone.txt", 4096, 1600000000);
    const std::string data = root + "-data";
    const std::string scan = "XDG_DATA_HOME=" + Quote(data) + " " + DUNMERE_SCAN_BINARY;
    const Result first = RunCommand(scan + " --history --format tsv " + Quote(root));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("# report\n"), std::string::npos) << "the report is printed as usual";
    const std::string recorded = "dunmere-scan: snapshot recorded in ";
    ASSERT_EQ(first.err.rfind(recorded, 0), 0u) << first.err;
    const std::string snapshot =
        first.err.substr(recorded.size(), first.err.size() - recorded.size() - 1);
    EXPECT_EQ(snapshot.rfind(data + "/dunmere-analyst/history/", 0), 0u) << snapshot;
    const std::string report = root + "-report.xml";
    ASSERT_EQ(Run("--quiet --save " + Quote(report) + " " + Quote(root)).status, 0);

    File("docs/grow.txt", 3072, 1600000000);
    File("new.txt", 10240, 1600000000);
    fs::remove(root + "/docs/deep/gone.txt");

    const Result listed = RunCommand(scan + " --list-history --format tsv " + Quote(root));
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(Lines(listed.out).size(), 2u) << listed.out;
    EXPECT_NE(listed.out.find("\t7168\t2\t3\t" + snapshot + "\n"), std::string::npos) << listed.out;

    const Result changes =
        RunCommand(scan + " --quiet --format tsv --compare " + Quote(snapshot) + " " + Quote(root));
    ASSERT_EQ(changes.status, 0) << changes.err;
    EXPECT_EQ(changes.out,
              "# total\n"
              "7168\t15360\t8192\n"
              "# changes\n"
              "Change\tKind\tPath\tOld size\tNew size\tFrom\n"
              "10240\tnew\tnew.txt\t0\t10240\t\n"
              "-4096\tshrunk\tdocs/deep/\t4096\t0\t\n"
              "-4096\tremoved\tdocs/deep/gone.txt\t4096\t0\t\n"
              "-2048\tshrunk\tdocs/\t5120\t3072\t\n"
              "2048\tgrown\tdocs/grow.txt\t1024\t3072\t\n");
    // No history of the user's was written for a --compare alone.
    EXPECT_EQ(Lines(RunCommand(scan + " --list-history --format tsv " + Quote(root)).out).size(),
              2u);

    const Result oneLevel = RunCommand(scan + " --quiet --format tsv --compare " + Quote(snapshot) +
                                       " --depth 1 " + Quote(root));
    EXPECT_EQ(oneLevel.out.find("docs/grow.txt"), std::string::npos) << oneLevel.out;
    EXPECT_NE(oneLevel.out.find("\tdocs/\t"), std::string::npos) << oneLevel.out;

    const Result fromReport =
        RunCommand(scan + " --quiet --format tsv --compare " + Quote(report) + " " + Quote(root));
    ASSERT_EQ(fromReport.status, 0) << fromReport.err;
    EXPECT_NE(fromReport.out.find("10240\tnew\t" + root + "/new.txt\t0\t10240\t\n"),
              std::string::npos)
        << fromReport.out;
    EXPECT_NE(fromReport.out.find("-2048\tshrunk\t" + root + "/docs/\t5120\t3072\t\n"),
              std::string::npos)
        << fromReport.out;

    // A damaged snapshot is named and nothing is scanned; another folder's is refused.
    const std::string damaged = root + "-damaged.dsnap";
    std::ofstream(damaged, std::ios::binary) << ReadAll(snapshot).substr(0, 40);
    const Result refused = RunCommand(scan + " --compare " + Quote(damaged) + " " + Quote(root));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("error 321"), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find(damaged), std::string::npos) << refused.err;
    const Result other =
        RunCommand(scan + " --compare " + Quote(snapshot) + " " + Quote(root + "/docs"));
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("is a snapshot of " + root + ", not of " + root + "/docs"),
              std::string::npos)
        << other.err;
    EXPECT_EQ(Run("--type '*.txt' --history " + Quote(root)).status, 2);
    EXPECT_EQ(Run("--depth 2 " + Quote(root)).status, 2);
    fs::remove_all(data);
    fs::remove(report);
    fs::remove(damaged);
}

TEST_F(DunmereScanTest, UsageErrorsExitWithTwoAndOneLine) {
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
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_EQ(result.err.rfind("dunmere-scan: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(Run(notAFolder).status, 2);
}

TEST_F(DunmereScanTest, HelpPrintsTheSynopsisAndScansNothing) {
    for (const std::string& arguments :
         std::vector<std::string>{"--help", "-h", "--format tsv --help " + Quote(root)}) {
        const Result result = Run(arguments);
        EXPECT_EQ(result.status, 0) << arguments;
        EXPECT_EQ(result.err, "") << arguments;
        EXPECT_EQ(Lines(result.out).size(), 1u) << result.out;
        EXPECT_EQ(result.out.rfind("usage: dunmere-scan [", 0), 0u) << result.out;
    }
}

TEST_F(DunmereScanTest, SaveThenLoadPrintsTheSameReport) {
    File("a.txt", 513, 1600000000);
    File("sub/b.md", 1, 1600000100);
    const std::string report = root + "/../report.xml";
    const Result scanned = Run("--format tsv --quiet --save " + Quote(report) + " " + Quote(root));
    ASSERT_EQ(scanned.status, 0) << scanned.err;
    const std::string bytes = ReadAll(report);
    EXPECT_EQ(bytes.rfind("<grid>\r\n<node>\t<filename>", 0), 0u);
    EXPECT_TRUE(bytes.ends_with("</node>\t\r\n</grid>\r\n"));

    const Result loaded = Run("--format tsv --load " + Quote(report));
    ASSERT_EQ(loaded.status, 0) << loaded.err;
    // Alt Name comes back padded to 14 characters (blanks at the ends of cells survive), and the
    // fourth folder label as a load writes it.
    std::string expected = scanned.out;
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"\ta.txt\t", "\ta.txt         \t"},
             {"\tsub\t", "\tsub           \t"},
             {"Allocated size: ", "Allocated space: "}}) {
        const std::size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(loaded.out, expected);
}

TEST_F(DunmereScanTest, LoadAndSaveErrorsExitWithOne) {
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"--load " + Quote(root + "/missing.xml"), "error 53 (LoadFileToGrid): File not found\n"},
        {"--load " + Quote(root + "/empty.xml"),
         "error 0x8004000D (Lattamer): Unable to Parse Empty Data\n"},
        {"--quiet --save " + Quote(root + "/no/such/r.xml") + " " + Quote(root),
         "error 76 (SaveGridToFile): Path not found: " + root + "/no/such/r.xml"},
    };
    std::ofstream(root + "/empty.xml").flush();
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
    }
    EXPECT_EQ(Run("--load " + Quote(root + "/empty.xml") + " " + Quote(root)).status, 2);
}

TEST_F(DunmereScanTest, SearchOptionsReachTheReport) {
    File("a/same", 10, 1600000000);
    File("Same", 20, 1600000000);
    File("b/same", 3000, 1700000000);
    File("b/note.TXT", 2048, 1700000000);
    File("a/Same", 1, 1700000000);
    File("fresh", 100, std::time(nullptr) - 1);  // changed today: within the last day and month
    File("CAF\xC3\x89.txt", 100, 1700000000);
    // The names of the report's rows (first cell of each line between the titles and "# drive").
    auto listed = [](const std::string& out) {
        std::vector<std::string> rows;
        std::istringstream in(out);
        std::string line;
        std::getline(in, line);
        std::getline(in, line);
        while (std::getline(in, line) && line != "# drive") {
            rows.push_back(line.substr(0, line.find('\t')));
        }
        return rows;
    };
    const platform::CivilTime at = platform::ToCivil(platform::FromUnixTime(1600000000));
    char until[32];
    std::snprintf(until, sizeof until, "%04d-%02d-%02dT%02d:%02d:%02d", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    const struct {
        std::string options;
        std::vector<std::string> rows;
    } cases[] = {
        {"--type '*.txt'", {"CAF\xC3\x89.txt", "note.TXT"}},
        {"--type 'caf\xC3\xA9*'", {"CAF\xC3\x89.txt"}},  // every letter ignores case
        {"--size 2 --at-least", {"same"}},               // strictly above 2048 bytes: b/same only
        {"--size 0.01 --at-most", {"Same", "same"}},     // below 10.24 bytes
        {"--date modified --between 2000-01-01 " + std::string(until), {"Same", "same"}},
        {"--duplicates", {"Same", "Same", "same", "same"}},
        {"--date modified --last-days 1", {"fresh"}},
        {"--date modified --last-months 1", {"fresh"}},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.options + " --format tsv " + Quote(root));
        EXPECT_EQ(result.status, 0) << c.options << result.err;
        std::vector<std::string> rows = listed(result.out);
        if (c.options.find("duplicates") == std::string::npos) {
            std::sort(rows.begin(), rows.end());
        }
        EXPECT_EQ(rows, c.rows) << c.options;
    }
}

TEST_F(DunmereScanTest, SearchOptionUsageErrors) {
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--size 10", "--size needs --at-least or --at-most"},
        {"--percent 5", "--percent needs --at-least or --at-most"},
        {"--size ten --at-least", "--size takes a number of 0 or more, not 'ten'"},
        {"--percent -1 --at-most", "--percent takes a number of 0 or more"},
        {"--at-least", "--at-least and --at-most go with --size or --percent"},
        {"--date modified", "--date needs --last-days N, --last-months N or --between FROM TO"},
        {"--date changed --last-days 3", "--date takes created, accessed or modified"},
        {"--date created --last-days x", "--last-days takes a whole number from 0 to 32767"},
        {"--date created --last-months 40000", "--last-months takes a whole number"},
        {"--date created --between 2024-02-30 2024-03-01", "not '2024-02-30'"},
        {"--date created --between 2024-01-01 2024-03-01T25:00:00", "not '2024-03-01T25:00:00'"},
        {"--last-days 3", "go with --date"},
        {"--date created --between '2024-01- 1' 2024-03-01", "not '2024-01- 1'"},
        {"--date created --between 2024-1-01 2024-03-01", "not '2024-1-01'"},
        {"--date created --between +024-01-01 2024-03-01", "not '+024-01-01'"},
        {"--date created --between 2024-03-02 2024-03-01",
         "--between takes FROM before TO, not '2024-03-02' after '2024-03-01'"},
        {"--date created --between 2024-03-01T00:00:01 2024-03-01", "FROM before TO"},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments + " " + Quote(root));
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST_F(DunmereScanTest, SortAndNavigationStepsRunAfterTheScanInTheirOrder) {
    // Sizes that sort differently as text (999 KB, 1,024 KB), and times that do (10/1/2020 before
    // 9/1/2020 as text).
    File("a.dat", 4096, 1598918400);         // 2020-09-01
    File("b.dat", 999 * 1024, 1601510400);   // 2020-10-01
    File("c.dat", 1024 * 1024, 1577750400);  // 2019-12-31
    File("sub/x.dat", 5, 1600000000);
    fs::create_directories(root + "/sub/inner");
    const timespec subTime[2] = {{1609459200, 0}, {1609459200, 0}};  // 2021-01-01
    ::utimensat(AT_FDCWD, (root + "/sub").c_str(), subTime, 0);
    // Name and parent of each row of a tsv report, in the table's order.
    auto listed = [](const std::string& out) {
        std::vector<std::string> rows;
        const std::vector<std::string> lines = Lines(out);
        for (std::size_t i = 2; i < lines.size() && lines[i] != "# drive"; ++i) {
            std::vector<std::string> cells;
            std::istringstream cellsIn(lines[i]);
            for (std::string cell; std::getline(cellsIn, cell, '\t');) {
                cells.push_back(cell);
            }
            rows.push_back(cells.at(0) + " in " + cells.at(9));
        }
        return rows;
    };
    const std::string top = fs::path(root).parent_path().string();
    const std::string sub = root + "/sub";
    const std::vector<std::string> plainRows = {"a.dat in " + root, "b.dat in " + root,
                                                "c.dat in " + root, "sub in " + root};
    const struct {
        std::string steps;
        std::vector<std::string> rows;
        bool ordered;              // false: files stand in the order the file system lists them
        std::string refusal = "";  // why a --drill could not be done
    } cases[] = {
        {"", plainRows, false},
        {"--sort 5",  // largest first, as numbers
         {"c.dat in " + root, "b.dat in " + root, "a.dat in " + root, "sub in " + root},
         true},
        {"--sort 5 --sort 5",
         {"sub in " + root, "a.dat in " + root, "b.dat in " + root, "c.dat in " + root},
         true},
        {"--sort 13",  // newest first, as times
         {"sub in " + root, "b.dat in " + root, "a.dat in " + root, "c.dat in " + root},
         true},
        {"--sort 5 --sort 13",  // one direction for the table: ascending now
         {"c.dat in " + root, "a.dat in " + root, "b.dat in " + root, "sub in " + root},
         true},
        {"--drill sub --sort 1", {"x.dat in " + sub, "inner in " + sub}, true},
        {"--drill sub --go-up --drill sub", {"x.dat in " + sub, "inner in " + sub}, true},
        // A file row, or no row of that name: nothing to enter, and the run says so.
        {"--drill a.dat", plainRows, false,
         "--drill a.dat: refused, that row is a file, not a folder"},
        {"--drill nosuch --drill SUB", plainRows, false,
         "--drill nosuch: the report has no folder row of that name"},
    };
    for (const auto& c : cases) {
        const Result result = Run("--format tsv --quiet " + c.steps + " " + Quote(root));
        EXPECT_EQ(result.status, c.refusal.empty() ? 0 : 1) << c.steps << result.err;
        EXPECT_EQ(result.err, c.refusal.empty() ? "" : "dunmere-scan: " + c.refusal + "\n")
            << c.steps;
        std::vector<std::string> rows = listed(result.out);
        if (!c.ordered) {
            std::sort(rows.begin(), rows.end());
        }
        EXPECT_EQ(rows, c.rows) << c.steps;
    }

    // Down and up again gives the plain report back; up from the scanned folder reports its parent.
    // The drive's used and free space move with whatever else runs on the machine.
    auto steady = [](const std::string& out) {
        std::string kept;
        for (const std::string& line : Lines(out)) {
            if (line.rfind("Used space: ", 0) != 0 && line.rfind("Free space: ", 0) != 0) {
                kept += line + "\n";
            }
        }
        return kept;
    };
    const Result plain = Run("--format tsv --quiet " + Quote(root));
    EXPECT_EQ(steady(Run("--format tsv --quiet --drill sub --go-up " + Quote(root)).out),
              steady(plain.out));
    const Result up = Run("--format tsv --quiet --go-up " + Quote(root));
    EXPECT_EQ(up.status, 0) << up.err;
    EXPECT_EQ(up.err, "");  // no question below the root
    const std::vector<std::string> upRows = listed(up.out);
    EXPECT_NE(std::find(upRows.begin(), upRows.end(), "tree in " + top), upRows.end()) << up.out;
    EXPECT_NE(up.out.find("\nFolder: " + fs::path(top).filename().string() + "\n"),
              std::string::npos);

    // A saved report: going up works from its rows, drilling down is refused with the message.
    const std::string report = top + "/nav.xml";
    ASSERT_EQ(Run("--quiet --drill sub --save " + Quote(report) + " " + Quote(root)).status, 0);
    const Result loaded = Run("--format tsv --load " + Quote(report));
    const Result refused = Run("--format tsv --drill inner --load " + Quote(report));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, loaded.out);
    EXPECT_EQ(refused.err,
              "Dunmere Analyst: Drill down data is not available. Please select the desired "
              "folder and rescan.\n"
              "dunmere-scan: --drill inner: refused, the report was loaded from a file\n");
    const Result upFromFile = Run("--format tsv --quiet --go-up --load " + Quote(report));
    EXPECT_EQ(upFromFile.status, 0) << upFromFile.err;
    EXPECT_EQ(steady(upFromFile.out), steady(plain.out));
}

TEST_F(DunmereScanTest, StepUsageErrors) {
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--sort 0", "--sort takes a report column from 1 to 14, not '0'"},
        {"--sort 15", "--sort takes a report column from 1 to 14, not '15'"},
        {"--sort -1", "--sort takes a report column from 1 to 14, not '-1'"},
        {"--sort 2.5", "not '2.5'"},
        {"--sort ''", "not ''"},
        {"--sort size", "not 'size'"},
        {"--sort", "--sort needs a value"},
        {"--drill", "--drill needs a value"},
        {"--go-up --sort 1 --sort 99", "not '99'"},
    };
    for (const auto& c : cases) {
        const bool last = c.arguments == "--sort" || c.arguments == "--drill";
        const Result result =
            Run(last ? Quote(root) + " " + c.arguments : c.arguments + " " + Quote(root));
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

TEST(ScanOptionsTest, StepsKeepTheirOrder) {
    using Kind = dunmere::cli::ReportStep::Kind;
    const dunmere::cli::ScanOptions options = dunmere::cli::ParseOptions(
        {"--sort", "5", "--drill", "a b", "/", "--go-up", "--sort", "14", "--drill", "-x"});
    const std::vector<dunmere::cli::ReportStep> expected = {
        {Kind::Sort, 5, ""},  {Kind::DrillDown, 0, "a b"}, {Kind::GoUp, 0, ""},
        {Kind::Sort, 14, ""}, {Kind::DrillDown, 0, "-x"},
    };
    EXPECT_EQ(options.reportSteps, expected);
    EXPECT_EQ(options.folder, "/");
    EXPECT_TRUE(dunmere::cli::ParseOptions({"/"}).reportSteps.empty());
}

TEST(ScanOptionsTest, SearchSettingsInTheControlsUnits) {
    using dunmere::cli::ParseOptions;
    const auto size = ParseOptions({"--size", "1.5", "--at-least", "/"});
    EXPECT_EQ(size.searchType, 3);
    EXPECT_EQ(size.fileSize, 1536);
    EXPECT_EQ(size.sizeBound, 1);
    const auto percent = ParseOptions({"--percent", "2.5", "--at-most", "/"});
    EXPECT_EQ(percent.searchType, 2);
    EXPECT_EQ(percent.fileSizePercent, 2.5);
    EXPECT_EQ(percent.sizeBound, -1);
    const auto months = ParseOptions({"--date", "accessed", "--last-months", "3", "/"});
    EXPECT_EQ(months.searchType, 4);
    EXPECT_EQ(months.fileDateType, 1);
    EXPECT_EQ(months.fileDateParam, 0);
    EXPECT_EQ(months.fileDateValue, 3);
    const auto between =
        ParseOptions({"--date", "modified", "--between", "2024-06-03", "2024-06-10T13:30:00", "/"});
    EXPECT_EQ(between.fileDateType, 2);
    EXPECT_EQ(between.fileDateParam, 2);
    EXPECT_EQ(between.fromFileDate, platform::FromCivil({2024, 6, 3, 0, 0, 0}));
    EXPECT_EQ(between.toFileDate, platform::FromCivil({2024, 6, 10, 13, 30, 0}));
    const auto type = ParseOptions({"--type", "*.TXT", "/"});
    EXPECT_EQ(type.searchType, 1);
    EXPECT_EQ(type.fileExtension, "*.TXT");
    EXPECT_EQ(ParseOptions({"--duplicates", "/"}).searchType, 5);
}

TEST(ScanOptionsTest, OptionsAndFolderForms) {
    const std::string cwd = fs::current_path().string();
    const dunmere::cli::ScanOptions options =
        dunmere::cli::ParseOptions({"--quiet", "--format", "tsv", "--cluster", "32768", "/"});
    EXPECT_TRUE(options.quiet);
    EXPECT_EQ(options.format, dunmere::cli::OutputFormat::Tsv);
    EXPECT_EQ(options.clusterSize, 32768);
    EXPECT_EQ(options.folder, "/");
    EXPECT_EQ(options.searchType, 0);
    EXPECT_EQ(dunmere::cli::AbsoluteFolder("/tmp//x/./y/"), "/tmp/x/y");
    EXPECT_EQ(dunmere::cli::AbsoluteFolder("."), cwd);
    EXPECT_EQ(dunmere::cli::AbsoluteFolder("/"), "/");
    EXPECT_EQ(dunmere::cli::ParseOptions({"--", "/"}).folder, "/");
    EXPECT_EQ(options.threads, 0);
    EXPECT_EQ(dunmere::cli::ParseOptions({"--threads", "1", "/"}).threads, 1);
    EXPECT_EQ(dunmere::cli::ParseOptions({"--threads", "16", "/"}).threads, 16);
    for (const char* bad : {"0", "-2", "x", "", "4x", "257"}) {
        EXPECT_THROW(dunmere::cli::ParseOptions({"--threads", bad, "/"}), dunmere::cli::UsageError)
            << bad;
    }
}

// The read-ahead changes nothing that is printed: every search gives the same tsv with one thread
// and with four, also where folders cannot be read.
TEST_F(DunmereScanTest, EverySearchPrintsTheSameTsvWithOneThreadAndWithFour) {
    for (int a = 0; a < 6; ++a) {
        for (int b = 0; b < 4; ++b) {
            const std::string folder = "w" + std::to_string(a) + "/x" + std::to_string(b);
            File(folder + "/notes.txt", a * 1000 + b, a % 2 ? 1500000000 : 1700000000);
            File(folder + "/data.bin", 4000 + a, 1700000000);
        }
    }
    std::string chain = "deep";
    for (int level = 0; level < 40; ++level) {
        chain += "/l" + std::to_string(level);
        File(chain + "/f.txt", level, 1600000000);
    }
    File("locked/inside.txt", 10, 1700000000);
    ::symlink("w1", (root + "/link").c_str());
    fs::permissions(fs::path(root).parent_path(), fs::perms::all, fs::perm_options::add);
    ::chown(fs::path(root).parent_path().c_str(), 65534, 65534);
    ::chown(root.c_str(), 65534, 65534);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ::lchown(entry.path().c_str(), 65534, 65534);
    }
    ::chmod((root + "/locked").c_str(), 0);
    const std::string asUser =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command =
        asUser + std::string(DUNMERE_SCAN_BINARY) + " --format tsv --quiet ";
    // Free space moves with whatever else the machine does.
    auto steady = [](const std::string& out) {
        std::string kept;
        for (const std::string& line : Lines(out)) {
            if (line.find("Free") == std::string::npos && line.find("Used") == std::string::npos) {
                kept += line + "\n";
            }
        }
        return kept;
    };
    RunCommand(command + Quote(root));  // folders' access times settle
    for (const char* search :
         {"--everything", "--type '*.txt'", "--type '*.*'", "--size 2 --at-least",
          "--size 2 --at-most", "--percent 0.0000001 --at-least",
          "--date modified --between 2023-01-01 2024-01-01", "--duplicates"}) {
        const Result one = RunCommand(command + search + " --threads 1 " + Quote(root));
        const Result four = RunCommand(command + search + " --threads 4 " + Quote(root));
        EXPECT_EQ(one.status, 1) << search << one.err;
        EXPECT_NE(one.err.find(root + "/locked: Permission denied"), std::string::npos) << one.err;
        EXPECT_EQ(steady(four.out), steady(one.out)) << search;
        EXPECT_EQ(four.err, one.err) << search;
        EXPECT_EQ(four.status, one.status) << search;
    }
}

std::string PdfText(const std::string& pdf) {
    std::string text;
    if (FILE* pipe = ::popen(("pdftotext -layout " + Quote(pdf) + " - 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return text;
}

TEST_F(DunmereScanTest, PdfPrintsTheReportOfACompletedScanOrLoad) {
    File("alpha.txt", 2048, 1600000000);
    File("sub/beta.md", 1, 1600000100);
    const std::string pdf = root + "/../scan.pdf";
    const std::string report = root + "/../report.xml";
    const Result scanned =
        Run("--quiet --save " + Quote(report) + " --pdf " + Quote(pdf) + " " + Quote(root));
    ASSERT_EQ(scanned.status, 0) << scanned.err;
    EXPECT_EQ(scanned.err, "");
    std::string text = PdfText(pdf);
    EXPECT_EQ(text.rfind("Scan Analysis Report - " + root + "\n", 0), 0u) << text;
    EXPECT_NE(text.find("alpha.txt"), std::string::npos);
    EXPECT_NE(text.find("File Folder"), std::string::npos);
    EXPECT_NE(text.find("Page 1 | Analysis brought to you by Dunmere Analyst."), std::string::npos);

    // A loaded report prints as well, titled with the folder it records.
    fs::remove(pdf);
    ASSERT_EQ(Run("--quiet --load " + Quote(report) + " --pdf " + Quote(pdf)).status, 0);
    text = PdfText(pdf);
    EXPECT_EQ(text.rfind("Scan Analysis Report - " + root + "\n", 0), 0u) << text;

    // A load that fails prints nothing; a PDF that cannot be written is an error after the report.
    fs::remove(pdf);
    EXPECT_EQ(Run("--load " + Quote(root + "/missing.xml") + " --pdf " + Quote(pdf)).status, 1);
    EXPECT_FALSE(fs::exists(pdf));
    const Result unwritable =
        Run("--quiet --pdf " + Quote(root + "/no/such/r.pdf") + " " + Quote(root));
    EXPECT_EQ(unwritable.status, 1);
    EXPECT_NE(unwritable.out.find("alpha.txt"), std::string::npos);
    EXPECT_EQ(unwritable.err.rfind("error 482 (PrintReport): ", 0), 0u) << unwritable.err;
}

// --pdf writes a new file beside its target and replaces only a regular file: a link to a device
// or a FIFO is refused without a write or a wait, and an existing PDF is replaced whole.
TEST_F(DunmereScanTest, PdfReplacesOnlyARegularFile) {
    File("alpha.txt", 2048, 1600000000);
    const std::string work = fs::path(root).parent_path().string();
    fs::create_symlink("/dev/null", work + "/device.pdf");
    ASSERT_EQ(::mkfifo((work + "/fifo.pdf").c_str(), 0644), 0);
    for (const std::string& target : {std::string("/dev/null"), work + "/fifo.pdf"}) {
        const std::string file = target == "/dev/null" ? work + "/device.pdf" : target;
        const Result result = Run("--quiet --pdf " + Quote(file) + " " + Quote(root));
        EXPECT_EQ(result.status, 1) << file;
        EXPECT_EQ(result.err, "error 482 (PrintReport): Printer error: cannot write " + file +
                                  ": " + target + " is not a regular file and is left as it is\n")
            << file;
    }
    EXPECT_TRUE(fs::is_fifo(work + "/fifo.pdf"));
    std::ofstream(work + "/old.pdf") << "old";
    ASSERT_EQ(Run("--quiet --pdf " + Quote(work + "/old.pdf") + " " + Quote(root)).status, 0);
    EXPECT_NE(PdfText(work + "/old.pdf").find("alpha.txt"), std::string::npos);
}

}  // namespace

// ---- robustness: hostile names, unreadable folders, what --save may replace ----------------

TEST_F(DunmereScanTest, NamesCannotBreakTheOutputOrReachTheTerminal) {
    File("tab\there", 1, 1600000000);
    File("line\n# drive\nforged", 1, 1600000000);
    File("back\\slash\r", 1, 1600000000);
    File("esc\x1b[31mred", 1, 1600000000);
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
        EXPECT_EQ(std::count(lines[i].begin(), lines[i].end(), '\t'), 13) << lines[i];
        names.push_back(lines[i].substr(0, lines[i].find('\t')));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"back\\\\slash\\r",
                                               "c1\xC2\x9B"
                                               "2J",
                                               "esc\x1b[31mred", "line\\n# drive\\nforged",
                                               "tab\\there"}));

    const Result text = Run("--quiet " + Quote(root));
    ASSERT_EQ(text.status, 0) << text.err;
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
    for (int i = 0; i < 7; ++i) {
        File("locked" + std::to_string(i) + "/inside", 4096, 1600000000);
    }
    fs::permissions(fs::path(root).parent_path(), fs::perms::all, fs::perm_options::add);
    ::chown(fs::path(root).parent_path().c_str(), 65534, 65534);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ::chown(entry.path().c_str(), 65534, 65534);
    }
    ::chown(root.c_str(), 65534, 65534);
    for (int i = 0; i < 7; ++i) {
        ::chmod((root + "/locked" + std::to_string(i)).c_str(), 0);
    }
    const std::string asUser =
        ::geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string command = std::string(DUNMERE_SCAN_BINARY);
    const Result result = RunCommand(asUser + command + " --format tsv --quiet " + Quote(root));
    EXPECT_EQ(result.status, 1);
    const std::vector<std::string> lines = Lines(result.out);
    // The whole report: every row has its share, the total counts what could be read.
    for (const std::string& line : lines) {
        if (line.rfind("locked", 0) == 0) {
            EXPECT_NE(line.find("\t0 KB\t"), std::string::npos) << line;
            EXPECT_NE(line.find("0.00%"), std::string::npos) << line;
        }
        if (line.rfind("open\t", 0) == 0) {
            EXPECT_NE(line.find("\t100.00%\t"), std::string::npos) << line;
        }
    }
    EXPECT_NE(result.out.find("Total size: \t2.00 KB\n"), std::string::npos) << result.out;
    const std::vector<std::string> warning = Lines(result.err);
    ASSERT_EQ(warning.size(), 7u) << result.err;
    EXPECT_EQ(warning[0],
              "dunmere-scan: warning: 7 folders could not be read and counted as empty:");
    EXPECT_EQ(warning[1].rfind("  " + root + "/locked", 0), 0u) << warning[1];
    EXPECT_TRUE(warning[1].ends_with(": Permission denied")) << warning[1];
    EXPECT_EQ(warning[6], "  ... and 2 more");
}

TEST_F(DunmereScanTest, SaveFollowsLinksAndLeavesSpecialFilesAlone) {
    File("a", 1, 1600000000);
    const std::string work = fs::path(root).parent_path().string();
    std::ofstream(work + "/real.xml") << "old";
    fs::create_symlink("real.xml", work + "/link.xml");
    ASSERT_EQ(::mkfifo((work + "/fifo.xml").c_str(), 0644), 0);
    fs::create_directory(work + "/folder.xml");

    Result result = Run("--quiet --save " + Quote(work + "/link.xml") + " " + Quote(root));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(fs::is_symlink(work + "/link.xml"));
    EXPECT_EQ(ReadAll(work + "/real.xml").rfind("<grid>\r\n<node>", 0), 0u);

    for (const char* target : {"/fifo.xml", "/folder.xml"}) {
        result = Run("--quiet --save " + Quote(work + target) + " " + Quote(root));
        EXPECT_EQ(result.status, 1) << target;
        EXPECT_NE(result.err.find("error 75 (SaveGridToFile): Path/File access error: "),
                  std::string::npos)
            << result.err;
    }
    EXPECT_TRUE(fs::is_fifo(work + "/fifo.xml"));
    EXPECT_TRUE(fs::is_directory(work + "/folder.xml"));

    // A long legal name saves (the temporary name is short).
    const std::string longName = work + "/" + std::string(250, 'r');
    EXPECT_EQ(Run("--quiet --save " + Quote(longName) + " " + Quote(root)).status, 0);
    EXPECT_TRUE(fs::is_regular_file(longName));
}

// --save leaves a report the user may not write as it is (a shell redirect is refused too).
TEST_F(DunmereScanTest, SaveRefusesAReadOnlyReport) {
    File("a", 1, 1600000000);
    const std::string work = fs::path(root).parent_path().string();
    const std::string report = work + "/locked.xml";
    std::ofstream(report) << "old";
    ::chmod(report.c_str(), 0444);
    dunmere::testing::GiveToOrdinaryUser(work);
    dunmere::testing::AsOrdinaryUser([&] {
        const Result result = Run("--quiet --save " + Quote(report) + " " + Quote(root));
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("error 75 (SaveGridToFile): Path/File access error: " + report +
                                  " is read-only for you and is left as it is"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(ReadAll(report), "old");
    });
}

TEST_F(DunmereScanTest, OnlyACompletedReportIsSaved) {
    File("a", 1, 1600000000);
    const std::string report = fs::path(root).parent_path().string() + "/keep.xml";
    std::ofstream(report) << "a good report";
    const Result result = Run("--quiet --format tsv --drill nothing-here --save " + Quote(report) +
                              " " + Quote(root));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(ReadAll(report), "a good report");
    EXPECT_EQ(result.err,
              "dunmere-scan: --drill nothing-here: the report has no folder row of that name\n"
              "dunmere-scan: " +
                  report + " was not saved: the report did not complete\n");
    EXPECT_NE(result.out.find("# report\n"), std::string::npos) << "the report is still printed";

    const Result file = Run("--quiet --drill a " + Quote(root));
    EXPECT_EQ(file.status, 1);
    EXPECT_NE(file.err.find("--drill a: refused, that row is a file, not a folder"),
              std::string::npos);
}

TEST_F(DunmereScanTest, LoadUsageErrorsAndRefusals) {
    File("a", 1, 1600000000);
    const std::string report = fs::path(root).parent_path().string() + "/r.xml";
    ASSERT_EQ(Run("--quiet --save " + Quote(report) + " " + Quote(root)).status, 0);
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--load " + Quote(report) + " --load " + Quote(report), "--load is given once"},
        {"--type '*.txt' --load " + Quote(report), "--type chooses a search, and --load"},
        {"--load " + Quote(report) + " --duplicates", "--duplicates chooses a search"},
        {"--load " + Quote(report) + " --date created --last-days 3", "--date chooses a search"},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    const Result device = Run("--load /dev/zero");
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err.rfind("error 75 (LoadFileToGrid): ", 0), 0u) << device.err;
    std::ofstream(root + "/page.xml") << "<html><body>hello</body></html>";
    const Result page = Run("--load " + Quote(root + "/page.xml"));
    EXPECT_EQ(page.status, 1);
    EXPECT_EQ(page.err.rfind("error 321 (LoadFileToGrid): Invalid file format", 0), 0u) << page.err;
    EXPECT_EQ(page.out, "");
}

TEST(ReportPrinterTest, CellsAreEscapedForTsvAndMadeVisibleForPeople) {
    struct Case {
        std::string text;
        std::string tsv;
        std::string visible;
    };
    const Case cases[] = {
        {"plain name.txt", "plain name.txt", "plain name.txt"},
        {"a\tb", "a\\tb", "a\\tb"},
        {"a\nb\r", "a\\nb\\r", "a\\nb\\r"},
        {"back\\slash", "back\\\\slash", "back\\\\slash"},
        {"\x1b[2J", "\x1b[2J", "\\e[2J"},
        {std::string("nul\0x", 5), std::string("nul\0x", 5), "nul\\x00x"},
        {"\x7f\x01", "\x7f\x01", "\\x7f\\x01"},
        {"\xC2\x9B", "\xC2\x9B", "\\u009b"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dunmere::cli::TsvCell(c.text), c.tsv) << c.text;
        EXPECT_EQ(dunmere::cli::VisibleText(c.text), c.visible) << c.text;
    }
}

TEST(ReportPrinterTest, EveryByteAtEveryPlaceOfACellIsEscapedAsItShouldBe) {
    // Cells are checked for escapes several bytes at a time: each byte value at each place of
    // cells of 1 to 40 bytes, among plain letters, against the rule spelled out byte by byte.
    auto expected = [](std::string_view text) {
        std::string cell;
        for (const char c : text) {
            switch (c) {
                case '\\':
                    cell += "\\\\";
                    break;
                case '\t':
                    cell += "\\t";
                    break;
                case '\r':
                    cell += "\\r";
                    break;
                case '\n':
                    cell += "\\n";
                    break;
                default:
                    cell.push_back(c);
            }
        }
        return cell;
    };
    for (std::size_t size = 1; size <= 40; ++size) {
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t at = 0; at < size; ++at) {
                std::string text(size, 'a');
                text[at] = static_cast<char>(byte);
                ASSERT_EQ(dunmere::cli::TsvCell(text), expected(text))
                    << "size " << size << ", byte " << byte << " at " << at;
            }
        }
    }
    // Two escapes, the second in the last bytes.
    EXPECT_EQ(dunmere::cli::TsvCell("0123456789\tabcdef\\"), "0123456789\\tabcdef\\\\");
    EXPECT_EQ(dunmere::cli::TsvCell(""), "");
}
