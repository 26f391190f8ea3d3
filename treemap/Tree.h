#pragma once
// The tree a treemap is drawn from: every file and folder the everything scan walked below the
// scanned folder, kept compact so a tree of millions of entries costs a few tens of bytes each.
//
// Entries are numbered breadth first: the scanned folder is 0, and the children of each folder are
// consecutive, largest first (by Size; ties keep the listing's order). Per entry the tree keeps
// its size (8 bytes), its allocated space in 512-byte units (4 bytes; the rare entry past 2 TiB
// keeps its exact value in a side table), its kind (1 byte) and its name (a length byte or two
// and the UTF-8 bytes, in one arena, with the arena's position kept once per 64 entries); a
// folder adds its children's range (8 bytes) and is marked in a bit set with a rank per 64
// entries. The tree never changes once built: the picture's worker and the window's thread share
// it through a shared_ptr to const.
//
// TreeBuilder is the receiver the report control's everything scan feeds (ScanSink): it builds
// the tree from the walk's events, on whatever thread the scan calls it, and touches nothing else.
// Besides the name's own kind it knows one thing of the folder: a file of no known kind in a
// folder named bin, sbin or libexec is a program (they rarely have extensions).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reportview/core/ScanSink.h"
#include "treemap/FileKinds.h"

namespace treemap {

using EntryId = std::uint32_t;
inline constexpr EntryId kNoEntry = 0xFFFFFFFFu;

struct TreeWalk;

// Which size a tile's area stands for.
enum class Unit { Size, Allocated };

class Tree {
  public:
    // The folder the scan was of, as the host named it (the path of entry 0).
    const std::string& RootPath() const noexcept { return m_rootPath; }
    std::size_t EntryCount() const noexcept { return m_size.size(); }
    bool HasAllocated() const noexcept { return m_hasAllocated; }

    std::uint64_t Size(EntryId entry) const { return m_size[entry]; }
    std::uint64_t Allocated(EntryId entry) const;
    std::uint64_t Amount(EntryId entry, Unit unit) const {
        return unit == Unit::Size ? Size(entry) : Allocated(entry);
    }
    FileKind Kind(EntryId entry) const { return static_cast<FileKind>(m_kind[entry]); }
    bool IsFolder(EntryId entry) const { return (m_folderBits[entry >> 6] >> (entry & 63)) & 1u; }
    // The entry's own name (the scanned folder's is its path).
    std::string_view Name(EntryId entry) const;
    // The children of a folder: [First, First + Count), largest by Size first; none for a file.
    EntryId FirstChild(EntryId folder) const;
    std::uint32_t ChildCount(EntryId folder) const;

    // The bytes each kind of file takes in the whole tree (files only), in the unit.
    const std::array<std::uint64_t, kKindCount>& KindTotals(Unit unit) const {
        return unit == Unit::Size ? m_kindSize : m_kindAllocated;
    }

    // What the tree keeps in memory, in bytes: the entries' numbers and ranges, and the names.
    std::size_t StructureBytes() const;
    std::size_t NameBytes() const { return m_names.capacity() + m_nameBlocks.capacity() * 8; }

  private:
    friend std::shared_ptr<const Tree> BuildTree(const TreeWalk&);
    friend std::shared_ptr<const Tree> Without(const Tree&,
                                               const std::vector<std::vector<EntryId>>&,
                                               std::vector<EntryId>*);
    std::size_t FolderRank(EntryId entry) const;

    std::string m_rootPath;
    bool m_hasAllocated = false;
    std::vector<std::uint64_t> m_size;
    std::vector<std::uint32_t> m_allocated;  // in 512-byte units; 0xFFFFFFFF: in m_bigAllocated
    std::unordered_map<EntryId, std::uint64_t> m_bigAllocated;
    std::vector<std::uint8_t> m_kind;
    std::vector<std::uint64_t> m_folderBits;
    std::vector<std::uint32_t> m_folderRanks;  // folders before each block of 64 entries
    std::vector<std::uint32_t> m_firstChild;   // per folder, by rank
    std::vector<std::uint32_t> m_childCount;
    std::string m_names;                      // each name: its length (1 or 2 bytes), its bytes
    std::vector<std::uint64_t> m_nameBlocks;  // where the names of each block of 64 start
    std::array<std::uint64_t, kKindCount> m_kindSize{};
    std::array<std::uint64_t, kKindCount> m_kindAllocated{};
};

// The path of `entry` given the entries from the root down to it (`chain`, root first).
std::string PathOf(const Tree& tree, const std::vector<EntryId>& chain);

// The tree without the entries at the ends of `chains` (each from the root down to the entry, as
// PathOf takes it) and what lies below them: the folders above them lose their sizes, and the
// children are ordered again, largest first. The tree after a Delete; the root is never removed.
// `renumbered`, when given, maps each entry of `tree` to the new tree's (kNoEntry: removed).
std::shared_ptr<const Tree> Without(const Tree& tree,
                                    const std::vector<std::vector<EntryId>>& chains,
                                    std::vector<EntryId>* renumbered = nullptr);

class TreeBuilder final : public quillet::ScanSink {
  public:
    // What the walk marks a file with: whether its folder is one of programs.
    static constexpr std::uint8_t kPlain = 0;
    static constexpr std::uint8_t kInPrograms = 1;
    // An entry as the walk met it, before the tree orders them.
    struct FolderRecord {
        EntryId entry;
        std::uint32_t firstFile;  // the folder's files are consecutive entries
        std::uint32_t fileCount;
        std::uint32_t firstSub = kNoEntry;  // folder records, linked in walk order
        std::uint32_t lastSub = kNoEntry;
        std::uint32_t nextSibling = kNoEntry;
    };

    // `resolver` (may be null) is asked for the kinds of names the table does not know; it must
    // outlive the builder's scans.
    explicit TreeBuilder(KindResolver* resolver = nullptr) : m_resolver(resolver) {}

    void ScanStarted(std::string_view root) override;
    void EnterFolder(std::string_view path) override;
    void AddFile(const quillet::ScanSinkFile& file) override;
    void LeaveFolder() override;
    void SubFolderWalked(std::string_view name, bool whole,
                         const platform::FileIdentity& identity) override;
    void ScanEnded(bool completed) override;

    // What the last scan that completed told, once it has ended (null before, and after a scan
    // that did not complete); taking it leaves none. The tree is built from it by BuildTree, which
    // orders a million entries in a few tens of milliseconds: a host does that after the scan,
    // on a worker of its own, so the scan is not slowed by it.
    std::shared_ptr<TreeWalk> TakeWalk() { return std::move(m_done); }
    bool HasTree() const noexcept { return m_done != nullptr; }
    // TakeWalk and BuildTree at once.
    std::shared_ptr<const Tree> Take();
    // How many scans have started telling this builder their tree: a host tells a scan of
    // everything from a listing of the report (which tells nothing) by it.
    std::uint64_t ScansStarted() const noexcept { return m_scansStarted.load(); }

  private:
    struct Frame {
        std::uint32_t record;
        bool programs = false;   // a folder of programs (bin, sbin, libexec)
        std::size_t nameAt = 0;  // where the folder's name lies in the names
        std::uint64_t size = 0;
        std::uint64_t allocated = 0;
    };

    EntryId AddEntry(std::string_view name, std::uint64_t size, std::uint64_t allocated,
                     std::uint8_t mark);
    void EndFolder();
    void Reset();

    KindResolver* m_resolver;
    std::atomic<std::uint64_t> m_scansStarted{0};
    std::shared_ptr<TreeWalk> m_done;
    bool m_scanning = false;
    bool m_any = false;
    std::string m_root;
    // The walk's entries in the order met.
    std::vector<std::uint64_t> m_size;
    std::vector<std::uint64_t> m_allocated;
    std::vector<std::uint8_t> m_kind;
    std::size_t m_lastCount = 0;  // entries of the scan before: the room the next one takes
    std::size_t m_lastNames = 0;
    std::string m_names;
    std::vector<FolderRecord> m_records;
    std::vector<Frame> m_frames;
};

// What a scan's walk told a TreeBuilder, in the order told.
struct TreeWalk {
    std::string root;
    std::vector<std::uint64_t> size;
    std::vector<std::uint64_t> allocated;
    std::vector<std::uint8_t> kind;  // TreeBuilder::kPlain or kInPrograms
    std::string names;
    KindResolver* resolver = nullptr;  // asked by BuildTree
    std::vector<TreeBuilder::FolderRecord> records;
};

// The tree of a walk (entries ordered breadth first, children largest first).
std::shared_ptr<const Tree> BuildTree(const TreeWalk& walk);

}  // namespace treemap
