// dunmere-scan's searches and report steps end to end: each search option reaching the report,
// their usage errors, and the sort, drill-down and go-up steps run after the scan in their order.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/tests/support/ScanRunner.h"
#include "platform/Formats.h"

namespace {

namespace fs = std::filesystem;
using dunmere::testing::Quote;
using Result = dunmere::testing::RunResult;

// Runs the scanner binary on small trees built under root and checks how its options shape the
// printed report. Most tests are tables of command lines with the rows or the message each must
// give, run through one loop. The tsv output is cut down to its row cells by a local helper before
// comparing, and rows are sorted first where their order is not part of the promise. Usage errors
// must end with status 2, one line on stderr and nothing on stdout, while a step refused after the
// scan ends with 1 and still prints the report.
class DunmereScanTest : public dunmere::testing::ScanRunnerTest {};

TEST_F(DunmereScanTest, SearchOptionsReachTheReport) {
    // The names repeat in two spellings and across folders while the sizes and times differ, so
    // each search below picks out its own subset. The files lie in subfolders too, and a search
    // lists what it finds there in one flat table.
    File("a/same", 10, 1600000000);
    File("Same", 20, 1600000000);
    File("b/same", 3000, 1700000000);
    File("b/note.TXT", 2048, 1700000000);
    File("a/Same", 1, 1700000000);
    File("fresh", 100, std::time(nullptr) - 1);  // changed today: within the last day and month
    // UTF-8 for a capital E with acute accent. The pattern below uses the small letter, \xC3\xA9,
    // so ignoring case for ASCII letters alone would not match it.
    File("CAF\xC3\x89.txt", 100, 1700000000);
    // The names of the report's rows (first cell of each line between the titles and "# drive").
    auto listed = [](const std::string& out) {
        std::vector<std::string> rows;
        std::istringstream in(out);
        std::string line;
        // These two reads skip the section mark and the column titles, so titles are not taken for
        // a row.
        std::getline(in, line);
        std::getline(in, line);
        while (std::getline(in, line) && line != "# drive") {
            rows.push_back(line.substr(0, line.find('\t')));
        }
        return rows;
    };
    // The upper limit is the exact time of two of the files, written through the platform's own
    // conversion. Both must be listed, which shows that --between includes its end.
    const platform::CivilTime at = platform::ToCivil(platform::FromUnixTime(1600000000));
    char until[32];
    std::snprintf(until, sizeof until, "%04d-%02d-%02dT%02d:%02d:%02d", at.year, at.month, at.day,
                  at.hour, at.minute, at.second);
    // Expected rows are in byte order, capitals first, to match the sort in the loop. For --size
    // 0.01 the limit is 0.01 * 1024 = 10.24 bytes, which lets in a/same with 10 and a/Same with 1.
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
        // Duplicates are compared in the order printed, because equal names standing together is
        // part of the result. Both files called Same differ in size, 20 and 1, so the name is what
        // makes them duplicates.
        if (c.options.find("duplicates") == std::string::npos) {
            std::sort(rows.begin(), rows.end());
        }
        EXPECT_EQ(rows, c.rows) << c.options;
    }
}

TEST_F(DunmereScanTest, SearchOptionUsageErrors) {
    // The date cases cover a day that does not exist, an hour past 23, and a blank, a missing
    // digit or a plus sign that a lenient number parser would take. The last case shows that a
    // plain date means its midnight: 2024-03-01T00:00:01 is one second after 2024-03-01, so FROM
    // is not before TO.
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
        // An empty stdout shows that the command line is refused before any report is printed.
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
    // Access time, then modification time. It is set after the last entry in sub is made, since
    // creating an entry updates the folder's own modification time.
    const timespec subTime[2] = {{1609459200, 0}, {1609459200, 0}};  // 2021-01-01
    ::utimensat(AT_FDCWD, (root + "/sub").c_str(), subTime, 0);
    // Name and parent of each row of a tsv report, in the table's order.
    auto listed = [](const std::string& out) {
        std::vector<std::string> rows;
        const std::vector<std::string> lines = Lines(out);
        // Starts after the section mark and the titles. The bounds test ends the loop even if the
        // drive section is absent.
        for (std::size_t i = 2; i < lines.size() && lines[i] != "# drive"; ++i) {
            std::vector<std::string> cells;
            std::istringstream cellsIn(lines[i]);
            for (std::string cell; std::getline(cellsIn, cell, '\t');) {
                cells.push_back(cell);
            }
            // The checked at() turns a row with too few cells into a test failure instead of a
            // read past the end.
            rows.push_back(cells.at(0) + " in " + cells.at(9));
        }
        return rows;
    };
    const std::string top = fs::path(root).parent_path().string();
    const std::string sub = root + "/sub";
    const std::vector<std::string> plainRows = {"a.dat in " + root, "b.dat in " + root,
                                                "c.dat in " + root, "sub in " + root};
    // The first sort is descending and each further one flips the table's direction, even on
    // another column: --sort 5 --sort 13 gives oldest first, from c.dat in 2019 to sub in 2021.
    // After --drill nosuch, the stderr check allows no second message and the rows are still those
    // of root, so the steps stop at the first refusal.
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
        // A refused step changes the status to 1, but the rows are checked all the same: the
        // report printed is the one reached before the refusal.
        EXPECT_EQ(result.status, c.refusal.empty() ? 0 : 1) << c.steps << result.err;
        EXPECT_EQ(result.err, c.refusal.empty() ? "" : "dunmere-scan: " + c.refusal + "\n")
            << c.steps;
        std::vector<std::string> rows = listed(result.out);
        if (!c.ordered) {
            // The expected rows of unordered cases are listed by name, so sorting removes the file
            // system's order from the comparison.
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
    // Only the presence of the scanned folder's row is checked, because its parent may hold other
    // entries as well.
    EXPECT_NE(std::find(upRows.begin(), upRows.end(), "tree in " + top), upRows.end()) << up.out;
    EXPECT_NE(up.out.find("\nFolder: " + fs::path(top).filename().string() + "\n"),
              std::string::npos);

    // A saved report: going up works from its rows, drilling down is refused with the message.
    const std::string report = top + "/nav.xml";
    // Saved after entering sub, so the file's rows are x.dat and inner, and going up from it must
    // lead to root.
    ASSERT_EQ(Run("--quiet --drill sub --save " + Quote(report) + " " + Quote(root)).status, 0);
    const Result loaded = Run("--format tsv --load " + Quote(report));
    // The saved report does have a folder row called inner, so the refusal is due to the report
    // coming from a file and not to an unknown name. Stdout must equal that of a plain load.
    const Result refused = Run("--format tsv --drill inner --load " + Quote(report));
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, loaded.out);
    EXPECT_EQ(refused.err,
              "Dunmere Analyst: Drill down data is not available. Please select the desired "
              "folder and rescan.\n"
              "dunmere-scan: --drill inner: refused, the report was loaded from a file\n");
    const Result upFromFile = Run("--format tsv --quiet --go-up --load " + Quote(report));
    EXPECT_EQ(upFromFile.status, 0) << upFromFile.err;
    // Going up from the file has to match a direct scan of root, except for the drive figures that
    // steady() leaves out.
    EXPECT_EQ(steady(upFromFile.out), steady(plain.out));
}

TEST_F(DunmereScanTest, StepUsageErrors) {
    // Columns run from 1 to 14, so 0 and 15 test the values just outside. The quoted '' reaches
    // the program as an empty argument, and -1 has to be taken as the value of --sort, not as
    // another option. In the last case two valid steps come first, yet nothing is printed, so all
    // steps are checked before any output.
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
        // These two options must end the command line. With the folder after them, its path would
        // be taken as their value and the missing value would never be reported.
        const bool last = c.arguments == "--sort" || c.arguments == "--drill";
        const Result result =
            Run(last ? Quote(root) + " " + c.arguments : c.arguments + " " + Quote(root));
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(Lines(result.err).size(), 1u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
}

}  // namespace
