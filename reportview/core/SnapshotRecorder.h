#pragma once
// Records a snapshot of the scan history (the file is told in Snapshot.h) from a walk: the walk
// hands over each folder when it leaves it, in the walk's own order; the recorder keeps the
// folders' records in a scratch file without a name and only their paths in memory, and puts them
// in path order when the scan has completed.
//
// What a snapshot costs is added to the scan. Sorting a folder's entries by name and encoding
// them runs beside the walk: AddFolder only queues the folder, and one thread of the recorder's
// own sorts, encodes and stores what is queued. The queue holds a bounded number of entries, so a
// walk faster than that thread waits for it rather than filling memory. Compressing the records
// waits for the end of the scan, when their order is known.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "reportview/core/Snapshot.h"
#include "reportview/core/quillet_export.h"

namespace platform {
class ScratchFile;
}  // namespace platform

namespace quillet {

class SnapshotFrameWriter;

// One folder's entries as the walk collects them, in any order: the names share one buffer and
// the rest are fixed-size items, so a folder of many files costs no allocation per file, and a
// list reused from folder to folder keeps its buffers.
class QUILLET_EXPORT SnapshotEntryList {
  public:
    SnapshotEntryList() = default;
    SnapshotEntryList(std::initializer_list<SnapshotEntry> entries);

    void Add(std::string_view name, EntryKind kind, std::uint64_t size, std::uint64_t allocated,
             const platform::FileIdentity& identity);
    void Add(const SnapshotEntry& entry);
    void Clear() noexcept;
    std::size_t Size() const noexcept { return m_items.size(); }
    // Bytes its buffers hold.
    std::size_t Capacity() const noexcept {
        return m_items.capacity() * sizeof(Item) + m_names.capacity();
    }

  private:
    friend class SnapshotRecorder;
    struct Item {
        std::size_t nameAt = 0;  // in m_names
        std::uint32_t nameLength = 0;
        EntryKind kind = EntryKind::File;
        std::uint64_t size = 0;
        std::uint64_t allocated = 0;
        platform::FileIdentity identity;
    };
    std::string_view Name(const Item& item) const noexcept {
        return std::string_view(m_names).substr(item.nameAt, item.nameLength);
    }
    std::string m_names;
    std::vector<Item> m_items;
};

// Takes a scan's folders as the walk leaves them and writes the snapshot when the scan completed.
// Memory holds one path per folder and the queue; entries wait in a scratch file in the folder
// `scratchFolder`.
class QUILLET_EXPORT SnapshotRecorder {
  public:
    SnapshotRecorder(std::string root, std::int32_t clusterSize, const std::string& scratchFolder);
    // Stops the recorder's thread; what is still queued is dropped.
    ~SnapshotRecorder();
    SnapshotRecorder(const SnapshotRecorder&) = delete;
    SnapshotRecorder& operator=(const SnapshotRecorder&) = delete;

    // A folder the walk has left, with its direct entries in any order (sorted later). Each folder
    // of the tree is given once; `path` is relative to the scanned folder. The entries are taken:
    // `entries` is left empty, with buffers to reuse. A failure to store a folder given earlier (a
    // full disk) is raised here or by Write.
    void AddFolder(std::string_view path, SnapshotEntryList& entries);
    void AddFolder(std::string_view path, SnapshotEntryList&& entries) { AddFolder(path, entries); }
    // Hands the snapshot's bytes to `sink` (ScanHistory puts them in its folder); a failure of the
    // sink (a full disk) is raised through. The totals are those of the scanned folder's entries;
    // `recorded` is when the scan completed. Once only. Returns how many of the bytes come before
    // the records (the file's start and its header): the rest is alike for alike contents.
    std::size_t Write(const std::function<void(std::string_view)>& sink, std::int64_t recorded);
    // The header of the snapshot (its totals are complete once Write has run).
    const SnapshotHeader& Header() const noexcept { return m_header; }

  private:
    struct FolderPlace {
        std::string path;
        std::uint64_t offset = 0;
        std::uint32_t length = 0;
    };
    // A name's first 16 bytes as two numbers, for sorting a folder's entries.
    struct NameKey {
        std::uint64_t first = 0;
        std::uint64_t second = 0;
        std::uint32_t index = 0;
    };
    class Queue;

    // The records in path order and the end record, in one frame through `writer` to `sink`.
    void Compress(SnapshotFrameWriter& writer, std::function<void(std::string_view)> sink) const;

    // On the recorder's thread: sorts a folder's entries, encodes them and stores the record.
    void Store(const std::string& path, const SnapshotEntryList& entries);
    // Sorts `count` keys by one of their numbers; m_sorted is the room it needs.
    void RadixSort(NameKey* keys, std::size_t count, std::uint64_t NameKey::*field);
    // Hands `sort` each run of more than one key alike in `field`.
    template <typename Sort>
    static void ForEachRun(NameKey* keys, std::size_t count, std::uint64_t NameKey::*field,
                           const Sort& sort);
    // The entries of one folder encoded in the order of m_keys, as its record holds them after
    // its path; valid until the next call.
    std::string_view EncodeEntries(const SnapshotEntryList& entries);

    // Written by the recorder's thread until Write has stopped it.
    SnapshotHeader m_header;
    std::unique_ptr<platform::ScratchFile> m_scratch;
    std::vector<FolderPlace> m_places;
    std::string m_record;           // the record being encoded, kept for its buffer
    std::vector<NameKey> m_keys;    // the entries of that folder by name, kept likewise
    std::vector<NameKey> m_sorted;  // room for a pass of the sort, likewise

    std::unique_ptr<Queue> m_queue;  // uses the members above: declared after them, goes first
};

}  // namespace quillet
