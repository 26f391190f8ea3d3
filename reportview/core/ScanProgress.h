#pragma once
// How far the scan in progress has come, for a host to show while it runs: the folders and files
// the walk has seen, the bytes of those files, and the time since the scan began; once it has
// ended, how long it took. The walk adds each folder's counts when it enters the folder (one
// update per folder, not per file), and anyone may read them at any time, from any thread,
// without a lock: each counter is a relaxed atomic, so a reading is a snapshot whose three counts
// may be a folder apart, which a display a few times a second never shows.
//
// The report control owns one (ReportView::Progress()); ExecuteScan starts it, so the counts of
// the last scan stay readable until the next begins.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>

#include "reportview/core/quillet_export.h"

namespace quillet {

struct ScanProgressSnapshot {
    std::uint64_t folders = 0;             // folders seen below the scanned folder
    std::uint64_t files = 0;               // files seen
    std::uint64_t bytes = 0;               // the bytes of those files
    std::chrono::milliseconds elapsed{0};  // since the start, or the scan's length once ended
    bool running = false;
    bool started = false;  // a scan has begun since the control was made
};

class QUILLET_EXPORT ScanProgress {
  public:
    using Clock = std::chrono::steady_clock;

    // A scan begins: the counts start from zero and the clock runs.
    void Start();
    // The scan has ended: the clock stops.
    void Finish();
    // The walk entered a folder holding `subFolders` folders and `files` files of `bytes` bytes.
    void AddFolder(std::uint64_t subFolders, std::uint64_t files, std::uint64_t bytes) noexcept {
        m_folders.fetch_add(subFolders, std::memory_order_relaxed);
        m_files.fetch_add(files, std::memory_order_relaxed);
        m_bytes.fetch_add(bytes, std::memory_order_relaxed);
    }
    ScanProgressSnapshot Read() const;

  private:
    static std::int64_t Now();

    std::atomic<std::uint64_t> m_folders{0};
    std::atomic<std::uint64_t> m_files{0};
    std::atomic<std::uint64_t> m_bytes{0};
    std::atomic<std::int64_t> m_startedAt{0};  // Clock ticks in milliseconds
    std::atomic<std::int64_t> m_endedAt{0};
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_started{false};
};

// "1:05", "0:07", "1:02:03": minutes and seconds, hours when there are any.
QUILLET_EXPORT std::string ElapsedText(std::chrono::milliseconds elapsed);

// The progress line of a running scan: "1,234 folders, 56,789 files, 4.67 GiB counted, 0:12
// elapsed" (numbers grouped with the locale's separator, bytes in readable units).
QUILLET_EXPORT std::string ProgressText(const ScanProgressSnapshot& progress);

// What the last scan did once it has ended: "Scanned 1,234 folders, 56,789 files, 4.67 GiB in
// 0:12".
QUILLET_EXPORT std::string FinishedText(const ScanProgressSnapshot& progress);

}  // namespace quillet
