#include "reportview/core/Snapshot.h"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "platform/BinaryFiles.h"
#include "platform/Error.h"
#include "reportview/core/SnapshotEncoding.h"

namespace quillet {

namespace {

using namespace snapshot_encoding;

// No header of a sound snapshot comes near this; a damaged one may claim anything.
constexpr std::uint64_t kLongestHeader = std::uint64_t{1} << 20;

bool TimeInRange(std::int64_t seconds) {
    return seconds >= kSnapshotEarliestTime && seconds <= kSnapshotLatestTime;
}

[[noreturn]] void Damaged(const std::string& path, const std::string& what) {
    throw platform::Error(platform::errnum::kInvalidFileFormat, "SnapshotReader",
                          platform::RuntimeDescription(platform::errnum::kInvalidFileFormat) +
                              ": " + path + " (" + what + ")");
}

// Raised by a cursor that reads past the bytes it has: a record of the body not yet whole in the
// reader's buffer (or, at the end of the body, one cut short).
struct NeedMoreBytes {};

// Reads the numbers and texts of an encoded piece.
class Cursor {
  public:
    Cursor(std::string_view bytes, const std::string& path) : m_bytes(bytes), m_path(path) {}
    std::size_t Position() const { return m_at; }
    std::uint64_t Number() {
        std::uint64_t value = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            const auto byte = static_cast<unsigned char>(Byte());
            value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
            if ((byte & 0x80) == 0) {
                return value;
            }
        }
        Damaged(m_path, "a number runs too long");
    }
    std::int64_t Signed() {
        const std::uint64_t value = Number();
        return static_cast<std::int64_t>((value >> 1) ^ (~(value & 1) + 1));
    }
    char Byte() {
        if (m_at >= m_bytes.size()) {
            throw NeedMoreBytes{};
        }
        return m_bytes[m_at++];
    }
    std::string_view Bytes(std::uint64_t count) {
        if (count > m_bytes.size() - m_at) {
            throw NeedMoreBytes{};
        }
        const std::string_view bytes = m_bytes.substr(m_at, count);
        m_at += count;
        return bytes;
    }
    std::string Text() { return std::string(Bytes(Number())); }

  private:
    std::string_view m_bytes;
    const std::string& m_path;
    std::size_t m_at = 0;
};

// Reads the start of a snapshot file up to its compressed body.
SnapshotHeader ReadHeader(platform::InputFile& file) {
    const std::string& path = file.Path();
    char start[16];
    std::size_t got = 0;
    while (got < sizeof start) {
        const std::size_t read = file.Read(start + got, sizeof start - got);
        if (read == 0) {
            break;
        }
        got += read;
    }
    if (got < sizeof kMagic || std::memcmp(start, kMagic, sizeof kMagic) != 0) {
        Damaged(path, "not a snapshot of the scan history");
    }
    if (got < sizeof start) {
        Damaged(path, "cut short");
    }
    SnapshotHeader header;
    header.version = Little32(start + 8);
    if (header.version > kSnapshotVersion) {
        Damaged(path, "made by a newer version (" + std::to_string(header.version) + ")");
    }
    if (header.version == 0) {
        Damaged(path, "version 0");
    }
    const std::uint32_t length = Little32(start + 12);
    if (length > kLongestHeader) {
        Damaged(path, "header too long");
    }
    // From version 3 on the header's checksum follows it.
    const std::size_t checksum = header.version >= 3 ? 4 : 0;
    std::string bytes(length + checksum, '\0');
    got = 0;
    while (got < bytes.size()) {
        const std::size_t read = file.Read(bytes.data() + got, bytes.size() - got);
        if (read == 0) {
            Damaged(path, "cut short");
        }
        got += read;
    }
    if (checksum != 0) {
        const std::string_view fields(bytes.data(), length);
        const std::uint32_t crc = Crc32(fields, Crc32(std::string_view(start, sizeof start)));
        if (crc != Little32(bytes.data() + length)) {
            Damaged(path, "damaged: its header does not match its checksum");
        }
        bytes.resize(length);
    }
    std::int64_t clusterSize = 0;
    try {
        Cursor cursor(bytes, path);
        header.root = cursor.Text();
        header.recorded = cursor.Signed();
        clusterSize = cursor.Signed();
        header.totalSize = cursor.Number();
        header.totalAllocated = cursor.Number();
        header.folderCount = cursor.Number();
        header.fileCount = cursor.Number();
        header.entryCount = cursor.Number();
        if (cursor.Position() != bytes.size()) {
            Damaged(path, "bytes after its header");
        }
    } catch (const NeedMoreBytes&) {
        Damaged(path, "its header is cut short");
    }
    if (header.root.empty() || header.root.front() != '/' ||
        header.root.size() > kSnapshotLongestPath) {
        Damaged(path, "its folder is no absolute path");
    }
    if (!TimeInRange(header.recorded)) {
        Damaged(path, "its recorded time is out of range");
    }
    if (clusterSize < 0 || clusterSize > INT32_MAX) {
        Damaged(path, "its cluster size is out of range");
    }
    header.clusterSize = static_cast<std::int32_t>(clusterSize);
    if (header.totalSize > kSnapshotLargestSize || header.totalAllocated > kSnapshotLargestSize) {
        Damaged(path, "its total size is out of range");
    }
    if (header.folderCount > header.entryCount ||
        header.fileCount != header.entryCount - header.folderCount) {
        Damaged(path, "its counts do not add up");
    }
    return header;
}

// Adds `value` to `total`, false where the sum would pass the largest size.
bool AddSize(std::uint64_t& total, std::uint64_t value) {
    if (value > kSnapshotLargestSize - total) {
        return false;
    }
    total += value;
    return true;
}

}  // namespace

bool SnapshotNameLess(std::string_view a, std::string_view b) {
    // std::char_traits<char> compares as unsigned char (through memcmp), as the snapshot orders.
    return a < b;
}

bool SnapshotPathLess(std::string_view a, std::string_view b) {
    // "/" counts as the lowest byte, so a folder's own path and everything below it come before
    // a sibling whose name merely starts with the folder's name.
    auto rank = [](char c) {
        return c == '/' ? 0u : static_cast<unsigned>(static_cast<unsigned char>(c)) + 1;
    };
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [&](char x, char y) { return rank(x) < rank(y); });
}

// The compressed body of a snapshot, read in pieces: the decompressor's output is kept in a
// buffer that the reader takes records from.
class SnapshotReader::Stream {
  public:
    explicit Stream(platform::InputFile& file) : m_file(file), m_context(ZSTD_createDCtx()) {
        if (m_context == nullptr) {
            throw platform::RuntimeError(platform::errnum::kOutOfMemory, "SnapshotReader");
        }
        m_input.resize(ZSTD_DStreamInSize());
    }
    ~Stream() { ZSTD_freeDCtx(m_context); }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Makes at least `count` bytes available from the current position; false when the body
    // ends first.
    bool Have(std::size_t count) {
        while (m_output.size() - m_at < count) {
            if (!Decompress()) {
                return false;
            }
        }
        return true;
    }
    std::string_view Available() const { return std::string_view(m_output).substr(m_at); }
    void Consume(std::size_t count) { m_at += count; }
    // Whether the frame ended cleanly and nothing follows the record read last: neither more
    // records in the frame nor more bytes in the file.
    bool Finished() {
        while (!m_frameDone && m_at == m_output.size()) {
            if (!Decompress()) {
                break;
            }
        }
        return m_frameDone && m_at == m_output.size() && m_inputAt == m_inputSize &&
               m_file.Read(m_input.data(), 1) == 0;
    }

  private:
    bool Decompress() {
        if (m_frameDone) {
            return false;
        }
        // Drop what was consumed before growing the buffer.
        if (m_at > 0) {
            m_output.erase(0, m_at);
            m_at = 0;
        }
        // The decompressor may hold output for the input it had; it gets more only when not.
        if (m_inputAt == m_inputSize && !m_outputPending) {
            m_inputSize = m_file.Read(m_input.data(), m_input.size());
            m_inputAt = 0;
            if (m_inputSize == 0) {
                Damaged(m_file.Path(), "cut short");
            }
        }
        const std::size_t before = m_output.size();
        m_output.resize(before + ZSTD_DStreamOutSize());
        ZSTD_inBuffer in{m_input.data(), m_inputSize, m_inputAt};
        ZSTD_outBuffer out{m_output.data() + before, ZSTD_DStreamOutSize(), 0};
        const std::size_t result = ZSTD_decompressStream(m_context, &out, &in);
        m_inputAt = in.pos;
        m_outputPending = out.pos == out.size;
        m_output.resize(before + out.pos);
        if (ZSTD_isError(result)) {
            Damaged(m_file.Path(), std::string("damaged: ") + ZSTD_getErrorName(result));
        }
        if (result == 0) {
            m_frameDone = true;
        }
        return true;
    }

    platform::InputFile& m_file;
    ZSTD_DCtx* m_context;
    std::string m_input;
    std::size_t m_inputSize = 0;
    std::size_t m_inputAt = 0;
    std::string m_output;
    std::size_t m_at = 0;
    bool m_frameDone = false;
    bool m_outputPending = false;
};

SnapshotHeader ReadSnapshotHeader(const std::string& path) {
    platform::InputFile file(path);
    return ReadHeader(file);
}

SnapshotReader::SnapshotReader(const std::string& path) : m_path(path) {
    m_file = std::make_unique<platform::InputFile>(path);
    m_header = ReadHeader(*m_file);
    m_stream = std::make_unique<Stream>(*m_file);
}

SnapshotReader::~SnapshotReader() = default;

SnapshotHeader VerifySnapshot(const std::string& path) {
    SnapshotReader reader(path);
    SnapshotFolder folder;
    while (reader.NextFolder(folder)) {
    }
    return reader.Header();
}

bool SnapshotReader::NextFolder(SnapshotFolder& folder) {
    try {
        return ReadFolder(folder);
    } catch (const std::bad_alloc&) {
        // Claims no sound snapshot makes, within the bounds but beyond the memory there is.
        Damaged(m_path, "too big to read");
    } catch (const std::length_error&) {
        Damaged(m_path, "too big to read");
    }
}

bool SnapshotReader::ReadFolder(SnapshotFolder& folder) {
    if (m_ended) {
        return false;
    }
    // A record is read once it is whole in the buffer: its length is not stored, so the buffer
    // grows until the cursor gets through it.
    for (std::size_t want = 64;; want *= 2) {
        const bool more = m_stream->Have(want);
        const std::string_view bytes = m_stream->Available();
        if (bytes.empty()) {
            Damaged(m_path, "cut short");
        }
        try {
            Cursor cursor(bytes, m_path);
            const char tag = cursor.Byte();
            if (tag == kEndTag) {
                const std::uint64_t folders = cursor.Number();
                const std::uint64_t entries = cursor.Number();
                m_stream->Consume(cursor.Position());
                if (folders != m_folders || entries != m_entries ||
                    entries != m_header.entryCount) {
                    Damaged(m_path, "its counts do not match its records");
                }
                // What the header says of the tree is what the records hold.
                if (m_folderEntries != m_header.folderCount || m_rootSize != m_header.totalSize ||
                    m_rootAllocated != m_header.totalAllocated) {
                    Damaged(m_path, "its header does not match its records");
                }
                m_ended = true;
                if (!m_stream->Finished()) {
                    Damaged(m_path, "bytes after its end");
                }
                return false;
            }
            if (tag != kFolderTag) {
                Damaged(m_path, "an unknown record");
            }
            const std::uint64_t shared = cursor.Number();
            if (shared > m_previousPath.size()) {
                Damaged(m_path, "a path shares more than the one before it");
            }
            const std::uint64_t restLength = cursor.Number();
            if (restLength > kSnapshotLongestPath - shared) {
                Damaged(m_path, "a path too long");
            }
            std::string path = m_previousPath.substr(0, shared);
            path += cursor.Bytes(restLength);
            if (m_folders > 0 && !SnapshotPathLess(m_previousPath, path)) {
                Damaged(m_path, "folders out of order");
            }
            // Every folder below the scanned one is an entry of a folder before it (its parent
            // comes first): no more records than the folder entries read, as the header counts.
            if (m_folders > m_folderEntries) {
                Damaged(m_path, "more folders than its entries name");
            }
            const std::uint64_t count = cursor.Number();
            // The decoded snapshot is no bigger than its header's counts make it.
            if (count > m_header.entryCount - m_entries) {
                Damaged(m_path, "more entries than its header counts");
            }
            const bool root = path.empty();
            std::vector<SnapshotEntry> entries;
            entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(count, 4096)));
            std::string previousName;
            std::int64_t previousModified = 0;
            std::uint64_t previousInode = 0;
            std::uint64_t previousDevice = 0;
            std::uint64_t folderEntries = 0;
            std::uint64_t rootSize = m_rootSize;
            std::uint64_t rootAllocated = m_rootAllocated;
            for (std::uint64_t i = 0; i < count; ++i) {
                SnapshotEntry entry;
                const auto first = static_cast<unsigned char>(cursor.Byte());
                // Version 1: the kind (the top bit: a device follows), the shared length.
                // Later: the kind, flags and the shared length in one byte (SnapshotEncoding.h).
                const bool compact = m_header.version >= 2;
                const unsigned kind = compact ? (first & kKindBits) : (first & 0x7F);
                if (kind > static_cast<unsigned>(EntryKind::Other)) {
                    Damaged(m_path, "an entry of an unknown kind");
                }
                entry.kind = static_cast<EntryKind>(kind);
                const bool newDevice = compact ? (first & kNewDevice) != 0 : (first & 0x80) != 0;
                const bool ownAllocated = !compact || (first & kOwnAllocated) != 0;
                std::uint64_t nameShared = compact ? first >> kSharedShift : cursor.Number();
                if (compact && nameShared == kSharedInByte) {
                    nameShared += std::min<std::uint64_t>(cursor.Number(), kSnapshotLongestName);
                }
                if (nameShared > previousName.size()) {
                    Damaged(m_path, "a name shares more than the one before it");
                }
                const std::uint64_t nameRest = cursor.Number();
                if (nameRest > kSnapshotLongestName - nameShared) {
                    Damaged(m_path, "a name longer than " + std::to_string(kSnapshotLongestName) +
                                        " bytes");
                }
                entry.name.reserve(static_cast<std::size_t>(nameShared + nameRest));
                entry.name.assign(previousName, 0, static_cast<std::size_t>(nameShared));
                entry.name += cursor.Bytes(nameRest);
                if (entry.name.empty() || entry.name.find('/') != std::string::npos) {
                    Damaged(m_path, "a name that is no file name");
                }
                entry.size = cursor.Number();
                entry.allocated = ownAllocated
                                      ? cursor.Number()
                                      : ExpectedAllocated(entry.size, m_header.clusterSize);
                if (entry.size > kSnapshotLargestSize || entry.allocated > kSnapshotLargestSize) {
                    Damaged(m_path, "a size out of range");
                }
                // Differences wrap as unsigned numbers do; the time they make is checked.
                entry.modified =
                    static_cast<std::int64_t>(static_cast<std::uint64_t>(previousModified) +
                                              static_cast<std::uint64_t>(cursor.Signed()));
                if (!TimeInRange(entry.modified)) {
                    Damaged(m_path, "a modified time out of range");
                }
                entry.device = newDevice ? cursor.Number() : previousDevice;
                entry.inode = previousInode + static_cast<std::uint64_t>(cursor.Signed());
                if (i > 0 && !SnapshotNameLess(previousName, entry.name)) {
                    Damaged(m_path, "entries out of order");
                }
                if (entry.kind == EntryKind::Folder) {
                    ++folderEntries;
                }
                if (root &&
                    (!AddSize(rootSize, entry.size) || !AddSize(rootAllocated, entry.allocated))) {
                    Damaged(m_path, "its total size is out of range");
                }
                previousName = entry.name;
                previousModified = entry.modified;
                previousInode = entry.inode;
                previousDevice = entry.device;
                entries.push_back(std::move(entry));
            }
            m_stream->Consume(cursor.Position());
            folder.path = std::move(path);
            folder.entries = std::move(entries);
            m_previousPath = folder.path;
            ++m_folders;
            m_entries += count;
            m_folderEntries += folderEntries;
            m_rootSize = rootSize;
            m_rootAllocated = rootAllocated;
            return true;
        } catch (const NeedMoreBytes&) {
            // The record is not whole in the buffer yet: read on, unless the body has ended.
            if (!more) {
                Damaged(m_path, "cut short");
            }
        }
    }
}

}  // namespace quillet
