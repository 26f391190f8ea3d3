// The access object over POSIX. It remembers, for its own lifetime, every folder it has listed
// (the records of posix/ListingRecords.h): one compact record per folder and, until a walk
// releases them, one record per file. A tree is listed depth first as the walks ask for its
// folders (see "the listing in progress"), opening each folder relative to its parent's
// descriptor, so each entry is read by one directory read and one statx relative to the folder
// (posix/FolderReading.h); a folder's total size is then summed from the records (a file with
// several hard links once, by the first name the listing keeps: KeepRecords), and the walks
// read a file's facts from its record, without further system calls. With more than one worker,
// the listing takes its folders from the read-ahead (posix/ReadAhead.h) in the same order.
//
// Paths are never needed to reach a folder of the tree, so a tree of any depth is listed whole
// (paths longer than PATH_MAX included), and at most kMaxOpenDescriptors folders are open at once:
// the deepest ones. A folder whose descriptor was given up is opened again from its child by ".."
// when the listing climbs back, checked to be the same folder (device and inode).
//
// A folder that cannot be opened or listed lists as empty and is noted with the system's reason
// (UnreadableFolders); totals count what could be read. The host's poll is called for every entry
// and folder, and a cancel stops the listing at once. Every system call goes through the table of
// posix/SystemCalls.h, so tests can make any of them fail.
#include "platform/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/posix/FolderReading.h"
#include "platform/posix/PosixErrors.h"
#include "platform/posix/SystemCalls.h"

namespace platform::posix {

FolderRecord& PosixFileSystem::Record(FolderId folder) {
    if (folder >= m_folders.size()) {
        throw RuntimeError(errnum::kInvalidArgument, "FileSystem");
    }
    return m_folders[folder];
}

const VolumeTable& PosixFileSystem::Volumes() {
    if (!m_volumes) {
        m_volumes.emplace();
    }
    return *m_volumes;
}

const PosixFileSystem::DeviceKind& PosixFileSystem::KindOf(dev_t device) {
    const std::lock_guard<std::mutex> guard(m_kindLock);
    const auto known = m_devices.find(device);
    if (known != m_devices.end()) {
        return known->second;
    }
    DeviceKind kind;
    for (const MountEntry& mount : Volumes().Mounts()) {
        if (mount.major == major(device) && mount.minor == minor(device)) {
            kind.pseudo = kind.pseudo || IsPseudoFileSystem(mount.fsType) ||
                          IsSystemMountPoint(mount.mountPoint);
        }
    }
    return m_devices.emplace(device, kind).first->second;
}

bool PosixFileSystem::Enters(dev_t device, bool top, dev_t parentDevice) {
    if (top) {
        m_scanDevice.store(device, std::memory_order_relaxed);
        return true;
    }
    if (device == parentDevice) {
        return true;
    }
    // A listing that starts below the top (after a cancel) knows no parent device: the scan's
    // own device decides.
    if (m_scope.oneFileSystem) {
        return device == m_scanDevice.load(std::memory_order_relaxed);
    }
    return !KindOf(device).pseudo;
}

FolderListing::State PosixFileSystem::NotEnteredReason(dev_t device) {
    return m_scope.oneFileSystem && device != m_scanDevice.load(std::memory_order_relaxed)
               ? FolderListing::State::OtherFileSystem
               : FolderListing::State::KernelFileSystem;
}

FolderId PosixFileSystem::GetFolder(const std::string& path) {
    if (path.empty()) {
        throw Error(errnum::kPathNotFound, "GetFolder", "Path not found: (empty)");
    }
    std::string normal = WithoutTrailingSeparators(path);
    if (const auto found = m_byPath.find(normal); found != m_byPath.end()) {
        return found->second;
    }
    FolderId folder = Descend(normal);
    if (folder == kNoFolder) {
        struct statx status {};
        if (StatPath(normal, AT_STATX_DONT_SYNC, status) != 0) {
            throw ErrorFromErrno(errno, "GetFolder", normal, errnum::kPathNotFound);
        }
        if (!S_ISDIR(status.stx_mode)) {
            throw Error(errnum::kPathNotFound, "GetFolder", "Path not found: " + normal);
        }
        FolderRecord record;
        record.top = true;
        record.name = static_cast<std::uint32_t>(m_topPaths.size());
        m_topPaths.push_back(normal);
        folder = static_cast<FolderId>(m_folders.size());
        m_folders.push_back(record);
    }
    m_byPath.emplace(std::move(normal), folder);
    return folder;
}

// Finds `path` among the records below a folder already listed, so asking again for a folder
// of a listed tree costs no system call. kNoFolder when the path leads outside what is known.
FolderId PosixFileSystem::Descend(const std::string& path) {
    std::string ancestor = ParentOfPath(path);
    while (!ancestor.empty() && m_byPath.find(ancestor) == m_byPath.end()) {
        ancestor = ParentOfPath(ancestor);
    }
    if (ancestor.empty()) {
        return kNoFolder;
    }
    FolderId folder = m_byPath.at(ancestor);
    std::string_view rest = std::string_view(path).substr(ancestor.size());
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == '/') {
            rest.remove_prefix(1);
        }
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        if (component.empty()) {
            continue;
        }
        if (m_folders[folder].listing == Listing::NotListed && ListingActive() &&
            InListing(folder)) {
            ListUntil(folder);  // a folder of the tree in progress the listing has not reached
        }
        const FolderRecord& record = m_folders[folder];
        if (record.listing != Listing::Listed || component == "." || component == "..") {
            return kNoFolder;
        }
        FolderId child = kNoFolder;
        for (std::uint32_t i = 0; i < record.subCount; ++i) {
            if (component == FolderNameAt(m_folders[record.firstSub + i].name)) {
                child = record.firstSub + i;
                break;
            }
        }
        if (child == kNoFolder) {
            return kNoFolder;
        }
        folder = child;
    }
    return folder;
}

std::string PosixFileSystem::FolderPath(FolderId folder) {
    std::vector<FolderId> chain;
    FolderId at = folder;
    while (!Record(at).top) {
        chain.push_back(at);
        at = m_folders[at].parent;
    }
    std::string path = m_topPaths[m_folders[at].name];
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (path.back() != '/') {
            path.push_back('/');
        }
        path.append(FolderNameAt(m_folders[*it].name));
    }
    return path;
}

std::string PosixFileSystem::FolderName(FolderId folder) {
    const FolderRecord& record = Record(folder);
    if (record.top) {
        return std::string(NameOfPath(m_topPaths[record.name]));
    }
    return FolderNameAt(record.name);
}

std::string PosixFileSystem::ParentPath(FolderId folder) {
    const FolderRecord& record = Record(folder);
    if (record.top) {
        return ParentOfPath(m_topPaths[record.name]);
    }
    return FolderPath(record.parent);
}

ItemFacts PosixFileSystem::FolderFacts(FolderId folder) {
    const std::string path = FolderPath(folder);
    struct statx status {};
    // A top folder is reached the way the caller named it (links followed); folders found by
    // listing are never links.
    const int flags = AT_STATX_DONT_SYNC | (Record(folder).top ? 0 : AT_SYMLINK_NOFOLLOW);
    if (StatPath(path, flags, status) != 0) {
        throw ErrorFromErrno(errno, "GetFolder", path, errnum::kPathNotFound);
    }
    return FactsOf(status, FolderName(folder));
}

void PosixFileSystem::MarkUnreadable(FolderId folder, int error) {
    FolderRecord& record = m_folders[folder];
    record.listing = Listing::Unreadable;
    record.error = error;
    record.fileCount = 0;
    record.subCount = 0;
    record.directBytes = 0;
    m_unreadable.push_back({FolderPath(folder), std::strerror(error)});
}

bool PosixFileSystem::KeepGoing() {
    if (!m_cancelled && m_poll && !m_poll()) {
        m_cancelled = true;
    }
    return !m_cancelled;
}

// The folder's record, listed first when it has not been. A folder that could not be listed (or
// whose listing a cancel stopped) has no files and no subfolders.
const FolderRecord& PosixFileSystem::Listed(FolderId folder) {
    if (Record(folder).listing == Listing::NotListed) {
        ListUntil(folder);
    }
    return m_folders[folder];
}

std::size_t PosixFileSystem::FileIndex(FolderId folder, std::size_t index) {
    const FolderRecord& record = Listed(folder);
    if (index >= record.fileCount || record.filesReleased) {
        throw RuntimeError(errnum::kInvalidArgument, "Files");
    }
    return record.firstFile + index;
}

std::string_view PosixFileSystem::FileName(FolderId folder, std::size_t index) {
    return FileNameAt(m_files[FileIndex(folder, index)].name);
}

double PosixFileSystem::FileSize(FolderId folder, std::size_t index) {
    return static_cast<double>(m_files[FileIndex(folder, index)].size);
}

ItemFacts PosixFileSystem::FileFacts(FolderId folder, std::size_t index) {
    const std::size_t at = FileIndex(folder, index);
    const FileRecord& file = m_files[at];
    ItemFacts facts;
    facts.size = static_cast<double>(file.size);
    const std::int64_t packed[3] = {file.created, file.accessed, file.modified};
    DateTime* const times[3] = {&facts.created, &facts.accessed, &facts.modified};
    for (std::size_t i = 0; i < 3; ++i) {
        *times[i] = packed[i] == kFarTime ? m_farTimes.at(at)[i] : UnpackedTime(packed[i]);
    }
    facts.attributes = file.attributes;
    facts.stored = StoredBytes(file);
    return facts;
}

FileStorage PosixFileSystem::FileStorageOf(FolderId folder, std::size_t index) {
    const FileRecord& file = m_files[FileIndex(folder, index)];
    FileStorage storage;
    storage.stored = StoredBytes(file);
    storage.counted = (file.flags & fileflag::kNotCounted) == 0;
    storage.links = file.links;
    storage.kind = file.kind;
    return storage;
}

FileIdentity PosixFileSystem::FileIdentityOf(FolderId folder, std::size_t index) {
    const std::size_t at = FileIndex(folder, index);
    const FileRecord& file = m_files[at];
    FileIdentity identity;
    identity.inode = file.inode;
    if (file.modified == kFarTime) {
        identity.modified = ToUnixSeconds(m_farTimes.at(at)[2]);
    } else {
        // Whole seconds, rounded down also before 1970.
        identity.modified = file.modified / posix::kNanosPerSecond -
                            (file.modified % posix::kNanosPerSecond < 0 ? 1 : 0);
    }
    return identity;
}

FileIdentity PosixFileSystem::FolderIdentityOf(FolderId folder) {
    const FolderRecord& record = Record(folder);
    if (record.inode == 0) {
        return FileSystem::FolderIdentityOf(folder);  // never opened: look at it
    }
    FileIdentity identity;
    identity.inode = record.inode;
    identity.modified = record.modified;
    return identity;
}

FolderListing PosixFileSystem::FolderListingOf(FolderId folder) {
    const FolderRecord& record = Listed(folder);
    FolderListing listing;
    if (record.listing == Listing::Unreadable) {
        listing.state = FolderListing::State::Unreadable;
        listing.reason = std::strerror(record.error);
    } else {
        listing.state = record.notEntered;
    }
    listing.size = record.ownSize;
    listing.device = record.device;
    if (record.inode != 0) {  // opened and looked at
        listing.stored = static_cast<double>(record.ownBlocks) * 512;
    } else if (struct statx status{};
               StatPath(FolderPath(folder), AT_STATX_DONT_SYNC | AT_SYMLINK_NOFOLLOW, status) ==
               0) {
        // Not opened (it could not be): looked at now, as rarely as folders cannot be read.
        listing.size = status.stx_size;
        listing.stored = static_cast<double>(status.stx_blocks) * 512;
        listing.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    }
    if (const auto found = m_excludedNames.find(folder); found != m_excludedNames.end()) {
        listing.excluded = found->second;
    }
    return listing;
}

FolderId PosixFileSystem::SubFolder(FolderId folder, std::size_t index) {
    const FolderRecord& record = Listed(folder);
    if (index >= record.subCount) {
        throw RuntimeError(errnum::kInvalidArgument, "SubFolders");
    }
    return record.firstSub + static_cast<FolderId>(index);
}

std::vector<std::string> PosixFileSystem::ListFiles(FolderId folder, std::string_view pattern) {
    const FolderRecord& record = Listed(folder);
    if (record.filesReleased) {
        throw RuntimeError(errnum::kInvalidArgument, "ListFiles");
    }
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < record.fileCount; ++i) {
        const char* name = FileNameAt(m_files[record.firstFile + i].name);
        if (MatchesPattern(name, pattern)) {
            names.emplace_back(name);
        }
    }
    return names;
}

void PosixFileSystem::ReleaseFiles(FolderId folder) {
    FolderRecord& record = Record(folder);
    if (record.listing != Listing::Listed || record.filesReleased) {
        return;
    }
    record.filesReleased = true;
    const std::size_t first = record.firstFile;
    const std::size_t count = record.fileCount;
    for (std::size_t i = first; i < first + count; ++i) {
        m_fileNames.release(m_files[i].name);
    }
    m_files.release(first, count);
    if (!m_excludedNames.empty()) {
        m_excludedNames.erase(folder);
    }
    if (!m_farTimes.empty()) {
        std::erase_if(m_farTimes, [first, count](const auto& far) {
            return far.first >= first && far.first < first + count;
        });
    }
}

double PosixFileSystem::FolderSize(FolderId folder) {
    Listed(folder);
    // Post-order over the records, without recursion (trees may be deep). Folders that could
    // not be read, and those a cancel left unlisted, count as empty.
    std::vector<std::pair<FolderId, bool>> stack{{folder, false}};
    while (!stack.empty()) {
        auto [at, expanded] = stack.back();
        FolderRecord& record = m_folders[at];
        if (record.total != Total::Unknown) {
            stack.pop_back();
            continue;
        }
        if (record.listing == Listing::NotListed && !m_cancelled) {
            ListUntil(at);
            continue;
        }
        if (record.listing != Listing::Listed) {
            record.total = Total::Known;
            record.totalBytes = 0;
            stack.pop_back();
            continue;
        }
        if (!expanded) {
            stack.back().second = true;
            const std::uint32_t first = record.firstSub;
            const std::uint32_t count = record.subCount;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (m_folders[first + i].total == Total::Unknown) {
                    stack.emplace_back(first + i, false);
                }
            }
            continue;
        }
        std::uint64_t total = record.directBytes;
        for (std::uint32_t i = 0; i < record.subCount; ++i) {
            total += m_folders[record.firstSub + i].totalBytes;
        }
        FolderRecord& done = m_folders[at];
        done.totalBytes = total;
        done.total = Total::Known;
        stack.pop_back();
    }
    return static_cast<double>(m_folders[folder].totalBytes);
}

ItemFacts PosixFileSystem::GetFile(const std::string& path) {
    struct statx status {};
    if (StatPath(path, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, status) != 0) {
        throw ErrorFromErrno(errno, "GetFile", path, errnum::kFileNotFound);
    }
    if (S_ISDIR(status.stx_mode)) {
        throw Error(errnum::kFileNotFound, "GetFile", "File not found: " + path);
    }
    return FactsOf(status, NameOfPath(path));
}

std::string PosixFileSystem::GetDriveName(const std::string& path) {
    if (const MountEntry* mount = Volumes().MountOf(path)) {
        return mount->mountPoint;
    }
    return "/";
}

DriveFacts PosixFileSystem::GetDrive(const std::string& name) {
    if (const auto known = m_drives.find(name); known != m_drives.end()) {
        return known->second;
    }
    const MountEntry* mount = Volumes().MountAt(name);
    if (mount == nullptr) {
        throw Error(errnum::kNoSuchDrive, "GetDrive", "Device unavailable: " + name);
    }
    DriveFacts facts = Volumes().Facts(*mount);
    m_drives.emplace(name, facts);
    return facts;
}

int PosixFileSystem::DriveType(const std::string& name) {
    const MountEntry* mount = Volumes().MountAt(name);
    return mount ? Volumes().DriveTypeOf(*mount) : drivetype::kUnknown;
}

}  // namespace platform::posix

namespace platform {

namespace {
std::atomic<int> g_readAheadThreads{0};
}  // namespace

std::unique_ptr<FileSystem> CreateFileSystemWithThreads(int threads) {
    return std::make_unique<posix::PosixFileSystem>(std::max(threads, 0));
}

std::unique_ptr<FileSystem> CreateFileSystemOverMounts(int threads,
                                                       std::vector<MountEntry> mounts) {
    return std::make_unique<posix::PosixFileSystem>(std::max(threads, 0), std::move(mounts));
}

std::unique_ptr<FileSystem> CreateFileSystem() {
    return CreateFileSystemWithThreads(g_readAheadThreads.load());
}

void SetReadAheadThreads(int threads) {
    g_readAheadThreads.store(std::max(threads, 0));
}

int ReadAheadThreads() {
    return g_readAheadThreads.load();
}

}  // namespace platform
