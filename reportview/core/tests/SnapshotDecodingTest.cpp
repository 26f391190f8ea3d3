// Snapshot files made byte by byte: what a reader refuses (names, paths, counts, sizes and times
// no sound snapshot holds, a header its checksum or its records do not confirm) and what it
// still reads (the versions before the header's checksum).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/Snapshot.h"
#include "reportview/core/SnapshotEncoding.h"
#include "reportview/core/SnapshotFrameWriter.h"

namespace {

using namespace quillet::snapshot_encoding;
using quillet::SnapshotHeader;

// One entry of a folder record as version 2 on encodes it: fields given as they are stored.
struct RawEntry {
    std::uint64_t shared = 0;  // bytes of the name before
    std::string rest;
    std::uint64_t size = 0;
    std::int64_t modifiedStep = 0;  // from the entry before
    unsigned kind = 0;
    std::uint64_t inodeStep = 1;
};

std::string FolderRecord(std::uint64_t pathShared, const std::string& pathRest,
                         const std::vector<RawEntry>& entries,
                         std::optional<std::uint64_t> count = std::nullopt) {
    std::string out(1, kFolderTag);
    PutNumber(out, pathShared);
    PutText(out, pathRest);
    PutNumber(out, count.value_or(entries.size()));
    for (const RawEntry& entry : entries) {
        // Allocated bytes always follow, so the cluster size plays no part.
        const unsigned first =
            entry.kind | kOwnAllocated |
            (static_cast<unsigned>(std::min<std::uint64_t>(entry.shared, 15)) << kSharedShift);
        out.push_back(static_cast<char>(first));
        if (entry.shared >= 15) {
            PutNumber(out, entry.shared - 15);
        }
        PutText(out, entry.rest);
        PutNumber(out, entry.size);
        PutNumber(out, entry.size);  // allocated
        PutSigned(out, entry.modifiedStep);
        PutSigned(out, static_cast<std::int64_t>(entry.inodeStep));
    }
    return out;
}

std::string EndRecord(std::uint64_t folders, std::uint64_t entries) {
    std::string out(1, kEndTag);
    PutNumber(out, folders);
    PutNumber(out, entries);
    return out;
}

// A whole file: the start (with the header's checksum from version 3 on) and the records in one
// frame.
std::string SnapshotFile(std::uint32_t version, const SnapshotHeader& header,
                         const std::string& records) {
    std::string out(kMagic, sizeof kMagic);
    PutLittle32(out, version);
    const std::string fields = EncodeHeader(header);
    PutLittle32(out, static_cast<std::uint32_t>(fields.size()));
    out += fields;
    if (version >= 3) {
        PutLittle32(out, Crc32(out));
    }
    quillet::SnapshotFrameWriter writer;
    writer.Begin([&](std::string_view bytes) { out.append(bytes); });
    writer.Add(records);
    writer.End();
    return out;
}

// A header that matches `entries` of the scanned folder alone.
SnapshotHeader HeaderOf(const std::vector<RawEntry>& entries) {
    SnapshotHeader header;
    header.root = "/data";
    header.recorded = 1765000000;
    header.clusterSize = 4096;
    for (const RawEntry& entry : entries) {
        header.totalSize += entry.size;
        header.totalAllocated += entry.size;
        ++(entry.kind == 1 ? header.folderCount : header.fileCount);
        ++header.entryCount;
    }
    return header;
}

class SnapshotDecodingTest : public ::testing::Test {
  protected:
    std::string Put(const std::string& name, const std::string& bytes) {
        const std::string file = m_work.Path(name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return file;
    }
    // The description of the error reading `file` whole raises; "" when it reads.
    static std::string ReadError(const std::string& file) {
        try {
            quillet::VerifySnapshot(file);
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), platform::errnum::kInvalidFileFormat) << error.Description();
            EXPECT_NE(error.Description().find(file), std::string::npos) << error.Description();
            return error.Description();
        }
        return "";
    }

  private:
    dunmere::testing::TempTree m_work{"dunmere-snapshot-decoding"};
};

// Every damaged file is refused with what is wrong, before it takes more memory than its
// header's counts allow; the sound ones of each version are read.
TEST_F(SnapshotDecodingTest, DamagedRecordsAreRefusedWithTheirReason) {
    const std::string megabyte(std::size_t{1} << 20, 'm');
    // Each name the whole name before and a megabyte more.
    std::vector<RawEntry> growing{{0, "a", 1}};
    for (int i = 0; i < 8; ++i) {
        growing.push_back({1 + static_cast<std::uint64_t>(i) * megabyte.size(), megabyte, 1});
    }
    const std::vector<RawEntry> two{{0, "a", 10}, {0, "b", 20}};
    const std::uint64_t half = std::uint64_t{1} << 62;
    const struct {
        const char* name;
        std::uint32_t version;
        std::vector<RawEntry> entries;
        std::string extraRecords;
        std::optional<std::uint64_t> claimedCount;
        const char* reason;  // "" for a sound file
    } cases[] = {
        {"sound", 3, two, "", std::nullopt, ""},
        {"sound-v2", 2, two, "", std::nullopt, ""},
        {"longest-name", 3, {{0, std::string(255, 'n'), 1}}, "", std::nullopt, ""},
        {"name-growing-by-megabytes", 3, growing, "", std::nullopt, "a name longer than 255 bytes"},
        {"name-of-256-bytes",
         3,
         {{0, std::string(256, 'n'), 1}},
         "",
         std::nullopt,
         "a name longer than 255 bytes"},
        {"name-with-slash", 3, {{0, "a/b", 1}}, "", std::nullopt, "a name that is no file name"},
        {"empty-name", 3, {{0, "", 1}}, "", std::nullopt, "a name that is no file name"},
        {"path-past-64-KB", 3, two,
         FolderRecord(0, std::string((std::size_t{64} << 10) + 1, 'p'), {}), std::nullopt,
         "a path too long"},
        {"record-of-a-folder-entry",
         3,
         {{0, "a", 0, 0, 1}, {0, "b", 20}},
         FolderRecord(0, "a", {}),
         std::nullopt,
         ""},
        {"record-of-no-folder-entry", 3, two, FolderRecord(0, "a", {}), std::nullopt,
         "more folders than its entries name"},
        {"more-entries-than-counted", 3, two, "", std::uint64_t{1} << 31,
         "more entries than its header counts"},
        {"size-2^63",
         3,
         {{0, "a", std::uint64_t{1} << 63}},
         "",
         std::nullopt,
         "a size out of range"},
        {"size-2^64-1", 3, {{0, "a", UINT64_MAX}}, "", std::nullopt, "a size out of range"},
        {"total-past-2^63",
         3,
         {{0, "a", half}, {0, "b", half}},
         "",
         std::nullopt,
         "its total size is out of range"},
        {"time-INT64_MIN",
         3,
         {{0, "a", 1, INT64_MIN}},
         "",
         std::nullopt,
         "a modified time out of range"},
        {"time-overflowing",
         3,
         {{0, "a", 1, 253402300799}, {0, "b", 1, INT64_MAX}},
         "",
         std::nullopt,
         "a modified time out of range"},
    };
    for (const auto& c : cases) {
        SnapshotHeader header = HeaderOf(c.entries);
        // A header whose numbers are out of range is a case of its own, below.
        header.totalSize = std::min(header.totalSize, quillet::kSnapshotLargestSize);
        header.totalAllocated = header.totalSize;
        const std::string records = FolderRecord(0, "", c.entries, c.claimedCount) +
                                    c.extraRecords +
                                    EndRecord(c.extraRecords.empty() ? 1 : 2, c.entries.size());
        const std::string file =
            Put(std::string(c.name) + ".dsnap", SnapshotFile(c.version, header, records));
        const std::string error = ReadError(file);
        if (std::string(c.reason).empty()) {
            EXPECT_EQ(error, "") << c.name;
        } else {
            EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
        }
    }
}

// A header's numbers no sound snapshot has are refused by a list too (it reads headers only); a
// header that does not match its records is refused by a reader that reaches the end, whatever
// the version.
TEST_F(SnapshotDecodingTest, HeadersAreCheckedByBoundsAndByTheRecords) {
    const std::vector<RawEntry> two{{0, "a", 10}, {0, "b", 20}};
    const std::string records = FolderRecord(0, "", two) + EndRecord(1, 2);
    const struct {
        const char* name;
        std::uint32_t version;
        void (*change)(SnapshotHeader&);
        bool byHeaderAlone;
        const char* reason;
    } cases[] = {
        {"recorded-INT64_MIN", 2, [](SnapshotHeader& h) { h.recorded = INT64_MIN; }, true,
         "its recorded time is out of range"},
        {"recorded-in-year-10000", 3, [](SnapshotHeader& h) { h.recorded = 253402300800; }, true,
         "its recorded time is out of range"},
        {"total-near-2^64", 2, [](SnapshotHeader& h) { h.totalSize = UINT64_MAX - 5; }, true,
         "its total size is out of range"},
        {"cluster-size-negative", 2, [](SnapshotHeader& h) { h.clusterSize = -512; }, true,
         "its cluster size is out of range"},
        {"counts-not-adding-up", 3, [](SnapshotHeader& h) { h.fileCount = 5; }, true,
         "its counts do not add up"},
        {"relative-root", 3, [](SnapshotHeader& h) { h.root = "data"; }, true,
         "its folder is no absolute path"},
        {"total-not-the-records'", 2, [](SnapshotHeader& h) { h.totalSize = 12; }, false,
         "its header does not match its records"},
        {"allocated-not-the-records'", 3, [](SnapshotHeader& h) { h.totalAllocated = 1; }, false,
         "its header does not match its records"},
        {"folders-not-the-records'", 2,
         [](SnapshotHeader& h) {
             h.folderCount = 1;
             h.fileCount = 1;
         },
         false, "its header does not match its records"},
    };
    for (const auto& c : cases) {
        SnapshotHeader header = HeaderOf(two);
        c.change(header);
        const std::string file =
            Put(std::string(c.name) + ".dsnap", SnapshotFile(c.version, header, records));
        std::string headerError;
        try {
            quillet::ReadSnapshotHeader(file);
        } catch (const platform::Error& error) {
            headerError = error.Description();
        }
        EXPECT_EQ(headerError.empty(), !c.byHeaderAlone) << c.name << ": " << headerError;
        const std::string error = ReadError(file);
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
}

// Every single-bit flip of a snapshot's start and header, and every cut, is refused by a reader
// of the whole file; every flip of the header (of version 3) by a reader of the header alone.
TEST_F(SnapshotDecodingTest, EveryFlipOfTheHeaderAndEveryCutIsFound) {
    const std::vector<RawEntry> entries{{0, "alpha", 12288, 1700000000, 0, 11},
                                        {2, "ta", 10240, 5, 0, 1}};
    const std::string sound =
        SnapshotFile(3, HeaderOf(entries), FolderRecord(0, "", entries) + EndRecord(1, 2));
    const std::string file = Put("flipped.dsnap", sound);
    ASSERT_EQ(ReadError(file), "");
    const std::size_t headerEnd = 16 + Little32(sound.data() + 12) + 4;
    int flips = 0;
    for (std::size_t at = 0; at < headerEnd; ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            std::string bytes = sound;
            bytes[at] = static_cast<char>(bytes[at] ^ (1 << bit));
            Put("flipped.dsnap", bytes);
            EXPECT_NE(ReadError(file), "") << "byte " << at << " bit " << bit;
            // A version flipped lower reads no checksum; the rest fail by the header alone.
            if (at < 8 || at >= 12) {
                EXPECT_THROW(quillet::ReadSnapshotHeader(file), platform::Error)
                    << "byte " << at << " bit " << bit;
            }
            ++flips;
        }
    }
    EXPECT_EQ(flips, static_cast<int>(headerEnd * 8));
    for (std::size_t length = 0; length < sound.size(); ++length) {
        Put("flipped.dsnap", sound.substr(0, length));
        EXPECT_NE(ReadError(file), "") << "cut to " << length;
    }
}

}  // namespace
