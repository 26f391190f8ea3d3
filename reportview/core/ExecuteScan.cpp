// The one entry point that fills the report: empty the tables, run the walk the search type asks
// for, then build the folder and drive tables. The tables are emptied, and the rows at last
// placed by the report's sort, on the calling thread; everything between runs on the scan's thread
// (ScanThread.h) while the calling thread keeps the host's events going. A failure outside the
// walk's own skipping ends the scan where it happened: the rows found so far stay and the status
// panel keeps its last text; a drive that does not answer is then reported in a message box, on
// the calling thread once the scan's thread has ended.
#include <algorithm>

#include "platform/Host.h"
#include "reportview/core/ColumnSort.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/ScanHistory.h"
#include "reportview/core/ScanSink.h"
#include "reportview/core/SnapshotTaker.h"

namespace quillet {

namespace {

// Marks the control busy for the length of one scan, however the scan ends.
class ScanInProgress {
  public:
    explicit ScanInProgress(bool& flag) : m_flag(flag) { m_flag = true; }
    ~ScanInProgress() { m_flag = false; }
    ScanInProgress(const ScanInProgress&) = delete;
    ScanInProgress& operator=(const ScanInProgress&) = delete;

  private:
    bool& m_flag;
};

// Stops the progress clock when a scan ends, however it ends.
class ProgressRunning {
  public:
    explicit ProgressRunning(ScanProgress& progress) : m_progress(progress) { m_progress.Start(); }
    ~ProgressRunning() { m_progress.Finish(); }
    ProgressRunning(const ProgressRunning&) = delete;
    ProgressRunning& operator=(const ProgressRunning&) = delete;

  private:
    ScanProgress& m_progress;
};

// Tells the views of the tables about the rows added so far when a scan ends, however it ends.
class PublishOnExit {
  public:
    explicit PublishOnExit(std::initializer_list<ReportTable*> tables) : m_tables(tables) {}
    ~PublishOnExit() {
        for (ReportTable* table : m_tables) {
            table->Publish();
        }
    }
    PublishOnExit(const PublishOnExit&) = delete;
    PublishOnExit& operator=(const PublishOnExit&) = delete;

  private:
    std::vector<ReportTable*> m_tables;
};

// Empties the duplicate search's name views and gives their memory back. The map is replaced
// first, so it holds nothing of the memory that is given back.
void ForgetNameViews(std::pmr::unordered_map<std::string_view, std::int32_t>& views,
                     std::pmr::monotonic_buffer_resource& memory) {
    views = std::pmr::unordered_map<std::string_view, std::int32_t>(&memory);
    memory.release();
}

}  // namespace

// Turns the host's scan receivers on for one ExecuteScan of the everything search: ScanStarted
// now, ScanEnded at End or, when the scan ends by an exception, as not completed.
class ReportView::FeedingSinks {
  public:
    FeedingSinks(ReportView& view, bool everything, std::string_view root)
        : m_view(view), m_on(everything && !view.m_sinks.empty()) {
        if (!m_on) {
            return;
        }
        m_view.m_bFeedSinks = true;
        for (ScanSink* sink : m_view.m_sinks) {
            sink->ScanStarted(root);
        }
    }
    void End(bool completed) {
        if (!m_on) {
            return;
        }
        m_on = false;
        m_view.m_bFeedSinks = false;
        for (ScanSink* sink : m_view.m_sinks) {
            sink->ScanEnded(completed);
        }
    }
    ~FeedingSinks() { End(false); }
    FeedingSinks(const FeedingSinks&) = delete;
    FeedingSinks& operator=(const FeedingSinks&) = delete;

  private:
    ReportView& m_view;
    bool m_on;
};

void ReportView::PublishSettledRows() {
    // The views may repaint while the host processes events: they learn of the new rows first,
    // but only of those the scan will not change again. A row still waiting for its share of a
    // folder the walk is in gets that share later (FillShares), and the row being built gets its
    // further cells: told of them now, the views would be told of each change from the scan's
    // thread. They learn of the rest once the scan has ended.
    std::size_t settled = m_lvFiles.RowCount();
    if (m_bRowOpen && settled > 0) {
        --settled;
    }
    if (!m_pendingShares.empty()) {
        settled = std::min(settled, m_pendingShares.front().row);
    }
    m_lvFiles.Publish(settled);
    m_lvReport.Publish();
    m_lvFolderReport.Publish();
}

bool ReportView::NoticeCancel(const std::string& cancelText) {
    if (!m_bCancelScan) {
        return false;
    }
    m_szStatus = cancelText;
    return true;
}

void ReportView::BeginWalk() {
    m_oTotals = ScanTotals();
    m_furtherNames.clear();
    m_furtherNameFiles.clear();
    m_fileTypes.clear();
    m_folderIcon.reset();
    NewFileSystem();
}

void ReportView::NewFileSystem() {
    ForgetNameViews(m_nameViews, m_nameViewMemory);  // views of the old object's names
    m_oFileSystem.reset();  // the old records go before the new walk starts
    m_oFileSystem = m_fileSystemFactory();
    m_oFileSystem->SetScope(m_oScope);
    // A cancel stops the access object's reading. Its poll is also a safe point of the scan's
    // thread, where the calling thread may let the host process its events while the listing waits
    // for a slow disk or lists a large folder; it never calls the host itself.
    m_oFileSystem->SetPoll([this] { return m_scanThread.QuietSafePoint() && !m_bCancelScan; });
}

void ReportView::ExcludePatterns(std::vector<std::string> patterns) {
    for (const std::string& pattern : patterns) {
        if (const std::optional<std::string> problem = platform::ExcludePatternProblem(pattern)) {
            throw platform::Error(platform::errnum::kInvalidArgument, "ExcludePatterns",
                                  "Invalid exclude pattern \"" + pattern + "\": " + *problem);
        }
    }
    m_oScope.excluded = std::move(patterns);
}

void ReportView::ExecuteScan(const std::string& p_szPath) {
    // A scan requested from the host's event processing while one runs would mix two results.
    if (m_bScanning) {
        return;
    }
    ScanInProgress busy(m_bScanning);
    ProgressRunning progress(m_oProgress);
    PublishOnExit publish{&m_lvFiles, &m_lvReport, &m_lvFolderReport};
    m_oScanError.reset();
    m_oUnreadableFolders.clear();
    m_szLastSnapshot.clear();
    m_oHistoryError.reset();

    // The tables are emptied before the host may repaint, and the views are told of it.
    m_bStatusVisible = true;
    Clear();
    m_eOrigin = ReportOrigin::Scanned;
    m_dtOrigin = platform::Now();
    // A sorted report places the new rows by its sort column and direction, also when the scan
    // ended early; the views are told of the new order here, on the thread they belong to.
    try {
        m_scanThread.Run([this, &p_szPath] { ScanBody(p_szPath); },
                         [this] { PublishSettledRows(); });
    } catch (...) {
        PlaceRows(m_lvFiles);
        throw;
    }
    PlaceRows(m_lvFiles);
    if (m_oScanError && m_oScanError->Number() == platform::errnum::kDeviceUnavailable) {
        ReportDriveNotReady();
    }
}

// However a scan's body ends, even by an exception that is not the platform's (which reaches the
// host as before), no thread of the scan is left once ExecuteScan returns: the read-ahead's workers
// and the snapshot recorder's thread end with the body (a scan that failed records nothing).
void ReportView::StopScanThreads() noexcept {
    m_taker.reset();
    m_recorder.reset();
    if (m_oFileSystem) {
        m_oFileSystem->StopReading();
    }
}

void ReportView::ScanBody(const std::string& path) {
    try {
        ScanSteps(path);
    } catch (...) {
        StopScanThreads();
        throw;
    }
}

void ReportView::ScanSteps(const std::string& path) {
    YieldToHost();
    // The host's receivers hear of this scan when it walks the whole tree, however it ends.
    FeedingSinks feeding(*this, m_nFileSearchType == SearchForEverything, path);
    try {
        BeginWalk();
        m_szCurrentPath = path;
        m_szRootPath = path;
        m_szStatus = "Scanning...";
        YieldToHost();
        RunScanSteps();
    } catch (const platform::Error& error) {
        m_oScanError = error;
    }
    FinishSnapshot();
    feeding.End(!m_bCancelScan && !m_oScanError && !m_bStatusVisible);
    // However the scan ended, the host learns which folders it could not read, and nothing reads
    // ahead any more (the workers end, and their memory goes, while the host's events go on).
    if (m_oFileSystem) {
        m_scanThread.Quietly([this] { m_oFileSystem->StopReading(); });
        m_oUnreadableFolders = m_oFileSystem->UnreadableFolders();
    }
}

void ReportView::RunScanSteps() {
    m_szSearchCancelText.clear();
    const std::string kind = RunSearch();
    // A cancel that came after the walk's last check (from another thread, or while the folder
    // table's first events were processed) still ends the scan with the search's cancel text.
    if (NoticeCancel(m_szSearchCancelText)) {
        return;
    }
    BuildFolderReport(m_szCurrentPath, kind);
    if (NoticeCancel(m_szSearchCancelText)) {
        return;
    }
    BuildDriveReport();
    m_bStatusVisible = false;
    m_bRescanRequired = false;
}

void ReportView::ScanCurrentFolder() {
    if (m_bScanning) {
        return;
    }
    ScanInProgress busy(m_bScanning);
    ProgressRunning progress(m_oProgress);
    PublishOnExit publish{&m_lvFiles};
    m_lvFiles.ClearRows();
    // The folder report's totals stay as they were: only the report table is listed again.
    const ScanTotals totals = m_oTotals;
    m_scanThread.Run([this] { RescanBody(); }, [this] { PublishSettledRows(); });
    PlaceRows(m_lvFiles);
    m_oTotals = totals;
}

void ReportView::RescanBody() {
    try {
        BeginWalk();
        ScanFolder(m_szCurrentPath);
    } catch (const platform::Error& error) {
        m_oScanError = error;
    } catch (...) {
        StopScanThreads();
        throw;
    }
    // Listing the report again is no scan of its own: the history records nothing for it.
    m_taker.reset();
    m_recorder.reset();
    if (m_oFileSystem) {
        m_scanThread.Quietly([this] { m_oFileSystem->StopReading(); });
    }
}

std::string ReportView::RunSearch() {
    switch (m_nFileSearchType) {
        case SearchByType:
            ScanByType(m_szCurrentPath);
            return "File";
        case SearchByPctOfDrive:
            ScanByPctOfDrive(m_szCurrentPath);
            return "File";
        case SearchByFileSize:
            ScanBySize(m_szCurrentPath);
            return "File";
        case SearchByDate:
            SetDateRange();
            ScanByDate(m_szCurrentPath);
            return "File";
        case SearchForDuplicates:
            // Every file takes part; the host's pattern is replaced, as it reads afterwards.
            m_szFileExtension = "*.*";
            m_oNameCounts = {};
            ForgetNameViews(m_nameViews, m_nameViewMemory);
            CountFileNames(m_szCurrentPath);
            if (IsScanCancelled()) {
                return "File";  // the counting pass wrote the cancel text
            }
            DropUniqueNames();
            ScanDuplicates(m_szCurrentPath);
            ForgetNameViews(m_nameViews, m_nameViewMemory);
            return "File";
        default:
            ScanFolder(m_szCurrentPath);
            return "Folder";
    }
}

void ReportView::ReportDriveNotReady() {
    int type = platform::drivetype::kUnknown;
    try {
        if (m_oFileSystem) {
            type = m_oFileSystem->DriveType(m_oFileSystem->GetDriveName(m_szCurrentPath));
        }
    } catch (const platform::Error&) {
        // The type stays unknown: the general text below.
    }
    const char* text = "Selected drive is unavailable.";
    if (type == platform::drivetype::kRemovable || type == platform::drivetype::kCdRom) {
        text = "No media in the selected drive.";
    } else if (type == platform::drivetype::kRemote) {
        text = "Network resource is unavailable.";
    }
    platform::MessageBox(text, platform::mb::kInformation, "Error accessing drive...");
}

}  // namespace quillet
