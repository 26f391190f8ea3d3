/*
 * Collects the folders and files a scan reports and turns them into a compact, read-only tree.
 * TreeBuilder appends each entry to parallel arrays in walk order, keeps open folders on a stack
 * of frames and adds a folder's totals to its parent when it ends. A completed scan hands those
 * arrays over as a TreeWalk, which BuildTree reorders breadth first with each folder's children
 * largest first. Because siblings are then consecutive, a folder needs only its first child and a
 * count, found by its rank among the folders. Without runs the same ordering over an existing tree
 * to make a new one that lacks chosen entries.
 */
#include "treemap/Tree.h"

#include <algorithm>
#include <bit>
#include <numeric>

namespace treemap {

namespace {

// Marks an allocated size that does not fit the 32-bit array of 512-byte units; the real value is
// then in m_bigAllocated. Counts stored directly must stay below it.
constexpr std::uint32_t kBigAllocated = 0xFFFFFFFFu;
constexpr std::size_t kLongestName = 0x3FFF;  // two length bytes

// Stores a name behind its length: one byte below 0x80, otherwise two with the top bit of the
// first set. A name of 300 bytes (0x12C) gets 0x81 0x2C, which ReadName turns back into 1 x 256 +
// 44. Longer names are cut at kLongestName, since only 14 bits are left for the length.
void AppendName(std::string& arena, std::string_view name) {
    name = name.substr(0, std::min(name.size(), kLongestName));
    if (name.size() < 0x80) {
        arena.push_back(static_cast<char>(name.size()));
    } else {
        arena.push_back(static_cast<char>(0x80 | (name.size() >> 8)));
        arena.push_back(static_cast<char>(name.size() & 0xFF));
    }
    arena.append(name);
}

// The name at `pos` of the arena; `pos` moves past it.
std::string_view ReadName(const std::string& arena, std::size_t& pos) {
    // Without the cast a length byte of 0x80 or more could be read as a negative char.
    std::size_t length = static_cast<unsigned char>(arena[pos++]);
    if (length & 0x80) {
        length = ((length & 0x7F) << 8) | static_cast<unsigned char>(arena[pos++]);
    }
    // The view points into the arena, so it is good only until the arena next grows or is moved.
    const std::string_view name(arena.data() + pos, length);
    pos += length;
    return name;
}

// True for an empty text as well.
bool AllDigitsText(std::string_view text) {
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// The last part of a path as the walk names it.
std::string_view LastPart(std::string_view path) {
    // The last character is kept even if it is a slash, so "/" stays "/", while "/usr/lib/" gives
    // "lib".
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) {
        path.remove_suffix(1);
    }
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos || path.size() == 1 ? path : path.substr(slash + 1);
}

// The kinds of one tree's files: per KindKey, and per plain extension as the name has it (the
// common case, looked up without making a key). The resolver is asked once per key.
class KindCache {
  public:
    // The resolver is not owned and may be null; names without a known kind then stay Other.
    explicit KindCache(KindResolver* resolver) : m_resolver(resolver) {}
    FileKind KindFor(std::string_view name);

  private:
    // is_transparent here and std::equal_to<> in the map let find take a string_view, so a lookup
    // builds no std::string.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>()(text);
        }
    };
    KindResolver* m_resolver;
    std::unordered_map<std::string, FileKind> m_kinds;
    std::unordered_map<std::string, FileKind, TextHash, std::equal_to<>> m_extensionKinds;
    std::string m_key;
};

// Tries the extension as written, then the key, and only then works the kind out and remembers it.
// The first name seen with a key settles the kind for later names with that key, so names sharing
// a key must share a kind.
FileKind KindCache::KindFor(std::string_view name) {
    // A plain extension (no compression, not a version number after ".so"): its kind is the one
    // its key gives, remembered by the extension as it is written.
    const std::size_t dot = name.rfind('.');
    std::string_view extension;
    // A dot at the very start or end gives no extension: ".profile" and "name." go by their key
    // alone.
    if (dot != std::string_view::npos && dot > 0 && dot + 1 < name.size()) {
        extension = name.substr(dot + 1);
        const auto found = m_extensionKinds.find(extension);
        if (found != m_extensionKinds.end()) {
            return found->second;
        }
    }
    m_key = KindKey(name);
    // The key stands for the extension alone only if it has the same length, holds no dot and is
    // no compression extension. Otherwise the kind depends on more of the name and must not be
    // remembered by extension.
    const bool plain = !extension.empty() && m_key.size() == extension.size() &&
                       m_key.find('.') == std::string::npos && !IsCompressionExtension(m_key);
    const auto found = m_kinds.find(m_key);
    if (found != m_kinds.end()) {
        return found->second;
    }
    FileKind kind = KindOfName(name);
    // The resolver is asked only when the name itself says nothing. Its answer is stored even when
    // it is Other, so the same key does not ask again.
    if (kind == FileKind::Other && m_resolver != nullptr) {
        kind = m_resolver->KindOf(name);
    }
    m_kinds.emplace(m_key, kind);
    // Digits after the last dot may be a version number, whose kind comes from what stands before
    // it, so such names go through their key each time.
    if (plain && !AllDigitsText(extension)) {
        m_extensionKinds.emplace(std::string(extension), kind);
    }
    return kind;
}

}  // namespace

// Gives 0 for a tree without allocated sizes, whose array is empty. Otherwise the stored count is
// in units of 512 bytes: 8 means 4096.
std::uint64_t Tree::Allocated(EntryId entry) const {
    if (!m_hasAllocated) {
        return 0;
    }
    const std::uint32_t units = m_allocated[entry];
    if (units == kBigAllocated) {
        return m_bigAllocated.at(entry);
    }
    return std::uint64_t{units} * 512;
}

// Only every 64th name has its position stored; the names between are stepped over by their
// lengths. For entry 130 the start is block 2, entry 128, and two names are skipped. The cost is
// at most 63 skips.
std::string_view Tree::Name(EntryId entry) const {
    std::size_t pos = m_nameBlocks[entry >> 6];
    for (EntryId skip = entry & ~EntryId{63}; skip < entry; ++skip) {
        ReadName(m_names, pos);
    }
    return ReadName(m_names, pos);
}

// The number of folders before this entry, which is the folder's index in m_firstChild and
// m_childCount. It adds the count stored for the block to the folder bits below the entry's own:
// entry 70 takes block 1 and the lowest 6 bits. It serves as an index only when the entry is
// itself a folder.
std::size_t Tree::FolderRank(EntryId entry) const {
    const std::uint64_t below = (std::uint64_t{1} << (entry & 63)) - 1;
    return m_folderRanks[entry >> 6] +
           static_cast<std::size_t>(std::popcount(m_folderBits[entry >> 6] & below));
}

// An empty folder still gets a number here, the one the next entry placed would have, so check
// ChildCount before using it.
EntryId Tree::FirstChild(EntryId folder) const {
    return IsFolder(folder) ? m_firstChild[FolderRank(folder)] : kNoEntry;
}

std::uint32_t Tree::ChildCount(EntryId folder) const {
    return IsFolder(folder) ? m_childCount[FolderRank(folder)] : 0;
}

// Each entry of the big-size map is counted as a flat 32 bytes, an estimate; the names are not
// included.
std::size_t Tree::StructureBytes() const {
    return m_size.capacity() * 8 + m_allocated.capacity() * 4 + m_kind.capacity() +
           m_folderBits.capacity() * 8 + m_folderRanks.capacity() * 4 +
           m_firstChild.capacity() * 4 + m_childCount.capacity() * 4 + m_bigAllocated.size() * 32;
}

std::string PathOf(const Tree& tree, const std::vector<EntryId>& chain) {
    std::string path = tree.RootPath();
    // The chain's first entry is the root, already covered by the root path. A separator is added
    // only where none stands, so "/" and "usr" make "/usr".
    for (std::size_t i = 1; i < chain.size(); ++i) {
        if (path.empty() || (path.back() != '/' && path.back() != '\\')) {
            path.push_back('/');
        }
        path.append(tree.Name(chain[i]));
    }
    return path;
}

// Drops the walk in progress but keeps a finished one in m_done and the counts of the last scan.
// clear() keeps the vectors' capacity.
void TreeBuilder::Reset() {
    m_any = false;
    m_size.clear();
    m_allocated.clear();
    m_kind.clear();
    m_names.clear();
    m_records.clear();
    m_frames.clear();
}

void TreeBuilder::ScanStarted(std::string_view root) {
    Reset();
    // A new scan discards a finished walk that nobody has taken.
    m_done.reset();
    m_scanning = true;
    ++m_scansStarted;
    m_root.assign(root);
}

// The entry's number is its position in the parallel arrays, and names follow in the same order,
// so the four must grow together. m_kind holds only a mark at this stage; BuildTree decides the
// FileKind.
EntryId TreeBuilder::AddEntry(std::string_view name, std::uint64_t size, std::uint64_t allocated,
                              std::uint8_t mark) {
    const auto entry = static_cast<EntryId>(m_size.size());
    m_size.push_back(size);
    m_allocated.push_back(allocated);
    m_kind.push_back(mark);
    AppendName(m_names, name);
    return entry;
}

void TreeBuilder::EnterFolder(std::string_view path) {
    if (!m_scanning || m_size.size() >= kNoEntry - 1) {
        return;
    }
    if (m_frames.empty() && m_any) {
        return;  // a second root: not the walk's order
    }
    const bool root = !m_any;
    if (root) {
        // As much room as the scan before took: a rescan grows no array by copying.
        m_size.reserve(m_lastCount);
        m_allocated.reserve(m_lastCount);
        m_kind.reserve(m_lastCount);
        m_names.reserve(m_lastNames);
    }
    m_any = true;
    // Remembered so that SubFolderWalked can read this folder's name back from the arena.
    const std::size_t nameAt = m_names.size();
    const EntryId entry = AddEntry(root ? std::string_view(m_root) : LastPart(path), 0, 0, kPlain);
    const auto record = static_cast<std::uint32_t>(m_records.size());
    // The files start right after the folder's own entry and are found later by firstFile and a
    // count alone. They must therefore be added before the first subfolder is entered: a folder at
    // entry 5 with three files owns 6, 7 and 8.
    m_records.push_back({entry, static_cast<std::uint32_t>(m_size.size()), 0});
    if (!m_frames.empty()) {
        // Taken after the push_back above, which may move the records and would leave an earlier
        // reference dangling. Subfolders form a linked list in walk order, with lastSub making
        // each append a single step.
        FolderRecord& parent = m_records[m_frames.back().record];
        if (parent.lastSub == kNoEntry) {
            parent.firstSub = record;
        } else {
            m_records[parent.lastSub].nextSibling = record;
        }
        parent.lastSub = record;
    }
    const std::string_view name = LastPart(path);
    // Only the folder's own name counts, in exactly this case; a folder inside "bin" is judged
    // afresh by its own name.
    const bool programs = name == "bin" || name == "sbin" || name == "libexec";
    m_frames.push_back({record, programs, nameAt});
}

void TreeBuilder::AddFile(const quillet::ScanSinkFile& file) {
    if (m_frames.empty() || m_size.size() >= kNoEntry - 1) {
        return;
    }
    Frame& frame = m_frames.back();
    // The kind is the tree's to decide, after the scan: here only whether the folder is one of
    // programs.
    AddEntry(file.name, file.size, file.allocated, frame.programs ? kInPrograms : kPlain);
    // The file counts for its own folder only; EndFolder passes the sums on upwards.
    ++m_records[frame.record].fileCount;
    frame.size += file.size;
    frame.allocated += file.allocated;
}

// Writes the folder's totals over the zeros it was entered with and adds them to its parent. A
// folder with files of 10 and 20 and a subfolder of 5 ends with 35, as the subfolder ended first.
// The caller must make sure a frame is open.
void TreeBuilder::EndFolder() {
    const Frame frame = m_frames.back();
    m_frames.pop_back();
    const EntryId entry = m_records[frame.record].entry;
    m_size[entry] = frame.size;
    m_allocated[entry] = frame.allocated;
    if (!m_frames.empty()) {
        m_frames.back().size += frame.size;
        m_frames.back().allocated += frame.allocated;
    }
}

void TreeBuilder::LeaveFolder() {
    if (!m_frames.empty()) {
        EndFolder();
    }
}

void TreeBuilder::SubFolderWalked(std::string_view name, bool whole,
                                  const platform::FileIdentity& identity) {
    (void)identity;
    // A subfolder that ended early without being left (a cancel ends the whole scan, which keeps
    // no tree) keeps what it had; one that was never entered added nothing.
    if (whole || m_frames.size() < 2 || name.empty()) {
        // With fewer than two frames only the root can be open, and that is no subfolder.
        return;
    }
    const EntryId top = m_records[m_frames.back().record].entry;
    (void)top;
    std::size_t pos = m_frames.back().nameAt;
    // If the innermost open folder bears this name, it is taken to be the subfolder that was not
    // left, and is closed here.
    if (ReadName(m_names, pos) == name) {
        EndFolder();
    }
}

void TreeBuilder::ScanEnded(bool completed) {
    // A walk is kept only if the scan completed and each folder entered was left again; otherwise
    // some totals would not be filled in.
    const bool whole = m_scanning && completed && m_any && m_frames.empty();
    m_scanning = false;
    // Read before the moves below empty the arrays; EnterFolder reserves by these counts in the
    // next scan.
    m_lastCount = m_size.size();
    m_lastNames = m_names.size();
    if (whole) {
        auto walk = std::make_shared<TreeWalk>();
        walk->root = std::move(m_root);
        walk->size = std::move(m_size);
        walk->allocated = std::move(m_allocated);
        walk->kind = std::move(m_kind);
        walk->resolver = m_resolver;
        walk->names = std::move(m_names);
        walk->records = std::move(m_records);
        m_done = std::move(walk);
    }
    // Puts the moved-from arrays into a known empty state. The shrinking after it gives back the
    // memory of a walk that was not kept.
    Reset();
    m_size.shrink_to_fit();
    m_allocated.shrink_to_fit();
    m_kind.shrink_to_fit();
    m_names.shrink_to_fit();
    m_records.shrink_to_fit();
}

// Orders the entries breadth first, each folder's children largest first, into the tree's arrays.
std::shared_ptr<const Tree> BuildTree(const TreeWalk& walk) {
    // The walk must hold at least the root's record, which comes first.
    auto tree = std::make_shared<Tree>();
    const std::size_t count = walk.size.size();
    // Where each name lies: the walk keeps them in its order, one after the other.
    std::vector<std::uint32_t> nameAt(count);
    // Names vary in length, so one pass from the start is the way to find where each begins.
    for (std::size_t entry = 0, pos = 0; entry < count; ++entry) {
        nameAt[entry] = static_cast<std::uint32_t>(pos);
        ReadName(walk.names, pos);
    }
    tree->m_rootPath = walk.root;
    tree->m_size.reserve(count);
    tree->m_kind.reserve(count);
    // If no entry has an allocated size, the array is left out altogether and Allocated answers 0.
    tree->m_hasAllocated = std::any_of(walk.allocated.begin(), walk.allocated.end(),
                                       [](std::uint64_t a) { return a != 0; });
    if (tree->m_hasAllocated) {
        tree->m_allocated.reserve(count);
    }
    tree->m_folderBits.assign((count + 63) / 64, 0);
    tree->m_names.reserve(walk.names.size());
    tree->m_nameBlocks.reserve((count + 63) / 64);
    tree->m_firstChild.reserve(walk.records.size());
    tree->m_childCount.reserve(walk.records.size());

    // Where each walk entry's folder record is, for the children that are folders.
    std::vector<std::uint32_t> recordOf;
    std::vector<std::uint32_t> children;
    std::vector<std::uint32_t> queue;  // folder records in the tree's order
    queue.reserve(walk.records.size());
    KindCache kinds(walk.resolver);
    // Appends one entry to the tree in its final position. Name depends on the block start being
    // noted before the name of every 64th entry is added.
    const auto place = [&](std::uint32_t walkEntry, bool folder) {
        const auto entry = static_cast<EntryId>(tree->m_size.size());
        if ((entry & 63) == 0) {
            tree->m_nameBlocks.push_back(tree->m_names.size());
        }
        tree->m_size.push_back(walk.size[walkEntry]);
        std::size_t pos = nameAt[walkEntry];
        const std::string_view name = ReadName(walk.names, pos);
        FileKind kind = FileKind::Other;
        if (!folder) {
            kind = kinds.KindFor(name);
            // Lying in a programs folder counts only when neither the name nor the resolver gave a
            // kind.
            if (kind == FileKind::Other && walk.kind[walkEntry] == TreeBuilder::kInPrograms) {
                kind = FileKind::Programs;
            }
        }
        tree->m_kind.push_back(static_cast<std::uint8_t>(kind));
        if (tree->m_hasAllocated) {
            const std::uint64_t allocated = walk.allocated[walkEntry];
            // Whole units below the marker are stored directly, 4096 as 8; a size such as 1000
            // goes to the map under the entry's new number.
            if (allocated % 512 == 0 && allocated / 512 < kBigAllocated) {
                tree->m_allocated.push_back(static_cast<std::uint32_t>(allocated / 512));
            } else {
                tree->m_allocated.push_back(kBigAllocated);
                tree->m_bigAllocated.emplace(entry, allocated);
            }
        }
        AppendName(tree->m_names, name);
    };

    place(walk.records[0].entry, true);
    tree->m_folderBits[0] |= 1;
    queue.push_back(0);
    // Folder records are consecutive in walk order only by entering: the entry of each record is
    // known, so a child that is a folder is told apart by its record.
    for (std::size_t at = 0; at < queue.size(); ++at) {
        const TreeBuilder::FolderRecord& record = walk.records[queue[at]];
        children.clear();
        recordOf.clear();
        for (std::uint32_t i = 0; i < record.fileCount; ++i) {
            children.push_back(record.firstFile + i);
            recordOf.push_back(kNoEntry);
        }
        for (std::uint32_t sub = record.firstSub; sub != kNoEntry;
             sub = walk.records[sub].nextSibling) {
            children.push_back(walk.records[sub].entry);
            recordOf.push_back(sub);
        }
        // Positions are sorted rather than the children, so that children and recordOf stay in
        // step. Children of equal size keep their order, files before subfolders.
        std::vector<std::uint32_t> order(children.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            return walk.size[children[a]] > walk.size[children[b]];
        });
        // Folders leave the queue in the same order as they were numbered, so the index of this
        // push equals the folder's FolderRank. Changing either order would give folders the wrong
        // children.
        tree->m_firstChild.push_back(static_cast<std::uint32_t>(tree->m_size.size()));
        tree->m_childCount.push_back(static_cast<std::uint32_t>(children.size()));
        for (std::uint32_t i : order) {
            const auto entry = static_cast<EntryId>(tree->m_size.size());
            place(children[i], recordOf[i] != kNoEntry);
            if (recordOf[i] != kNoEntry) {
                // The folder bit and the place in the queue go together: each bit set needs one
                // pair of first child and count.
                tree->m_folderBits[entry >> 6] |= std::uint64_t{1} << (entry & 63);
                queue.push_back(recordOf[i]);
            } else {
                const auto kind = static_cast<std::size_t>(tree->m_kind.back());
                tree->m_kindSize[kind] += walk.size[children[i]];
                tree->m_kindAllocated[kind] += walk.allocated[children[i]];
            }
        }
    }
    tree->m_folderRanks.resize(tree->m_folderBits.size());
    // Each block gets the number of folders before it: blocks holding 3, 2 and 4 folders get 0, 3
    // and 5.
    std::uint32_t rank = 0;
    for (std::size_t block = 0; block < tree->m_folderBits.size(); ++block) {
        tree->m_folderRanks[block] = rank;
        rank += static_cast<std::uint32_t>(std::popcount(tree->m_folderBits[block]));
    }
    tree->m_names.shrink_to_fit();
    return tree;
}

std::shared_ptr<const Tree> TreeBuilder::Take() {
    // Null when there is no walk to take.
    const std::shared_ptr<TreeWalk> walk = TakeWalk();
    return walk ? BuildTree(*walk) : nullptr;
}

// Each chain runs from the root down to the entry to remove. The given tree is left as it is.
// `renumbered`, which may be null, receives the new number of each old entry, kNoEntry for those
// that are gone.
std::shared_ptr<const Tree> Without(const Tree& tree,
                                    const std::vector<std::vector<EntryId>>& chains,
                                    std::vector<EntryId>* renumbered) {
    const std::size_t count = tree.EntryCount();
    // What each entry loses: the removed entries all, their folders above what they held.
    std::unordered_map<EntryId, std::uint64_t> lessSize;
    std::unordered_map<EntryId, std::uint64_t> lessAllocated;
    std::vector<bool> removed(count, false);
    std::array<std::uint64_t, kKindCount> kindSize = tree.m_kindSize;
    std::array<std::uint64_t, kKindCount> kindAllocated = tree.m_kindAllocated;
    for (const std::vector<EntryId>& chain : chains) {
        // A chain of one entry is the root itself, which cannot be removed; an entry listed twice
        // is taken once.
        if (chain.size() < 2 || chain.back() >= count || removed[chain.back()]) {
            continue;
        }
        const EntryId gone = chain.back();
        // Already inside a removed folder: nothing more to take.
        bool inside = false;
        for (EntryId above : chain) {
            inside = inside || removed[above];
        }
        if (inside) {
            continue;
        }
        removed[gone] = true;
        const std::uint64_t size = tree.Size(gone);
        const std::uint64_t allocated = tree.Allocated(gone);
        for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
            lessSize[chain[i]] += size;
            lessAllocated[chain[i]] += allocated;
        }
        // The kinds of the files that go.
        std::vector<EntryId> pending{gone};
        // A list of its own instead of recursion, so the depth of the folder does not matter to
        // the call stack.
        while (!pending.empty()) {
            const EntryId entry = pending.back();
            pending.pop_back();
            if (tree.IsFolder(entry)) {
                for (std::uint32_t c = 0; c < tree.ChildCount(entry); ++c) {
                    pending.push_back(tree.FirstChild(entry) + c);
                }
            } else {
                const auto kind = static_cast<std::size_t>(tree.Kind(entry));
                kindSize[kind] -= tree.Size(entry);
                kindAllocated[kind] -= tree.Allocated(entry);
            }
        }
    }
    const auto sizeOf = [&](EntryId entry) {
        const auto less = lessSize.find(entry);
        return tree.Size(entry) - (less == lessSize.end() ? 0 : less->second);
    };
    const auto allocatedOf = [&](EntryId entry) {
        const auto less = lessAllocated.find(entry);
        return tree.Allocated(entry) - (less == lessAllocated.end() ? 0 : less->second);
    };

    auto out = std::make_shared<Tree>();
    out->m_rootPath = tree.m_rootPath;
    out->m_hasAllocated = tree.m_hasAllocated;
    out->m_kindSize = kindSize;
    out->m_kindAllocated = kindAllocated;
    // Sized for the old count, as the new one is not known yet; cut down once the entries are
    // placed.
    out->m_folderBits.assign((count + 63) / 64, 0);
    if (renumbered) {
        renumbered->assign(count, kNoEntry);
    }
    const auto place = [&](EntryId old) {
        const auto entry = static_cast<EntryId>(out->m_size.size());
        if ((entry & 63) == 0) {
            out->m_nameBlocks.push_back(out->m_names.size());
        }
        out->m_size.push_back(sizeOf(old));
        out->m_kind.push_back(tree.m_kind[old]);
        if (out->m_hasAllocated) {
            const std::uint64_t allocated = allocatedOf(old);
            if (allocated % 512 == 0 && allocated / 512 < kBigAllocated) {
                out->m_allocated.push_back(static_cast<std::uint32_t>(allocated / 512));
            } else {
                out->m_allocated.push_back(kBigAllocated);
                out->m_bigAllocated.emplace(entry, allocated);
            }
        }
        AppendName(out->m_names, tree.Name(old));
        if (tree.IsFolder(old)) {
            out->m_folderBits[entry >> 6] |= std::uint64_t{1} << (entry & 63);
        }
        if (renumbered) {
            (*renumbered)[old] = entry;
        }
        return entry;
    };
    // Breadth first again, as the builder orders them.
    std::vector<EntryId> queue{0};
    place(0);
    std::vector<EntryId> children;
    for (std::size_t at = 0; at < queue.size(); ++at) {
        const EntryId folder = queue[at];
        children.clear();
        for (std::uint32_t c = 0; c < tree.ChildCount(folder); ++c) {
            const EntryId child = tree.FirstChild(folder) + c;
            // A removed folder never reaches the queue, so what lies below it disappears without
            // being marked.
            if (!removed[child]) {
                children.push_back(child);
            }
        }
        // Sorted again because a folder that lost entries may fall behind its siblings: one of 100
        // that loses 60 now belongs after one of 70. Ties keep the old order.
        std::stable_sort(children.begin(), children.end(),
                         [&](EntryId a, EntryId b) { return sizeOf(a) > sizeOf(b); });
        // As in BuildTree, the queue's order must match the numbering for FolderRank to find
        // these.
        out->m_firstChild.push_back(static_cast<std::uint32_t>(out->m_size.size()));
        out->m_childCount.push_back(static_cast<std::uint32_t>(children.size()));
        for (EntryId child : children) {
            place(child);
            if (tree.IsFolder(child)) {
                queue.push_back(child);
            }
        }
    }
    out->m_folderBits.resize((out->m_size.size() + 63) / 64);
    out->m_folderRanks.resize(out->m_folderBits.size());
    std::uint32_t rank = 0;
    for (std::size_t block = 0; block < out->m_folderBits.size(); ++block) {
        out->m_folderRanks[block] = rank;
        rank += static_cast<std::uint32_t>(std::popcount(out->m_folderBits[block]));
    }
    return out;
}

}  // namespace treemap
