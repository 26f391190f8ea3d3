// The access object over POSIX. It remembers, for its own lifetime, every folder it has listed:
// one compact record per folder (its parent, name, the range of its files, the range of its
// subfolders, the bytes of its direct files) and one record per file (name, size, the three times,
// attributes). A folder is listed together with its whole subtree, depth first, opening each folder
// relative to its parent's descriptor, so each entry is read by one directory read and one statx
// relative to the folder; a folder's total size is then summed from the records, and the walks
// read a file's facts from its record, without further system calls.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_map>

#include "platform/FileSystem.h"
#include "platform/Volume.h"
#include "platform/posix/PosixErrors.h"

namespace platform {

namespace {

constexpr FolderId kNoFolder = 0xFFFFFFFFu;
// Deeper folders than this are opened by their full path, so a deep tree never runs out of
// descriptors (each level of the depth-first listing keeps its folder open).
constexpr std::size_t kMaxOpenLevels = 96;

enum class Listing : std::uint8_t { NotListed, Listed, Unreadable };
enum class Total : std::uint8_t { Unknown, Known, Failed };

struct FolderRecord {
    FolderId parent = kNoFolder;
    std::uint32_t name = 0;  // offset in the name arena; for a top record, index of its path
    std::uint32_t firstFile = 0;
    std::uint32_t fileCount = 0;
    std::uint32_t firstSub = 0;
    std::uint32_t subCount = 0;
    std::uint64_t directBytes = 0;
    std::uint64_t totalBytes = 0;
    int error = 0;  // errno of a failed listing, or of the first failure below (Total)
    FolderId failedAt = kNoFolder;  // the folder whose listing failed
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

  private:
    struct Frame {
        FolderId folder;
        int fd;  // -1 once the folder is past kMaxOpenLevels (children opened by path)
        dev_t device;
        std::uint32_t next;
    };
    // What the listing needs to know of a device: whether it is entered at all.
    struct DeviceKind {
        bool pseudo = false;
    };

    FolderRecord& Record(FolderId folder);
    const char* NameAt(std::uint32_t offset) const { return m_names.at(offset); }
    std::uint32_t StoreName(const char* name);
    const FolderRecord& Listed(FolderId folder);
    [[noreturn]] void RaiseListingError(FolderId failedAt, int error, const char* source);
    FolderId Descend(const std::string& path);
    void ListSubtree(FolderId root);
    bool ListOne(FolderId folder, int fd);
    bool ListEntry(int fd, const char* name, unsigned char type, std::uint64_t& directBytes,
                   int& failure);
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
};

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
        struct stat status {};
        if (::stat(normal.c_str(), &status) != 0) {
            throw posix::ErrorFromErrno(errno, "GetFolder", normal, errnum::kPathNotFound);
        }
        if (!S_ISDIR(status.st_mode)) {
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
    if (::statx(AT_FDCWD, path.c_str(), flags, kFactsMask, &status) != 0) {
        throw posix::ErrorFromErrno(errno, "GetFolder", path, errnum::kPathNotFound);
    }
    return FactsOf(status, FolderName(folder));
}

void PosixFileSystem::RaiseListingError(FolderId failedAt, int error, const char* source) {
    throw posix::ErrorFromErrno(error, source, FolderPath(failedAt), errnum::kPathNotFound);
}

const FolderRecord& PosixFileSystem::Listed(FolderId folder) {
    if (Record(folder).listing == Listing::NotListed) {
        ListSubtree(folder);
    }
    const FolderRecord& record = m_folders[folder];
    if (record.listing == Listing::Unreadable) {
        RaiseListingError(folder, record.error, "Folder");
    }
    return record;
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
        if (::statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kFactsMask, &status) != 0) {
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
    while (failure == 0 && !atEnd) {
        const ssize_t got = ::getdents64(fd, buffer, kDirectoryBuffer);
        if (got < 0) {
            failure = errno;
            break;
        }
        const auto bytes = static_cast<std::size_t>(got);
        atEnd = bytes == 0;
        for (std::size_t offset = 0; offset < bytes;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (!ListEntry(fd, entry->d_name, entry->d_type, directBytes, failure)) {
                break;
            }
        }
    }
    FolderRecord& record = m_folders[folder];
    if (failure != 0) {
        m_files.truncate(firstFile);
        std::erase_if(m_farTimes, [firstFile](const auto& far) { return far.first >= firstFile; });
        m_names.truncate(namesMark);
        record.listing = Listing::Unreadable;
        record.error = failure;
        return false;
    }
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

void PosixFileSystem::ListSubtree(FolderId root) {
    auto markUnreadable = [this](FolderId folder, int error) {
        m_folders[folder].listing = Listing::Unreadable;
        m_folders[folder].error = error;
    };
    auto markEmpty = [this](FolderId folder) {
        FolderRecord& record = m_folders[folder];
        record.listing = Listing::Listed;
        record.firstFile = static_cast<std::uint32_t>(m_files.size());
        record.firstSub = static_cast<std::uint32_t>(m_folders.size());
    };
    // Opens a folder and reads it; the descriptor stays open for its children, or -1 on failure.
    auto openAndList = [&](FolderId folder, int parentFd, dev_t parentDevice,
                           dev_t& device) -> int {
        const bool top = m_folders[folder].top;
        const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (top ? 0 : O_NOFOLLOW);
        const int fd = parentFd >= 0 ? ::openat(parentFd, NameAt(m_folders[folder].name), flags)
                                     : ::open(FolderPath(folder).c_str(), flags);
        if (fd < 0) {
            markUnreadable(folder, errno);
            return -1;
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            markUnreadable(folder, errno);
            ::close(fd);
            return -1;
        }
        device = status.st_dev;
        const DeviceKind& kind = KindOf(device);
        if ((top || device != parentDevice) && kind.pseudo) {
            markEmpty(folder);  // kernel interfaces are not entered
            ::close(fd);
            return -1;
        }
        if (!ListOne(folder, fd)) {
            ::close(fd);
            return -1;
        }
        return fd;
    };

    std::vector<Frame> stack;
    dev_t rootDevice = 0;
    const int rootFd = openAndList(root, -1, 0, rootDevice);
    if (rootFd < 0) {
        return;
    }
    stack.push_back({root, rootFd, rootDevice, 0});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const FolderRecord& record = m_folders[frame.folder];
        if (frame.next >= record.subCount) {
            if (frame.fd >= 0) {
                ::close(frame.fd);
            }
            stack.pop_back();
            continue;
        }
        const FolderId child = record.firstSub + frame.next++;
        const int parentFd = frame.fd;
        const dev_t parentDevice = frame.device;
        dev_t childDevice = 0;
        int childFd = openAndList(child, parentFd, parentDevice, childDevice);
        if (childFd < 0) {
            continue;
        }
        if (m_folders[child].subCount == 0 || stack.size() >= kMaxOpenLevels) {
            ::close(childFd);
            childFd = -1;
            if (m_folders[child].subCount == 0) {
                continue;
            }
        }
        stack.push_back({child, childFd, childDevice, 0});
    }
}

double PosixFileSystem::FolderSize(FolderId folder) {
    Listed(folder);
    // Post-order over the records, without recursion (trees may be deep).
    std::vector<std::pair<FolderId, bool>> stack{{folder, false}};
    while (!stack.empty()) {
        auto [at, expanded] = stack.back();
        FolderRecord& record = m_folders[at];
        if (record.total != Total::Unknown) {
            stack.pop_back();
            continue;
        }
        if (record.listing == Listing::NotListed) {
            ListSubtree(at);
            continue;
        }
        if (record.listing == Listing::Unreadable) {
            record.total = Total::Failed;
            record.failedAt = at;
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
        FolderId failedAt = kNoFolder;
        for (std::uint32_t i = 0; i < record.subCount; ++i) {
            const FolderRecord& child = m_folders[record.firstSub + i];
            if (child.total == Total::Failed) {
                failedAt = failedAt == kNoFolder ? child.failedAt : failedAt;
            } else {
                total += child.totalBytes;
            }
        }
        FolderRecord& done = m_folders[at];
        done.totalBytes = total;
        done.failedAt = failedAt;
        done.total = failedAt == kNoFolder ? Total::Known : Total::Failed;
        stack.pop_back();
    }
    const FolderRecord& record = m_folders[folder];
    if (record.total == Total::Failed) {
        RaiseListingError(record.failedAt, m_folders[record.failedAt].error, "Size");
    }
    return static_cast<double>(record.totalBytes);
}

ItemFacts PosixFileSystem::GetFile(const std::string& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, kFactsMask,
                &status) != 0) {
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
