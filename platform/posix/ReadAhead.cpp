// The read-ahead (see ReadAhead.h).
#include "platform/posix/ReadAhead.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "platform/posix/FolderReading.h"

namespace platform::posix {

namespace {
constexpr std::size_t kAheadListings = 128;
constexpr std::size_t kAheadEntries = 1 << 16;
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
// A folder with at least this many entries has its files looked at in shares of kLookShare.
constexpr std::size_t kLookShare = 512;
constexpr std::size_t kSharedLooksFrom = 4 * kLookShare;
}  // namespace

ReadAhead::ReadAhead(std::string rootPath, bool rootTop, int workers, ReadAheadHooks hooks)
    : m_hooks(std::move(hooks)), m_rootPath(std::move(rootPath)), m_rootTop(rootTop) {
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
        m_pending.clear();
    }
    m_work.notify_all();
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
    const std::lock_guard<std::mutex> guard(m_lock);
    FinishAheadTask(m_rootTask);
    return m_rootTask;
}

void ReadAhead::Taken(AheadTask& task) {
    if (task.counted) {
        const std::lock_guard<std::mutex> guard(m_lock);
        const bool wasFull = !BudgetHasRoom();
        --m_finished;
        m_buffered -= task.entries.size();
        task.counted = false;
        if (wasFull && BudgetHasRoom()) {
            WakeWorkers(1);  // room for one more listing
        }
    }
}

bool ReadAhead::BudgetHasRoom() const {
    return m_finished < kAheadListings && m_buffered < kAheadEntries;
}

void ReadAhead::WakeWorkers(std::size_t count) {
    // One worker per new piece of work, and only those asleep: a broadcast for every folder
    // would wake every worker to find one folder to list.
    for (std::size_t i = 0; i < std::min(count, m_sleeping); ++i) {
        m_work.notify_one();
    }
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
        buffer = std::make_unique_for_overwrite<char[]>(kDirectoryBuffer);
    }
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
        const std::size_t length = std::strlen(name) + 1;
        if (job.shares > 0 && (task.entries.size() == task.entries.capacity() ||
                               task.names.capacity() - task.names.size() < length)) {
            PauseLooks(job, onMain);  // growing moves what the shares look at
        }
        AheadTask::Entry item;
        item.folder = entry.d_type == DT_DIR;
        item.typeUnknown = entry.d_type == DT_UNKNOWN;
        item.file.name = static_cast<std::uint32_t>(task.names.size());
        task.names.append(name, length);
        task.entries.push_back(item);
        if (task.entries.size() >= kSharedLooksFrom && task.entries.size() % kLookShare == 0) {
            PublishLooks(job, task.entries.size() / kLookShare);
        }
        return !task.stopped;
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
        throw;
    }
    FinishLooks(job, onMain);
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
        Sys().close(fd);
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
        Sys().close(fd);
    } else {
        task.fd = fd;  // kept for the subfolders (FinishAheadTask counts it)
    }
}

bool ReadAhead::LookAtEntries(AheadTask& task, int fd, std::size_t begin, std::size_t end,
                              const std::atomic<bool>& stopJob, bool onMain) {
    std::vector<std::pair<std::uint32_t, std::array<DateTime, 3>>> farTimes;
    for (std::size_t i = begin; i < end; ++i) {
        if (m_stop.load(std::memory_order_relaxed) || stopJob.load(std::memory_order_relaxed) ||
            (onMain && !KeepGoing())) {
            return false;  // the listing is stopped: nothing of this folder is kept
        }
        AheadTask::Entry& item = task.entries[i];
        const char* name = task.names.c_str() + item.file.name;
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
            farTimes.push_back({static_cast<std::uint32_t>(i), FarTimesOf(look, name)});
        }
    }
    if (!farTimes.empty()) {
        // Rare (times before 1678 or after 2262); the shares of one folder meet here.
        const std::lock_guard<std::mutex> guard(m_lock);
        task.farTimes.insert(task.farTimes.end(), farTimes.begin(), farTimes.end());
    }
    return true;
}

bool ReadAhead::TakeLookShare(std::unique_lock<std::mutex>& guard, bool onMain) {
    const auto ready = std::find_if(m_looks.begin(), m_looks.end(), [](const LookJob* job) {
        return !job->paused && job->nextShare < job->shares;
    });
    if (ready == m_looks.end()) {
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
        m_looks.erase(ready);  // every share is taken
    }
    guard.unlock();
    try {
        if (!LookAtEntries(*job.task, job.fd, begin, end, job.stop, onMain)) {
            job.stop.store(true);  // a cancel: the folder's other shares are skipped
        }
    } catch (const std::bad_alloc&) {
        // Out of memory: the folder is not read, as a failing read is not.
        job.task->entries[begin].lookError = ENOMEM;
    }
    guard.lock();
    ++job.doneShares;
    if (job.doneShares == job.nextShare && (job.complete || job.paused)) {
        m_looksDone.notify_all();  // its lister waits for this (big folders only)
    }
    return true;
}

void ReadAhead::PublishLooks(LookJob& job, std::size_t shares) {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (job.shares == 0) {
        m_looks.insert(m_looks.begin(), &job);
    }
    const std::size_t added = shares - job.nextShare;
    job.shares = shares;
    job.paused = false;
    WakeWorkers(added);
}

void ReadAhead::PauseLooks(LookJob& job, bool onMain) {
    std::unique_lock<std::mutex> guard(m_lock);
    job.paused = true;
    // The listing walk keeps polling the host while it waits (a cold disk can take long).
    while (!m_looksDone.wait_for(guard, std::chrono::milliseconds(10),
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

void ReadAhead::FinishLooks(LookJob& job, bool onMain) {
    AheadTask& task = *job.task;
    if (job.shares == 0) {
        // Never shared: a small folder is looked at here (a stopped one not at all).
        if (!task.stopped) {
            const std::atomic<bool> never{false};
            if (!LookAtEntries(task, job.fd, 0, task.entries.size(), never, onMain)) {
                task.stopped = true;
            }
        }
    } else {
        std::unique_lock<std::mutex> guard(m_lock);
        job.shares = (task.entries.size() + kLookShare - 1) / kLookShare;
        job.complete = true;
        job.paused = false;
        if (job.nextShare == job.shares) {
            std::erase(m_looks, &job);
        }
        WakeWorkers(job.shares - job.nextShare);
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
                    std::erase(m_looks, &job);
                    job.shares = job.nextShare;
                    task.stopped = true;
                    continue;
                }
            }
            if (TakeLookShare(guard, onMain)) {
                continue;
            }
            m_looksDone.wait_for(guard, std::chrono::milliseconds(10));
        }
    }
    if (m_stop.load() || job.stop.load()) {
        task.stopped = true;  // some of its files were not looked at
    }
    std::sort(task.farTimes.begin(), task.farTimes.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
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
    for (const auto& child : task.children) {
        m_pending.insert(child.get());
    }
    WakeWorkers(task.children.size());
}

bool ReadAhead::RunNextPending(std::unique_lock<std::mutex>& guard, bool onMain) {
    if (m_pending.empty() || !BudgetHasRoom()) {
        return false;
    }
    AheadTask& task = **m_pending.begin();
    m_pending.erase(m_pending.begin());
    task.state = AheadTask::State::Running;
    guard.unlock();
    try {
        const int fd = OpenAheadChild(task);
        RunAheadTask(task, fd, false, onMain);
        task.polled = onMain;
    } catch (const std::bad_alloc&) {
        // Out of memory: the folder is not read, as a failing read is not.
        task.listError = ENOMEM;
        task.entries = {};
        task.names = {};
        task.farTimes = {};
        task.children.clear();
        if (task.fd >= 0) {
            Sys().close(task.fd);
            task.fd = -1;
        }
    }
    guard.lock();
    task.counted = true;
    ++m_finished;
    m_buffered += task.entries.size();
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
        if (!TakeLookShare(guard, false) && !RunNextPending(guard, false)) {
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
            m_pending.erase(&task);
            task.state = AheadTask::State::Running;
            guard.unlock();
            const int fd = OpenAheadChild(task);
            RunAheadTask(task, fd, false, true);
            task.polled = true;
            guard.lock();
            FinishAheadTask(task);
            break;
        }
        // A worker has it: this thread helps meanwhile, with a big folder's looks or by listing
        // the next pending folder (sleeping and waking for each of many small folders would cost
        // more than listing one), and the host keeps getting its events while it waits.
        if (TakeLookShare(guard, true) || RunNextPending(guard, true)) {
            guard.unlock();
            const bool go = KeepGoing();
            guard.lock();
            if (!go) {
                return false;
            }
            continue;
        }
        m_awaited = &task;
        const bool done = m_done.wait_for(guard, std::chrono::milliseconds(10),
                                          [&task] { return task.state == AheadTask::State::Done; });
        m_awaited = nullptr;
        if (!done) {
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

}  // namespace platform::posix
