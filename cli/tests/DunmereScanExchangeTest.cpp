// dunmere-scan and the files other tools write (ncdu/gdu JSON exports, QDirStat cache files):
// --load shows the everything report of the file's top folder, --drill and --go-up move inside
// the file's tree, every search runs over it, --history records it and --compare FILE FOLDER
// compares it with a scan; damaged files are refused with their reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/tests/support/ScanRunner.h"
#include "platform/tests/support/TempTree.h"

namespace {

using dunmere::testing::Quote;

// The numbers the first three tests expect are derived from the export written here, so changing a
// size, time or name in it moves totals, search results and differences.
class DunmereScanExchangeTest : public dunmere::testing::ScanRunnerTest {
  protected:
    // An export of a folder /srv/data that does not exist here.
    std::string WriteExport() {
        // The file goes next to the scanned root, not inside it; otherwise a scan of root would
        // count the export as one of its own files.
        const std::string path = Beside("data.json");
        dunmere::testing::WriteBytes(path,
                                     R"([1,2,{"progname":"ncdu","progver":"1.18"},
[{"name":"/srv/data","mtime":1600000000},
{"name":"notes.txt","asize":3000,"dsize":4096,"mtime":1600000000},
{"name":"photo.jpg","asize":200000,"dsize":200704,"mtime":1500000000},
[{"name":"docs","mtime":1600000000},
 {"name":"notes.txt","asize":1000,"dsize":4096,"mtime":1600000000},
 [{"name":"locked","read_error":true}]]]])");
        return path;
    }
    std::string Beside(const std::string& name) const {
        // This relies on root having no trailing slash: parent_path of "/a/b/" is "/a/b", which
        // would put the file inside the root.
        return (std::filesystem::path(root).parent_path() / name).string();
    }
    // The report rows' first cells (names) of tsv output.
    static std::vector<std::string> Names(const std::string& out) {
        std::vector<std::string> names;
        bool inReport = false;
        for (const std::string& line : Lines(out)) {
            if (line.rfind("# ", 0) == 0) {
                // Each "# " heading switches collecting on or off, so rows of sections other than
                // the report are left out.
                inReport = line == "# report";
                continue;
            }
            // The column heading line starts with "Name" and a tab and is no row.
            if (inReport && line.rfind("Name\t", 0) != 0) {
                names.push_back(line.substr(0, line.find('\t')));
            }
        }
        return names;
    }
};

TEST_F(DunmereScanExchangeTest, LoadShowsTheFilesTreeAndMovesInsideIt) {
    const std::string file = WriteExport();
    auto result = Run("--load " + Quote(file) + " --format tsv --quiet");
    // The folder the writer could not read is named, as a scan names one: status 1.
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("/srv/data/docs/locked: not read when the file was written"),
              std::string::npos)
        << result.err;
    // Just the top folder's direct entries are rows; the second notes.txt and locked lie inside
    // docs.
    EXPECT_EQ(Names(result.out), (std::vector<std::string>{"notes.txt", "photo.jpg", "docs"}));
    EXPECT_NE(result.out.find("Folder: data\n"), std::string::npos) << result.out;
    // The total includes the subfolder: 3000 + 200000 + 1000 = 204000 bytes, and 204000 / 1024 =
    // 199.22. It adds up asize, not dsize.
    EXPECT_NE(result.out.find("Total size: \t199.22 KB\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("Drive: File Folder (/srv/data)\n"), std::string::npos);
    result = Run("--load " + Quote(file) + " --drill docs --format tsv --quiet");
    // The unread folder still gets a row, though nothing is known of its contents.
    EXPECT_EQ(Names(result.out), (std::vector<std::string>{"notes.txt", "locked"}));
    EXPECT_NE(result.out.find("\t/srv/data/docs\t"), std::string::npos) << result.out;
    result = Run("--load " + Quote(file) + " --drill docs --go-up --format tsv --quiet");
    // Going up must give the same rows in the same order as the first load, showing that the drill
    // left the tree unchanged.
    EXPECT_EQ(Names(result.out), (std::vector<std::string>{"notes.txt", "photo.jpg", "docs"}));
    // Above the file's top folder there is nothing to show.
    result = Run("--load " + Quote(file) + " --go-up --format tsv --quiet");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("error 76 (GetFolder): Path not found: /srv (not in the loaded ncdu "
                              "JSON export of /srv/data)"),
              std::string::npos)
        << result.err;
}

TEST_F(DunmereScanExchangeTest, EverySearchRunsOverTheFilesTree) {
    const std::string file = WriteExport();
    // Both notes.txt files are dated September 2020 and photo.jpg July 2017, so the 2020 range
    // picks the two texts. photo.jpg is about 195 KB and the others stay under 3 KB, so the size
    // search finds it alone. The duplicates differ in size, 3000 and 1000 bytes, so they match by
    // name.
    const struct {
        std::string options;
        std::vector<std::string> names;
    } cases[] = {
        {"--type '*.txt'", {"notes.txt", "notes.txt"}},
        {"--size 100 --at-least", {"photo.jpg"}},
        {"--date modified --between 2020-01-01 2020-12-31", {"notes.txt", "notes.txt"}},
        {"--duplicates", {"notes.txt", "notes.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const auto result =
            Run("--load " + Quote(file) + " " + c.options + " --format tsv --quiet");
        EXPECT_EQ(Names(result.out), c.names) << result.err;
    }
}

TEST_F(DunmereScanExchangeTest, CompareAnExportWithAScanAndRecordItInTheHistory) {
    // Same path and size as in the export, while the next two files supply a grown and a new
    // entry.
    File("notes.txt", 3000, 1600000000);
    File("docs/notes.txt", 1500, 1600000000);
    File("docs/new.bin", 10, 1600000000);
    const std::string file = WriteExport();
    const auto result = Run("--compare " + Quote(file) + " " + Quote(root) + " --format tsv");
    EXPECT_EQ(result.status, 0) << result.err;
    // The columns are change, kind, path, old size and new size: 1500 - 1000 = 500. Paths are
    // relative to each top folder, which is what lets /srv/data be matched with the temporary
    // root.
    EXPECT_NE(result.out.find("500\tgrown\tdocs/notes.txt\t1000\t1500\t"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("10\tnew\tdocs/new.bin\t0\t10\t"), std::string::npos);
    // photo.jpg exists in the export alone, so its whole size counts as a loss.
    EXPECT_NE(result.out.find("-200000\tremoved\tphoto.jpg\t200000\t0\t"), std::string::npos);

    const std::string history = Beside("history");
    // XDG_DATA_HOME points the history into the test's own area, keeping the snapshot out of the
    // user's real one.
    const auto recorded =
        RunCommand("XDG_DATA_HOME=" + Quote(history) + " " + std::string(DUNMERE_SCAN_BINARY) +
                   " --load " + Quote(file) + " --history");
    EXPECT_NE(recorded.err.find("snapshot recorded in " + history), std::string::npos)
        << recorded.err;
}

// The report cells an export keeps (not the created and accessed times, nor the attributes, nor
// the share of the drive), each section's lines in order.
std::vector<std::string> KeptCells(const std::string& out) {
    std::vector<std::string> kept;
    std::string section;
    for (const std::string& line : dunmere::testing::Lines(out)) {
        if (line.rfind("# ", 0) == 0) {
            section = line;
            continue;
        }
        if (section == "# report") {
            std::vector<std::string> cells;
            std::size_t start = 0;
            // The loop has no condition, because the last cell has no tab after it: for "a", tab,
            // "b" the second search finds nothing, substr takes the rest of the line, and only
            // then does the loop break.
            for (std::size_t tab = line.find('\t');; tab = line.find('\t', start)) {
                cells.push_back(line.substr(start, tab - start));
                if (tab == std::string::npos) {
                    break;
                }
                start = tab + 1;
            }
            std::string row;
            // A missing column becomes "?", so a row that lost cells compares unequal instead of
            // reading past the end.
            for (const std::size_t column : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
                row += (column < cells.size() ? cells[column] : "?") + "|";
            }
            kept.push_back(row);
        } else if (section == "# folder" && line.rfind("% of drive", 0) != 0) {
            kept.push_back(line);
        }
    }
    return kept;
}

TEST_F(DunmereScanExchangeTest, WhatWeExportLoadsAsTheScanShowedIt) {
    // These names strain the escaping of the formats: control characters, quotes, backslashes,
    // percent signs, bytes that are not UTF-8, and 255 bytes, the usual limit for a file name on
    // Linux. The "\xff\xfe" literal is split from "bytes" because b is a hex digit and would be
    // read as part of the escape.
    for (const std::string& name :
         std::vector<std::string>{"new\nline", "tab\there", "q\"uote", "back\\slash", "sp ace%",
                                  "\xff\xfe"
                                  "bytes",
                                  std::string(255, 'n')}) {
        // Sizes follow the name's length, 600 bytes for the six characters of q"uote, while the
        // copies in sub have 7, so mixing up the two folders would show.
        File(name, name.size() * 100, 1600000000);
        File("sub/" + name, 7, 1600000000);
    }
    // Gives sub a folder of its own, so the drilled report has a nested total to get right: 7 * 7
    // + 700 = 749 bytes.
    File("sub/deep/own", 700, 1600000000);
    for (const char* file : {"round.json", "round.cache", "round.cache.gz"}) {
        SCOPED_TRACE(file);
        const std::string path = Beside(file);
        const auto scanned =
            Run("--export " + Quote(path) + " " + Quote(root) + " --format tsv --quiet");
        // Stops here on failure, since two runs that both printed nothing would compare equal
        // below.
        ASSERT_EQ(scanned.status, 0) << scanned.err;
        const auto loaded = Run("--load " + Quote(path) + " --format tsv --quiet");
        ASSERT_EQ(loaded.status, 0) << loaded.err;
        EXPECT_EQ(KeptCells(loaded.out), KeptCells(scanned.out));
        const auto drilled = Run("--load " + Quote(path) + " --drill sub --format tsv --quiet");
        // Drilling into the file is held against a direct scan of the same folder on disk.
        const auto drilledScan = Run(Quote(root + "/sub") + " --format tsv --quiet");
        EXPECT_EQ(KeptCells(drilled.out), KeptCells(drilledScan.out));
    }
}

TEST_F(DunmereScanExchangeTest, DamagedFilesAreRefusedWithTheirReason) {
    const std::string file = Beside("cut.json");
    // The text breaks off after the second name, before its closing brace. It is 41 bytes long,
    // which is the position the error message gives.
    dunmere::testing::WriteBytes(file, R"([1,2,{},[{"name":"/srv/data"},{"name":"a")");
    auto result = Run("--load " + Quote(file) + " --quiet");
    EXPECT_EQ(result.status, 1);
    // A failed load must leave standard output empty, so a script never takes a partial report for
    // a real one.
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("error 321 (LoadExchangeFile): Invalid file format: " + file +
                              " is no ncdu JSON export this program reads (it ends inside an "
                              "entry, at byte 41)"),
              std::string::npos)
        << result.err;
    // Comparing reads the file on another path through the program, and must refuse it with the
    // same error before reporting differences.
    result = Run("--compare " + Quote(file) + " " + Quote(root) + " --quiet");
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("error 321 (LoadExchangeFile)"), std::string::npos) << result.err;
}

}  // namespace
