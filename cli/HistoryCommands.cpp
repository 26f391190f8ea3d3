#include "cli/HistoryCommands.h"

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "cli/HistoryOutput.h"
#include "cli/ReportPrinter.h"
#include "platform/BinaryFiles.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/System.h"
#include "reportview/core/ExchangeFiles.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/SnapshotCompare.h"

namespace dunmere::cli {

namespace {

// Whether `file` starts as a snapshot does (a report file starts with "<").
bool LooksLikeSnapshot(const std::string& file) {
    try {
        // The header is read just to see whether it raises; its contents are dropped here.
        quillet::ReadSnapshotHeader(file);
        return true;
    } catch (const platform::Error& error) {
        // A snapshot from a newer version or a damaged one is still meant as a snapshot: its
        // error is worth more than a report file's.
        const std::string& words = error.Description();
        // Both tests must hold for a failed read to count as a snapshot: the format error number,
        // and a text without "not a snapshot". A failure with another number makes the file count
        // as a saved report.
        return words.find("not a snapshot") == std::string::npos &&
               error.Number() == platform::errnum::kInvalidFileFormat;
    }
}

// Whether `file` is an ncdu/gdu JSON export or a QDirStat cache file (a file that cannot be read
// is none: its own reading says why).
bool IsExchangeFile(const std::string& file) {
    try {
        return quillet::DetectExchangeFormat(file) != quillet::ExchangeFormat::None;
    } catch (const platform::Error&) {
        return false;
    }
}

// The first Parent cell of `table` that is no absolute path (empty, relative): a row that lies
// in no folder a scan has, whatever folder the other rows lie in.
std::optional<std::string> StrayParent(const quillet::ReportTable& table) {
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        const std::string_view parent = table.Cell(row, quillet::kParentColumn);
        if (platform::RootLength(parent) == 0) {
            return std::string(parent);
        }
    }
    return std::nullopt;
}

// The folder every row of `table` lies in or below (the folder of the rows' Parent cells
// together, each an absolute path: StrayParent); "" without rows.
std::string ReportFolder(const quillet::ReportTable& table) {
    std::string common;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        std::string_view parent = table.Cell(row, quillet::kParentColumn);
        parent = platform::WithoutTrailingSeparatorsView(parent);
        if (row == 0) {
            common = parent;
            continue;
        }
        // The longest start of both that ends where a name does.
        std::size_t shared = 0;
        while (shared < common.size() && shared < parent.size() &&
               common[shared] == parent[shared]) {
            ++shared;
        }
        const bool whole = (shared == common.size() || platform::IsPathSeparator(common[shared])) &&
                           (shared == parent.size() || platform::IsPathSeparator(parent[shared]));
        if (!whole) {
            std::size_t separator = shared == 0 ? 0 : shared - 1;
            while (separator > 0 && !platform::IsPathSeparator(common[separator])) {
                --separator;
            }
            shared = separator;
        }
        // Nothing in common but the drive: its root ("/", "C:\").
        const std::size_t root = platform::RootLength(common);
        common.resize(shared < root && root > 0 ? root : shared);
    }
    return common;
}

// Whether `path` is `folder` or lies below it.
bool InOrBelow(const std::string& path, const std::string& folder) {
    if (path == folder) {
        return true;
    }
    const std::string start =
        platform::IsRootPath(folder) ? folder : folder + platform::PathSeparator();
    return path.compare(0, start.size(), start) == 0;
}

constexpr std::string_view kCompareFolderStart = "dunmere-compare-";

// Removes the comparison folders in `temporary` that an earlier run left behind when it was ended
// at once (SIGKILL, a second Ctrl-C): this user's own folders, never a link, whose run is over.
// A name says the process that made it ("dunmere-compare-<pid>-..."); a name without one, from an
// earlier version, is taken as over when it is older than an hour.
void RemoveEndedCompareFolders(const std::filesystem::path& temporary) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(temporary, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = platform::Utf8FromPath(it->path().filename());
        if (name.compare(0, kCompareFolderStart.size(), kCompareFolderStart) != 0) {
            continue;
        }
        const std::optional<std::int64_t> modified = platform::ModifiedTime(it->path());
        if (!modified || !platform::IsOwnFolder(it->path())) {
            continue;
        }
        const std::string rest = name.substr(kCompareFolderStart.size());
        const std::size_t dash = rest.find('-');
        bool ended = false;
        if (dash != std::string::npos && dash > 0 && rest.find_first_not_of("0123456789") == dash) {
            const unsigned long long pid = std::strtoull(rest.c_str(), nullptr, 10);
            ended = pid > 0 && platform::ProcessHasEnded(pid);
        } else {
            ended = std::time(nullptr) - *modified > 3600;
        }
        if (ended) {
            std::error_code ignored;
            fs::remove_all(it->path(), ignored);
        }
    }
}

}  // namespace

int ListHistory(const ScanOptions& options, std::ostream& out, std::ostream& err) {
    quillet::ScanHistory history;
    std::vector<quillet::SnapshotInfo> snapshots = history.List(options.folder);
    std::vector<quillet::SkippedSnapshot> skipped = history.Skipped();
    // The history's list reads headers only; a snapshot damaged past its header, or cut short,
    // would be listed and then refused by the comparison it was chosen for.
    std::erase_if(snapshots, [&](const quillet::SnapshotInfo& info) {
        try {
            quillet::VerifySnapshot(info.file);
            return false;
        } catch (const platform::Error& error) {
            skipped.push_back({info.file, error.Description()});
            return true;
        }
    });
    if (history.FolderError()) {
        err << "dunmere-scan: " << VisibleText(*history.FolderError()) << '\n';
        return 1;
    }
    PrintSnapshotList(out, snapshots, options.format, options.human);
    for (const quillet::SkippedSnapshot& file : skipped) {
        err << "dunmere-scan: skipped " << VisibleText(file.file) << ": "
            << VisibleText(file.reason) << '\n';
    }
    return 0;
}

// The folder for the comparison's own snapshots, removed by its owner.
std::string ScanRecording::MakeTemporaryFolder() {
    if (!m_temporaryFolder.empty()) {
        return m_temporaryFolder;
    }
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    RemoveEndedCompareFolders(temporary);
    std::filesystem::path folder;
    try {
        folder = platform::MakeUniqueFolder(
            temporary,
            std::string(kCompareFolderStart) + std::to_string(platform::CurrentProcessId()) + "-");
    } catch (const platform::Error&) {
        throw platform::Error(platform::errnum::kPathFileAccess, "dunmere-scan",
                              "cannot make a temporary folder for the comparison");
    }
    m_temporaryFolder = platform::Utf8FromPath(folder);
    return m_temporaryFolder;
}

void ScanRecording::SnapshotOfExport() {
    const std::shared_ptr<const quillet::LoadedTree> tree =
        quillet::LoadExchangeFile(m_options.compareFile);
    const std::string folder = platform::BuildPath(MakeTemporaryFolder(), "export");
    platform::MakeFolders(folder);
    quillet::ReportView view;
    view.BuildView();
    view.ClusterSize(m_options.clusterSize);
    view.AllocationAsStored(m_options.allocationAsStored);
    view.ExcludePatterns(m_options.excluded);
    view.OneFileSystem(m_options.oneFileSystem);
    view.SetFileSystemFactory(quillet::LoadedTreeFactory(tree));
    view.History(std::make_shared<quillet::ScanHistory>(folder));
    view.ExecuteScan(std::string(tree->RootPath()));
    if (view.LastScanError()) {
        throw *view.LastScanError();
    }
    if (view.LastSnapshot().empty()) {
        throw CompareRefusal(
            VisibleText(m_options.compareFile) + " cannot be compared" +
            (view.LastHistoryError() ? ": " + *view.LastHistoryError() : std::string()));
    }
    m_olderSnapshot = view.LastSnapshot();
}

ScanRecording::ScanRecording(const ScanOptions& options) : m_options(options) {
    if (!options.compareFile.empty() && IsExchangeFile(options.compareFile)) {
        // An export (of this folder elsewhere, or earlier) is compared as a snapshot taken of
        // its tree: path by path below the two top folders, whatever their own paths.
        m_fromExport = true;
        m_compareSnapshot = true;
        SnapshotOfExport();
    } else if (!options.compareFile.empty()) {
        m_compareSnapshot = LooksLikeSnapshot(options.compareFile);
        m_olderSnapshot = options.compareFile;
        // Its error, and a folder other than the one to scan, before the scan.
        std::string of;
        bool refused = false;
        if (m_compareSnapshot) {
            of = quillet::ReadSnapshotHeader(options.compareFile).root;
            refused = of != options.folder;
        } else {
            m_saved = std::make_unique<quillet::ReportView>();
            m_saved->BuildView();
            m_saved->LoadFileToGrid(options.compareFile);
            if (const std::optional<std::string> stray = StrayParent(m_saved->ReportList())) {
                throw CompareRefusal(VisibleText(options.compareFile) + " is no report of " +
                                     VisibleText(options.folder) + ": a row's Parent cell, \"" +
                                     VisibleText(*stray) + "\", is no absolute path");
            }
            // The folder of the report's rows (none without rows: everything is new). The rows
            // of an everything scan lie in the scanned folder; a search's lie below it.
            of = ReportFolder(m_saved->ReportList());
            refused = !of.empty() && (options.searchType == quillet::SearchForEverything
                                          ? of != options.folder
                                          : !InOrBelow(of, options.folder));
        }
        if (refused) {
            throw CompareRefusal(VisibleText(options.compareFile) +
                                 (m_compareSnapshot ? " is a snapshot of " : " is a report of ") +
                                 VisibleText(of) + ", not of " + VisibleText(options.folder));
        }
    }
    if (options.history) {
        m_history = std::make_shared<quillet::ScanHistory>();
    } else if (m_compareSnapshot) {
        // The scan's own snapshot is needed for the comparison only.
        const std::string folder = platform::BuildPath(MakeTemporaryFolder(), "scan");
        platform::MakeFolders(folder);
        m_history = std::make_shared<quillet::ScanHistory>(folder);
    }
}

ScanRecording::~ScanRecording() {
    RemoveTemporaryFolder();
}

void ScanRecording::RemoveTemporaryFolder() noexcept {
    if (!m_temporaryFolder.empty()) {
        std::error_code error;
        std::filesystem::remove_all(platform::PathFromUtf8(m_temporaryFolder), error);
        m_temporaryFolder.clear();
    }
}

void ScanRecording::CancelCheck(std::function<bool()> cancelled) {
    m_cancelled = std::move(cancelled);
    if (m_history) {
        m_history->CancelCheck(m_cancelled);
    }
}

void ScanRecording::SayRecordedAfterCancel(const quillet::ReportView& view,
                                           std::ostream& err) const {
    // With --compare too: the snapshot is in the history, the comparison is what was cancelled.
    if (m_options.history && !view.LastSnapshot().empty()) {
        err << "dunmere-scan: the scan was cancelled after its snapshot was recorded in "
            << VisibleText(view.LastSnapshot()) << '\n';
    }
}

std::optional<int> ScanRecording::Finish(const quillet::ReportView& view, std::ostream& out,
                                         std::ostream& err) {
    if (m_options.history && m_options.compareFile.empty()) {
        if (view.LastSnapshot().empty()) {
            if (view.LastHistoryError()) {
                err << "dunmere-scan: no snapshot recorded: "
                    << VisibleText(*view.LastHistoryError()) << '\n';
                return std::nullopt;  // the report is printed; the status says it failed
            }
        } else if (!m_options.quiet) {
            err << "dunmere-scan: snapshot recorded in " << VisibleText(view.LastSnapshot())
                << '\n';
        }
        return std::nullopt;
    }
    if (m_options.compareFile.empty()) {
        return std::nullopt;
    }
    // Only the changes to print are kept, and beyond a budget in a scratch file: a comparison
    // where every file moved lists millions.
    quillet::SortedChanges changes;
    auto keep = [&](const quillet::PathChange& change) {
        if (m_options.depth == 0 || quillet::PathDepth(change.path) <= m_options.depth) {
            changes.Add(change);
        }
    };
    quillet::CompareTotals totals;
    try {
        if (m_compareSnapshot) {
            if (view.LastSnapshot().empty()) {
                err << "dunmere-scan: the scan took no snapshot to compare"
                    << (view.LastHistoryError() ? ": " + VisibleText(*view.LastHistoryError())
                                                : std::string())
                    << '\n';
                return 1;
            }
            quillet::SnapshotReader older(m_olderSnapshot);
            if (!m_fromExport && older.Header().root != m_options.folder) {
                err << "dunmere-scan: " << VisibleText(m_options.compareFile)
                    << " is a snapshot of " << VisibleText(older.Header().root) << ", not of "
                    << VisibleText(m_options.folder) << '\n';
                return 1;
            }
            quillet::SnapshotReader newer(view.LastSnapshot());
            // Open, the scan's own snapshot needs no name: nothing stays behind should the
            // program be ended during the comparison.
            RemoveTemporaryFolder();
            quillet::CompareOptions compare;
            compare.cancelled = m_cancelled;
            totals = quillet::CompareSnapshots(older, newer, keep, compare);
        } else {
            totals = quillet::CompareReportRows(m_saved->ReportList(), view.ReportList(), keep);
            if (totals.invalidSizes > 0) {
                err << "dunmere-scan: " << totals.invalidSizes
                    << (totals.invalidSizes == 1 ? " row" : " rows") << " of "
                    << VisibleText(m_options.compareFile)
                    << (totals.invalidSizes == 1 ? " has" : " have")
                    << " a Size cell that is no size; counted as 0\n";
            }
        }
        PrintChanges(out, changes, totals, m_options.format, m_options.human);
    } catch (const platform::Error& error) {
        err << platform::FormatError(error) << '\n';
        if (error.Number() == platform::errnum::kUserInterrupt) {
            SayRecordedAfterCancel(view, err);
            return 130;
        }
        return 1;
    }
    return 0;
}

}  // namespace dunmere::cli
