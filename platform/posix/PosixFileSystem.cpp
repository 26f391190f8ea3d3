// The access object over POSIX. It remembers, for its own lifetime, every folder it has listed:
// one compact record per folder (its parent, name, the range of its files, the range of its
// subfolders, the bytes of its direct files) and, until a walk releases them, one record per file
// (name, size, the three times, attributes). A tree is listed depth first as the walks ask for its
// folders (see "the listing in progress"), opening each folder relative to its parent's
// descriptor, so each entry is read by one directory read and one statx relative to the folder; a
// folder's total size is then summed from the records, and the walks read a file's facts from its
// record, without further system calls.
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
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include "platform/FileSystem.h"
#include "platform/Volume.h"
#include "platform/posix/BlockDevice.h"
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
    bool filesReleased = false;  // the walk is done with its files: only counts and bytes stay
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
// the old and the new copy at once while it grows. Records a walk is done with are released; a
// full block whose records are all released is given back, so a walk that releases each folder's
// files once it has read them holds only the records of the folders it is in.
class FileRecords {
  public:
    std::size_t size() const { return m_size; }
    FileRecord& operator[](std::size_t index) { return m_blocks[index / kBlock][index % kBlock]; }
    void push_back(const FileRecord& record) {
        if (m_size == m_blocks.size() * kBlock) {
            m_blocks.push_back(std::make_unique<FileRecord[]>(kBlock));
            m_released.push_back(0);
        }
        (*this)[m_size++] = record;
    }
    // Drops the records from `size` on (a listing that failed).
    void truncate(std::size_t size) {
        m_size = std::min(size, m_size);
        m_blocks.resize((m_size + kBlock - 1) / kBlock);
        m_released.resize(m_blocks.size());
    }
    // Releases records [first, first + count), each once.
    void release(std::size_t first, std::size_t count) {
        for (std::size_t at = first; at < first + count;) {
            const std::size_t block = at / kBlock;
            const std::size_t end = std::min(first + count, (block + 1) * kBlock);
            m_released[block] += end - at;
            if (m_released[block] == kBlock) {
                m_blocks[block].reset();
            }
            at = end;
        }
    }

  private:
    static constexpr std::size_t kBlock = 4096;
    std::vector<std::unique_ptr<FileRecord[]>> m_blocks;
    std::vector<std::size_t> m_released;  // per block
    std::size_t m_size = 0;
};

// The names of files and folders, each kept whole in one of a list of fixed blocks: a stored name
// never moves, so a view of it stays valid until it is released, and growing copies nothing. A
// name is found by its offset (block * kBlock + position). A block whose names are all released
// is given back once no name goes into it any more.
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
            if (!m_blocks.empty()) {
                FreeIfReleased(m_blocks.size() - 1, true);
            }
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            m_used.push_back(0);
            m_released.push_back(0);
        }
        const std::uint32_t offset = m_size;
        std::memcpy(m_blocks[offset / kBlock].get() + offset % kBlock, name, need);
        m_size += static_cast<std::uint32_t>(need);
        m_used[offset / kBlock] += need;
        return offset;
    }
    // Drops the names from `size` on (a listing that failed).
    void truncate(std::uint32_t size) {
        m_size = std::min(size, m_size);
        m_blocks.resize((m_size + kBlock - 1) / kBlock);
        m_used.resize(m_blocks.size());
        m_released.resize(m_blocks.size());
        if (!m_blocks.empty()) {
            const std::size_t last = m_blocks.size() - 1;
            m_used[last] = m_size - last * kBlock;
            if (!m_blocks[last]) {
                // Given back while the names after the mark went into the next block: taken
                // again for the names to come.
                m_blocks[last] = std::make_unique_for_overwrite<char[]>(kBlock);
            }
        }
    }
    // Releases the name at `offset`, once.
    void release(std::uint32_t offset) {
        const std::size_t block = offset / kBlock;
        m_released[block] += std::strlen(at(offset)) + 1;
        FreeIfReleased(block, block + 1 < m_blocks.size());
    }

  private:
    void FreeIfReleased(std::size_t block, bool closed) {
        if (closed && m_released[block] == m_used[block]) {
            m_blocks[block].reset();
        }
    }

    static constexpr std::size_t kBlock = 65536;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::size_t> m_used;  // per block: bytes of stored names
    std::vector<std::size_t> m_released;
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

// A file's record from its look (its name is set by the caller).
FileRecord RecordOf(const struct statx& look, const char* name) {
    FileRecord file;
    file.size = static_cast<std::uint64_t>(look.stx_size);
    file.created = PackedTime(CreationStamp(look));
    file.accessed = PackedTime(look.stx_atime);
    file.modified = PackedTime(look.stx_mtime);
    file.attributes = AttributesFromMode(name, look.stx_mode);
    return file;
}

// Whether a time of the record lies outside what a packed time holds; FarTimesOf then gives the
// three times (created, accessed, modified) to keep beside the records.
bool HasFarTime(const FileRecord& file) {
    return file.created == kFarTime || file.accessed == kFarTime || file.modified == kFarTime;
}

std::array<DateTime, 3> FarTimesOf(const struct statx& look, const char* name) {
    const ItemFacts facts = FactsOf(look, name);
    return {facts.created, facts.accessed, facts.modified};
}

// The buffer of one directory read.
constexpr std::size_t kDirectoryBuffer = 32768;

// Only what the facts need: no owner, link count, inode or block count.
constexpr unsigned kFactsMask =
    STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_CTIME | STATX_BTIME;

// One folder of a tree being listed ahead of the walk (see the read-ahead below): what a worker
// found in it, kept until the listing walk takes it into the records in its own order.
struct AheadTask {
    enum class State : std::uint8_t { Pending, Running, Done };
    struct Entry {
        FileRecord file;  // for a file; file.name is the offset of the name in `names`
        bool folder = false;
        bool typeUnknown = false;    // the directory read could not tell a folder from a file
        std::int32_t lookError = 0;  // why the file could not be looked at (ENOENT: gone)
    };

    AheadTask* parent = nullptr;
    std::string name;
    // The folder's place in the depth-first order of the listing walk (AheadTaskOrder): its depth
    // below the listing's root and its index among its parent's subfolders. Workers take the
    // pending folder that comes first.
    std::uint32_t depth = 0;
    std::uint32_t index = 0;
    State state = State::Pending;
    bool counted = false;  // finished by a worker: counts against the budget until taken
    bool polled = false;   // listed on the walk's thread, which polled the host for each entry

    // The outcome.
    int openError = 0;  // could not be opened or looked at
    int listError = 0;  // could not be listed
    bool pseudo = false;
    bool stopped = false;  // a cancel stopped it
    dev_t device = 0;
    std::string names;
    std::vector<Entry> entries;
    std::vector<std::pair<std::uint32_t, std::array<DateTime, 3>>> farTimes;
    std::uint64_t directBytes = 0;
    std::vector<std::unique_ptr<AheadTask>> children;

    // The descriptor the subfolders are opened relative to; kept while some are not opened yet
    // (guarded by the read-ahead's lock).
    int fd = -1;
    std::uint32_t unopened = 0;
    std::uint32_t users = 0;

    ~AheadTask() {
        if (fd >= 0) {
            posix::Sys().close(fd);
        }
    }
};

// A big folder's files looked at in shares of kLookShare entries: the thread that lists the
// folder, idle workers and the listing walk while it waits all take shares, so one folder of
// many files is looked at in parallel too. Shares are published while the folder is still being
// read. Guarded by the read-ahead's lock.
struct LookJob {
    AheadTask* task = nullptr;
    int fd = -1;
    std::size_t shares = 0;  // published so far
    std::size_t nextShare = 0;
    std::size_t doneShares = 0;
    bool complete = false;  // the folder is read: every share is published
    // While the lister grows the entries (which moves them), no share is taken or being looked at.
    bool paused = false;
    std::atomic<bool> stop{false};  // the folder's listing was stopped: the rest is skipped
};

// Whether `a` comes before `b` in the listing walk's depth-first order: a folder before those
// below it, and of two others the one below the earlier of the two subfolders where their paths
// part. It climbs to that point rather than comparing keys of indexes from the root, which in a
// tree 100,000 folders deep would cost memory growing with the square of the depth.
struct AheadTaskOrder {
    bool operator()(const AheadTask* a, const AheadTask* b) const {
        while (a->depth > b->depth) {
            a = a->parent;
            if (a == b) {
                return false;  // b lies above a
            }
        }
        while (b->depth > a->depth) {
            b = b->parent;
            if (a == b) {
                return true;  // a lies above b
            }
        }
        if (a == b) {
            return false;
        }
        while (a->parent != b->parent) {
            a = a->parent;
            b = b->parent;
        }
        return a->index < b->index;
    }
};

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

    // The read-ahead of one listing.
    struct ReadAhead {
        std::mutex lock;
        std::condition_variable work;  // workers: a folder to list, room in the budget, or stop
        std::condition_variable done;  // the listing walk: a folder was listed
        std::set<AheadTask*, AheadTaskOrder> pending;
        std::size_t finished = 0;  // listed by workers, not taken yet
        std::size_t buffered = 0;  // their entries
        std::size_t heldDescriptors = 0;
        std::atomic<bool> stop{false};
        std::string rootPath;
        bool rootTop = false;
        // Big folders whose files are being looked at in shares (see LookJob).
        std::vector<LookJob*> looks;
    };
    void AheadWorker(ReadAhead& ahead);
    // Lists the pending folder that comes first, when the budget has room (the lock held on
    // entry and on return); false when there is none to list.
    bool RunNextPending(ReadAhead& ahead, std::unique_lock<std::mutex>& guard, bool onMain);
    // Looks at the files among `task`'s entries [begin, end) relative to the folder `fd`. On the
    // listing walk's thread (`onMain`) the host polls between two looks, as in the one-thread
    // listing; false when a cancel came then.
    bool LookAtEntries(ReadAhead& ahead, AheadTask& task, int fd, std::size_t begin,
                       std::size_t end, const std::atomic<bool>& stopJob, bool onMain);
    // Publishes a big folder's shares up to `shares` while it is read (the first call makes the
    // job known to the other threads).
    void PublishLooks(ReadAhead& ahead, LookJob& job, std::size_t shares);
    // Waits until no share of `job` is being looked at, and lets none be taken until the next
    // PublishLooks: the lister is about to move the entries.
    void PauseLooks(ReadAhead& ahead, LookJob& job, bool onMain);
    // Once the folder is read (or the reading stopped): looks at all of its files, in the shares
    // of `job` when they were published, and waits for every share being looked at.
    void FinishLooks(ReadAhead& ahead, LookJob& job, bool onMain);
    // Takes one share of a big folder's looks and does it (the lock held on entry and on return);
    // false when no share is waiting.
    bool TakeLookShare(ReadAhead& ahead, std::unique_lock<std::mutex>& guard, bool onMain);
    // Lists `task`'s folder on the calling thread: opens it (relative to its parent's
    // descriptor), looks at it and reads its entries; `onMain` when it is the listing walk's
    // own thread, which lets the host poll.
    void RunAheadTask(ReadAhead& ahead, AheadTask& task, int fd, bool top, bool onMain);
    // Reads the folder's entries into `task` (names and what the directory read tells of each),
    // publishing shares of their looks to `job` as the folder proves big; the reason a directory
    // read failed, or 0.
    int ReadEntries(ReadAhead& ahead, AheadTask& task, LookJob& job, bool onMain);
    int OpenAheadChild(ReadAhead& ahead, AheadTask& task);
    void ReleaseDescriptor(ReadAhead& ahead, AheadTask* task);
    // After a listing (under the lock): the subfolders join the pending folders and the
    // descriptor is kept for them.
    void FinishAheadTask(ReadAhead& ahead, AheadTask& task);
    // Waits for `task` (listing it here when no worker has taken it); false on a cancel.
    bool AwaitAheadTask(ReadAhead& ahead, AheadTask& task);
    // Takes a listing into the records as ListOne would have read it.
    bool TakeListing(ReadAhead& ahead, FolderId folder, AheadTask& task);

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
    // The listing with read-ahead in progress: its workers, its tasks, and the path of folders
    // whose subfolders are still to take.
    struct AheadFrame {
        FolderId folder;
        AheadTask* task;
        std::uint32_t next;
    };
    struct AheadListing {
        std::unique_ptr<ReadAhead> ahead = std::make_unique<ReadAhead>();
        std::unique_ptr<AheadTask> rootTask = std::make_unique<AheadTask>();
        std::vector<AheadFrame> stack;
        std::vector<std::thread> threads;
        AheadListing() = default;
        AheadListing(const AheadListing&) = delete;
        AheadListing& operator=(const AheadListing&) = delete;
        ~AheadListing();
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

// Opens the folder or file at `path` with `flags`, name by name from the root (or the working
// folder) when the path is longer than the system takes in one call.
int OpenLongPath(const std::string& path, int flags) {
    if (path.size() < PATH_MAX) {
        return posix::OpenAt(AT_FDCWD, path.c_str(), flags);
    }
    int at =
        posix::OpenAt(AT_FDCWD, path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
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
        const int fd =
            posix::OpenAt(at, name.c_str(), last ? flags : (O_PATH | O_DIRECTORY | O_CLOEXEC));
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
        m_childNames.push_back(m_folderNames.store(name));
    } else {
        FileRecord file = RecordOf(status, name);
        if (HasFarTime(file)) {
            m_farTimes[m_files.size()] = FarTimesOf(status, name);
        }
        file.name = m_fileNames.store(name);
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
        m_direntBuffer = std::make_unique_for_overwrite<char[]>(kDirectoryBuffer);
    }
    char* const buffer = m_direntBuffer.get();
    const std::size_t firstFile = m_files.size();
    const NamesMark namesMark{m_fileNames.size(), m_folderNames.size()};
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

// --- the read-ahead ---
//
// With more than one worker, the listing of a tree is shared: workers take folders from a queue
// (the pending folder that comes first in the listing walk's depth-first order), open each
// relative to its parent's descriptor, look at it, read its entries and look at each file, and
// leave the result in the folder's task. The listing (AheadStep, on the caller's thread)
// takes the results in exactly the order in which the one-thread listing would read them, and
// builds the same records, notes the same unreadable folders with the same reasons, and polls
// the host for every entry it takes. When the folder it needs next has not been taken by a worker
// it lists it itself, so it never waits for room in the budget.
//
// The budget: workers stop taking folders while kAheadListings listings, or kAheadEntries entries,
// wait to be taken, so memory stays bounded however far they could run ahead. A descriptor is
// kept only while some subfolder of its folder is still to be opened, and at most
// kMaxOpenDescriptors of them: beyond that a folder gives its descriptor up at once, and its
// subfolders are opened name by name from the nearest folder above that kept one.

namespace {
constexpr std::size_t kAheadListings = 128;
constexpr std::size_t kAheadEntries = 1 << 16;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int CoreCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(CPU_COUNT(&set), 1);
    }
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

// Whether a test has replaced the system calls: its stand-ins count calls on one thread.
bool RealCallsInUse() {
    const posix::SystemCalls& now = posix::Sys();
    const posix::SystemCalls& real = posix::RealSystemCalls();
    return now.openat == real.openat && now.close == real.close &&
           now.getdents64 == real.getdents64 && now.statx == real.statx && now.fstat == real.fstat;
}
}  // namespace

int PosixFileSystem::WorkersFor(FolderId root) {
    if (m_threads > 0) {
        return m_threads;
    }
    if (!RealCallsInUse()) {
        return 1;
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

void PosixFileSystem::ReleaseDescriptor(ReadAhead& ahead, AheadTask* task) {
    if (task != nullptr && task->fd >= 0 && task->unopened == 0 && task->users == 0) {
        posix::Sys().close(task->fd);
        task->fd = -1;
        --ahead.heldDescriptors;
    }
}

int PosixFileSystem::OpenAheadChild(ReadAhead& ahead, AheadTask& task) {
    // The nearest folder above that holds a descriptor, and the names from there down.
    std::vector<const std::string*> names{&task.name};
    AheadTask* base = task.parent;
    int at = -1;
    {
        const std::lock_guard<std::mutex> guard(ahead.lock);
        while (base->fd < 0 && base->parent != nullptr) {
            names.push_back(&base->name);
            base = base->parent;
        }
        if (base->fd >= 0) {
            ++base->users;
            at = base->fd;
        }
    }
    bool ownAt = false;
    if (at < 0) {
        at = OpenLongPath(ahead.rootPath,
                          O_PATH | O_DIRECTORY | O_CLOEXEC | (ahead.rootTop ? 0 : O_NOFOLLOW));
        ownAt = true;
    }
    int fd = at;
    for (auto it = names.rbegin(); fd >= 0 && it != names.rend(); ++it) {
        const bool last = std::next(it) == names.rend();
        const int next = posix::OpenAt(fd, (*it)->c_str(),
                                       last ? (kFolderOpenFlags | O_NOFOLLOW)
                                            : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int error = errno;
        if (fd != at || ownAt) {
            posix::Sys().close(fd);
        }
        errno = error;
        fd = next;
    }
    const int error = errno;
    {
        const std::lock_guard<std::mutex> guard(ahead.lock);
        if (!ownAt) {
            --base->users;
            ReleaseDescriptor(ahead, base);
        }
        --task.parent->unopened;
        ReleaseDescriptor(ahead, task.parent);
    }
    errno = error;
    return fd;
}

namespace {
// A folder with at least this many entries has its files looked at in shares of kLookShare.
constexpr std::size_t kLookShare = 512;
constexpr std::size_t kSharedLooksFrom = 4 * kLookShare;
}  // namespace

int PosixFileSystem::ReadEntries(ReadAhead& ahead, AheadTask& task, LookJob& job, bool onMain) {
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) {
        buffer = std::make_unique_for_overwrite<char[]>(kDirectoryBuffer);
    }
    int readError = 0;
    bool atEnd = false;
    while (readError == 0 && !atEnd && !task.stopped) {
        const ssize_t got = posix::Sys().getdents64(job.fd, buffer.get(), kDirectoryBuffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            readError = errno;
            break;
        }
        const auto bytes = static_cast<std::size_t>(got);
        atEnd = bytes == 0;
        for (std::size_t offset = 0; offset < bytes;) {
            if (ahead.stop.load(std::memory_order_relaxed) || (onMain && !KeepGoing())) {
                task.stopped = true;
                break;
            }
            const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) {
                continue;
            }
            const std::size_t length = std::strlen(name) + 1;
            if (job.shares > 0 && (task.entries.size() == task.entries.capacity() ||
                                   task.names.capacity() - task.names.size() < length)) {
                PauseLooks(ahead, job, onMain);  // growing moves what the shares look at
            }
            AheadTask::Entry item;
            item.folder = entry->d_type == DT_DIR;
            item.typeUnknown = entry->d_type == DT_UNKNOWN;
            item.file.name = static_cast<std::uint32_t>(task.names.size());
            task.names.append(name, length);
            task.entries.push_back(item);
            if (task.entries.size() >= kSharedLooksFrom && task.entries.size() % kLookShare == 0) {
                PublishLooks(ahead, job, task.entries.size() / kLookShare);
            }
        }
    }
    return readError;
}

void PosixFileSystem::RunAheadTask(ReadAhead& ahead, AheadTask& task, int fd, bool top,
                                   bool onMain) {
    if (fd < 0) {
        task.openError = errno != 0 ? errno : ENOENT;
        return;
    }
    struct stat status {};
    if (posix::Sys().fstat(fd, &status) != 0) {
        task.openError = errno;
        posix::Sys().close(fd);
        return;
    }
    task.device = status.st_dev;
    const dev_t parentDevice = task.parent != nullptr ? task.parent->device : 0;
    if ((top || task.device != parentDevice) && KindOf(task.device).pseudo) {
        task.pseudo = true;  // kernel interfaces are not entered
        posix::Sys().close(fd);
        return;
    }
    // First the names: the folder is read whole, and its files are looked at once it is (or, in a
    // big folder, in shares published while it is read). The one-thread listing looks at each
    // read's files before the next read, so a failing read counts only when no file before it
    // failed to be looked at (below).
    LookJob job;
    job.task = &task;
    job.fd = fd;
    int readError = 0;
    try {
        readError = ReadEntries(ahead, task, job, onMain);
    } catch (...) {
        // Out of memory while reading: the shares already out must end before the job goes.
        task.stopped = true;
        FinishLooks(ahead, job, false);
        throw;
    }
    FinishLooks(ahead, job, onMain);
    // The entries in the one-thread listing's terms: files gone since the read are left out, and
    // the first file that could not be looked at fails the folder.
    std::uint32_t folders = 0;
    std::size_t kept = 0;
    std::size_t far = 0;
    for (std::size_t i = 0; i < task.entries.size() && !task.stopped; ++i) {
        const AheadTask::Entry& item = task.entries[i];
        if (item.lookError == ENOENT) {
            continue;  // gone since the folder was read
        }
        if (item.lookError != 0) {
            task.listError = item.lookError;
            break;
        }
        if (far < task.farTimes.size() && task.farTimes[far].first == i) {
            task.farTimes[far++].first = static_cast<std::uint32_t>(kept);
        }
        if (item.folder) {
            ++folders;
        } else {
            task.directBytes += item.file.size;
        }
        task.entries[kept++] = item;
    }
    task.entries.resize(kept);
    if (task.listError == 0) {
        task.listError = readError;
    }
    if (task.listError != 0 || task.stopped) {
        task.entries = {};
        task.names = {};
        task.farTimes = {};
        posix::Sys().close(fd);
        return;
    }
    task.children.reserve(folders);
    for (std::uint32_t i = 0; i < task.entries.size(); ++i) {
        if (task.entries[i].folder) {
            auto child = std::make_unique<AheadTask>();
            child->parent = &task;
            child->name = task.names.c_str() + task.entries[i].file.name;
            child->depth = task.depth + 1;
            child->index = static_cast<std::uint32_t>(task.children.size());
            task.children.push_back(std::move(child));
        }
    }
    if (task.children.empty()) {
        posix::Sys().close(fd);
    } else {
        task.fd = fd;  // kept for the subfolders (FinishAheadTask counts it)
    }
}

bool PosixFileSystem::LookAtEntries(ReadAhead& ahead, AheadTask& task, int fd, std::size_t begin,
                                    std::size_t end, const std::atomic<bool>& stopJob,
                                    bool onMain) {
    std::vector<std::pair<std::uint32_t, std::array<DateTime, 3>>> farTimes;
    for (std::size_t i = begin; i < end; ++i) {
        if (ahead.stop.load(std::memory_order_relaxed) || stopJob.load(std::memory_order_relaxed) ||
            (onMain && !KeepGoing())) {
            return false;  // the listing is stopped: nothing of this folder is kept
        }
        AheadTask::Entry& item = task.entries[i];
        if (item.folder) {
            continue;
        }
        const char* name = task.names.c_str() + item.file.name;
        struct statx look {};
        if (StatAt(fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, look) != 0) {
            item.lookError = errno;
            continue;
        }
        if (item.typeUnknown && S_ISDIR(look.stx_mode)) {
            item.folder = true;
            continue;
        }
        const std::uint32_t nameOffset = item.file.name;
        item.file = RecordOf(look, name);
        item.file.name = nameOffset;
        if (HasFarTime(item.file)) {
            farTimes.push_back({static_cast<std::uint32_t>(i), FarTimesOf(look, name)});
        }
    }
    if (!farTimes.empty()) {
        // Rare (times before 1678 or after 2262); the shares of one folder meet here.
        const std::lock_guard<std::mutex> guard(ahead.lock);
        task.farTimes.insert(task.farTimes.end(), farTimes.begin(), farTimes.end());
    }
    return true;
}

bool PosixFileSystem::TakeLookShare(ReadAhead& ahead, std::unique_lock<std::mutex>& guard,
                                    bool onMain) {
    const auto ready = std::find_if(ahead.looks.begin(), ahead.looks.end(), [](const LookJob* job) {
        return !job->paused && job->nextShare < job->shares;
    });
    if (ready == ahead.looks.end()) {
        return false;
    }
    LookJob& job = **ready;
    const std::size_t share = job.nextShare++;
    const std::size_t begin = share * kLookShare;
    // A share published while the folder is read is full; the entries' count may be read only
    // once the reading is done.
    const std::size_t end =
        job.complete ? std::min(begin + kLookShare, job.task->entries.size()) : begin + kLookShare;
    if (job.complete && job.nextShare == job.shares) {
        ahead.looks.erase(ready);  // every share is taken
    }
    guard.unlock();
    try {
        if (!LookAtEntries(ahead, *job.task, job.fd, begin, end, job.stop, onMain)) {
            job.stop.store(true);  // a cancel: the folder's other shares are skipped
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the folder is not read, as a failing read is not.
        job.task->entries[begin].lookError = ENOMEM;
    }
    guard.lock();
    ++job.doneShares;
    if (job.doneShares == job.nextShare && (job.complete || job.paused)) {
        ahead.done.notify_all();  // its lister waits for this
    }
    return true;
}

void PosixFileSystem::PublishLooks(ReadAhead& ahead, LookJob& job, std::size_t shares) {
    const std::lock_guard<std::mutex> guard(ahead.lock);
    if (job.shares == 0) {
        ahead.looks.insert(ahead.looks.begin(), &job);
    }
    job.shares = shares;
    job.paused = false;
    ahead.work.notify_all();
}

void PosixFileSystem::PauseLooks(ReadAhead& ahead, LookJob& job, bool onMain) {
    std::unique_lock<std::mutex> guard(ahead.lock);
    job.paused = true;
    // The listing walk keeps polling the host while it waits (a cold disk can take long).
    while (!ahead.done.wait_for(guard, std::chrono::milliseconds(10),
                                [&job] { return job.doneShares == job.nextShare; })) {
        if (onMain && !job.stop.load()) {
            guard.unlock();
            const bool go = KeepGoing();
            guard.lock();
            if (!go) {
                job.stop.store(true);  // the shares being looked at end soon
                job.task->stopped = true;
            }
        }
    }
}

void PosixFileSystem::FinishLooks(ReadAhead& ahead, LookJob& job, bool onMain) {
    AheadTask& task = *job.task;
    if (job.shares == 0) {
        // Never shared: a small folder is looked at here (a stopped one not at all).
        if (!task.stopped) {
            const std::atomic<bool> never{false};
            if (!LookAtEntries(ahead, task, job.fd, 0, task.entries.size(), never, onMain)) {
                task.stopped = true;
            }
        }
    } else {
        std::unique_lock<std::mutex> guard(ahead.lock);
        job.shares = (task.entries.size() + kLookShare - 1) / kLookShare;
        job.complete = true;
        job.paused = false;
        if (job.nextShare == job.shares) {
            std::erase(ahead.looks, &job);
        }
        ahead.work.notify_all();
        // This thread takes shares too; the listing walk lets the host poll between two shares
        // and while it waits for the last ones.
        while (job.doneShares < job.shares) {
            if (!job.stop.load()) {
                bool go = !task.stopped;
                if (go && onMain) {
                    guard.unlock();
                    go = KeepGoing();
                    guard.lock();
                }
                if (!go) {
                    // The shares not taken yet are dropped; those being looked at end soon.
                    job.stop.store(true);
                    std::erase(ahead.looks, &job);
                    job.shares = job.nextShare;
                    task.stopped = true;
                    continue;
                }
            }
            if (TakeLookShare(ahead, guard, onMain)) {
                continue;
            }
            ahead.done.wait_for(guard, std::chrono::milliseconds(10));
        }
    }
    if (ahead.stop.load() || job.stop.load()) {
        task.stopped = true;  // some of its files were not looked at
    }
    std::sort(task.farTimes.begin(), task.farTimes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
}

void PosixFileSystem::FinishAheadTask(ReadAhead& ahead, AheadTask& task) {
    task.state = AheadTask::State::Done;
    if (task.fd >= 0) {
        task.unopened = static_cast<std::uint32_t>(task.children.size());
        if (++ahead.heldDescriptors > kMaxOpenDescriptors) {
            // Too many kept: the subfolders are opened by name from further up.
            posix::Sys().close(task.fd);
            task.fd = -1;
            --ahead.heldDescriptors;
        }
    }
    for (const auto& child : task.children) {
        ahead.pending.insert(child.get());
    }
    if (!task.children.empty()) {
        ahead.work.notify_all();
    }
}

bool PosixFileSystem::RunNextPending(ReadAhead& ahead, std::unique_lock<std::mutex>& guard,
                                     bool onMain) {
    if (ahead.pending.empty() || ahead.finished >= kAheadListings ||
        ahead.buffered >= kAheadEntries) {
        return false;
    }
    AheadTask& task = **ahead.pending.begin();
    ahead.pending.erase(ahead.pending.begin());
    task.state = AheadTask::State::Running;
    guard.unlock();
    try {
        const int fd = OpenAheadChild(ahead, task);
        RunAheadTask(ahead, task, fd, false, onMain);
        task.polled = onMain;
    } catch (const std::bad_alloc&) {
        // Out of memory: the folder is not read, as a failing read is not.
        task.listError = ENOMEM;
        task.entries = {};
        task.names = {};
        task.farTimes = {};
        task.children.clear();
        if (task.fd >= 0) {
            posix::Sys().close(task.fd);
            task.fd = -1;
        }
    }
    guard.lock();
    task.counted = true;
    ++ahead.finished;
    ahead.buffered += task.entries.size();
    FinishAheadTask(ahead, task);
    ahead.done.notify_all();
    return true;
}

void PosixFileSystem::AheadWorker(ReadAhead& ahead) {
    std::unique_lock<std::mutex> guard(ahead.lock);
    while (!ahead.stop.load()) {
        // A big folder's looks come first: a listing is waiting for them.
        if (!TakeLookShare(ahead, guard, false) && !RunNextPending(ahead, guard, false)) {
            ahead.work.wait(guard);
        }
    }
}

bool PosixFileSystem::AwaitAheadTask(ReadAhead& ahead, AheadTask& task) {
    std::unique_lock<std::mutex> guard(ahead.lock);
    while (task.state != AheadTask::State::Done) {
        if (task.state == AheadTask::State::Pending) {
            ahead.pending.erase(&task);
            task.state = AheadTask::State::Running;
            guard.unlock();
            const int fd = OpenAheadChild(ahead, task);
            RunAheadTask(ahead, task, fd, false, true);
            task.polled = true;
            guard.lock();
            FinishAheadTask(ahead, task);
            break;
        }
        // A worker has it: this thread helps meanwhile, with a big folder's looks or by listing
        // the next pending folder (sleeping and waking for each of many small folders would cost
        // more than listing one), and the host keeps getting its events while it waits.
        if (TakeLookShare(ahead, guard, true) || RunNextPending(ahead, guard, true)) {
            guard.unlock();
            const bool go = KeepGoing();
            guard.lock();
            if (!go) {
                return false;
            }
            continue;
        }
        if (!ahead.done.wait_for(guard, std::chrono::milliseconds(10),
                                 [&task] { return task.state == AheadTask::State::Done; })) {
            guard.unlock();
            const bool go = KeepGoing();
            guard.lock();
            if (!go) {
                return false;
            }
        }
    }
    return !m_cancelled;
}

bool PosixFileSystem::TakeListing(ReadAhead& ahead, FolderId folder, AheadTask& task) {
    if (task.counted) {
        const std::lock_guard<std::mutex> guard(ahead.lock);
        --ahead.finished;
        ahead.buffered -= task.entries.size();
        task.counted = false;
        ahead.work.notify_all();
    }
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
        const AheadTask::Entry& entry = task.entries[i];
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

PosixFileSystem::AheadListing::~AheadListing() {
    // Done, cancelled or the object going: the workers stop before the tasks they read go.
    {
        const std::lock_guard<std::mutex> guard(ahead->lock);
        ahead->stop.store(true);
        ahead->pending.clear();
    }
    ahead->work.notify_all();
    for (std::thread& thread : threads) {
        thread.join();
    }
}

void PosixFileSystem::StartAhead(FolderId root, int workers) {
    Volumes();  // read once here, before workers look at devices
    auto listing = std::make_unique<AheadListing>();
    ReadAhead& ahead = *listing->ahead;
    AheadTask& rootTask = *listing->rootTask;
    ahead.rootTop = m_folders[root].top;
    ahead.rootPath = FolderPath(root);

    // The workers start first: they help look at the top folder's files when it holds many.
    for (int i = 0; i < workers; ++i) {
        listing->threads.emplace_back([this, &ahead] { AheadWorker(ahead); });
    }
    // A top folder is reached the way the caller named it (links followed); folders found by
    // listing are never links.
    RunAheadTask(ahead, rootTask,
                 OpenFromTop(root, kFolderOpenFlags | (ahead.rootTop ? 0 : O_NOFOLLOW)),
                 ahead.rootTop, true);
    rootTask.polled = true;
    {
        const std::lock_guard<std::mutex> guard(ahead.lock);
        FinishAheadTask(ahead, rootTask);
    }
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
    AheadTask& task = *frame.task->children[frame.next++];
    ReadAhead& ahead = *m_ahead->ahead;
    if (!KeepGoing() || !AwaitAheadTask(ahead, task)) {
        return false;
    }
    if (!TakeListing(ahead, child, task) || m_folders[child].subCount == 0) {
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
