#pragma once
// What the access object over POSIX keeps of a listed tree: one compact record per folder (its
// parent, name, the range of its files, the range of its subfolders, the bytes of its direct
// files), one record per file until a walk releases it (size, the three times packed, attributes),
// the names of both in arenas of fixed blocks, and the conversions from a look (statx) to a record
// and to the facts a walk asks for. Both listings (the one-thread listing and the read-ahead) build
// these; only the access object (PosixFileSystem.cpp) owns them.
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/posix/Attributes.h"

namespace platform::posix {

inline constexpr FolderId kNoFolder = 0xFFFFFFFFu;

enum class Listing : std::uint8_t { NotListed, Listed, Unreadable };
enum class Total : std::uint8_t { Unknown, Known };

struct FolderRecord {
    FolderId parent = kNoFolder;
    std::uint32_t name = 0;  // offset in the name arena; for a top record, index of its path
    std::uint32_t firstFile = 0;
    std::uint32_t fileCount = 0;
    std::uint32_t firstSub = 0;
    std::uint32_t subCount = 0;
    std::uint64_t directBytes = 0;
    std::uint64_t totalBytes = 0;
    // What the listing's look at the opened folder gave, for the scan history (0 if not opened).
    std::uint64_t inode = 0;
    std::int64_t modified = 0;  // seconds since 1970
    // The same look's device, own size and stored blocks, for an export of the tree.
    std::uint64_t device = 0;
    std::uint64_t ownSize = 0;
    std::uint64_t ownBlocks = 0;
    int error = 0;  // errno of a failed listing
    // Why a folder opened and looked at was not entered (FolderListing::State), or Listed.
    FolderListing::State notEntered = FolderListing::State::Listed;
    Listing listing = Listing::NotListed;
    Total total = Total::Unknown;
    bool top = false;
    bool filesReleased = false;  // the walk is done with its files: only counts and bytes stay
};

inline DateTime TimeOf(const statx_timestamp& stamp) {
    return FromUnixTime(stamp.tv_sec, stamp.tv_nsec);
}

// A file time as the listing keeps it: nanoseconds since the Unix epoch, which holds every time
// from 1678 to 2262 exactly in 8 bytes. It is turned into a local DateTime only when a walk asks
// for the file's facts, so a search that reads few files' times converts few. kFarTime marks a
// time outside that span, kept converted beside the records.
inline constexpr std::int64_t kNanosPerSecond = 1000000000;
inline constexpr std::int64_t kFarTime = std::numeric_limits<std::int64_t>::min();
// A time the file system does not keep (no birth time): kNoDate when unpacked. PackedTime never
// gives this value (it is below the span a packed time holds).
inline constexpr std::int64_t kNoTime = std::numeric_limits<std::int64_t>::min() + 1;

inline std::int64_t PackedTime(const statx_timestamp& stamp) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    if (stamp.tv_sec > (kMax - kNanosPerSecond) / kNanosPerSecond ||
        stamp.tv_sec < kMin / kNanosPerSecond + 1 || stamp.tv_nsec >= kNanosPerSecond) {
        return kFarTime;
    }
    return stamp.tv_sec * kNanosPerSecond + stamp.tv_nsec;
}

inline DateTime UnpackedTime(std::int64_t packed) {
    if (packed == kNoTime) {
        return kNoDate;
    }
    std::int64_t seconds = packed / kNanosPerSecond;
    std::int64_t nanoseconds = packed % kNanosPerSecond;
    if (nanoseconds < 0) {
        nanoseconds += kNanosPerSecond;
        --seconds;
    }
    return FromUnixTime(seconds, nanoseconds);
}

// Flags of a file record.
namespace fileflag {
inline constexpr std::uint8_t kLinked = 1;       // more than one hard link
inline constexpr std::uint8_t kNotCounted = 2;   // a further name of a file counted before
inline constexpr std::uint8_t kBlocksKnown = 4;  // the file system gave its block count
}  // namespace fileflag

// What the listing keeps of one file: 64 bytes besides its name.
struct FileRecord {
    std::uint64_t size = 0;
    std::int64_t created = 0;  // packed times (PackedTime)
    std::int64_t accessed = 0;
    std::int64_t modified = 0;
    std::uint64_t inode = 0;   // tells a file moved from one a new one in the scan history
    std::uint64_t blocks = 0;  // 512-byte blocks stored (st_blocks), when kBlocksKnown
    std::uint32_t device = 0;  // of a linked file: the device in the kernel's 12:20 bits
    std::uint32_t name = 0;    // offset in the name arena
    std::uint16_t attributes = attr::kNormal;
    std::uint8_t flags = 0;
    FileKind kind = FileKind::Regular;
    std::uint32_t links = 1;  // hard links (st_nlink)
};

static_assert(sizeof(FileRecord) == 64);

// Bytes of the blocks the file system stores for a file, or kStoredUnknown.
inline double StoredBytes(const FileRecord& file) {
    return (file.flags & fileflag::kBlocksKnown) ? static_cast<double>(file.blocks) * 512
                                                 : kStoredUnknown;
}

// The file records in blocks of a fixed size: growing never copies them and leaves at most one
// block unused, where a doubling vector keeps a quarter of its size unused on average and needs
// the old and the new copy at once while it grows. Records a walk is done with are released; a
// full block whose records are all released is given back, so a walk that releases each folder's
// files once it has read them holds only the records of the folders it is in.
class FileRecords {
  public:
    std::size_t size() const { return m_size; }
    FileRecord& operator[](std::size_t index) { return m_blocks[index / kBlock][index % kBlock]; }
    void push_back(const FileRecord& record) {
        if (m_size == m_blocks.size() * kBlock) {
            m_blocks.push_back(std::make_unique<FileRecord[]>(kBlock));
            m_released.push_back(0);
        }
        (*this)[m_size++] = record;
    }
    // Drops the records from `size` on (a listing that failed).
    void truncate(std::size_t size) {
        m_size = std::min(size, m_size);
        m_blocks.resize((m_size + kBlock - 1) / kBlock);
        m_released.resize(m_blocks.size());
    }
    // Releases records [first, first + count), each once.
    void release(std::size_t first, std::size_t count) {
        for (std::size_t at = first; at < first + count;) {
            const std::size_t block = at / kBlock;
            const std::size_t end = std::min(first + count, (block + 1) * kBlock);
            m_released[block] += end - at;
            if (m_released[block] == kBlock) {
                m_blocks[block].reset();
            }
            at = end;
        }
    }

  private:
    static constexpr std::size_t kBlock = 4096;
    std::vector<std::unique_ptr<FileRecord[]>> m_blocks;
    std::vector<std::size_t> m_released;  // per block
    std::size_t m_size = 0;
};

// The names of files and folders, each kept whole in one of a list of fixed blocks: a stored name
// never moves, so a view of it stays valid until it is released, and growing copies nothing. A
// name is found by its offset (block * kBlock + position). A block whose names are all released
// is given back once no name goes into it any more.
class NameArena {
  public:
    std::uint32_t size() const { return m_size; }
    const char* at(std::uint32_t offset) const {
        return m_blocks[offset / kBlock].get() + offset % kBlock;
    }
    std::uint32_t store(const char* name) {
        const std::size_t need = std::strlen(name) + 1;  // at most NAME_MAX + 1
        std::size_t room = m_blocks.size() * kBlock;
        if (m_size + need > room) {
            m_size = static_cast<std::uint32_t>(room);  // the rest of the last block stays unused
            if (!m_blocks.empty()) {
                FreeIfReleased(m_blocks.size() - 1, true);
            }
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
            m_used.push_back(0);
            m_released.push_back(0);
        }
        const std::uint32_t offset = m_size;
        std::memcpy(m_blocks[offset / kBlock].get() + offset % kBlock, name, need);
        m_size += static_cast<std::uint32_t>(need);
        m_used[offset / kBlock] += need;
        return offset;
    }
    // Drops the names from `size` on (a listing that failed).
    void truncate(std::uint32_t size) {
        m_size = std::min(size, m_size);
        m_blocks.resize((m_size + kBlock - 1) / kBlock);
        m_used.resize(m_blocks.size());
        m_released.resize(m_blocks.size());
        if (!m_blocks.empty()) {
            const std::size_t last = m_blocks.size() - 1;
            m_used[last] = m_size - last * kBlock;
            if (!m_blocks[last]) {
                // Given back while the names after the mark went into the next block: taken
                // again for the names to come.
                m_blocks[last] = std::make_unique_for_overwrite<char[]>(kBlock);
            }
        }
    }
    // Releases the name at `offset`, once.
    void release(std::uint32_t offset) {
        const std::size_t block = offset / kBlock;
        m_released[block] += std::strlen(at(offset)) + 1;
        FreeIfReleased(block, block + 1 < m_blocks.size());
    }

  private:
    void FreeIfReleased(std::size_t block, bool closed) {
        if (closed && m_released[block] == m_used[block]) {
            m_blocks[block].reset();
        }
    }

    static constexpr std::size_t kBlock = 65536;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::vector<std::size_t> m_used;  // per block: bytes of stored names
    std::vector<std::size_t> m_released;
    std::uint32_t m_size = 0;
};

// Where the file system records no birth time, the creation date is not known: no other time
// stands in for it (the status-change time is not when the file was made). A birth time of
// exactly 0 (1970-01-01 00:00:00 UTC) is one the tools that built the file system left unset:
// not known either.
inline bool HasBirthTime(const struct statx& status) {
    return (status.stx_mask & STATX_BTIME) != 0 &&
           (status.stx_btime.tv_sec != 0 || status.stx_btime.tv_nsec != 0);
}

inline ItemFacts FactsOf(const struct statx& status, std::string_view name) {
    ItemFacts facts;
    facts.size = S_ISDIR(status.stx_mode) ? 0.0 : static_cast<double>(status.stx_size);
    facts.created = HasBirthTime(status) ? TimeOf(status.stx_btime) : kNoDate;
    facts.accessed = TimeOf(status.stx_atime);
    facts.modified = TimeOf(status.stx_mtime);
    facts.attributes = AttributesFromMode(name, status.stx_mode);
    if ((status.stx_mask & STATX_BLOCKS) != 0 && !S_ISDIR(status.stx_mode)) {
        facts.stored = static_cast<double>(status.stx_blocks) * 512;
    }
    return facts;
}

inline FileKind KindOf(unsigned mode) {
    if (S_ISLNK(mode)) {
        return FileKind::Link;
    }
    if (S_ISBLK(mode)) {
        return FileKind::BlockDevice;
    }
    if (S_ISCHR(mode)) {
        return FileKind::CharacterDevice;
    }
    if (S_ISFIFO(mode)) {
        return FileKind::Fifo;
    }
    return S_ISSOCK(mode) ? FileKind::Socket : FileKind::Regular;
}

// A file's record from its look (its name is set by the caller).
inline FileRecord RecordOf(const struct statx& look, const char* name) {
    FileRecord file;
    file.size = static_cast<std::uint64_t>(look.stx_size);
    file.created = HasBirthTime(look) ? PackedTime(look.stx_btime) : kNoTime;
    file.accessed = PackedTime(look.stx_atime);
    file.modified = PackedTime(look.stx_mtime);
    file.inode = look.stx_ino;
    file.attributes = AttributesFromMode(name, look.stx_mode);
    if ((look.stx_mask & STATX_BLOCKS) != 0) {
        file.blocks = look.stx_blocks;
        file.flags |= fileflag::kBlocksKnown;
    }
    file.kind = KindOf(look.stx_mode);
    if ((look.stx_mask & STATX_NLINK) != 0) {
        file.links = look.stx_nlink;
    }
    if ((look.stx_mask & STATX_NLINK) != 0 && look.stx_nlink > 1) {
        file.flags |= fileflag::kLinked;
        file.device = (look.stx_dev_major << 20) | (look.stx_dev_minor & 0xFFFFFu);
    }
    return file;
}

// Whether a time of the record lies outside what a packed time holds; FarTimesOf then gives the
// three times (created, accessed, modified) to keep beside the records.
inline bool HasFarTime(const FileRecord& file) {
    return file.created == kFarTime || file.accessed == kFarTime || file.modified == kFarTime;
}

inline std::array<DateTime, 3> FarTimesOf(const struct statx& look, const char* name) {
    const ItemFacts facts = FactsOf(look, name);
    return {facts.created, facts.accessed, facts.modified};
}

}  // namespace platform::posix
