/*
 * Lists a folder's recorded snapshots, and wraps a scan so that it can be recorded or compared
 * with an older state. For a scan, the ScanRecording is built first and decides where the snapshot
 * goes. The scan then records into what History() gives, and Finish() reads the result from the
 * view. The object has to live until Finish() has returned, because its destructor deletes the
 * temporary folder that may hold the new snapshot. A compare target is classed once, as snapshot
 * or saved report, and Finish() relies on that choice.
 */
#include "cli/HistoryCommands.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

#include "cli/HistoryOutput.h"
#include "cli/ReportPrinter.h"
#include "platform/Error.h"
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

}  // namespace

int ListHistory(const ScanOptions& options, std::ostream& out, std::ostream& err) {
    quillet::ScanHistory history;
    const std::vector<quillet::SnapshotInfo> snapshots = history.List(options.folder);
    PrintSnapshotList(out, snapshots, options.format, options.human);
    // Skipped entries go to `err`, so the list on `out` stays parseable, and they leave the status
    // at 0.
    for (const quillet::SkippedSnapshot& skipped : history.Skipped()) {
        err << "dunmere-scan: skipped " << VisibleText(skipped.file) << ": "
            << VisibleText(skipped.reason) << '\n';
    }
    return 0;
}

// The options are kept by reference, so the caller's object must outlive this one.
ScanRecording::ScanRecording(const ScanOptions& options) : m_options(options) {
    if (!options.compareFile.empty()) {
        m_compareSnapshot = LooksLikeSnapshot(options.compareFile);
        if (m_compareSnapshot) {
            // Reads the header a second time, outside the catch in LooksLikeSnapshot, so that the
            // error swallowed there reaches the caller.
            quillet::ReadSnapshotHeader(options.compareFile);  // its error, before the scan
        }
    }
    // --history wins over the temporary folder: with a snapshot to compare as well, the one
    // snapshot in the user's history serves both purposes.
    if (options.history) {
        m_history = std::make_shared<quillet::ScanHistory>();
    } else if (m_compareSnapshot) {
        // The scan's own snapshot is needed for the comparison only.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "dunmere-compare-XXXXXX").string();
        // mkdtemp overwrites the XXXXXX in place, so `pattern` holds the real folder name
        // afterwards.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw platform::Error(platform::errnum::kPathFileAccess, "dunmere-scan",
                                  "cannot make a temporary folder for the comparison");
        }
        // Set only once the folder exists; an empty name tells the destructor that there is
        // nothing to delete.
        m_temporaryFolder = pattern;
        m_history = std::make_shared<quillet::ScanHistory>(m_temporaryFolder);
    }
}

ScanRecording::~ScanRecording() {
    if (!m_temporaryFolder.empty()) {
        std::error_code error;
        // The error_code form reports a failed removal in `error`, which is ignored, instead of
        // throwing from a destructor.
        std::filesystem::remove_all(m_temporaryFolder, error);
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
    std::vector<quillet::PathChange> changes;
    // The comparison hands over changes one by one; they are collected because PrintChanges needs
    // them all to sort.
    auto keep = [&](const quillet::PathChange& change) { changes.push_back(change); };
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
            quillet::SnapshotReader older(m_options.compareFile);
            // The roots are compared as text. This works because options.folder is already
            // absolute and without trailing separators.
            if (older.Header().root != m_options.folder) {
                err << "dunmere-scan: " << VisibleText(m_options.compareFile)
                    << " is a snapshot of " << VisibleText(older.Header().root) << ", not of "
                    << VisibleText(m_options.folder) << '\n';
                return 1;
            }
            quillet::SnapshotReader newer(view.LastSnapshot());
            totals = quillet::CompareSnapshots(older, newer, keep);
        } else {
            // A saved report is loaded into a view of its own, so the rows of the scan stay intact
            // as the newer side.
            quillet::ReportView saved;
            saved.BuildView();
            saved.LoadFileToGrid(m_options.compareFile);
            totals = quillet::CompareReportRows(saved.ReportList(), view.ReportList(), keep);
        }
    } catch (const platform::Error& error) {
        err << platform::FormatError(error) << '\n';
        return 1;
    }
    PrintChanges(out, std::move(changes), totals, m_options.format, m_options.human,
                 m_options.depth);
    return 0;
}

}  // namespace dunmere::cli
