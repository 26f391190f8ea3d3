// The file-system access object's read-ahead: the same records as the one-thread listing whatever
// the number of workers, the same unreadable folders and injected failures, a tree changing during
// the listing, cancels and stops that leave no descriptor open, released files forgotten.
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/posix/BlockDevice.h"
#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/OpenDescriptors.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;

using dunmere::testing::OpenDescriptors;
using dunmere::testing::TempTree;

// --- the read-ahead: the same records, whatever the number of workers ---

// Everything the access object tells of a tree, folder by folder in the listing walk's order:
// names, sizes, facts, subfolders, totals and the folders it could not read.
std::string Dump(platform::FileSystem& fs, const std::string& top) {
    std::ostringstream out;
    const platform::FolderId root = fs.GetFolder(top);
    out << "total " << fs.FolderSize(root) << "\n";
    std::vector<platform::FolderId> stack{root};
    while (!stack.empty()) {
        const platform::FolderId folder = stack.back();
        stack.pop_back();
        out << "folder " << fs.FolderPath(folder) << " " << fs.FolderSize(folder) << " "
            << fs.FileCount(folder) << " " << fs.SubFolderCount(folder) << "\n";
        for (std::size_t i = 0; i < fs.FileCount(folder); ++i) {
            const platform::ItemFacts facts = fs.FileFacts(folder, i);
            out << "  " << fs.FileName(folder, i) << " " << fs.FileSize(folder, i) << " "
                << facts.created << " " << facts.accessed << " " << facts.modified << " "
                << facts.attributes << "\n";
        }
        for (std::size_t i = fs.SubFolderCount(folder); i-- > 0;) {
            stack.push_back(fs.SubFolder(folder, i));
        }
    }
    for (const platform::UnreadableFolder& folder : fs.UnreadableFolders()) {
        out << "unreadable " << folder.path << " " << folder.reason << "\n";
    }
    return out.str();
}

// A tree of every kind the listing meets: wide folders, a large one, a deep chain with side
// folders at every level, links (to a folder, dangling), a pipe, hidden items.
void MakeMixedTree(const TempTree& tree) {
    for (int a = 0; a < 12; ++a) {
        for (int b = 0; b < 6; ++b) {
            const std::string folder = "w" + std::to_string(a) + "/x" + std::to_string(b);
            tree.File(folder + "/f.txt", a * 100 + b);
            tree.File(folder + "/.hidden", 7);
            if (b % 2 == 0) {
                tree.Folder(folder + "/empty");
            }
        }
    }
    for (int i = 0; i < 3000; ++i) {
        tree.File("big/file" + std::to_string(i), i);
    }
    // Times outside what the records pack (kept beside them), in two shares of the large folder.
    const timespec far[2] = {{-315619200, 123456789}, {10413792000, 5}};
    for (const char* name : {"big/file700", "big/file2900"}) {
        ::utimensat(AT_FDCWD, tree.Path(name).c_str(), far, 0);
    }
    // Many files in the top folder too: its files are looked at in shares while the listing
    // walk waits for them.
    for (int i = 0; i < 2100; ++i) {
        tree.File("top" + std::to_string(i), 1);
    }
    std::string chain = "deep";
    for (int level = 0; level < 120; ++level) {
        chain += "/level" + std::to_string(level);
        tree.File(chain + "/file", level);
        tree.File(chain + "-side/file", 1);
    }
    ::symlink("w1", tree.Path("link-to-w1").c_str());
    ::symlink("nowhere", tree.Path("w2/dangling").c_str());
    ::mkfifo(tree.Path("w3/pipe").c_str(), 0644);
}

TEST(FileSystemTest, ReadAheadGivesTheRecordsOfTheOneThreadListing) {
    TempTree tree;
    MakeMixedTree(tree);
    const std::string expected = Dump(*platform::CreateFileSystemWithThreads(1), tree.Root());
    ASSERT_NE(expected.find("level119"), std::string::npos);
    for (const int threads : {2, 4, 8}) {
        EXPECT_EQ(Dump(*platform::CreateFileSystemWithThreads(threads), tree.Root()), expected)
            << threads << " threads";
    }
    // A subfolder asked for first is listed with its subtree alone, and the rest later.
    auto fs = platform::CreateFileSystemWithThreads(4);
    EXPECT_DOUBLE_EQ(fs->FolderSize(fs->GetFolder(tree.Path("w5"))), 6 * 500 + 15 + 6 * 7);
    EXPECT_EQ(Dump(*fs, tree.Root()), expected);
}

// A disk that answers slowly, as a tree that is not in memory does: every look waits, and the
// process's count of bytes read from storage grows. The workers the object chooses for itself
// grow beyond one per core (more of the disk's requests in flight), folders read from then on come
// in smaller blocks, and the records are still those of the one-thread listing.
std::atomic<int> g_storageCountFd{-1};
std::atomic<long long> g_bytesFromStorage{0};
std::mutex g_lookersLock;
std::set<pid_t> g_lookers;

TEST(FileSystemTest, WorkersWaitingOnASlowDiskGrowAndListAsOneThreadDoes) {
    TempTree tree;
    MakeMixedTree(tree);
    const std::string expected = Dump(*platform::CreateFileSystemWithThreads(1), tree.Root());
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
    calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
        const int fd = platform::posix::RealSystemCalls().openat(folder, name, flags, mode);
        if (std::string_view(name) == "/proc/self/io") {
            g_storageCountFd.store(fd);
        }
        return fd;
    };
    calls.read = [](int fd, void* buffer, std::size_t size) -> ssize_t {
        if (fd != g_storageCountFd.load()) {
            return platform::posix::RealSystemCalls().read(fd, buffer, size);
        }
        const std::string text =
            "rchar: 0\nwchar: 0\nread_bytes: " + std::to_string(g_bytesFromStorage.load()) +
            "\nwrite_bytes: 0\n";
        const std::size_t length = std::min(size, text.size());
        std::memcpy(buffer, text.data(), length);
        return static_cast<ssize_t>(length);
    };
    calls.statx = [](int folder, const char* name, int flags, unsigned mask, struct statx* status) {
        {
            const std::lock_guard<std::mutex> guard(g_lookersLock);
            g_lookers.insert(::gettid());
        }
        g_bytesFromStorage += 4096;
        ::usleep(50);  // the disk answers
        return platform::posix::RealSystemCalls().statx(folder, name, flags, mask, status);
    };
    const platform::posix::ScopedSystemCalls scoped(calls);
    platform::SetReadAheadThreads(0);
    EXPECT_EQ(Dump(*platform::CreateFileSystem(), tree.Root()), expected);

    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    const auto cores = static_cast<std::size_t>(CPU_COUNT(&set));
    struct stat status {};
    ASSERT_EQ(::stat(tree.Root().c_str(), &status), 0);
    if (cores == 1 || cores >= 64 ||
        platform::IsSpinningDisk(major(status.st_dev), minor(status.st_dev))) {
        GTEST_SKIP() << "no workers to grow to here: " << cores << " cores";
    }
    // Besides the listing walk's thread, more threads looked than one per core.
    const std::lock_guard<std::mutex> guard(g_lookersLock);
    EXPECT_GT(g_lookers.size(), cores + 1);
}

TEST(FileSystemTest, ReadAheadNotesUnreadableFoldersAtTheSamePointsForTheSameReasons) {
    TempTree tree;
    MakeMixedTree(tree);
    for (const char* locked : {"w4", "w7/x2", "deep/level0/level1/level2", "big"}) {
        tree.File(std::string(locked) + "/extra/file", 3);
    }
    ::chmod(tree.Root().c_str(), 0755);
    dunmere::testing::GiveToOrdinaryUser(tree.Root());
    for (const char* locked : {"w4", "w7/x2", "deep/level0/level1/level2", "big"}) {
        ::chmod(tree.Path(locked).c_str(), 0);
    }
    ::chmod(tree.Path("w9/x1").c_str(), 0111);  // can be entered, not listed
    dunmere::testing::AsOrdinaryUser([&] {
        const std::string expected = Dump(*platform::CreateFileSystemWithThreads(1), tree.Root());
        EXPECT_NE(expected.find("unreadable " + tree.Path("w9/x1") + " Permission denied"),
                  std::string::npos);
        for (const int threads : {2, 4}) {
            EXPECT_EQ(Dump(*platform::CreateFileSystemWithThreads(threads), tree.Root()), expected)
                << threads << " threads";
        }
    });
}

// Failures injected below the workers: a file that cannot be looked at makes its folder
// unreadable, a directory read that fails too; both are noted as the one-thread listing notes them.
// In a folder of many files, looked at in shares, the first file in listing order that fails
// gives the reason, as it does when one thread looks at them in order.
TEST(FileSystemTest, ReadAheadPassesInjectedFailuresOnUnchanged) {
    TempTree tree;
    MakeMixedTree(tree);
    tree.File("w6/x3/broken", 1);
    tree.File("w8/x0/stale/file", 1);
    tree.File("big/broken", 1);
    tree.File("big/denied", 1);
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
    calls.statx = [](int folder, const char* name, int flags, unsigned mask, struct statx* status) {
        if (std::string_view(name) == "broken") {
            errno = EIO;
            return -1;
        }
        if (std::string_view(name) == "denied") {
            errno = EACCES;
            return -1;
        }
        return platform::posix::RealSystemCalls().statx(folder, name, flags, mask, status);
    };
    calls.openat = [](int folder, const char* name, int flags, mode_t mode) {
        if (std::string_view(name) == "stale") {
            errno = ESTALE;
            return -1;
        }
        return platform::posix::RealSystemCalls().openat(folder, name, flags, mode);
    };
    const platform::posix::ScopedSystemCalls scoped(calls);
    const std::string expected = Dump(*platform::CreateFileSystemWithThreads(1), tree.Root());
    EXPECT_NE(expected.find("unreadable " + tree.Path("w6/x3") + " Input/output error"),
              std::string::npos);
    EXPECT_NE(expected.find("unreadable " + tree.Path("w8/x0/stale")), std::string::npos);
    EXPECT_NE(expected.find("unreadable " + tree.Path("big")), std::string::npos);
    EXPECT_EQ(Dump(*platform::CreateFileSystemWithThreads(4), tree.Root()), expected);
    // The stand-ins keep no count, so the workers the object chooses for itself may call them.
    EXPECT_EQ(Dump(*platform::CreateFileSystem(), tree.Root()), expected);
}

// Files and folders removed while the workers read ahead: what is listed is what was there, and
// nothing outside what was there; the removed items are listed or not depending on the race.
TEST(FileSystemTest, ReadAheadOfATreeChangingDuringTheListingListsWhatWasThere) {
    TempTree tree;
    std::set<std::string> kept;
    std::set<std::string> removed;
    for (int a = 0; a < 40; ++a) {
        for (int f = 0; f < 20; ++f) {
            const std::string path = "d" + std::to_string(a) + "/f" + std::to_string(f);
            tree.File(path, f);
            (f % 3 == 0 ? removed : kept).insert(tree.Path(path));
        }
    }
    auto fs = platform::CreateFileSystemWithThreads(4);
    int polls = 0;
    fs->SetPoll([&] {
        if (++polls == 30) {
            for (const std::string& path : removed) {
                ::unlink(path.c_str());
            }
        }
        return true;
    });
    const platform::FolderId root = fs->GetFolder(tree.Root());
    std::set<std::string> listed;
    for (std::size_t i = 0; i < fs->SubFolderCount(root); ++i) {
        const platform::FolderId sub = fs->SubFolder(root, i);
        for (std::size_t j = 0; j < fs->FileCount(sub); ++j) {
            listed.insert(platform::BuildPath(fs->FolderPath(sub), fs->FileName(sub, j)));
        }
    }
    for (const std::string& path : kept) {
        EXPECT_EQ(listed.count(path), 1u) << path;
    }
    for (const std::string& path : listed) {
        EXPECT_TRUE(kept.count(path) == 1 || removed.count(path) == 1) << path;
    }
    EXPECT_TRUE(fs->UnreadableFolders().empty());
}

TEST(FileSystemTest, ACancelStopsTheWorkersAndLeavesNoDescriptorOpen) {
    TempTree tree;
    MakeMixedTree(tree);
    // 2080 and 2130 stop it in the top folder of many files, while its looks are out in shares.
    for (const int at : {1, 50, 400, 2080, 2130, 3500}) {
        auto fs = platform::CreateFileSystemWithThreads(4);
        const std::size_t before = OpenDescriptors();
        int polls = 0;
        fs->SetPoll([&] { return ++polls < at; });
        const platform::FolderId root = fs->GetFolder(tree.Root());
        const double total = fs->FolderSize(root);
        EXPECT_EQ(polls, at) << "no poll after the cancel";
        EXPECT_EQ(OpenDescriptors(), before) << at;
        EXPECT_TRUE(fs->UnreadableFolders().empty());
        EXPECT_LT(total, 4498500 + 100) << "a cancelled listing counts less than all";
    }
}

TEST(FileSystemTest, ReadAheadKeepsFewDescriptorsOpenInDeepTreesWithSideFolders) {
    TempTree tree;
    // 200 levels, each with a side folder that the depth-first order reaches only on the way
    // back: the folders waiting for it would each keep a descriptor without the limit.
    const int levels = 200;
    int at = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    for (int level = 0; level < levels; ++level) {
        ASSERT_EQ(::mkdirat(at, "a", 0755), 0);
        ASSERT_EQ(::mkdirat(at, "side", 0755), 0);
        const int file = ::openat(at, "side/file", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::ftruncate(file, 1), 0);
        ::close(file);
        const int next = ::openat(at, "a", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
    }
    ::close(at);
    const std::string expected = Dump(*platform::CreateFileSystemWithThreads(1), tree.Root());
    auto fs = platform::CreateFileSystemWithThreads(4);
    const std::size_t before = OpenDescriptors();
    std::size_t most = before;
    fs->SetPoll([&] {
        most = std::max(most, OpenDescriptors());
        return true;
    });
    EXPECT_EQ(Dump(*fs, tree.Root()), expected);
    EXPECT_LE(most - before, 80u);
    EXPECT_EQ(OpenDescriptors(), before);
}

// A walk as the report makes it, folder by folder in listing order, reading each folder's files
// before its subfolders; with `release` it lets the access object forget each folder's files once
// read. The totals, counts and unreadable folders are told after the walk.
std::string WalkDump(platform::FileSystem& fs, const std::string& top, bool release) {
    std::ostringstream out;
    const platform::FolderId root = fs.GetFolder(top);
    std::vector<platform::FolderId> stack{root};
    std::vector<platform::FolderId> walked;
    while (!stack.empty()) {
        const platform::FolderId folder = stack.back();
        stack.pop_back();
        walked.push_back(folder);
        out << "folder " << fs.FolderPath(folder) << "\n";
        for (std::size_t i = 0; i < fs.FileCount(folder); ++i) {
            const platform::ItemFacts facts = fs.FileFacts(folder, i);
            out << "  " << fs.FileName(folder, i) << " " << fs.FileSize(folder, i) << " "
                << facts.created << " " << facts.accessed << " " << facts.modified << " "
                << facts.attributes << "\n";
        }
        if (release) {
            fs.ReleaseFiles(folder);
            fs.ReleaseFiles(folder);  // a second release changes nothing
        }
        for (std::size_t i = fs.SubFolderCount(folder); i-- > 0;) {
            stack.push_back(fs.SubFolder(folder, i));
        }
    }
    for (const platform::FolderId folder : walked) {
        out << fs.FolderPath(folder) << " " << fs.FolderSize(folder) << " " << fs.FileCount(folder)
            << " " << fs.SubFolderCount(folder) << "\n";
    }
    for (const platform::UnreadableFolder& folder : fs.UnreadableFolders()) {
        out << "unreadable " << folder.path << " " << folder.reason << "\n";
    }
    return out.str();
}

TEST(FileSystemTest, ReleasedFilesAreForgottenWhileCountsTotalsAndOtherFoldersStay) {
    TempTree tree;
    MakeMixedTree(tree);
    // Enough files and name bytes to fill several blocks of records and names, which go back
    // once every file in them is released.
    for (int i = 0; i < 9000; ++i) {
        tree.File("huge/" + std::string(40, 'h') + std::to_string(i), i % 3);
    }
    tree.Folder("locked/inner");
    tree.File("locked/inner/f", 5);
    ::chmod(tree.Path("locked").c_str(), 0);
    for (const int threads : {1, 4}) {
        const std::string expected =
            WalkDump(*platform::CreateFileSystemWithThreads(threads), tree.Root(), false);
        auto fs = platform::CreateFileSystemWithThreads(threads);
        EXPECT_EQ(WalkDump(*fs, tree.Root(), true), expected) << threads << " threads";

        // A released folder still counts its files, but names none of them.
        const platform::FolderId big = fs->GetFolder(tree.Path("big"));
        EXPECT_EQ(fs->FileCount(big), 3000u);
        for (const auto& ask : std::vector<std::function<void()>>{
                 [&] { fs->FileName(big, 0); }, [&] { fs->FileSize(big, 1); },
                 [&] { fs->FileFacts(big, 2); }, [&] { fs->ListFiles(big, "*"); }}) {
            try {
                ask();
                ADD_FAILURE() << "a released file was given, " << threads << " threads";
            } catch (const platform::Error& error) {
                EXPECT_EQ(error.Number(), platform::errnum::kInvalidArgument);
            }
        }
        // A folder not released keeps its names while others are released around it.
        auto kept = platform::CreateFileSystemWithThreads(threads);
        const platform::FolderId w0 = kept->GetFolder(tree.Path("w0/x0"));
        const std::string_view name = kept->FileName(w0, 0);
        const std::string copy(name);
        WalkDump(*kept, tree.Root(), true);  // w0/x0 is a top folder of its own here
        EXPECT_EQ(name, copy);
    }
    ::chmod(tree.Path("locked").c_str(), 0755);
}

TEST(FileSystemTest, StoppingTheReadingClosesEverythingAndLaterQuestionsStillGetTheirAnswers) {
    TempTree tree;
    MakeMixedTree(tree);
    for (const int threads : {1, 4}) {
        const std::string expected =
            Dump(*platform::CreateFileSystemWithThreads(threads), tree.Root());
        const std::size_t before = OpenDescriptors();
        auto fs = platform::CreateFileSystemWithThreads(threads);
        // Part of the way into the deep chain: the listing holds descriptors on its path.
        platform::FolderId folder = fs->GetFolder(tree.Path("deep"));
        for (int level = 0; level < 30; ++level) {
            // The chain's next level, not its side folder.
            platform::FolderId next = folder;
            for (std::size_t i = 0; i < fs->SubFolderCount(folder); ++i) {
                if (fs->FolderName(fs->SubFolder(folder, i)).find("-side") == std::string::npos) {
                    next = fs->SubFolder(folder, i);
                }
            }
            ASSERT_NE(next, folder);
            folder = next;
            fs->FileCount(folder);
        }
        fs->StopReading();
        EXPECT_EQ(OpenDescriptors(), before) << threads << " threads";
        EXPECT_EQ(Dump(*fs, tree.Root()), expected) << threads << " threads";
    }
}

}  // namespace
