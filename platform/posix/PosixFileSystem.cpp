// The access object over POSIX. It remembers, for its own lifetime, every folder it has listed:
// one compact record per folder (its parent, name, the range of its files, the range of its
// subfolders, the bytes of its direct files) and one record per file (name, size, the three times,
// attributes). A folder is listed together with its whole subtree, depth first, opening each folder
// relative to its parent's descriptor, so each entry is read by one directory read and one statx
// relative to the folder; a folder's total size is then summed from the records, and the walks
// read a file's facts from its record, without further system calls.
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

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>

#include "platform/FileSystem.h"
#include "platform/Volume.h"
#include "platform/posix/PosixErrors.h"
#include "platform/posix/SystemCalls.h"

namespace platform {

namespace {

constexpr FolderId kNoFolder = 0xFFFFFFFFu;
// The depth-first listing keeps the folders of its path open, up to this many (the deepest).
constexpr std::size_t kMaxOpenDescriptors = 64;

enum class Listing : std::uint8_t { NotListed, Listed, Unreadable };
enum class Total : std::uint8_t { Unknown, Known };

struct FolderRecord {
    FolderId parent = kNoFolder;
    std::uint32_t name = 0;  // offset in the name arena; for a top record, index of its path
    std::uint32_t firstFile = 0;
    std::uint32_t fileCount = 0;
    std::uint32_t firstSub = 0;
    std::uint32_t subCount = 0;
    std::uint64_t directBytes = 0;
    std::uint64_t totalBytes = 0;
    int error = 0;  // errno of a failed listing
    Listing listing = Listing::NotListed;
    Total total = Total::Unknown;
    bool top = false;
};

DateTime TimeOf(const statx_timestamp& stamp) {
    return FromUnixTime(stamp.tv_sec, stamp.tv_nsec);
}

// A file time as the listing keeps it: nanoseconds since the Unix epoch, which holds every time
// from 1678 to 2262 exactly in 8 bytes. It is turned into a local DateTime only when a walk asks
// for the file's facts, so a search that reads few files' times converts few. kFarTime marks a
// time outside that span, kept converted beside the records.
constexpr std::int64_t kNanosPerSecond = 1000000000;
constexpr std::int64_t kFarTime = std::numeric_limits<std::int64_t>::min();

std::int64_t PackedTime(const statx_timestamp& stamp) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (stamp.tv_sec > (kMax - kNanosPerSecond) / kNanosPerSecond ||
        stamp.tv_sec < kMin / kNanosPerSecond + 1 || stamp.tv_nsec >= kNanosPerSecond) {
        return kFarTime;
    }
    return stamp.tv_sec * kNanosPerSecond + stamp.tv_nsec;
}

DateTime UnpackedTime(std::int64_t packed) {
    std::int64_t seconds = packed / kNanosPerSecond;
    std::int64_t nanoseconds = packed % kNanosPerSecond;
    if (nanoseconds < 0) {
        nanoseconds += kNanosPerSecond;
        --seconds;
    }
    return FromUnixTime(seconds, nanoseconds);
}

// What the listing keeps of one file: 40 bytes besides its name.
struct FileRecord {
    std::uint64_t size = 0;
    std::int64_t created = 0;  // packed times (PackedTime)
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
    std::uint32_t name = 0;  // offset in the name arena
    std::uint16_t attributes = attr::kNormal;
};

// The file records in blocks of a fixed size: growing never copies them and leaves at most one
// block unused, where a doubling vector keeps a quarter of its size unused on average and needs
// the old and the new copy at once while it grows.
class FileRecords {
  public:
    std::size_t size() const { return m_size; }
    FileRecord& operator[](std::size_t index) { return m_blocks[index / kBlock][index % kBlock]; }
    void push_back(const FileRecord& record) {
        if (m_size == m_blocks.size() * kBlock) {
            m_blocks.push_back(std::make_unique<FileRecord[]>(kBlock));
        }
        (*this)[m_size++] = record;
    }
    // Drops the records from `size` on (a listing that failed).
    void truncate(std::size_t size) {
        m_size = std::min(size, m_size);
        m_blocks.resize((m_size + kBlock - 1) / kBlock);
    }

  private:
    static constexpr std::size_t kBlock = 4096;
    std::vector<std::unique_ptr<FileRecord[]>> m_blocks;
    std::size_t m_size = 0;
};

// The names of files and folders, each kept whole in one of a list of fixed blocks: a stored name
// never moves, so a view of it stays valid for the lifetime of the access object, and growing
// copies nothing. A name is found by its offset (block * kBlock + position).
class NameArena {
  public:
    std::uint32_t size() const { return m_size; }
    const char* at(std::uint32_t offset) const {
        return m_blocks[offset / kBlock].get() + offset % kBlock;
    }
    std::uint32_t store(const char* name) {
        const std::size_t need = std::strlen(name) + 1;  // at most NAME_MAX + 1
        std::size_t room = m_blocks.size() * kBlock;
        if (m_size + need > room) {
            m_size = static_cast<std::uint32_t>(room);  // the rest of the last block stays unused
            m_blocks.push_back(std::make_unique<char[]>(kBlock));
        }
        const std::uint32_t offset = m_size;
        std::memcpy(m_blocks[offset / kBlock].get() + offset % kBlock, name, need);
        m_size += static_cast<std::uint32_t>(need);
        return offset;
    }
    // Drops the names from `size` on (a listing that failed).
    void truncate(std::uint32_t size) {
        m_size = std::min(size, m_size);
        m_blocks.resize((m_size + kBlock - 1) / kBlock);
    }

  private:
    static constexpr std::size_t kBlock = 65536;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::uint32_t m_size = 0;
};

// Where the file system records no birth time, the status-change time stands in.
const statx_timestamp& CreationStamp(const struct statx& status) {
    return (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_ctime;
}

ItemFacts FactsOf(const struct statx& status, std::string_view name) {
    ItemFacts facts;
    facts.size = S_ISDIR(status.stx_mode) ? 0.0 : static_cast<double>(status.stx_size);
    facts.created = TimeOf(CreationStamp(status));
    facts.accessed = TimeOf(status.stx_atime);
    facts.modified = TimeOf(status.stx_mtime);
    facts.attributes = AttributesFromMode(name, status.stx_mode);
    return facts;
}

// The buffer of one directory read.
constexpr std::size_t kDirectoryBuffer = 32768;

// Only what the facts need: no owner, link count, inode or block count.
constexpr unsigned kFactsMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;

class PosixFileSystem final : public FileSystem {
  public:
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
    FolderId SubFolder(FolderId folder, std::size_t index) override;
    double FolderSize(FolderId folder) override;
    std::vector<std::string> ListFiles(FolderId folder, std::string_view pattern) override;
    ItemFacts GetFile(const std::string& path) override;
    std::string GetDriveName(const std::string& path) override;
    DriveFacts GetDrive(const std::string& name) override;
    int DriveType(const std::string& name) override;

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
    const char* NameAt(std::uint32_t offset) const { return m_names.at(offset); }
    std::uint32_t StoreName(const char* name);
    const FolderRecord& Listed(FolderId folder);
    FolderId Descend(const std::string& path);
    void ListSubtree(FolderId root);
    // Opens a folder of the records from its top folder, name by name (no path length limit).
    int OpenFromTop(FolderId folder, int flags);
    bool ListOne(FolderId folder, int fd);
    bool ListEntry(int fd, const char* name, unsigned char type, std::uint64_t& directBytes,
                   int& failure);
    void MarkUnreadable(FolderId folder, int error);
    // The host's poll; false once a cancel has come (and for the rest of this object's life).
    bool KeepGoing();
    const DeviceKind& KindOf(dev_t device);
    const VolumeTable& Volumes();
    std::size_t FileIndex(FolderId folder, std::size_t index);

    std::vector<FolderRecord> m_folders;
    std::vector<std::string> m_topPaths;
    NameArena m_names;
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
};

// Opens the folder or file at `path` with `flags`, name by name from the root (or the working
// folder) when the path is longer than the system takes in one call.
int OpenLongPath(const std::string& path, int flags) {
    if (path.size() < PATH_MAX) {
        return posix::OpenAt(AT_FDCWD, path.c_str(), flags);
    }
    int at = posix::OpenAt(AT_FDCWD, path.front() == '/' ? "/" : ".",
                           O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 0;
    while (at >= 0) {
        while (start < path.size() && path[start] == '/') {
            ++start;
        }
        std::size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end;
        std::size_t next = end;
        while (next < path.size() && path[next] == '/') {
            ++next;
        }
        const bool last = next >= path.size();
        const std::string name = path.substr(start, end - start);
        const int fd = posix::OpenAt(at, name.c_str(),
                                     last ? flags : (O_PATH | O_DIRECTORY | O_CLOEXEC));
        const int error = errno;
        posix::Sys().close(at);
        errno = error;
        if (last || fd < 0) {
            return fd;
        }
        at = fd;
        start = next;
    }
    return -1;
}

// statx relative to a folder, repeated when a signal interrupts it.
int StatAt(int folder, const char* name, int flags, struct statx& status) {
    int result = 0;
    do {
        result = posix::Sys().statx(folder, name, flags, kFactsMask, &status);
    } while (result != 0 && errno == EINTR);
    return result;
}

// statx of the item at `path`, whatever the path's length.
int StatPath(const std::string& path, int flags, struct statx& status) {
    if (path.size() < PATH_MAX) {
        return StatAt(AT_FDCWD, path.c_str(), flags, status);
    }
    const std::string parent = ParentOfPath(path);
    const std::string name(NameOfPath(path));
    const int folder = OpenLongPath(parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return -1;
    }
    const int result = StatAt(folder, name.c_str(), flags, status);
    const int error = errno;
    posix::Sys().close(folder);
    errno = error;
    return result;
}

FolderRecord& PosixFileSystem::Record(FolderId folder) {
    if (folder >= m_folders.size()) {
        throw RuntimeError(errnum::kInvalidArgument, "FileSystem");
    }
    return m_folders[folder];
}

std::uint32_t PosixFileSystem::StoreName(const char* name) {
    return m_names.store(name);
}

const VolumeTable& PosixFileSystem::Volumes() {
    if (!m_volumes) {
        m_volumes.emplace();
    }
    return *m_volumes;
}

const PosixFileSystem::DeviceKind& PosixFileSystem::KindOf(dev_t device) {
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
        const FolderRecord& record = m_folders[folder];
        if (record.listing != Listing::Listed || component == "." || component == "..") {
            return kNoFolder;
        }
        FolderId child = kNoFolder;
        for (std::uint32_t i = 0; i < record.subCount; ++i) {
            if (component == NameAt(m_folders[record.firstSub + i].name)) {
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
        path.append(NameAt(m_folders[*it].name));
    }
    return path;
}

std::string PosixFileSystem::FolderName(FolderId folder) {
    const FolderRecord& record = Record(folder);
    if (record.top) {
        return std::string(NameOfPath(m_topPaths[record.name]));
    }
    return NameAt(record.name);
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
        ListSubtree(folder);
    }
    return m_folders[folder];
}

std::size_t PosixFileSystem::FileIndex(FolderId folder, std::size_t index) {
    const FolderRecord& record = Listed(folder);
    if (index >= record.fileCount) {
        throw RuntimeError(errnum::kInvalidArgument, "Files");
    }
    return record.firstFile + index;
}

std::string_view PosixFileSystem::FileName(FolderId folder, std::size_t index) {
    return NameAt(m_files[FileIndex(folder, index)].name);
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

FolderId PosixFileSystem::SubFolder(FolderId folder, std::size_t index) {
    const FolderRecord& record = Listed(folder);
    if (index >= record.subCount) {
        throw RuntimeError(errnum::kInvalidArgument, "SubFolders");
    }
    return record.firstSub + static_cast<FolderId>(index);
}

std::vector<std::string> PosixFileSystem::ListFiles(FolderId folder, std::string_view pattern) {
    const FolderRecord& record = Listed(folder);
    std::vector<std::string> names;
    for (std::uint32_t i = 0; i < record.fileCount; ++i) {
        const char* name = NameAt(m_files[record.firstFile + i].name);
        if (MatchesPattern(name, pattern)) {
            names.emplace_back(name);
        }
    }
    return names;
}

// Takes one entry of a folder being listed into the records: a subfolder's name, or a file with
// its facts. False (with `failure` set) when the file cannot be looked at.
bool PosixFileSystem::ListEntry(int fd, const char* name, unsigned char type,
                                std::uint64_t& directBytes, int& failure) {
    if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
        return true;
    }
    bool isFolder = type == DT_DIR;
    struct statx status {};
    if (!isFolder) {
        // One look relative to the open folder gives the size for the totals and the times
        // and mode for the rows (and the type where readdir could not tell), so no walk has
        // to look at the file again.
        if (StatAt(fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, status) != 0) {
            if (errno == ENOENT) {
                return true;  // gone since the folder was read
            }
            failure = errno;
            return false;
        }
        isFolder = type == DT_UNKNOWN && S_ISDIR(status.stx_mode);
    }
    if (isFolder) {
        m_childNames.push_back(StoreName(name));
    } else {
        FileRecord file;
        file.size = static_cast<std::uint64_t>(status.stx_size);
        file.created = PackedTime(CreationStamp(status));
        file.accessed = PackedTime(status.stx_atime);
        file.modified = PackedTime(status.stx_mtime);
        if (file.created == kFarTime || file.accessed == kFarTime || file.modified == kFarTime) {
            const ItemFacts facts = FactsOf(status, name);
            m_farTimes[m_files.size()] = {facts.created, facts.accessed, facts.modified};
        }
        file.attributes = AttributesFromMode(name, status.stx_mode);
        file.name = StoreName(name);
        m_files.push_back(file);
        directBytes += file.size;
    }
    return true;
}

// Reads one folder's entries into the records: files (facts looked up relative to the folder) and
// subfolder records, both in the order the file system returns them. On failure nothing of the
// folder is kept and it is marked unreadable.
bool PosixFileSystem::ListOne(FolderId folder, int fd) {
    if (!m_direntBuffer) {
        m_direntBuffer = std::make_unique<char[]>(kDirectoryBuffer);
    }
    char* const buffer = m_direntBuffer.get();
    const std::size_t firstFile = m_files.size();
    const std::uint32_t namesMark = m_names.size();
    std::uint64_t directBytes = 0;
    int failure = 0;
    m_childNames.clear();
    // The entries are read straight into one buffer (no DIR stream: it would look at the folder
    // twice more before the first read), in the order the file system returns them, until a read
    // returns nothing: a short read is not the end on every file system, and a folder must come
    // back whole.
    bool atEnd = false;
    bool stopped = false;
    while (failure == 0 && !atEnd && !stopped) {
        const ssize_t got = posix::Sys().getdents64(fd, buffer, kDirectoryBuffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            failure = errno;
            break;
        }
        const auto bytes = static_cast<std::size_t>(got);
        atEnd = bytes == 0;
        for (std::size_t offset = 0; offset < bytes;) {
            // The host gets its events between any two looks at the disk, and a cancel stops
            // the listing here.
            if (!KeepGoing()) {
                stopped = true;
                break;
            }
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (!ListEntry(fd, entry->d_name, entry->d_type, directBytes, failure)) {
                break;
            }
        }
    }
    if (stopped) {
        // Half a folder is no listing: it stays unlisted and lists as empty.
        m_files.truncate(firstFile);
        std::erase_if(m_farTimes, [firstFile](const auto& far) { return far.first >= firstFile; });
        m_names.truncate(namesMark);
        return false;
    }
    if (failure != 0) {
        m_files.truncate(firstFile);
        std::erase_if(m_farTimes, [firstFile](const auto& far) { return far.first >= firstFile; });
        m_names.truncate(namesMark);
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
        const int next = posix::OpenAt(fd, NameAt(m_folders[*it].name),
                                       last ? flags : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int error = errno;
        posix::Sys().close(fd);
        errno = error;
        fd = next;
    }
    return fd;
}

void PosixFileSystem::ListSubtree(FolderId root) {
    if (!KeepGoing()) {
        return;  // cancelled: what is not listed lists as empty
    }
    auto markEmpty = [this](FolderId folder) {
        FolderRecord& record = m_folders[folder];
        record.listing = Listing::Listed;
        record.firstFile = static_cast<std::uint32_t>(m_files.size());
        record.firstSub = static_cast<std::uint32_t>(m_folders.size());
    };
    // Reads an opened folder; its descriptor stays open for its children, or -1 when it has
    // none to give (not listed, not entered, failed).
    auto listOpened = [&](FolderId folder, int fd, bool top, dev_t parentDevice, dev_t& device,
                          ino_t& inode) -> int {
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
            markEmpty(folder);  // kernel interfaces are not entered
            posix::Sys().close(fd);
            return -1;
        }
        if (!ListOne(folder, fd)) {
            posix::Sys().close(fd);
            return -1;
        }
        return fd;
    };
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

    std::vector<Frame> stack;
    std::size_t openCount = 0;
    std::size_t lowestOpen = 0;  // no frame below this one holds a descriptor
    dev_t rootDevice = 0;
    ino_t rootInode = 0;
    const bool rootTop = m_folders[root].top;
    // A top folder is reached the way the caller named it (links followed); folders found by
    // listing are never links.
    const int rootFd = listOpened(
        root, OpenFromTop(root, kFolderFlags | (rootTop ? 0 : O_NOFOLLOW)), rootTop, 0,
        rootDevice, rootInode);
    if (rootFd < 0) {
        return;
    }
    stack.push_back({root, rootFd, rootDevice, rootInode, 0, 0});
    openCount = 1;
    while (!stack.empty() && !m_cancelled) {
        Frame& frame = stack.back();
        const FolderRecord& record = m_folders[frame.folder];
        if (frame.next >= record.subCount) {
            // Climbing back: the folder above gets its descriptor again if it gave it up.
            const std::size_t depth = stack.size() - 1;
            if (depth > 0 && stack[depth - 1].fd < 0 && stack[depth - 1].reopenError == 0) {
                Frame& above = stack[depth - 1];
                int fd = frame.fd >= 0 ? posix::OpenAt(frame.fd, "..", kFolderFlags) : -1;
                struct stat status {};
                if (fd >= 0 && (posix::Sys().fstat(fd, &status) != 0 ||
                                status.st_dev != above.device || status.st_ino != above.inode)) {
                    posix::Sys().close(fd);
                    fd = -1;
                }
                if (fd < 0) {
                    // Moved meanwhile, or the child itself was given up: from the top by names.
                    fd = OpenFromTop(above.folder, kFolderFlags | O_NOFOLLOW);
                    if (fd >= 0 && (posix::Sys().fstat(fd, &status) != 0 ||
                                    status.st_dev != above.device ||
                                    status.st_ino != above.inode)) {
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
            continue;
        }
        const FolderId child = record.firstSub + frame.next++;
        if (frame.fd < 0) {
            // This folder could not be opened again: its remaining subfolders cannot be reached.
            MarkUnreadable(child, frame.reopenError);
            continue;
        }
        if (!KeepGoing()) {
            break;
        }
        dev_t childDevice = 0;
        ino_t childInode = 0;
        const int childFd =
            listOpened(child, posix::OpenAt(frame.fd, NameAt(m_folders[child].name),
                                            kFolderFlags | O_NOFOLLOW),
                       false, frame.device, childDevice, childInode);
        if (childFd < 0) {
            continue;
        }
        if (m_folders[child].subCount == 0) {
            posix::Sys().close(childFd);
            continue;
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
    }
    // A cancel leaves the rest unlisted.
    for (const Frame& frame : stack) {
        if (frame.fd >= 0) {
            posix::Sys().close(frame.fd);
        }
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
            ListSubtree(at);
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

std::unique_ptr<FileSystem> CreateFileSystem() {
    return std::make_unique<PosixFileSystem>();
}

}  // namespace platform
