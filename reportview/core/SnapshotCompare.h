#pragma once
// What changed between two snapshots of the same folder, at every depth: items new, removed,
// grown, shrunk, moved (the same device and inode under another path, with its modified time, and
// a file its size, unchanged: inodes of deleted files are given to new ones) or replaced (another
// file under the same path), each with its old and new size.
//
// Both snapshots are read once, side by side in path order; memory holds one folder of each and
// the items that appeared or disappeared until the end (in memory up to a budget, in a scratch
// file beyond it), when those of the same inode are paired as moves. Sizes are the ones the totals
// count, folders their totals, so the changes add up: a folder's change is the sum of the changes
// of its direct entries, where an item moved away counts its old size in its old folder and an item
// moved in its new size in its new folder, and the scanned folder's change is the difference of the
// two totals. A file of several hard links counts under one name only (the first the walk met): a
// new link shows as new with no bytes.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reportview/core/Snapshot.h"
#include "reportview/core/quillet_export.h"

namespace platform {
class ScratchFile;
}  // namespace platform

namespace quillet {

class ReportTable;

enum class ChangeKind : std::uint8_t { Added, Removed, Grown, Shrunk, Moved, Replaced };

struct PathChange {
    ChangeKind kind = ChangeKind::Added;
    EntryKind entryKind = EntryKind::File;
    std::string path;      // relative to the scanned folder; for Removed the path it had
    std::string fromPath;  // Moved: the path it had before
    std::uint64_t oldSize = 0;
    std::uint64_t newSize = 0;
    std::int64_t Delta() const noexcept {
        return static_cast<std::int64_t>(newSize) - static_cast<std::int64_t>(oldSize);
    }
};

// "new", "removed", "grown", "shrunk", "moved", "replaced".
QUILLET_EXPORT std::string_view ChangeKindText(ChangeKind kind);

using ChangeSink = std::function<void(const PathChange&)>;

struct CompareTotals {
    std::uint64_t oldTotal = 0;  // of the scanned folder in each snapshot
    std::uint64_t newTotal = 0;
    std::uint64_t changes = 0;       // handed to the sink
    std::uint64_t invalidSizes = 0;  // report rows whose Size cell is no size (counted as 0)
};

// The memory a comparison gives the items seen on one side only; beyond it they go to a scratch
// file, so a comparison where every file moved stays within a few tens of megabytes.
struct CompareOptions {
    std::size_t memoryBudget = std::size_t{16} << 20;
    std::string scratchFolder;  // where the scratch file lies (a file without a name); "": TMPDIR
    // Asked every few hundred entries when given: true stops the comparison at once, raising the
    // error object 18 (user interrupt).
    std::function<bool()> cancelled;
};

// Reads both snapshots to their ends and hands every change to `sink`: grown and shrunk items in
// path order as they are met, then moves, then what is new or replaced and what is gone (each
// kind in the order met while the items seen on one side only fit in the memory budget, else in
// no order to rely on). Raises the readers' errors (a damaged snapshot) as they come, and the
// scratch file's.
QUILLET_EXPORT CompareTotals CompareSnapshots(SnapshotReader& older, SnapshotReader& newer,
                                              const ChangeSink& sink,
                                              const CompareOptions& options = {});

// Changes put largest first (by the size of the change, then by path) for printing: in memory up
// to a budget, beyond it in sorted runs in a scratch file (one without a name) that are merged as
// they are read back, so a million changes take a few tens of megabytes.
class QUILLET_EXPORT SortedChanges {
  public:
    explicit SortedChanges(std::size_t memoryBudget = std::size_t{32} << 20,
                           std::string scratchFolder = "");  // "": TMPDIR
    ~SortedChanges();
    SortedChanges(const SortedChanges&) = delete;
    SortedChanges& operator=(const SortedChanges&) = delete;

    void Add(PathChange change);
    std::uint64_t Count() const noexcept { return m_count; }
    // Hands every change to `use`, in order; may be called again.
    void ForEach(const ChangeSink& use);

  private:
    struct Run {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
    };
    void Sort();
    void Spill();

    std::size_t m_budget;
    std::string m_scratchFolder;
    std::vector<PathChange> m_memory;
    std::size_t m_memoryBytes = 0;
    bool m_sorted = true;
    std::unique_ptr<platform::ScratchFile> m_scratch;
    std::vector<Run> m_runs;
    std::uint64_t m_count = 0;
};

// Whether `a` comes before `b` in SortedChanges: the larger change first, then by path.
QUILLET_EXPORT bool LargerChangeFirst(const PathChange& a, const PathChange& b);

// The folders of one side of a comparison, in the snapshot's path order; false after the last.
using FolderSource = std::function<bool(SnapshotFolder&)>;

// The same comparison of any two sides (the totals left 0).
QUILLET_EXPORT CompareTotals CompareFolders(const FolderSource& older, const FolderSource& newer,
                                            const ChangeSink& sink,
                                            const CompareOptions& options = {});

// The folders of `reader` at and below `subtree` (relative, "" for all), their paths made
// relative to it: an older snapshot of a folder compared with a newer one of a folder below it.
// `reader` must outlive the source; it is read to its end, so damage is found as before.
QUILLET_EXPORT FolderSource SubtreeOf(SnapshotReader& reader, std::string subtree);

// One level of two reports (a saved report and the one on screen): rows matched by their Parent
// and Name cells, sizes read from their Size cells (KB, so to the kilobyte). An empty Size cell
// counts as 0; one that is not a KB text, or one of a size no file has (below 0, beyond a signed
// 64-bit number of bytes, or taking its report's total beyond that), counts as 0 and in
// `invalidSizes`.
QUILLET_EXPORT CompareTotals CompareReportRows(const ReportTable& older, const ReportTable& newer,
                                               const ChangeSink& sink);

// The depth of a relative path: 1 for an entry of the scanned folder, 2 one folder below ...
QUILLET_EXPORT std::size_t PathDepth(std::string_view path);

}  // namespace quillet
