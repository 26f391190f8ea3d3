// dunmere-scan --export against the tools that read what it writes, on the same tree: ncdu reads
// our JSON export as it reads its own export of the tree (every entry, name and field), gdu shows
// the same top-level sizes from both (an unreadable folder and excluded names too), mounts are
// crossed or marked as ncdu does, and the QDirStat cache file holds the lines qdirstat-cache-writer
// writes. A tool that is not installed skips its test (scripts/setup installs them all).
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "cli/ExportCommand.h"
#include "cli/tests/support/NcduJsonEntries.h"
#include "cli/tests/support/ScanRunner.h"
#include "platform/Host.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/RecordingHost.h"

namespace {

using dunmere::testing::NcduJsonEntries;
using dunmere::testing::Quote;
using dunmere::testing::ReadAll;

bool Installed(const std::string& tool) {
    return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The names that are hard for a format: a line end, a tab, a quote, a backslash, control bytes,
// bytes that are not UTF-8, and the longest name a file system takes.
const std::vector<std::string> kOddNames = {"new\nline",
                                            "tab\there",
                                            "quote\"d",
                                            "back\\slash",
                                            std::string("ctl\x01\x1f\x7f", 6),
                                            "not\xff\xfeutf8",
                                            "caf\xe9",
                                            std::string(255, 'L'),
                                            "percent%20 and blank"};

// The cache file's lines without the header, blank lines and comments (but those that name a
// folder that could not be opened), sorted.
std::vector<std::string> CacheLines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& line : dunmere::testing::Lines(text)) {
        if (!line.empty() && (line[0] != '#' || line.rfind("# Can't open ", 0) == 0) &&
            line[0] != '[') {
            lines.push_back(line);
        }
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

class ExportTest : public dunmere::testing::ScanRunnerTest {
  protected:
    std::string Work() const { return root.substr(0, root.rfind('/')); }

    // The tree every test exports: odd names, hard links inside a folder and across folders, a
    // sparse file, a link, a FIFO, an empty folder, a folder with an odd name.
    void MakeTree() {
        for (std::size_t i = 0; i < kOddNames.size(); ++i) {
            File(kOddNames[i], i + 1, 1700000000);
        }
        File("sub/a.txt", 5000, 1700000100);
        File("sub/deeper/b.bin", 70000, 1700000200);
        ASSERT_EQ(::link((root + "/sub/a.txt").c_str(), (root + "/sub/a-again.txt").c_str()), 0);
        ASSERT_EQ(::link((root + "/sub/a.txt").c_str(), (root + "/sub/deeper/a-far.txt").c_str()),
                  0);
        File("sparse.img", 1, 1700000300);
        std::filesystem::resize_file(root + "/sparse.img", 50 * 1024 * 1024);
        std::filesystem::create_directories(root + "/empty");
        std::filesystem::create_directories(root + "/odd\ndir\xff");
        File("odd\ndir\xff/inside", 12, 1700000400);
        std::filesystem::create_symlink("sub/a.txt", root + "/link");
        ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0644), 0);
    }

    // The entries ncdu reads from an export, through its own export of what it read.
    std::vector<std::string> NcduReads(const std::string& file) {
        const auto run = RunCommand("ncdu --ignore-config -f " + Quote(file) + " -o -");
        EXPECT_EQ(run.status, 0) << run.err;
        NcduJsonEntries entries(run.out, {});
        std::vector<std::string> lines = entries.Read();
        EXPECT_TRUE(entries.error.empty()) << entries.error;
        return lines;
    }

    // gdu's view of an export: the top-level items with their sizes (disk usage, then apparent
    // sizes), sorted.
    std::vector<std::string> GduShows(const std::string& file) {
        std::vector<std::string> shown;
        for (const std::string flags : {"", " -a"}) {
            const auto run = RunCommand("gdu -n -p --no-prefix" + flags + " -f " + Quote(file));
            EXPECT_EQ(run.status, 0) << run.err;
            std::vector<std::string> lines = Lines(run.out);
            std::sort(lines.begin(), lines.end());
            shown.insert(shown.end(), lines.begin(), lines.end());
        }
        return shown;
    }

    // Ours and ncdu's exports of the tree, with the same scan options.
    void ExportBoth(const std::string& options, const std::string& ours,
                    const std::string& theirs) {
        const auto scan =
            Run("--quiet " + options + " --export " + Quote(ours) + " " + Quote(root));
        EXPECT_TRUE(scan.status == 0 || scan.status == 1) << scan.err;
        EXPECT_EQ(scan.err.find("was not written"), std::string::npos) << scan.err;
        const auto ncdu = RunCommand("ncdu --ignore-config -0 " + options + " -o " + Quote(theirs) +
                                     " " + Quote(root));
        EXPECT_EQ(ncdu.status, 0) << ncdu.err;
    }
};

TEST_F(ExportTest, NcduReadsOurExportAsItsOwnOfTheSameTree) {
    if (!Installed("ncdu")) {
        GTEST_SKIP() << "ncdu is not installed";
    }
    MakeTree();
    File("left-out/x.tmp", 3, 1700000000);
    File("keep.tmp", 3, 1700000000);
    File("locked/secret", 4, 1700000000);
    ASSERT_EQ(::chmod((root + "/locked").c_str(), 0), 0);
    dunmere::testing::GiveToOrdinaryUser(Work());
    // As an ordinary user, so the locked folder cannot be read.
    dunmere::testing::AsOrdinaryUser([&] {
        const std::string ours = Work() + "/ours.json";
        const std::string theirs = Work() + "/theirs.json";
        ExportBoth("--exclude '*.tmp'", ours, theirs);
        const std::vector<std::string> read = NcduReads(ours);
        // ncdu's scan gives an excluded name the device 0, which means nothing: left out.
        std::vector<std::string> expected = NcduReads(theirs);
        for (std::string& line : expected) {
            if (const auto at = line.find(" dev=0 excluded="); at != std::string::npos) {
                line.erase(at, 6);
            }
        }
        EXPECT_EQ(read, expected);
        if (Installed("gdu")) {
            EXPECT_EQ(GduShows(ours), GduShows(theirs));
        }
        // What the comparison stands on is there.
        const auto has = [&read](const std::string& line) {
            return std::find(read.begin(), read.end(), line) != read.end();
        };
        EXPECT_TRUE(has("D ./locked asize=4096 dsize=4096 read_error=true"));
        EXPECT_TRUE(has("F ./keep.tmp excluded=\"pattern\""));
        EXPECT_TRUE(has("F ./pipe notreg=true"));
        EXPECT_TRUE(std::any_of(read.begin(), read.end(), [](const std::string& line) {
            return line.find("F ./sub/deeper/a-far.txt asize=5000") == 0 &&
                   line.find(" hlnkc=true ino=") != std::string::npos &&
                   line.find(" nlink=3") != std::string::npos;
        }));
        // Every odd name comes back byte for byte.
        for (const std::string& name : kOddNames) {
            EXPECT_TRUE(std::any_of(read.begin(), read.end(),
                                    [&name](const std::string& line) {
                                        return line.rfind("F ./" + name + " ", 0) == 0;
                                    }))
                << "lost: " << name;
        }
        EXPECT_TRUE(has("F ./odd\ndir\xff/inside asize=12 dsize=4096"));
    });
    ::chmod((root + "/locked").c_str(), 0755);
}

TEST_F(ExportTest, GduShowsTheSameTopLevelSizesAsFromNcdusExport) {
    if (!Installed("ncdu") || !Installed("gdu")) {
        GTEST_SKIP() << "ncdu or gdu is not installed";
    }
    MakeTree();
    File("keep.tmp", 3, 1700000000);
    const std::string ours = Work() + "/ours.json";
    const std::string theirs = Work() + "/theirs.json";
    ExportBoth("--exclude '*.tmp'", ours, theirs);
    const std::vector<std::string> shown = GduShows(ours);
    EXPECT_EQ(shown, GduShows(theirs));
    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [](const std::string& line) {
        return line.size() > 5 && line.substr(line.size() - 5) == " /sub";
    }));
}

// A mount below the scanned folder is crossed with its device told, or (--one-file-system) marked
// as another file system and not entered, as ncdu does with -x.
TEST_F(ExportTest, AMountIsCrossedOrMarkedAsNcduDoes) {
    if (!Installed("ncdu")) {
        GTEST_SKIP() << "ncdu is not installed";
    }
    if (!dunmere::testing::RunningAsRoot()) {
        GTEST_SKIP() << "mounting a tmpfs below the tree needs root";
    }
    File("here.txt", 10, 1700000000);
    std::filesystem::create_directories(root + "/mounted");
    if (::mount("none", (root + "/mounted").c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "no tmpfs could be mounted here (" << std::strerror(errno) << ")";
    }
    // Unmounted however the test ends, so the tree can be removed.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{root + "/mounted"};
    File("mounted/there.txt", 20, 1700000000);
    for (const std::string options : {"", "-x"}) {
        SCOPED_TRACE(options);
        const std::string ours = Work() + "/ours" + options + ".json";
        const std::string theirs = Work() + "/theirs" + options + ".json";
        ExportBoth(options, ours, theirs);
        std::vector<std::string> read = NcduReads(ours);
        // ncdu 1.18 writes "othfs" for a file system not crossed, and reads it back as
        // "pattern"; ours says "otherfs", which it reads as the other file system it is.
        std::vector<std::string> expected = NcduReads(theirs);
        for (std::string& line : expected) {
            if (const auto at = line.find("excluded=\"pattern\"");
                line.rfind("D ./mounted", 0) == 0 && at != std::string::npos) {
                line.replace(at, 18, "excluded=\"othfs\"");
            }
        }
        EXPECT_EQ(read, expected);
        const bool crossed = options.empty();
        EXPECT_EQ(std::any_of(read.begin(), read.end(),
                              [](const std::string& line) {
                                  return line.rfind("F ./mounted/there.txt", 0) == 0;
                              }),
                  crossed);
        // The cache writer crosses a mount with -m only.
        if (Installed("qdirstat-cache-writer")) {
            const std::string cache = Work() + "/ours" + options + ".cache";
            const std::string written = Work() + "/theirs" + options + ".cache";
            EXPECT_EQ(
                Run("--quiet " + options + " --export " + Quote(cache) + " " + Quote(root)).status,
                0);
            const auto writer =
                RunCommand("qdirstat-cache-writer " + std::string(crossed ? "-m " : "") +
                           Quote(root) + " " + Quote(written));
            EXPECT_EQ(writer.status, 0) << writer.err;
            EXPECT_EQ(CacheLines(ReadAll(cache)), CacheLines(ReadAll(written)));
        }
    }
}

TEST_F(ExportTest, TheCacheFileHoldsTheLinesOfTheCacheWriter) {
    if (!Installed("qdirstat-cache-writer")) {
        GTEST_SKIP() << "qdirstat-cache-writer (Debian's qdirstat) is not installed";
    }
    MakeTree();
    File("locked/secret", 4, 1700000000);
    ASSERT_EQ(::chmod((root + "/locked").c_str(), 0), 0);
    dunmere::testing::GiveToOrdinaryUser(Work());
    const std::string ours = Work() + "/ours.cache";
    const std::string theirs = Work() + "/theirs.cache";
    // As an ordinary user, so the locked folder cannot be read.
    dunmere::testing::AsOrdinaryUser([&] {
        const auto scan = Run("--quiet --export " + Quote(ours) + " " + Quote(root));
        EXPECT_EQ(scan.status, 1) << scan.err;  // a folder could not be read
        const auto writer =
            RunCommand("qdirstat-cache-writer " + Quote(root) + " " + Quote(theirs));
        EXPECT_EQ(writer.status, 0) << writer.err;
    });
    ::chmod((root + "/locked").c_str(), 0755);
    const std::string text = ReadAll(ours);
    EXPECT_EQ(text.rfind("[qdirstat 1.0 cache file]\n", 0), 0u);
    const std::vector<std::string> lines = CacheLines(text);
    EXPECT_EQ(lines, CacheLines(ReadAll(theirs)));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "F\tnew%0Aline\t1\t0x6553f100"), lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("FIFO\tpipe\t0\t0x", 0) == 0;
    }));
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "# Can't open " + root + "/locked: Permission denied"),
              lines.end());
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("F\tsparse.img\t52428800\t0x", 0) == 0 &&
               line.find("\tblocks: ") != std::string::npos;
    }));

    // Compressed, the same file.
    const std::string packed = Work() + "/ours.cache.gz";
    dunmere::testing::AsOrdinaryUser([&] {
        ASSERT_EQ(::chmod((root + "/locked").c_str(), 0), 0);
        EXPECT_EQ(Run("--quiet --export " + Quote(packed) + " " + Quote(root)).status, 1);
        const auto unpacked = RunCommand("gzip -dc " + Quote(packed));
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
        EXPECT_EQ(unpacked.out, text);
        ::chmod((root + "/locked").c_str(), 0755);
    });
}

TEST_F(ExportTest, AnExportThatCannotBeWrittenIsSaidAndTheReportStillPrints) {
    File("a.txt", 10, 1700000000);
    const std::string missing = Work() + "/no/such/folder/out.json";
    const auto run = Run("--format tsv --export " + Quote(missing) + " " + Quote(root));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("out.json"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("a.txt\t"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(missing));
}

// A cancelled scan leaves the file it would have replaced as it was and no temporary file beside
// it; the next scan that completes replaces it.
TEST_F(ExportTest, ACancelledScanWritesNoHalfExport) {
    File("a/b.txt", 10, 1700000000);
    File("c/d.txt", 20, 1700000000);
    const std::string folder = Work() + "/exports";
    std::filesystem::create_directories(folder);
    const std::string target = folder + "/scan.json";
    dunmere::testing::WriteBytes(target, "the export before");
    dunmere::testing::RecordingHost host;
    platform::SetHost(&host);
    quillet::ReportView view;
    view.BuildView();
    bool cancel = true;
    host.onEvents = [&] {
        if (cancel) {
            view.CancelScan(true);
        }
    };
    const auto scan = [&] { view.ExecuteScan(root); };
    const auto problem = dunmere::cli::ScanWithExport(view, target, scan);
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("scan.json was not written: the scan did not complete"),
              std::string::npos)
        << *problem;
    EXPECT_EQ(ReadAll(target), "the export before");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{"scan.json"});

    cancel = false;
    view.CancelScan(false);
    EXPECT_EQ(dunmere::cli::ScanWithExport(view, target, scan), std::nullopt);
    EXPECT_EQ(ReadAll(target).rfind("[1,2,{\"progname\":\"dunmere-scan\"", 0), 0u);
    platform::SetHost(nullptr);
}

TEST_F(ExportTest, ExportTakesTheFormatsItWritesAndOnlyWithAnEverythingScan) {
    for (const std::string& arguments : std::vector<std::string>{
             "--export out.txt " + Quote(root), "--type '*.txt' --export out.json " + Quote(root),
             "--export out.json --load report.xml"}) {
        const auto run = Run(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.err.find("--export"), std::string::npos) << run.err;
    }
}

}  // namespace
