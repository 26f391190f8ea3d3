#pragma once
// The report control's logic (Qt-free): the three tables, the search settings a host sets, the
// scan state the walks accumulate, the captions and panel visibility a host shows, and the scan
// itself. A host (the GUI widget, dunmere-scan, tests) creates one ReportView, calls BuildView
// once, sets the search settings, calls ExecuteScan, and reads the tables and captions back.
//
// The control owns its tables and, for the length of a scan and until the next one, the
// file-system access object it made for that scan. Hosts and tests choose how that object is made
// (SetFileSystemFactory) and which type provider names the files (SetTypeProvider).
//
// The members live in files by topic: ReportView.cpp (settings, tables, Clear/Reset/BuildView,
// the header click), ReportRow.cpp (the row builder and its computations), ExecuteScan.cpp (the
// dispatch, the failure policy and the scan's file-system object), ScanFolder.cpp (the everything
// walk), ScanFiltered.cpp and ScanDuplicates.cpp (the other walks), each a visitor of the one
// descent in FolderWalk.h, FolderReport.cpp and DriveReport.cpp, Navigation.cpp (DrillDown,
// GoUp), ReportFiles.cpp (SaveGridToFile, LoadFileToGrid), FileActions.cpp (DeleteSelectedFiles)
// and ScanHistoryRecording.cpp (the snapshot a scan records). Helpers that are not members: the
// column sort (ColumnSort.cpp), the report file's format and reading (ReportFile.cpp,
// ReportFileIo.cpp) and what a report row stands for (ReportRowPath.cpp).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <memory_resource>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/TypeProvider.h"
#include "reportview/core/ReportTable.h"
#include "reportview/core/ScanProgress.h"
#include "reportview/core/ScanThread.h"
#include "reportview/core/quillet_export.h"

namespace lattamer {
class CXmlElement;
}

namespace quillet {

class ScanHistory;
class SnapshotRecorder;
class ScanSink;
class SnapshotTaker;

// The enumerations published with the control (values as hosts pass them).
enum SearchTypes : std::int16_t {
    SearchForEverything = 0,
    SearchByType = 1,
    SearchByPctOfDrive = 2,
    SearchByFileSize = 3,
    SearchByDate = 4,
    SearchForDuplicates = 5,
};
enum DateSearchTypes : std::int16_t { CreatedDate = 0, LastAccessedDate = 1, LastModified = 2 };
enum DateSearchParams : std::int16_t { LastMonths = 0, LastDays = 1, BetweenDates = 2 };
enum ClusterSizeParams : std::int32_t {
    c512b = 512,
    c2k = 2048,
    c4k = 4096,
    c8k = 8192,
    c16k = 16384,
    c32k = 32768,
};

// How a scan gets its file-system access object; called once at the start of every scan.
using FileSystemFactory = std::function<std::unique_ptr<platform::FileSystem>()>;

// One file or folder for the row builder, as a walk found it. Facts a walk has already read are
// passed along so the row builder does not read them again.
struct ReportItem {
    bool isFolder = false;
    std::string name;
    // The short (8.3) name the file system keeps, for "Alt Name"; empty: the name stands in.
    std::string shortName;
    std::string parentPath;
    platform::FolderId folder = 0;             // folder rows: the folder in the access object
    std::optional<double> size;                // file rows: the size, when known
    std::optional<platform::ItemFacts> facts;  // times and attributes, when known
    // The folder the walk is in, whose total is the row's whole: the walk has not finished it,
    // so the row's share is filled in when the walk leaves it (FillShares).
    std::optional<platform::FolderId> parentFolder;
};

// What the walks add up during one scan, started from zero in one place (ReportView::BeginWalk).
struct ScanTotals {
    // The subtree of the top-level folder being walked, for its row (the everything walk).
    std::int32_t m_lBranchFolders = 0;
    std::int32_t m_lBranchFiles = 0;
    double m_dblBranchAllocated = 0;
    // The whole tree below the scanned folder (the everything walk), or the files listed (the
    // filtered walks count their files here too).
    std::int32_t m_lFolderCount = 0;
    std::int32_t m_lFileCount = 0;
    double m_dblTreeAllocated = 0;
    // The files the filtered walks listed.
    double m_dblMatchedSize = 0;
    double m_dblMatchedAllocated = 0;
    // The everything report's total size, as its folder table shows it.
    double m_dblTreeSize = 0;
    // Bytes deleted from the report (Delete) below each folder, by its path.
    std::unordered_map<std::string, double> m_deletedBelow;
};

class QUILLET_EXPORT ReportView {
  public:
    ReportView();
    ~ReportView();
    ReportView(const ReportView&) = delete;
    ReportView& operator=(const ReportView&) = delete;

    // --- search settings: each setter stores its value as given; a scan reads them. The 16-bit
    // settings raise error 6 (overflow) for values outside -32768..32767 and keep their value. ---
    std::int16_t FileSearchType() const noexcept { return m_nFileSearchType; }
    void FileSearchType(std::int64_t value);
    const std::string& FileExtension() const noexcept { return m_szFileExtension; }
    void FileExtension(std::string value) { m_szFileExtension = std::move(value); }
    double FileSize() const noexcept { return m_dblFileSize; }
    void FileSize(double value) noexcept { m_dblFileSize = value; }
    bool FileSizeGreaterThan() const noexcept { return m_bFileSizeGreaterThan; }
    void FileSizeGreaterThan(bool value) noexcept { m_bFileSizeGreaterThan = value; }
    platform::DateTime FromFileDate() const noexcept { return m_dtFromFileDate; }
    void FromFileDate(platform::DateTime value) noexcept { m_dtFromFileDate = value; }
    platform::DateTime ToFileDate() const noexcept { return m_dtToFileDate; }
    void ToFileDate(platform::DateTime value) noexcept { m_dtToFileDate = value; }
    std::int16_t FileDateType() const noexcept { return m_nFileDateType; }
    void FileDateType(std::int64_t value);
    std::int16_t FileDateParam() const noexcept { return m_nFileDateParam; }
    void FileDateParam(std::int64_t value);
    std::int16_t FileDateValue() const noexcept { return m_nFileDateValue; }
    void FileDateValue(std::int64_t value);
    double FileSizePercent() const noexcept { return m_dblFileSizePercent; }
    void FileSizePercent(double value) noexcept { m_dblFileSizePercent = value; }
    std::int32_t ClusterSize() const noexcept { return m_lClusterSize; }
    void ClusterSize(std::int32_t value) noexcept { m_lClusterSize = value; }
    // Allocated space as the file system stores it (each file's st_blocks x 512, hard links
    // once) instead of the rounding to whole clusters of ClusterSize: a folder's allocated space
    // is then what du counts for its files. False at first.
    bool AllocationAsStored() const noexcept { return m_bAllocationAsStored; }
    void AllocationAsStored(bool value) noexcept { m_bAllocationAsStored = value; }
    // The cancel request: any thread may set it while a scan runs (the window's Cancel, a host's
    // own thread); the scan's thread reads it in the walks and the access object's poll.
    bool CancelScan() const noexcept { return m_bCancelScan.load(); }
    void CancelScan(bool value) noexcept { m_bCancelScan.store(value); }
    bool RescanRequired() const noexcept { return m_bRescanRequired; }
    void RescanRequired(bool value) noexcept { m_bRescanRequired = value; }

    // --- scan scope (platform/ScanScope.h), read by every search ---
    // Stay on the file system of the scanned folder, as du -x (off at first).
    bool OneFileSystem() const noexcept { return m_oScope.oneFileSystem; }
    void OneFileSystem(bool value) noexcept { m_oScope.oneFileSystem = value; }
    // Name patterns whose files and folders are neither listed nor counted (none at first).
    // Raises error 5 (invalid procedure call) naming the first unusable pattern and why, and
    // keeps the patterns it had.
    const std::vector<std::string>& ExcludePatterns() const noexcept { return m_oScope.excluded; }
    void ExcludePatterns(std::vector<std::string> patterns);

    // --- progress of the scan in progress, or of the last one (ScanProgress.h) ---
    // Readable from any thread while the scan runs.
    const ScanProgress& Progress() const noexcept { return m_oProgress; }

    // --- the tables and what the panels show ---
    ReportTable& ReportList() noexcept { return m_lvFiles; }
    const ReportTable& ReportList() const noexcept { return m_lvFiles; }
    ReportTable& lvReport() noexcept { return m_lvReport; }
    const ReportTable& lvReport() const noexcept { return m_lvReport; }
    ReportTable& lvFolderReport() noexcept { return m_lvFolderReport; }
    const ReportTable& lvFolderReport() const noexcept { return m_lvFolderReport; }
    const std::string& lblStatus() const noexcept { return m_szStatus; }
    const std::string& lblDrive() const noexcept { return m_szDriveCaption; }
    const std::string& lblFolder() const noexcept { return m_szFolderCaption; }
    // The status panel covers the report while it is shown: during a scan, after a cancelled or
    // failed one, and after Reset.
    bool StatusPanelVisible() const noexcept { return m_bStatusVisible; }
    bool DriveReportVisible() const noexcept { return m_bDriveReportVisible; }
    // The items whose large icons the drive and folder icon boxes show ("" before any report).
    const std::string& DriveIconPath() const noexcept { return m_szDriveIconPath; }
    const std::string& FolderIconPath() const noexcept { return m_szFolderIconPath; }

    // How the report on screen came to be and when: a scan (the time it began; drill-down and Go
    // Up are scans too), or a load of a report file (the time of the load: report files keep no
    // time of their own). Nothing after Clear, before any report.
    enum class ReportOrigin { None, Scanned, Loaded };
    ReportOrigin Origin() const noexcept { return m_eOrigin; }
    platform::DateTime OriginTime() const noexcept { return m_dtOrigin; }

    // --- methods ---
    // Removes every row of the three tables and forgets the report's origin; captions, counters
    // and settings stay.
    void Clear();
    // Empties the status text and shows the status panel over the report (rows stay).
    void Reset();
    // Creates the columns of the three tables and the report table's sort settings. Once.
    void BuildView();
    // Hides the drive panel when it is shown, shows it when hidden.
    void ToggleDriveReport() noexcept { m_bDriveReportVisible = !m_bDriveReportVisible; }
    // Fills the report for the folder `p_szPath`, and returns once the scan has ended. The scan
    // runs on a thread of its own (ScanThread.h) while this thread lets the host process its
    // events (DoEventsNow, every EventInterval() ms, while that thread stands at a safe point). A
    // call made while a scan is running (from the host's event processing) is ignored.
    void ExecuteScan(const std::string& p_szPath);
    // Writes the report on screen to a report file (ReportFiles.cpp). The file is replaced only
    // once the new one is complete; errors are raised to the caller.
    void SaveGridToFile(const std::string& p_szFileName) const;
    // Replaces the report on screen by the one in a report file and sets RescanRequired. The file
    // is read and checked whole first: when it fails, the error is raised and the report on
    // screen stays as it was. A call made while a scan is running is ignored.
    void LoadFileToGrid(const std::string& p_szFileName);
    // A click on the header of report column `column` (1 Name .. 14 Attributes) of `table`; a
    // host passes ReportList(). Reverses the table's one sort direction and orders the rows by
    // the column's values (ColumnSort.h).
    void SortByColumn(ReportTable& table, int column);
    // Navigation (Navigation.cpp). Each step rescans with the search settings as they stand; no
    // history is kept. Both are ignored while a scan is running.
    // DrillDown: scans the folder row named `Item` (exact, case-sensitive) below the folder the
    // report shows. Refused with a message while RescanRequired is set; a file row or a name no
    // row has scans nothing.
    void DrillDown(const std::string& Item);
    // GoUp: scans the parent of the folder that holds the first row. Going up to the drive root
    // "/" asks first; at the root itself, or without rows, nothing happens.
    void GoUp();
    // Lists the folder the report shows again with the everything walk (after rows were dragged
    // out of the report, which may have moved them): the report table is refilled and placed by
    // its sort settings; the drive and folder tables stay. Ignored while a scan is running.
    void ScanCurrentFolder();
    // The file actions' Delete on the report table's selected rows, in table order. A row whose
    // "Attributes" hold "Hid", "Sys", "Ali" or "Vol" is refused with a message each; the paths of
    // the others ("Parent" + "/" + name) go to `deleteFiles` in one call, also when there are
    // none (the host confirms once and moves them to its trash). Afterwards the selected rows
    // whose files are gone leave the table; rows of a loaded report (without a key) stay.
    // Returns the paths handed over. Ignored (nothing handed over) while a scan is running.
    std::vector<std::string> DeleteSelectedFiles(
        const std::function<void(const std::vector<std::string>&)>& deleteFiles);
    // The folder the report shows (a drill-down appends to it; the printed report's title names
    // it) and the path of the last scan.
    const std::string& CurrentPath() const noexcept { return m_szCurrentPath; }
    const std::string& RootPath() const noexcept { return m_szRootPath; }

    // --- host seams ---
    void SetFileSystemFactory(FileSystemFactory factory);
    const FileSystemFactory& GetFileSystemFactory() const noexcept { return m_fileSystemFactory; }
    void SetTypeProvider(std::shared_ptr<platform::TypeProvider> provider);
    bool IsScanning() const noexcept { return m_bScanning; }
    // The error that ended the last scan early, if one did (the scan itself never raises).
    const std::optional<platform::Error>& LastScanError() const noexcept { return m_oScanError; }
    // The folders the last scan could not read (path and the system's reason), in the order the
    // walk met them. Each counted as empty: the totals and shares hold what could be read. Empty
    // after a load or a scan that read everything.
    const std::vector<platform::UnreadableFolder>& UnreadableFolders() const noexcept {
        return m_oUnreadableFolders;
    }

    // --- scan history ---
    // Where completed everything scans record a snapshot of the whole tree (none at first: no
    // snapshot is taken). A snapshot that cannot be recorded never fails the scan. Set between
    // scans: the scan's thread writes its snapshot while the host's events go on.
    void History(std::shared_ptr<ScanHistory> history);
    // Receivers of the tree each everything scan walks (ScanSink.h), in the order added, after the
    // scan history's snapshot. The control does not own them; add and remove them between scans.
    void AddScanSink(ScanSink* sink);
    void RemoveScanSink(ScanSink* sink);
    const std::shared_ptr<ScanHistory>& History() const noexcept { return m_history; }
    // The snapshot file the last scan recorded, "" when it recorded none.
    const std::string& LastSnapshot() const noexcept { return m_szLastSnapshot; }
    // Why the last everything scan recorded no snapshot although a history was set.
    const std::optional<std::string>& LastHistoryError() const noexcept { return m_oHistoryError; }

    // --- computations shared by every walk ---
    // Bytes that a file of `size` bytes occupies in whole clusters of `clusterSize` bytes.
    static double AllocatedSize(double size, std::int32_t clusterSize);
    // Lost space: allocated less size, never below 0 (a sparse or compressed file stores less
    // than its size; nothing of it is lost).
    static double LostSpace(double allocated, double size) {
        return allocated > size ? allocated - size : 0;
    }
    // What the drive table's "Cluster size: " row reads for these settings: "as stored" when
    // AllocationAsStored is on, else ClusterSizeLabel.
    static std::string ClusterText(std::int32_t clusterSize, bool asStored);
    // `part` as a percentage of `whole`, two decimals (ties to even), never below 0.0001. Raises
    // error 11 (division by zero) when `whole` is 0 and `part` is above 0.
    static double PercentOf(double part, double whole);
    // The words of an attribute word: "Normal", or "Directory Read-Only ..." each with a blank.
    static std::string AttributeText(std::uint16_t attributes);
    // "Removable Drive", "Fixed Drive", ... for a drive type code.
    static std::string DriveTypeName(std::int16_t code);
    // ".5 KB", "2 KB", ... for the six cluster sizes; "" for any other value.
    static std::string ClusterSizeLabel(std::int32_t clusterSize);
    // The date `months` calendar months before `date` (its time of day dropped), keeping the day
    // of the month, or the target month's last day where it has no such day.
    static platform::DateTime MonthsBefore(platform::DateTime date, int months);

  private:
    friend struct ReportViewTestAccess;

    // A safe point of the scan's thread, between two entries of a walk: when the thread that waits
    // for the scan asks for it, the scan stands still here while that thread tells the table views
    // of the settled rows and lets the host process its events (ScanThread.h). Nothing on any
    // other thread, and outside a scan.
    void YieldToHost() { m_scanThread.SafePoint(); }
    // What ExecuteScan and ScanCurrentFolder run on the scan's thread.
    void ScanBody(const std::string& path);
    void ScanSteps(const std::string& path);
    void RescanBody();
    // Ends the scan's other threads: the read-ahead's workers and the snapshot recorder's.
    void StopScanThreads() noexcept;
    // At a pause of the scan: the views learn of the rows that will not change any more (the
    // report table's rows up to the first one still waiting for its share, or being built).
    void PublishSettledRows();
    // The everything walk (ScanFolder.cpp); every walk goes through FolderWalk.h with a visitor
    // of its own.
    void ScanFolder(const std::string& path);
    struct EverythingVisitor;
    // A new access object and empty totals and caches for the walk about to start.
    void BeginWalk();
    // Whether this scan has allocated space to show: as stored, or with a cluster size above 0
    // (0 or less leaves Allocated and Lost empty).
    bool HasAllocation() const noexcept { return m_bAllocationAsStored || m_lClusterSize > 0; }
    // The bytes a file of `size` bytes whose blocks hold `stored` bytes (kStoredUnknown where
    // not known) is allocated (HasAllocation only): as stored, its stored bytes; else whole
    // clusters for its size, or for its stored bytes when it stores fewer (sparse, holes).
    double FileAllocated(double size, double stored) const;
    // Whether a cancel has come; if so the status says `cancelText`.
    bool NoticeCancel(const std::string& cancelText);
    // What a report row counts in the folder table: bytes, allocated bytes, folders and files.
    struct RowFigures {
        bool folder = false;
        double size = 0;
        double allocated = 0;
        std::int64_t folders = 0;  // a folder row counts itself too
        std::int64_t files = 0;
    };
    RowFigures FiguresOfRow(std::size_t row) const;
    // A file by its device and inode.
    struct LinkedFile {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        bool operator==(const LinkedFile&) const = default;
    };
    struct LinkedFileHash {
        std::size_t operator()(const LinkedFile& file) const noexcept {
            return std::hash<std::uint64_t>()(file.inode * 0x9E3779B97F4A7C15ULL ^ file.device);
        }
    };
    // Notes file `index` of `folder` (in the folder at `parentPath`) when it is a further name of
    // a hard-linked file, one that adds no bytes to the totals.
    void NoteFurtherName(platform::FileSystem& fs, platform::FolderId folder, std::size_t index,
                         const std::string& parentPath);
    // The file that the file row `row` names, where the scan's kind of access object tells it;
    // `listed` keeps the files of the folders listed for it, by folder path and name.
    using LinkedFilesByFolder =
        std::unordered_map<std::string, std::unordered_map<std::string, LinkedFile>>;
    std::optional<LinkedFile> LinkedFileOfRow(std::size_t row, LinkedFilesByFolder& listed);
    // After a Delete: the folder table, the totals and the rows' shares without what `gone`
    // counted; `removed` the paths and bytes of the rows that went.
    void FollowDeletedRows(const RowFigures& gone,
                           const std::vector<std::pair<std::string, double>>& removed);
    // The folder and drive tables at the end of a scan.
    void BuildFolderReport(const std::string& path, std::string_view kind);
    void BuildDriveReport();
    // Appends one row for a file or folder found by a walk.
    void AddReportRow(const ReportItem& item);
    // Fills the share cells of the rows whose whole is the total of `folder`, which the walk has
    // now finished (they are the last ones waiting); FillAllShares fills every one still waiting.
    void FillShares(platform::FolderId folder);
    void FillAllShares();
    bool IsScanCancelled() const noexcept { return m_bCancelScan.load(); }
    // Runs the walk that FileSearchType asks for; returns the result kind ("Folder" or "File").
    std::string RunSearch();
    // The walk, then the folder and drive tables, each step only when no cancel came.
    void RunScanSteps();
    // The filtered searches (ScanFiltered.cpp): one shared walk over the files that match a name
    // pattern, each search with its own test, totals and cancel text.
    enum class FileTest { Type, Size, PctOfDrive, Date, Duplicate };
    void ScanByType(const std::string& path);
    void ScanBySize(const std::string& path);
    void ScanByPctOfDrive(const std::string& path);
    void ScanByDate(const std::string& path);
    void SetDateRange();
    void WalkMatchingFiles(const std::string& path, FileTest test, const std::string& cancelText);
    struct MatchingFilesVisitor;
    // The duplicate search (ScanDuplicates.cpp): count every file name, keep those seen twice or
    // more, then list the files that bear them.
    void CountFileNames(const std::string& path);
    void CountNames(const std::string& path);  // the counting walk itself
    struct NameCountVisitor;
    void DropUniqueNames();
    void ScanDuplicates(const std::string& path);
    // A new access object for a scan, from the factory.
    void NewFileSystem();
    // Type description and icon position of a file, asked once per extension and scan.
    const std::pair<std::string, int>& FileType(std::string_view name);
    int FolderIcon();
    // Tells the user that the drive holding the scanned folder does not answer.
    void ReportDriveNotReady();

    // Search settings.
    std::int16_t m_nFileSearchType = SearchForEverything;
    std::string m_szFileExtension;
    double m_dblFileSize = 0;
    bool m_bFileSizeGreaterThan = false;
    platform::DateTime m_dtFromFileDate = 0;
    platform::DateTime m_dtToFileDate = 0;
    std::int16_t m_nFileDateType = CreatedDate;
    std::int16_t m_nFileDateParam = LastMonths;
    std::int16_t m_nFileDateValue = 0;
    double m_dblFileSizePercent = 0;
    std::int32_t m_lClusterSize = c512b;
    bool m_bAllocationAsStored = false;
    std::atomic<bool> m_bCancelScan{false};
    bool m_bRescanRequired = false;
    ReportOrigin m_eOrigin = ReportOrigin::None;
    platform::DateTime m_dtOrigin = 0;

    // Scan state.
    std::string m_szRootPath;
    std::string m_szCurrentPath;
    std::unique_ptr<platform::FileSystem> m_oFileSystem;
    std::unordered_map<std::string, std::int32_t> m_oNameCounts;  // the duplicate search's
    // The same counts while a duplicate search runs, keyed by views of the names the access
    // object keeps (no copy per file), their entries taken from one growing block of memory
    // (no allocation per name); emptied, and the memory given back, before that object goes.
    std::pmr::monotonic_buffer_resource m_nameViewMemory;
    // The further names of hard-linked files that the walk met (names that added no bytes, as
    // the first name met holds them), by the file's device and inode, in walk order; and each such
    // name's file. After a Delete a file's bytes stay in the totals while one of its names remains.
    std::unordered_map<LinkedFile, std::vector<std::string>, LinkedFileHash> m_furtherNames;
    std::unordered_map<std::string, LinkedFile> m_furtherNameFiles;
    std::pmr::unordered_map<std::string_view, std::int32_t> m_nameViews{&m_nameViewMemory};
    ScanTotals m_oTotals;
    platform::ScanScope m_oScope;
    ScanProgress m_oProgress;
    bool m_bScanning = false;
    std::optional<platform::Error> m_oScanError;
    std::vector<platform::UnreadableFolder> m_oUnreadableFolders;

    // The scan history (ScanHistoryRecording.cpp): the snapshot being taken by the everything
    // walk, what the last scan recorded or why it did not.
    void StartSnapshot(platform::FolderId root);
    void FinishSnapshot();
    std::shared_ptr<ScanHistory> m_history;
    std::unique_ptr<SnapshotRecorder> m_recorder;
    std::unique_ptr<SnapshotTaker> m_taker;
    std::vector<ScanSink*> m_sinks;
    bool m_bFeedSinks = false;  // the running walk is ExecuteScan's everything walk
    class FeedingSinks;
    std::string m_szLastSnapshot;
    std::optional<std::string> m_oHistoryError;

    // Tables, captions, panels.
    ReportTable m_lvFiles;
    ReportTable m_lvReport;
    ReportTable m_lvFolderReport;
    std::string m_szStatus;
    // The status text of the running search when it is cancelled: the steps after the walk write
    // it when a cancel comes after the walk's last check.
    std::string m_szSearchCancelText;
    std::string m_szDriveCaption;
    std::string m_szFolderCaption;
    std::string m_szDriveIconPath;
    std::string m_szFolderIconPath;
    bool m_bStatusVisible = true;
    bool m_bDriveReportVisible = true;

    // Seams and per-scan caches.
    FileSystemFactory m_fileSystemFactory;
    std::shared_ptr<platform::TypeProvider> m_typeProvider;
    std::unordered_map<std::string, std::pair<std::string, int>> m_fileTypes;
    std::optional<int> m_folderIcon;
    // Rows of the walk in progress whose share of their folder waits for the folder's total.
    struct PendingShare {
        std::size_t row;
        double size;
        platform::FolderId folder;
    };
    std::vector<PendingShare> m_pendingShares;
    // AddReportRow is filling the report table's last row: the access object's poll may pause the
    // scan before its last cell is set.
    bool m_bRowOpen = false;
    // The scan's thread and its pauses for the host.
    ScanThread m_scanThread;
    // The row builder's buffers, kept from row to row: the row's path, its key, one cell's text.
    std::string m_rowPath;
    std::string m_rowKey;
    std::string m_cellText;
    platform::GeneralDateWriter m_dateWriter;
    // The row's numbers, each column by its own writer (each keeps its last number's text).
    platform::NumberWriter m_sizeWriter{"###,##0 KB"};
    platform::NumberWriter m_allocatedWriter{"###,##0 KB"};
    platform::NumberWriter m_lostWriter{"###,##0.00 KB"};
    platform::NumberWriter m_shareWriter{"##0.00"};

    // The root element of the last loaded report file, kept until the next load.
    std::shared_ptr<lattamer::CXmlElement> m_oReportRoot;
};

}  // namespace quillet
