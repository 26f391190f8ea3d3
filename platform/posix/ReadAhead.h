#pragma once
// The read-ahead of the access object over POSIX: worker threads that list the folders of a tree
// before the listing walk asks for them. It knows folders only as tasks (AheadTask) and hands
// each one's outcome (entries with their looks, or why it failed) to the listing walk, which
// builds its records from them; it knows nothing of those records.
//
// With more than one worker, the listing of a tree is shared: workers take folders from one queue
// that holds the folders not listed yet in the listing walk's depth-first order, open each
// relative to its parent's descriptor, look at it, read its entries and look at each file, and
// leave the result in the folder's task. The queue keeps that order without comparing anything:
// a folder being listed keeps its place, and once listed it is replaced there by its subfolders
// in listing order, so the first pending folder is always the one the walk needs soonest, found
// past at most one folder per worker. The listing walk (the access object's AheadStep, on the
// caller's thread) takes the results in exactly the order in which the one-thread listing would
// read them, and builds the same records, notes the same unreadable folders with the same reasons,
// and polls the host for every entry it takes. It lists a folder itself only when that folder is
// the one it needs and no worker has taken it yet; it never lists folders for the workers, so
// the walk's own work (records, rows, totals) never waits behind a listing.
//
// A folder's entries are kept in blocks of at most kLookShare entries (fewer on a slow disk,
// where each look waits for it): a full block never changes again, so in a big folder the files
// of a full block are looked at by other workers (a share) while the lister reads on; nothing the
// shares read ever moves.
//
// The budget: workers stop taking folders while kAheadListings listings, or kAheadBlocks blocks of
// entries, wait to be taken, so memory stays bounded however far they could run ahead; the
// blocks the walk is done with are kept for the next folders rather than given back to the heap. A
// descriptor is kept only while some subfolder of its folder is still to be opened, and at most
// kMaxOpenDescriptors of them: beyond that a folder gives its descriptor up at once, and its
// subfolders are opened name by name from the nearest folder above that kept one.
//
// Threads: the members marked [walk] run on the listing walk's thread only (the thread that made
// the object); those marked [any] run on the workers and on the listing walk alike, and take the
// lock for what they share (the queue, the budget, the shares, descriptors: a few words each
// time, never during a system call). Only the listing walk's thread calls the host's poll.
//
// Wake-ups: a worker sleeps only when there is nothing to take, and is woken one per new piece of
// work (a listed folder's subfolders, a share of looks, room in the budget), never all at once;
// the listing walk sleeps only on the one folder it needs next and is woken by the worker that
// finishes that folder. Its wait times out every 10 ms only so that the host's poll is called
// while a slow disk answers; on a warm tree the wake comes first.
#include <sys/types.h>

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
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
// outcome are written by the one thread that lists the folder (its blocks' looks by the threads
// that take their shares) and read by the listing walk once the task is Done (under the lock);
// `state`, the queue links, `counted`, `fd`, `unopened` and `users` are guarded by the
// read-ahead's lock.
struct AheadTask {
    enum class State : std::uint8_t { Pending, Running, Done };
    struct Entry {
        FileRecord file;  // for a file; file.name is the offset of the name in its block's names
        bool folder = false;
        bool typeUnknown = false;    // the directory read could not tell a folder from a file
        std::int32_t lookError = 0;  // why the file could not be looked at (ENOENT: gone)
    };
    // Entries in listing order with their names and the times a packed time does not hold (by
    // index in the block). The block being read grows; a full one never changes again except by
    // the looks of its own entries, made by one thread.
    struct Block {
        std::vector<Entry> entries;
        std::string names;
        std::vector<std::pair<std::uint32_t, std::array<DateTime, 3>>> farTimes;
        const char* NameOf(const Entry& entry) const { return names.c_str() + entry.file.name; }
    };

    AheadTask* parent = nullptr;
    std::string name;
    State state = State::Pending;
    // The place in the read-ahead's queue while pending or being listed.
    AheadTask* previous = nullptr;
    AheadTask* next = nullptr;
    bool queued = false;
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
    std::vector<std::unique_ptr<Block>> blocks;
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
    // The workers to grow to while the workers wait on the disk rather than run (see
    // WatchTheDisk); 0 or fewer than the workers started: never more.
    int growTo = 0;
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
    // Waits for `task` (listing it here when no worker has taken it, polling the host
    // meanwhile); false on a cancel. [walk]
    bool Await(AheadTask& task);
    // The listing walk has taken `task`'s outcome: it no longer counts against the budget. [walk]
    void Taken(AheadTask& task);
    // The listing walk is done with `task`'s entries: their blocks go back for the next folders.
    // [any]
    void GiveBack(AheadTask& task);

  private:
    // A big folder's files looked at in shares, one full block each: the thread that lists the
    // folder and idle workers take shares, so one folder of many files is looked at in parallel
    // too. Blocks are published while the folder is still being read. Guarded by the lock, but
    // `stop`.
    struct LookJob {
        AheadTask* task = nullptr;
        int fd = -1;
        std::vector<AheadTask::Block*> shares;  // published so far
        std::size_t nextShare = 0;
        std::size_t doneShares = 0;
        bool complete = false;             // the folder is read: every block is published
        std::atomic<bool> stop{false};     // the folder's listing was stopped: the rest is skipped
        std::condition_variable finished;  // its lister waits for the last share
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
    // Lists the first pending folder of the queue, when the budget has room (the lock held on
    // entry and on return); false when there is none to list. [any: workers]
    bool RunNextPending(std::unique_lock<std::mutex>& guard);
    // Looks at the files of one block relative to the folder `fd`. On the listing walk's thread
    // (`onMain`) the host polls between two looks, as in the one-thread listing; false when the
    // listing is stopped (a cancel). [any]
    bool LookAtBlock(AheadTask::Block& block, int fd, const std::atomic<bool>& stopJob,
                     bool onMain);
    // Publishes the full blocks of a big folder being read (the first call makes the job known
    // to the other threads); with `all`, the last block too: the folder is read. [any]
    void PublishLooks(LookJob& job, bool all);
    // Once the folder is read (or the reading stopped): looks at all of its files, in the shares
    // of `job` when they were published, and waits for every share being looked at. [any]
    void FinishLooks(LookJob& job, bool onMain);
    // Takes one share of `job` (or, without one, of any big folder) and looks at it (the lock
    // held on entry and on return); false when no share is waiting. [any]
    bool TakeLookShare(std::unique_lock<std::mutex>& guard, LookJob* job, bool onMain);
    // Lists `task`'s folder on the calling thread: looks at the opened folder `fd` and reads its
    // entries; `onMain` when it is the listing walk's own thread, which lets the host poll. [any]
    void RunAheadTask(AheadTask& task, int fd, bool top, bool onMain);
    // Reads the folder's entries into `task`'s blocks (names and what the directory read tells of
    // each), publishing full blocks to `job` as the folder proves big; the reason a directory
    // read failed, or 0. [any]
    int ReadEntries(AheadTask& task, LookJob& job, bool onMain);
    // Opens `task`'s folder relative to the nearest folder above that holds a descriptor. [any]
    int OpenAheadChild(AheadTask& task);
    // Closes `task`'s descriptor once no subfolder of it is left to open (the lock held). [any]
    void ReleaseDescriptor(AheadTask* task);
    // After a listing (under the lock): the subfolders take the folder's place in the queue and
    // the descriptor is kept for them. [any]
    void FinishAheadTask(AheadTask& task);
    // The first pending folder of the queue (the lock held; one is queued). [any]
    AheadTask* FirstPending() const;
    // Every 20 ms of the listing (with `now`, at once): when the process used less than half a
    // core per worker while the disk was read (its bytes read from storage grew), and the budget
    // has room, the tree is not in memory: more workers keep more of the disk's requests in
    // flight, up to the hooks' growTo. [walk]
    void WatchTheDisk(bool now = false);
    // A block for a folder being read: one given back, or a new one. [any]
    std::unique_ptr<AheadTask::Block> NewBlock();

    ReadAheadHooks m_hooks;
    bool m_cancelled = false;  // [walk]
    // What WatchTheDisk saw last: when, the processor time of the process and the bytes it had
    // read from storage then. [walk]
    std::chrono::steady_clock::time_point m_watchedAt;
    double m_cpuAt = 0;
    double m_storedAt = -1;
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
    // The queue: folders pending or being listed, in the listing walk's depth-first order.
    AheadTask* m_head = nullptr;
    AheadTask* m_tail = nullptr;
    std::size_t m_pendingCount = 0;  // of them pending
    std::size_t m_finished = 0;      // listed by workers, not taken yet
    std::size_t m_buffered = 0;      // their blocks
    std::size_t m_heldDescriptors = 0;
    std::atomic<bool> m_stop{false};
    // The workers were seen waiting on the disk (WatchTheDisk): folders read from then on come in
    // smaller blocks, shared sooner.
    std::atomic<bool> m_slowDisk{false};
    // Big folders whose files are being looked at in shares (see LookJob).
    std::vector<LookJob*> m_looks;
    // Blocks given back, kept for the next folders (up to kSpareBlocks), under their own lock:
    // a worker reads into memory used before, rather than into new memory that its thread's
    // part of the heap would keep after the walk has let it go.
    std::mutex m_spareLock;
    std::vector<std::unique_ptr<AheadTask::Block>> m_spareBlocks;
    // Set before the workers start, then only read.
    const std::string m_rootPath;
    const bool m_rootTop;
    AheadTask m_rootTask;
    // Last, so the workers are joined (in the destructor) before anything they use goes. Only
    // the listing walk's thread starts (WatchTheDisk) and joins them.
    std::vector<std::thread> m_threads;
};

}  // namespace platform::posix
