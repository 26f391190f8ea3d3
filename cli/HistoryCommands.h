#pragma once
// dunmere-scan's scan-history commands around the scan: --list-history (instead of a scan),
// --history and --compare (a snapshot taken by the scan, compared with an older snapshot or a
// saved report after it). main.cpp calls these; the output itself is HistoryOutput.h.

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>

#include "cli/ScanOptions.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/ScanHistory.h"

namespace dunmere::cli {

// --list-history FOLDER: prints FOLDER's snapshots, each read whole first, so that every one
// listed can be compared; damaged ones are named on `err`. Returns the exit status (0; 1 when the
// history folder is refused, with the reason on `err`).
int ListHistory(const ScanOptions& options, std::ostream& out, std::ostream& err);

// A --compare target of another folder than the one to scan: what() names both.
class CompareRefusal : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The history a scan records into: the user's for --history, a temporary one that goes when
// this object does for a --compare with a snapshot alone, none otherwise. A --compare target
// that cannot be read raises the error object, and one of another folder CompareRefusal, before
// anything is scanned (a saved report is read here, once; an ncdu/gdu export or a QDirStat cache
// file is read and walked here into a snapshot of its tree, compared path by path below its top
// folder, whatever folder that was).
class ScanRecording {
  public:
    explicit ScanRecording(const ScanOptions& options);
    ~ScanRecording();
    ScanRecording(const ScanRecording&) = delete;
    ScanRecording& operator=(const ScanRecording&) = delete;

    const std::shared_ptr<quillet::ScanHistory>& History() const noexcept { return m_history; }
    // After the scan: prints the changes for --compare (status 0, or 1 with the reason on `err`,
    // or 130 when the cancel check stopped the comparison),
    // or says what --history recorded. Returns the exit status, or nothing when the report is to
    // be printed as usual.
    std::optional<int> Finish(const quillet::ReportView& view, std::ostream& out,
                              std::ostream& err);

    // Asked while the snapshot is written (until it has its name) and while a comparison runs:
    // true stops either (the program was interrupted).
    void CancelCheck(std::function<bool()> cancelled);

    // After a scan interrupted once its walk had ended: says so when its snapshot was recorded
    // all the same (the interrupt came after the snapshot had its name).
    void SayRecordedAfterCancel(const quillet::ReportView& view, std::ostream& err) const;

  private:
    void RemoveTemporaryFolder() noexcept;
    std::string MakeTemporaryFolder();
    // --compare with an ncdu/gdu export or a QDirStat cache file: the snapshot its tree gives.
    void SnapshotOfExport();

    const ScanOptions& m_options;
    std::shared_ptr<quillet::ScanHistory> m_history;
    std::unique_ptr<quillet::ReportView> m_saved;  // the --compare report
    std::string m_temporaryFolder;                 // removed with the object
    bool m_compareSnapshot = false;
    bool m_fromExport = false;    // the --compare target is an export (of any folder)
    std::string m_olderSnapshot;  // the snapshot compared with the scan's

    std::function<bool()> m_cancelled;
};

}  // namespace dunmere::cli
