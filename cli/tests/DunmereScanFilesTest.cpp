// dunmere-scan and files end to end: saving and loading report files, what --save and --pdf may
// replace, the printed report as PDF, and the scan history (record, list, compare).
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/HistoryCommands.h"
#include "cli/ScanOptions.h"
#include "cli/tests/support/ScanRunner.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "reportview/core/ReportView.h"

namespace {

namespace fs = std::filesystem;
using dunmere::testing::Quote;
using dunmere::testing::ReadAll;
using Result = dunmere::testing::RunResult;

// Runs the scanner binary as its own process on a small tree under root, then checks the exit
// status, both output streams and the files left on disk. Reports and PDFs that should be written
// go beside root, not in it, because a later scan of root would count them. The tests rely on
// three statuses: 0 for a finished run, 1 for one that failed or refused a step, 2 for a command
// line turned down. ASSERT guards the steps whose results later steps read, and rfind(text, 0)
// compared with 0 is a prefix test.
class DunmereScanTest : public dunmere::testing::ScanRunnerTest {};

// Sets an environment variable for its own lifetime and puts back what was there, also when an
// assertion ends the test early.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : m_name(name) {
        if (const char* before = std::getenv(name)) {
            m_before = before;
        }
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (m_before) {
            ::setenv(m_name, m_before->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    const char* m_name;
    std::optional<std::string> m_before;
};

// The snapshot that a run with --history says it recorded; "" when it says none.
std::string RecordedSnapshot(const Result& run) {
    const std::string recorded = "dunmere-scan: snapshot recorded in ";
    if (run.err.rfind(recorded, 0) != 0 || run.err.back() != '\n') {
        return "";
    }
    return run.err.substr(recorded.size(), run.err.size() - recorded.size() - 1);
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
    const std::string snapshot = RecordedSnapshot(first);
    ASSERT_FALSE(snapshot.empty()) << first.err;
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

// A file of several hard links counts once in a snapshot, as in the report: under the name the
// walk meets first, so that new links are new with no bytes and the totals stay the report's.
TEST_F(DunmereScanTest, HardLinksCountOnceInSnapshots) {
    File("big.dat", 1000000, 1600000000);
    const std::string data = root + "-data";
    const std::string scan = "XDG_DATA_HOME=" + Quote(data) + " " + DUNMERE_SCAN_BINARY;
    const Result first = RunCommand(scan + " --history " + Quote(root));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string snapshot = RecordedSnapshot(first);
    ASSERT_FALSE(snapshot.empty()) << first.err;
    fs::create_directories(root + "/links");
    fs::create_hard_link(root + "/big.dat", root + "/links/one.dat");
    fs::create_hard_link(root + "/big.dat", root + "/links/two.dat");

    const Result changes =
        RunCommand(scan + " --quiet --format tsv --compare " + Quote(snapshot) + " " + Quote(root));
    ASSERT_EQ(changes.status, 0) << changes.err;
    EXPECT_EQ(changes.out,
              "# total\n"
              "1000000\t1000000\t0\n"
              "# changes\n"
              "Change\tKind\tPath\tOld size\tNew size\tFrom\n"
              "0\tnew\tlinks/\t0\t0\t\n"
              "0\tnew\tlinks/one.dat\t0\t0\t\n"
              "0\tnew\tlinks/two.dat\t0\t0\t\n");
    // The snapshot of the tree with its links totals what the report does.
    ASSERT_EQ(RunCommand(scan + " --quiet --history " + Quote(root)).status, 0);
    const Result listed = RunCommand(scan + " --list-history --format tsv " + Quote(root));
    ASSERT_EQ(Lines(listed.out).size(), 3u) << listed.out;
    EXPECT_NE(listed.out.find("\t1000000\t1\t3\t"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("\t3000000\t"), std::string::npos) << listed.out;
    fs::remove_all(data);
}

// --compare with a snapshot or report of another folder is refused before the scan, naming both
// folders: nothing is scanned and nothing recorded.
TEST_F(DunmereScanTest, CompareTargetOfAnotherFolderIsRefusedBeforeTheScan) {
    File("docs/a.txt", 100, 1600000000);
    File("b.txt", 200, 1600000000);
    const std::string data = root + "-data";
    const std::string scan = "XDG_DATA_HOME=" + Quote(data) + " " + DUNMERE_SCAN_BINARY;
    const Result first = RunCommand(scan + " --history " + Quote(root));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string snapshot = RecordedSnapshot(first);
    ASSERT_FALSE(snapshot.empty()) << first.err;
    const std::string report = root + "-report.xml";
    ASSERT_EQ(Run("--quiet --save " + Quote(report) + " " + Quote(root)).status, 0);
    const std::string docs = root + "/docs";
    const struct {
        std::string target;
        std::string refusal;
    } cases[] = {
        {snapshot, snapshot + " is a snapshot of " + root + ", not of " + docs + "\n"},
        {report, report + " is a report of " + root + ", not of " + docs + "\n"},
    };
    for (const auto& c : cases) {
        const Result refused =
            RunCommand(scan + " --history --compare " + Quote(c.target) + " " + Quote(docs));
        EXPECT_EQ(refused.status, 1) << c.target;
        EXPECT_EQ(refused.err, "dunmere-scan: " + c.refusal);
        EXPECT_EQ(refused.out, "");
        // The scan that would have recorded a snapshot of docs never ran.
        EXPECT_EQ(
            Lines(RunCommand(scan + " --list-history --format tsv " + Quote(docs)).out).size(), 1u);
    }
    // A row whose Parent cell is no absolute path lies in no folder: the report is refused
    // wherever that row lies among the others, the cell named.
    const std::string text = ReadAll(report);
    const std::string parent = "<parent>" + root + "</parent>";
    ASSERT_NE(text.find(parent), text.rfind(parent)) << text;
    for (const std::string stray : {"", "docs", "./"}) {
        for (const bool first : {true, false}) {
            std::string damaged = text;
            damaged.replace(first ? damaged.find(parent) : damaged.rfind(parent), parent.size(),
                            "<parent>" + stray + "</parent>");
            std::ofstream(report, std::ios::binary | std::ios::trunc) << damaged;
            const Result refused = Run("--quiet --compare " + Quote(report) + " " + Quote(docs));
            EXPECT_EQ(refused.status, 1) << stray << first;
            EXPECT_EQ(refused.err, "dunmere-scan: " + report + " is no report of " + docs +
                                       ": a row's Parent cell, \"" + stray +
                                       "\", is no absolute path\n")
                << first;
            EXPECT_EQ(refused.out, "") << stray << first;
        }
    }
    // Parent cells that end in "/" name the same folder: its rows are matched with the scan's.
    std::string slashed = text;
    for (std::size_t at = 0; (at = slashed.find(parent, at)) != std::string::npos;) {
        slashed.replace(at, parent.size(), "<parent>" + root + "//</parent>");
        at += parent.size();
    }
    std::ofstream(report, std::ios::binary | std::ios::trunc) << slashed;
    const Result slashedSame =
        Run("--quiet --format tsv --compare " + Quote(report) + " " + Quote(root));
    EXPECT_EQ(slashedSame.status, 0) << slashedSame.err;
    EXPECT_EQ(Lines(slashedSame.out).size(), 4u) << slashedSame.out;
    EXPECT_NE(slashedSame.out.find("\t0\n# changes"), std::string::npos) << slashedSame.out;
    // A search's report holds rows of folders below the one scanned: compared with the same
    // search of that folder, not of one below.
    const std::string searched = root + "-search.xml";
    File("docs/deep/c.txt", 300, 1600000000);
    ASSERT_EQ(Run("--quiet --type '*.txt' --save " + Quote(searched) + " " + Quote(root)).status,
              0);
    const Result same =
        Run("--quiet --type '*.txt' --compare " + Quote(searched) + " " + Quote(root));
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(Run("--quiet --type '*.txt' --compare " + Quote(searched) + " " + Quote(docs)).err,
              "dunmere-scan: " + searched + " is a report of " + root + ", not of " + docs + "\n");
    fs::remove_all(data);
    fs::remove(report);
    fs::remove(searched);
}

// --list-history reads every snapshot whole: one damaged past its header, or cut short, is named
// and not listed as one to compare with.
TEST_F(DunmereScanTest, ListHistoryNamesSnapshotsDamagedPastTheirHeader) {
    File("a.txt", 100, 1600000000);
    File("sub/b.txt", 200, 1600000000);
    const std::string data = root + "-data";
    const std::string scan = "XDG_DATA_HOME=" + Quote(data) + " " + DUNMERE_SCAN_BINARY;
    std::vector<std::string> snapshots;
    for (int i = 0; i < 3; ++i) {
        // Each one of another tree: one like the snapshot before it would replace that one.
        File("c.txt", 100 + static_cast<std::uint64_t>(i), 1600000000);
        const Result run = RunCommand(scan + " --history " + Quote(root));
        ASSERT_EQ(run.status, 0) << run.err;
        snapshots.push_back(RecordedSnapshot(run));
        ASSERT_FALSE(snapshots.back().empty()) << run.err;
    }
    const std::string cut = ReadAll(snapshots[0]);
    std::ofstream(snapshots[0], std::ios::binary | std::ios::trunc)
        << cut.substr(0, cut.size() - 3);
    std::string flipped = ReadAll(snapshots[1]);
    flipped[flipped.size() - 12] = static_cast<char>(flipped[flipped.size() - 12] ^ 0x10);
    std::ofstream(snapshots[1], std::ios::binary | std::ios::trunc) << flipped;

    const Result listed = RunCommand(scan + " --list-history --format tsv " + Quote(root));
    EXPECT_EQ(listed.status, 0);
    ASSERT_EQ(Lines(listed.out).size(), 2u) << listed.out;
    EXPECT_NE(listed.out.find(snapshots[2]), std::string::npos) << listed.out;
    for (int i = 0; i < 2; ++i) {
        EXPECT_NE(listed.err.find("dunmere-scan: skipped " + snapshots[i] + ": "),
                  std::string::npos)
            << listed.err;
    }
    fs::remove_all(data);
}

// A saved report's Size cell that is no size (below 0, beyond any file) counts as 0 and is
// named, never as a number it wraps to.
TEST_F(DunmereScanTest, CompareWithAReportOfImpossibleSizesCountsThemAsNothing) {
    File("a.txt", 10240, 1600000000);
    File("b.txt", 2048, 1600000000);
    const std::string report = root + "-report.xml";
    ASSERT_EQ(Run("--quiet --save " + Quote(report) + " " + Quote(root)).status, 0);
    std::string text = ReadAll(report);
    for (const char* size : {"<filesize>10 KB</filesize>", "<filesize>2 KB</filesize>"}) {
        ASSERT_NE(text.find(size), std::string::npos) << text;
    }
    for (const auto& [impossible, label] : std::vector<std::pair<std::string, std::string>>{
             {"-5000 KB", "below 0"}, {"18014398509481984 KB", "2^64 bytes"}}) {
        std::string damaged = text;
        const std::string sound = "<filesize>10 KB</filesize>";
        damaged.replace(damaged.find(sound), sound.size(),
                        "<filesize>" + impossible + "</filesize>");
        std::ofstream(report, std::ios::binary | std::ios::trunc) << damaged;
        const Result changes =
            Run("--quiet --format tsv --compare " + Quote(report) + " " + Quote(root));
        ASSERT_EQ(changes.status, 0) << label << ": " << changes.err;
        EXPECT_EQ(Lines(changes.out).at(1), "2048\t12288\t10240") << label << ": " << changes.out;
        EXPECT_NE(changes.out.find("10240\tgrown\t" + root + "/a.txt\t0\t10240\t\n"),
                  std::string::npos)
            << label << ": " << changes.out;
        EXPECT_NE(changes.err.find("1 row of " + report +
                                   " has a Size cell that is no size; counted as 0"),
                  std::string::npos)
            << label << ": " << changes.err;
    }
    fs::remove(report);
}

// A history folder that is not the user's own (a file, a link, writable by others) is refused with
// its reason: the report is printed, nothing is recorded and the status says the history failed.
TEST_F(DunmereScanTest, HistoryFolderNotTheUsersOwnIsRefused) {
    File("a.txt", 100, 1600000000);
    struct Case {
        const char* name;
        const char* make;  // a shell command run on $H, the history folder
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a file", "echo x > \"$H\"", "is not a folder"},
        {"a link", "mkdir -p \"$H.real\" && ln -s \"$H.real\" \"$H\"", "is a symbolic link"},
        {"writable by others", "mkdir -p \"$H\" && chmod 0777 \"$H\"",
         "can be written by other users"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string data = root + "-data" + std::to_string(++n);
        const std::string history = data + "/dunmere-analyst/history";
        fs::create_directories(data + "/dunmere-analyst");
        ASSERT_EQ(std::system(("H=" + Quote(history) + "; " + c.make).c_str()), 0);
        const std::string scan = "XDG_DATA_HOME=" + Quote(data) + " " + DUNMERE_SCAN_BINARY;
        const Result recorded = RunCommand(scan + " --history --format tsv " + Quote(root));
        EXPECT_EQ(recorded.status, 1) << recorded.err;
        EXPECT_NE(recorded.out.find("# report\n"), std::string::npos) << recorded.out;
        EXPECT_NE(recorded.err.find("no snapshot recorded: " + history + " " + c.reason),
                  std::string::npos)
            << recorded.err;
        EXPECT_EQ(recorded.err.find("Not a directory"), std::string::npos) << recorded.err;
        const Result listed = RunCommand(scan + " --list-history " + Quote(root));
        EXPECT_EQ(listed.status, 1);
        EXPECT_NE(listed.err.find(c.reason), std::string::npos) << listed.err;
        std::error_code ignored;
        EXPECT_TRUE(!fs::exists(history + ".real", ignored) ||
                    fs::is_empty(history + ".real", ignored));
    }
}

// An interrupt at any moment of a --history run leaves no snapshot, or says that one was
// recorded; it never leaves a temporary file. The run is interrupted after waits of growing
// length, so that some interrupts fall in the walk, some in the writing and some after it.
TEST_F(DunmereScanTest, InterruptAroundTheSnapshotNeverRecordsSilently) {
    for (int i = 0; i < 2000; ++i) {
        File("d" + std::to_string(i % 20) + "/f" + std::to_string(i) + ".txt", 100, 1600000000);
    }
    const std::string data = root + "-data";
    const std::string history = data + "/dunmere-analyst/history";
    const std::string errors = root + "-stderr.txt";
    auto snapshots = [&] {
        std::size_t count = 0;
        std::error_code ignored;
        for (const auto& item : fs::directory_iterator(history, ignored)) {
            EXPECT_FALSE(item.path().filename().string().starts_with(".dm")) << item.path();
            count += item.path().extension() == ".dsnap" ? 1 : 0;
        }
        return count;
    };
    for (int wait = 0; wait <= 20000; wait += 500) {
        SCOPED_TRACE(wait);
        File("changed.txt", 100 + static_cast<std::uintmax_t>(wait), 1600000000);
        const std::size_t before = snapshots();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("XDG_DATA_HOME", data.c_str(), 1);
            std::freopen("/dev/null", "w", stdout);
            std::freopen(errors.c_str(), "w", stderr);
            ::execl(DUNMERE_SCAN_BINARY, DUNMERE_SCAN_BINARY, "--history", "--quiet", root.c_str(),
                    static_cast<char*>(nullptr));
            std::_Exit(127);
        }
        ::usleep(static_cast<useconds_t>(wait));
        ::kill(child, SIGINT);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string err = ReadAll(errors);
        const bool said = err.find("recorded in ") != std::string::npos;
        const std::size_t after = snapshots();
        if (WIFSIGNALED(status)) {
            // Before the program took the interrupt over: nothing was begun.
            EXPECT_EQ(WTERMSIG(status), SIGINT);
            EXPECT_EQ(after, before);
        } else if (WEXITSTATUS(status) == 130) {
            EXPECT_EQ(after > before, said) << err;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0) << err;  // ended before the interrupt came
        }
    }
    fs::remove_all(data);
}

// --compare with a snapshot records the scan's own snapshot in a folder of TMPDIR; it is gone as
// soon as that snapshot is open, so that a program ended during the comparison leaves nothing.
TEST_F(DunmereScanTest, CompareScratchIsGoneWhileComparing) {
    for (int i = 0; i < 600; ++i) {
        File("f" + std::to_string(i) + ".txt", 100, 1600000000);
    }
    const std::string data = root + "-data";
    const std::string scan = "XDG_DATA_HOME=" + Quote(data) + " " + DUNMERE_SCAN_BINARY;
    const Result first = RunCommand(scan + " --history " + Quote(root));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string snapshot = RecordedSnapshot(first);
    ASSERT_FALSE(snapshot.empty()) << first.err;
    for (int i = 0; i < 600; i += 2) {
        File("f" + std::to_string(i) + ".txt", 300, 1600000000);
    }

    const std::string temporary = root + "-tmp";
    fs::create_directories(temporary);
    std::optional<ScopedVariable> variable(std::in_place, "TMPDIR", temporary);
    dunmere::cli::ScanOptions options;
    options.folder = root;
    options.compareFile = snapshot;
    options.quiet = true;
    // Whether the folder was there at each ask: once while the snapshot is written, then while
    // comparing.
    std::vector<bool> present;
    {
        dunmere::cli::ScanRecording recording(options);
        recording.CancelCheck([&] {
            present.push_back(!fs::is_empty(temporary));
            return false;
        });
        quillet::ReportView view;
        view.BuildView();
        view.History(recording.History());
        view.ExecuteScan(root);
        EXPECT_FALSE(fs::is_empty(temporary)) << "the scan's snapshot lies in TMPDIR";
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(recording.Finish(view, out, err), 0) << err.str();
        EXPECT_NE(out.str().find("changes"), std::string::npos) << out.str();
    }
    variable.reset();
    ASSERT_GT(present.size(), 1u);
    EXPECT_TRUE(present.front());
    EXPECT_EQ(std::count(present.begin() + 1, present.end(), true), 0);
    EXPECT_TRUE(fs::is_empty(temporary));
    fs::remove_all(data);
}

// --history with --compare: an interrupt during the comparison, after the scan's snapshot is in
// the history, says that it was recorded.
TEST_F(DunmereScanTest, InterruptWhileComparingSaysTheSnapshotWasRecorded) {
    for (int i = 0; i < 1000; ++i) {
        File("f" + std::to_string(i) + ".txt", 100, 1600000000);
    }
    const std::string data = root + "-data";
    const std::string scan = "XDG_DATA_HOME=" + Quote(data) + " " + DUNMERE_SCAN_BINARY;
    const Result first = RunCommand(scan + " --history " + Quote(root));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string snapshot = RecordedSnapshot(first);
    ASSERT_FALSE(snapshot.empty()) << first.err;
    File("f0.txt", 300, 1600000000);

    std::optional<ScopedVariable> variable(std::in_place, "XDG_DATA_HOME", data);
    dunmere::cli::ScanOptions options;
    options.folder = root;
    options.compareFile = snapshot;
    options.history = true;
    options.quiet = true;
    std::ostringstream err;
    std::string last;
    {
        dunmere::cli::ScanRecording recording(options);
        // The first ask is before the snapshot has its name; the next are the comparison's.
        int asked = 0;
        recording.CancelCheck([&] { return ++asked > 1; });
        quillet::ReportView view;
        view.BuildView();
        view.History(recording.History());
        view.ExecuteScan(root);
        last = view.LastSnapshot();
        std::ostringstream out;
        EXPECT_EQ(recording.Finish(view, out, err), 130) << err.str();
    }
    variable.reset();
    ASSERT_FALSE(last.empty());
    EXPECT_TRUE(fs::exists(last));
    EXPECT_NE(err.str().find("recorded in " + last), std::string::npos) << err.str();
    fs::remove_all(data);
}

TEST_F(DunmereScanTest, CompareFoldersOfEndedRunsAreRemovedAndOthersStay) {
    File("a.txt", 100, 1600000000);
    const std::string data = root + "-data";
    const std::string scan = "XDG_DATA_HOME=" + Quote(data) + " " + DUNMERE_SCAN_BINARY;
    const Result first = RunCommand(scan + " --history " + Quote(root));
    ASSERT_EQ(first.status, 0) << first.err;
    const std::string snapshot = RecordedSnapshot(first);
    ASSERT_FALSE(snapshot.empty()) << first.err;

    // A process that has ended: its number is free.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);
    const fs::path temporary = root + "-tmp";
    const fs::path elsewhere = root + "-elsewhere";
    fs::create_directories(elsewhere / "kept");
    struct Case {
        std::string name;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"dunmere-compare-" + std::to_string(ended) + "-a1b2c3", true},        // its run ended
        {"dunmere-compare-" + std::to_string(::getpid()) + "-d4e5f6", false},  // still running
        {"dunmere-compare-OLDONE", true},   // an earlier version's name, two hours old
        {"dunmere-compare-NEWONE", false},  // an earlier version's name, just made
        {"dunmere-compare-1-link", false},  // a link is never followed nor removed
        {"other-" + std::to_string(ended) + "-a1b2c3", false},  // not ours
    };
    for (const Case& item : cases) {
        if (item.name == "dunmere-compare-1-link") {
            fs::create_directories(temporary);
            fs::create_directory_symlink(elsewhere, temporary / item.name);
            continue;
        }
        fs::create_directories(temporary / item.name);
        std::ofstream(temporary / item.name / "leftover.dsnap") << "partial";
    }
    const std::string old = (temporary / "dunmere-compare-OLDONE").string();
    const struct timespec twoHoursAgo[2] = {{::time(nullptr) - 7200, 0},
                                            {::time(nullptr) - 7200, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), twoHoursAgo, 0), 0);

    const Result compared = RunCommand("TMPDIR=" + Quote(temporary.string()) + " " + scan +
                                       " --quiet --compare " + Quote(snapshot) + " " + Quote(root));
    EXPECT_EQ(compared.status, 0) << compared.err;
    for (const Case& item : cases) {
        EXPECT_EQ(!fs::exists(fs::symlink_status(temporary / item.name)), item.removed)
            << item.name;
    }
    EXPECT_TRUE(fs::exists(elsewhere / "kept")) << "nothing behind a link is touched";
    fs::remove_all(temporary);
    fs::remove_all(elsewhere);
    fs::remove_all(data);
}

TEST_F(DunmereScanTest, SaveThenLoadPrintsTheSameReport) {
    File("a.txt", 513, 1600000000);
    File("sub/b.md", 1, 1600000100);
    const std::string report = root + "/../report.xml";
    // --quiet does not suppress the report, so one run yields both the printed text and the saved
    // file that has to reproduce it.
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
    // The leading tab keeps each match off the first cell of a row, which has no tab before it, so
    // the name stays and Alt Name is changed. Padding to 14 adds 9 blanks to a.txt and 11 to sub.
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
    // The file has to exist with no bytes in it, or the second case would give the first one's
    // error 53. Creating it after the table is fine, since the table holds only strings.
    std::ofstream(root + "/empty.xml").flush();
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 1) << c.arguments;
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
    }
    // A folder to scan beside --load is a usage error, so the status is 2 even though loading this
    // empty file would fail with 1.
    EXPECT_EQ(Run("--load " + Quote(root + "/empty.xml") + " " + Quote(root)).status, 2);
}

// Returns the PDF's text as pdftotext lays it out. If the tool cannot run or cannot read the file,
// the result is empty, and a caller's search for text then fails instead of passing unnoticed.
std::string PdfText(const std::string& pdf) {
    std::string text;
    if (FILE* pipe = ::popen(("pdftotext -layout " + Quote(pdf) + " - 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            // Appends by count, since fread does not end the buffer with a null character.
            text.append(buffer, read);
        }
        ::pclose(pipe);
    }
    return text;
}

TEST_F(DunmereScanTest, PdfPrintsTheReportOfACompletedScanOrLoad) {
#ifndef DUNMERE_SCAN_WITH_QT
    GTEST_SKIP() << "dunmere-scan is built without Qt: --pdf says it needs the window's printing";
#endif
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

// Without Qt (as on Windows) the report is printed and --pdf is an error after it that says why;
// no file is made.
TEST_F(DunmereScanTest, PdfWithoutQtSaysItNeedsTheWindowsPrinting) {
#ifdef DUNMERE_SCAN_WITH_QT
    GTEST_SKIP() << "dunmere-scan is built with Qt: --pdf prints";
#endif
    File("alpha.txt", 2048, 1600000000);
    const std::string pdf = root + "/../scan.pdf";
    const Result result = Run("--quiet --pdf " + Quote(pdf) + " " + Quote(root));
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("alpha.txt"), std::string::npos);
    EXPECT_EQ(result.err, "error 482 (PrintReport): Printer error: cannot write " + pdf +
                              ": printing to PDF needs the window's printing, and this "
                              "dunmere-scan was built without it (without Qt)\n");
    EXPECT_FALSE(fs::exists(pdf));
}

// --pdf writes a new file beside its target and replaces only a regular file: a link to a device
// or a FIFO is refused without a write or a wait, and an existing PDF is replaced whole.
TEST_F(DunmereScanTest, PdfReplacesOnlyARegularFile) {
#ifndef DUNMERE_SCAN_WITH_QT
    GTEST_SKIP() << "dunmere-scan is built without Qt: --pdf says it needs the window's printing";
#endif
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

TEST_F(DunmereScanTest, SaveFollowsLinksAndLeavesSpecialFilesAlone) {
    File("a", 1, 1600000000);
    const std::string work = fs::path(root).parent_path().string();
    std::ofstream(work + "/real.xml") << "old";
    // The link's target is relative and resolves from the link's own folder, so the save has to
    // follow it from there and not from the current directory.
    fs::create_symlink("real.xml", work + "/link.xml");
    ASSERT_EQ(::mkfifo((work + "/fifo.xml").c_str(), 0644), 0);
    fs::create_directory(work + "/folder.xml");

    Result result = Run("--quiet --save " + Quote(work + "/link.xml") + " " + Quote(root));
    EXPECT_EQ(result.status, 0) << result.err;
    // Both halves matter: the link is still a link, and the new report is in the file it points
    // to. Renaming a new file over link.xml would break the first and leave real.xml old.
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
    // Common Linux file systems allow 255 bytes in a name, so 250 leaves five. A temporary name
    // made by adding a longer suffix to this one could not be created.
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
    // Permission bits do not hold back the superuser, so the save has to run as an ordinary user.
    // The files are prepared first and then handed over with their folder.
    dunmere::testing::GiveToOrdinaryUser(work);
    dunmere::testing::AsOrdinaryUser([&] {
        const Result result = Run("--quiet --save " + Quote(report) + " " + Quote(root));
        EXPECT_EQ(result.status, 1);
        // Renaming over a file needs write permission on its folder, not on the file, so mode 0444
        // alone would not prevent a replacement. The refusal has to come from looking at the
        // report itself.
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
    // The scan succeeds but the --drill step does not, which is enough to make the report
    // incomplete and hold back the save.
    const Result result = Run("--quiet --format tsv --drill nothing-here --save " + Quote(report) +
                              " " + Quote(root));
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(ReadAll(report), "a good report");
    // The whole of stderr is compared, so the order counts: first the step that failed, then what
    // that meant for the file.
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
    // /dev/zero never reaches an end, so a load that read it to the end would not return; it has
    // to be refused for what it is.
    const Result device = Run("--load /dev/zero");
    EXPECT_EQ(device.status, 1);
    EXPECT_EQ(device.err.rfind("error 75 (LoadFileToGrid): ", 0), 0u) << device.err;
    // Readable markup of the wrong kind: it exists and is not empty, so it gets error 321 where
    // the missing file got 53, and no partial report is printed.
    std::ofstream(root + "/page.xml") << "<html><body>hello</body></html>";
    const Result page = Run("--load " + Quote(root + "/page.xml"));
    EXPECT_EQ(page.status, 1);
    EXPECT_EQ(page.err.rfind("error 321 (LoadFileToGrid): Invalid file format", 0), 0u) << page.err;
    EXPECT_EQ(page.out, "");
}

}  // namespace
