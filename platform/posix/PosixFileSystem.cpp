// The access object over POSIX. It remembers, for its own lifetime, every folder it has listed
// (the records of posix/ListingRecords.h): one compact record per folder and, until a walk
// releases them, one record per file. A tree is listed depth first as the walks ask for its
// folders (see "the listing in progress"), opening each folder relative to its parent's
// descriptor, so each entry is read by one directory read and one statx relative to the folder
// (posix/FolderReading.h); a folder's total size is then summed from the records, and the walks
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
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "platform/FileSystem.h"
#include "platform/Volume.h"
#include "platform/posix/BlockDevice.h"
#include "platform/posix/FolderReading.h"
#include "platform/posix/ListingRecords.h"
#include "platform/posix/PosixErrors.h"
#include "platform/posix/ReadAhead.h"
#include "platform/posix/SystemCalls.h"

namespace platform {

namespace {

using posix::EntryLook;
using posix::FactsOf;
using posix::FileRecord;
using posix::FileRecords;
using posix::FolderRecord;
using posix::kDirectoryBuffer;
using posix::kFarTime;
using posix::kMaxOpenDescriptors;
using posix::kNoFolder;
using posix::Listing;
using posix::NameArena;
using posix::OpenLongPath;
using posix::StatAt;
using posix::StatPath;
using posix::Total;
using posix::UnpackedTime;

class PosixFileSystem final : public FileSystem {
  public:
    explicit PosixFileSystem(int threads) : m_threads(threads) {}
    FolderId GetFolder(const std::string& path) override;
    std::string FolderPath(FolderId folder) override;
    std::string FolderName(FolderId folder) override;
    std::string ParentPath(FolderId folder) override;
    ItemFacts FolderFacts(FolderId folder) override;
    std::size_t FileCount(FolderId folder) override { return Listed(folder).fileCount; }
    std::size_t SubFolderCount(FolderId folder) override { return Listed(folder).subCount; }
    std::string_view FileName(FolderId folder, std::size_t index) override;
    double FileSize(FolderId folder, std::size_t index) override;
    ItemFacts FileFacts(FolderId folder, std::size_t index) override;
    FileIdentity FileIdentityOf(FolderId folder, std::size_t index) override;
    FolderId SubFolder(FolderId folder, std::size_t index) override;
    double FolderSize(FolderId folder) override;
    std::vector<std::string> ListFiles(FolderId folder, std::string_view pattern) override;
    ItemFacts GetFile(const std::string& path) override;
    std::string GetDriveName(const std::string& path) override;
    DriveFacts GetDrive(const std::string& name) override;
    int DriveType(const std::string& name) override;

    void ReleaseFiles(FolderId folder) override;
    void StopReading() override {
        m_serial.reset();
        m_ahead.reset();
    }
    std::vector<UnreadableFolder> UnreadableFolders() override { return m_unreadable; }
    void SetPoll(std::function<bool()> poll) override { m_poll = std::move(poll); }

  private:
    struct Frame {
        FolderId folder;
        int fd;  // -1 while given up (too many open) or when it could not be opened again
        dev_t device;
        ino_t inode;
        std::uint32_t next;
        int reopenError;  // why the folder could not be opened again: its children fail with it
    };
    // What the listing needs to know of a device: whether it is entered at all.
    struct DeviceKind {
        bool pseudo = false;
    };

    FolderRecord& Record(FolderId folder);
    const char* FolderNameAt(std::uint32_t offset) const { return m_folderNames.at(offset); }
    const char* FileNameAt(std::uint32_t offset) const { return m_fileNames.at(offset); }
    const FolderRecord& Listed(FolderId folder);
    FolderId Descend(const std::string& path);
    // The listing in progress (see "the listing in progress" below).
    void ListUntil(FolderId target);
    // Whether a folder not listed yet belongs to the tree being listed.
    bool InListing(FolderId folder) const;
    void StartListing(FolderId root);
    bool ListingActive() const noexcept { return m_serial || m_ahead; }
    bool ListingStep();
    bool NextStepClimbs() const;
    void MarkListedEmpty(FolderId folder);
    int ListOpened(FolderId folder, int fd, bool top, dev_t parentDevice, dev_t& device,
                   ino_t& inode);
    void StartSerial(FolderId root);
    bool SerialStep();
    void StartAhead(FolderId root, int workers);
    bool AheadStep();
    int WorkersFor(FolderId root);

    // Takes a listing into the records as ListOne would have read it.
    bool TakeListing(posix::ReadAhead& ahead, FolderId folder, posix::AheadTask& task);

    // The one-thread listing in progress: the folders of its path, the deepest with descriptors.
    struct SerialListing {
        std::vector<Frame> stack;
        std::size_t openCount = 0;
        std::size_t lowestOpen = 0;
        SerialListing() = default;
        SerialListing(const SerialListing&) = delete;
        SerialListing& operator=(const SerialListing&) = delete;
        ~SerialListing();
    };
    // The listing with read-ahead in progress: the read-ahead, and the path of folders whose
    // subfolders are still to take.
    struct AheadFrame {
        FolderId folder;
        posix::AheadTask* task;
        std::uint32_t next;
    };
    struct AheadListing {
        std::unique_ptr<posix::ReadAhead> ahead;
        std::vector<AheadFrame> stack;
    };
    struct NamesMark {
        std::uint32_t files;
        std::uint32_t folders;
    };
    bool KeepRecords(FolderId folder, std::size_t firstFile, NamesMark namesMark,
                     std::uint64_t directBytes, int failure, bool stopped);
    // Opens a folder of the records from its top folder, name by name (no path length limit).
    int OpenFromTop(FolderId folder, int flags);
    bool ListOne(FolderId folder, int fd);
    bool ListEntry(int fd, const dirent64& entry, std::uint64_t& directBytes, int& failure);
    void MarkUnreadable(FolderId folder, int error);
    // The host's poll; false once a cancel has come (and for the rest of this object's life).
    bool KeepGoing();
    const DeviceKind& KindOf(dev_t device);
    const VolumeTable& Volumes();
    std::size_t FileIndex(FolderId folder, std::size_t index);

    std::vector<FolderRecord> m_folders;
    std::vector<std::string> m_topPaths;
    // Folder names stay for the object's lifetime; file names go when their folder's files are
    // released.
    NameArena m_folderNames;
    NameArena m_fileNames;
    FileRecords m_files;
    // Times of files (by index in m_files) outside what a packed time holds: created, accessed,
    // modified, each set only where the record says kFarTime.
    std::unordered_map<std::size_t, std::array<DateTime, 3>> m_farTimes;
    std::unordered_map<std::string, FolderId> m_byPath;
    std::vector<std::uint32_t> m_childNames;  // reused while listing one folder
    std::unique_ptr<char[]> m_direntBuffer;   // reused by every directory read
    std::optional<VolumeTable> m_volumes;
    std::unordered_map<dev_t, DeviceKind> m_devices;
    std::unordered_map<std::string, DriveFacts> m_drives;
    std::vector<UnreadableFolder> m_unreadable;
    std::function<bool()> m_poll;
    bool m_cancelled = false;
    int m_threads = 0;
    std::mutex m_kindLock;  // KindOf from the workers
    std::unordered_map<dev_t, int> m_workersByDevice;
    // Last, so its workers stop before anything they use goes.
    FolderId m_listingRoot = kNoFolder;
    FolderId m_listingFirst = kNoFolder;  // the first record the listing in progress made
    std::unique_ptr<SerialListing> m_serial;
    std::unique_ptr<AheadListing> m_ahead;
};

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
            kind.pseudo = kind.pseudo || IsPseudoFileSystem(mount.fsType);
        }
    }
    return m_devices.emplace(device, kind).first->second;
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
            throw posix::ErrorFromErrno(errno, "GetFolder", normal, errnum::kPathNotFound);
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
        throw posix::ErrorFromErrno(errno, "GetFolder", path, errnum::kPathNotFound);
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
    return facts;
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
    if (!m_farTimes.empty()) {
        std::erase_if(m_farTimes, [first, count](const auto& far) {
            return far.first >= first && far.first < first + count;
        });
    }
}

// Takes one entry of a folder being listed into the records: a subfolder's name, or a file with
// its facts. False (with `failure` set) when the file cannot be looked at.
bool PosixFileSystem::ListEntry(int fd, const dirent64& entry, std::uint64_t& directBytes,
                                int& failure) {
    const char* name = entry.d_name;
    if (posix::IsDotOrDotDot(name)) {
        return true;
    }
    struct statx status {};
    int error = 0;
    switch (posix::LookAtEntry(fd, name, entry.d_type == DT_DIR, entry.d_type == DT_UNKNOWN, status,
                               error)) {
        case EntryLook::Gone:
            return true;  // gone since the folder was read
        case EntryLook::Failed:
            failure = error;
            return false;
        case EntryLook::Folder:
            m_childNames.push_back(m_folderNames.store(name));
            return true;
        case EntryLook::File:
            break;
    }
    FileRecord file = posix::RecordOf(status, name);
    if (posix::HasFarTime(file)) {
        m_farTimes[m_files.size()] = posix::FarTimesOf(status, name);
    }
    file.name = m_fileNames.store(name);
    m_files.push_back(file);
    directBytes += file.size;
    return true;
}

// Reads one folder's entries into the records: files (facts looked up relative to the folder) and
// subfolder records, both in the order the file system returns them. On failure nothing of the
// folder is kept and it is marked unreadable.
bool PosixFileSystem::ListOne(FolderId folder, int fd) {
    if (!m_direntBuffer) {
        m_direntBuffer = std::make_unique_for_overwrite<char[]>(kDirectoryBuffer);
    }
    const std::size_t firstFile = m_files.size();
    const NamesMark namesMark{m_fileNames.size(), m_folderNames.size()};
    std::uint64_t directBytes = 0;
    int failure = 0;
    bool stopped = false;
    m_childNames.clear();
    const int readError =
        posix::ReadDirectory(fd, m_direntBuffer.get(), [&](const dirent64& entry) {
            // The host gets its events between any two looks at the disk, and a cancel stops the
            // listing here.
            if (!KeepGoing()) {
                stopped = true;
                return false;
            }
            return ListEntry(fd, entry, directBytes, failure);
        });
    if (failure == 0) {
        failure = readError;
    }
    return KeepRecords(folder, firstFile, namesMark, directBytes, failure, stopped);
}

// The end of a folder's listing: its records kept, or (stopped by a cancel, or failed) dropped.
bool PosixFileSystem::KeepRecords(FolderId folder, std::size_t firstFile, NamesMark namesMark,
                                  std::uint64_t directBytes, int failure, bool stopped) {
    if (stopped) {
        // Half a folder is no listing: it stays unlisted and lists as empty.
        m_files.truncate(firstFile);
        std::erase_if(m_farTimes, [firstFile](const auto& far) { return far.first >= firstFile; });
        m_fileNames.truncate(namesMark.files);
        m_folderNames.truncate(namesMark.folders);
        return false;
    }
    if (failure != 0) {
        m_files.truncate(firstFile);
        std::erase_if(m_farTimes, [firstFile](const auto& far) { return far.first >= firstFile; });
        m_fileNames.truncate(namesMark.files);
        m_folderNames.truncate(namesMark.folders);
        MarkUnreadable(folder, failure);
        return false;
    }
    FolderRecord& record = m_folders[folder];
    record.firstFile = static_cast<std::uint32_t>(firstFile);
    record.fileCount = static_cast<std::uint32_t>(m_files.size() - firstFile);
    record.firstSub = static_cast<std::uint32_t>(m_folders.size());
    record.subCount = static_cast<std::uint32_t>(m_childNames.size());
    record.directBytes = directBytes;
    record.listing = Listing::Listed;
    for (const std::uint32_t name : m_childNames) {
        FolderRecord child;
        child.parent = folder;
        child.name = name;
        m_folders.push_back(child);
    }
    return true;
}

int PosixFileSystem::OpenFromTop(FolderId folder, int flags) {
    std::vector<FolderId> chain;
    FolderId at = folder;
    while (!m_folders[at].top) {
        chain.push_back(at);
        at = m_folders[at].parent;
    }
    if (chain.empty()) {
        return OpenLongPath(m_topPaths[m_folders[at].name], flags);
    }
    int fd = OpenLongPath(m_topPaths[m_folders[at].name], O_PATH | O_DIRECTORY | O_CLOEXEC);
    for (auto it = chain.rbegin(); fd >= 0 && it != chain.rend(); ++it) {
        const bool last = std::next(it) == chain.rend();
        const int next =
            posix::OpenAt(fd, FolderNameAt(m_folders[*it].name),
                          last ? flags : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int error = errno;
        posix::Sys().close(fd);
        errno = error;
        fd = next;
    }
    return fd;
}

// --- the listing in progress ---
//
// A tree is listed as the walks need it, in their order (depth first, each folder's subfolders in
// listing order): asking for a folder that is not listed yet carries the listing on until that
// folder is, and it then waits for the next question (with the read-ahead, its workers go on
// within their budget meanwhile). So a walk that releases each folder's files once it has read
// them holds the records of the folders it is in, not those of the whole tree. A folder outside
// the tree in progress finishes that tree first and starts its own.

void PosixFileSystem::ListUntil(FolderId target) {
    if (m_folders[target].listing != Listing::NotListed) {
        return;
    }
    if (ListingActive() && !InListing(target)) {
        while (ListingStep()) {
        }
    }
    if (!ListingActive()) {
        if (!KeepGoing()) {
            return;  // cancelled: what is not listed lists as empty
        }
        StartListing(target);
    }
    while (m_folders[target].listing == Listing::NotListed && ListingStep()) {
    }
    // Folders whose subfolders are all listed are climbed out of now: their descriptors close,
    // and a listing with nothing left ends (its workers stop).
    while (ListingActive() && NextStepClimbs()) {
        ListingStep();
    }
}

bool PosixFileSystem::NextStepClimbs() const {
    if (m_serial) {
        const std::vector<Frame>& stack = m_serial->stack;
        return stack.empty() || stack.back().next >= m_folders[stack.back().folder].subCount;
    }
    const std::vector<AheadFrame>& stack = m_ahead->stack;
    return stack.empty() || stack.back().next >= m_folders[stack.back().folder].subCount;
}

// A listing starts at a folder not listed yet, so nothing below it has a record then: the records
// below it are those its listing makes, every record it makes after it started except the top
// ones that GetFolder adds meanwhile. So the test costs no climb to the root (a climb per question
// would make a tree 100,000 folders deep cost 10^10 steps).
bool PosixFileSystem::InListing(FolderId folder) const {
    return folder == m_listingRoot || (!m_folders[folder].top && folder >= m_listingFirst);
}

void PosixFileSystem::StartListing(FolderId root) {
    m_listingRoot = root;
    m_listingFirst = static_cast<FolderId>(m_folders.size());
    if (const int workers = WorkersFor(root); workers > 1) {
        StartAhead(root, workers);
    } else {
        StartSerial(root);
    }
}

bool PosixFileSystem::ListingStep() {
    if (m_serial) {
        if (SerialStep()) {
            return true;
        }
        m_serial.reset();
    } else if (m_ahead) {
        if (AheadStep()) {
            return true;
        }
        m_ahead.reset();
    }
    return false;
}

void PosixFileSystem::MarkListedEmpty(FolderId folder) {
    FolderRecord& record = m_folders[folder];
    record.listing = Listing::Listed;
    record.firstFile = static_cast<std::uint32_t>(m_files.size());
    record.firstSub = static_cast<std::uint32_t>(m_folders.size());
}

// Reads an opened folder; its descriptor stays open for its children, or -1 when it has none to
// give (not listed, not entered, failed).
int PosixFileSystem::ListOpened(FolderId folder, int fd, bool top, dev_t parentDevice,
                                dev_t& device, ino_t& inode) {
    if (fd < 0) {
        MarkUnreadable(folder, errno);
        return -1;
    }
    struct stat status {};
    if (posix::Sys().fstat(fd, &status) != 0) {
        MarkUnreadable(folder, errno);
        posix::Sys().close(fd);
        return -1;
    }
    device = status.st_dev;
    inode = status.st_ino;
    const DeviceKind& kind = KindOf(device);
    if ((top || device != parentDevice) && kind.pseudo) {
        MarkListedEmpty(folder);  // kernel interfaces are not entered
        posix::Sys().close(fd);
        return -1;
    }
    if (!ListOne(folder, fd)) {
        posix::Sys().close(fd);
        return -1;
    }
    return fd;
}

namespace {
constexpr int kSerialFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
}  // namespace

PosixFileSystem::SerialListing::~SerialListing() {
    // A cancel, or the object going, leaves the rest unlisted.
    for (const Frame& frame : stack) {
        if (frame.fd >= 0) {
            posix::Sys().close(frame.fd);
        }
    }
}

void PosixFileSystem::StartSerial(FolderId root) {
    dev_t rootDevice = 0;
    ino_t rootInode = 0;
    const bool rootTop = m_folders[root].top;
    // A top folder is reached the way the caller named it (links followed); folders found by
    // listing are never links.
    const int rootFd =
        ListOpened(root, OpenFromTop(root, kSerialFolderFlags | (rootTop ? 0 : O_NOFOLLOW)),
                   rootTop, 0, rootDevice, rootInode);
    if (rootFd < 0) {
        return;
    }
    m_serial = std::make_unique<SerialListing>();
    m_serial->stack.push_back({root, rootFd, rootDevice, rootInode, 0, 0});
    m_serial->openCount = 1;
}

// One step of the one-thread listing: a folder listed, or one climbed out of. False once the tree
// is done or a cancel came.
bool PosixFileSystem::SerialStep() {
    std::vector<Frame>& stack = m_serial->stack;
    std::size_t& openCount = m_serial->openCount;
    std::size_t& lowestOpen = m_serial->lowestOpen;  // no frame below this one holds a descriptor
    if (stack.empty() || m_cancelled) {
        return false;
    }
    Frame& frame = stack.back();
    const FolderRecord& record = m_folders[frame.folder];
    if (frame.next >= record.subCount) {
        // Climbing back: the folder above gets its descriptor again if it gave it up.
        const std::size_t depth = stack.size() - 1;
        if (depth > 0 && stack[depth - 1].fd < 0 && stack[depth - 1].reopenError == 0) {
            Frame& above = stack[depth - 1];
            int fd = frame.fd >= 0 ? posix::OpenAt(frame.fd, "..", kSerialFolderFlags) : -1;
            struct stat status {};
            if (fd >= 0 && (posix::Sys().fstat(fd, &status) != 0 || status.st_dev != above.device ||
                            status.st_ino != above.inode)) {
                posix::Sys().close(fd);
                fd = -1;
            }
            if (fd < 0) {
                // Moved meanwhile, or the child itself was given up: from the top by names.
                fd = OpenFromTop(above.folder, kSerialFolderFlags | O_NOFOLLOW);
                if (fd >= 0 && (posix::Sys().fstat(fd, &status) != 0 ||
                                status.st_dev != above.device || status.st_ino != above.inode)) {
                    posix::Sys().close(fd);
                    fd = -1;
                    errno = ENOENT;
                }
            }
            if (fd < 0) {
                above.reopenError = errno != 0 ? errno : ENOENT;
            } else {
                above.fd = fd;
                ++openCount;
                lowestOpen = std::min(lowestOpen, depth - 1);
            }
        }
        if (frame.fd >= 0) {
            posix::Sys().close(frame.fd);
            --openCount;
        }
        stack.pop_back();
        return true;
    }
    const FolderId child = record.firstSub + frame.next++;
    if (frame.fd < 0) {
        // This folder could not be opened again: its remaining subfolders cannot be reached.
        MarkUnreadable(child, frame.reopenError);
        return true;
    }
    if (!KeepGoing()) {
        return false;
    }
    dev_t childDevice = 0;
    ino_t childInode = 0;
    const int childFd = ListOpened(child,
                                   posix::OpenAt(frame.fd, FolderNameAt(m_folders[child].name),
                                                 kSerialFolderFlags | O_NOFOLLOW),
                                   false, frame.device, childDevice, childInode);
    if (childFd < 0) {
        return true;
    }
    if (m_folders[child].subCount == 0) {
        posix::Sys().close(childFd);
        return true;
    }
    stack.push_back({child, childFd, childDevice, childInode, 0, 0});
    ++openCount;
    // Too many open: the shallowest open folder gives up its descriptor.
    while (openCount > kMaxOpenDescriptors && lowestOpen < stack.size() - 1) {
        Frame& shallow = stack[lowestOpen++];
        if (shallow.fd >= 0) {
            posix::Sys().close(shallow.fd);
            shallow.fd = -1;
            --openCount;
        }
    }
    return true;
}

// --- the listing with read-ahead ---
//
// With more than one worker, the listing takes each folder's outcome from the read-ahead
// (posix/ReadAhead.h) in exactly the order in which the one-thread listing would read it, and
// builds the same records, notes the same unreadable folders with the same reasons, and polls the
// host for every entry it takes that it did not list on its own thread.

namespace {
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int CoreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(CPU_COUNT(&set), 1);
    }
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}
}  // namespace

// The workers of a listing: as many as the object was made with, or (0) the choice: one per core,
// but one on a spinning disk. A test that replaces the system calls with stand-ins that count
// chooses one thread through the factory.
int PosixFileSystem::WorkersFor(FolderId root) {
    if (m_threads > 0) {
        return m_threads;
    }
    struct statx status {};
    const int flags = AT_STATX_DONT_SYNC | (m_folders[root].top ? 0 : AT_SYMLINK_NOFOLLOW);
    if (StatPath(FolderPath(root), flags, status) != 0) {
        return 1;  // the one-thread listing notes why
    }
    const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
    if (const auto known = m_workersByDevice.find(device); known != m_workersByDevice.end()) {
        return known->second;
    }
    const int workers =
        IsSpinningDisk(status.stx_dev_major, status.stx_dev_minor) ? 1 : CoreCount();
    m_workersByDevice.emplace(device, workers);
    return workers;
}

bool PosixFileSystem::TakeListing(posix::ReadAhead& ahead, FolderId folder,
                                  posix::AheadTask& task) {
    ahead.Taken(task);
    if (task.openError != 0) {
        MarkUnreadable(folder, task.openError);
        return false;
    }
    if (task.pseudo) {
        FolderRecord& record = m_folders[folder];
        record.listing = Listing::Listed;
        record.firstFile = static_cast<std::uint32_t>(m_files.size());
        record.firstSub = static_cast<std::uint32_t>(m_folders.size());
        return false;
    }
    const std::size_t firstFile = m_files.size();
    const NamesMark namesMark{m_fileNames.size(), m_folderNames.size()};
    m_childNames.clear();
    bool stopped = task.stopped;
    std::size_t far = 0;
    for (std::size_t i = 0; i < task.entries.size() && !stopped; ++i) {
        // The host gets its events for every entry taken, as when the entries are read here.
        if (!task.polled && !KeepGoing()) {
            stopped = true;
            break;
        }
        const posix::AheadTask::Entry& entry = task.entries[i];
        const char* const text = task.names.c_str() + entry.file.name;
        const std::uint32_t name =
            entry.folder ? m_folderNames.store(text) : m_fileNames.store(text);
        if (entry.folder) {
            m_childNames.push_back(name);
            continue;
        }
        if (far < task.farTimes.size() && task.farTimes[far].first == i) {
            m_farTimes[m_files.size()] = task.farTimes[far++].second;
        }
        FileRecord file = entry.file;
        file.name = name;
        m_files.push_back(file);
    }
    const bool kept =
        KeepRecords(folder, firstFile, namesMark, task.directBytes, task.listError, stopped);
    // The listing is in the records now; the task stays only for its subfolders.
    task.entries = {};
    task.names = {};
    task.farTimes = {};
    return kept;
}

void PosixFileSystem::StartAhead(FolderId root, int workers) {
    Volumes();  // read once here, before workers look at devices
    const bool rootTop = m_folders[root].top;
    posix::ReadAheadHooks hooks;
    hooks.keepGoing = [this] { return KeepGoing(); };
    hooks.isPseudo = [this](dev_t device) { return KindOf(device).pseudo; };
    auto listing = std::make_unique<AheadListing>();
    listing->ahead =
        std::make_unique<posix::ReadAhead>(FolderPath(root), rootTop, workers, std::move(hooks));
    posix::ReadAhead& ahead = *listing->ahead;
    // A top folder is reached the way the caller named it (links followed); folders found by
    // listing are never links.
    posix::AheadTask& rootTask =
        ahead.ListRoot(OpenFromTop(root, kFolderOpenFlags | (rootTop ? 0 : O_NOFOLLOW)));
    if (!TakeListing(ahead, root, rootTask) || m_folders[root].subCount == 0) {
        return;
    }
    listing->stack.push_back({root, &rootTask, 0});
    m_ahead = std::move(listing);
}

// One step of the listing with read-ahead: a folder taken, or one climbed out of. False once the
// tree is done or a cancel came (what a cancel left is not listed).
bool PosixFileSystem::AheadStep() {
    std::vector<AheadFrame>& stack = m_ahead->stack;
    if (stack.empty() || m_cancelled) {
        return false;
    }
    AheadFrame& frame = stack.back();
    const FolderRecord& record = m_folders[frame.folder];
    if (frame.next >= record.subCount) {
        // Every folder below has been taken: their tasks go.
        frame.task->children.clear();
        stack.pop_back();
        return true;
    }
    const FolderId child = record.firstSub + frame.next;
    posix::AheadTask& task = *frame.task->children[frame.next++];
    if (!KeepGoing() || !m_ahead->ahead->Await(task)) {
        return false;
    }
    if (!TakeListing(*m_ahead->ahead, child, task) || m_folders[child].subCount == 0) {
        return true;
    }
    stack.push_back({child, &task, 0});
    return true;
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
        throw posix::ErrorFromErrno(errno, "GetFile", path, errnum::kFileNotFound);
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

}  // namespace

namespace {
std::atomic<int> g_readAheadThreads{0};
}  // namespace

std::unique_ptr<FileSystem> CreateFileSystemWithThreads(int threads) {
    return std::make_unique<PosixFileSystem>(std::max(threads, 0));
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
