#pragma once
// A snapshot of a scanned tree for the scan history: every folder and file below the scanned
// folder with what a later comparison needs (its path relative to the scanned folder, kind, size,
// allocated space, modified time, device and inode), and the tree's totals.
//
// The file holds the folders in path order (a folder before what lies below it, the entries of a
// folder by name, compared byte by byte and "/" before every other byte), so two snapshots are
// compared by reading both once from start to end, in bounded memory. Its layout, and why:
//
//   "DUNMSNAP" (8 bytes), version (4 bytes, little-endian), header length (4 bytes), the header
//   (not compressed, so a list of snapshots reads only the headers), the CRC-32 of all before it
//   (4 bytes, little-endian; from version 3 on), then one zstd frame with a content checksum
//   (damage anywhere is found) holding the folder records and an end record with their counts
//   (a file cut short is found even where the frame would end cleanly). A reader that reaches
//   the end also checks the header's totals and counts against the records, which is all that
//   can be checked of a header of versions 1 and 2.
//
//   A folder record: 'F', its path front-coded against the folder before it (bytes shared,
//   then the rest), its entry count, then per entry one byte with its kind, two flags and how
//   much of its name it shares with the entry before (SnapshotEncoding.h), the rest of the name,
//   its size, its allocated bytes only where they differ from the size in whole clusters (a
//   folder's, a sparse file's), its modified time and inode as signed differences from the entry
//   before it, and its device only where it differs from the entry before's. Names in one folder
//   share long starts and inodes made together lie close, so an entry takes a few bytes before
//   zstd and fewer after it. Each record starts its differences afresh, so records stand alone.
//   (Version 1 gave the kind, the shared length and the allocated bytes of every entry apart.)
//
// The walk hands each folder to a SnapshotRecorder (SnapshotRecorder.h) when it leaves it.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "reportview/core/quillet_export.h"

namespace platform {
class InputFile;
}  // namespace platform

namespace quillet {

enum class EntryKind : std::uint8_t { File = 0, Folder = 1, Other = 2 };

// One file or folder of a folder. A folder entry's size and allocated space are the totals of
// everything below it; its modified time, device and inode are the folder's own, so a folder
// renamed or moved is found again (snapshots of earlier builds hold 0 there: their folders show
// as removed and new).
struct SnapshotEntry {
    std::string name;
    EntryKind kind = EntryKind::File;
    std::uint64_t size = 0;
    std::uint64_t allocated = 0;
    std::int64_t modified = 0;  // seconds since 1970-01-01 UTC
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const SnapshotEntry&) const = default;
};

// A folder and its direct entries, sorted by name. `path` is relative to the scanned folder: ""
// for the scanned folder itself, "a/b" below it.
struct SnapshotFolder {
    std::string path;
    std::vector<SnapshotEntry> entries;
};

struct SnapshotHeader {
    std::uint32_t version = 0;
    std::string root;              // the scanned folder, absolute
    std::int64_t recorded = 0;     // when the scan completed, seconds since 1970-01-01 UTC
    std::int32_t clusterSize = 0;  // of the scan the snapshot was recorded from
    std::uint64_t totalSize = 0;   // of everything below the scanned folder
    std::uint64_t totalAllocated = 0;
    std::uint64_t folderCount = 0;  // folders below the scanned folder
    std::uint64_t fileCount = 0;
    std::uint64_t entryCount = 0;  // entries of every folder record together
};

inline constexpr std::uint32_t kSnapshotVersion = 3;

// What a sound snapshot holds at most, and what a reader refuses beyond: a name is one name of
// the file system (NAME_MAX bytes), a path what the snapshot taker keeps, a size or total what a
// file size can be (a signed 64-bit number), a time one of the years 1 to 9999.
inline constexpr std::size_t kSnapshotLongestName = 255;
inline constexpr std::size_t kSnapshotLongestPath = std::size_t{64} << 10;
inline constexpr std::uint64_t kSnapshotLargestSize = std::uint64_t{INT64_MAX};
inline constexpr std::int64_t kSnapshotEarliestTime = -62135596800;  // 0001-01-01 00:00:00 UTC
inline constexpr std::int64_t kSnapshotLatestTime = 253402300799;    // 9999-12-31 23:59:59 UTC

// Orders relative paths as the snapshot stores them: by component, bytes compared unsigned ("a/b"
// before "a b", since "a" comes before "a b").
QUILLET_EXPORT bool SnapshotPathLess(std::string_view a, std::string_view b);
// Orders the names of one folder's entries.
QUILLET_EXPORT bool SnapshotNameLess(std::string_view a, std::string_view b);

// Reads a snapshot file from start to end. A file that is not a snapshot, comes from a newer
// version, is damaged or cut short, holds a name, path, size or time beyond the bounds above, or
// more than its header counts, raises error 321 ("Invalid file format") naming the file and what
// is wrong; so does one too big for the memory there is. A file that cannot be read raises its
// own error (53, 70 ...).
class QUILLET_EXPORT SnapshotReader {
  public:
    explicit SnapshotReader(const std::string& path);
    ~SnapshotReader();
    SnapshotReader(const SnapshotReader&) = delete;
    SnapshotReader& operator=(const SnapshotReader&) = delete;

    const SnapshotHeader& Header() const noexcept { return m_header; }
    const std::string& Path() const noexcept { return m_path; }
    // The next folder in path order; false after the last one (the end record checked).
    bool NextFolder(SnapshotFolder& folder);

  private:
    class Stream;
    bool ReadFolder(SnapshotFolder& folder);
    std::string m_path;
    SnapshotHeader m_header;
    std::unique_ptr<platform::InputFile> m_file;
    std::unique_ptr<Stream> m_stream;  // reads m_file: declared after it, so it goes first
    std::string m_previousPath;
    std::uint64_t m_folders = 0;
    std::uint64_t m_entries = 0;
    std::uint64_t m_folderEntries = 0;  // of the kind Folder
    std::uint64_t m_rootSize = 0;       // the scanned folder's entries together
    std::uint64_t m_rootAllocated = 0;
    bool m_ended = false;
};

// Reads only the header of a snapshot file (for lists of snapshots); raises as SnapshotReader.
// The header of version 3 on is checked whole by its checksum; of earlier versions only its
// numbers' bounds.
QUILLET_EXPORT SnapshotHeader ReadSnapshotHeader(const std::string& path);

// Reads a snapshot file whole, as a comparison would, and gives its header; raises as
// SnapshotReader.
QUILLET_EXPORT SnapshotHeader VerifySnapshot(const std::string& path);

}  // namespace quillet
