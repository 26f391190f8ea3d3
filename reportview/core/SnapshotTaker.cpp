/*
 * Turns the walk's calls into one entry list per folder, on a stack of frames whose top is the
 * folder the walk is in. Leaving a folder passes its list to the recorder and keeps its totals
 * until SubFolderWalked adds them to the parent, so that call must come before another folder is
 * left. After the first failure every later call does nothing.
 */
#include "reportview/core/SnapshotTaker.h"

#include "platform/Error.h"

namespace quillet {

SnapshotTaker::SnapshotTaker(SnapshotRecorder& recorder, std::string root)
    : m_recorder(recorder), m_root(std::move(root)) {}

void SnapshotTaker::EnterFolder(std::string_view path) {
    if (m_failed) {
        return;
    }
    if (m_depth >= kDeepest) {
        m_failed = "the tree is more than " + std::to_string(kDeepest) +
                   " folders deep; the scan history keeps shallower trees";
        return;
    }
    // The path relative to the scanned folder: what follows the root and its separator.
    std::string_view relative;
    if (path.size() > m_root.size()) {
        relative = path.substr(m_root.size());
        // With root "/data", "/data/a/b" becomes "a/b"; a root ending in a separator, such as "/",
        // leaves none to remove. The scanned folder itself gets the empty path.
        if (!relative.empty() && platform::IsPathSeparator(relative.front())) {
            relative.remove_prefix(1);
        }
    }
    if (relative.size() > kLongestPath) {
        m_failed = "a path below the scanned folder is longer than " +
                   std::to_string(kLongestPath) + " bytes; the scan history keeps shorter ones";
        return;
    }
    m_path.assign(relative);
    if (m_depth == m_frames.size()) {
        m_frames.emplace_back();
    }
    Frame& frame = m_frames[m_depth++];
    frame.pathLength = m_path.size();
    frame.entries.Clear();
    frame.size = 0;
    frame.allocated = 0;
}

void SnapshotTaker::AddFile(std::string_view name, std::uint64_t size, std::uint64_t allocated,
                            const platform::FileIdentity& identity) {
    if (m_failed || m_depth == 0) {
        return;
    }
    Frame& frame = m_frames[m_depth - 1];
    frame.entries.Add(name, EntryKind::File, size, allocated, identity);
    frame.size += size;
    frame.allocated += allocated;
}

void SnapshotTaker::LeaveFolder() {
    if (m_failed || m_depth == 0) {
        return;
    }
    Frame& frame = m_frames[m_depth - 1];
    m_path.resize(frame.pathLength);
    m_leftSize = frame.size;
    m_leftAllocated = frame.allocated;
    try {
        m_recorder.AddFolder(m_path, frame.entries);
    } catch (const platform::Error& error) {
        m_failed = error.Description();
    }
    --m_depth;
    if (m_depth == 0) {
        m_rootLeft = true;
    }
}

void SnapshotTaker::SubFolderWalked(std::string_view name, bool whole,
                                    const platform::FileIdentity& identity) {
    if (m_failed || m_depth == 0) {
        return;
    }
    if (!whole) {
        m_failed = "the scan did not walk every folder";
        return;
    }
    Frame& frame = m_frames[m_depth - 1];
    // The entry carries the whole subtree: 30 bytes below it and 5 in files here make this frame's
    // size 35. So the recorder can total the snapshot from the scanned folder's entries alone.
    frame.entries.Add(name, EntryKind::Folder, m_leftSize, m_leftAllocated, identity);
    frame.size += m_leftSize;
    frame.allocated += m_leftAllocated;
    // m_path still holds a path below this folder, so cutting it back restores this one.
    m_path.resize(frame.pathLength);
}

}  // namespace quillet
