#pragma once
// The thread a scan runs on, and how the thread that asked for the scan keeps its host alive while
// it waits. ReportView::ExecuteScan (and ScanCurrentFolder) hand the scan's body to Run, which
// starts one worker thread for it and returns once that thread has ended and is joined, so a host
// sees a scan that returns when it has ended. The worker's stack is as large as the calling
// thread's.
//
// Who owns what while a body runs:
// - The worker (the "scan thread") alone reads and writes the report: the tables, captions,
//   status text, totals, the access object and its records, the snapshot taker. It never calls
//   the host.
// - The calling thread waits in Run's waiting loop, the one place that calls the host's
//   DoEventsNow. It does so only while the worker stands still at a safe point (Pause), so that
//   whatever the host's events do (repaint the tables, read the status text, a click on a row)
//   never meets the worker half-way through a change: at the worker's first safe point and then
//   every EventInterval() milliseconds it asks the worker to stop at its next safe point, waits for
//   it there, calls `atPause` (the control tells the table views of the rows that are settled) and
//   DoEventsNow, then lets the worker go on. Before the worker starts and after it is joined, the
//   calling thread owns everything again.
// - Any thread may set the cancel flag (an atomic of the control) and read the progress counters
//   (ScanProgress.h), without waiting for a safe point.
//
// Safe points are where the worker holds no change half-made: between two entries of a walk
// (ReportView::YieldToHost) and in the access object's poll (the listing may wait there for its
// read-ahead). A safe point reached on any other thread (a read-ahead worker, a test's own
// thread) is no safe point: it returns at once. Work that takes a while and touches nothing the
// host may look at (stopping the read-ahead, writing the history's snapshot) runs Quietly: the
// host's events go on at its pace meanwhile without the worker stopping for them.
//
// A host whose DoEventsNow raises hands the exception to the worker, which raises it at its next
// safe point that may raise, as if the walk had called the host there; one the body never
// reaches is raised by Run after the join. An exception the body lets out is raised by Run after
// the join too. No worker is left running when Run returns or raises.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>

#include "reportview/core/quillet_export.h"

namespace quillet {

class QUILLET_EXPORT ScanThread {
  public:
    ScanThread() = default;
    ScanThread(const ScanThread&) = delete;
    ScanThread& operator=(const ScanThread&) = delete;

    // Runs `body` on a new worker thread and waits for it to end, pumping the installed host's
    // events at the worker's safe points as above (none when no host is installed). Not reentrant
    // on one object.
    void Run(const std::function<void()>& body, const std::function<void()>& atPause);

    // A safe point of the body: when the waiting loop has asked for one and this is the worker's
    // thread, waits there until the loop lets it go on, then raises a pending exception of the
    // host. Almost free otherwise (one relaxed load).
    void SafePoint() {
        if (m_pauseRequested.load(std::memory_order_relaxed)) [[unlikely]] {
            Pause(true);
        }
    }
    // The same where an exception cannot pass (the access object's poll): returns false while an
    // exception of the host waits for the next SafePoint, so that the listing stops.
    bool QuietSafePoint() {
        if (m_pauseRequested.load(std::memory_order_relaxed)) [[unlikely]] {
            return Pause(false);
        }
        return !m_hostErrorPending.load(std::memory_order_relaxed);
    }

    // Runs `work`, which must touch nothing the host may look at, letting the host process its
    // events meanwhile at its pace (not for a host that wants them at every safe point: those
    // come only at safe points). Returns once `work` has, and no pass of the host's events is in
    // progress. On any other thread than the worker, only runs `work`.
    void Quietly(const std::function<void()>& work);

    // Whether the calling thread is this object's worker.
    bool OnWorker() const noexcept;

  private:
    // The worker's side of a pause; false when a host's exception is pending and not raised.
    bool Pause(bool mayThrow);
    void WaitingLoop(int interval, const std::function<void()>& atPause);

    std::mutex m_lock;
    std::condition_variable m_changed;
    // Set by the waiting loop (under the lock) when it wants the worker to stop at its next safe
    // point; the worker reads it without the lock first, then again under it.
    std::atomic<bool> m_pauseRequested{false};
    bool m_parked = false;        // the worker stands at a safe point (under the lock)
    bool m_quiet = false;         // the worker runs Quietly (under the lock)
    bool m_pumping = false;       // the waiting loop is in a pass of the host's events (under it)
    std::uint64_t m_resumes = 0;  // how often the waiting loop let it go on (under the lock)
    bool m_done = false;          // the body has ended (under the lock)
    std::exception_ptr m_bodyError;
    // What the host's DoEventsNow raised, for the worker to raise (handed over under the lock).
    std::exception_ptr m_hostError;
    std::atomic<bool> m_hostErrorPending{false};
};

}  // namespace quillet
