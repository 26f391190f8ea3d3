#pragma once
// The pieces a snapshot file is made of, shared by the code that writes snapshots and the code
// that reads them (the layout is told in Snapshot.h): the file's start, the record tags, and how
// numbers and texts are encoded.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "reportview/core/Snapshot.h"

namespace quillet::snapshot_encoding {

inline constexpr char kMagic[8] = {'D', 'U', 'N', 'M', 'S', 'N', 'A', 'P'};
inline constexpr char kFolderTag = 'F';
inline constexpr char kEndTag = 'E';
inline constexpr std::size_t kLongestNumber = 10;  // bytes of a 64-bit number encoded

// An entry's first byte (from version 2 on): its kind, two flags and, when under 15, the length
// of the start its name shares with the name before (15: that length less 15 follows).
inline constexpr unsigned kKindBits = 0x03;
inline constexpr unsigned kNewDevice = 0x04;     // the device follows (else the one before's)
inline constexpr unsigned kOwnAllocated = 0x08;  // allocated bytes follow (else as expected)
inline constexpr unsigned kSharedShift = 4;
inline constexpr unsigned kSharedInByte = 15;

// The allocated bytes most files have: their size in whole clusters (nothing without a cluster
// size). 0 where that would not fit in 64 bits.
inline std::uint64_t ExpectedAllocated(std::uint64_t size, std::int32_t clusterSize) {
    if (clusterSize <= 0) {
        return 0;
    }
    const auto cluster = static_cast<std::uint64_t>(clusterSize);
    const std::uint64_t clusters = size / cluster + (size % cluster != 0 ? 1 : 0);
    return clusters > UINT64_MAX / cluster ? 0 : clusters * cluster;
}

// A number in 7-bit groups, lowest first, the top bit set on all but the last.
inline char* PutNumberAt(char* out, std::uint64_t value) {
    while (value >= 0x80) {
        *out++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<char>(value);
    return out;
}

inline void PutNumber(std::string& out, std::uint64_t value) {
    char bytes[kLongestNumber];
    out.append(bytes, PutNumberAt(bytes, value));
}

// Zigzag: small differences of either sign take few bytes.
inline std::uint64_t Zigzag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

inline void PutSigned(std::string& out, std::int64_t value) {
    PutNumber(out, Zigzag(value));
}

inline void PutText(std::string& out, std::string_view text) {
    PutNumber(out, text.size());
    out.append(text);
}

inline std::size_t SharedLength(std::string_view a, std::string_view b) {
    return static_cast<std::size_t>(std::mismatch(a.begin(), a.end(), b.begin(), b.end()).first -
                                    a.begin());
}

// `text` after the bytes it shares with `previous`.
inline void PutFrontCoded(std::string& out, std::string_view previous, std::string_view text) {
    const std::size_t shared = SharedLength(previous, text);
    PutNumber(out, shared);
    PutText(out, text.substr(shared));
}

inline std::uint32_t Little32(const char* bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    }
    return value;
}

inline void PutLittle32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

// The CRC-32 (IEEE, as zip and PNG compute it) of `bytes`, continuing from `crc`: from version 3
// on the header's bytes and the file's first 16 are followed by theirs, so a header changed on
// the disk is found by a list of snapshots too, which reads no further.
inline std::uint32_t Crc32(std::string_view bytes, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> values{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            values[n] = c;
        }
        return values;
    }();
    crc = ~crc;
    for (const char byte : bytes) {
        crc = table[(crc ^ static_cast<unsigned char>(byte)) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

// The header's fields, after the file's first 16 bytes.
inline std::string EncodeHeader(const SnapshotHeader& header) {
    std::string out;
    PutText(out, header.root);
    PutSigned(out, header.recorded);
    PutSigned(out, header.clusterSize);
    for (std::uint64_t value : {header.totalSize, header.totalAllocated, header.folderCount,
                                header.fileCount, header.entryCount}) {
        PutNumber(out, value);
    }
    return out;
}

}  // namespace quillet::snapshot_encoding
