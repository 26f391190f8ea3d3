// The access object over Windows on real trees: the listing's facts (sizes, times, the attribute
// word from the system's bits, 8.3 names), hard links counted once, reparse points not followed,
// paths longer than 260 characters, names outside the ANSI code page, a cancel, the drive report
// and the error table.
#include "platform/FileSystem.h"

#include "platform/win32/Win32Handles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/BlockSize.h"
#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/tests/support/TempTree.h"
#include "platform/win32/Win32Errors.h"
#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Text.h"

namespace {

using dunmere::testing::TempTree;
using platform::win32::SystemPath;
using platform::win32::Wide;

std::map<std::string, std::size_t> FileIndexes(platform::FileSystem& fs,
                                               platform::FolderId folder) {
    std::map<std::string, std::size_t> names;
    for (std::size_t i = 0; i < fs.FileCount(folder); ++i) {
        names.emplace(std::string(fs.FileName(folder, i)), i);
    }
    return names;
}

std::map<std::string, platform::FolderId> SubFolders(platform::FileSystem& fs,
                                                     platform::FolderId folder) {
    std::map<std::string, platform::FolderId> names;
    for (std::size_t i = 0; i < fs.SubFolderCount(folder); ++i) {
        const platform::FolderId sub = fs.SubFolder(folder, i);
        names.emplace(fs.FolderName(sub), sub);
    }
    return names;
}

void SetAttributes(const std::string& path, DWORD attributes) {
    ASSERT_TRUE(::SetFileAttributesW(SystemPath(path).c_str(), attributes)) << path;
}

// Sets a file's three times (seconds since 1970, UTC).
void SetTimes(const std::string& path, std::int64_t created, std::int64_t accessed,
              std::int64_t modified) {
    platform::win32::ScopedHandle file(::CreateFileW(
        SystemPath(path).c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(file.Valid()) << path;
    auto ticks = [](std::int64_t seconds) {
        const std::uint64_t value = static_cast<std::uint64_t>(seconds + 11644473600LL) * 10000000;
        return FILETIME{static_cast<DWORD>(value), static_cast<DWORD>(value >> 32)};
    };
    const FILETIME times[3] = {ticks(created), ticks(accessed), ticks(modified)};
    ASSERT_TRUE(::SetFileTime(file.Get(), &times[0], &times[1], &times[2])) << path;
}

std::string ShortNameOf(const std::string& path) {
    const std::wstring system = SystemPath(path);
    std::wstring buffer(system.size() + 16, L'\0');
    const DWORD length =
        ::GetShortPathNameW(system.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    buffer.resize(length);
    return std::string(platform::win32::NameOf(platform::win32::ShownPath(buffer)));
}

TEST(Win32FileSystemTest, ListsFilesAndFoldersWithTheFactsOfTheListing) {
    TempTree tree;
    tree.File("plain.txt", 1000);
    tree.File("locked.txt", 3);
    tree.File("hidden.bin", 5);
    tree.File("sub/inner.dat", 7000);
    tree.Folder("sub/deeper");
    SetAttributes(tree.Path("locked.txt"), FILE_ATTRIBUTE_READONLY);
    SetAttributes(tree.Path("hidden.bin"), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    SetTimes(tree.Path("plain.txt"), 1600000000, 1650000000, 1700000000);

    auto fs = platform::CreateFileSystemWithThreads(1);
    const platform::FolderId root = fs->GetFolder(tree.Root());
    const auto files = FileIndexes(*fs, root);
    ASSERT_EQ(files.size(), 3u);
    const auto folders = SubFolders(*fs, root);
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_TRUE(folders.count("sub"));
    // Every fact is the one a look at the file itself gives (what the system keeps: some keep
    // no creation time of their own, or set Archive on every file).
    for (const auto& [name, index] : files) {
        WIN32_FILE_ATTRIBUTE_DATA look{};
        ASSERT_TRUE(::GetFileAttributesExW(SystemPath(tree.Path(name)).c_str(),
                                           GetFileExInfoStandard, &look));
        const platform::ItemFacts facts = fs->FileFacts(root, index);
        EXPECT_EQ(facts.attributes, platform::win32::AttributeWord(look.dwFileAttributes)) << name;
        auto date = [](const FILETIME& time) {
            return platform::win32::DateFromTicks(static_cast<platform::win32::FileTicks>(
                (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
        };
        EXPECT_EQ(facts.created, date(look.ftCreationTime)) << name;
        EXPECT_EQ(facts.accessed, date(look.ftLastAccessTime)) << name;
        EXPECT_EQ(facts.modified, date(look.ftLastWriteTime)) << name;
        EXPECT_EQ(facts.size, look.nFileSizeLow) << name;
    }
    const platform::ItemFacts plain = fs->FileFacts(root, files.at("plain.txt"));
    EXPECT_EQ(plain.size, 1000);
    EXPECT_EQ(plain.attributes & ~platform::attr::kArchive, platform::attr::kNormal);
    EXPECT_EQ(platform::ToUnixSeconds(plain.modified), 1700000000);
    EXPECT_EQ(platform::ToUnixSeconds(plain.accessed), 1650000000);
    EXPECT_GE(plain.stored, 1000);  // the clusters the volume gives it
    EXPECT_EQ(fs->FileIdentityOf(root, files.at("plain.txt")).modified, 1700000000);
    EXPECT_EQ(fs->FileFacts(root, files.at("locked.txt")).attributes & ~platform::attr::kArchive,
              platform::attr::kReadOnly);
    EXPECT_EQ(fs->FileFacts(root, files.at("hidden.bin")).attributes & ~platform::attr::kArchive,
              platform::attr::kHidden | platform::attr::kSystem);
    const platform::FolderId sub = folders.at("sub");
    EXPECT_EQ(fs->FolderFacts(sub).attributes & platform::attr::kDirectory,
              platform::attr::kDirectory);
    EXPECT_EQ(fs->FolderPath(sub), tree.Path("sub"));
    EXPECT_EQ(fs->ParentPath(sub), tree.Root());
    EXPECT_EQ(fs->FolderSize(root), 1000 + 3 + 5 + 7000);
    EXPECT_EQ(fs->DirectSize(root), 1000 + 3 + 5);
    EXPECT_TRUE(fs->UnreadableFolders().empty());
    EXPECT_NE(fs->FolderIdentityOf(sub).inode, 0u);
    // The same folder by its path again, with "/" or another letter case, is the listed one.
    EXPECT_EQ(fs->GetFolder(tree.Root() + "/sub/"), sub);
    EXPECT_EQ(fs->GetFolder(tree.Path("SUB")), sub);
    // GetFile looks at one file; a folder is no file.
    EXPECT_EQ(fs->GetFile(tree.Path("sub/inner.dat")).size, 7000);
    try {
        fs->GetFile(tree.Path("sub"));
        ADD_FAILURE() << "a folder is no file";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kFileNotFound);
    }
    // The pattern listing reads the same records.
    EXPECT_EQ(fs->ListFiles(root, "*.TXT").size(), 2u);
}

TEST(Win32FileSystemTest, AltNameIsTheSystemsShortNameElseTheName) {
    TempTree tree;
    tree.File("A long file name here.text", 10);
    tree.File("short.txt", 10);
    tree.Folder("Another long folder name");
    auto fs = platform::CreateFileSystemWithThreads(1);
    const platform::FolderId root = fs->GetFolder(tree.Root());
    const auto files = FileIndexes(*fs, root);
    const std::string expected = ShortNameOf(tree.Path("A long file name here.text"));
    ASSERT_FALSE(expected.empty());
    EXPECT_NE(expected, "A long file name here.text");
    EXPECT_EQ(fs->FileShortName(root, files.at("A long file name here.text")), expected);
    EXPECT_EQ(fs->FileShortName(root, files.at("short.txt")), "short.txt");
    const auto folders = SubFolders(*fs, root);
    EXPECT_EQ(fs->FolderShortName(folders.at("Another long folder name")),
              ShortNameOf(tree.Path("Another long folder name")));
}

TEST(Win32FileSystemTest, AttributeWordKeepsTheSystemsBitsTheReportNames) {
    struct Case {
        DWORD bits;
        std::uint16_t word;
    };
    const Case cases[] = {
        {FILE_ATTRIBUTE_NORMAL, platform::attr::kNormal},
        {FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE,
         platform::attr::kReadOnly | platform::attr::kArchive},
        {FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
         platform::attr::kDirectory | platform::attr::kAlias},
        {FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE | FILE_ATTRIBUTE_TEMPORARY,
         platform::attr::kCompressed},
        {FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_OFFLINE,
         platform::attr::kHidden | platform::attr::kSystem},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::win32::AttributeWord(c.bits), c.word) << std::hex << c.bits;
    }
}

TEST(Win32FileSystemTest, AFileWithSeveralNamesCountsOnceByItsFirstName) {
    TempTree tree;
    tree.File("a/first.bin", 4000);
    tree.Folder("b");
    ASSERT_TRUE(::CreateHardLinkW(SystemPath(tree.Path("b/second.bin")).c_str(),
                                  SystemPath(tree.Path("a/first.bin")).c_str(), nullptr));
    ASSERT_TRUE(::CreateHardLinkW(SystemPath(tree.Path("a/third.bin")).c_str(),
                                  SystemPath(tree.Path("a/first.bin")).c_str(), nullptr));
    tree.File("b/own.bin", 10);
    auto fs = platform::CreateFileSystemWithThreads(1);
    const platform::FolderId root = fs->GetFolder(tree.Root());
    EXPECT_EQ(fs->FolderSize(root), 4000 + 10);
    const auto folders = SubFolders(*fs, root);
    const platform::FolderId a = folders.at("a");
    const platform::FolderId b = folders.at("b");
    // Every name is listed; the totals hold the file once.
    EXPECT_EQ(fs->FileCount(a), 2u);
    EXPECT_EQ(fs->FileCount(b), 2u);
    int counted = 0;
    for (const platform::FolderId folder : {a, b}) {
        for (const auto& [name, index] : FileIndexes(*fs, folder)) {
            if (fs->FileStorageOf(folder, index).counted && name != "own.bin") {
                ++counted;
            }
            EXPECT_EQ(fs->FileSize(folder, index), name == "own.bin" ? 10 : 4000) << name;
        }
    }
    EXPECT_EQ(counted, 1);
    EXPECT_EQ(fs->FolderSize(a) + fs->FolderSize(b), 4000 + 10);
    // The one name counted is in the folder listed first.
    const platform::FolderId firstListed = fs->SubFolder(root, 0);
    EXPECT_EQ(fs->FolderSize(firstListed), firstListed == a ? 4000 : 4010);
}

TEST(Win32FileSystemTest, TheSetOfFileIndexesKnowsEachIndexOnceAcrossItsGrowth) {
    platform::win32::FileIndexSet set;
    // Indexes as NTFS gives them (a sequence number in the top 16 bits), many more than the first
    // array holds.
    for (std::uint64_t i = 1; i <= 5000; ++i) {
        EXPECT_TRUE(set.Insert((i << 48) | (i * 7))) << i;
    }
    for (std::uint64_t i = 1; i <= 5000; ++i) {
        EXPECT_FALSE(set.Insert((i << 48) | (i * 7))) << i;
    }
    EXPECT_TRUE(set.Insert(5001));
    EXPECT_EQ(set.Size(), 5001u);
}

TEST(Win32FileSystemTest, PathsLongerThan260CharactersAreListedAndLookedAt) {
    TempTree tree;
    std::string relative;
    for (int i = 0; i < 12; ++i) {
        relative += (relative.empty() ? "" : "/") + std::string(30, static_cast<char>('a' + i));
    }
    tree.Folder(relative);
    const std::string file = tree.Path(relative + "/deep file.txt");
    ASSERT_GT(file.size(), 300u);
    {
        platform::win32::ScopedHandle handle(::CreateFileW(SystemPath(file).c_str(), GENERIC_WRITE,
                                                           0, nullptr, CREATE_NEW,
                                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(handle.Valid());
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(handle.Get(), "0123456789", 10, &written, nullptr));
    }
    auto fs = platform::CreateFileSystemWithThreads(1);
    const platform::FolderId root = fs->GetFolder(tree.Root());
    EXPECT_EQ(fs->FolderSize(root), 10);
    EXPECT_TRUE(fs->UnreadableFolders().empty());
    const platform::FolderId deepest = fs->GetFolder(tree.Path(relative));
    EXPECT_EQ(fs->FolderPath(deepest), tree.Path(relative));
    ASSERT_EQ(fs->FileCount(deepest), 1u);
    EXPECT_EQ(fs->FileName(deepest, 0), "deep file.txt");
    EXPECT_EQ(fs->GetFile(file).size, 10);
    EXPECT_TRUE(platform::PathExists(file));
    EXPECT_FALSE(platform::PathExists(file + ".not"));
}

TEST(Win32FileSystemTest, NamesOutsideTheAnsiCodePageComeBackAsTheyAre) {
    TempTree tree;
    const std::string folder = "\xCE\xA8\xCF\x87 \xE6\x97\xA5\xE6\x9C\xAC";  // "Ψχ 日本"
    const std::string name = "\xCE\xA9mega \xF0\x9F\x93\x81.txt";            // "Ωmega 📁.txt"
    tree.File(folder + "/" + name, 42);
    auto fs = platform::CreateFileSystemWithThreads(1);
    const platform::FolderId root = fs->GetFolder(tree.Root());
    const auto folders = SubFolders(*fs, root);
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders.begin()->first, folder);
    const platform::FolderId sub = folders.begin()->second;
    ASSERT_EQ(fs->FileCount(sub), 1u);
    EXPECT_EQ(fs->FileName(sub, 0), name);
    EXPECT_EQ(fs->GetFile(tree.Path(folder + "/" + name)).size, 42);
    EXPECT_EQ(fs->GetFolder(tree.Path(folder)), sub);
    auto fresh = platform::CreateFileSystemWithThreads(1);
    EXPECT_EQ(fresh->FolderSize(fresh->GetFolder(tree.Path(folder))), 42);
}

TEST(Win32FileSystemTest, LinksAndJunctionsAreFilesWithTheAliasAttributeAndNotFollowed) {
    TempTree tree;
    tree.File("target/big.bin", 100000);
    if (!::CreateSymbolicLinkW(
            SystemPath(tree.Path("link")).c_str(), SystemPath(tree.Path("target")).c_str(),
            SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
        GTEST_SKIP() << "this system makes no symbolic links for this user (error "
                     << ::GetLastError() << ")";
    }
    const DWORD attributes = ::GetFileAttributesW(SystemPath(tree.Path("link")).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        GTEST_SKIP() << "this system said it made the link, but there is no reparse point "
                        "(Wine 8 makes none)";
    }
    auto fs = platform::CreateFileSystemWithThreads(1);
    const platform::FolderId root = fs->GetFolder(tree.Root());
    EXPECT_EQ(fs->FolderSize(root), 100000);  // the target once, through its own folder
    // Listed as a file with the Alias attribute where the listing tells reparse points; where it
    // does not, as a folder with that attribute that lists as empty.
    const auto files = FileIndexes(*fs, root);
    const auto folders = SubFolders(*fs, root);
    if (files.count("link")) {
        EXPECT_NE(fs->FileFacts(root, files.at("link")).attributes & platform::attr::kAlias, 0);
        EXPECT_EQ(folders.size(), 1u);
    } else {
        ASSERT_TRUE(folders.count("link"));
        EXPECT_NE(fs->FolderFacts(folders.at("link")).attributes & platform::attr::kAlias, 0);
        EXPECT_EQ(fs->FileCount(folders.at("link")), 0u);
        EXPECT_EQ(fs->FolderSize(folders.at("link")), 0);
    }
    EXPECT_TRUE(fs->UnreadableFolders().empty());
}

TEST(Win32FileSystemTest, ACancelStopsTheListingAndWhatIsLeftListsAsEmpty) {
    TempTree tree;
    tree.File("one/a", 1);
    tree.File("two/b", 2);
    auto fs = platform::CreateFileSystemWithThreads(1);
    int polls = 0;
    fs->SetPoll([&polls] { return ++polls < 3; });
    const platform::FolderId root = fs->GetFolder(tree.Root());
    EXPECT_LT(fs->FolderSize(root), 3);
    EXPECT_TRUE(fs->UnreadableFolders().empty());
}

TEST(Win32FileSystemTest, AFolderRemovedDuringTheScanCountsAsEmptyAndIsNotedWithItsReason) {
    TempTree tree;
    tree.File("kept/a.bin", 10);
    tree.File("gone/b.bin", 20);
    tree.File("gone/inner/c.bin", 30);
    auto fs = platform::CreateFileSystemWithThreads(1);
    const platform::FolderId root = fs->GetFolder(tree.Root());
    ASSERT_EQ(fs->SubFolderCount(root), 2u);  // listed; its subfolders not yet
    std::error_code error;
    std::filesystem::remove_all(tree / "gone", error);
    ASSERT_FALSE(error);
    EXPECT_EQ(fs->FolderSize(root), 10);
    const std::vector<platform::UnreadableFolder> unreadable = fs->UnreadableFolders();
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].path, tree.Path("gone"));
    // The system's words for a path that is not there, without their closing full stop.
    EXPECT_TRUE(unreadable[0].reason == platform::win32::SystemReason(ERROR_FILE_NOT_FOUND) ||
                unreadable[0].reason == platform::win32::SystemReason(ERROR_PATH_NOT_FOUND))
        << unreadable[0].reason;
    EXPECT_NE(unreadable[0].reason.back(), '.');
}

TEST(Win32FileSystemTest, ADeepTreeIsListedWholeFromItsOnePathPerLevel) {
    TempTree tree;
    // 300 levels of "d\\": a path of some 700 characters. (Deeper trees are kept by Windows up to
    // its 32,767 characters, but Wine stops at the 4,096 of the system below it, and its time per
    // folder grows with the depth.)
    constexpr int kDepth = 300;
    std::wstring path = SystemPath(tree.Root());
    for (int i = 0; i < kDepth; ++i) {
        path += L"\\d";
        ASSERT_TRUE(::CreateDirectoryW(path.c_str(), nullptr)) << i;
    }
    {
        platform::win32::ScopedHandle file(::CreateFileW((path + L"\\leaf.bin").c_str(),
                                                         GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                         FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file.Valid());
        DWORD written = 0;
        ASSERT_TRUE(::WriteFile(file.Get(), "abc", 3, &written, nullptr));
    }
    auto fs = platform::CreateFileSystemWithThreads(1);
    const platform::FolderId root = fs->GetFolder(tree.Root());
    EXPECT_EQ(fs->FolderSize(root), 3);
    EXPECT_TRUE(fs->UnreadableFolders().empty());
    platform::FolderId at = root;
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(fs->SubFolderCount(at), 1u) << i;
        at = fs->SubFolder(at, 0);
    }
    ASSERT_EQ(fs->FileCount(at), 1u);
    EXPECT_EQ(fs->FileName(at, 0), "leaf.bin");
    // Removed again from the deepest up: the standard library's removal recurses.
    for (int i = 0; i < kDepth; ++i) {
        ::DeleteFileW((path + L"\\leaf.bin").c_str());
        ::RemoveDirectoryW(path.c_str());
        path.resize(path.size() - 2);
    }
}

TEST(Win32FileSystemTest, MissingItemsRaiseTheNotFoundNumbers) {
    TempTree tree;
    auto fs = platform::CreateFileSystemWithThreads(1);
    const std::pair<std::string, std::uint32_t> cases[] = {
        {tree.Path("none"), platform::errnum::kPathNotFound},
        {tree.Path("none/deeper"), platform::errnum::kPathNotFound},
    };
    for (const auto& [path, number] : cases) {
        try {
            fs->GetFolder(path);
            ADD_FAILURE() << path;
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), number) << path;
        }
    }
    try {
        fs->GetFile(tree.Path("none.txt"));
        ADD_FAILURE();
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kFileNotFound);
        EXPECT_NE(error.Description().find(tree.Path("none.txt")), std::string::npos);
    }
}

TEST(Win32FileSystemTest, DrivesAreTheVolumesWithTheirTypeLabelSizesAndClusters) {
    TempTree tree;
    auto fs = platform::CreateFileSystemWithThreads(1);
    const std::string drive = fs->GetDriveName(tree.Root());
    ASSERT_GE(drive.size(), 3u);
    EXPECT_EQ(drive.back(), '\\');
    EXPECT_TRUE(platform::win32::IsRootPath(drive)) << drive;
    const platform::DriveFacts facts = fs->GetDrive(drive);
    EXPECT_EQ(facts.path, drive);
    const std::wstring root = Wide(drive);
    const std::map<UINT, int> types = {{DRIVE_FIXED, platform::drivetype::kFixed},
                                       {DRIVE_REMOVABLE, platform::drivetype::kRemovable},
                                       {DRIVE_REMOTE, platform::drivetype::kRemote},
                                       {DRIVE_CDROM, platform::drivetype::kCdRom},
                                       {DRIVE_RAMDISK, platform::drivetype::kRamDisk}};
    EXPECT_EQ(facts.driveType, types.at(::GetDriveTypeW(root.c_str())));
    EXPECT_EQ(fs->DriveType(drive), facts.driveType);
    wchar_t fileSystem[MAX_PATH + 1] = {};
    DWORD serial = 0;
    ASSERT_TRUE(::GetVolumeInformationW(root.c_str(), nullptr, 0, &serial, nullptr, nullptr,
                                        fileSystem, MAX_PATH + 1));
    EXPECT_EQ(facts.fileSystem, platform::win32::Utf8(fileSystem));
    EXPECT_EQ(facts.serialNumber, static_cast<std::int32_t>(serial));
    EXPECT_GT(facts.totalSize, 0);
    EXPECT_LE(facts.freeSpace + facts.reservedSpace, facts.totalSize);
    EXPECT_GE(facts.UsedSpace(), 0);
    // "C:" and "c:/" name the same drive.
    const std::string letter = drive.substr(0, 2);
    EXPECT_EQ(fs->GetDrive(letter).totalSize, facts.totalSize);
    DWORD sectors = 0;
    DWORD bytes = 0;
    DWORD free = 0;
    DWORD clusters = 0;
    ASSERT_TRUE(::GetDiskFreeSpaceW(root.c_str(), &sectors, &bytes, &free, &clusters));
    EXPECT_EQ(platform::FileSystemBlockSize(tree.Root()),
              static_cast<std::int32_t>(sectors * bytes));
    // A letter no volume has is no drive.
    std::string missing;
    const DWORD used = ::GetLogicalDrives();
    for (int i = 25; i >= 0 && missing.empty(); --i) {
        if ((used & (1u << i)) == 0) {
            missing = std::string(1, static_cast<char>('A' + i)) + ":\\";
        }
    }
    ASSERT_FALSE(missing.empty());
    EXPECT_EQ(fs->DriveType(missing), platform::drivetype::kUnknown);
    try {
        fs->GetDrive(missing);
        ADD_FAILURE() << missing;
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kNoSuchDrive);
    }
}

TEST(Win32FileSystemTest, Win32CodesBecomeTheNumbersOfEveryPlatform) {
    struct Case {
        DWORD code;
        std::uint32_t number;
        int err;
    };
    const Case cases[] = {
        {ERROR_FILE_NOT_FOUND, platform::errnum::kFileNotFound, ENOENT},
        {ERROR_PATH_NOT_FOUND, platform::errnum::kFileNotFound, ENOENT},
        {ERROR_ACCESS_DENIED, platform::errnum::kPermissionDenied, EACCES},
        {ERROR_SHARING_VIOLATION, platform::errnum::kPermissionDenied, EACCES},
        {ERROR_NOT_READY, platform::errnum::kDeviceUnavailable, ENODEV},
        {ERROR_NETNAME_DELETED, platform::errnum::kDeviceUnavailable, ENODEV},
        {ERROR_DISK_FULL, platform::errnum::kDiskFull, ENOSPC},
        {ERROR_WRITE_PROTECT, platform::errnum::kPathFileAccess, EROFS},
        {ERROR_NOT_ENOUGH_MEMORY, platform::errnum::kOutOfMemory, ENOMEM},
        {ERROR_CRC, platform::errnum::kDeviceIoError, EIO},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::win32::ErrorNumberOf(c.code, platform::errnum::kFileNotFound), c.number)
            << c.code;
        EXPECT_EQ(platform::win32::ErrnoOf(c.code), c.err) << c.code;
        EXPECT_EQ(platform::win32::ErrorNumberOfErrno(c.err, platform::errnum::kFileNotFound),
                  c.number)
            << c.code;
    }
    EXPECT_EQ(platform::win32::ErrorNumberOf(ERROR_PATH_NOT_FOUND, platform::errnum::kPathNotFound),
              platform::errnum::kPathNotFound);
    const platform::Error error = platform::win32::ErrorFromWin32(
        ERROR_ACCESS_DENIED, "GetFile", "C:\\x", platform::errnum::kFileNotFound);
    EXPECT_EQ(error.Number(), platform::errnum::kPermissionDenied);
    EXPECT_EQ(error.Source(), "GetFile");
    EXPECT_EQ(error.Description().rfind("Permission denied: C:\\x (", 0), 0u)
        << error.Description();
}

TEST(Win32FileSystemTest, PathsKeepTheDriveRootAndTakeEitherSeparator) {
    using platform::win32::NormalPath;
    EXPECT_EQ(NormalPath("C:/data/x/"), "C:\\data\\x");
    EXPECT_EQ(NormalPath("C:\\"), "C:\\");
    EXPECT_EQ(NormalPath("C:"), "C:\\");
    EXPECT_EQ(NormalPath("\\\\server\\share\\"), "\\\\server\\share");
    EXPECT_EQ(platform::win32::ParentOf("C:\\data"), "C:\\");
    EXPECT_EQ(platform::win32::ParentOf("C:\\"), "");
    EXPECT_EQ(platform::win32::NameOf("C:\\data\\x.txt"), "x.txt");
    EXPECT_EQ(platform::win32::NameOf("C:\\"), "");
    EXPECT_EQ(SystemPath("C:/data"), L"\\\\?\\C:\\data");
    EXPECT_EQ(SystemPath("\\\\server\\share\\x"), L"\\\\?\\UNC\\server\\share\\x");
    EXPECT_EQ(platform::win32::ShownPath(L"\\\\?\\UNC\\server\\share"), "\\\\server\\share");
}

}  // namespace
