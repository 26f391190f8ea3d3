#include "reportview/core/SnapshotCompare.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "platform/BinaryFiles.h"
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
    bool added = false;  // seen on the new side (else on the old)
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    InodeKey key;
    std::uint64_t number = 0;            // in the order kept
    std::uint64_t partner = kNoPartner;  // a replacement: the other side at the same path
    std::uint64_t partnerSize = 0;       // its size
    static constexpr std::uint64_t kNoPartner = UINT64_MAX;
};

// Whether an item gone from one path and one come to another are the same one moved. The inode
// alone is not enough: a file system gives the inode of a deleted file to the next file made. A
// rename keeps the modified time (of a folder too) and a file's size, so those must match: a file
// moved and changed in the same week shows as removed and new. (Items of one inode under the
// same path on both sides are of different kinds: Both() met them.)
bool SameItem(const Loose& removed, const Loose& added) {
    return removed.kind == added.kind && removed.modified == added.modified &&
           (added.kind == EntryKind::Folder || removed.size == added.size);
}

void PutFixed(std::string& out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

std::uint64_t GetFixed(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

constexpr std::size_t kLooseFixed = 7 * 8 + 2;

void EncodeLoose(std::string& out, const Loose& item) {
    for (std::uint64_t value : {item.number, item.size, static_cast<std::uint64_t>(item.modified),
                                item.key.device, item.key.inode, item.partner, item.partnerSize}) {
        PutFixed(out, value);
    }
    out.push_back(static_cast<char>(item.kind));
    out.push_back(item.added ? 1 : 0);
    PutFixed(out, item.path.size());
    out += item.path;
}

// Decodes the item at `at`, moving `at` past it.
void DecodeLoose(std::string_view bytes, std::size_t& at, Loose& item) {
    const char* p = bytes.data() + at;
    item.number = GetFixed(p);
    item.size = GetFixed(p + 8);
    item.modified = static_cast<std::int64_t>(GetFixed(p + 16));
    item.key = {GetFixed(p + 24), GetFixed(p + 32)};
    item.partner = GetFixed(p + 40);
    item.partnerSize = GetFixed(p + 48);
    item.kind = static_cast<EntryKind>(p[56]);
    item.added = p[57] != 0;
    const auto length = static_cast<std::size_t>(GetFixed(p + kLooseFixed));
    item.path.assign(p + kLooseFixed + 8, length);
    at += kLooseFixed + 8 + length;
}

// The loose items, encoded. While they take no more than the budget they lie in memory, in one
// part in the order kept; beyond it they are spread over parts by their inode, and the parts go
// to a scratch file (one without a name, gone with the comparison even after a crash) whenever
// they take the budget again. Items of one inode are in one part, in the order kept, so the parts
// are paired one at a time; memory holds the budget and one part.
class LooseStore {
  public:
    static constexpr std::size_t kSpreadParts = 64;

    LooseStore(std::size_t budget, std::string scratchFolder)
        : m_budget(budget), m_scratchFolder(std::move(scratchFolder)), m_parts(1) {}

    void Add(const Loose& item) {
        const std::size_t part = PartOf(item.key);
        const std::size_t before = m_parts[part].memory.size();
        EncodeLoose(m_parts[part].memory, item);
        m_memory += m_parts[part].memory.size() - before;
        ++m_count;
        if (m_memory > m_budget) {
            Spill();
        }
    }
    std::uint64_t Count() const noexcept { return m_count; }
    std::size_t Parts() const noexcept { return m_parts.size(); }
    std::size_t PartOf(const InodeKey& key) const {
        return m_parts.size() == 1 ? 0 : InodeKeyHash()(key) % m_parts.size();
    }

    // The items of part `part`, in the order kept.
    void Read(std::size_t part, std::vector<Loose>& items) {
        items.clear();
        std::string chunk;
        auto decode = [&](std::string_view bytes) {
            for (std::size_t at = 0; at < bytes.size();) {
                items.emplace_back();
                DecodeLoose(bytes, at, items.back());
            }
        };
        for (const auto& [offset, length] : m_parts[part].chunks) {
            m_scratch->ReadAt(offset, length, chunk);
            decode(chunk);
        }
        decode(m_parts[part].memory);
    }

  private:
    struct Part {
        std::string memory;
        std::vector<std::pair<std::uint64_t, std::size_t>> chunks;  // in the scratch file
    };

    void Spill() {
        if (m_parts.size() == 1) {
            // Spread what lies in the one part, then keep spreading.
            std::vector<Part> parts(kSpreadParts);
            const std::string bytes = std::move(m_parts[0].memory);
            Loose item;
            for (std::size_t at = 0; at < bytes.size();) {
                DecodeLoose(bytes, at, item);
                EncodeLoose(parts[InodeKeyHash()(item.key) % kSpreadParts].memory, item);
            }
            m_parts = std::move(parts);
            m_scratch = std::make_unique<platform::ScratchFile>(m_scratchFolder);
        }
        for (Part& part : m_parts) {
            if (!part.memory.empty()) {
                part.chunks.emplace_back(m_scratch->Append(part.memory), part.memory.size());
                part.memory.clear();
                part.memory.shrink_to_fit();
            }
        }
        m_memory = 0;
    }

    std::size_t m_budget;
    std::string m_scratchFolder;
    std::vector<Part> m_parts;
    std::unique_ptr<platform::ScratchFile> m_scratch;
    std::size_t m_memory = 0;
    std::uint64_t m_count = 0;
};

class Comparison {
  public:
    Comparison(const ChangeSink& sink, const CompareOptions& options)
        : m_sink(sink),
          m_store(options.memoryBudget, options.scratchFolder.empty()
                                            ? std::filesystem::temp_directory_path().string()
                                            : options.scratchFolder) {}

    void OnlyOld(const std::string& folder, const SnapshotEntry& entry) {
        Keep(false, Join(folder, entry.name), entry);
    }
    void OnlyNew(const std::string& folder, const SnapshotEntry& entry) {
        Keep(true, Join(folder, entry.name), entry);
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
            const std::uint64_t removed = m_store.Count();
            Keep(false, Join(folder, older.name), older, removed + 1, newer.size);
            Keep(true, Join(folder, newer.name), newer, removed, older.size);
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

    // Pairs the loose items of the same inode as moves, then hands on what is left: one part of
    // the store at a time, a pass for each step.
    void Finish(const std::function<void()>& step) {
        const std::uint64_t count = m_store.Count();
        m_paired.assign(count, false);
        m_zeroed.assign(count, false);
        std::vector<Loose> items;
        if (!m_shifted.empty()) {
            // A count that went over to a new name of the same file (or came back from a name
            // removed) is no change of this name, and the other name brings or takes no bytes.
            std::vector<std::vector<Shifted*>> byPart(m_store.Parts());
            for (Shifted& shifted : m_shifted) {
                byPart[m_store.PartOf(shifted.key)].push_back(&shifted);
            }
            for (std::size_t part = 0; part < byPart.size(); ++part) {
                if (byPart[part].empty()) {
                    continue;
                }
                m_store.Read(part, items);
                // The part's items by inode, each inode's in the order kept.
                std::vector<const Loose*> byKey;
                for (const Loose& item : items) {
                    step();
                    if (item.key.inode != 0) {
                        byKey.push_back(&item);
                    }
                }
                std::stable_sort(byKey.begin(), byKey.end(), KeyLess);
                for (Shifted* shifted : byPart[part]) {
                    step();
                    const bool lostCount = shifted->change.newSize == 0;
                    const std::uint64_t size =
                        lostCount ? shifted->change.oldSize : shifted->change.newSize;
                    Loose probe;
                    probe.key = shifted->key;
                    for (auto it = std::lower_bound(byKey.begin(), byKey.end(), &probe, KeyLess);
                         it != byKey.end() && (*it)->key == shifted->key; ++it) {
                        step();
                        const Loose& other = **it;
                        if (other.added == lostCount && !m_zeroed[other.number] &&
                            other.size == size && other.kind == shifted->change.entryKind) {
                            m_zeroed[other.number] = true;
                            shifted->absorbed = true;
                            break;
                        }
                    }
                }
            }
            for (const Shifted& shifted : m_shifted) {
                if (!shifted.absorbed) {
                    Emit(shifted.change);
                }
            }
        }
        // Moves: of each inode, the items removed in the order kept, the first alike taken.
        for (std::size_t part = 0; part < m_store.Parts(); ++part) {
            m_store.Read(part, items);
            std::vector<const Loose*> removed;
            for (Loose& item : items) {
                step();
                if (m_zeroed[item.number]) {
                    item.size = 0;
                }
                if (!item.added && item.key.inode != 0) {
                    removed.push_back(&item);
                }
            }
            std::stable_sort(removed.begin(), removed.end(), KeyLess);
            for (const Loose& added : items) {
                step();
                if (!added.added || added.key.inode == 0) {
                    continue;
                }
                auto it = std::lower_bound(removed.begin(), removed.end(), &added, KeyLess);
                for (; it != removed.end() && (*it)->key == added.key; ++it) {
                    const Loose& old = **it;
                    if (!m_paired[old.number] && SameItem(old, added)) {
                        m_paired[old.number] = m_paired[added.number] = true;
                        Emit({ChangeKind::Moved, added.kind, added.path, old.path, old.size,
                              added.size});
                        break;
                    }
                }
            }
        }
        // What is new or replaced, then what is gone.
        for (const bool added : {true, false}) {
            for (std::size_t part = 0; part < m_store.Parts(); ++part) {
                m_store.Read(part, items);
                for (const Loose& item : items) {
                    step();
                    if (item.added != added || m_paired[item.number]) {
                        continue;
                    }
                    const bool replaced =
                        item.partner != Loose::kNoPartner && !m_paired[item.partner];
                    const std::uint64_t size = m_zeroed[item.number] ? 0 : item.size;
                    if (added && replaced) {
                        const std::uint64_t old = m_zeroed[item.partner] ? 0 : item.partnerSize;
                        Emit({ChangeKind::Replaced, item.kind, item.path, {}, old, size});
                    } else if (added) {
                        Emit({ChangeKind::Added, item.kind, item.path, {}, 0, size});
                    } else if (!replaced) {
                        Emit({ChangeKind::Removed, item.kind, item.path, {}, size, 0});
                    }
                }
            }
        }
    }

    std::uint64_t Changes() const { return m_changes; }

  private:
    static bool KeyLess(const Loose* a, const Loose* b) {
        return std::tie(a->key.device, a->key.inode) < std::tie(b->key.device, b->key.inode);
    }
    void Keep(bool added, std::string path, const SnapshotEntry& entry,
              std::uint64_t partner = Loose::kNoPartner, std::uint64_t partnerSize = 0) {
        m_item.path = std::move(path);
        m_item.kind = entry.kind;
        m_item.added = added;
        m_item.size = entry.size;
        m_item.modified = entry.modified;
        m_item.key = {entry.device, entry.inode};
        m_item.number = m_store.Count();
        m_item.partner = partner;
        m_item.partnerSize = partnerSize;
        m_store.Add(m_item);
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
    LooseStore m_store;
    Loose m_item;  // its buffer serves every item kept
    std::vector<Shifted> m_shifted;
    std::vector<bool> m_paired;  // by number
    std::vector<bool> m_zeroed;  // a further name whose count went to another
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

CompareTotals CompareSnapshots(SnapshotReader& older, SnapshotReader& newer, const ChangeSink& sink,
                               const CompareOptions& options) {
    CompareTotals totals = CompareFolders(
        [&](SnapshotFolder& folder) { return older.NextFolder(folder); },
        [&](SnapshotFolder& folder) { return newer.NextFolder(folder); }, sink, options);
    totals.oldTotal = older.Header().totalSize;
    totals.newTotal = newer.Header().totalSize;
    return totals;
}

FolderSource SubtreeOf(SnapshotReader& reader, std::string subtree) {
    return [&reader, subtree = std::move(subtree)](SnapshotFolder& folder) {
        while (reader.NextFolder(folder)) {
            if (subtree.empty()) {
                return true;
            }
            if (folder.path == subtree) {
                folder.path.clear();
                return true;
            }
            if (folder.path.size() > subtree.size() && folder.path[subtree.size()] == '/' &&
                folder.path.compare(0, subtree.size(), subtree) == 0) {
                folder.path.erase(0, subtree.size() + 1);
                return true;
            }
        }
        return false;
    };
}

CompareTotals CompareFolders(const FolderSource& older, const FolderSource& newer,
                             const ChangeSink& sink, const CompareOptions& options) {
    Comparison comparison(sink, options);
    // The cancel is asked every so many steps (an entry, a folder, a loose item paired).
    std::uint32_t steps = 0;
    const std::function<void()> step = [&] {
        if (options.cancelled && (++steps & 255) == 0 && options.cancelled()) {
            throw platform::Error(platform::errnum::kUserInterrupt, "CompareSnapshots",
                                  "the comparison was cancelled");
        }
    };
    SnapshotFolder a;
    SnapshotFolder b;
    bool hasA = older(a);
    bool hasB = newer(b);
    while (hasA || hasB) {
        if (hasA && (!hasB || SnapshotPathLess(a.path, b.path))) {
            for (const SnapshotEntry& entry : a.entries) {
                step();
                comparison.OnlyOld(a.path, entry);
            }
            hasA = older(a);
        } else if (hasB && (!hasA || SnapshotPathLess(b.path, a.path))) {
            for (const SnapshotEntry& entry : b.entries) {
                step();
                comparison.OnlyNew(b.path, entry);
            }
            hasB = newer(b);
        } else {
            // The same folder: its entries side by side, by name.
            std::size_t i = 0;
            std::size_t j = 0;
            while (i < a.entries.size() || j < b.entries.size()) {
                step();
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
            hasA = older(a);
            hasB = newer(b);
        }
        step();
    }
    comparison.Finish(step);
    return {0, 0, comparison.Changes()};
}

namespace {

std::uint64_t ChangeSize(const PathChange& change) {
    return change.newSize > change.oldSize ? change.newSize - change.oldSize
                                           : change.oldSize - change.newSize;
}

constexpr std::size_t kChangeFixed = 2 + 4 * 8;

void EncodeChange(std::string& out, const PathChange& change) {
    out.push_back(static_cast<char>(change.kind));
    out.push_back(static_cast<char>(change.entryKind));
    for (std::uint64_t value :
         {change.oldSize, change.newSize, static_cast<std::uint64_t>(change.path.size()),
          static_cast<std::uint64_t>(change.fromPath.size())}) {
        PutFixed(out, value);
    }
    out += change.path;
    out += change.fromPath;
}

// A sorted run of the scratch file read from its start, a piece at a time.
class RunReader {
  public:
    RunReader(const platform::ScratchFile& file, std::uint64_t offset, std::uint64_t length)
        : m_file(file), m_offset(offset), m_end(offset + length) {}

    bool Next(PathChange& change) {
        if (!Need(kChangeFixed)) {
            return false;
        }
        const char* p = m_bytes.data() + m_at;
        change.kind = static_cast<ChangeKind>(p[0]);
        change.entryKind = static_cast<EntryKind>(p[1]);
        change.oldSize = GetFixed(p + 2);
        change.newSize = GetFixed(p + 10);
        const auto pathLength = static_cast<std::size_t>(GetFixed(p + 18));
        const auto fromLength = static_cast<std::size_t>(GetFixed(p + 26));
        Need(kChangeFixed + pathLength + fromLength);
        p = m_bytes.data() + m_at + kChangeFixed;
        change.path.assign(p, pathLength);
        change.fromPath.assign(p + pathLength, fromLength);
        m_at += kChangeFixed + pathLength + fromLength;
        return true;
    }

  private:
    static constexpr std::size_t kPiece = std::size_t{256} << 10;

    bool Need(std::size_t count) {
        while (m_bytes.size() - m_at < count) {
            if (m_offset == m_end) {
                return false;
            }
            m_bytes.erase(0, m_at);
            m_at = 0;
            const auto piece = static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max(kPiece, count), m_end - m_offset));
            m_file.ReadAt(m_offset, piece, m_piece);
            m_offset += piece;
            m_bytes += m_piece;
        }
        return true;
    }

    const platform::ScratchFile& m_file;
    std::uint64_t m_offset;
    std::uint64_t m_end;
    std::string m_bytes;
    std::string m_piece;
    std::size_t m_at = 0;
};

}  // namespace

bool LargerChangeFirst(const PathChange& a, const PathChange& b) {
    const std::uint64_t x = ChangeSize(a);
    const std::uint64_t y = ChangeSize(b);
    return x != y ? x > y : a.path < b.path;
}

SortedChanges::SortedChanges(std::size_t memoryBudget, std::string scratchFolder)
    : m_budget(memoryBudget),
      m_scratchFolder(scratchFolder.empty() ? std::filesystem::temp_directory_path().string()
                                            : std::move(scratchFolder)) {}

SortedChanges::~SortedChanges() = default;

void SortedChanges::Add(PathChange change) {
    // What a change takes: itself and the texts beyond what fits within it.
    auto heap = [](const std::string& text) { return text.size() > 15 ? text.capacity() + 1 : 0; };
    m_memoryBytes += sizeof(PathChange) + heap(change.path) + heap(change.fromPath);
    m_memory.push_back(std::move(change));
    m_sorted = false;
    ++m_count;
    if (m_memoryBytes > m_budget) {
        Spill();
    }
}

void SortedChanges::Sort() {
    if (!m_sorted) {
        std::sort(m_memory.begin(), m_memory.end(), LargerChangeFirst);
        m_sorted = true;
    }
}

void SortedChanges::Spill() {
    Sort();
    if (!m_scratch) {
        m_scratch = std::make_unique<platform::ScratchFile>(m_scratchFolder);
    }
    Run run{m_scratch->Size(), 0};
    std::string bytes;
    for (const PathChange& change : m_memory) {
        EncodeChange(bytes, change);
        if (bytes.size() >= (std::size_t{1} << 20)) {
            m_scratch->Append(bytes);
            run.length += bytes.size();
            bytes.clear();
        }
    }
    m_scratch->Append(bytes);
    run.length += bytes.size();
    m_runs.push_back(run);
    m_memory.clear();
    m_memory.shrink_to_fit();
    m_memoryBytes = 0;
}

void SortedChanges::ForEach(const ChangeSink& use) {
    Sort();
    if (m_runs.empty()) {
        for (const PathChange& change : m_memory) {
            use(change);
        }
        return;
    }
    // The runs and what is in memory merged: the next change is the first of their heads.
    std::vector<RunReader> readers;
    readers.reserve(m_runs.size());
    for (const Run& run : m_runs) {
        readers.emplace_back(*m_scratch, run.offset, run.length);
    }
    std::vector<PathChange> heads(readers.size() + 1);
    std::vector<bool> live(heads.size(), false);
    std::size_t nextInMemory = 0;
    auto advance = [&](std::size_t source) {
        if (source < readers.size()) {
            live[source] = readers[source].Next(heads[source]);
        } else {
            live[source] = nextInMemory < m_memory.size();
            if (live[source]) {
                heads[source] = m_memory[nextInMemory++];
            }
        }
    };
    auto later = [&](std::size_t a, std::size_t b) {
        return LargerChangeFirst(heads[b], heads[a]);
    };
    std::vector<std::size_t> queue;
    for (std::size_t source = 0; source < heads.size(); ++source) {
        advance(source);
        if (live[source]) {
            queue.push_back(source);
        }
    }
    std::make_heap(queue.begin(), queue.end(), later);
    while (!queue.empty()) {
        std::pop_heap(queue.begin(), queue.end(), later);
        const std::size_t source = queue.back();
        use(heads[source]);
        advance(source);
        if (live[source]) {
            std::push_heap(queue.begin(), queue.end(), later);
        } else {
            queue.pop_back();
        }
    }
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
            // "/x/" is the folder "/x" too, "/" the top folder: a row is matched by the path
            // it names.
            std::string_view parent = table.Cell(row, kParentColumn);
            while (!parent.empty() && parent.back() == '/') {
                parent.remove_suffix(1);
            }
            const bool top = parent.empty() && !table.Cell(row, kParentColumn).empty();
            rows[top ? "/" + std::string(table.Cell(row, kNameColumn))
                     : Join(parent, table.Cell(row, kNameColumn))] = value;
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
