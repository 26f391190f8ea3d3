// The listing in progress of the access object over POSIX: a tree is listed as the walks ask for
// its folders, on the calling thread (the one-thread listing) or taking each folder from the
// read-ahead, in the same order and with the same records, unreadable folders and polls either way.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "platform/posix/BlockDevice.h"
#include "platform/posix/FolderReading.h"
#include "platform/posix/PosixFileSystem.h"
#include "platform/posix/SystemCalls.h"

namespace platform::posix {

// Takes one entry of a folder being listed into the records: a subfolder's name, or a file with
// its facts. False (with `failure` set) when the file cannot be looked at.
bool PosixFileSystem::ListEntry(int fd, const dirent64& entry, std::uint64_t& directBytes,
                                int& failure) {
    const char* name = entry.d_name;
    if (IsDotOrDotDot(name)) {
        return true;
    }
    if (m_scope.Excludes(name)) {
        m_excludedHere.emplace_back(name);  // neither listed nor looked at: only named
        return true;
    }
    struct statx status {};
    int error = 0;
    switch (
        LookAtEntry(fd, name, entry.d_type == DT_DIR, entry.d_type == DT_UNKNOWN, status, error)) {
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
    FileRecord file = RecordOf(status, name);
    if (HasFarTime(file)) {
        m_farTimes[m_files.size()] = FarTimesOf(status, name);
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
    m_excludedHere.clear();
    const int readError = ReadDirectory(fd, m_direntBuffer.get(), [&](const dirent64& entry) {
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
    // A file with several hard links counts toward the totals by the first of its names kept
    // here; the listing keeps its folders in the walks' order, so that is the walks' first name.
    // Only linked files enter the set: a tree without hard links costs one flag test per file.
    for (std::size_t i = firstFile; i < m_files.size(); ++i) {
        FileRecord& file = m_files[i];
        if ((file.flags & fileflag::kLinked) != 0 &&
            !m_countedLinks.insert(LinkKey{file.inode, file.device}).second) {
            file.flags |= fileflag::kNotCounted;
            directBytes -= file.size;
        }
    }
    FolderRecord& record = m_folders[folder];
    record.firstFile = static_cast<std::uint32_t>(firstFile);
    record.fileCount = static_cast<std::uint32_t>(m_files.size() - firstFile);
    record.firstSub = static_cast<std::uint32_t>(m_folders.size());
    record.subCount = static_cast<std::uint32_t>(m_childNames.size());
    record.directBytes = directBytes;
    record.listing = Listing::Listed;
    if (!m_excludedHere.empty()) {
        m_excludedNames[folder] = std::move(m_excludedHere);
        m_excludedHere.clear();
    }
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
        const int next = OpenAt(fd, FolderNameAt(m_folders[*it].name),
                                last ? flags : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int error = errno;
        Sys().close(fd);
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
    if (Sys().fstat(fd, &status) != 0) {
        MarkUnreadable(folder, errno);
        Sys().close(fd);
        return -1;
    }
    device = status.st_dev;
    inode = status.st_ino;
    FolderRecord& record = m_folders[folder];
    record.inode = status.st_ino;
    record.modified = status.st_mtim.tv_sec;
    record.device = status.st_dev;
    record.ownSize = static_cast<std::uint64_t>(status.st_size);
    record.ownBlocks = static_cast<std::uint64_t>(status.st_blocks);
    if (!Enters(device, top, parentDevice)) {
        record.notEntered = NotEnteredReason(device);
        MarkListedEmpty(folder);  // kernel interfaces, other file systems: not entered
        Sys().close(fd);
        return -1;
    }
    if (!ListOne(folder, fd)) {
        Sys().close(fd);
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
            Sys().close(frame.fd);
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
            int fd = frame.fd >= 0 ? OpenAt(frame.fd, "..", kSerialFolderFlags) : -1;
            struct stat status {};
            if (fd >= 0 && (Sys().fstat(fd, &status) != 0 || status.st_dev != above.device ||
                            status.st_ino != above.inode)) {
                Sys().close(fd);
                fd = -1;
            }
            if (fd < 0) {
                // Moved meanwhile, or the child itself was given up: from the top by names.
                fd = OpenFromTop(above.folder, kSerialFolderFlags | O_NOFOLLOW);
                if (fd >= 0 && (Sys().fstat(fd, &status) != 0 || status.st_dev != above.device ||
                                status.st_ino != above.inode)) {
                    Sys().close(fd);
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
            Sys().close(frame.fd);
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
    const int childFd = ListOpened(
        child,
        OpenAt(frame.fd, FolderNameAt(m_folders[child].name), kSerialFolderFlags | O_NOFOLLOW),
        false, frame.device, childDevice, childInode);
    if (childFd < 0) {
        return true;
    }
    if (m_folders[child].subCount == 0) {
        Sys().close(childFd);
        return true;
    }
    stack.push_back({child, childFd, childDevice, childInode, 0, 0});
    ++openCount;
    // Too many open: the shallowest open folder gives up its descriptor.
    while (openCount > kMaxOpenDescriptors && lowestOpen < stack.size() - 1) {
        Frame& shallow = stack[lowestOpen++];
        if (shallow.fd >= 0) {
            Sys().close(shallow.fd);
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

// The workers of a listing: as many as the object was made with, or (0) the choice: one per core
// the process may run on (its affinity mask, so `taskset` and container limits count), growing
// to twice the cores (at least 16, at most 64) once they are seen waiting on the disk
// (ReadAhead::WatchTheDisk), and one on a spinning disk, where parallel seeks are slower than one
// reader. Measured on the 200,000-file tree of bench/scan on a 15-core virtual machine (virtio
// disk) that other work kept busy, medians of runs taking turns:
//   warm, all 15 cores: 15 workers 250 ms, 30 432 ms, 60 514 ms: more workers than cores is
//     slower while the tree is in memory, so a listing starts with one per core;
//   cold (caches dropped before each run), 15 cores: 15 workers 786 ms, 30 692 ms, 60 1184 ms
//     (gdu 882 ms); 2 cores: 2 workers 2838 ms, 4 1875 ms, 8 1243 ms, 16 1158 ms (gdu 2172 ms):
//     while the disk answers slowly, requests in flight count, not cores.
// A test that replaces the system calls with stand-ins that count chooses one thread through the
// factory.
int PosixFileSystem::WorkersFor(FolderId root) {
    m_growTo = 0;
    if (m_threads > 0) {
        return m_threads;
    }
    struct statx status {};
    const int flags = AT_STATX_DONT_SYNC | (m_folders[root].top ? 0 : AT_SYMLINK_NOFOLLOW);
    if (StatPath(FolderPath(root), flags, status) != 0) {
        return 1;  // the one-thread listing notes why
    }
    const dev_t device = makedev(status.stx_dev_major, status.stx_dev_minor);
    auto known = m_workersByDevice.find(device);
    if (known == m_workersByDevice.end()) {
        const bool spinning = IsSpinningDisk(status.stx_dev_major, status.stx_dev_minor);
        const int cores = CoreCount();
        known = m_workersByDevice
                    .emplace(device, spinning ? std::pair{1, 0}
                                              : std::pair{cores, std::clamp(2 * cores, 16, 64)})
                    .first;
    }
    m_growTo = known->second.second;
    return known->second.first;
}

bool PosixFileSystem::TakeListing(ReadAhead& ahead, FolderId folder, AheadTask& task) {
    ahead.Taken(task);
    if (task.openError != 0) {
        MarkUnreadable(folder, task.openError);
        return false;
    }
    m_folders[folder].inode = task.inode;
    m_folders[folder].modified = task.modified;
    m_folders[folder].device = task.device;
    m_folders[folder].ownSize = task.ownSize;
    m_folders[folder].ownBlocks = task.ownBlocks;
    if (task.pseudo) {
        FolderRecord& record = m_folders[folder];
        record.notEntered = NotEnteredReason(task.device);
        record.listing = Listing::Listed;
        record.firstFile = static_cast<std::uint32_t>(m_files.size());
        record.firstSub = static_cast<std::uint32_t>(m_folders.size());
        return false;
    }
    const std::size_t firstFile = m_files.size();
    const NamesMark namesMark{m_fileNames.size(), m_folderNames.size()};
    m_childNames.clear();
    m_excludedHere = std::move(task.excluded);
    bool stopped = task.stopped;
    for (const auto& block : task.blocks) {
        std::size_t far = 0;
        for (std::size_t i = 0; i < block->entries.size() && !stopped; ++i) {
            // The host gets its events for every entry taken, as when the entries are read here.
            if (!task.polled && !KeepGoing()) {
                stopped = true;
                break;
            }
            const AheadTask::Entry& entry = block->entries[i];
            if (entry.lookError == ENOENT) {
                continue;  // gone since the folder was read
            }
            const char* const text = block->NameOf(entry);
            const std::uint32_t name =
                entry.folder ? m_folderNames.store(text) : m_fileNames.store(text);
            if (entry.folder) {
                m_childNames.push_back(name);
                continue;
            }
            while (far < block->farTimes.size() && block->farTimes[far].first < i) {
                ++far;
            }
            if (far < block->farTimes.size() && block->farTimes[far].first == i) {
                m_farTimes[m_files.size()] = block->farTimes[far].second;
            }
            FileRecord file = entry.file;
            file.name = name;
            m_files.push_back(file);
        }
    }
    const bool kept =
        KeepRecords(folder, firstFile, namesMark, task.directBytes, task.listError, stopped);
    // The listing is in the records now; the task stays only for its subfolders.
    ahead.GiveBack(task);
    return kept;
}

void PosixFileSystem::StartAhead(FolderId root, int workers) {
    Volumes();  // read once here, before workers look at devices
    const bool rootTop = m_folders[root].top;
    ReadAheadHooks hooks;
    hooks.keepGoing = [this] { return KeepGoing(); };
    hooks.enters = [this](dev_t device, bool top, dev_t parentDevice) {
        return Enters(device, top, parentDevice);
    };
    hooks.scope = &m_scope;
    hooks.growTo = m_growTo;
    auto listing = std::make_unique<AheadListing>();
    listing->ahead =
        std::make_unique<ReadAhead>(FolderPath(root), rootTop, workers, std::move(hooks));
    ReadAhead& ahead = *listing->ahead;
    // A top folder is reached the way the caller named it (links followed); folders found by
    // listing are never links.
    AheadTask& rootTask =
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
    AheadTask& task = *frame.task->children[frame.next++];
    if (!KeepGoing() || !m_ahead->ahead->Await(task)) {
        return false;
    }
    if (!TakeListing(*m_ahead->ahead, child, task) || m_folders[child].subCount == 0) {
        return true;
    }
    stack.push_back({child, &task, 0});
    return true;
}

}  // namespace platform::posix
