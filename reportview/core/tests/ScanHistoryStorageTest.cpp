// Where the scan history keeps its snapshots: a folder of the user's own only, names claimed
// without overwriting (also by recordings at once and within one second), temporary files of
// writers that ended cleaned up, a cancel that leaves nothing, unchanged snapshots replaced and
// the history thinned by age.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/Error.h"
#include "platform/PrivateFolder.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ScanHistory.h"
#include "reportview/core/Snapshot.h"
#include "reportview/core/SnapshotCompare.h"
#include "reportview/core/SnapshotRecorder.h"

namespace {

namespace fs = std::filesystem;
using quillet::EntryKind;

class ScanHistoryStorageTest : public ::testing::Test {
  protected:
    void SetUp() override { store = m_work.Path("history"); }

    // Records a snapshot of "/data" holding one file of `size` bytes (its contents).
    static std::string Record(quillet::ScanHistory& history, std::int64_t when, std::uint64_t size,
                              const std::string& root = "/data") {
        auto recorder = history.StartRecording(root, 4096);
        recorder->AddFolder("", {{"f", EntryKind::File, size, size, 1, 1, 5}});
        return history.Commit(*recorder, root, when);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& item : fs::directory_iterator(store)) {
            names.push_back(item.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    static std::vector<std::int64_t> Times(const std::vector<quillet::SnapshotInfo>& list) {
        std::vector<std::int64_t> times;
        for (const quillet::SnapshotInfo& info : list) {
            times.push_back(info.header.recorded);
        }
        return times;
    }

    dunmere::testing::TempTree m_work{"dunmere-store"};
    std::string store;
};

// A history folder that is a link, a file, another user's or writable by others is refused with
// its reason and the folder named; nothing is written where a link points.
TEST_F(ScanHistoryStorageTest, HistoryFolderNotTheUsersOwnIsRefused) {
    struct Case {
        const char* name;
        std::function<void(const std::string& store, const std::string& elsewhere)> make;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"link to a folder",
         [](const std::string& s, const std::string& e) {
             fs::create_directories(e);
             fs::create_symlink(e, s);
         },
         "is a symbolic link"},
        {"dangling link",
         [](const std::string& s, const std::string& e) { fs::create_symlink(e, s); },
         "is a symbolic link"},
        {"a file", [](const std::string& s, const std::string&) { std::ofstream(s) << "x"; },
         "is not a folder"},
        {"below a file",
         [](const std::string& s, const std::string&) {
             fs::remove_all(fs::path(s).parent_path());
             std::ofstream(fs::path(s).parent_path()) << "x";
         },
         "is not a folder"},
        {"writable by others",
         [](const std::string& s, const std::string&) {
             fs::create_directories(s);
             ::chmod(s.c_str(), 0777);
         },
         "can be written by other users (mode 0777)"},
        {"writable by its group",
         [](const std::string& s, const std::string&) {
             fs::create_directories(s);
             ::chmod(s.c_str(), 0770);
         },
         "can be written by other users (mode 0770)"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = m_work.Path("case" + std::to_string(++n));
        fs::create_directories(folder);
        const std::string history = folder + "/sub/history";
        const std::string elsewhere = folder + "/elsewhere";
        fs::create_directories(folder + "/sub");
        c.make(history, elsewhere);
        quillet::ScanHistory scans(history);
        try {
            scans.StartRecording("/data", 4096);
            ADD_FAILURE() << "the folder was used";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), 75u);
            EXPECT_NE(error.Description().find(c.reason), std::string::npos) << error.Description();
            EXPECT_EQ(error.Description().find("Not a directory"), std::string::npos)
                << error.Description();
        }
        EXPECT_TRUE(scans.List().empty());
        ASSERT_TRUE(scans.FolderError());
        EXPECT_NE(scans.FolderError()->find(c.reason), std::string::npos) << *scans.FolderError();
        // Nothing made where a link points.
        std::error_code ignored;
        EXPECT_TRUE(!fs::exists(elsewhere, ignored) || fs::is_empty(elsewhere, ignored));
    }
}

// Another user's folder is refused too, even one that user made 0700 and the recording user could
// still write (root).
TEST_F(ScanHistoryStorageTest, HistoryFolderOfAnotherUserIsRefused) {
    const std::string history = m_work.Path("theirs/history");
    fs::create_directories(history);
    ::chmod(history.c_str(), 0700);
    ::chmod(m_work.Path("theirs").c_str(), 0755);
    ::chmod(m_work.Root().c_str(), 0755);
    const bool root = dunmere::testing::RunningAsRoot();
    if (root) {
        dunmere::testing::GiveToOrdinaryUser(m_work.Path("theirs"));
    }
    auto attempt = [&] {
        quillet::ScanHistory scans(history);
        try {
            Record(scans, 1000, 1);
            ADD_FAILURE() << "another user's folder was used";
        } catch (const platform::Error& error) {
            EXPECT_NE(error.Description().find("belongs to another user"), std::string::npos)
                << error.Description();
        }
    };
    if (root) {
        attempt();  // root records into nobody's folder
        // And an ordinary user into root's, which it may read.
        const std::string roots = m_work.Path("roots/history");
        fs::create_directories(roots);
        ::chmod(m_work.Path("roots").c_str(), 0755);
        ::chmod(roots.c_str(), 0755);
        dunmere::testing::AsOrdinaryUser([&] {
            quillet::ScanHistory scans(roots);
            try {
                Record(scans, 1000, 1);
                ADD_FAILURE() << "root's folder was used";
            } catch (const platform::Error& error) {
                EXPECT_NE(error.Description().find("belongs to another user (user id 0)"),
                          std::string::npos)
                    << error.Description();
            }
        });
        EXPECT_TRUE(fs::is_empty(roots));
    } else {
        // Without root the folder is the tester's: an ordinary user cannot make another's.
        GTEST_SKIP() << "needs root to make a folder of another user";
    }
    EXPECT_TRUE(fs::is_empty(history));
}

// A link planted under the name the next snapshot would take is not followed: the snapshot takes
// the next free name and the link's target is never made.
TEST_F(ScanHistoryStorageTest, PlantedLinkUnderTheNextNameIsNotFollowed) {
    quillet::ScanHistory history(store);
    history.StartRecording("/data", 4096);  // makes the folder
    struct stat status {};
    ASSERT_EQ(::stat(store.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    const std::string target = m_work.Path("planted-target");
    // 1765000000 is 2025-12-06T05:46:40Z.
    const std::string name = quillet::SnapshotFilePrefix("/data") + "-20251206T054640Z.dsnap";
    fs::create_symlink(target, store + "/" + name);
    const std::string file = Record(history, 1765000000, 10);
    EXPECT_NE(fs::path(file).filename().string(), name);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_TRUE(fs::is_symlink(store + "/" + name));
    EXPECT_EQ(quillet::ReadSnapshotHeader(file).recorded, 1765000000);
}

// Snapshots of one second are ordered as they were recorded (the tenth after the ninth), and a
// trim never removes the one just recorded.
TEST_F(ScanHistoryStorageTest, SnapshotsWithinOneSecondKeepTheirOrder) {
    quillet::ScanHistory history(store);
    std::vector<std::string> files;
    for (std::uint64_t i = 0; i < 120; ++i) {
        files.push_back(Record(history, 1765000000, 100 + i));
    }
    const std::vector<quillet::SnapshotInfo> listed = history.List("/data");
    ASSERT_EQ(listed.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(listed[i].file, files[files.size() - 1 - i]) << i;
    }
    // A cap that keeps one snapshot keeps the newest: the one just written.
    history.SizeCap(1);
    const std::string last = Record(history, 1765000000, 999);
    ASSERT_TRUE(fs::exists(last));
    const std::vector<quillet::SnapshotInfo> after = history.List("/data");
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].file, last);
}

// Recordings at once (threads here, each with a history object of its own, as processes have)
// each keep their snapshot.
TEST_F(ScanHistoryStorageTest, RecordingsAtOnceAllStay) {
    constexpr int kWriters = 4;
    constexpr int kRounds = 5;
    std::atomic<int> ready{0};
    std::vector<std::string> files(kWriters * kRounds);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            quillet::ScanHistory history(store);
            ready.fetch_add(1);
            while (ready.load() < kWriters) {
                std::this_thread::yield();
            }
            for (int r = 0; r < kRounds; ++r) {
                files[w * kRounds + r] =
                    Record(history, 1765000000, static_cast<std::uint64_t>(1000 + w * 100 + r));
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(std::unique(files.begin(), files.end()), files.end()) << "two took one name";
    quillet::ScanHistory history(store);
    EXPECT_EQ(history.List("/data").size(), files.size());
    for (const std::string& file : files) {
        EXPECT_TRUE(fs::exists(file)) << file;
    }
}

// Temporary files whose writer has ended (a signal, a crash) go at the next recording; one still
// being written stays and counts in the size cap.
TEST_F(ScanHistoryStorageTest, TemporaryFilesOfEndedWritersAreRemoved) {
    quillet::ScanHistory history(store);
    const std::string first = Record(history, 1000, 1);
    // A writer killed while writing: its process is gone, its file stays behind.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        platform::PrivateFolder folder(store, false);
        auto* file = new platform::PrivateFolder::NewFile(folder);
        file->Write(std::string(5000, 'k'));
        std::_Exit(0);  // no clean-up, as after SIGKILL
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A file of an earlier version's writer, long left.
    const std::string old = store + "/.dmAbC123";
    std::ofstream(old) << std::string(3000, 'o');
    const auto longAgo = fs::file_time_type::clock::now() - std::chrono::hours(2);
    fs::last_write_time(old, longAgo);
    std::vector<std::string> before;
    for (const std::string& name : Names()) {
        if (platform::PrivateFolder::IsTemporaryName(name)) {
            before.push_back(name);
        }
    }
    ASSERT_EQ(before.size(), 2u);

    // One being written now, by this process.
    platform::PrivateFolder folder(store, false);
    platform::PrivateFolder::NewFile writing(folder);
    writing.Write(std::string(200000, 'w'));
    const std::uint64_t snapshotSize = fs::file_size(first);
    // Room for two snapshots, not for them and the file being written: the older goes.
    history.SizeCap(2 * snapshotSize + 1000);
    const std::string second = Record(history, 2000, 2);
    EXPECT_EQ(Names(), (std::vector<std::string>{writing.TemporaryName(),
                                                 fs::path(second).filename().string()}));
}

// A temporary file nobody holds whose name gives a live process (its number taken again by
// another) goes once its time is far from now, in the past or, after a clock set wrong, in the
// future; one of just now stays, as a writer that has made its file and not yet locked it.
TEST_F(ScanHistoryStorageTest, UnheldTemporaryFilesOfLiveNumbersGoWhenFarFromNow) {
    quillet::ScanHistory history(store);
    Record(history, 1000, 1);
    struct Case {
        std::string letters;
        std::chrono::hours from;
        bool removed;
    };
    const std::vector<Case> cases = {
        {"pastpast", std::chrono::hours(-2), true},
        {"nextnext", std::chrono::hours(2), true},
        {"nownownw", std::chrono::hours(0), false},
    };
    const std::string live = std::to_string(::getpid());
    for (const Case& c : cases) {
        const std::string file = store + "/.dm" + live + "." + c.letters;
        std::ofstream(file) << "partial";
        fs::last_write_time(file, fs::file_time_type::clock::now() + c.from);
    }
    Record(history, 2000, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(fs::exists(store + "/.dm" + live + "." + c.letters), !c.removed);
    }
}

// A cancel while the snapshot is written leaves no snapshot and no temporary file.
TEST_F(ScanHistoryStorageTest, CancelWhileWritingLeavesNoSnapshot) {
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        quillet::ScanHistory history(store + (cancel ? "-cancelled" : "-kept"));
        history.CancelCheck([cancel] { return cancel; });
        const std::string file = Record(history, 1000, 1);
        EXPECT_EQ(file.empty(), cancel);
        std::size_t count = 0;
        for ([[maybe_unused]] const auto& item : fs::directory_iterator(history.Folder())) {
            ++count;
        }
        EXPECT_EQ(count, cancel ? 0u : 1u);
    }
}

// A snapshot that holds what the one before it held replaces it: only the time moves. One that
// differs, or one of another folder, does not.
TEST_F(ScanHistoryStorageTest, UnchangedSnapshotReplacesTheOneBefore) {
    quillet::ScanHistory history(store);
    const std::string first = Record(history, 1000, 10);
    const std::string same = Record(history, 2000, 10);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_EQ(Times(history.List("/data")), (std::vector<std::int64_t>{2000}));
    const std::string changed = Record(history, 3000, 11);
    const std::string other = Record(history, 3500, 11, "/other");
    const std::string back = Record(history, 4000, 10);  // as the first, but not as the one before
    EXPECT_EQ(Times(history.List("/data")), (std::vector<std::int64_t>{4000, 3000, 2000}));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_TRUE(quillet::ScanHistory::SameContents(same, back));
    EXPECT_FALSE(quillet::ScanHistory::SameContents(changed, back));
}

// A snapshot that differs, recorded by another scan while this one was written, is the one
// before it: the snapshot alike that came before both stays as its baseline.
TEST_F(ScanHistoryStorageTest, UnchangedSnapshotKeepsTheBaselineOfOneRecordedMeanwhile) {
    quillet::ScanHistory history(store);
    const std::string first = Record(history, 1000, 10);
    std::string meanwhile;
    history.CancelCheck([&] {
        if (meanwhile.empty()) {
            quillet::ScanHistory other(store);
            meanwhile = Record(other, 1500, 20);
        }
        return false;
    });
    const std::string same = Record(history, 2000, 10);
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(Times(history.List("/data")), (std::vector<std::int64_t>{2000, 1500, 1000}));
}

// Thinned by age: every snapshot of the last day, then the newest of each day for a month, then
// the newest of each month; the newest KeepPerFolder stay whatever their age.
TEST_F(ScanHistoryStorageTest, HistoryIsThinnedByAge) {
    // 2026-06-15T12:00:00Z, and hours before it.
    constexpr std::int64_t kNow = 1781524800;
    constexpr std::int64_t kHour = 3600;
    struct Snapshot {
        std::int64_t hoursBefore;
        bool kept;
    };
    const std::vector<Snapshot> snapshots = {
        {24 * 120, true},      // 2026-02-15: its month's newest
        {24 * 66 + 2, false},  // 2026-04-10 10:00, April
        {24 * 56 + 2, true},   // 2026-04-20 10:00: April's newest
        {24 * 26, true},       // 2026-05-20: a day of the last month
        {24 * 2 + 4, false},   // 2026-06-13 08:00
        {24 * 2 + 2, true},    // 2026-06-13 10:00: that day's newest
        {23, true},            // the last day: all
        {22, true},           {10, true}, {0, true},
    };
    quillet::ScanHistory history(store);
    history.KeepPerFolder(1);
    std::vector<std::int64_t> expected;
    std::uint64_t size = 1;
    for (const Snapshot& s : snapshots) {
        Record(history, kNow - s.hoursBefore * kHour, size++);
        if (s.kept) {
            expected.insert(expected.begin(), kNow - s.hoursBefore * kHour);
        }
    }
    EXPECT_EQ(Times(history.List("/data")), expected);

    // The newest KeepPerFolder stay whatever their age: here three of one day, long ago.
    quillet::ScanHistory kept(store + "-kept");
    kept.KeepPerFolder(3);
    constexpr std::int64_t kLongAgo = kNow - 40 * 24 * kHour;
    for (std::int64_t hours = 3; hours >= 0; --hours) {
        Record(kept, kLongAgo - hours * kHour, static_cast<std::uint64_t>(10 + hours));
    }
    Record(kept, kNow, 1);
    EXPECT_EQ(Times(kept.List("/data")),
              (std::vector<std::int64_t>{kNow, kLongAgo, kLongAgo - kHour}));
}

// Age is reckoned from the recording that trims: a snapshot dated in the future (a clock set
// wrong once) stays and thins nothing, and every snapshot of the last day stays beside it.
TEST_F(ScanHistoryStorageTest, SnapshotDatedInTheFutureThinsNoOther) {
    constexpr std::int64_t kNow = 1781524800;  // 2026-06-15T12:00:00Z
    constexpr std::int64_t kHour = 3600;
    for (const std::int64_t ahead :
         {std::int64_t{40} * 24 * kHour, std::int64_t{3650} * 24 * kHour}) {
        SCOPED_TRACE(ahead);
        quillet::ScanHistory history(store + "-" + std::to_string(ahead));
        history.KeepPerFolder(1);
        Record(history, kNow + ahead, 100);
        std::vector<std::int64_t> expected{kNow + ahead};
        for (std::int64_t hours = 23; hours >= 0; hours -= 5) {
            Record(history, kNow - hours * kHour, static_cast<std::uint64_t>(hours + 1));
            expected.insert(expected.begin() + 1, kNow - hours * kHour);
        }
        EXPECT_EQ(Times(history.List("/data")), expected);
    }
}

// A comparison asks its cancel check as it goes and stops when it answers true.
TEST_F(ScanHistoryStorageTest, ComparisonStopsWhenCancelled) {
    quillet::ScanHistory history(store);
    auto record = [&](std::int64_t when, std::uint64_t grow) {
        auto recorder = history.StartRecording("/data", 4096);
        quillet::SnapshotEntryList entries;
        for (std::uint64_t i = 0; i < 5000; ++i) {
            entries.Add(
                {"f" + std::to_string(i), EntryKind::File, 10 + grow, 10 + grow, 1, 1, 100 + i});
        }
        recorder->AddFolder("", entries);
        return history.Commit(*recorder, "/data", when);
    };
    const std::string older = record(1000, 0);
    const std::string newer = record(2000, 5);
    for (const int cancelAfter : {-1, 0, 3}) {
        SCOPED_TRACE(cancelAfter);
        quillet::SnapshotReader a(older);
        quillet::SnapshotReader b(newer);
        std::size_t changes = 0;
        int asked = 0;
        quillet::CompareOptions options;
        options.cancelled = [&] { return cancelAfter >= 0 && asked++ >= cancelAfter; };
        try {
            quillet::CompareSnapshots(
                a, b, [&](const quillet::PathChange&) { ++changes; }, options);
            EXPECT_EQ(cancelAfter, -1) << "not stopped";
            EXPECT_EQ(changes, 5000u);
        } catch (const platform::Error& error) {
            EXPECT_NE(cancelAfter, -1);
            EXPECT_EQ(error.Number(), 18u);
            EXPECT_LT(changes, 5000u);
        }
    }
}

}  // namespace
