// The read-ahead (see ReadAhead.h).
#include "platform/posix/ReadAhead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/posix/FolderReading.h"

namespace platform::posix {

namespace {
// The budget of listings done and not taken yet. The blocks bound the memory (a full block takes
// some 45 KB with its names, so 256 take about 11 MB); the listings bound the tasks of trees of
// many empty folders. Blocks given back are kept up to kSpareBlocks.
constexpr std::size_t kAheadListings = 1024;
constexpr std::size_t kAheadBlocks = 256;
constexpr std::size_t kSpareBlocks = 64;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A folder's entries come in blocks of kLookShare; one with at least kSharedLooksFrom entries has
// its files looked at in shares of one block each. While the workers wait on the disk, each look
// waits for it too: blocks of kSlowLookShare, shared from kSlowSharedLooksFrom entries on, keep
// more of a folder's looks in flight.
constexpr std::size_t kLookShare = 512;
constexpr std::size_t kSharedLooksFrom = 4 * kLookShare;
constexpr std::size_t kSlowLookShare = 64;
constexpr std::size_t kSlowSharedLooksFrom = 2 * kSlowLookShare;
}  // namespace

namespace {
// The bytes this process has had read from storage so far (its page-cache misses, file data and
// the file system's own blocks alike), or -1 where the system does not count them.
double BytesFromStorage() {
    const int fd = OpenAt(AT_FDCWD, "/proc/self/io", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    char text[512];
    const ssize_t got = Sys().read(fd, text, sizeof text - 1);
    Sys().close(fd);
    if (got <= 0) {
        return -1;
    }
    text[got] = 0;
    const char* field = std::strstr(text, "\nread_bytes: ");
    return field != nullptr ? std::strtod(field + 13, nullptr) : -1;
}

double ProcessorSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
}  // namespace

ReadAhead::ReadAhead(std::string rootPath, bool rootTop, int workers, ReadAheadHooks hooks)
    : m_hooks(std::move(hooks)),
      m_watchedAt(std::chrono::steady_clock::now()),
      m_cpuAt(ProcessorSeconds()),
      m_storedAt(m_hooks.growTo > workers ? BytesFromStorage() : -1),
      m_rootPath(std::move(rootPath)),
      m_rootTop(rootTop) {
    // The workers start first: they help look at the top folder's files when it holds many.
    for (int i = 0; i < workers; ++i) {
        m_threads.emplace_back([this] { AheadWorker(); });
    }
}

ReadAhead::~ReadAhead() {
    // Done, cancelled or the object going: the workers stop before the tasks they read go.
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_stop.store(true);
        m_head = nullptr;
        m_tail = nullptr;
        m_pendingCount = 0;
    }
    m_work.notify_all();  // once, at the end: every worker is to stop
    for (std::thread& thread : m_threads) {
        thread.join();
    }
}

bool ReadAhead::KeepGoing() {
    if (!m_cancelled && !m_hooks.keepGoing()) {
        m_cancelled = true;
    }
    return !m_cancelled;
}

AheadTask& ReadAhead::ListRoot(int fd) {
    RunAheadTask(m_rootTask, fd, m_rootTop, true);
    m_rootTask.polled = true;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        FinishAheadTask(m_rootTask);
    }
    WatchTheDisk(true);  // a top folder read from the disk: the tree below is not in memory
    return m_rootTask;
}

void ReadAhead::Taken(AheadTask& task) {
    if (task.counted) {
        const std::lock_guard<std::mutex> guard(m_lock);
        const bool wasFull = !BudgetHasRoom();
        --m_finished;
        m_buffered -= task.blocks.size();
        task.counted = false;
        if (wasFull && BudgetHasRoom()) {
            WakeWorkers(1);  // room for one more listing
        }
    }
    WatchTheDisk();
}

void ReadAhead::WatchTheDisk(bool now) {
    if (m_threads.size() >= static_cast<std::size_t>(std::max(m_hooks.growTo, 0))) {
        return;
    }
    const auto at = std::chrono::steady_clock::now();
    const double wall = std::chrono::duration<double>(at - m_watchedAt).count();
    if (wall < (now ? 0.001 : 0.02)) {
        return;
    }
    const double cpu = ProcessorSeconds();
    const double busy = (cpu - m_cpuAt) / wall;  // cores' worth of processor time
    m_watchedAt = at;
    m_cpuAt = cpu;
    const double stored = BytesFromStorage();
    const double read = m_storedAt >= 0 && stored >= 0 ? stored - m_storedAt : 0;
    m_storedAt = stored;
    bool room = false;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        room = BudgetHasRoom();
    }
    // Little processor time while the disk is read: a tree that is not in memory (a busy
    // machine, whose other programs have the cores, reads nothing; a full budget waits for the
    // walk, not for the disk).
    if (!room || busy >= 0.5 * static_cast<double>(m_threads.size()) || read < 65536) {
        return;
    }
    m_slowDisk.store(true, std::memory_order_relaxed);
    try {
        while (m_threads.size() < static_cast<std::size_t>(m_hooks.growTo)) {
            m_threads.emplace_back([this] { AheadWorker(); });
        }
    } catch (const std::system_error&) {
        // No more threads to be had: the workers there are go on.
    }
}

bool ReadAhead::BudgetHasRoom() const {
    return m_finished < kAheadListings && m_buffered < kAheadBlocks;
}

void ReadAhead::WakeWorkers(std::size_t count) {
    // One worker per new piece of work, and only those asleep: a broadcast for every folder
    // would wake every worker to find one folder to list.
    for (std::size_t i = 0; i < std::min(count, m_sleeping); ++i) {
        m_work.notify_one();
    }
}

std::unique_ptr<AheadTask::Block> ReadAhead::NewBlock() {
    {
        const std::lock_guard<std::mutex> guard(m_spareLock);
        if (!m_spareBlocks.empty()) {
            std::unique_ptr<AheadTask::Block> block = std::move(m_spareBlocks.back());
            m_spareBlocks.pop_back();
            return block;
        }
    }
    auto block = std::make_unique<AheadTask::Block>();
    block->entries.reserve(kLookShare);
    return block;
}

void ReadAhead::GiveBack(AheadTask& task) {
    for (std::unique_ptr<AheadTask::Block>& block : task.blocks) {
        block->entries.clear();  // each keeps its room
        block->names.clear();
        block->farTimes.clear();
    }
    {
        const std::lock_guard<std::mutex> guard(m_spareLock);
        for (std::unique_ptr<AheadTask::Block>& block : task.blocks) {
            if (m_spareBlocks.size() >= kSpareBlocks) {
                break;
            }
            m_spareBlocks.push_back(std::move(block));
        }
    }
    task.blocks.clear();
}

AheadTask* ReadAhead::FirstPending() const {
    // Folders being listed keep their places until their subfolders take them: at most one per
    // worker and one for the listing walk lie before the first pending one.
    AheadTask* task = m_head;
    while (task != nullptr && task->state != AheadTask::State::Pending) {
        task = task->next;
    }
    return task;
}

void ReadAhead::ReleaseDescriptor(AheadTask* task) {
    if (task != nullptr && task->fd >= 0 && task->unopened == 0 && task->users == 0) {
        Sys().close(task->fd);
        task->fd = -1;
        --m_heldDescriptors;
    }
}

int ReadAhead::OpenAheadChild(AheadTask& task) {
    // The nearest folder above that holds a descriptor, and the names from there down.
    std::vector<const std::string*> names{&task.name};
    AheadTask* base = task.parent;
    int at = -1;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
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
        at = OpenLongPath(m_rootPath,
                          O_PATH | O_DIRECTORY | O_CLOEXEC | (m_rootTop ? 0 : O_NOFOLLOW));
        ownAt = true;
    }
    int fd = at;
    for (auto it = names.rbegin(); fd >= 0 && it != names.rend(); ++it) {
        const bool last = std::next(it) == names.rend();
        const int next = OpenAt(fd, (*it)->c_str(),
                                last ? (kFolderOpenFlags | O_NOFOLLOW)
                                     : (O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        const int error = errno;
        if (fd != at || ownAt) {
            Sys().close(fd);
        }
        errno = error;
        fd = next;
    }
    const int error = errno;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        if (!ownAt) {
            --base->users;
            ReleaseDescriptor(base);
        }
        --task.parent->unopened;
        ReleaseDescriptor(task.parent);
    }
    errno = error;
    return fd;
}

int ReadAhead::ReadEntries(AheadTask& task, LookJob& job, bool onMain) {
    thread_local std::unique_ptr<char[]> buffer;
    if (!buffer) {
        // Written through at once: its pages are not faulted in by the reads, in the middle of
        // other threads' changes to the address space.
        buffer = std::make_unique<char[]>(kDirectoryBuffer);
    }
    const bool slow = m_slowDisk.load(std::memory_order_relaxed);
    const std::size_t blockEntries = slow ? kSlowLookShare : kLookShare;
    const std::size_t sharedFrom = slow ? kSlowSharedLooksFrom : kSharedLooksFrom;
    std::size_t read = 0;
    return ReadDirectory(job.fd, buffer.get(), [&](const dirent64& entry) {
        if (m_stop.load(std::memory_order_relaxed) || (onMain && !KeepGoing())) {
            task.stopped = true;
            return false;
        }
        const char* name = entry.d_name;
        if (IsDotOrDotDot(name)) {
            return true;
        }
        if (m_hooks.scope != nullptr && m_hooks.scope->Excludes(name)) {
            task.excluded.emplace_back(name);  // neither listed nor looked at: only named
            return true;
        }
        if (task.blocks.empty() || task.blocks.back()->entries.size() == blockEntries) {
            task.blocks.push_back(NewBlock());
            // The blocks before are full and never change again: in a big folder, other threads
            // look at their files while this one reads on.
            if (read >= sharedFrom) {
                PublishLooks(job, false);
            }
        }
        AheadTask::Block& block = *task.blocks.back();
        AheadTask::Entry item;
        item.folder = entry.d_type == DT_DIR;
        item.typeUnknown = entry.d_type == DT_UNKNOWN;
        item.file.name = static_cast<std::uint32_t>(block.names.size());
        block.names.append(name, std::strlen(name) + 1);
        block.entries.push_back(item);
        ++read;
        return true;
    });
}

void ReadAhead::RunAheadTask(AheadTask& task, int fd, bool top, bool onMain) {
    if (fd < 0) {
        task.openError = errno != 0 ? errno : ENOENT;
        return;
    }
    struct stat status {};
    if (Sys().fstat(fd, &status) != 0) {
        task.openError = errno;
        Sys().close(fd);
        return;
    }
    task.device = status.st_dev;
    task.inode = status.st_ino;
    task.modified = status.st_mtim.tv_sec;
    task.ownSize = static_cast<std::uint64_t>(status.st_size);
    task.ownBlocks = static_cast<std::uint64_t>(status.st_blocks);
    const dev_t parentDevice = task.parent != nullptr ? task.parent->device : 0;
    if (!m_hooks.enters(task.device, top, parentDevice)) {
        task.pseudo = true;  // kernel interfaces, other file systems: not entered
        Sys().close(fd);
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
        readError = ReadEntries(task, job, onMain);
    } catch (...) {
        // Out of memory while reading: the shares already out must end before the job goes.
        task.stopped = true;
        FinishLooks(job, false);
        Sys().close(fd);
        throw;
    }
    FinishLooks(job, onMain);
    // The entries in the one-thread listing's terms: files gone since the read are left out, and
    // the first file that could not be looked at fails the folder.
    std::uint32_t folders = 0;
    for (const auto& block : task.blocks) {
        for (const AheadTask::Entry& item : block->entries) {
            if (task.stopped || task.listError != 0) {
                break;
            }
            if (item.lookError == ENOENT) {
                continue;  // gone since the folder was read
            }
            if (item.lookError != 0) {
                task.listError = item.lookError;
                break;
            }
            if (item.folder) {
                ++folders;
            } else {
                task.directBytes += item.file.size;
            }
        }
    }
    if (task.listError == 0) {
        task.listError = readError;
    }
    if (task.listError != 0 || task.stopped) {
        GiveBack(task);
        task.directBytes = 0;
        Sys().close(fd);
        return;
    }
    task.children.reserve(folders);
    for (const auto& block : task.blocks) {
        for (const AheadTask::Entry& item : block->entries) {
            if (item.folder && item.lookError == 0) {
                auto child = std::make_unique<AheadTask>();
                child->parent = &task;
                child->name = block->NameOf(item);
                task.children.push_back(std::move(child));
            }
        }
    }
    if (task.children.empty()) {
        Sys().close(fd);
    } else {
        task.fd = fd;  // kept for the subfolders (FinishAheadTask counts it)
    }
}

bool ReadAhead::LookAtBlock(AheadTask::Block& block, int fd, const std::atomic<bool>& stopJob,
                            bool onMain) {
    for (std::size_t i = 0; i < block.entries.size(); ++i) {
        if (m_stop.load(std::memory_order_relaxed) || stopJob.load(std::memory_order_relaxed) ||
            (onMain && !KeepGoing())) {
            return false;  // the listing is stopped: nothing of this folder is kept
        }
        AheadTask::Entry& item = block.entries[i];
        const char* name = block.NameOf(item);
        struct statx look {};
        int error = 0;
        switch (LookAtEntry(fd, name, item.folder, item.typeUnknown, look, error)) {
            case EntryLook::Folder:
                item.folder = true;
                continue;
            case EntryLook::Gone:
            case EntryLook::Failed:
                item.lookError = error;  // ENOENT: gone
                continue;
            case EntryLook::File:
                break;
        }
        const std::uint32_t nameOffset = item.file.name;
        item.file = RecordOf(look, name);
        item.file.name = nameOffset;
        if (HasFarTime(item.file)) {
            // Rare (times before 1678 or after 2262).
            block.farTimes.push_back({static_cast<std::uint32_t>(i), FarTimesOf(look, name)});
        }
    }
    return true;
}

bool ReadAhead::TakeLookShare(std::unique_lock<std::mutex>& guard, LookJob* only, bool onMain) {
    LookJob* job = only;
    if (job == nullptr) {
        const auto ready = std::find_if(m_looks.begin(), m_looks.end(), [](const LookJob* look) {
            return look->nextShare < look->shares.size();
        });
        if (ready == m_looks.end()) {
            return false;
        }
        job = *ready;
    } else if (job->nextShare == job->shares.size()) {
        return false;
    }
    AheadTask::Block& block = *job->shares[job->nextShare++];
    if (job->complete && job->nextShare == job->shares.size()) {
        std::erase(m_looks, job);  // every share is taken
    }
    guard.unlock();
    try {
        if (!LookAtBlock(block, job->fd, job->stop, onMain)) {
            job->stop.store(true);  // a cancel: the folder's other shares are skipped
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the folder is not read, as a failing read is not.
        block.entries.front().lookError = ENOMEM;
    }
    guard.lock();
    ++job->doneShares;
    if (job->complete && job->doneShares == job->shares.size()) {
        job->finished.notify_one();  // its lister waits for this
    }
    return true;
}

void ReadAhead::PublishLooks(LookJob& job, bool all) {
    AheadTask& task = *job.task;
    const std::size_t ready = all ? task.blocks.size() : task.blocks.size() - 1;
    const std::lock_guard<std::mutex> guard(m_lock);
    if (job.shares.empty() && ready > 0 && !job.complete) {
        m_looks.push_back(&job);
    }
    const std::size_t added = ready - job.shares.size();
    for (std::size_t i = job.shares.size(); i < ready; ++i) {
        job.shares.push_back(task.blocks[i].get());
    }
    if (all) {
        job.complete = true;
        if (job.nextShare == job.shares.size()) {
            std::erase(m_looks, &job);
        }
    }
    WakeWorkers(added);
}

void ReadAhead::FinishLooks(LookJob& job, bool onMain) {
    AheadTask& task = *job.task;
    bool shared = false;
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        shared = !job.shares.empty();
    }
    if (!shared) {
        // Never shared: a small folder is looked at here (a stopped one not at all).
        const std::atomic<bool> never{false};
        for (const auto& block : task.blocks) {
            if (task.stopped) {
                break;
            }
            if (!LookAtBlock(*block, job.fd, never, onMain)) {
                task.stopped = true;
            }
        }
    } else {
        if (task.stopped) {
            job.stop.store(true);
        }
        PublishLooks(job, true);
        std::unique_lock<std::mutex> guard(m_lock);
        // This thread takes the folder's shares too; the listing walk lets the host poll between
        // two shares and while it waits for the last ones.
        while (job.doneShares < job.shares.size()) {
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
                    std::erase(m_looks, &job);
                    job.shares.resize(job.nextShare);
                    task.stopped = true;
                    continue;
                }
            }
            if (TakeLookShare(guard, &job, onMain)) {
                continue;
            }
            if (onMain) {
                if (job.finished.wait_for(guard, std::chrono::milliseconds(10)) ==
                    std::cv_status::timeout) {
                    guard.unlock();
                    WatchTheDisk();
                    guard.lock();
                }
            } else {
                job.finished.wait(guard, [&job] { return job.doneShares == job.shares.size(); });
            }
        }
        std::erase(m_looks, &job);
    }
    if (m_stop.load() || job.stop.load()) {
        task.stopped = true;  // some of its files were not looked at
    }
}

void ReadAhead::FinishAheadTask(AheadTask& task) {
    task.state = AheadTask::State::Done;
    if (task.fd >= 0) {
        task.unopened = static_cast<std::uint32_t>(task.children.size());
        if (++m_heldDescriptors > kMaxOpenDescriptors) {
            // Too many kept: the subfolders are opened by name from further up.
            Sys().close(task.fd);
            task.fd = -1;
            --m_heldDescriptors;
        }
    }
    if (m_stop.load()) {
        return;  // the queue is gone
    }
    // The subfolders take the folder's place in the queue, in listing order: the queue stays in
    // the walk's depth-first order.
    AheadTask* const after = task.queued ? task.next : nullptr;
    AheadTask* before = task.queued ? task.previous : m_tail;
    if (task.queued) {
        (before != nullptr ? before->next : m_head) = after;
        (after != nullptr ? after->previous : m_tail) = before;
        task.queued = false;
        task.previous = nullptr;
        task.next = nullptr;
    }
    for (const auto& owned : task.children) {
        AheadTask* child = owned.get();
        child->previous = before;
        child->next = after;
        (before != nullptr ? before->next : m_head) = child;
        (after != nullptr ? after->previous : m_tail) = child;
        child->queued = true;
        before = child;
    }
    m_pendingCount += task.children.size();
    WakeWorkers(task.children.size());
}

bool ReadAhead::RunNextPending(std::unique_lock<std::mutex>& guard) {
    if (m_pendingCount == 0 || !BudgetHasRoom()) {
        return false;
    }
    AheadTask& task = *FirstPending();
    task.state = AheadTask::State::Running;
    --m_pendingCount;
    guard.unlock();
    try {
        const int fd = OpenAheadChild(task);
        RunAheadTask(task, fd, false, false);
    } catch (const std::bad_alloc&) {
        // Out of memory: the folder is not read, as a failing read is not.
        task.listError = ENOMEM;
        task.blocks.clear();
        task.children.clear();
        if (task.fd >= 0) {
            Sys().close(task.fd);
            task.fd = -1;
        }
    }
    guard.lock();
    task.counted = true;
    ++m_finished;
    m_buffered += task.blocks.size();
    FinishAheadTask(task);
    if (&task == m_awaited) {
        m_done.notify_one();  // the listing walk waits for this folder, and for no other
    }
    return true;
}

void ReadAhead::AheadWorker() {
    std::unique_lock<std::mutex> guard(m_lock);
    while (!m_stop.load()) {
        // A big folder's looks come first: a listing is waiting for them.
        if (!TakeLookShare(guard, nullptr, false) && !RunNextPending(guard)) {
            ++m_sleeping;
            m_work.wait(guard);
            --m_sleeping;
        }
    }
}

bool ReadAhead::Await(AheadTask& task) {
    std::unique_lock<std::mutex> guard(m_lock);
    while (task.state != AheadTask::State::Done) {
        if (task.state == AheadTask::State::Pending) {
            // No worker has taken the folder the walk needs now: it is listed here.
            task.state = AheadTask::State::Running;
            --m_pendingCount;
            guard.unlock();
            const int fd = OpenAheadChild(task);
            RunAheadTask(task, fd, false, true);
            task.polled = true;
            guard.lock();
            FinishAheadTask(task);
            break;
        }
        // A worker has it: the walk sleeps until that worker finishes it, and lets the host poll
        // meanwhile.
        m_awaited = &task;
        const bool done = m_done.wait_for(guard, std::chrono::milliseconds(10),
                                          [&task] { return task.state == AheadTask::State::Done; });
        m_awaited = nullptr;
        if (!done) {
            guard.unlock();
            WatchTheDisk();
            const bool go = KeepGoing();
            guard.lock();
            if (!go) {
                return false;
            }
        }
    }
    return !m_cancelled;
}

}  // namespace platform::posix
