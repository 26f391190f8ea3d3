#include "reportview/core/ScanHistory.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <set>

#include "platform/BinaryFiles.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/PrivateFolder.h"
#include "platform/System.h"
#include "reportview/core/SnapshotCompare.h"

namespace quillet {

namespace {

constexpr std::string_view kExtension = ".dsnap";
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kMonthOfDays = 31;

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
    return name.size() > kExtension.size() &&
           name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) == 0 &&
           !platform::PrivateFolder::IsTemporaryName(name);
}

// The sequence number of a name "<hash>-<time>Z-<n>.dsnap"; 0 for "<hash>-<time>Z.dsnap" and for
// names of another form.
std::uint64_t SequenceOf(std::string_view name) {
    name.remove_suffix(kExtension.size());
    const std::size_t dash = name.find_last_of('-');
    if (dash == std::string_view::npos || dash == 0 || name[dash - 1] != 'Z' ||
        dash + 1 == name.size() || name.size() - dash > 19) {
        return 0;
    }
    std::uint64_t number = 0;
    for (char c : name.substr(dash + 1)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

std::string NameOf(const std::string& file) {
    return std::string(platform::NameOfPath(file));
}

// The headers say the same folder with the same totals (the time aside).
bool SameTotals(const SnapshotHeader& a, const SnapshotHeader& b) {
    return a.root == b.root && a.clusterSize == b.clusterSize && a.totalSize == b.totalSize &&
           a.totalAllocated == b.totalAllocated && a.folderCount == b.folderCount &&
           a.fileCount == b.fileCount && a.entryCount == b.entryCount;
}

bool Newer(const SnapshotInfo& a, const SnapshotInfo& b) {
    if (a.header.recorded != b.header.recorded) {
        return a.header.recorded > b.header.recorded;
    }
    if (a.sequence != b.sequence) {
        return a.sequence > b.sequence;
    }
    return a.file > b.file;
}

// The period of which only the newest snapshot stays, for one recorded at `recorded` when the
// newest is from `now`; nothing for the last day, whose snapshots all stay.
std::optional<std::int64_t> ThinningPeriod(std::int64_t recorded, std::int64_t now) {
    const std::int64_t age = now >= recorded ? now - recorded : 0;
    if (age < kDay) {
        return std::nullopt;
    }
    const std::int64_t day = recorded >= 0 ? recorded / kDay : -((-recorded + kDay - 1) / kDay);
    if (age < kMonthOfDays * kDay) {
        return day * 2;  // even: days
    }
    const std::time_t seconds = static_cast<std::time_t>(recorded);
    std::tm utc{};
    if (!platform::UtcCalendarTime(seconds, utc)) {
        return day * 2;
    }
    return (static_cast<std::int64_t>(utc.tm_year) * 12 + utc.tm_mon) * 2 + 1;  // odd: months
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
    const platform::PrivateFolder folder(m_folder, true);
    return std::make_unique<SnapshotRecorder>(root, clusterSize, m_folder);
}

std::string ScanHistory::Commit(SnapshotRecorder& recorder, const std::string& root,
                                std::int64_t recorded) {
    const platform::PrivateFolder folder(m_folder, true);
    folder.RemoveStaleTemporaries();
    const std::vector<SnapshotInfo> before = List(root);
    platform::PrivateFolder::NewFile file(folder);
    const std::size_t start =
        recorder.Write([&file](std::string_view bytes) { file.Write(bytes); }, recorded);

    // The folder's snapshot before this one: replaced when it holds the same.
    const SnapshotInfo* previous = nullptr;
    for (const SnapshotInfo& info : before) {
        if (info.header.recorded <= recorded) {
            previous = &info;
            break;
        }
    }
    const bool replaces = previous != nullptr && previous->header.version == kSnapshotVersion &&
                          SameTotals(previous->header, recorder.Header()) &&
                          file.SameTail(NameOf(previous->file), start);

    if (m_cancelled && m_cancelled()) {
        return "";  // the temporary file goes with `file`
    }
    // <hash>-<UTC time>[-n].dsnap, n above that of every snapshot of the same second.
    const std::time_t seconds = static_cast<std::time_t>(recorded);
    std::tm utc{};
    platform::UtcCalendarTime(seconds, utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    const std::string base = SnapshotFilePrefix(root) + "-" + stamp;
    std::uint64_t sequence = 0;
    for (const SnapshotInfo& info : before) {
        if (info.header.recorded == recorded &&
            NameOf(info.file).compare(0, base.size(), base) == 0) {
            sequence = std::max(sequence, info.sequence + 1);
        }
    }
    std::string name;
    for (;; ++sequence) {
        name =
            base + (sequence == 0 ? "" : "-" + std::to_string(sequence)) + std::string(kExtension);
        if (file.Claim(name)) {
            break;
        }
    }
    const std::string path = platform::BuildPath(m_folder, name);
    if (replaces) {
        // Only while it is still the one just before this: a snapshot that differs, recorded
        // meanwhile by another scan, would otherwise lose the baseline it is to be compared with.
        const std::vector<SnapshotInfo> now = List(root);
        const auto mine = std::find_if(now.begin(), now.end(),
                                       [&](const SnapshotInfo& info) { return info.file == path; });
        if (mine != now.end() && mine + 1 != now.end() && (mine + 1)->file == previous->file) {
            folder.Remove(NameOf(previous->file));
        }
    }
    try {
        Trim(root, path);
    } catch (const platform::Error&) {
        // The snapshot is recorded; what stays too long goes at the next recording.
    }
    return path;
}

std::vector<SnapshotInfo> ScanHistory::List(const std::string& root) {
    m_skipped.clear();
    m_folderError.reset();
    std::vector<SnapshotInfo> list;
    std::vector<platform::PrivateFolder::Entry> files;
    try {
        const platform::PrivateFolder folder(m_folder, false);
        files = folder.Files();
    } catch (const platform::Error& error) {
        m_folderError = error.Description();
        return list;
    }
    const std::string prefix = root.empty() ? "" : SnapshotFilePrefix(root) + "-";
    for (const platform::PrivateFolder::Entry& entry : files) {
        if (!IsSnapshotName(entry.name) || entry.name.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::string path = platform::BuildPath(m_folder, entry.name);
        try {
            SnapshotInfo info;
            info.file = path;
            info.header = ReadSnapshotHeader(info.file);
            info.fileSize = entry.size;
            info.sequence = SequenceOf(entry.name);
            // Another folder whose hash is the same: not one of root's.
            if (!root.empty() && info.header.root != root) {
                continue;
            }
            list.push_back(std::move(info));
        } catch (const platform::Error& failure) {
            m_skipped.push_back({path, failure.Description()});
        }
    }
    std::sort(list.begin(), list.end(), Newer);
    return list;
}

void ScanHistory::Trim(const std::string& root, const std::string& keep) {
    const platform::PrivateFolder folder(m_folder, false);
    if (!folder.Exists()) {
        return;
    }
    // Temporary files still being written take room too.
    std::uint64_t total = folder.RemoveStaleTemporaries();
    // One listing serves both bounds: a snapshot's header is read once.
    std::vector<SnapshotInfo> all = List();
    // Ages count from the recording that trims, else from the newest snapshot not later than the
    // clock: a snapshot dated in the future (a clock set wrong once) makes no other look old.
    std::int64_t now = 0;
    bool any = false;
    for (const SnapshotInfo& info : all) {
        if (info.header.root == root && (!any || info.header.recorded > now)) {
            now = info.header.recorded;
            any = true;
        }
    }
    now = std::min(now, static_cast<std::int64_t>(std::time(nullptr)));
    for (const SnapshotInfo& info : all) {
        if (info.header.root == root && info.file == keep) {
            now = info.header.recorded;
        }
    }
    std::size_t ofRoot = 0;
    std::set<std::int64_t> periods;
    std::vector<SnapshotInfo> kept;
    for (SnapshotInfo& info : all) {
        if (info.header.root == root) {
            const std::optional<std::int64_t> period = ThinningPeriod(info.header.recorded, now);
            const bool firstOfPeriod = !period || periods.insert(*period).second;
            if (++ofRoot > m_keepPerFolder && !firstOfPeriod && info.file != keep) {
                folder.Remove(NameOf(info.file));
                continue;
            }
        }
        total += info.fileSize;
        kept.push_back(std::move(info));
    }
    // Oldest first out; the newest snapshot of all and the one just recorded stay whatever
    // their size.
    for (std::size_t i = kept.size(); i-- > 1 && total > m_sizeCap;) {
        if (kept[i].file != keep && folder.Remove(NameOf(kept[i].file))) {
            total -= kept[i].fileSize;
        }
    }
}

bool ScanHistory::SameContents(const std::string& first, const std::string& second) {
    try {
        SnapshotReader a(first);
        SnapshotReader b(second);
        if (!SameTotals(a.Header(), b.Header())) {
            return false;
        }
        bool changed = false;
        const CompareTotals totals =
            CompareSnapshots(a, b, [&changed](const PathChange&) { changed = true; });
        return !changed && totals.changes == 0 && totals.oldTotal == totals.newTotal;
    } catch (const platform::Error&) {
        return false;
    }
}

}  // namespace quillet
