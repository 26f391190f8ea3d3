// The keys of the browsers' cache entry files (BrowserCacheKeys.h).
#include "platform/posix/BrowserCacheKeys.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/posix/BrowserFiles.h"
#include "platform/posix/BrowserUrlCache.h"

namespace platform::browsercache {

std::string UrlFromFirefoxKey(std::string_view key) {
    // Tags, each a letter with a value up to a "," (",," stands for a comma in the value), then
    // ":" and the URL, which runs to the end.
    std::size_t pos = 0;
    while (pos < key.size()) {
        if (key[pos] == ':') {
            return std::string(key.substr(pos + 1));
        }
        std::size_t comma = pos + 1;
        while (true) {
            comma = key.find(',', comma);
            if (comma == std::string_view::npos) {
                return {};
            }
            if (comma + 1 < key.size() && key[comma + 1] == ',') {
                comma += 2;
                continue;
            }
            break;
        }
        pos = comma + 1;
    }
    return {};
}

std::string UrlFromChromiumKey(std::string_view key) {
    // The isolation key comes first, the URL last, separated by blanks; a bare key may still carry
    // the "<upload id>/<flags>/" prefix.
    if (const std::size_t blank = key.rfind(' '); blank != std::string_view::npos) {
        key.remove_prefix(blank + 1);
    }
    while (!key.empty()) {
        std::size_t digits = 0;
        while (digits < key.size() && key[digits] >= '0' && key[digits] <= '9') {
            ++digits;
        }
        if (digits == 0 || digits >= key.size() || key[digits] != '/') {
            break;
        }
        key.remove_prefix(digits + 1);
    }
    return std::string(key);
}

namespace {

// A cache entry file opened below its folder without following a link; its size in `size`.
Descriptor OpenEntryFile(int folder, const char* name, std::uint64_t& size) {
    Descriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat facts {};
    if (!fd.Valid() || ::fstat(fd.Get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return Descriptor();
    }
    size = static_cast<std::uint64_t>(facts.st_size);
    return fd;
}

// `length` bytes of the open file from `offset`; nullopt when they are not all there.
std::optional<std::string> ReadAt(int fd, std::uint64_t offset, std::uint64_t length) {
    std::string data(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t count =
            ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(count);
    }
    return data;
}

std::uint32_t BigEndian32(const std::string& data, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

std::uint64_t LittleEndian(const std::string& data, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Metadata and keys larger than this are not the browsers' and are not read.
constexpr std::uint64_t kMetadataLimit = 4 * 1024 * 1024;

constexpr std::uint64_t kSimpleMagic = 0xfcfb6d1ba7725c30ULL;

}  // namespace

// The key of a Firefox cache2 entry: the data, then the metadata (a hash, one 16-bit hash per
// 256 KiB chunk of data, the header, the key and its zero byte, the elements), then the offset
// of the metadata as the last 32-bit big-endian word. Only the metadata is read.
std::optional<std::string> FirefoxEntryKey(int folder, const char* name) {
    std::uint64_t size = 0;
    const Descriptor fd = OpenEntryFile(folder, name, size);
    if (!fd.Valid() || size < 8) {
        return std::nullopt;
    }
    const std::uint64_t end = size - 4;
    const std::optional<std::string> tail = ReadAt(fd.Get(), end, 4);
    if (!tail) {
        return std::nullopt;
    }
    const std::uint64_t metadata = BigEndian32(*tail, 0);
    if (metadata >= end || end - metadata > kMetadataLimit) {
        return std::nullopt;
    }
    const std::optional<std::string> block = ReadAt(fd.Get(), metadata, end - metadata);
    if (!block) {
        return std::nullopt;
    }
    const std::uint64_t chunks = (metadata + 256 * 1024 - 1) / (256 * 1024);
    const std::uint64_t header = 4 + chunks * 2;
    if (header + 4 > block->size()) {
        return std::nullopt;
    }
    const std::uint32_t version = BigEndian32(*block, header);
    const std::uint64_t headerSize = version == 1 ? 28 : (version == 2 || version == 3) ? 32 : 0;
    if (headerSize == 0 || header + headerSize > block->size()) {
        return std::nullopt;
    }
    const std::uint64_t keySize = BigEndian32(*block, header + 24);
    const std::uint64_t key = header + headerSize;
    if (key + keySize + 1 > block->size() || (*block)[key + keySize] != '\0') {
        return std::nullopt;
    }
    return block->substr(key, keySize);
}

// The key of a Chromium simple-cache entry file "<hash>_0": a 24-byte header (magic, version,
// key length, key hash, padding) followed by the key.
std::optional<std::string> ChromiumEntryKey(int folder, const char* name) {
    std::uint64_t size = 0;
    const Descriptor fd = OpenEntryFile(folder, name, size);
    if (!fd.Valid() || size < 24) {
        return std::nullopt;
    }
    const std::optional<std::string> header = ReadAt(fd.Get(), 0, 24);
    if (!header || LittleEndian(*header, 0, 8) != kSimpleMagic) {
        return std::nullopt;
    }
    const std::uint64_t keyLength = LittleEndian(*header, 12, 4);
    if (keyLength > kMetadataLimit || 24 + keyLength > size) {
        return std::nullopt;
    }
    return ReadAt(fd.Get(), 24, keyLength);
}

bool IsChromiumEntryName(std::string_view name) {
    if (name.size() != 18 || !name.ends_with("_0")) {
        return false;
    }
    return std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

}  // namespace platform::browsercache
