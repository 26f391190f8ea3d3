#pragma once
// The scan history: the snapshots recorded by completed everything scans, kept in the user's data
// folder ($XDG_DATA_HOME/dunmere-analyst/history, mode 0700, each file 0600). A snapshot's file
// name holds a short hash of the scanned folder, the UTC second it was recorded and, for a second
// snapshot of one folder within one second, a sequence number ("-1", "-2" ...), so the snapshots
// of one folder are found without reading the others; its header says which folder it is of.
// Snapshots are ordered by their recorded time and then their sequence number, never by the text
// of their names.
//
// The folder is used only when it is the user's own: a symbolic link, a folder of another user or
// one other users can write is refused (platform/PrivateFolder.h), and nothing is recorded in it.
// A snapshot is written under a temporary name and then claimed under the first free name, so
// scans recording at once each keep their own; temporary files left by a writer that ended
// without finishing are removed at the next recording, and those still being written count in
// the size cap.
//
// A snapshot whose contents equal those of the folder's snapshot before it replaces that one: only
// the time moves, and browsing an unchanged tree keeps the baselines. History is thinned by age
// after each recording, ages counted from its time (a snapshot dated later stays and thins
// nothing): every snapshot of the folder from the last day stays, then the newest of each day for a
// month, then the newest of each month; the newest `KeepPerFolder` of the folder stay whatever
// their age. The oldest snapshots of any folder go while all together (and the temporary files
// being written) take more than `SizeCap` bytes; the snapshot just recorded and the newest of all
// always stay. A file in the folder that is damaged, from a newer version or not a snapshot at all
// is named in Skipped() and otherwise left alone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reportview/core/SnapshotRecorder.h"
#include "reportview/core/quillet_export.h"

namespace quillet {

struct SnapshotInfo {
    std::string file;  // full path of the snapshot file
    SnapshotHeader header;
    std::uint64_t fileSize = 0;
    std::uint64_t sequence = 0;  // of snapshots of one folder recorded within one second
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
    // Asked before a snapshot is given its name: when it answers true (the user cancelled), the
    // snapshot is dropped and Commit returns "".
    void CancelCheck(std::function<bool()> cancelled) { m_cancelled = std::move(cancelled); }

    // A recorder for a scan of `root` (absolute); its scratch file lies in the history folder.
    // A history folder that is refused raises the error object.
    std::unique_ptr<SnapshotRecorder> StartRecording(const std::string& root,
                                                     std::int32_t clusterSize);
    // Writes what `recorder` took as the newest snapshot of its folder, recorded at `recorded`
    // (seconds since 1970), then trims the history. Returns the snapshot's file ("" when the
    // cancel check said so before it had its name). A failure (a full disk, a refused folder)
    // raises the error and leaves the snapshots there were as they were.
    std::string Commit(SnapshotRecorder& recorder, const std::string& root, std::int64_t recorded);

    // The snapshots of `root` (every folder's when empty), newest first. Files that cannot be
    // read as snapshots are left out and named in Skipped(); a history folder that is refused
    // lists nothing and says why in FolderError().
    std::vector<SnapshotInfo> List(const std::string& root = "");
    const std::vector<SkippedSnapshot>& Skipped() const noexcept { return m_skipped; }
    const std::optional<std::string>& FolderError() const noexcept { return m_folderError; }

    // Removes what the bounds do not keep; `keep` (a file of the history) stays in any case.
    void Trim(const std::string& root, const std::string& keep = "");

    // Whether two snapshots hold the same folder with the same contents (their times aside).
    static bool SameContents(const std::string& first, const std::string& second);

  private:
    std::string m_folder;
    std::uint32_t m_keepPerFolder = kDefaultKeepPerFolder;
    std::uint64_t m_sizeCap = kDefaultSizeCap;
    std::function<bool()> m_cancelled;
    std::vector<SkippedSnapshot> m_skipped;
    std::optional<std::string> m_folderError;
};

// The start of the file names of `root`'s snapshots: 16 hex digits of a hash of the path.
QUILLET_EXPORT std::string SnapshotFilePrefix(const std::string& root);

}  // namespace quillet
