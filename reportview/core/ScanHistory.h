#pragma once
// The scan history: the snapshots recorded by completed everything scans, kept in the user's data
// folder ($XDG_DATA_HOME/dunmere-analyst/history, mode 0700, each file 0600). A snapshot's file
// name holds a short hash of the scanned folder and the time it was recorded, so the snapshots of
// one folder are found without reading the others; its header says which folder it is of.
//
// History is bounded: after each recording only the newest `KeepPerFolder` snapshots of that
// folder stay, and the oldest snapshots of any folder go while all together take more than
// `SizeCap` bytes (the newest snapshot always stays). A file in the folder that is damaged, from a
// newer version or not a snapshot at all is named in Skipped() and otherwise left alone.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reportview/core/SnapshotRecorder.h"
#include "reportview/core/quillet_export.h"

namespace quillet {

struct SnapshotInfo {
    std::string file;  // full path of the snapshot file
    SnapshotHeader header;
    std::uint64_t fileSize = 0;
};

struct SkippedSnapshot {
    std::string file;
    std::string reason;  // the error's description
};

class QUILLET_EXPORT ScanHistory {
  public:
    static constexpr std::uint32_t kDefaultKeepPerFolder = 10;
    static constexpr std::uint64_t kDefaultSizeCap = std::uint64_t{512} << 20;

    // The history in `folder` (made when the first snapshot is written); the default is the
    // user's history folder.
    explicit ScanHistory(std::string folder = DefaultFolder());
    static std::string DefaultFolder();

    void KeepPerFolder(std::uint32_t count) { m_keepPerFolder = count < 1 ? 1 : count; }
    std::uint32_t KeepPerFolder() const noexcept { return m_keepPerFolder; }
    void SizeCap(std::uint64_t bytes) { m_sizeCap = bytes; }
    std::uint64_t SizeCap() const noexcept { return m_sizeCap; }
    const std::string& Folder() const noexcept { return m_folder; }

    // A recorder for a scan of `root` (absolute); its scratch file lies in the history folder.
    std::unique_ptr<SnapshotRecorder> StartRecording(const std::string& root,
                                                     std::int32_t clusterSize);
    // Writes what `recorder` took as the newest snapshot of its folder, recorded at `recorded`
    // (seconds since 1970), then trims the history. Returns the snapshot's file. A failure (a full
    // disk) raises the error and leaves the snapshots there were as they were.
    std::string Commit(SnapshotRecorder& recorder, const std::string& root, std::int64_t recorded);

    // The snapshots of `root` (every folder's when empty), newest first. Files that cannot be
    // read as snapshots are left out and named in Skipped().
    std::vector<SnapshotInfo> List(const std::string& root = "");
    const std::vector<SkippedSnapshot>& Skipped() const noexcept { return m_skipped; }

    // Removes what the bounds do not keep.
    void Trim(const std::string& root);

  private:
    std::string m_folder;
    std::uint32_t m_keepPerFolder = kDefaultKeepPerFolder;
    std::uint64_t m_sizeCap = kDefaultSizeCap;
    std::vector<SkippedSnapshot> m_skipped;
};

// The start of the file names of `root`'s snapshots: 16 hex digits of a hash of the path.
QUILLET_EXPORT std::string SnapshotFilePrefix(const std::string& root);

}  // namespace quillet
