#pragma once
// A tree read from a file another scan wrote (an ncdu or gdu JSON export, a QDirStat cache file:
// ExchangeFiles.h reads them), held compactly for the length of a report, and the access object
// the report control walks it through (LoadedFileSystem), so the everything report, drill-down,
// Go Up and every search run over the file's tree as over a disk, without touching the disk.
//
// The tree keeps every name in one arena (chunks that never move, so no name is copied twice
// while the tree grows) and every file and folder as a small record: a file takes 32 bytes and
// its name, a folder some 64; the files of a folder and the subfolders of a folder lie side by
// side, in the order the file listed them. Nothing changes a tree once it is made, so any number
// of access objects (one per scan) share it.
//
// What the tree does not say is left as a disk that does not know it: a time the file does not
// give is no date, stored bytes it does not give are unknown, and the drive is one without a
// name, type or size (LoadedFileSystem::GetDrive).

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/FileSystem.h"
#include "reportview/core/quillet_export.h"

namespace quillet {

// Items of a fixed size in chunks that never move: appending never copies what is there, and
// the memory a tree takes grows by one chunk at a time.
template <typename T, std::size_t kChunkBits = 14>
class ChunkedArray {
  public:
    static constexpr std::size_t kChunk = std::size_t{1} << kChunkBits;
    std::size_t Size() const noexcept { return m_size; }
    T& operator[](std::size_t i) noexcept { return m_chunks[i >> kChunkBits][i & (kChunk - 1)]; }
    const T& operator[](std::size_t i) const noexcept {
        return m_chunks[i >> kChunkBits][i & (kChunk - 1)];
    }
    void Push(const T& item) {
        if ((m_size & (kChunk - 1)) == 0) {
            m_chunks.push_back(std::make_unique_for_overwrite<T[]>(kChunk));
        }
        (*this)[m_size++] = item;
    }
    std::size_t Bytes() const noexcept {
        return m_chunks.size() * kChunk * sizeof(T) + m_chunks.capacity() * sizeof(void*);
    }

  private:
    std::vector<std::unique_ptr<T[]>> m_chunks;
    std::size_t m_size = 0;
};

// What a file says of one entry, as its reader hands it to the tree builder.
struct LoadedEntry {
    std::uint64_t size = 0;  // apparent size in bytes
    // Bytes of the blocks stored on disk, when the file says (kStoredUnknown otherwise).
    bool storedKnown = false;
    std::uint64_t stored = 0;
    bool modifiedKnown = false;
    std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
    std::uint16_t attributes = platform::attr::kNormal;
    std::uint64_t device = 0;
    // A file with several hard links: by its device and inode when the file gives them
    // (`identity`), else only by how many links it has.
    bool linked = false;
    bool identity = false;
    std::uint64_t inode = 0;
    std::uint32_t links = 0;
    // A name the writer marks as a further name of a file it counted under another name (gdu
    // marks only those): it never counts.
    bool furtherName = false;
    // A folder the writer could not read (it lists what could be read of it, often nothing).
    bool unreadable = false;
};

class QUILLET_EXPORT LoadedTree {
  public:
    // Names are at most this long (a root path, which is a whole path, up to kLongestRoot); a
    // tree holds at most kMostEntries entries and kMostNameBytes bytes of names, and its sizes
    // add up to at most a signed 64-bit number of bytes.
    static constexpr std::size_t kLongestName = 4096;
    static constexpr std::size_t kLongestRoot = std::size_t{64} << 10;
    static constexpr std::uint64_t kMostEntries = 0xFFFFFFF0u;
    static constexpr std::uint64_t kMostNameBytes = 0xFFFFFFF0u;

    struct File {
        std::uint64_t size;
        std::uint64_t stored;   // kNoStored when not known
        std::int64_t modified;  // kNoTime when not known
        std::uint32_t name;     // offset in the arena
        std::uint16_t nameLength;
        std::uint16_t attributes;
    };
    struct Folder {
        std::uint64_t device;
        std::int64_t modified;
        std::uint32_t name;
        std::uint32_t nameLength;  // the root's is a whole path
        std::uint32_t parent;      // the root's is itself
        std::uint32_t firstFile;
        std::uint32_t fileCount;
        std::uint32_t firstSub;  // in the subfolder index
        std::uint32_t subCount;
        std::uint16_t attributes;
        bool unreadable;
    };
    // A file with several hard links.
    struct Link {
        std::uint32_t file;
        std::uint32_t links;
        bool identity;
        bool furtherName;
        std::uint64_t device;
        std::uint64_t inode;
    };
    static constexpr std::uint64_t kNoStored = UINT64_MAX;
    static constexpr std::int64_t kNoTime = INT64_MIN;

    // What kind of file the tree came from ("ncdu JSON export", "QDirStat cache file") and the
    // program that wrote it, when the file names it ("ncdu 1.18").
    const std::string& Format() const noexcept { return m_format; }
    const std::string& Writer() const noexcept { return m_writer; }
    // The path of the top folder as the file names it.
    std::string_view RootPath() const noexcept {
        return Name(m_folders[0].name, m_folders[0].nameLength);
    }

    std::size_t FolderCount() const noexcept { return m_folders.Size(); }
    std::size_t FileCount() const noexcept { return m_files.Size(); }
    const Folder& FolderAt(std::uint32_t id) const noexcept { return m_folders[id]; }
    const File& FileAt(std::uint32_t index) const noexcept { return m_files[index]; }
    std::uint32_t SubFolderAt(std::uint32_t slot) const noexcept { return m_subs[slot]; }
    std::string_view FolderName(std::uint32_t id) const noexcept {
        return Name(m_folders[id].name, m_folders[id].nameLength);
    }
    std::string_view FileName(std::uint32_t index) const noexcept {
        return Name(m_files[index].name, m_files[index].nameLength);
    }
    // The hard-link facts of file `index`, or nullptr for a file of one link.
    const Link* LinkOf(std::uint32_t index) const noexcept;
    // Memory the tree takes, for the benchmarks.
    std::size_t Bytes() const noexcept;

  private:
    friend class LoadedTreeBuilder;
    static constexpr std::size_t kArenaChunk = std::size_t{1} << 20;
    std::string_view Name(std::uint32_t offset, std::uint32_t length) const noexcept {
        return {m_arena[offset / kArenaChunk].get() + offset % kArenaChunk, length};
    }

    std::string m_format;
    std::string m_writer;
    std::vector<std::unique_ptr<char[]>> m_arena;
    ChunkedArray<File> m_files;
    ChunkedArray<Folder, 12> m_folders;
    ChunkedArray<std::uint32_t> m_subs;
    ChunkedArray<Link, 10> m_links;  // by file index, ascending
};

// Builds a tree from a reader's entries in the order a depth-first writer gives them: the top
// folder, then in every folder its files and subfolders (a subfolder opened, filled and closed
// before the next entry of its parent). The entries of the folders still open wait in buffers of
// their own and join the tree, side by side, when their folder closes.
//
// Every refusal raises error 321 ("Invalid file format") naming `file` and, through `where`,
// the place in it the reader is at; running out of memory raises 7.
class QUILLET_EXPORT LoadedTreeBuilder {
  public:
    LoadedTreeBuilder(std::string file, std::string format, std::function<std::string()> where);
    ~LoadedTreeBuilder();

    void Writer(std::string writer) { m_tree->m_writer = std::move(writer); }
    // The top folder: `path` as the file names it (trailing separators are dropped).
    void OpenRoot(std::string_view path, const LoadedEntry& entry);
    void OpenFolder(std::string_view name, const LoadedEntry& entry);
    void AddFile(std::string_view name, const LoadedEntry& entry);
    void CloseFolder();
    // Folders open now (the top folder counts 1); 0 before the top folder and after it closed.
    std::size_t Depth() const noexcept { return m_open.size(); }
    // The device of the folder open deepest (0 before the top folder).
    std::uint64_t OpenDevice() const noexcept;
    std::uint64_t Entries() const noexcept { return m_entries; }
    // The tree once the top folder is closed.
    std::shared_ptr<const LoadedTree> Finish();

    [[noreturn]] void Refuse(const std::string& what) const;

  private:
    // A folder still open: its files so far (in blocks that are given back as the files join
    // the tree, so a folder of a million files is not held twice), the hard links among them (by
    // their place in `files`) and its subfolders.
    struct Open {
        std::uint32_t folder;
        std::deque<LoadedTree::File> files;
        std::vector<LoadedTree::Link> links;
        std::vector<std::uint32_t> subs;
    };
    std::uint32_t AddName(std::string_view name);
    std::uint32_t NewFolder(std::string_view name, const LoadedEntry& entry, std::uint32_t parent);
    void CountEntry();
    void AddBytes(std::uint64_t bytes, std::uint64_t& total, const char* what);

    std::string m_file;
    std::function<std::string()> m_where;
    std::shared_ptr<LoadedTree> m_tree;
    std::vector<Open> m_open;
    // Frames once used, kept for their buffers.
    std::vector<Open> m_spare;
    std::size_t m_arenaUsed = 0;  // in the last chunk
    std::uint64_t m_nameBytes = 0;
    std::uint64_t m_entries = 0;
    std::uint64_t m_totalSize = 0;
    std::uint64_t m_totalStored = 0;
    bool m_closed = false;
};

// The access object over a loaded tree (FileSystem.h). One is made for every scan (the report
// control's factory, LoadedTreeFactory); it counts a file of several hard links once, by the
// first of its names the walk meets below the folder it first lists, as the disk's access object
// does, and reports the folders the writer could not read that lie there. The scope's exclude
// patterns leave matching names out and "one file system" lists a folder on another device (as
// the file gives devices) as empty.
class QUILLET_EXPORT LoadedFileSystem final : public platform::FileSystem {
  public:
    explicit LoadedFileSystem(std::shared_ptr<const LoadedTree> tree);
    ~LoadedFileSystem() override;

    platform::FolderId GetFolder(const std::string& path) override;
    std::string FolderPath(platform::FolderId folder) override;
    std::string FolderName(platform::FolderId folder) override;
    std::string ParentPath(platform::FolderId folder) override;
    platform::ItemFacts FolderFacts(platform::FolderId folder) override;
    std::size_t FileCount(platform::FolderId folder) override;
    std::size_t SubFolderCount(platform::FolderId folder) override;
    double DirectSize(platform::FolderId folder) override;
    std::string_view FileName(platform::FolderId folder, std::size_t index) override;
    double FileSize(platform::FolderId folder, std::size_t index) override;
    platform::ItemFacts FileFacts(platform::FolderId folder, std::size_t index) override;
    platform::FileIdentity FileIdentityOf(platform::FolderId folder, std::size_t index) override;
    platform::FileStorage FileStorageOf(platform::FolderId folder, std::size_t index) override;
    platform::FileIdentity FolderIdentityOf(platform::FolderId folder) override;
    platform::FolderId SubFolder(platform::FolderId folder, std::size_t index) override;
    double FolderSize(platform::FolderId folder) override;
    std::vector<std::string> ListFiles(platform::FolderId folder,
                                       std::string_view pattern) override;
    platform::ItemFacts GetFile(const std::string& path) override;
    std::string GetDriveName(const std::string& path) override;
    platform::DriveFacts GetDrive(const std::string& name) override;
    int DriveType(const std::string& name) override;
    void SetScope(platform::ScanScope scope) override;
    std::vector<platform::UnreadableFolder> UnreadableFolders() override { return m_unreadable; }

  private:
    // The folder's files and subfolders as the walk sees them: with a scope, what it leaves in
    // (indexes in the tree), made the first time the folder is asked for.
    struct Filtered {
        std::vector<std::uint32_t> files;
        std::vector<std::uint32_t> subs;
    };
    const Filtered* FilteredOf(std::uint32_t folder);
    std::size_t VisibleFiles(std::uint32_t folder);
    std::size_t VisibleSubs(std::uint32_t folder);
    std::uint32_t VisibleFile(std::uint32_t folder, std::size_t index);
    std::uint32_t VisibleSub(std::uint32_t folder, std::size_t index);
    // Lists `folder` and what lies below it that is not listed yet: which names of hard-linked
    // files count, the folders' totals, the folders the writer could not read.
    void ListBelow(std::uint32_t folder);
    std::uint32_t Checked(platform::FolderId folder) const;
    std::uint32_t Listed(platform::FolderId folder);
    std::uint32_t FileIndex(platform::FolderId folder, std::size_t index);
    // The folder at `path`, or nothing.
    std::optional<std::uint32_t> FindFolder(const std::string& path);
    std::optional<std::uint32_t> Lookup(const std::string& path);

    std::shared_ptr<const LoadedTree> m_tree;
    platform::ScanScope m_scope;
    bool m_scoped = false;
    std::optional<std::uint64_t> m_device;  // of the first folder asked for (one file system)
    std::unordered_map<std::uint32_t, Filtered> m_filtered;
    std::vector<bool> m_counted;   // by file index, once listed
    std::vector<double> m_totals;  // by folder, once listed
    std::vector<bool> m_listed;    // by folder
    // Hard-linked files met: by device and inode, and (a file that gives no inode) by size, time
    // and link count, with the names of it still to come.
    std::unordered_map<std::uint64_t, std::unordered_set<std::uint64_t>> m_seenInodes;
    std::map<std::tuple<std::uint64_t, std::int64_t, std::uint32_t>, std::uint32_t> m_namesToCome;
    std::vector<platform::UnreadableFolder> m_unreadable;
    std::string m_lastPath;
    std::optional<std::uint32_t> m_lastFound;
};

// A factory for ReportView::SetFileSystemFactory: every scan walks `tree`.
QUILLET_EXPORT std::function<std::unique_ptr<platform::FileSystem>()> LoadedTreeFactory(
    std::shared_ptr<const LoadedTree> tree);

}  // namespace quillet
