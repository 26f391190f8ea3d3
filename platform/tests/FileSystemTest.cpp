// The file-system access object with one thread: listing in directory order, facts of files and
// folders, unreadable and vanishing folders, trees deeper than a path, patterns, drives. The
// read-ahead with workers has its own tests (FileSystemReadAheadTest).
#include "platform/FileSystem.h"
#include "platform/posix/Attributes.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/CaseFold.h"
#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/OpenDescriptors.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using platform::ParentOfPath;

using dunmere::testing::OpenDescriptors;
using dunmere::testing::TempTree;

// Gives the expected order straight from readdir, unsorted, so the tests compare the file-system
// object with the disk itself. With folders set it keeps the directories, otherwise everything
// else.
std::vector<std::string> DirectoryOrder(const std::string& folder, bool folders) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // readdir also hands out the folder itself and its parent; left in, they would be counted
        // as two extra subfolders.
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status {};
        ::lstat((folder + "/" + name).c_str(), &status);
        // lstat looks at a link and not at its target, so a link to a directory falls on the file
        // side here.
        if (S_ISDIR(status.st_mode) == folders) {
            names.push_back(name);
        }
    }
    ::closedir(dir);
    return names;
}

// Walks the listing by index and copies each name into a string of its own, so the result can be
// compared after further calls on the object.
std::vector<std::string> FileNames(platform::FileSystem& fs, platform::FolderId folder) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < fs.FileCount(folder); ++i) {
        names.emplace_back(fs.FileName(folder, i));
    }
    return names;
}

// The folder counterpart of FileNames: each index gives a FolderId first, and the name is then
// asked for by that id.
std::vector<std::string> SubFolderNames(platform::FileSystem& fs, platform::FolderId folder) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < fs.SubFolderCount(folder); ++i) {
        names.push_back(fs.FolderName(fs.SubFolder(folder, i)));
    }
    return names;
}

TEST(FileSystemTest, ListsFilesThenFoldersInDirectoryOrderWithHiddenItemsAndLinks) {
    TempTree tree;
    for (const char* name : {"b.txt", "a.txt", ".hidden", "zz", "m.dat"}) {
        tree.File(name, 10);
    }
    tree.Folder("sub1");
    tree.Folder(".cache");
    // The link points at a real folder, so an implementation that followed links would report
    // three subfolders and six files instead of two and seven.
    ASSERT_EQ(::symlink("sub1", tree.Path("link-to-sub1").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.Path("pipe").c_str(), 0644), 0);

    auto fs = platform::CreateFileSystem();
    const platform::FolderId root = fs->GetFolder(tree.Root());
    EXPECT_EQ(FileNames(*fs, root), DirectoryOrder(tree.Root(), false));
    EXPECT_EQ(SubFolderNames(*fs, root), DirectoryOrder(tree.Root(), true));
    EXPECT_EQ(fs->FileCount(root), 7u);  // five files, the link and the pipe
    EXPECT_EQ(fs->SubFolderCount(root), 2u);
}

// A folder larger than one directory read is listed whole, in directory order, and the names
// handed out stay valid while further folders are listed (the walks keep them without a copy).
TEST(FileSystemTest, LargeFoldersListWholeAndNamesStayValidWhileMoreAreListed) {
    // Two trees, because the check needs a second large listing made by the same object while
    // names from the first are still held.
    TempTree first;
    TempTree second;
    // With 180 bytes of padding the 1200 file names alone come to over 220,000 bytes, while each
    // stays below the usual limit of 255 bytes for one name.
    const std::string padding(180, 'n');
    for (int i = 0; i < 1200; ++i) {
        first.File(padding + std::to_string(i) + ".txt", i % 7);
        second.File(std::to_string(i) + padding, 1);
        // True for i = 0, 100, ... 1100, which spreads 12 empty subfolders among the files; they
        // add nothing to the size expected below.
        if (i % 100 == 0) {
            first.Folder("sub" + padding + std::to_string(i));
        }
    }
    auto fs = platform::CreateFileSystem();
    const platform::FolderId root = fs->GetFolder(first.Root());
    // Views and not strings: the test holds on to the object's own storage, so a listing that
    // moved or reused that storage would show in the last comparison.
    std::vector<std::string_view> views;
    for (std::size_t i = 0; i < fs->FileCount(root); ++i) {
        views.push_back(fs->FileName(root, i));
    }
    EXPECT_EQ(SubFolderNames(*fs, root), DirectoryOrder(first.Root(), true));
    EXPECT_DOUBLE_EQ(fs->FolderSize(root), 3594);  // 171 runs of 0+1+...+6, then 0+1+2

    const platform::FolderId other = fs->GetFolder(second.Root());
    EXPECT_EQ(FileNames(*fs, other), DirectoryOrder(second.Root(), false));
    // The views are turned into strings only here, after the second tree has been listed in full.
    EXPECT_EQ(std::vector<std::string>(views.begin(), views.end()),
              DirectoryOrder(first.Root(), false));
}

TEST(FileSystemTest, FolderSizeCountsEveryFileAtEveryDepthButNoLinkTarget) {
    TempTree tree;
    tree.File("top.bin", 1000);
    tree.Folder("a/b/c");
    tree.File("a/one", 1);
    // More than 32 bits can hold, so a size cut to 32 bits anywhere on the way to the sum would
    // show.
    tree.File("a/b/two", 5LL * 1024 * 1024 * 1024);  // 5 GiB, sparse
    tree.File("a/b/c/three", 513);
    tree.File("elsewhere", 7);
    // The link sits below the folder it points to. Following it would lead round in a circle and
    // count the files of "a" again.
    ASSERT_EQ(::symlink(tree.Path("a").c_str(), tree.Path("a/b/c/loop").c_str()), 0);
    // The size of a symbolic link is the length in bytes of the target text it holds, here the
    // full path of "a". That is what the link adds to the sums.
    const double linkSize = static_cast<double>(tree.Path("a").size());

    auto fs = platform::CreateFileSystem();
    // The trailing separator is deliberate: FolderPath must give the root back without it at the
    // end of the test.
    const platform::FolderId root = fs->GetFolder(tree.Root() + "/");
    // The files come to 1000 + 1 + 5368709120 + 513 + 7 = 5368710641 bytes, and the link adds its
    // own length.
    EXPECT_DOUBLE_EQ(fs->FolderSize(root), 1000 + 1 + 5368709120.0 + 513 + 7 + linkSize);
    const platform::FolderId a = fs->GetFolder(tree.Path("a"));
    // Asked for after the whole tree was summed, and without the 1000 and 7 bytes that lie outside
    // "a".
    EXPECT_DOUBLE_EQ(fs->FolderSize(a), 1 + 5368709120.0 + 513 + linkSize);
    const platform::FolderId c = fs->GetFolder(tree.Path("a/b/c"));
    EXPECT_EQ(fs->FolderPath(c), tree.Path("a/b/c"));
    EXPECT_EQ(fs->FolderName(c), "c");
    EXPECT_EQ(fs->ParentPath(c), tree.Path("a/b"));
    EXPECT_EQ(FileNames(*fs, c), DirectoryOrder(tree.Path("a/b/c"), false));
    // A folder asked for again, by a path with a trailing separator, is the same folder.
    EXPECT_EQ(fs->GetFolder(tree.Path("a/b/c/")), c);
    EXPECT_EQ(fs->FolderPath(root), tree.Root());
}

// For "/" the separator is the whole path, so the stripping that other folders get must stop short
// of it. An empty parent path marks the top.
TEST(FileSystemTest, RootFolderKeepsItsSeparatorAndHasNoNameOrParent) {
    auto fs = platform::CreateFileSystem();
    const platform::FolderId root = fs->GetFolder("/");
    EXPECT_EQ(fs->FolderPath(root), "/");
    EXPECT_EQ(fs->FolderName(root), "");
    EXPECT_EQ(fs->ParentPath(root), "");
}

TEST(FileSystemTest, FileFactsGiveTimesSizeAndAttributeWord) {
    TempTree tree;
    const std::string plain = tree.File("plain.txt", 4096);
    const std::string readOnly = tree.File(".secret", 3);
    ::chmod(readOnly.c_str(), 0444);
    ASSERT_EQ(::symlink("plain.txt", tree.Path("alias").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0644), 0);
    // 2021-03-04 05:06:07 and 2022-01-02 03:04:05 UTC.
    const timespec times[2] = {{1614834367, 0}, {1641092645, 0}};
    // The array holds the access time first and the write time second. They differ, so swapped
    // fields would fail the checks below.
    ASSERT_EQ(::utimensat(AT_FDCWD, plain.c_str(), times, 0), 0);

    platform::SetConventions(platform::UsEnglishConventions());
    auto fs = platform::CreateFileSystem();
    const platform::ItemFacts facts = fs->GetFile(plain);
    EXPECT_DOUBLE_EQ(facts.size, 4096);
    EXPECT_DOUBLE_EQ(facts.accessed, platform::FromUnixTime(1614834367));
    EXPECT_DOUBLE_EQ(facts.modified, platform::FromUnixTime(1641092645));
    struct statx birth {};
    // Asks the system directly whether a birth time exists here, as that depends on the file
    // system holding the temporary tree. The answer is in stx_mask, not in the return value.
    ASSERT_EQ(::statx(AT_FDCWD, plain.c_str(), 0, STATX_BTIME, &birth), 0);
    if (birth.stx_mask & STATX_BTIME) {
        EXPECT_GT(facts.created, platform::FromUnixTime(1641092645));  // made after those times
    } else {
        EXPECT_EQ(facts.created, platform::kNoDate);  // this file system keeps no birth time
    }
    EXPECT_EQ(facts.attributes, platform::attr::kNormal);

    // Each path shows one rule: a leading dot with no write permission gives two bits together, a
    // link is marked as a link and not as its target, and a pipe counts as a system item.
    struct {
        std::string path;
        std::uint16_t attributes;
    } const cases[] = {
        {readOnly, platform::attr::kReadOnly | platform::attr::kHidden},
        {tree.Path("alias"), platform::attr::kAlias},
        {tree.Path("fifo"), platform::attr::kSystem},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fs->GetFile(c.path).attributes, c.attributes) << c.path;
    }
    EXPECT_EQ(fs->FolderFacts(fs->GetFolder(tree.Root())).attributes, platform::attr::kDirectory);
}

// Where the file system keeps no birth time, the creation date is not known, in a look at a file
// and in a folder's listing alike; no other time stands in for it. A birth time of exactly 0
// (1970-01-01 00:00:00 UTC, left unset by the tools that built an image) is not kept either.
TEST(FileSystemTest, WithoutABirthTimeTheCreationDateIsNotKnown) {
    const struct {
        const char* name;
        bool keepMask;  // the birth time is said to be known
        statx_timestamp birth;
    } cases[] = {
        {"no birth time", false, {1600000000, 0, 0}},
        {"a birth time of exactly 0", true, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const std::string file = tree.File("a.txt", 10);
        const timespec times[2] = {{1614834367, 0}, {1641092645, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        // The look is a plain function: the case reaches it through these.
        static bool keepMask;
        static statx_timestamp birth;
        keepMask = c.keepMask;
        birth = c.birth;
        platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
        calls.statx = [](int folder, const char* name, int flags, unsigned mask,
                         struct statx* status) {
            const int result =
                platform::posix::RealSystemCalls().statx(folder, name, flags, mask, status);
            if (keepMask) {
                status->stx_mask |= STATX_BTIME;
            } else {
                status->stx_mask &= ~static_cast<unsigned>(STATX_BTIME);
            }
            status->stx_btime = birth;
            return result;
        };
        const platform::posix::ScopedSystemCalls scoped(calls);
        auto fs = platform::CreateFileSystemWithThreads(1);
        const platform::FolderId root = fs->GetFolder(tree.Root());
        ASSERT_EQ(fs->FileCount(root), 1u);
        for (const platform::ItemFacts& facts : {fs->GetFile(file), fs->FileFacts(root, 0)}) {
            EXPECT_EQ(facts.created, platform::kNoDate);
            EXPECT_FALSE(platform::IsKnownDate(facts.created));
            EXPECT_DOUBLE_EQ(facts.accessed, platform::FromUnixTime(1614834367));
            EXPECT_DOUBLE_EQ(facts.modified, platform::FromUnixTime(1641092645));
        }
    }
}

TEST(FileSystemTest, ListedFactsAreThoseOfALookAtEachFile) {
    TempTree tree;
    tree.File("a.txt", 10);
    tree.File("sub/b.dat", 70000);
    tree.File("sub/.c", 0);
    ::chmod(tree.Path("sub/.c").c_str(), 0444);
    ASSERT_EQ(::symlink("a.txt", tree.Path("sub/alias").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.Path("fifo").c_str(), 0644), 0);
    // Distinct access and write times per file, so a mixed-up time or file shows.
    long long stamp = 1500000000;
    for (const char* name : {"a.txt", "sub/b.dat", "sub/.c", "sub/alias", "fifo"}) {
        // The write time is 40 days after the access time and the next file starts 365 days later,
        // so no two of these ten times are equal.
        const timespec times[2] = {{stamp, 250000000}, {stamp + 86400 * 40, 0}};
        // Without AT_SYMLINK_NOFOLLOW the times meant for the link would land on a.txt and
        // overwrite the ones it was given first.
        ASSERT_EQ(::utimensat(AT_FDCWD, tree.Path(name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
        stamp += 86400 * 365;
    }
    // Before 1970 (with a fraction of a second) and past 2262, as far as the file system keeps.
    tree.File("sub/far", 1);
    // The start of 1960 and the start of 2300. Signed 64-bit nanoseconds since 1970 run out in
    // 2262. A file system may store other values than these, so the loop compares the two routes
    // with each other and not with these numbers.
    const timespec far[2] = {{-315619200, 123456789}, {10413792000, 5}};
    ASSERT_EQ(::utimensat(AT_FDCWD, tree.Path("sub/far").c_str(), far, 0), 0);

    auto fs = platform::CreateFileSystem();
    std::vector<platform::FolderId> folders{fs->GetFolder(tree.Root())};
    folders.push_back(fs->GetFolder(tree.Path("sub")));
    std::size_t seen = 0;
    for (const platform::FolderId folder : folders) {
        for (std::size_t i = 0; i < fs->FileCount(folder); ++i) {
            const std::string path =
                platform::BuildPath(fs->FolderPath(folder), fs->FileName(folder, i));
            const platform::ItemFacts listed = fs->FileFacts(folder, i);
            const platform::ItemFacts looked = fs->GetFile(path);
            // Compared exactly, not nearly: both routes must arrive at the very same double for
            // each size and date.
            EXPECT_EQ(listed.size, looked.size) << path;
            EXPECT_EQ(listed.size, fs->FileSize(folder, i)) << path;
            EXPECT_EQ(listed.created, looked.created) << path;
            EXPECT_EQ(listed.accessed, looked.accessed) << path;
            EXPECT_EQ(listed.modified, looked.modified) << path;
            EXPECT_EQ(listed.attributes, looked.attributes) << path;
            ++seen;
        }
    }
    // Two files at the top (a.txt and the pipe) and four in "sub" (b.dat, .c, the link and far).
    // Without this count, empty listings would let the loop pass with nothing checked.
    EXPECT_EQ(seen, 6u);
    const platform::FolderId root = folders[0];
    const std::vector<std::string> names = FileNames(*fs, root);
    // The position of a.txt depends on the directory order, so it is looked up. If the name is
    // missing, the result equals names.size() and the next assertion stops the test.
    const std::size_t a = std::find(names.begin(), names.end(), "a.txt") - names.begin();
    ASSERT_LT(a, names.size());
    // Fixed values, since the loop above would also pass if both routes were wrong in the same
    // way. The quarter of a second must survive.
    EXPECT_DOUBLE_EQ(fs->FileFacts(root, a).accessed,
                     platform::FromUnixTime(1500000000, 250000000));
    EXPECT_DOUBLE_EQ(fs->FileFacts(root, a).modified,
                     platform::FromUnixTime(1500000000 + 86400 * 40));
    try {
        // The count itself is the first index past the end, the nearest one that must be refused.
        fs->FileFacts(root, names.size());
        ADD_FAILURE() << "no error for a file past the listing";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kInvalidArgument);
        EXPECT_EQ(error.Description(), "Invalid procedure call or argument");
    }
}

TEST(FileSystemTest, MissingItemsRaiseNotFoundNumbers) {
    TempTree tree;
    tree.Folder("folder");
    tree.File("file", 1);
    auto fs = platform::CreateFileSystem();
    // Something that exists but is of the wrong kind is reported like something missing: a file
    // asked for as a folder gives the path number, a folder asked for as a file gives the file
    // number.
    struct {
        std::function<void()> call;
        std::uint32_t number;
    } const cases[] = {
        {[&] { fs->GetFolder(tree.Path("nothing")); }, platform::errnum::kPathNotFound},
        {[&] { fs->GetFolder(tree.Path("file")); }, platform::errnum::kPathNotFound},
        {[&] { fs->GetFile(tree.Path("nothing")); }, platform::errnum::kFileNotFound},
        {[&] { fs->GetFile(tree.Path("folder")); }, platform::errnum::kFileNotFound},
    };
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), c.number);
            // Only the presence of the path is checked, so the wording around it may change, but a
            // message that does not say which item was meant fails.
            EXPECT_NE(error.Description().find(tree.Root()), std::string::npos);
        }
    }
}

TEST(FileSystemTest, UnreadableFolderCountsAsEmptyAndIsNotedWithItsReason) {
    TempTree tree;
    tree.File("a/ok/file", 100);
    tree.File("a/locked/file", 100);
    tree.File("a/locked/deeper/file", 100);
    tree.File("b/file", 5);
    ::chmod(tree.Root().c_str(), 0755);
    // Done before "locked" loses its permissions.
    dunmere::testing::GiveToOrdinaryUser(tree.Root());
    ::chmod(tree.Path("a/locked").c_str(), 0);

    // Root can read a folder whatever its mode, so under root "locked" would be listed and nothing
    // noted.
    dunmere::testing::AsOrdinaryUser([&] {
        auto fs = platform::CreateFileSystem();
        const platform::FolderId root = fs->GetFolder(tree.Root());
        // 100 from a/ok/file and 5 from b/file. The 200 bytes under "locked" are left out without
        // an error.
        EXPECT_DOUBLE_EQ(fs->FolderSize(root), 105);
        EXPECT_DOUBLE_EQ(fs->FolderSize(fs->GetFolder(tree.Path("a"))), 100);
        // The folder can still be named and asked about, since looking at it needs rights on its
        // parent only; just its contents are closed.
        const platform::FolderId locked = fs->GetFolder(tree.Path("a/locked"));
        EXPECT_DOUBLE_EQ(fs->FolderSize(locked), 0);
        EXPECT_EQ(fs->FileCount(locked), 0u);
        EXPECT_EQ(fs->SubFolderCount(locked), 0u);
        EXPECT_EQ(fs->SubFolderCount(root), 2u);
        // One entry, although "locked" was met in the scan and then asked about several times. The
        // folder inside it is not noted, because its name could never be read.
        EXPECT_EQ(fs->UnreadableFolders(), (std::vector<platform::UnreadableFolder>{
                                               {tree.Path("a/locked"), "Permission denied"}}));
    });
}

TEST(FileSystemTest, FoldersRemovedOrReplacedByAFileDuringTheScanCountAsEmpty) {
    TempTree tree;
    tree.File("keep/file", 10);
    tree.File("gone/file", 20);
    tree.File("swapped/file", 30);
    // One thread, so the folders are surely not read ahead before they change.
    auto fs = platform::CreateFileSystemWithThreads(1);
    // The listing of the top folder is read first; the two folders change before they are
    // opened, while the host gets its events.
    int polls = 0;
    // The fifth call is the moment wanted: one at the start, three for the entries keep, gone and
    // swapped, and then the one before the first subfolder is opened. A change in how often the
    // object polls moves this moment, and the number must follow.
    fs->SetPoll([&] {
        // Once at the start, once per entry of the top folder, then before the first subfolder.
        if (++polls == 5) {
            // The local variable fs hides the namespace alias of the same name, but before "::"
            // only namespaces and types are looked up, so this still means std::filesystem.
            fs::remove_all(tree.Path("gone"));
            fs::remove_all(tree.Path("swapped"));
            // The temporary stream is closed at the end of the statement, so the file is on disk
            // before the scan goes on. It has the name the listing already recorded as a folder.
            std::ofstream(tree.Path("swapped")).put('x');
        }
        return true;
    });
    const platform::FolderId root = fs->GetFolder(tree.Root());
    // Only keep/file counts. The 20 and 30 bytes are gone, and the byte now in "swapped" is not
    // added, as the scan still takes that name for a folder.
    EXPECT_DOUBLE_EQ(fs->FolderSize(root), 10);
    // The count comes from the listing read before the change, so the two lost folders stay in it
    // and merely list as empty.
    EXPECT_EQ(fs->SubFolderCount(root), 3u);
    std::vector<platform::UnreadableFolder> noted = fs->UnreadableFolders();
    // The folders are met in directory order, which varies between file systems, so the notes are
    // sorted before they are compared.
    std::sort(noted.begin(), noted.end(),
              [](const auto& a, const auto& b) { return a.path < b.path; });
    EXPECT_EQ(noted, (std::vector<platform::UnreadableFolder>{
                         {tree.Path("gone"), "No such file or directory"},
                         {tree.Path("swapped"), "Not a directory"}}));
}

TEST(FileSystemTest, TreesDeeperThanAPathCanBeAreListedWholeWithFewDescriptors) {
    TempTree tree;
    // 300 levels of 20-byte names: the deepest paths are over 6000 bytes long. Made relative to
    // each level's descriptor, as no path could reach them.
    const std::string name(20, 'n');
    const int levels = 300;
    int at = ::open(tree.Root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    for (int level = 0; level < levels; ++level) {
        const int file = ::openat(at, "file", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        // Each level's file has its own size, from 1 to 300 bytes, so a level left out or counted
        // twice changes the sum.
        ASSERT_EQ(::ftruncate(file, level + 1), 0);
        ::close(file);
        ASSERT_EQ(::mkdirat(at, name.c_str(), 0755), 0);
        const int next = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(at);
        // The descriptor of the level above is already closed, so the builder itself holds one
        // folder open however deep it gets.
        at = next;
        ASSERT_GE(at, 0);
    }
    ::close(at);

    auto fs = platform::CreateFileSystem();
    // Taken after the object is made, so descriptors it may hold from the start do not count
    // against the scan.
    const std::size_t before = OpenDescriptors();
    std::size_t most = before;
    // The poll doubles as a probe: it runs in the middle of the scan, where the peak in open
    // descriptors can be seen.
    fs->SetPoll([&] {
        most = std::max(most, OpenDescriptors());
        return true;
    });
    const platform::FolderId root = fs->GetFolder(tree.Root());
    // 1 + 2 + ... + 300 = 45150 bytes.
    EXPECT_DOUBLE_EQ(fs->FolderSize(root), levels * (levels + 1) / 2.0);
    EXPECT_TRUE(fs->UnreadableFolders().empty());
    // Far fewer than the 300 levels, so holding one descriptor for each open level would fail.
    EXPECT_LE(most - before, 70u);
    EXPECT_EQ(OpenDescriptors(), before);

    // The deepest folder, reached through the records, and by its path.
    platform::FolderId deepest = root;
    int files = 0;
    // Every level has exactly one subfolder but the last, which has none and ends the walk. That
    // last folder holds no file, so leaving it out of the count is right.
    while (fs->SubFolderCount(deepest) == 1) {
        files += static_cast<int>(fs->FileCount(deepest));
        deepest = fs->SubFolder(deepest, 0);
    }
    EXPECT_EQ(files, levels);
    const std::string path = fs->FolderPath(deepest);
    // 300 levels of 20 bytes and a separator make 6300 bytes, plus the path of the root. Linux
    // takes at most 4096 bytes in one path.
    EXPECT_GT(path.size(), 6000u);
    EXPECT_EQ(fs->FolderFacts(deepest).attributes & platform::attr::kDirectory,
              platform::attr::kDirectory);
    // A fresh object has no records from the scan, so it must reach the deep folder from the path
    // alone.
    auto again = platform::CreateFileSystem();
    const platform::FolderId byPath = again->GetFolder(ParentOfPath(path));
    // The parent of the deepest folder is the last level that was given a file, the one of 300
    // bytes.
    EXPECT_DOUBLE_EQ(again->FolderSize(byPath), levels);
    EXPECT_DOUBLE_EQ(again->GetFile(platform::BuildPath(ParentOfPath(path), "file")).size, levels);
}

TEST(FileSystemTest, ACancelStopsTheListingAtOnceAndWhatIsLeftListsAsEmpty) {
    TempTree tree;
    // A hundred entries in the top folder, so the tenth poll falls while that folder is still
    // being read.
    for (int i = 0; i < 50; ++i) {
        tree.File("f" + std::to_string(i), 1);
        tree.File("sub" + std::to_string(i) + "/file", 1);
    }
    auto fs = platform::CreateFileSystem();
    int polls = 0;
    // True for the first nine calls and false on the tenth, which is the cancel.
    fs->SetPoll([&] { return ++polls < 10; });
    const platform::FolderId root = fs->GetFolder(tree.Root());
    EXPECT_DOUBLE_EQ(fs->FolderSize(root), 0);
    // Entries read before the cancel are dropped too: the folder lists as empty, not as half full.
    EXPECT_EQ(fs->FileCount(root), 0u);
    EXPECT_EQ(polls, 10) << "no look at the disk after the cancel";
    // A folder left unread by a cancel is not an unreadable one, so nothing is noted.
    EXPECT_TRUE(fs->UnreadableFolders().empty());
}

// A walk from above never enters /proc (ScanScopeTest, with stand-in mounts); the user who names
// it has chosen it, and gets its listing.
TEST(FileSystemTest, APseudoFileSystemNamedAsTheStartIsListed) {
    struct stat status {};
    if (::stat("/proc/self", &status) != 0) {
        GTEST_SKIP() << "no /proc here";
    }
    auto fs = platform::CreateFileSystemWithThreads(1);  // no reading ahead into /proc
    const platform::FolderId proc = fs->GetFolder("/proc");
    // Processes come and go during the test, so only "more than none" can be asked of either
    // count.
    EXPECT_GT(fs->SubFolderCount(proc), 0u);  // at least this process's own folder
    EXPECT_GT(fs->FileCount(proc), 0u);
}

TEST(FileSystemTest, PatternListingMatchesFilesOnlyWithoutRegardToCase) {
    TempTree tree;
    tree.File("README.TXT", 1);
    tree.File("notes.txt", 1);
    tree.File("Makefile", 1);
    tree.File(".hidden.txt", 1);
    // Its name fits the pattern, so only its being a folder keeps it out of the result.
    tree.Folder("folder.txt");
    auto fs = platform::CreateFileSystem();
    const platform::FolderId root = fs->GetFolder(tree.Root());
    std::vector<std::string> txt = fs->ListFiles(root, "*.txt");
    // Sorted by byte value, which puts "." before "R" and "R" before the small "n".
    std::sort(txt.begin(), txt.end());
    EXPECT_EQ(txt, (std::vector<std::string>{".hidden.txt", "README.TXT", "notes.txt"}));
    // "*.*" takes every file, also Makefile, which has no dot; the folder still stays out.
    EXPECT_EQ(fs->ListFiles(root, "*.*").size(), 4u);
}

TEST(FileSystemTest, PatternsPathsAndAttributeWords) {
    // "?" stands for one character and not one byte: "é" is two bytes long, yet "?.x" matches
    // "é.x". It must also stand for something, so "a?c" refuses "ac".
    struct {
        const char* name;
        const char* pattern;
        bool matches;
    } const patterns[] = {
        {"a.txt", "*.txt", true},  {"A.TXT", "*.txt", true}, {"a.txt.bak", "*.txt", false},
        {"Makefile", "*.*", true}, {"a", "*.*", true},       {"abc", "a?c", true},
        {"ac", "a?c", false},      {"é.x", "?.x", true},     {"x.tar.gz", "*.gz", true},
        {"data", "d*a", true},     {"data", "d*b", false},   {"", "*", true},
    };
    for (const auto& p : patterns) {
        EXPECT_EQ(platform::MatchesPattern(p.name, p.pattern), p.matches)
            << p.name << " ~ " << p.pattern;
    }
    // Joining leaves exactly one separator, whether neither side brings one, the left side does or
    // the right side does.
    EXPECT_EQ(platform::BuildPath("/", "a"), "/a");
    EXPECT_EQ(platform::BuildPath("/x/", "a"), "/x/a");
    EXPECT_EQ(platform::BuildPath("/x", "/a"), "/x/a");
    EXPECT_EQ(platform::ParentOfPath("/x"), "/");
    // A trailing separator is dropped first; otherwise the parent of "/x/y/" would come out as
    // "/x/y".
    EXPECT_EQ(platform::ParentOfPath("/x/y/"), "/x");
    EXPECT_EQ(platform::ParentOfPath("/"), "");
    EXPECT_EQ(platform::NameOfPath("/x/y/"), "y");
    EXPECT_EQ(platform::NameOfPath("/"), "");
    EXPECT_EQ(platform::WithoutTrailingSeparators("/x//"), "/x");
    EXPECT_EQ(platform::WithoutTrailingSeparators("/"), "/");
    // No write bit in 0555 makes the folder read-only. The name is passed along with the mode
    // because hidden is judged by its leading dot.
    EXPECT_EQ(platform::AttributesFromMode("d", S_IFDIR | 0555),
              platform::attr::kDirectory | platform::attr::kReadOnly);
    EXPECT_EQ(platform::AttributesFromMode(".s", S_IFSOCK | 0644),
              platform::attr::kHidden | platform::attr::kSystem);
    EXPECT_EQ(platform::AttributesFromMode("f", S_IFREG | 0644), platform::attr::kNormal);
}

// "*" and plain characters are matched from the end of the name; "**" and the same characters go
// the general way, which must give the same answer for every name, also where a stray UTF-8 lead
// byte stands before a character.
// Patterns ignore case for every letter, not only A-Z; bytes that are not UTF-8 still compare
// exactly, and letters that only look alike do not match.
TEST(FileSystemTest, PatternsFoldTheCaseOfEveryLetter) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    const Case cases[] = {
        {"CAF\xC3\x89.txt", "caf\xC3\xA9*", true},     // CAFÉ.txt ~ café*
        {"caf\xC3\xA9.txt", "CAF\xC3\x89.TXT", true},  // café.txt ~ CAFÉ.TXT
        {"\xCE\xA3\xCE\x9F\xCE\xA6\xCE\x9F\xCE\xA3", "\xCF\x83\xCE\xBF\xCF\x86\xCE\xBF\xCF\x82",
         true},  // ΣΟΦΟΣ ~ σοφος
        {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2.doc", "*\xD0\xBF\xD1\x80\xD0\xB8*",
         true},                                      // ПРИВЕТ.doc ~ *при*
        {"\xE1\xBA\x9E.txt", "\xC3\x9F.txt", true},  // ẞ.txt ~ ß.txt
        {"\xE2\x84\xAA.log", "k.LOG", true},         // Kelvin sign ~ k
        {"\xC3\x89t\xC3\xA9", "?t?", true},          // one "?" per letter after folding
        {"caf\xC3\xA9.txt", "cafe*", false},         // é is not e
        {"caf\xE9.txt", "caf\xC3\xA9*", false},      // a Latin-1 byte is not é
        {"caf\xE9.txt", "CAF\xE9*", true},           // but it is itself
        {"\xC3.txt", "*.txt", true},                 // a stray byte is one character
        {"\xE9"
         "ab",
         "?AB", true},  // "?" takes it alone
        {"\xE9"
         "ab",
         "?", false},
        {"\xC3\xA9", "\xC3?", false},  // never a part of a character
        {"\xC3\xA9", "\xC3*", false},
        {"\xE0\x81\x81.txt", "a.txt", false},  // an overlong "A" is three stray bytes
        {"\xE0\x81\x81.txt", "???.TXT", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::MatchesPattern(c.name, c.pattern), c.matches)
            << c.name << " ~ " << c.pattern;
    }
    EXPECT_EQ(platform::SimpleCaseFold(U'\u00C9'), U'\u00E9');
    EXPECT_EQ(platform::SimpleCaseFold(U'\u0130'), U'\u0130');          // no simple fold: itself
    EXPECT_EQ(platform::SimpleCaseFold(U'\U00010400'), U'\U00010428');  // Deseret
}

TEST(FileSystemTest, StarThenPlainPatternsMatchAsTheGeneralWayDoes) {
    const char* const names[] = {"a.txt",
                                 "A.TXT",
                                 ".txt",
                                 "txt",
                                 "x.txt.txt",
                                 "Übersicht.txt",
                                 "\xC3\xA9.TXT",
                                 "\xC3.txt",
                                 "\xE2\x82.txt",
                                 "\xF0\x9F\x98\x80.txt",
                                 "ab\xC3",
                                 "a\xA9.txt",
                                 "",
                                 "t"};
    const char* const plains[] = {".txt", "txt", "t", "\xA9.txt", ".TxT", "Übersicht.txt", "x"};
    for (const char* name : names) {
        for (const char* plain : plains) {
            EXPECT_EQ(platform::MatchesPattern(name, std::string("*") + plain),
                      platform::MatchesPattern(name, std::string("**") + plain))
                << name << " ~ *" << plain;
        }
    }
    EXPECT_TRUE(platform::MatchesPattern("Übersicht.TXT", "*.txt"));
    EXPECT_TRUE(platform::MatchesPattern("\xC3.txt", "*.txt"));  // a stray lead byte takes no "."
    EXPECT_FALSE(platform::MatchesPattern("\xC3\xA9.txt", "*\xA9.txt"));  // not inside a character
}

// The drive's sizes as df gives them: used is the total less every free block, free is what the
// user can still write; the blocks kept back for root are neither.
TEST(FileSystemTest, DriveSizesCountReservedBlocksAsNeitherUsedNorFree) {
    TempTree tree;
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
    // The real call runs first, so the fields not overwritten here keep true values; the four
    // figures that are overwritten make the sums the same on every machine.
    calls.statvfs = [](const char* path, struct statvfs* volume) {
        const int result = ::statvfs(path, volume);
        volume->f_frsize = 4096;
        volume->f_blocks = 1000;  // 4,000 KB in all
        volume->f_bfree = 900;    // 100 blocks used
        volume->f_bavail = 150;   // 750 blocks kept back for root
        return result;
    };
    const platform::posix::ScopedSystemCalls scoped(calls);
    auto fs = platform::CreateFileSystem();
    const platform::DriveFacts drive = fs->GetDrive(fs->GetDriveName(tree.Root()));
    EXPECT_EQ(drive.totalSize, 4096.0 * 1000);
    EXPECT_EQ(drive.freeSpace, 4096.0 * 150);
    // The free blocks less those open to the user: 900 - 150 = 750. Used, free and reserved then
    // add up to the total, 100 + 150 + 750 = 1000 blocks.
    EXPECT_EQ(drive.reservedSpace, 4096.0 * 750);
    EXPECT_EQ(drive.UsedSpace(), 4096.0 * 100);
}

TEST(FileSystemTest, DriveOfATempFolderIsItsMountWithSizes) {
    TempTree tree;
    auto fs = platform::CreateFileSystem();
    const std::string name = fs->GetDriveName(tree.Root());
    ASSERT_FALSE(name.empty());
    // rfind with position 0 tests for a prefix. The added separator keeps a mount such as "/tm"
    // from passing for a folder under "/tmp"; for "/" itself it would make "//", hence the special
    // case.
    EXPECT_EQ(tree.Root().rfind(name == "/" ? "/" : name + "/", 0), 0u) << name;
    const platform::DriveFacts drive = fs->GetDrive(name);
    EXPECT_EQ(drive.path, name);
    EXPECT_GT(drive.totalSize, 0);
    EXPECT_LE(drive.freeSpace, drive.totalSize);
    EXPECT_FALSE(drive.volumeName.empty());
    EXPECT_FALSE(drive.fileSystem.empty());
    EXPECT_EQ(fs->DriveType(name), drive.driveType);
    try {
        fs->GetDrive("/no/such/mount");
        // Reached only if GetDrive returned, so a made-up mount that is quietly accepted fails the
        // test.
        ADD_FAILURE();
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kNoSuchDrive);
    }
}

}  // namespace
