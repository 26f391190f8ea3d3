// Which exchange format a file is in, and the attribute word of the modes the formats give.
#include "reportview/core/ExchangeFiles.h"

#include "platform/Error.h"
#include "reportview/core/ExchangeInput.h"

namespace quillet {

namespace {

// The POSIX file-type bits, as the formats write them (the host's own headers may lack them).
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kSocket = 0140000;
constexpr std::uint32_t kLink = 0120000;
constexpr std::uint32_t kBlockDevice = 0060000;
constexpr std::uint32_t kDirectory = 0040000;
constexpr std::uint32_t kCharDevice = 0020000;
constexpr std::uint32_t kFifo = 0010000;
constexpr std::uint32_t kOwnerWrite = 0200;

}  // namespace

std::uint16_t AttributesOfMode(std::string_view name, std::uint32_t mode) {
    std::uint16_t word = platform::attr::kNormal;
    const std::uint32_t type = mode & kTypeMask;
    if (type == kDirectory) {
        word |= platform::attr::kDirectory;
    }
    if ((mode & kOwnerWrite) == 0) {
        word |= platform::attr::kReadOnly;
    }
    if (!name.empty() && name.front() == '.') {
        word |= platform::attr::kHidden;
    }
    if (type == kCharDevice || type == kBlockDevice || type == kSocket || type == kFifo) {
        word |= platform::attr::kSystem;
    }
    if (type == kLink) {
        word |= platform::attr::kAlias;
    }
    return word;
}

ExchangeFormat DetectExchangeFormat(const std::string& path) {
    std::string start;
    exchange::DecodedInput input(path);
    try {
        while (start.size() < 64) {
            const int c = input.Get();
            if (c < 0) {
                break;
            }
            start.push_back(static_cast<char>(c));
        }
    } catch (const platform::Error& error) {
        // Compressed data damaged at its start: which format it holds cannot be told, and what
        // the damage is is worth more than "no export".
        if (error.Number() != platform::errnum::kInvalidFileFormat ||
            input.Compressed() == exchange::Compression::None) {
            throw;
        }
        return ExchangeFormat::Damaged;
    }
    if (exchange::LooksLikeNcdu(start)) {
        return ExchangeFormat::NcduJson;
    }
    if (exchange::LooksLikeQdirstat(start)) {
        return ExchangeFormat::QdirstatCache;
    }
    return ExchangeFormat::None;
}

std::shared_ptr<const LoadedTree> LoadExchangeFile(const std::string& path,
                                                   const ExchangeReadOptions& options) {
    switch (DetectExchangeFormat(path)) {
        case ExchangeFormat::NcduJson:
            return ReadNcduExport(path, options);
        case ExchangeFormat::QdirstatCache:
            return ReadQdirstatCache(path, options);
        case ExchangeFormat::Damaged:
            // Read as an export: the reader says what is wrong with the compressed data.
            return ReadNcduExport(path, options);
        case ExchangeFormat::None:
            break;
    }
    throw platform::Error(platform::errnum::kInvalidFileFormat, "LoadExchangeFile",
                          platform::RuntimeDescription(platform::errnum::kInvalidFileFormat) +
                              ": " + path +
                              " (neither an ncdu JSON export nor a QDirStat cache file)");
}

}  // namespace quillet
