#include "reportview/core/SnapshotCompare.h"

#include <algorithm>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportRowPath.h"
#include "reportview/core/ReportTable.h"
#include "reportview/core/SizeDisplay.h"

namespace quillet {

namespace {

std::string Join(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (!path.empty()) {
        path.push_back('/');
    }
    path += name;
    return path;
}

struct InodeKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const InodeKey&) const = default;
};

struct InodeKeyHash {
    std::size_t operator()(const InodeKey& key) const noexcept {
        return std::hash<std::uint64_t>()(key.inode * 0x9E3779B97F4A7C15ull ^ key.device);
    }
};

// An item seen on one side only (or a file whose inode changed under the same path), kept until
// the end so that the two sides of a move meet.
struct Loose {
    std::string path;
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    InodeKey key;
    std::optional<std::size_t> partner;  // a replacement: the other side at the same path
    bool paired = false;                 // matched as a move
};

// Whether an item gone from one path and one come to another are the same one moved. The inode
// alone is not enough: a file system gives the inode of a deleted file to the next file made. A
// rename keeps the modified time (of a folder too) and a file's size, so those must match: a file
// moved and changed in the same week shows as removed and new.
bool SameItem(const Loose& removed, const Loose& added) {
    return removed.kind == added.kind && removed.path != added.path &&
           removed.modified == added.modified &&
           (added.kind == EntryKind::Folder || removed.size == added.size);
}

class Comparison {
  public:
    explicit Comparison(const ChangeSink& sink) : m_sink(sink) {}

    void OnlyOld(const std::string& folder, const SnapshotEntry& entry) {
        Keep(m_removed, m_removedByInode, Join(folder, entry.name), entry);
    }
    void OnlyNew(const std::string& folder, const SnapshotEntry& entry) {
        Keep(m_added, m_addedByInode, Join(folder, entry.name), entry);
    }
    void Both(const std::string& folder, const SnapshotEntry& older, const SnapshotEntry& newer) {
        if (older.kind != newer.kind) {
            OnlyOld(folder, older);
            OnlyNew(folder, newer);
            return;
        }
        const bool sameItem = older.kind == EntryKind::Folder ||
                              (older.inode == newer.inode && older.device == newer.device) ||
                              older.inode == 0 || newer.inode == 0;
        if (!sameItem) {
            // Another file under the same name: replaced, unless one side moved.
            const std::size_t removed =
                Keep(m_removed, m_removedByInode, Join(folder, older.name), older);
            const std::size_t added =
                Keep(m_added, m_addedByInode, Join(folder, newer.name), newer);
            m_removed[removed].partner = added;
            m_added[added].partner = removed;
            return;
        }
        if (older.size == newer.size) {
            return;
        }
        PathChange change{older.size < newer.size ? ChangeKind::Grown : ChangeKind::Shrunk,
                          newer.kind,
                          Join(folder, newer.name),
                          {},
                          older.size,
                          newer.size};
        if (newer.kind != EntryKind::Folder && newer.inode != 0 &&
            (older.size == 0) != (newer.size == 0)) {
            // A file of several links is counted under the first name the walk meets: a new or
            // removed name may take the count from this one. Held until the end to find out.
            m_shifted.push_back({std::move(change), {newer.device, newer.inode}});
            return;
        }
        Emit(change);
    }

    // Pairs the loose items of the same inode as moves, then hands on what is left.
    void Finish() {
        // A count that went over to a new name of the same file (or came back from a name
        // removed) is no change of this name, and the other name brings or takes no bytes.
        for (Shifted& shifted : m_shifted) {
            const bool lostCount = shifted.change.newSize == 0;
            auto& byInode = lostCount ? m_addedByInode : m_removedByInode;
            auto& list = lostCount ? m_added : m_removed;
            const std::uint64_t count = lostCount ? shifted.change.oldSize : shifted.change.newSize;
            const auto range = byInode.equal_range(shifted.key);
            for (auto it = range.first; it != range.second; ++it) {
                Loose& other = list[it->second];
                if (other.size == count && other.kind == shifted.change.entryKind) {
                    other.size = 0;
                    shifted.absorbed = true;
                    break;
                }
            }
            if (!shifted.absorbed) {
                Emit(shifted.change);
            }
        }
        for (Loose& added : m_added) {
            if (added.key.inode == 0) {
                continue;
            }
            const auto range = m_removedByInode.equal_range(added.key);
            for (auto it = range.first; it != range.second; ++it) {
                Loose& removed = m_removed[it->second];
                if (!removed.paired && SameItem(removed, added)) {
                    removed.paired = added.paired = true;
                    Emit({ChangeKind::Moved, added.kind, added.path, removed.path, removed.size,
                          added.size});
                    break;
                }
            }
        }
        for (Loose& added : m_added) {
            if (added.paired) {
                continue;
            }
            if (added.partner && !m_removed[*added.partner].paired) {
                const Loose& old = m_removed[*added.partner];
                m_removed[*added.partner].paired = true;
                Emit({ChangeKind::Replaced, added.kind, added.path, {}, old.size, added.size});
            } else {
                Emit({ChangeKind::Added, added.kind, added.path, {}, 0, added.size});
            }
        }
        for (const Loose& removed : m_removed) {
            if (!removed.paired) {
                Emit({ChangeKind::Removed, removed.kind, removed.path, {}, removed.size, 0});
            }
        }
    }

    std::uint64_t Changes() const { return m_changes; }

  private:
    std::size_t Keep(std::vector<Loose>& list,
                     std::unordered_multimap<InodeKey, std::size_t, InodeKeyHash>& byInode,
                     std::string path, const SnapshotEntry& entry) {
        Loose loose{std::move(path),
                    entry.kind,
                    entry.size,
                    entry.modified,
                    {entry.device, entry.inode},
                    {},
                    false};
        if (entry.inode != 0) {
            byInode.emplace(loose.key, list.size());
        }
        list.push_back(std::move(loose));
        return list.size() - 1;
    }
    void Emit(const PathChange& change) {
        ++m_changes;
        m_sink(change);
    }

    struct Shifted {
        PathChange change;
        InodeKey key;
        bool absorbed = false;
    };

    const ChangeSink& m_sink;
    std::vector<Shifted> m_shifted;
    std::vector<Loose> m_removed;
    std::vector<Loose> m_added;
    std::unordered_multimap<InodeKey, std::size_t, InodeKeyHash> m_removedByInode;
    std::unordered_multimap<InodeKey, std::size_t, InodeKeyHash> m_addedByInode;
    std::uint64_t m_changes = 0;
};

}  // namespace

std::string_view ChangeKindText(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::Added:
            return "new";
        case ChangeKind::Removed:
            return "removed";
        case ChangeKind::Grown:
            return "grown";
        case ChangeKind::Shrunk:
            return "shrunk";
        case ChangeKind::Moved:
            return "moved";
        case ChangeKind::Replaced:
            return "replaced";
    }
    return "";
}

std::size_t PathDepth(std::string_view path) {
    if (path.empty()) {
        return 0;
    }
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '/')) + 1;
}

CompareTotals CompareSnapshots(SnapshotReader& older, SnapshotReader& newer,
                               const ChangeSink& sink) {
    Comparison comparison(sink);
    SnapshotFolder a;
    SnapshotFolder b;
    bool hasA = older.NextFolder(a);
    bool hasB = newer.NextFolder(b);
    while (hasA || hasB) {
        if (hasA && (!hasB || SnapshotPathLess(a.path, b.path))) {
            for (const SnapshotEntry& entry : a.entries) {
                comparison.OnlyOld(a.path, entry);
            }
            hasA = older.NextFolder(a);
        } else if (hasB && (!hasA || SnapshotPathLess(b.path, a.path))) {
            for (const SnapshotEntry& entry : b.entries) {
                comparison.OnlyNew(b.path, entry);
            }
            hasB = newer.NextFolder(b);
        } else {
            // The same folder: its entries side by side, by name.
            std::size_t i = 0;
            std::size_t j = 0;
            while (i < a.entries.size() || j < b.entries.size()) {
                if (j == b.entries.size() ||
                    (i < a.entries.size() &&
                     SnapshotNameLess(a.entries[i].name, b.entries[j].name))) {
                    comparison.OnlyOld(a.path, a.entries[i++]);
                } else if (i == a.entries.size() ||
                           SnapshotNameLess(b.entries[j].name, a.entries[i].name)) {
                    comparison.OnlyNew(b.path, b.entries[j++]);
                } else {
                    comparison.Both(a.path, a.entries[i++], b.entries[j++]);
                }
            }
            hasA = older.NextFolder(a);
            hasB = newer.NextFolder(b);
        }
    }
    comparison.Finish();
    return {older.Header().totalSize, newer.Header().totalSize, comparison.Changes()};
}

CompareTotals CompareReportRows(const ReportTable& older, const ReportTable& newer,
                                const ChangeSink& sink) {
    struct Row {
        std::uint64_t size = 0;
        EntryKind kind = EntryKind::File;
    };
    CompareTotals totals;
    auto rowsOf = [&](const ReportTable& table, std::uint64_t& total) {
        std::map<std::string, Row> rows;
        for (std::size_t row = 0; row < table.RowCount(); ++row) {
            const std::string_view cell = table.Cell(row, kSizeColumn);
            const std::optional<double> bytes = SizeCellBytes(cell);
            // 2^63 is the first double beyond the largest size: the bound is exact.
            constexpr double kBeyond = 9223372036854775808.0;
            std::uint64_t size = 0;
            if (cell.empty()) {
                // No size shown: nothing to count.
            } else if (!bytes || !(*bytes >= 0 && *bytes < kBeyond) ||
                static_cast<std::uint64_t>(*bytes) > kSnapshotLargestSize - total) {
                ++totals.invalidSizes;
            } else {
                size = static_cast<std::uint64_t>(*bytes);
            }
            Row value{size, IsFolderRow(table, row) ? EntryKind::Folder : EntryKind::File};
            total += value.size;
            rows[Join(table.Cell(row, kParentColumn), table.Cell(row, kNameColumn))] = value;
        }
        return rows;
    };
    const std::map<std::string, Row> before = rowsOf(older, totals.oldTotal);
    const std::map<std::string, Row> after = rowsOf(newer, totals.newTotal);
    auto emit = [&](const PathChange& change) {
        ++totals.changes;
        sink(change);
    };
    for (const auto& [path, row] : after) {
        const auto old = before.find(path);
        if (old == before.end()) {
            emit({ChangeKind::Added, row.kind, path, {}, 0, row.size});
        } else if (old->second.size != row.size) {
            emit({old->second.size < row.size ? ChangeKind::Grown : ChangeKind::Shrunk,
                  row.kind,
                  path,
                  {},
                  old->second.size,
                  row.size});
        }
    }
    for (const auto& [path, row] : before) {
        if (after.find(path) == after.end()) {
            emit({ChangeKind::Removed, row.kind, path, {}, row.size, 0});
        }
    }
    return totals;
}

}  // namespace quillet
