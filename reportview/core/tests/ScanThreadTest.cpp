// The scan's own thread (ScanThread.h): ExecuteScan walks on a worker and returns once the scan has
// ended; the host is called only on the thread that asked for the scan, and only while the worker
// stands at a safe point; the views hear only of rows that will not change, on the caller's
// thread; a cancel from the host's events ends the scan with its cancel text; no worker outlives
// the call, however the scan ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/ScanThread.h"
#include "support/FakeFileSystem.h"
#include "support/Searches.h"
#include "support/TableRows.h"

namespace {

namespace fs = std::filesystem;
using quillet::ReportView;
using quillet::ScanThread;
using quillet::testing::FakeTree;
using quillet::testing::Search;

// The threads of this process (none counted where the system does not list them).
std::size_t ThreadsNow() {
    std::size_t count = 0;
    std::error_code error;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task", error)) {
        ++count;
    }
    return count;
}

// The threads something was called on, each once.
class ThreadLog {
  public:
    void Note() {
        const std::lock_guard<std::mutex> guard(m_lock);
        const std::thread::id self = std::this_thread::get_id();
        if (std::find(m_threads.begin(), m_threads.end(), self) == m_threads.end()) {
            m_threads.push_back(self);
        }
    }
    std::vector<std::thread::id> Threads() const {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_threads;
    }

  private:
    mutable std::mutex m_lock;
    std::vector<std::thread::id> m_threads;
};

// Names every file "<ext> type", notes the threads it is asked on, and raises `raise` (when set)
// for the file named so.
class WatchedTypes final : public platform::TypeProvider {
  public:
    std::string TypeName(std::string_view fileName) override {
        log.Note();
        if (!raiseFor.empty() && fileName == raiseFor) {
            throw std::runtime_error("the type list went away");
        }
        return std::string(platform::ExtensionOf(fileName)) + " type";
    }
    int IconIndex(std::string_view, bool isFolder) override { return isFolder ? 1 : 2; }
    ThreadLog log;
    std::string raiseFor;
};

// What a view of a table hears, and on which threads: it reads only rows it was told of, and
// counts the changes of rows it knew while a scan ran.
struct WatchingView : quillet::ReportTableObserver {
    const ReportView* view = nullptr;
    ThreadLog log;
    std::size_t known = 0;
    std::size_t appendedDuringScan = 0;
    std::size_t changedKnownDuringScan = 0;
    void TableReset(const quillet::ReportTable& t) override {
        log.Note();
        known = t.PublishedRowCount();
    }
    void TableAboutToBeReset(const quillet::ReportTable&) override { log.Note(); }
    void RowsAppended(const quillet::ReportTable& t, std::size_t first,
                      std::size_t count) override {
        log.Note();
        EXPECT_EQ(first, known);
        known += count;
        if (view->IsScanning()) {
            appendedDuringScan += count;
        }
        for (std::size_t row = first; row < known; ++row) {
            (void)t.Text(row);
        }
    }
    void CellChanged(const quillet::ReportTable&, std::size_t row, std::size_t) override {
        log.Note();
        if (view->IsScanning() && row < known) {
            ++changedKnownDuringScan;
        }
    }
    void RowsAboutToBeReordered(const quillet::ReportTable&) override { log.Note(); }
    void RowsReordered(const quillet::ReportTable&, const std::vector<std::uint32_t>&) override {
        log.Note();
    }
    void SortChanged(const quillet::ReportTable&) override { log.Note(); }
    void ColumnChanged(const quillet::ReportTable&, std::size_t) override { log.Note(); }
    void SelectionChanged(const quillet::ReportTable&) override { log.Note(); }
};

std::vector<Search> SomeSearches() {
    using namespace quillet::testing;
    return {EverythingSearch(), TypeSearch("type *.txt", "*.txt"),
            SizeSearch("size at least", 10, true), DuplicateSearch()};
}

class ScanThreadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        platform::SetHost(&host);
        // A sanitizer's own thread starts with the first thread the process makes: before any
        // count of threads.
        std::thread([] {}).join();
        view.BuildView();
        view.SetTypeProvider(types);
        view.SetFileSystemFactory([this] {
            factoryThreads.Note();
            return tree.Factory()();
        });
        // /data: three folders of files, the same names in each (for the duplicate search).
        for (int f = 0; f < 3; ++f) {
            const int folder = tree.AddFolder(tree.kRoot, "f" + std::to_string(f));
            for (int i = 0; i < 4; ++i) {
                tree.AddFile(folder, "file" + std::to_string(i) + ".txt", 100 + i);
            }
            tree.AddFile(folder, "other.bin", 50);
        }
        tree.AddFile(tree.kRoot, "top.txt", 20);
    }
    void TearDown() override { platform::SetHost(nullptr); }

    FakeTree tree{"/data"};
    std::shared_ptr<WatchedTypes> types = std::make_shared<WatchedTypes>();
    dunmere::testing::RecordingHost host;
    ThreadLog factoryThreads;
    ReportView view;
};

TEST_F(ScanThreadTest, TheScanRunsOnAThreadOfItsOwnAndTheHostIsCalledOnlyOnTheCallers) {
    const std::thread::id caller = std::this_thread::get_id();
    for (const Search& search : SomeSearches()) {
        SCOPED_TRACE(search.name);
        search.set(view);
        host.events = 0;
        view.ExecuteScan("/data");
        EXPECT_FALSE(view.StatusPanelVisible()) << view.lblStatus();
        EXPECT_GT(view.ReportList().RowCount(), 0u);
        EXPECT_GT(host.events, 0);
        EXPECT_EQ(host.HostThreads(), std::vector<std::thread::id>{caller});
    }
    // The access objects were made, and the files named, on threads other than the caller's.
    ASSERT_FALSE(factoryThreads.Threads().empty());
    for (const std::thread::id& thread : factoryThreads.Threads()) {
        EXPECT_NE(thread, caller);
    }
    ASSERT_FALSE(types->log.Threads().empty());
    for (const std::thread::id& thread : types->log.Threads()) {
        EXPECT_NE(thread, caller);
    }
    // A drive that does not answer is said in a box on the caller's thread too.
    tree.driveError = platform::errnum::kDeviceUnavailable;
    quillet::testing::EverythingSearch().set(view);
    view.ExecuteScan("/data");
    ASSERT_TRUE(view.LastScanError().has_value());
    EXPECT_EQ(
        host.Lines(),
        (std::vector<std::string>{"Error accessing drive...|Selected drive is unavailable.|64"}));
    EXPECT_EQ(host.HostThreads(), std::vector<std::thread::id>{caller});
}

// The real access object, on one thread and reading ahead: its poll is a safe point of the scan's
// thread, never a call of the host; and whether the host wants its events at every safe point,
// every few milliseconds or not at all, the report is the same.
TEST_F(ScanThreadTest, TheAccessObjectNeverCallsTheHostAndEveryPaceGivesTheSameReport) {
    dunmere::testing::TempTree temp("scan-thread");
    for (int f = 0; f < 6; ++f) {
        const std::string folder = "d" + std::to_string(f);
        for (int i = 0; i < 30; ++i) {
            temp.File(folder + "/s" + std::to_string(i % 3) + "/file" + std::to_string(i) +
                          (i % 2 ? ".txt" : ".bin"),
                      100 * i + f);
        }
    }
    const std::thread::id caller = std::this_thread::get_id();
    for (const int threads : {1, 2}) {
        view.SetFileSystemFactory(
            [threads] { return platform::CreateFileSystemWithThreads(threads); });
        for (const Search& search : SomeSearches()) {
            SCOPED_TRACE(search.name + std::string(", threads ") + std::to_string(threads));
            search.set(view);
            std::vector<quillet::testing::Rows> reports;
            for (const int pace : {-1, 0, 2}) {
                if (pace < 0) {
                    platform::SetHost(nullptr);
                } else {
                    platform::SetHost(&host);
                    host.interval = pace;
                }
                host.events = 0;
                view.ExecuteScan(temp.Root());
                EXPECT_FALSE(view.StatusPanelVisible()) << view.lblStatus();
                reports.push_back(quillet::testing::ReportRows(view));
                reports.back().push_back({view.lblStatus(), view.lblFolder()});
                for (const auto& row : quillet::testing::PairRows(view.lvFolderReport())) {
                    reports.back().push_back(row);
                }
            }
            platform::SetHost(&host);
            EXPECT_EQ(reports[1], reports[0]);
            EXPECT_EQ(reports[2], reports[0]);
            EXPECT_EQ(host.HostThreads(), std::vector<std::thread::id>{caller});
        }
    }
}

// While a scan runs the views hear only of rows the scan will not change again (a row waiting for
// its share of a folder the walk is in stays untold), always on the caller's thread; a filtered
// search still shows the rows of the folders it has left while it goes on.
TEST_F(ScanThreadTest, TheViewsHearOnlyOfSettledRowsAndOnlyOnTheCallersThread) {
    const std::thread::id caller = std::this_thread::get_id();
    WatchingView files;
    WatchingView drive;
    WatchingView folder;
    for (WatchingView* watching : {&files, &drive, &folder}) {
        watching->view = &view;
    }
    view.ReportList().SetObserver(&files);
    view.lvReport().SetObserver(&drive);
    view.lvFolderReport().SetObserver(&folder);
    // A sorted report too: its rows are placed once the scan has ended.
    for (const bool sorted : {false, true}) {
        if (sorted) {
            view.SortByColumn(view.ReportList(), 5);
        }
        for (const Search& search : SomeSearches()) {
            SCOPED_TRACE(search.name + std::string(sorted ? ", sorted" : ""));
            search.set(view);
            files.appendedDuringScan = 0;
            files.changedKnownDuringScan = 0;
            view.ExecuteScan("/data");
            ASSERT_FALSE(view.StatusPanelVisible()) << view.lblStatus();
            EXPECT_EQ(files.changedKnownDuringScan, 0u);
            EXPECT_EQ(files.known, view.ReportList().RowCount());
            EXPECT_EQ(drive.known, view.lvReport().RowCount());
            EXPECT_EQ(folder.known, view.lvFolderReport().RowCount());
            if (std::string(search.name) == "type *.txt") {
                EXPECT_GT(files.appendedDuringScan, 0u);
            }
        }
    }
    for (WatchingView* watching : {&files, &drive, &folder}) {
        EXPECT_EQ(watching->log.Threads(), std::vector<std::thread::id>{caller});
    }
    view.ReportList().SetObserver(nullptr);
    view.lvReport().SetObserver(nullptr);
    view.lvFolderReport().SetObserver(nullptr);
}

// A folder on a slow disk keeps the scan's thread in the access object's listing: the host still
// gets its events at its own pace, and a cancel from them ends the scan with the search's cancel
// text.
TEST_F(ScanThreadTest, ACancelFromTheHostWhileASlowFolderIsListedEndsTheScan) {
    const auto start = std::chrono::steady_clock::now();
    // Only a cancel ends the wait (or, should the host never get its events, half a minute).
    tree.Folder(2).answersWhen = [start] {
        return std::chrono::steady_clock::now() - start > std::chrono::seconds(30);
    };
    const std::thread::id caller = std::this_thread::get_id();
    host.interval = 5;
    host.onEvents = [this] { view.CancelScan(true); };
    const std::vector<std::pair<Search, std::string>> cases = {
        {quillet::testing::EverythingSearch(), "Scan of /data cancelled."},
        {quillet::testing::TypeSearch("type *.txt", "*.txt"), "Scan for *.txt files cancelled."},
        {quillet::testing::DuplicateSearch(), "Scan for duplicate files cancelled."},
    };
    for (const auto& [search, cancelText] : cases) {
        SCOPED_TRACE(search.name);
        search.set(view);
        view.CancelScan(false);
        host.events = 0;
        view.ExecuteScan("/data");
        EXPECT_GT(host.events, 0);
        EXPECT_TRUE(view.StatusPanelVisible());
        EXPECT_EQ(view.lblStatus(), cancelText);
        EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30))
        << "the scans ended by their cancels, not by the disk answering";
    EXPECT_EQ(host.HostThreads(), std::vector<std::thread::id>{caller});
    host.onEvents = nullptr;
    view.CancelScan(false);
}

// However a scan ends (whole, cancelled, an error of its own, an exception of a type provider or
// of the host's events), no thread it started is left once ExecuteScan has returned or raised, and
// the next scan runs as usual.
TEST_F(ScanThreadTest, NoThreadOfTheScanOutlivesExecuteScanHoweverItEnds) {
    dunmere::testing::TempTree temp("scan-thread-end");
    for (int i = 0; i < 40; ++i) {
        temp.File("d" + std::to_string(i % 5) + "/f" + std::to_string(i) + ".txt", i);
    }
    temp.File("top.txt", 10);  // a row of the everything search
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> run;  // the scan and what its end must be
    };
    int events = 0;
    const std::vector<Case> cases = {
        {"whole", [] {},
         [&] {
             view.ExecuteScan(temp.Root());
             EXPECT_FALSE(view.StatusPanelVisible()) << view.lblStatus();
         }},
        {"cancelled",
         [&] {
             host.onEvents = [&] {
                 if (++events == 6) {
                     view.CancelScan(true);
                 }
             };
         },
         [&] {
             view.ExecuteScan(temp.Root());
             EXPECT_EQ(view.lblStatus(), "Scan of " + temp.Root() + " cancelled.");
         }},
        {"type provider raises", [&] { types->raiseFor = "top.txt"; },
         [&] { EXPECT_THROW(view.ExecuteScan(temp.Root()), std::runtime_error); }},
        {"host raises",
         [&] {
             host.onEvents = [&] {
                 if (++events == 6) {
                     throw std::logic_error("the window went away");
                 }
             };
         },
         [&] { EXPECT_THROW(view.ExecuteScan(temp.Root()), std::logic_error); }},
        {"host raises an error of the platform",
         [&] {
             host.onEvents = [&] {
                 if (++events == 6) {
                     throw platform::Error(platform::errnum::kDeviceUnavailable, "DoEvents",
                                           "Device unavailable");
                 }
             };
         },
         [&] {
             view.ExecuteScan(temp.Root());
             ASSERT_TRUE(view.LastScanError().has_value());
             EXPECT_EQ(view.LastScanError()->Number(), platform::errnum::kDeviceUnavailable);
             EXPECT_EQ(host.boxes.size(), 1u) << "the drive is said to be unavailable";
         }},
    };
    for (const int threads : {1, 4}) {
        view.SetFileSystemFactory(
            [threads] { return platform::CreateFileSystemWithThreads(threads); });
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + std::string(", threads ") + std::to_string(threads));
            events = 0;
            host.boxes.clear();
            const std::size_t before = ThreadsNow();
            c.arrange();
            c.run();
            EXPECT_EQ(ThreadsNow(), before);
            EXPECT_FALSE(view.IsScanning());
            host.onEvents = nullptr;
            types->raiseFor.clear();
            view.CancelScan(false);
            view.ExecuteScan(temp.Root());
            EXPECT_FALSE(view.StatusPanelVisible()) << view.lblStatus();
            EXPECT_EQ(ThreadsNow(), before);
        }
    }
}

// ScanThread itself: the host runs only while the worker stands at a safe point, at the host's
// pace or at every safe point.
TEST_F(ScanThreadTest, TheHostRunsOnlyWhileTheWorkerStandsAtASafePoint) {
    for (const int pace : {0, 1}) {
        SCOPED_TRACE(pace);
        host.interval = pace;
        ScanThread thread;
        int value = 0;  // written by the worker between safe points, read by the host at them
        std::atomic<int> pumps{0};
        int pauses = 0;
        host.onEvents = [&] {
            EXPECT_NE(value, -1);
            ++pumps;
        };
        thread.Run(
            [&] {
                for (int i = 0; pumps.load() < 5; ++i) {
                    value = -1;
                    std::this_thread::yield();
                    value = i;
                    thread.SafePoint();
                }
            },
            [&] {
                EXPECT_NE(value, -1);
                ++pauses;
            });
        EXPECT_GE(pumps.load(), 5);
        EXPECT_EQ(pauses, pumps.load()) << "the views hear of the rows before every pass";
    }
    host.onEvents = nullptr;
}

TEST_F(ScanThreadTest, AnExceptionOfTheHostIsRaisedAtTheWorkersNextSafePointOrAfterTheJoin) {
    ScanThread thread;
    int raised = 0;
    host.onEvents = [&] {
        if (++raised == 1) {
            throw std::logic_error("from the host");
        }
    };
    bool caught = false;
    thread.Run(
        [&] {
            while (thread.QuietSafePoint()) {
            }
            EXPECT_FALSE(thread.QuietSafePoint()) << "the poll says stop while it waits";
            try {
                thread.SafePoint();
            } catch (const std::logic_error&) {
                caught = true;
            }
            EXPECT_TRUE(thread.QuietSafePoint());
        },
        {});
    EXPECT_TRUE(caught);
    // A body that reaches no safe point that may raise: the exception comes after the join.
    raised = 0;
    const std::size_t before = ThreadsNow();
    EXPECT_THROW(thread.Run(
                     [&] {
                         while (thread.QuietSafePoint()) {
                         }
                     },
                     {}),
                 std::logic_error);
    EXPECT_EQ(ThreadsNow(), before);
    // So does one the body lets out.
    host.onEvents = nullptr;
    EXPECT_THROW(thread.Run([] { throw std::runtime_error("from the body"); }, {}),
                 std::runtime_error);
    EXPECT_EQ(ThreadsNow(), before);
}

TEST_F(ScanThreadTest, ASafePointOnAnyOtherThreadAndWithoutAHostNeverWaits) {
    ScanThread thread;
    host.interval = 0;  // a pause is asked for at every safe point of the worker
    int pauses = 0;
    thread.Run(
        [&] {
            EXPECT_TRUE(thread.OnWorker());
            std::thread other([&] {
                EXPECT_FALSE(thread.OnWorker());
                for (int i = 0; i < 1000; ++i) {
                    thread.SafePoint();
                    EXPECT_TRUE(thread.QuietSafePoint());
                }
            });
            other.join();
        },
        [&] { ++pauses; });
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(thread.OnWorker());
    platform::SetHost(nullptr);
    thread.Run(
        [&] {
            for (int i = 0; i < 1000; ++i) {
                thread.SafePoint();
            }
        },
        [&] { ++pauses; });
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(host.events, 0);
}

// Work done Quietly (touching nothing the host looks at) lets the host's events go on at its
// pace without the worker stopping; it ends only once no pass of them is in progress. A host that
// wants its events at every safe point gets none meanwhile.
TEST_F(ScanThreadTest, QuietWorkLetsTheHostsEventsGoOnAtItsPaceOnly) {
    std::atomic<int> pumps{0};
    std::atomic<bool> inPass{false};
    host.onEvents = [&] {
        inPass = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ++pumps;
        inPass = false;
    };
    for (const int pace : {1, 0}) {
        SCOPED_TRACE(pace);
        host.interval = pace;
        ScanThread thread;
        int duringQuiet = 0;
        bool endedInAPass = false;
        thread.Run(
            [&] {
                thread.SafePoint();
                const int before = pumps.load();
                thread.Quietly([&] {
                    // Until a few passes came at a pace of 1 ms (a bound, should none come: time
                    // for dozens of them).
                    const auto bound = std::chrono::milliseconds(pace > 0 ? 5000 : 100);
                    const auto start = std::chrono::steady_clock::now();
                    while (pumps.load() < before + 3 &&
                           std::chrono::steady_clock::now() - start < bound) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                });
                endedInAPass = inPass.load();
                duringQuiet = pumps.load() - before;
            },
            {});
        EXPECT_FALSE(endedInAPass);
        if (pace > 0) {
            EXPECT_GE(duringQuiet, 3);
        } else {
            EXPECT_EQ(duringQuiet, 0);
        }
    }
    host.onEvents = nullptr;
}

}  // namespace
