/*
 * Keeps snapshot files of many scanned folders in one directory, using file names and headers as
 * the index. StartRecording hands out a recorder; Commit later has it write a file under an unused
 * name, then calls Trim. List finds a root's files by hash prefix and confirms each against the
 * root in its header. Trim works from the full listing and depends on its newest-first order.
 */
#include "reportview/core/ScanHistory.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/BinaryFiles.h"
#include "platform/Error.h"

namespace quillet {

namespace {

constexpr std::string_view kExtension = ".dsnap";

// FNV-1a: stable across runs and builds, which std::hash is not required to be.
std::uint64_t PathHash(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (char c : text) {
        // Without the cast, a signed char above 0x7F would extend into the high bits, so non-ASCII
        // paths would hash differently between platforms.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool IsSnapshotName(const std::string& name) {
    // Strictly longer, so a file named just ".dsnap" does not count, and the subtraction below
    // cannot wrap.
    return name.size() > kExtension.size() &&
           name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0;
}

}  // namespace

std::string SnapshotFilePrefix(const std::string& root) {
    char text[17];
    // Zero padding keeps the prefix at 16 digits, plus the terminator in `text`.
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(PathHash(root)));
    return text;
}

ScanHistory::ScanHistory(std::string folder) : m_folder(std::move(folder)) {}

std::string ScanHistory::DefaultFolder() {
    return platform::UserDataFolder() + "/history";
}

std::unique_ptr<SnapshotRecorder> ScanHistory::StartRecording(const std::string& root,
                                                              std::int32_t clusterSize) {
    platform::MakeFolders(m_folder);
    return std::make_unique<SnapshotRecorder>(root, clusterSize, m_folder);
}

std::string ScanHistory::Commit(SnapshotRecorder& recorder, const std::string& root,
                                std::int64_t recorded) {
    platform::MakeFolders(m_folder);
    // <hash>-<UTC time>[-n].dsnap: names of one folder sort by time.
    const std::time_t seconds = static_cast<std::time_t>(recorded);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = m_folder + "/" + SnapshotFilePrefix(root) + "-" + stamp;
    std::string file = base + std::string(kExtension);
    // Two commits for one root in the same second get the same stamp; the second becomes "-1", so
    // nothing is overwritten.
    for (int n = 1; std::filesystem::exists(file); ++n) {
        file = base + "-" + std::to_string(n) + std::string(kExtension);
    }
    // Trimming comes after the write: if Write throws, no older snapshot has been removed.
    recorder.Write(file, recorded);
    Trim(root);
    return file;
}

std::vector<SnapshotInfo> ScanHistory::List(const std::string& root) {
    // Trim also calls List, so a Commit replaces what Skipped() reported before.
    m_skipped.clear();
    std::vector<SnapshotInfo> list;
    std::error_code error;
    // An empty prefix matches every name, which is how an empty root lists all folders.
    const std::string prefix = root.empty() ? "" : SnapshotFilePrefix(root) + "-";
    // With the error code, a missing folder gives an empty list instead of an exception.
    for (const auto& item : std::filesystem::directory_iterator(m_folder, error)) {
        const std::string name = item.path().filename().string();
        if (!IsSnapshotName(name) || name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        try {
            SnapshotInfo info;
            info.file = item.path().string();
            info.header = ReadSnapshotHeader(info.file);
            std::error_code sizeError;
            info.fileSize = std::filesystem::file_size(item.path(), sizeError);
            // Another folder whose hash is the same: not one of root's.
            if (!root.empty() && info.header.root != root) {
                continue;
            }
            list.push_back(std::move(info));
        } catch (const platform::Error& failure) {
            m_skipped.push_back({item.path().string(), failure.Description()});
        }
    }
    std::sort(list.begin(), list.end(), [](const SnapshotInfo& a, const SnapshotInfo& b) {
        return a.header.recorded != b.header.recorded ? a.header.recorded > b.header.recorded
                                                      : a.file > b.file;
    });
    return list;
}

void ScanHistory::Trim(const std::string& root) {
    // One listing serves both bounds: a snapshot's header is read once.
    std::error_code error;
    std::vector<SnapshotInfo> all = List();
    std::size_t ofRoot = 0;
    std::uint64_t total = 0;
    std::vector<SnapshotInfo> kept;
    for (SnapshotInfo& info : all) {
        // The count rises only for this root's snapshots: with a limit of 10, its eleventh newest
        // is the first to go.
        if (info.header.root == root && ++ofRoot > m_keepPerFolder) {
            std::filesystem::remove(info.file, error);
            continue;
        }
        total += info.fileSize;
        kept.push_back(std::move(info));
    }
    // Oldest first out; the newest snapshot of all stays whatever its size.
    for (std::size_t i = kept.size(); i-- > 1 && total > m_sizeCap;) {
        // Only a successful removal lowers the total. Sizes of 300, 200 and 100 MiB under a 512
        // MiB cap lose just the last, leaving 500.
        if (std::filesystem::remove(kept[i].file, error)) {
            total -= kept[i].fileSize;
        }
    }
}

}  // namespace quillet
