#pragma once
// Takes the snapshot of the scan history from the everything walk as it goes: the walk tells it
// when it enters a folder, each file it meets there, when a subfolder's walk has ended and when
// the folder's own walk is whole; the taker hands each whole folder to the recorder. It keeps
// the entries of the folders the walk is in (the path from the scanned folder down), never the
// tree.
//
// Snapshots are for trees people compare: a folder more than kDeepest levels below the scanned
// folder, or a path longer than kLongestPath bytes, ends the taking (Failed() says why) without
// touching the scan, which reports such trees whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"
#include "reportview/core/ScanSink.h"
#include "reportview/core/SnapshotRecorder.h"

namespace quillet {

class SnapshotTaker : public ScanSink {
  public:
    static constexpr std::size_t kDeepest = 4096;
    static constexpr std::size_t kLongestPath = kSnapshotLongestPath;

    // `root` is the scanned folder's path as the walk names it.
    SnapshotTaker(SnapshotRecorder& recorder, std::string root);

    // The walk entered the folder at `path` (the scanned folder first).
    void EnterFolder(std::string_view path) override;
    void AddFile(std::string_view name, std::uint64_t size, std::uint64_t allocated,
                 const platform::FileIdentity& identity);
    void AddFile(const ScanSinkFile& file) override {
        AddFile(file.name, file.size, file.allocated, file.identity);
    }
    // Every subfolder of the folder entered last and not yet left has been walked.
    void LeaveFolder() override;
    // Back in a folder after the walk of its subfolder `name` ended; `whole` when that folder was
    // left (LeaveFolder) rather than ended early. `identity` is the subfolder's own (its inode and
    // modified time tell it again after a rename or a move).
    void SubFolderWalked(std::string_view name, bool whole,
                         const platform::FileIdentity& identity) override;
    void SubFolderWalked(std::string_view name, bool whole) {
        SubFolderWalked(name, whole, platform::FileIdentity{});
    }

    // Why the snapshot cannot be taken, once it cannot.
    const std::optional<std::string>& Failed() const noexcept { return m_failed; }
    // Whether every folder entered was left: the snapshot is whole.
    bool Whole() const noexcept { return !m_failed && m_depth == 0 && m_rootLeft; }

  private:
    struct Frame {
        std::size_t pathLength = 0;  // of m_path, this folder's relative path
        SnapshotEntryList entries;
        std::uint64_t size = 0;
        std::uint64_t allocated = 0;
    };

    SnapshotRecorder& m_recorder;
    std::string m_root;
    std::string m_path;  // relative path of the folder the walk is in
    // The folders the walk is in: the first m_depth frames. Frames past them are kept for their
    // buffers, so the next folder at that depth allocates nothing.
    std::vector<Frame> m_frames;
    std::size_t m_depth = 0;
    std::uint64_t m_leftSize = 0;  // totals of the folder left last
    std::uint64_t m_leftAllocated = 0;
    std::size_t m_failedDepth = 0;  // folders entered since the taking ended, still to leave
    bool m_rootLeft = false;
    std::optional<std::string> m_failed;
};

}  // namespace quillet
