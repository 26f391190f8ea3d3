// dunmere-scan's scan scope (--one-file-system / -x, --exclude PATTERN, repeatable): the parser,
// its usage errors, a scan that leaves the excluded names out of the report and its totals; and
// the progress line's counters fitted to the terminal's width.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ProgressLine.h"
#include "cli/ScanOptions.h"
#include "platform/Formats.h"
#include "platform/tests/support/TempTree.h"

namespace {

TEST(ScanScopeOptionTest, OneFileSystemAndRepeatedExcludes) {
    const dunmere::cli::ScanOptions none = dunmere::cli::ParseOptions({"/"});
    EXPECT_FALSE(none.oneFileSystem);
    EXPECT_TRUE(none.excluded.empty());
    for (const char* option : {"--one-file-system", "-x"}) {
        EXPECT_TRUE(dunmere::cli::ParseOptions({option, "/"}).oneFileSystem) << option;
    }
    // The patterns gather in the order given even with the folder among them. "[._]*" has its
    // closing bracket, so the pattern check lets it through.
    const dunmere::cli::ScanOptions options = dunmere::cli::ParseOptions(
        {"--exclude", "*.o", "/", "--exclude", "node_modules", "--exclude", "[._]*"});
    EXPECT_EQ(options.excluded, (std::vector<std::string>{"*.o", "node_modules", "[._]*"}));
    EXPECT_EQ(options.folder, "/");
}

TEST(ScanScopeOptionTest, UnusablePatternsAreUsageErrorsThatSayWhy) {
    const struct {
        const char* pattern;
        const char* message;
    } cases[] = {
        {"", "--exclude '': an empty pattern matches no name"},
        {"src/*.o", "--exclude 'src/*.o': a pattern is matched against names, which hold no \"/\""},
        {"[abc", "--exclude '[abc': \"[\" without its closing \"]\""},
        {"x\\", "--exclude 'x\\': \"\\\" at the end of the pattern escapes nothing"},
    };
    // The message is compared as well as the type, so the error is caught by hand. A pattern that
    // raises nothing is recorded as a failure without ending the loop, and the remaining patterns
    // are still tried.
    for (const auto& c : cases) {
        try {
            dunmere::cli::ParseOptions({"--exclude", c.pattern, "/"});
            ADD_FAILURE() << "no usage error for '" << c.pattern << "'";
        } catch (const dunmere::cli::UsageError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
    // As the last word, --exclude has no value to take.
    EXPECT_THROW(dunmere::cli::ParseOptions({"/", "--exclude"}), dunmere::cli::UsageError);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The status stays -1 for a run that did not exit by itself, such as one ended by a signal, so it
// cannot be mistaken for an exit code.
struct Result {
    int status = -1;
    std::string out;
    std::string err;
};

// The arguments reach the shell as they are, so callers must quote patterns themselves. Input
// comes from /dev/null, which keeps the program from waiting on a terminal. Each run overwrites
// the same two files in the work folder, so they are read back before returning.
Result RunScan(const dunmere::testing::TempTree& work, const std::string& arguments) {
    const std::string command = std::string(DUNMERE_SCAN_BINARY) + " " + arguments + " >" +
                                work.Path("out") + " 2>" + work.Path("err") + " </dev/null";
    // std::system returns a wait status, not the exit code; the macros below take the code out of
    // it.
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadAll(work.Path("out")),
            ReadAll(work.Path("err"))};
}

// The report rows' names (first cell) and the folder table's counts of a tsv output.
struct Printed {
    std::vector<std::string> names;
    std::string folders;
    std::string files;
};

Printed ReadTsv(const std::string& out) {
    Printed printed;
    std::istringstream in(out);
    std::string section;
    for (std::string line; std::getline(in, line);) {
        // A line starting with "# " opens a section, and the rows after it are read by that
        // section's rules until the next such line.
        if (line.rfind("# ", 0) == 0) {
            section = line;
            continue;
        }
        // In a line without a tab, find gives npos: the first cell is then the whole line, and
        // npos + 1 wraps to 0, so the value is the whole line too.
        const std::string first = line.substr(0, line.find('\t'));
        const std::string value = line.substr(line.find('\t') + 1);
        // The row starting with "Name" holds the column titles and is no entry of the report.
        if (section == "# report" && first != "Name") {
            printed.names.push_back(first);
        } else if (section == "# folder" && first == "Folder count: ") {
            printed.folders = value;
        } else if (section == "# folder" && first == "File count: ") {
            printed.files = value;
        }
    }
    return printed;
}

TEST(ScanScopeOptionTest, ExcludedNamesAreLeftOutOfTheReportAndItsTotals) {
    dunmere::testing::TempTree work("dunmere-scope");
    work.File("tree/keep.txt", 10);
    work.File("tree/a.o", 20);
    work.File("tree/build/out", 30);
    work.File("tree/src/main.c", 40);
    work.File("tree/src/main.o", 50);
    const std::string root = work.Path("tree");

    const Result all = RunScan(work, "--format tsv --quiet " + root);
    ASSERT_EQ(all.status, 0) << all.err;
    const Printed everything = ReadTsv(all.out);
    // The report lists only the top level of the tree: keep.txt, a.o, build and src. The file
    // count goes through all levels and reaches 5.
    EXPECT_EQ(everything.names.size(), 4u);
    EXPECT_EQ(everything.files, "5");

    // The single quotes keep the shell from expanding *.o before the program sees it.
    const Result scoped =
        RunScan(work, "--format tsv --quiet --exclude '*.o' --exclude build -x " + root);
    ASSERT_EQ(scoped.status, 0) << scoped.err;
    const Printed left = ReadTsv(scoped.out);
    // a.o and build are gone from the top level, and build takes its file "out" with it. Below src
    // only main.c counts, which leaves 2 files and 1 folder; the scanned root itself is not
    // counted as a folder.
    EXPECT_EQ(left.names, (std::vector<std::string>{"keep.txt", "src"}));
    EXPECT_EQ(left.folders, "1");
    EXPECT_EQ(left.files, "2");

    // A usage error ends with status 2 and nothing on standard output. Only the start of the error
    // text is compared, so what follows the opening parenthesis is left open.
    const Result bad = RunScan(work, "--exclude '[a-' " + root);
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err.rfind("dunmere-scan: --exclude '[a-': \"[\" without its closing \"]\" (", 0),
              0u)
        << bad.err;
}

TEST(ProgressLineTest, CountersFirstThenAsMuchOfTheStatusAsFits) {
    // The expected text has a comma in 3,456 and a point in 1.50, so the conventions are fixed
    // before anything is formatted.
    platform::SetConventions(platform::UsEnglishConventions());
    quillet::ScanProgressSnapshot progress;
    progress.folders = 12;
    progress.files = 3456;
    progress.bytes = 1536;
    progress.elapsed = std::chrono::milliseconds(61000);
    const std::string counters = "12 folders, 3,456 files, 1.50 KiB counted, 1:01 elapsed";
    const std::string status = "Scanning: /home/user/music";
    // One column of the width always stays free, and " | " takes 3. The status has 26 characters,
    // so it needs 3 + 26 + 1 columns after the counters to appear whole. With one less, 25 remain:
    // "..." and the last 22 characters. With 3 + 8, 7 remain: "..." and "usic". With 3 + 5, only
    // one character would follow the dots, so the status is dropped along with its separator.
    struct {
        std::size_t width;
        std::string line;
    } const cases[] = {
        {200, counters + " | " + status},
        {counters.size() + 3 + status.size() + 1, counters + " | " + status},
        {counters.size() + 3 + status.size(), counters + " | ...ning: /home/user/music"},
        {counters.size() + 3 + 8, counters + " | ...usic"},
        {counters.size() + 3 + 5, counters},  // no room for a useful part
        {20, counters},                       // the counters are never cut
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dunmere::cli::ProgressLine(progress, status, c.width), c.line) << c.width;
    }
    EXPECT_EQ(dunmere::cli::ProgressLine(progress, "", 200), counters);
    // Characters, not bytes, are fitted: "é" is one column.
    EXPECT_EQ(dunmere::cli::ProgressLine(progress, "Scanning: /é/ü/ö", counters.size() + 3 + 8),
              counters + " | .../ü/ö");
}

}  // namespace
