#pragma once
// The one descent that every search walks (the everything walk, the filtered walks, both passes of
// the duplicate search): depth first, a folder's own files before its subfolders, the subfolders
// in listing order. It keeps the folders it is in on a stack of its own, never on the call stack,
// and the path of the folder being visited in one buffer built name by name, so a tree of any
// depth (100,000 levels, paths far beyond PATH_MAX) is walked whole in memory that grows with the
// depth only by a few words per level.
//
// What a walk does at each folder, and what it does with a failure or a cancel, is its visitor's:
//
//   WalkStep Enter(platform::FolderId folder, std::size_t& subFolderCount)
//       The walk has entered `folder` (Path() names it): the visitor reads its files and sets the
//       number of subfolders to walk. Descend walks them; Return ends this folder at once (not
//       readable, or a cancel that ends only this folder); Stop ends the whole walk.
//   WalkStep Next(platform::FolderId folder, std::size_t index, platform::FolderId& sub)
//       Before subfolder `index` of `folder`: Descend (with `sub` set) enters it; Skip goes on to
//       the next one; Return ends `folder`; Stop ends the walk.
//   void Walked(platform::FolderId folder, platform::FolderId sub)
//       The walk of `sub` inside `folder` has ended, whole or early (Path() names `folder` again).
//   void Leave(platform::FolderId folder)
//       Every subfolder of `folder` has been walked (not called when the folder ended early).
//
// A platform::Error that a visitor raises ends the walk and reaches the walk's caller.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "reportview/core/ScanProgress.h"

namespace quillet {

enum class WalkStep { Descend, Skip, Return, Stop };

class FolderWalk {
  public:
    // `progress`, when given, learns of every folder the walk enters: its subfolders, files and
    // the bytes of its files.
    explicit FolderWalk(platform::FileSystem& fs, ScanProgress* progress = nullptr)
        : m_fs(fs), m_progress(progress) {}

    // The path of the folder being visited.
    const std::string& Path() const noexcept { return m_path; }

    template <typename Visitor>
    void Run(platform::FolderId root, Visitor& visitor) {
        m_frames.clear();
        try {
            m_path = m_fs.FolderPath(root);
        } catch (const platform::Error&) {
            return;  // an id the access object does not know: nothing to walk
        }
        if (Enter(root, 0, visitor) == WalkStep::Stop) {
            return;
        }
        while (!m_frames.empty()) {
            Frame& frame = m_frames.back();
            const platform::FolderId folder = frame.folder;
            if (frame.next == frame.count) {
                visitor.Leave(folder);
                Ended(visitor);
                continue;
            }
            const std::size_t index = frame.next++;
            platform::FolderId sub = 0;
            switch (visitor.Next(folder, index, sub)) {
                case WalkStep::Skip:
                    continue;
                case WalkStep::Stop:
                    return;
                case WalkStep::Return:
                    Ended(visitor);
                    continue;
                case WalkStep::Descend:
                    break;
            }
            const std::size_t parentLength = m_path.size();
            try {
                const std::string name = m_fs.FolderName(sub);
                if (m_path.empty() || !platform::IsPathSeparator(m_path.back())) {
                    m_path.push_back(platform::PathSeparator());
                }
                m_path.append(name);
            } catch (const platform::Error&) {
                visitor.Walked(folder, sub);  // an id the access object does not know
                continue;
            }
            const WalkStep step = Enter(sub, parentLength, visitor);
            if (step == WalkStep::Stop) {
                return;
            }
            if (step != WalkStep::Descend) {
                m_path.resize(parentLength);
                visitor.Walked(folder, sub);
            }
        }
    }

  private:
    struct Frame {
        platform::FolderId folder;
        std::size_t count;
        std::size_t next;
        std::size_t parentLength;  // the path's length in the parent, to go back to
    };

    template <typename Visitor>
    WalkStep Enter(platform::FolderId folder, std::size_t parentLength, Visitor& visitor) {
        std::size_t count = 0;
        const WalkStep step = visitor.Enter(folder, count);
        if (step == WalkStep::Descend) {
            m_frames.push_back({folder, count, 0, parentLength});
            if (m_progress != nullptr) {
                Count(folder, count);
            }
        }
        return step;
    }

    // Once per folder: the counts are the listing's, kept by the access object.
    void Count(platform::FolderId folder, std::size_t subFolderCount) {
        std::size_t files = 0;
        double bytes = 0;
        try {
            files = m_fs.FileCount(folder);
            bytes = m_fs.DirectSize(folder);
        } catch (const platform::Error&) {
            // An id the access object does not know holds nothing to count.
        }
        m_progress->AddFolder(subFolderCount, files, static_cast<std::uint64_t>(bytes));
    }

    // The folder on top of the stack has ended: back to its parent, which learns of it.
    template <typename Visitor>
    void Ended(Visitor& visitor) {
        const Frame ended = m_frames.back();
        m_frames.pop_back();
        if (!m_frames.empty()) {
            m_path.resize(ended.parentLength);
            visitor.Walked(m_frames.back().folder, ended.folder);
        }
    }

    platform::FileSystem& m_fs;
    ScanProgress* m_progress;
    std::vector<Frame> m_frames;
    std::string m_path;
};

}  // namespace quillet
