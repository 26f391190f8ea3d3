#pragma once
// The file-system access object: the scan engine's only way to folders, files and drives. The
// report control creates one per scan (through a factory that tests replace) and owns it; the
// object may remember what it has read for its own lifetime, so a scan reads each entry a bounded
// number of times however often the walks ask for a folder's total size.
//
// Folders are handed out as FolderIds, valid for the lifetime of the object that issued them.
// Listing a folder gives its files (with their sizes, times and attributes) and its subfolders in
// the order in which the file system returns them, hidden items included. Symbolic links met in a
// listing are never followed: a link (to a folder too) is a file with the Alias attribute, and
// GetFile looks at a link itself. Only the folder a walk starts from, named to GetFolder, is
// reached the way the caller named it, so a link given there is followed. A walk does not cross
// into pseudo file systems (proc, sysfs, devtmpfs, cgroup ...) nor into what is mounted at /proc,
// /sys, /dev or /run: such a folder met below the starting folder lists as empty, so a scan of "/"
// counts no kernel interfaces. A folder the caller names itself is entered wherever it is: the
// user who scans /proc or /run has chosen it.
//
// Failures raise platform::Error: 76 when a folder is not there, 53 when a file is not there, 70
// when access is denied, 71 when the volume does not answer (no medium, a network volume that is
// gone or stale), 68 for a drive name that names no volume, 61 when the disk is full, 75 for a
// path that cannot be used as asked (read-only file system, not a regular file), 7 when memory
// runs out, 57 for any other input/output failure (posix/PosixErrors.h has the whole table, and
// win32/Win32Errors.h the same numbers for the Windows codes).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/tarnwellcom_export.h"
#include "platform/Formats.h"
#include "platform/ScanScope.h"

namespace platform {

namespace errnum {
// Numbers the file-system access object raises besides those of Error.h.
inline constexpr std::uint32_t kPermissionDenied = 70;
inline constexpr std::uint32_t kPathNotFound = 76;
inline constexpr std::uint32_t kDeviceIoError = 57;
inline constexpr std::uint32_t kNoSuchDrive = 68;
inline constexpr std::uint32_t kDiskFull = 61;
inline constexpr std::uint32_t kPathFileAccess = 75;
}  // namespace errnum

// Bits of the attribute word, as the report's attribute text reads them.
namespace attr {
inline constexpr std::uint16_t kNormal = 0;
inline constexpr std::uint16_t kReadOnly = 1;
inline constexpr std::uint16_t kHidden = 2;
inline constexpr std::uint16_t kSystem = 4;
inline constexpr std::uint16_t kVolume = 8;
inline constexpr std::uint16_t kDirectory = 16;
inline constexpr std::uint16_t kArchive = 32;
inline constexpr std::uint16_t kAlias = 1024;
inline constexpr std::uint16_t kCompressed = 2048;
}  // namespace attr

// The type description of every folder.
inline constexpr std::string_view kFolderTypeName = "File Folder";

// Drive type codes.
namespace drivetype {
inline constexpr int kUnknown = 0;
inline constexpr int kRemovable = 1;
inline constexpr int kFixed = 2;
inline constexpr int kRemote = 3;
inline constexpr int kCdRom = 4;
inline constexpr int kRamDisk = 5;
}  // namespace drivetype

// What one look at a file or folder gives: its size in bytes (a file's own; a folder's total is
// FolderSize), its three times and its attribute word, and the bytes of the blocks the file system
// stores for a file (st_blocks x 512: fewer than its size when it is sparse or compressed, more
// for the rounding to blocks), or kStoredUnknown where the file system does not say.
inline constexpr double kStoredUnknown = -1;
struct ItemFacts {
    double size = 0;
    DateTime created = 0;
    DateTime accessed = 0;
    DateTime modified = 0;
    std::uint16_t attributes = attr::kNormal;
    double stored = kStoredUnknown;
};

// How one file of a listing takes up the disk: the bytes of its stored blocks (kStoredUnknown
// where the file system does not say), and whether the totals count it. A file with several hard
// links is counted by the first of its names the listing meets (a folder's files before its
// subfolders, the subfolders in listing order: the order of the walks), as du counts it; its
// other names are not counted, so sizes, allocated space and totals hold each file once.
// What kind of entry a file of a listing is: anything a folder lists that is not a folder.
enum class FileKind : std::uint8_t { Regular, Link, BlockDevice, CharacterDevice, Fifo, Socket };

// `links` and `kind` say what an export of the tree in other disk-usage tools' formats needs: the
// file's hard links (1 where the access object does not know) and what kind of entry it is.
struct FileStorage {
    double stored = kStoredUnknown;
    bool counted = true;
    std::uint32_t links = 1;
    FileKind kind = FileKind::Regular;
};

// The facts of a drive (a mounted volume). `path` is its drive name, the mount point.
struct DriveFacts {
    std::string path;
    int driveType = drivetype::kUnknown;
    std::string volumeName;
    std::string fileSystem;
    std::int32_t serialNumber = 0;
    double totalSize = 0;
    double freeSpace = 0;  // what the user can still write
    // Free blocks the file system keeps back from the user (for root, or its own needs): free,
    // but not part of freeSpace. Used space is what is neither.
    double reservedSpace = 0;
    // What df calls used: the total less every free block, the reserved ones included.
    double UsedSpace() const noexcept { return totalSize - freeSpace - reservedSpace; }
};

using FolderId = std::uint32_t;

struct FileIdentity {
    std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

// What the listing found of a folder itself, beside its entries, for an export of the tree in the
// formats other disk-usage tools read: whether it was listed (or could not be read, or was not
// entered: on another file system under ScanScope::oneFileSystem, or a kernel interface), the
// bytes of its own entry table (st_size) and of its stored blocks, its device (0 where unknown),
// the names of its entries the scope's exclude patterns left out, in listing order, and for a
// folder that could not be read the system's reason ("Permission denied").
struct FolderListing {
    enum class State : std::uint8_t { Listed, Unreadable, OtherFileSystem, KernelFileSystem };
    State state = State::Listed;
    std::string reason;
    std::uint64_t size = 0;
    double stored = kStoredUnknown;
    std::uint64_t device = 0;
    std::vector<std::string> excluded;
};

// A folder that could not be listed (permissions, removed or replaced during the scan, a failing
// disk): where it is and the system's reason ("Permission denied").
struct UnreadableFolder {
    std::string path;
    std::string reason;
    bool operator==(const UnreadableFolder&) const = default;
};

class TARNWELLCOM_EXPORT FileSystem {
  public:
    virtual ~FileSystem() = default;

    // --- folders ---
    // The folder at `path` (a trailing separator is ignored, except that "/" stays the root).
    // Raises 76 when there is no folder there.
    virtual FolderId GetFolder(const std::string& path) = 0;
    // Full path ("/" keeps its separator), own name ("" for "/") and the parent's full path (""
    // for "/").
    virtual std::string FolderPath(FolderId folder) = 0;
    virtual std::string FolderName(FolderId folder) = 0;
    virtual std::string ParentPath(FolderId folder) = 0;
    // The folder's own facts (times, attributes); raises when it cannot be looked at.
    virtual ItemFacts FolderFacts(FolderId folder) = 0;
    // The listing. A folder that cannot be opened or listed lists as empty (as in du) and joins
    // UnreadableFolders; each raises only when `folder` is no folder id of this object.
    virtual std::size_t FileCount(FolderId folder) = 0;
    virtual std::size_t SubFolderCount(FolderId folder) = 0;
    // The bytes of the folder's own files as listed (not those below it); 0 for a folder that
    // lists as empty. Kept after ReleaseFiles.
    virtual double DirectSize(FolderId folder);
    // File `index` of the listing: its name and size in bytes; subfolder `index` of the listing.
    // The name's view stays valid until the folder's files are released (ReleaseFiles), so a
    // walk may keep names without copying them.
    virtual std::string_view FileName(FolderId folder, std::size_t index) = 0;
    virtual double FileSize(FolderId folder, std::size_t index) = 0;
    // The short (8.3) name the file system keeps for file `index` or for a folder, where it keeps
    // one, else the name itself (the report's "Alt Name"). The view lives as long as FileName's.
    virtual std::string_view FileShortName(FolderId folder, std::size_t index) {
        return FileName(folder, index);
    }
    virtual std::string FolderShortName(FolderId folder) { return FolderName(folder); }
    // The facts of file `index` as the listing read them (size, times, attributes), so a walk
    // needs no further look at the file. Raises 53 when they cannot be given (the file is gone).
    virtual ItemFacts FileFacts(FolderId folder, std::size_t index) = 0;
    // What tells file `index` apart from the others over time, for the scan history: its modified
    // time in seconds since 1970 (cheaper than FileFacts: no conversion to local time), and the
    // device and inode where the access object knows them (0 where it does not).
    virtual FileIdentity FileIdentityOf(FolderId folder, std::size_t index);
    // How file `index` takes up the disk (see FileStorage); FolderSize counts only the files
    // counted here. Where the access object knows neither links nor blocks: counted, stored
    // unknown.
    virtual FileStorage FileStorageOf(FolderId folder, std::size_t index);
    // The same for a folder the walk has listed, so a folder renamed or moved is known again.
    virtual FileIdentity FolderIdentityOf(FolderId folder);
    // What the listing found of a folder itself (see FolderListing), asked while its files are
    // not released yet (the excluded names go with them). Where the access object keeps none of
    // it: listed, sizes and device unknown, nothing excluded.
    virtual FolderListing FolderListingOf(FolderId folder);
    virtual FolderId SubFolder(FolderId folder, std::size_t index) = 0;
    // Total bytes of all files at every depth below the folder that could be read, each file with
    // several hard links once (FileStorageOf): a folder that cannot be listed counts as empty.
    virtual double FolderSize(FolderId folder) = 0;
    // Names of the folder's files (not folders) that match `pattern` without regard to case, in
    // listing order (see MatchesPattern).
    virtual std::vector<std::string> ListFiles(FolderId folder, std::string_view pattern) = 0;

    // --- files ---
    // The facts of the file at `path`. Raises 53 when there is no such file (or it is a folder).
    virtual ItemFacts GetFile(const std::string& path) = 0;

    // --- drives ---
    // The drive name of a path: the mount point of the volume that holds it.
    virtual std::string GetDriveName(const std::string& path) = 0;
    // The facts of the drive `name`; raises 71 when the volume does not answer.
    virtual DriveFacts GetDrive(const std::string& name) = 0;
    // The type code of the drive `name`, known without asking the volume (so it can describe a
    // volume that does not answer).
    virtual int DriveType(const std::string& name) = 0;

    // --- what a walk needs besides the facts ---
    // The walk is done with the files of `folder`: the object may forget their names and facts,
    // so memory holds the files of the folders a walk is in rather than those of the whole tree.
    // The folder's counts, its subfolders and every total stay; asking for one of its files
    // afterwards raises 5 (invalid argument).
    virtual void ReleaseFiles(FolderId folder) { (void)folder; }
    // The walks are over (finished or cancelled): reading ahead stops and its workers end. A
    // folder not listed yet is still listed when it is asked for.
    virtual void StopReading() {}
    // What the listings take in (ScanScope.h): set before the first folder is asked for; a
    // folder listed already keeps its listing. An object that cannot apply it ignores it.
    virtual void SetScope(ScanScope scope) { (void)scope; }
    // The folders this object could not list, in the order it met them.
    virtual std::vector<UnreadableFolder> UnreadableFolders() { return {}; }
    // Called often while the object reads the disk, on the thread that asked it to (for every
    // entry, so never more than one system call apart, and at least every ~10 ms while it waits
    // for workers of its own): when it returns false the reading stops at once, and what was not
    // read yet lists as empty (the walk is being cancelled). The report control's poll reads its
    // cancel flag and is a safe point of its scan thread (reportview/core/ScanThread.h), where the
    // host may process its events meanwhile on the thread that waits for the scan; it never calls
    // the host itself.
    virtual void SetPoll(std::function<bool()> poll) { (void)poll; }
};

// The path rules of a system. Posix: "/" separates and is the one root. Windows: "\" separates
// ("/" is read as one too, so "C:/x" is "C:\x"), and a drive's root is its letter with the
// separator ("C:\"; "C:" alone is read as that root); a network share's root is
// "\\server\share". Every path the engine builds uses the rules of the system it runs on
// (kNativePathStyle); the other style is there for tests and for reading the other system's paths.
enum class PathStyle { Posix, Windows };
#ifdef _WIN32
inline constexpr PathStyle kNativePathStyle = PathStyle::Windows;
#else
inline constexpr PathStyle kNativePathStyle = PathStyle::Posix;
#endif

// The separator the system writes ('/' or '\').
constexpr char PathSeparator(PathStyle style = kNativePathStyle) noexcept {
    return style == PathStyle::Windows ? '\\' : '/';
}
// Whether `c` separates path components ('/' always; '\' too on Windows).
constexpr bool IsPathSeparator(char c, PathStyle style = kNativePathStyle) noexcept {
    return c == '/' || (style == PathStyle::Windows && c == '\\');
}
// How many leading characters of `path` are its root: 1 for "/" (Posix), 3 for "C:\", 2 for
// "C:" and the whole "\\server\share" (Windows); 0 for a relative path.
TARNWELLCOM_EXPORT std::size_t RootLength(std::string_view path,
                                          PathStyle style = kNativePathStyle) noexcept;
// Whether `path` is, as written, the root of a drive: "/"; "C:\", "C:/" or "C:", a share's root
// with or without its separator.
TARNWELLCOM_EXPORT bool IsRootPath(std::string_view path,
                                   PathStyle style = kNativePathStyle) noexcept;
// The root of the drive that holds `path`, as the system writes it ("/", "C:\"); "" for a
// relative path.
TARNWELLCOM_EXPORT std::string DriveRootOf(std::string_view path,
                                           PathStyle style = kNativePathStyle);

// Joins a folder path and a name with exactly one separator.
TARNWELLCOM_EXPORT std::string BuildPath(std::string_view path, std::string_view name,
                                         PathStyle style = kNativePathStyle);
// The same path appended to `out`.
TARNWELLCOM_EXPORT void AppendPath(std::string& out, std::string_view path, std::string_view name,
                                   PathStyle style = kNativePathStyle);

// The name part of a path ("" for a root) and the folder part ("/" for "/x", "C:\" for "C:\x",
// "" for a root).
TARNWELLCOM_EXPORT std::string_view NameOfPath(std::string_view path,
                                               PathStyle style = kNativePathStyle);
TARNWELLCOM_EXPORT std::string ParentOfPath(std::string_view path,
                                            PathStyle style = kNativePathStyle);

// Whether `name` can only name an entry of a folder: not empty, not "." or "..", no separator and
// no NUL (on Windows no "\" and no ":" either, which would name a drive or a stream). A name from
// outside (a loaded report) that is not one could make a file action reach another file than the
// row shows.
TARNWELLCOM_EXPORT bool IsSingleComponent(std::string_view name,
                                          PathStyle style = kNativePathStyle) noexcept;

// Whether anything (a file, a folder, a dangling link) is at `path`: a link is not followed, and a
// path that cannot be looked at for another reason than its absence (permissions) counts as
// there, so an item is taken for gone only when the system says it is not there.
TARNWELLCOM_EXPORT bool PathExists(const std::string& path);

// A path without trailing separators, except that a root keeps its one ("/", "C:\").
TARNWELLCOM_EXPORT std::string WithoutTrailingSeparators(std::string_view path,
                                                         PathStyle style = kNativePathStyle);
// The same as a view into `path`.
TARNWELLCOM_EXPORT std::string_view WithoutTrailingSeparatorsView(
    std::string_view path, PathStyle style = kNativePathStyle) noexcept;

// Name patterns of the pattern listing: "*" matches any run of characters, "?" one character
// (one UTF-8 sequence), letters compare without regard to case, in every script (Unicode simple
// case folding: "café*" matches "CAFÉ.txt"; bytes that are not UTF-8 compare as they are). As in
// the file dialogs people know, a pattern that ends in ".*" also matches names without any
// extension, so "*.*" matches every name.
TARNWELLCOM_EXPORT bool MatchesPattern(std::string_view name, std::string_view pattern);

// The access object over the real file system of this platform. Its listing of a tree reads ahead
// of the walk with `threads` workers that list folders and look at their entries in parallel; the
// records, their order and every failure are those of the one-thread listing. 0 chooses: one
// worker per core, but one on a spinning disk, where parallel seeks are slower than one reader (a
// paravirtual disk counts as not spinning); 1 lists on the calling thread alone. On Windows every
// listing is the one-thread listing, whatever `threads` says (one directory read per folder gives
// every entry's facts, so there is no look per file for workers to share).
TARNWELLCOM_EXPORT std::unique_ptr<FileSystem> CreateFileSystemWithThreads(int threads);
// The same with the process-wide worker count (SetReadAheadThreads; 0, the choice, by default).
TARNWELLCOM_EXPORT std::unique_ptr<FileSystem> CreateFileSystem();
TARNWELLCOM_EXPORT void SetReadAheadThreads(int threads);
TARNWELLCOM_EXPORT int ReadAheadThreads();

}  // namespace platform
