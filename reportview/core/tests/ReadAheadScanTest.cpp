// Every search over the real file system gives the same report whether the access object lists
// the tree on one thread or reads ahead with workers: the same rows in the same order, the same
// cells, folder and drive tables, status text and unreadable folders. The trees hold unreadable
// folders (read as an ordinary user, also where the tests run as root), symbolic links, a pipe,
// deep nesting, names that occur more than once, hard links inside one folder and across folders
// (counted once, under their first name in the walk's order, whichever worker lists which name
// first) and excluded names; a tree changed while it is scanned gives reports that differ only as
// the race allows. Every worker count is compared twice, and the saved report file byte for byte.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/OpenDescriptors.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportView.h"
#include "support/FakeFileSystem.h"
#include "support/Searches.h"
#include "support/TableRows.h"

namespace {

namespace fs = std::filesystem;
using quillet::ReportView;
using quillet::testing::Search;

const std::int64_t kOld = 1500000000;  // 2017
const std::int64_t kNew = 1700000000;  // 2023

std::vector<Search> EverySearch() {
    using namespace quillet::testing;
    return {
        EverythingSearch(),
        TypeSearch("type *.txt", "*.txt"),
        TypeSearch("type *.*", "*.*"),
        SizeSearch("size at least", 3000, true),
        SizeSearch("size at most", 100, false),
        ShareSearch("share of drive", 0.0000001, true),
        ModifiedSearch("date", platform::FromUnixTime(kNew - 1, 0),
                       platform::FromUnixTime(kNew + 1, 0)),
        DuplicateSearch(),
    };
}

bool Changes(std::string_view label) {
    // The free space of the volume moves with whatever else runs on the machine.
    std::string lower(label);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find("free") != std::string::npos || lower.find("used") != std::string::npos;
}

// The whole report as text.
std::string Report(const ReportView& view) {
    std::ostringstream out;
    for (const auto& row : quillet::testing::ReportRows(view)) {
        for (const std::string& cell : row) {
            out << cell << '\t';
        }
        out << '\n';
    }
    out << "# drive " << view.lblDrive() << '\n';
    for (const auto& row : quillet::testing::PairRows(view.lvReport())) {
        if (!Changes(row[0])) {
            out << row[0] << '\t' << row[1] << '\n';
        }
    }
    out << "# folder " << view.lblFolder() << '\n';
    for (const auto& row : quillet::testing::PairRows(view.lvFolderReport())) {
        out << row[0] << '\t' << row[1] << '\n';
    }
    out << "# status " << (view.StatusPanelVisible() ? view.lblStatus() : "") << '\n';
    for (const platform::UnreadableFolder& folder : view.UnreadableFolders()) {
        out << "# unreadable " << folder.path << '\t' << folder.reason << '\n';
    }
    return out.str();
}

class ReadAheadScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        host.answer = platform::mb::kOk;
        platform::SetHost(&host);
    }
    void TearDown() override { platform::SetHost(nullptr); }

    std::string Path(const std::string& relative) const { return m_tree.Path(relative); }
    void File(const std::string& relative, std::uintmax_t size, std::int64_t modified) const {
        dunmere::testing::TempTree::SetTimes(m_tree.File(relative, size), modified, modified);
    }

    void MakeTree() const {
        for (int a = 0; a < 8; ++a) {
            for (int b = 0; b < 5; ++b) {
                const std::string folder = "w" + std::to_string(a) + "/x" + std::to_string(b);
                File(folder + "/notes.txt", a * 1000 + b, (a + b) % 3 ? kOld : kNew);
                File(folder + "/data" + std::to_string(a) + ".bin", 4000 + a, kNew);
                File(folder + "/.hidden.TXT", 7, kOld);
                if (b % 2 == 0) {
                    fs::create_directories(Path(folder + "/empty"));
                }
            }
        }
        for (int i = 0; i < 600; ++i) {
            File("big/file" + std::to_string(i) + (i % 2 ? ".txt" : ".log"), i * 10, kOld);
        }
        std::string chain = "deep";
        for (int level = 0; level < 60; ++level) {
            chain += "/level" + std::to_string(level);
            File(chain + "/file.txt", level * 100, level % 2 ? kOld : kNew);
            File(chain + "-side/notes.txt", 1, kOld);
        }
        for (int i = 0; i < 4; ++i) {
            File("top" + std::to_string(i) + ".txt", 5000 * i, kNew);
        }
        // Hard links: two names in one folder, names in folders far apart in the walk (listed by
        // different workers), and one name in the folder of many files.
        ::link(Path("w1/x2/notes.txt").c_str(), Path("w1/x2/notes-again.txt").c_str());
        ::link(Path("w0/x0/data0.bin").c_str(), Path("w7/x4/data0-link.bin").c_str());
        ::link(Path("w0/x0/data0.bin").c_str(), Path("deep/level0/level1/data0.bin").c_str());
        ::link(Path("big/file7.txt").c_str(), Path("w4/x1/file7.txt").c_str());
        ::link(Path("top3.txt").c_str(), Path("w5/x0/top3.txt").c_str());
        ::symlink("w1", Path("link-to-w1").c_str());
        ::symlink("nowhere.txt", Path("w2/dangling.txt").c_str());
        ::mkfifo(Path("w3/pipe").c_str(), 0644);
    }

    // The report of `search` over the tree with `threads` workers (1: one thread). A first scan
    // of the tree has been made, so no folder's access time moves between the compared scans.
    // The tables as text, then the bytes of the report file saved from them.
    std::string Scan(const Search& search, int threads) {
        ReportView view;
        view.BuildView();
        view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        view.SetFileSystemFactory(
            [threads] { return platform::CreateFileSystemWithThreads(threads); });
        view.ClusterSize(4096);
        view.ExcludePatterns(m_excluded);
        view.OneFileSystem(m_oneFileSystem);
        search.set(view);
        view.ExecuteScan(m_root);
        const std::string saved = m_files.Path("report.xml");
        view.SaveGridToFile(saved);
        std::ifstream in(saved, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        // The volume's used and free space move with whatever else runs on the machine.
        static const std::regex kMoving("<(usedspace|freespace)>[^<]*<");
        return Report(view) + "# report file\n" + std::regex_replace(bytes.str(), kMoving, "<$1><");
    }

    void ExpectEveryThreadCountAlike() {
        Scan(EverySearch()[0], 1);
        for (const Search& search : EverySearch()) {
            const std::string one = Scan(search, 1);
            for (int round = 0; round < 2; ++round) {
                for (const int threads : {2, 8, 32}) {
                    EXPECT_EQ(Scan(search, threads), one) << search.name << ", " << threads;
                }
            }
        }
    }

    dunmere::testing::RecordingHost host;
    dunmere::testing::TempTree m_tree{"dunmere-ahead"};
    std::string m_root{m_tree.Root()};
    dunmere::testing::TempTree m_files{"dunmere-ahead-files"};  // the saved reports
    std::vector<std::string> m_excluded;
    bool m_oneFileSystem = false;
};

TEST_F(ReadAheadScanTest, EverySearchReportsAlikeWithOneThreadAndWithWorkers) {
    MakeTree();
    ExpectEveryThreadCountAlike();
}

TEST_F(ReadAheadScanTest, ExcludedNamesAreLeftOutAlikeWithOneThreadAndWithWorkers) {
    MakeTree();
    // A file name, a folder's name met at several depths, and a hard link's first name, so that
    // its next name counts instead.
    m_excluded = {"notes.txt", "x3", "data0.bin"};
    const std::string typed = Scan(EverySearch()[1], 1);
    EXPECT_NE(typed.find("top0.txt"), std::string::npos) << typed;
    EXPECT_NE(typed.find("file.txt"), std::string::npos) << typed;
    EXPECT_EQ(typed.find("notes.txt"), std::string::npos) << typed;
    EXPECT_EQ(typed.find("/x3"), std::string::npos) << typed;
    ExpectEveryThreadCountAlike();
}

TEST_F(ReadAheadScanTest, UnreadableFoldersAreReportedAlikeWithOneThreadAndWithWorkers) {
    MakeTree();
    const char* const locked[] = {"w2", "w5/x3", "deep/level0/level1/level2/level3", "big"};
    for (const char* folder : locked) {
        File(std::string(folder) + "/inner/secret.txt", 100, kNew);
    }
    ::chmod(m_root.c_str(), 0755);
    dunmere::testing::GiveToOrdinaryUser(m_root);
    dunmere::testing::GiveToOrdinaryUser(m_files.Root());
    for (const char* folder : locked) {
        ::chmod(Path(folder).c_str(), 0);
    }
    ::chmod(Path("w6/x1").c_str(), 0111);  // entered, not listed
    dunmere::testing::AsOrdinaryUser([&] {
        const std::string everything = Scan(EverySearch()[0], 4);
        EXPECT_NE(everything.find("# unreadable " + Path("w5/x3") + "\tPermission denied"),
                  std::string::npos)
            << everything;
        ExpectEveryThreadCountAlike();
    });
}

// Folders and files removed while the tree is listed, at the same points whichever thread lists
// them (the system calls say so: a folder is gone when it is opened after its parent was read, a
// file when it is looked at): the folder is noted as unreadable, the file left out, and every
// worker count gives the report of one thread, byte for byte.
TEST_F(ReadAheadScanTest, FoldersAndFilesRemovedWhileListedAreReportedAlike) {
    MakeTree();
    for (const char* folder : {"w3/vanished", "deep/level0/level1/vanished", "vanished"}) {
        File(std::string(folder) + "/inner/file.txt", 100, kNew);
    }
    for (const char* file : {"w2/x1/gone.txt", "big/gone.txt", "gone.txt"}) {
        File(file, 2000, kNew);
    }
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
    calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
        if (std::string_view(name) == "vanished") {
            errno = ENOENT;
            return -1;
        }
        return platform::posix::RealSystemCalls().openat(folder, name, flags, mode);
    };
    calls.statx = [](int folder, const char* name, int flags, unsigned mask, struct statx* status) {
        if (std::string_view(name) == "gone.txt") {
            errno = ENOENT;
            return -1;
        }
        return platform::posix::RealSystemCalls().statx(folder, name, flags, mask, status);
    };
    const platform::posix::ScopedSystemCalls scoped(calls);
    const std::string everything = Scan(EverySearch()[0], 1);
    EXPECT_NE(
        everything.find("# unreadable " + Path("w3/vanished") + "\tNo such file or directory"),
        std::string::npos)
        << everything;
    EXPECT_EQ(everything.find("gone.txt"), std::string::npos) << everything;
    ExpectEveryThreadCountAlike();
}

// A file system mounted inside the tree: entered, or with one file system left out, alike with
// one thread and with workers. Mounting needs root (CI runs as root); elsewhere it is skipped.
TEST_F(ReadAheadScanTest, AMountInsideTheTreeIsReportedAlikeWithOneThreadAndWithWorkers) {
    MakeTree();
    const std::string mountPoint = Path("w6/mounted");
    fs::create_directories(mountPoint);
    if (::geteuid() != 0 || ::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=4m") != 0) {
        GTEST_SKIP() << "a tmpfs cannot be mounted here";
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    for (int i = 0; i < 30; ++i) {
        File("w6/mounted/sub" + std::to_string(i % 3) + "/file" + std::to_string(i) + ".txt",
             100 * i, kNew);
    }
    for (const bool one : {false, true}) {
        m_oneFileSystem = one;
        const std::string typed = Scan(EverySearch()[1], 1);
        EXPECT_EQ(typed.find("/w6/mounted/sub1\t") == std::string::npos, one) << typed;
        ExpectEveryThreadCountAlike();
    }
}

// Files removed while the scan runs: which of them are listed depends on how far the listing was,
// so the reports are compared as sets of rows: every file that stayed is listed, no row names a
// file that never was.
TEST_F(ReadAheadScanTest, FilesRemovedDuringTheScanLeaveOnlyTheRaceToDiffer) {
    std::set<std::string> kept;
    std::set<std::string> removed;
    for (int a = 0; a < 30; ++a) {
        for (int f = 0; f < 15; ++f) {
            const std::string relative =
                "d" + std::to_string(a) + "/f" + std::to_string(f) + ".txt";
            File(relative, f, kOld);
            (f % 4 == 0 ? removed : kept).insert(Path(relative));
        }
    }
    for (const int threads : {1, 4}) {
        for (const std::string& path : removed) {
            std::ofstream(path).put('x');
        }
        int events = 0;
        host.onEvents = [&] {
            if (++events == 40) {
                for (const std::string& path : removed) {
                    ::unlink(path.c_str());
                }
            }
        };
        ReportView view;
        view.BuildView();
        view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        view.SetFileSystemFactory(
            [threads] { return platform::CreateFileSystemWithThreads(threads); });
        view.FileSearchType(quillet::SearchByType);
        view.FileExtension("*.txt");
        view.ExecuteScan(m_root);
        host.onEvents = nullptr;
        const std::vector<std::string> rows = quillet::testing::ListedPaths(view);
        const std::set<std::string> listed(rows.begin(), rows.end());
        EXPECT_EQ(listed.size(), rows.size()) << "no file twice";
        for (const std::string& path : kept) {
            EXPECT_EQ(listed.count(path), 1u) << path << ", " << threads;
        }
        for (const std::string& path : listed) {
            EXPECT_TRUE(kept.count(path) == 1 || removed.count(path) == 1) << path;
        }
        EXPECT_FALSE(view.StatusPanelVisible()) << view.lblStatus();
    }
}

TEST_F(ReadAheadScanTest, ACancelDuringTheReadAheadShowsTheCancelTextAndStops) {
    MakeTree();
    for (const int threads : {1, 4}) {
        for (const Search& search : EverySearch()) {
            ReportView view;
            view.BuildView();
            view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
            view.SetFileSystemFactory(
                [threads] { return platform::CreateFileSystemWithThreads(threads); });
            search.set(view);
            int events = 0;
            host.onEvents = [&] {
                // Past the top folder's listing, inside the tree.
                if (++events == 40) {
                    view.CancelScan(true);
                }
            };
            view.ExecuteScan(m_root);
            host.onEvents = nullptr;
            EXPECT_TRUE(view.StatusPanelVisible()) << search.name;
            EXPECT_NE(view.lblStatus().find("cancelled."), std::string::npos)
                << search.name << ", " << threads << ": " << view.lblStatus();
            EXPECT_EQ(view.lvFolderReport().RowCount(), 0u) << search.name;
        }
    }
}

// A cancel from another thread (as a host's own thread may send it), at points spread over the
// scan: the scan ends with the cancel text, no worker of the read-ahead is left running and every
// descriptor the listing opened is closed.
TEST_F(ReadAheadScanTest, ACancelFromAnotherThreadLeavesNoWorkerRunningAndNoDescriptorOpen) {
    MakeTree();
    const auto threadsNow = [] {
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task")) {
            ++count;
        }
        return count;
    };
    // A sanitizer's own thread starts with the first thread the process makes: before counting.
    std::thread([] {}).join();
    std::mt19937 random(20240601);
    for (const int threads : {1, 2, 8, 32}) {
        const auto scanner = [threads] {
            auto view = std::make_unique<ReportView>();
            view->BuildView();
            view->SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
            view->SetFileSystemFactory(
                [threads] { return platform::CreateFileSystemWithThreads(threads); });
            return view;
        };
        // The events of a whole scan, so that every cancel falls inside one.
        std::atomic<int> events{0};
        host.onEvents = [&] { ++events; };
        scanner()->ExecuteScan(m_root);
        const int whole = events.load();
        ASSERT_GT(whole, 100);
        for (int round = 0; round < 8; ++round) {
            const std::size_t descriptors = dunmere::testing::OpenDescriptors();
            const std::size_t running = threadsNow();
            const int after = static_cast<int>(1 + random() % static_cast<unsigned>(whole / 2));
            const std::unique_ptr<ReportView> scanning = scanner();
            ReportView& view = *scanning;
            // At event `after` the scan hands the cancel to the other thread and goes on once that
            // thread has sent it, so the point is chosen, not left to the scheduler.
            std::promise<void> reached;
            std::promise<void> sent;
            std::future<void> hasSent = sent.get_future();
            events = 0;
            host.onEvents = [&] {
                if (++events == after) {
                    reached.set_value();
                    hasSent.wait();
                }
            };
            std::thread canceller([&] {
                reached.get_future().wait();
                view.CancelScan(true);
                sent.set_value();
            });
            view.ExecuteScan(m_root);
            const bool inside = events.load() >= after;
            if (!inside) {
                reached.set_value();  // the scan ended first: the other thread is let go
            }
            canceller.join();
            EXPECT_TRUE(inside) << threads << " workers, after " << after;
            EXPECT_NE(view.lblStatus().find("cancelled."), std::string::npos)
                << threads << " workers, after " << after << ": " << view.lblStatus();
            EXPECT_EQ(threadsNow(), running) << threads << " workers, after " << after;
            EXPECT_EQ(dunmere::testing::OpenDescriptors(), descriptors)
                << threads << " workers, after " << after;
        }
        host.onEvents = nullptr;
    }
}

}  // namespace
