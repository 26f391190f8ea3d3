#pragma once
// The read-ahead of the access object over POSIX: worker threads that list the folders of a tree
// before the listing walk asks for them. It knows folders only as tasks (AheadTask) and hands
// each one's outcome (entries with their looks, or why it failed) to the listing walk, which
// builds its records from them; it knows nothing of those records.
//
// With more than one worker, the listing of a tree is shared: workers take folders from a queue
// (the pending folder that comes first in the listing walk's depth-first order), open each
// relative to its parent's descriptor, look at it, read its entries and look at each file, and
// leave the result in the folder's task. The listing walk (the access object's AheadStep, on the
// caller's thread) takes the results in exactly the order in which the one-thread listing would
// read them, and builds the same records, notes the same unreadable folders with the same reasons,
// and polls the host for every entry it takes. When the folder it needs next has not been taken by
// a worker it lists it itself, so it never waits for room in the budget.
//
// The budget: workers stop taking folders while kAheadListings listings, or kAheadEntries entries,
// wait to be taken, so memory stays bounded however far they could run ahead. A descriptor is
// kept only while some subfolder of its folder is still to be opened, and at most
// kMaxOpenDescriptors of them: beyond that a folder gives its descriptor up at once, and its
// subfolders are opened name by name from the nearest folder above that kept one.
//
// Threads: the members marked [walk] run on the listing walk's thread only (the thread that made
// the object); those marked [any] run on the workers and on the listing walk alike, and take the
// lock for what they share. Only the listing walk's thread calls the host's poll.
//
// Wake-ups: a worker sleeps only when there is nothing to take, and is woken one per new piece of
// work (a listed folder's subfolders, a share of looks, room in the budget), never all at once;
// the listing walk sleeps only on the one folder it needs next and is woken by the worker that
// finishes that folder. Its wait times out every 10 ms only so that the host keeps its events
// while a slow disk answers; on a warm tree the wake comes first.
#include <sys/types.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/Formats.h"
#include "platform/ScanScope.h"
#include "platform/posix/ListingRecords.h"
#include "platform/posix/SystemCalls.h"

namespace platform::posix {

// One folder of the tree being read ahead: what a worker (or the listing walk itself) found in it,
// kept until the listing walk takes it into its records in its own order. The fields of the
// outcome are written by the one thread that lists the folder and read by the listing walk once
// the task is Done (under the lock); `state`, `counted`, `fd`, `unopened` and `users` are guarded
// by the read-ahead's lock.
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
    std::uint64_t inode = 0;    // the folder's own, for the scan history
    std::int64_t modified = 0;  // seconds since 1970
    std::uint64_t ownSize = 0;  // the folder's own size and stored blocks, for an export
    std::uint64_t ownBlocks = 0;
    std::vector<std::string> excluded;  // names the exclude patterns left out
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
            Sys().close(fd);
        }
    }
};

// What the read-ahead asks of its owner.
struct ReadAheadHooks {
    // The host's poll ([walk] only): false once a cancel has come, and from then on.
    std::function<bool()> keepGoing;
    // Whether a folder on `device` is listed (the top folder, or one below a folder on
    // `parentDevice`); one that is not lists as empty ([any]).
    std::function<bool(dev_t device, bool top, dev_t parentDevice)> enters;
    // The names left out of every listing; owned by the access object, unchanged while it lists.
    const ScanScope* scope = nullptr;
};

class ReadAhead {
  public:
    // Starts `workers` threads for the tree whose top folder is at `rootPath` (reached as named
    // when `rootTop`, else without following a link). [walk]
    ReadAhead(std::string rootPath, bool rootTop, int workers, ReadAheadHooks hooks);
    // Stops the workers and waits for them; the tasks go after them. [walk]
    ~ReadAhead();
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Lists the top folder, opened as `fd`, on this thread (the workers help look at its files
    // when it holds many); its task. [walk]
    AheadTask& ListRoot(int fd);
    // Waits for `task` (listing it here when no worker has taken it, helping the workers and
    // polling the host meanwhile); false on a cancel. [walk]
    bool Await(AheadTask& task);
    // The listing walk has taken `task`'s outcome: it no longer counts against the budget. [walk]
    void Taken(AheadTask& task);

  private:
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
        // While the lister grows the entries (which moves them), no share is taken or being looked
        // at.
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

    // Whether workers may list another folder: the listings and entries waiting to be taken are
    // within the budget (the lock held). [any]
    bool BudgetHasRoom() const;
    // Wakes up to `count` sleeping workers, one for each new piece of work (the lock held). [any]
    void WakeWorkers(std::size_t count);
    // The host's poll, remembered once it said stop. [walk]
    bool KeepGoing();
    // The worker's loop: a big folder's looks first, then the next pending folder. [any: workers]
    void AheadWorker();
    // Lists the pending folder that comes first, when the budget has room (the lock held on
    // entry and on return); false when there is none to list. [any]
    bool RunNextPending(std::unique_lock<std::mutex>& guard, bool onMain);
    // Looks at the files among `task`'s entries [begin, end) relative to the folder `fd`. On the
    // listing walk's thread (`onMain`) the host polls between two looks, as in the one-thread
    // listing; false when a cancel came then. [any]
    bool LookAtEntries(AheadTask& task, int fd, std::size_t begin, std::size_t end,
                       const std::atomic<bool>& stopJob, bool onMain);
    // Publishes a big folder's shares up to `shares` while it is read (the first call makes the
    // job known to the other threads). [any]
    void PublishLooks(LookJob& job, std::size_t shares);
    // Waits until no share of `job` is being looked at, and lets none be taken until the next
    // PublishLooks: the lister is about to move the entries. [any]
    void PauseLooks(LookJob& job, bool onMain);
    // Once the folder is read (or the reading stopped): looks at all of its files, in the shares
    // of `job` when they were published, and waits for every share being looked at. [any]
    void FinishLooks(LookJob& job, bool onMain);
    // Takes one share of a big folder's looks and does it (the lock held on entry and on
    // return); false when no share is waiting. [any]
    bool TakeLookShare(std::unique_lock<std::mutex>& guard, bool onMain);
    // Lists `task`'s folder on the calling thread: looks at the opened folder `fd` and reads its
    // entries; `onMain` when it is the listing walk's own thread, which lets the host poll. [any]
    void RunAheadTask(AheadTask& task, int fd, bool top, bool onMain);
    // Reads the folder's entries into `task` (names and what the directory read tells of each),
    // publishing shares of their looks to `job` as the folder proves big; the reason a directory
    // read failed, or 0. [any]
    int ReadEntries(AheadTask& task, LookJob& job, bool onMain);
    // Opens `task`'s folder relative to the nearest folder above that holds a descriptor. [any]
    int OpenAheadChild(AheadTask& task);
    // Closes `task`'s descriptor once no subfolder of it is left to open (the lock held). [any]
    void ReleaseDescriptor(AheadTask* task);
    // After a listing (under the lock): the subfolders join the pending folders and the
    // descriptor is kept for them. [any]
    void FinishAheadTask(AheadTask& task);

    ReadAheadHooks m_hooks;
    bool m_cancelled = false;  // [walk]
    // Shared with the workers, guarded by m_lock (m_stop is also read without it).
    std::mutex m_lock;
    // Workers: a folder to list, a share of looks, room in the budget, or stop; woken one per
    // new piece of work, and only while some sleep (m_sleeping).
    std::condition_variable m_work;
    std::size_t m_sleeping = 0;
    // The listing walk: the folder it waits for (m_awaited) was listed. Only the worker that
    // finishes that folder wakes it.
    std::condition_variable m_done;
    AheadTask* m_awaited = nullptr;
    // The lister of a big folder: the shares of its looks being looked at have ended.
    std::condition_variable m_looksDone;
    std::set<AheadTask*, AheadTaskOrder> m_pending;
    std::size_t m_finished = 0;  // listed by workers, not taken yet
    std::size_t m_buffered = 0;  // their entries
    std::size_t m_heldDescriptors = 0;
    std::atomic<bool> m_stop{false};
    // Big folders whose files are being looked at in shares (see LookJob).
    std::vector<LookJob*> m_looks;
    // Set before the workers start, then only read.
    const std::string m_rootPath;
    const bool m_rootTop;
    AheadTask m_rootTask;
    // Last, so the workers are joined (in the destructor) before anything they use goes.
    std::vector<std::thread> m_threads;
};

}  // namespace platform::posix
