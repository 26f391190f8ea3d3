// The scan history: snapshots written and read back, the comparison of two snapshots of a tree
// taken through real changes, damaged files refused by name, and the bounds of the history.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "platform/Error.h"
#include "platform/Host.h"
#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/ScanHistory.h"
#include "reportview/core/Snapshot.h"
#include "reportview/core/SnapshotCompare.h"
#include "reportview/core/SnapshotRecorder.h"

namespace {

namespace fs = std::filesystem;
using quillet::EntryKind;
using quillet::SnapshotEntry;

// Fixture with a real folder to scan and a separate folder for the snapshots, both below one
// temporary work folder. The helpers record the tree and compare two recordings, so most tests
// here read as a list of changes and a list of expected lines.
class ScanHistoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tree = m_work.Folder("tree");
        store = m_work.Path("history");
    }

    void Write(const std::string& relative, std::size_t size) {
        m_work.WriteFile("tree/" + relative, std::string(size, 'x'));
    }

    // Records `tree` as the folder walk does: each folder when it is left, with its direct
    // entries, folders carrying their totals. Hard links count once (the first name met).
    std::string Record(quillet::ScanHistory& history, std::int64_t when) {
        // The root is recorded under the empty relative path, which is also how the reader names
        // it. Each call starts with an empty `seen`, so a hard-linked file counts its bytes once
        // per snapshot, not once per test.
        auto recorder = history.StartRecording(tree, 4096);
        std::map<std::pair<std::uint64_t, std::uint64_t>, bool> seen;
        RecordFolder(*recorder, tree, "", seen);
        return history.Commit(*recorder, tree, when);
    }

    // Walks depth first: each subfolder has been handed to the recorder before its parent, because
    // the parent's entry for it needs the total this call returns. `path` is where to read on
    // disk, `relative` is the same folder as the snapshot names it.
    std::uint64_t RecordFolder(quillet::SnapshotRecorder& recorder, const std::string& path,
                               const std::string& relative,
                               std::map<std::pair<std::uint64_t, std::uint64_t>, bool>& seen) {
        quillet::SnapshotEntryList entries;
        std::uint64_t total = 0;
        for (const auto& item : fs::directory_iterator(path)) {
            // lstat describes the item itself, so a symbolic link is not followed and could not
            // lead the walk out of the tree or into a loop.
            struct stat status {};
            ::lstat(item.path().c_str(), &status);
            SnapshotEntry entry;
            entry.name = item.path().filename().string();
            entry.device = status.st_dev;
            entry.inode = status.st_ino;
            entry.modified = status.st_mtime;
            if (S_ISDIR(status.st_mode)) {
                entry.kind = EntryKind::Folder;
                // Keeps relative paths free of a leading slash: below the root, "docs" stays
                // "docs", and "deep" inside it becomes "docs/deep".
                const std::string below =
                    relative.empty() ? entry.name : relative + "/" + entry.name;
                entry.size = RecordFolder(recorder, item.path().string(), below, seen);
            } else {
                // The map's operator[] puts in false for a device and inode not met before, so
                // `first` is true just once for each file. A 40-byte file with two names gives 40
                // for the name met first and 0 for the other, and the folder's total stays 40.
                const bool first = !seen[{status.st_dev, status.st_ino}];
                seen[{status.st_dev, status.st_ino}] = true;
                entry.size = first ? static_cast<std::uint64_t>(status.st_size) : 0;
            }
            // Taken equal to the size, so the space a real file system would give each file has no
            // influence on these tests.
            entry.allocated = entry.size;
            total += entry.size;
            entries.Add(entry);
        }
        // Comes after the loop, when all subfolders are recorded and the entries carry their final
        // totals.
        recorder.AddFolder(relative, entries);
        return total;
    }

    // The older snapshot goes first, as the signs of the changes depend on it: a file that grew
    // from 100 to 250 gives +150. The changes keep the order in which the comparison reports them,
    // and `totals` may be left out.
    static std::vector<quillet::PathChange> Compare(const std::string& older,
                                                    const std::string& newer,
                                                    quillet::CompareTotals* totals = nullptr) {
        quillet::SnapshotReader a(older);
        quillet::SnapshotReader b(newer);
        std::vector<quillet::PathChange> changes;
        const quillet::CompareTotals result = quillet::CompareSnapshots(
            a, b, [&](const quillet::PathChange& c) { changes.push_back(c); });
        if (totals != nullptr) {
            *totals = result;
        }
        return changes;
    }

    // Puts a change on one line, with the old path only when there is one: "moved a/b/d2.txt from
    // a/d.txt 0" or "grown grow.txt 150". The number is the signed change in bytes.
    static std::string Describe(const quillet::PathChange& change) {
        std::ostringstream text;
        text << quillet::ChangeKindText(change.kind) << ' ' << change.path;
        if (!change.fromPath.empty()) {
            text << " from " << change.fromPath;
        }
        text << ' ' << change.Delta();
        return text.str();
    }

    std::string tree;
    std::string store;

  private:
    dunmere::testing::TempTree m_work{"dunmere-history"};
};

TEST_F(ScanHistoryTest, SnapshotComesBackEntryForEntry) {
    quillet::ScanHistory history(store);
    // The folders and entries are made up here rather than read from disk, which allows values a
    // real tree seldom has.
    auto recorder = history.StartRecording("/data", 512);
    // Folders in walk order (below first), entries in any order; names that sort apart by bytes.
    recorder->AddFolder("a b", {{"x", EntryKind::File, 5, 512, 100, 1, 7}});
    // Edge values on purpose: a name with a byte that is not valid UTF-8 by itself, a time before
    // 1970, an entry that is neither file nor folder, and a second device. They are handed over in
    // the opposite of the order expected back.
    recorder->AddFolder("a/deep", {{"z\xe9", EntryKind::File, 1, 512, -5, 1, 9},
                                   {"z", EntryKind::Other, 0, 0, 1700000000, 2, 8}});
    recorder->AddFolder("a", {{"deep", EntryKind::Folder, 1, 512, 50, 1, 4}});
    recorder->AddFolder("", {{"a b", EntryKind::Folder, 5, 512, 3, 1, 3},
                             {"a", EntryKind::Folder, 1, 512, 2, 1, 2},
                             {"f", EntryKind::File, 1000000000000, 1000000000000, 1, 1, 5}});
    const std::string file = history.Commit(*recorder, "/data", 1765000000);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    // Only the owner may read or write a snapshot, as it holds the names of everything in the
    // scanned folder.
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    quillet::SnapshotReader reader(file);
    EXPECT_EQ(reader.Header().root, "/data");
    EXPECT_EQ(reader.Header().recorded, 1765000000);
    // The sum of the root's direct entries only: 5 for "a b", 1 for "a" and 1000000000000 for "f".
    // Adding the deeper entries as well would count their bytes twice.
    EXPECT_EQ(reader.Header().totalSize, 1000000000006u);
    EXPECT_EQ(reader.Header().folderCount, 3u);
    // Four with "z", which is of kind Other: whatever is not a folder is counted as a file.
    EXPECT_EQ(reader.Header().fileCount, 4u);
    // Kept in the order of reading. Sorting the paths as plain text would put "a b" before
    // "a/deep", because a space (0x20) is lower than a slash (0x2F), and would part "a" from what
    // lies below it.
    std::vector<std::string> paths;
    quillet::SnapshotFolder folder;
    std::map<std::string, std::vector<SnapshotEntry>> entries;
    while (reader.NextFolder(folder)) {
        paths.push_back(folder.path);
        entries[folder.path] = folder.entries;
    }
    // A folder comes before what lies below it, "a/deep" before "a b".
    EXPECT_EQ(paths, (std::vector<std::string>{"", "a", "a/deep", "a b"}));
    ASSERT_EQ(entries["a/deep"].size(), 2u);
    EXPECT_EQ(entries["a/deep"][0], (SnapshotEntry{"z", EntryKind::Other, 0, 0, 1700000000, 2, 8}));
    EXPECT_EQ(entries["a/deep"][1], (SnapshotEntry{"z\xe9", EntryKind::File, 1, 512, -5, 1, 9}));
    // Index 2 is "f", after "a" and "a b". Its size needs more than 32 bits, so a narrower field
    // anywhere on the way would show here.
    EXPECT_EQ(entries[""][2].size, 1000000000000u);
}

// A tree taken through the changes a week brings: the comparison lists exactly those, with
// their exact bytes, and the folders' changes add up.
TEST_F(ScanHistoryTest, ComparisonListsExactlyWhatChanged) {
    Write("keep.txt", 100);
    Write("grow.txt", 100);
    Write("shrink.txt", 5000);
    Write("gone.txt", 300);
    Write("docs/old-name.txt", 700);
    Write("docs/travel.txt", 900);
    Write("docs/replaced.txt", 50);
    Write("other/linked.txt", 40);
    quillet::ScanHistory history(store);
    const std::string before = Record(history, 1000);
    // An unchanged rescan shows nothing (recorded elsewhere: here it would replace the first).
    quillet::ScanHistory elsewhere(store + "-again");
    EXPECT_TRUE(Compare(before, Record(elsewhere, 1001)).empty());

    Write("new.txt", 123);
    fs::remove(fs::path(tree) / "gone.txt");
    Write("grow.txt", 250);
    fs::resize_file(fs::path(tree) / "shrink.txt", 1000);
    fs::rename(fs::path(tree) / "docs/old-name.txt", fs::path(tree) / "docs/new-name.txt");
    fs::create_directories(fs::path(tree) / "archive");
    fs::rename(fs::path(tree) / "docs/travel.txt", fs::path(tree) / "archive/travel.txt");
    ASSERT_EQ(::link((tree + "/other/linked.txt").c_str(), (tree + "/other/link2.txt").c_str()), 0);
    // Replaced: a new file written beside and renamed over the old one (as editors save).
    Write("docs/replaced.tmp", 80);
    fs::rename(fs::path(tree) / "docs/replaced.tmp", fs::path(tree) / "docs/replaced.txt");
    const std::string after = Record(history, 2000);

    quillet::CompareTotals totals;
    const std::vector<quillet::PathChange> changes = Compare(before, after, &totals);
    std::vector<std::string> described;
    for (const auto& change : changes) {
        described.push_back(Describe(change));
    }
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described, (std::vector<std::string>{
                             "grown grow.txt 150",
                             "moved archive/travel.txt from docs/travel.txt 0",
                             "moved docs/new-name.txt from docs/old-name.txt 0",
                             "new archive 900",
                             "new new.txt 123",
                             "new other/link2.txt 0",
                             "removed gone.txt -300",
                             "replaced docs/replaced.txt 30",
                             "shrunk docs -870",
                             "shrunk shrink.txt -4000",
                         }))
        << ::testing::PrintToString(described);
    // Every folder's change is the sum of its direct entries' changes (a move counts out of its
    // old folder and into its new one); the scanned folder's is the difference of the totals.
    std::map<std::string, std::int64_t> sums;
    std::map<std::string, std::int64_t> folderChanges;
    auto parentOf = [](const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? std::string() : path.substr(0, slash);
    };
    for (const auto& change : changes) {
        if (change.kind == quillet::ChangeKind::Moved) {
            sums[parentOf(change.fromPath)] -= static_cast<std::int64_t>(change.oldSize);
            sums[parentOf(change.path)] += static_cast<std::int64_t>(change.newSize);
        } else {
            sums[parentOf(change.path)] += change.Delta();
        }
        if (change.entryKind == EntryKind::Folder && change.kind != quillet::ChangeKind::Added) {
            folderChanges[change.path] = change.Delta();
        }
    }
    folderChanges["archive"] = 900;
    folderChanges[""] =
        static_cast<std::int64_t>(totals.newTotal) - static_cast<std::int64_t>(totals.oldTotal);
    for (const auto& [folder, change] : folderChanges) {
        EXPECT_EQ(sums[folder], change) << "folder '" << folder << "'";
    }
    EXPECT_EQ(
        static_cast<std::int64_t>(totals.newTotal) - static_cast<std::int64_t>(totals.oldTotal),
        123 - 300 + 150 - 4000 + 30);
}

}  // namespace

namespace {

// Reads every folder of a snapshot; the error it raises, if any.
std::optional<platform::Error> ReadAll(const std::string& file) {
    // The loop has to go through all folders, since opening a snapshot does not find damage that
    // lies after its header. Only platform::Error is caught; any other exception ends the test as
    // a failure.
    try {
        quillet::SnapshotReader reader(file);
        quillet::SnapshotFolder folder;
        while (reader.NextFolder(folder)) {
        }
    } catch (const platform::Error& error) {
        return error;
    }
    return std::nullopt;
}

// A file that cannot be opened gives an empty string, not an error.
std::string Bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the whole content of an existing file. The folder must exist already, as the stream
// does not create it.
void Put(const std::string& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Folders of many entries, handed over in reverse order and some with names alike far beyond
// their first 16 bytes, come back whole and sorted, in path order; the snapshot cut short or
// with bytes after it is refused.
// A snapshot of a folder compared with the part for a folder below it of an older snapshot of the
// folder above: the changes below it, by paths relative to it, and nothing of what lies beside.
TEST_F(ScanHistoryTest, ASubtreeOfAnOlderSnapshotComparesWithASnapshotOfThatFolder) {
    Write("beside.txt", 100);
    Write("docs/keep.txt", 10);
    Write("docs/grow.txt", 10);
    Write("docs/deep/gone.txt", 30);
    Write("docsx/alike.txt", 5);  // a name that starts like the subtree's is not in it
    quillet::ScanHistory history(store);
    const std::string before = Record(history, 1000);
    Write("beside.txt", 900);
    Write("docs/grow.txt", 25);
    Write("docs/new.txt", 7);
    fs::remove(fs::path(tree) / "docs/deep/gone.txt");
    const std::string whole = tree;
    tree = whole + "/docs";
    const std::string after = Record(history, 2000);
    tree = whole;

    quillet::SnapshotReader older(before);
    quillet::SnapshotReader newer(after);
    std::vector<std::string> described;
    quillet::CompareFolders(
        quillet::SubtreeOf(older, "docs"),
        [&](quillet::SnapshotFolder& folder) { return newer.NextFolder(folder); },
        [&](const quillet::PathChange& change) { described.push_back(Describe(change)); });
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described,
              (std::vector<std::string>{"grown grow.txt 15", "new new.txt 7",
                                        "removed deep/gone.txt -30", "shrunk deep -30"}));
}

TEST_F(ScanHistoryTest, BigFoldersComeBackWholeAndSorted) {
    constexpr int kMany = 20000;
    auto many = [](const std::string& stem) {
        quillet::SnapshotEntryList list;
        for (int i = kMany; i-- > 0;) {
            list.Add(stem + std::to_string(i), EntryKind::File, static_cast<std::uint64_t>(i), 4096,
                     {1700000000 + i, 1, static_cast<std::uint64_t>(100000 + i)});
        }
        return list;
    };
    quillet::ScanHistory history(store);
    auto recorder = history.StartRecording("/data", 4096);
    recorder->AddFolder("a/x", many("x"));
    recorder->AddFolder("a", {{"x", EntryKind::Folder, 1, 4096, 1, 1, 2},
                              {"y", EntryKind::File, 7, 4096, 1, 1, 3}});
    recorder->AddFolder("b/d", {{"tiny", EntryKind::File, 5, 4096, 1, 1, 5}});
    recorder->AddFolder("b", {{"d", EntryKind::Folder, 5, 4096, 1, 1, 11},
                              {"small", EntryKind::File, 3, 4096, 1, 1, 4}});
    recorder->AddFolder("c", many("c-a name far longer than sixteen bytes "));
    recorder->AddFolder("a b", {{"last", EntryKind::File, 9, 4096, 1, 1, 6}});
    recorder->AddFolder("", {{"a", EntryKind::Folder, 1, 4096, 1, 1, 7},
                             {"b", EntryKind::Folder, 8, 4096, 1, 1, 8},
                             {"c", EntryKind::Folder, 1, 4096, 1, 1, 9},
                             {"a b", EntryKind::Folder, 9, 4096, 1, 1, 10}});
    const std::string file = history.Commit(*recorder, "/data", 1765000000);

    quillet::SnapshotReader reader(file);
    EXPECT_EQ(reader.Header().entryCount, 2u * kMany + 10u);
    std::vector<std::string> paths;
    std::map<std::string, std::vector<SnapshotEntry>> entries;
    quillet::SnapshotFolder folder;
    while (reader.NextFolder(folder)) {
        paths.push_back(folder.path);
        entries[folder.path] = folder.entries;
    }
    EXPECT_EQ(paths, (std::vector<std::string>{"", "a", "a/x", "a b", "b", "b/d", "c"}));
    ASSERT_EQ(entries["a/x"].size(), static_cast<std::size_t>(kMany));
    ASSERT_EQ(entries["c"].size(), static_cast<std::size_t>(kMany));
    EXPECT_TRUE(std::is_sorted(entries["c"].begin(), entries["c"].end(),
                               [](const SnapshotEntry& a, const SnapshotEntry& b) {
                                   return quillet::SnapshotNameLess(a.name, b.name);
                               }));
    // "...0", "...1", "...10": the third is number 10, with its own size, time and inode.
    EXPECT_EQ(entries["c"][2], (SnapshotEntry{"c-a name far longer than sixteen bytes 10",
                                              EntryKind::File, 10, 4096, 1700000010, 1, 100010}));
    EXPECT_EQ(entries["b/d"].at(0).name, "tiny");
    EXPECT_EQ(entries["a b"].at(0).size, 9u);

    const std::string whole = Bytes(file);
    const std::string damaged = store + "/damaged.dsnap";
    for (const auto& [bytes, reason] :
         {std::pair<std::string, std::string>{whole.substr(0, whole.size() * 3 / 4), "cut short"},
          {whole + "more", "bytes after its end"}}) {
        Put(damaged, bytes);
        const std::optional<platform::Error> error = ReadAll(damaged);
        ASSERT_TRUE(error.has_value()) << reason;
        EXPECT_NE(error->Description().find(reason), std::string::npos) << error->Description();
    }
}

// A damaged, cut-short, foreign or future snapshot is refused with its name and what is wrong;
// the history lists the others and names the bad ones.
TEST_F(ScanHistoryTest, DamagedSnapshotsAreNamedAndSkipped) {
    for (int i = 0; i < 40; ++i) {
        Write("folder" + std::to_string(i % 4) + "/file" + std::to_string(i), 10 + i);
    }
    quillet::ScanHistory history(store);
    const std::string good = Record(history, 1000);
    const std::string sound = Bytes(good);
    ASSERT_FALSE(ReadAll(good).has_value());

    std::string future = sound;
    future[8] = static_cast<char>(quillet::kSnapshotVersion + 1);
    std::string flipped = sound;
    flipped[sound.size() - 10] ^= 0x40;
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"cut", sound.substr(0, sound.size() - 7), "cut short"},
        {"header-only", sound.substr(0, 30), "cut short"},
        {"empty", "", "not a snapshot of the scan history"},
        {"foreign", "<?xml version=\"1.0\"?><grid/>", "not a snapshot of the scan history"},
        {"future", future, "made by a newer version (4)"},
        {"flipped", flipped, "damaged"},
        {"trailing", sound + "more", "bytes after its end"},
    };
    for (const auto& c : cases) {
        const std::string file =
            store + "/" + quillet::SnapshotFilePrefix(tree) + "-" + c.name + ".dsnap";
        Put(file, c.bytes);
        const std::optional<platform::Error> error = ReadAll(file);
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(error->Number(), platform::errnum::kInvalidFileFormat) << c.name;
        EXPECT_NE(error->Description().find(file), std::string::npos) << error->Description();
        EXPECT_NE(error->Description().find(c.reason), std::string::npos)
            << c.name << ": " << error->Description();
    }
    const std::vector<quillet::SnapshotInfo> listed = history.List(tree);
    // The list reads headers only: the good one, and the three damaged after their header.
    ASSERT_EQ(listed.size(), 4u);
    EXPECT_EQ(history.Skipped().size(), 4u);
    EXPECT_FALSE(ReadAll(good).has_value());
}

// A snapshot an earlier version recorded (one frame, every field of every entry apart) is still
// read: the history a user has keeps working.
TEST_F(ScanHistoryTest, SnapshotOfTheFirstVersionIsStillRead) {
    // /tmp/v1tree with a.txt (10 bytes) and sub/b.dat (700 bytes), clusters of 512 bytes.
    const std::string hex =
        "44554e4d534e4150010000001a0000000b2f746d702f763174726565fc9591b20d8008c605800c01020328"
        "b52ffd244319020046000002000005612e7478740a8004fc9591b20df489c00a010003737562bc058008"
        "000146000373756201000005622e646174bc058008fc9591b20df689c00a450203e7a19d2a";
    std::string bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        // Two hex digits make one byte. stoi gives 0 to 255, and the cast keeps the bit pattern
        // for values above 127.
        bytes.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    const std::string file = store + "/first-version.dsnap";
    // Nothing has been recorded in this test, so the history folder is made here before the file
    // is put into it.
    fs::create_directories(store);
    Put(file, bytes);

    quillet::SnapshotReader reader(file);
    EXPECT_EQ(reader.Header().version, 1u);
    EXPECT_EQ(reader.Header().root, "/tmp/v1tree");
    EXPECT_EQ(reader.Header().clusterSize, 512);
    // The 10 bytes of a.txt and the 700 of sub.
    EXPECT_EQ(reader.Header().totalSize, 710u);
    std::vector<std::string> seen;
    quillet::SnapshotFolder folder;
    while (reader.NextFolder(folder)) {
        for (const SnapshotEntry& entry : folder.entries) {
            seen.push_back(folder.path + "|" + entry.name + "|" + std::to_string(entry.size) + "|" +
                           std::to_string(entry.allocated) + "|" +
                           std::to_string(static_cast<int>(entry.kind)));
        }
    }
    // The allocated sizes are whole clusters: 10 bytes take 512 and 700 bytes take 1024. The last
    // number is the entry's kind, 1 for the folder; a line that starts with "|" belongs to the
    // root.
    EXPECT_EQ(seen, (std::vector<std::string>{"|a.txt|10|512|0", "|sub|700|1024|1",
                                              "sub|b.dat|700|1024|0"}));
}

// A disk that fills while a snapshot is written leaves no part of it, and the snapshots before it
// whole.
TEST_F(ScanHistoryTest, FullDiskLeavesThePreviousSnapshotsIntact) {
    Write("a.txt", 10);
    quillet::ScanHistory history(store);
    const std::string first = Record(history, 1000);
    const std::string firstBytes = Bytes(first);
    Write("b.txt", 20);
    {
        platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
        // Fails as write(2) does on a full disk, with -1 and errno set. The other calls in the
        // copied table stay real, so files can still be created and removed.
        calls.write = [](int, const void*, std::size_t) -> ssize_t {
            errno = ENOSPC;
            return -1;
        };
        // In force until the end of this block, so the checks after it run with the real calls
        // again.
        platform::posix::ScopedSystemCalls scoped(calls);
        try {
            Record(history, 2000);
            // Unlike FAIL, this does not leave the test, so the state of the folder is still
            // checked afterwards.
            ADD_FAILURE() << "the snapshot was written on a full disk";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), 61u) << error.Description();
        }
    }
    std::vector<std::string> names;
    // Lists whatever is in the folder, not only finished snapshots, so a temporary file left
    // behind would be seen too.
    for (const auto& item : fs::directory_iterator(store)) {
        names.push_back(item.path().filename().string());
    }
    EXPECT_EQ(names, std::vector<std::string>{fs::path(first).filename().string()});
    EXPECT_EQ(Bytes(first), firstBytes);
}

TEST_F(ScanHistoryTest, HistoryKeepsTheNewestWithinItsBounds) {
    quillet::ScanHistory history(store);
    history.KeepPerFolder(3);
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        Write("a.txt", 10 + static_cast<std::size_t>(i));
        files.push_back(Record(history, 1000 + i));
    }
    // Every snapshot of the last day stays, whatever their count.
    std::vector<quillet::SnapshotInfo> kept = history.List(tree);
    ASSERT_EQ(kept.size(), 5u);
    EXPECT_EQ(kept[0].file, files[4]);
    EXPECT_EQ(kept[4].file, files[0]);
    EXPECT_EQ(kept[0].header.recorded, 1004);

    // Another folder's snapshots share the size cap: the oldest of any folder go first, the
    // newest always stays.
    const std::string firstTree = tree;
    tree = firstTree + "-other";
    fs::create_directories(tree);
    Write("b.txt", 10);
    history.SizeCap(2 * kept[0].fileSize + kept[0].fileSize / 2);
    const std::string other = Record(history, 3000);
    const std::vector<quillet::SnapshotInfo> all = history.List();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].file, other);
    EXPECT_EQ(all[1].file, files[4]);
    history.SizeCap(1);
    Record(history, 4000);
    EXPECT_EQ(history.List().size(), 1u);
    struct stat status {};
    ASSERT_EQ(::stat(store.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// The everything walk takes the snapshot as it goes: the whole tree, folders with their totals,
// and a file renamed into another folder is found again by its inode.
TEST_F(ScanHistoryTest, EverythingScanRecordsTheWholeTree) {
    Write("a/b/c.txt", 100);
    Write("a/d.txt", 50);
    Write("e.txt", 7);
    auto history = std::make_shared<quillet::ScanHistory>(store);
    quillet::ReportView view;
    view.BuildView();
    view.History(history);
    // No search type has been set, so this also shows that a new view does the everything search
    // and records it.
    view.ExecuteScan(tree);
    ASSERT_FALSE(view.LastSnapshot().empty()) << view.LastHistoryError().value_or("");
    const std::string first = view.LastSnapshot();
    {
        quillet::SnapshotReader reader(first);
        EXPECT_EQ(reader.Header().root, tree);
        // 100 + 50 + 7 bytes.
        EXPECT_EQ(reader.Header().totalSize, 157u);
        EXPECT_EQ(reader.Header().folderCount, 2u);
        EXPECT_EQ(reader.Header().fileCount, 3u);
        quillet::SnapshotFolder folder;
        std::map<std::string, std::vector<std::string>> seen;
        while (reader.NextFolder(folder)) {
            for (const SnapshotEntry& entry : folder.entries) {
                seen[folder.path].push_back(entry.name + " " + std::to_string(entry.size));
                // Folders too: a folder renamed or moved is known again by them.
                EXPECT_NE(entry.inode, 0u) << entry.name;
                EXPECT_GT(entry.modified, 1600000000) << entry.name;
            }
        }
        EXPECT_EQ(seen[""], (std::vector<std::string>{"a 150", "e.txt 7"}));
        EXPECT_EQ(seen["a"], (std::vector<std::string>{"b 100", "d.txt 50"}));
        EXPECT_EQ(seen["a/b"], (std::vector<std::string>{"c.txt 100"}));
    }

    // Folder and name change together, so neither can link the two files; only the inode can. The
    // total of `a` stays 150, so it is not listed, while a/b goes from 100 to 150.
    fs::rename(fs::path(tree) / "a/d.txt", fs::path(tree) / "a/b/d2.txt");
    view.ExecuteScan(tree);
    ASSERT_FALSE(view.LastSnapshot().empty());
    std::vector<std::string> described;
    for (const auto& change : Compare(first, view.LastSnapshot())) {
        described.push_back(Describe(change));
    }
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described,
              (std::vector<std::string>{"grown a/b 50", "moved a/b/d2.txt from a/d.txt 0"}));

    // Only a completed everything scan records one.
    view.FileSearchType(quillet::SearchByType);
    view.FileExtension("*.txt");
    view.ExecuteScan(tree);
    // The path of the earlier snapshot must not remain here, or a caller would take it for the
    // result of this scan.
    EXPECT_TRUE(view.LastSnapshot().empty());
    view.FileSearchType(quillet::SearchForEverything);
    const std::size_t before = history->List(tree).size();
    // The scan is cancelled the first time it lets events through below the top.
    dunmere::testing::RecordingHost host;
    host.onEvents = [&] {
        // Compared with == so that the cancel is sent once, at the fourth call.
        if (host.events == 4) {
            view.CancelScan(true);
        }
    };
    platform::SetHost(&host);
    view.ExecuteScan(tree);
    // The host is a local of this test and its callback refers to the view, so it is taken out
    // before either goes away.
    platform::SetHost(nullptr);
    // Takes the cancel request back, so that it does not carry over into a later scan.
    view.CancelScan(false);
    EXPECT_TRUE(view.LastSnapshot().empty());
    EXPECT_EQ(history->List(tree).size(), before);
}

// A comparison whose items seen on one side only pass its memory budget spreads them over a
// scratch file and finds the same changes: moves, replacements, new and removed items, and the
// count of a hard-linked file that goes over to its other name. The scratch file has no name.
TEST_F(ScanHistoryTest, ComparisonBeyondItsMemoryBudgetFindsTheSameChanges) {
    for (int i = 0; i < 300; ++i) {
        Write("many/file" + std::to_string(i) + ".dat", 10 + static_cast<std::size_t>(i));
    }
    Write("linked/first.txt", 500);
    ASSERT_EQ(::link((tree + "/linked/first.txt").c_str(), (tree + "/linked/second.txt").c_str()),
              0);
    Write("edited.txt", 50);
    Write("gone.txt", 60);
    quillet::ScanHistory history(store);
    const std::string before = Record(history, 1000);
    fs::rename(fs::path(tree) / "many", fs::path(tree) / "moved");
    fs::remove(fs::path(tree) / "linked/first.txt");
    Write("edited.tmp", 70);
    fs::rename(fs::path(tree) / "edited.tmp", fs::path(tree) / "edited.txt");
    fs::remove(fs::path(tree) / "gone.txt");
    Write("new.txt", 80);
    const std::string after = Record(history, 2000);

    const std::string scratch = store + "-scratch";
    fs::create_directories(scratch);
    std::vector<std::vector<std::string>> results;
    for (const std::size_t budget : {std::size_t{32} << 20, std::size_t{4096}, std::size_t{0}}) {
        quillet::SnapshotReader a(before);
        quillet::SnapshotReader b(after);
        std::vector<std::string> described;
        quillet::CompareOptions options;
        options.memoryBudget = budget;
        options.scratchFolder = scratch;
        quillet::CompareSnapshots(
            a, b, [&](const quillet::PathChange& change) { described.push_back(Describe(change)); },
            options);
        std::sort(described.begin(), described.end());
        results.push_back(std::move(described));
        EXPECT_TRUE(fs::is_empty(scratch)) << budget;
    }
    const std::vector<std::string>& all = results[0];
    EXPECT_EQ(std::count_if(all.begin(), all.end(),
                            [](const std::string& d) { return d.rfind("moved moved/", 0) == 0; }),
              300);  // and the folder itself, below
    for (const char* expected :
         {"moved moved from many 0", "moved moved/file7.dat from many/file7.dat 0",
          "new new.txt 80", "removed gone.txt -60", "replaced edited.txt 20",
          "removed linked/first.txt 0"}) {
        EXPECT_NE(std::find(all.begin(), all.end(), expected), all.end()) << expected;
    }
    EXPECT_EQ(results[1], all);
    EXPECT_EQ(results[2], all);
}

// Changes kept for printing beyond their memory budget come back as those kept in memory do:
// largest first, then by path, every time they are asked for, with nothing left in the folder.
TEST_F(ScanHistoryTest, SortedChangesBeyondTheirBudgetComeInTheSameOrder) {
    std::vector<quillet::PathChange> all;
    for (std::uint64_t i = 0; i < 2000; ++i) {
        const std::uint64_t size = (i * 7919) % 300;
        all.push_back(
            {i % 3 == 0 ? quillet::ChangeKind::Moved : quillet::ChangeKind::Grown, EntryKind::File,
             "folder/a path long enough to leave the string " + std::to_string((i * 104729) % 2000),
             i % 3 == 0 ? "from/" + std::to_string(i) : "", i % 2 == 0 ? size : 0,
             i % 2 == 0 ? 0 : size});
    }
    std::vector<quillet::PathChange> expected = all;
    std::sort(expected.begin(), expected.end(), quillet::LargerChangeFirst);
    const std::string scratch = store + "-scratch";
    fs::create_directories(scratch);
    for (const std::size_t budget : {std::size_t{32} << 20, std::size_t{10000}, std::size_t{0}}) {
        quillet::SortedChanges changes(budget, scratch);
        for (const quillet::PathChange& change : all) {
            changes.Add(change);
        }
        EXPECT_EQ(changes.Count(), all.size());
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<std::string> got;
            changes.ForEach([&](const quillet::PathChange& c) { got.push_back(Describe(c)); });
            ASSERT_EQ(got.size(), expected.size()) << budget;
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i], Describe(expected[i])) << budget << " at " << i;
            }
        }
        EXPECT_TRUE(fs::is_empty(scratch));
    }
}

// A folder renamed and moved to another folder is one move (its files move with it), not a
// folder removed and another one new.
TEST_F(ScanHistoryTest, FolderMovedIsFoundAgain) {
    Write("a/b/c.txt", 100);
    Write("a/d.txt", 50);
    auto history = std::make_shared<quillet::ScanHistory>(store);
    quillet::ReportView view;
    view.BuildView();
    view.History(history);
    view.ExecuteScan(tree);
    ASSERT_FALSE(view.LastSnapshot().empty()) << view.LastHistoryError().value_or("");
    const std::string first = view.LastSnapshot();

    // The folder gets a new parent and a new name in one step. `a` falls from 150 to 50, which is
    // the -100 expected below, and the root's total does not change.
    fs::rename(fs::path(tree) / "a/b", fs::path(tree) / "f");
    view.ExecuteScan(tree);
    ASSERT_FALSE(view.LastSnapshot().empty());
    std::vector<std::string> described;
    for (const auto& change : Compare(first, view.LastSnapshot())) {
        described.push_back(Describe(change));
    }
    std::sort(described.begin(), described.end());
    EXPECT_EQ(described,
              (std::vector<std::string>{"moved f from a/b 0", "moved f/c.txt from a/b/c.txt 0",
                                        "shrunk a -100"}));
}

}  // namespace
