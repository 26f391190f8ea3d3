#pragma once
// The steps the filtered walk (ScanFiltered.cpp) and the duplicate search's counting walk
// (ScanDuplicates.cpp) share, with their one error policy: a folder that cannot be read is left
// out with everything below it, a subfolder that cannot be reached is skipped, and only a volume
// that does not answer raises. Their visitors derive from it and add what each does with a
// folder's files.
#include <cstddef>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "reportview/core/FolderWalk.h"

namespace quillet {

// True for the one error that ends these walks: the volume does not answer.
inline bool IsDeviceUnavailable(const platform::Error& error) {
    return error.Number() == platform::errnum::kDeviceUnavailable;
}

// The base of the two visitors (CRTP): `Visitor` lets the host process its events through its
// YieldToHost, as the report control does between two subfolders.
template <typename Visitor>
struct FilteredWalkSteps {
    platform::FileSystem& fs;

    // The counts of `folder`'s files and subfolders; false when it cannot be read.
    bool ReadCounts(platform::FolderId folder, std::size_t& fileCount,
                    std::size_t& subFolderCount) {
        try {
            fileCount = fs.FileCount(folder);
            subFolderCount = fs.SubFolderCount(folder);
        } catch (const platform::Error& error) {
            if (IsDeviceUnavailable(error)) {
                throw;
            }
            return false;
        }
        return true;
    }

    WalkStep Next(platform::FolderId folder, std::size_t index, platform::FolderId& sub) {
        static_cast<Visitor&>(*this).YieldToHost();
        try {
            sub = fs.SubFolder(folder, index);
        } catch (const platform::Error& error) {
            if (IsDeviceUnavailable(error)) {
                throw;
            }
            return WalkStep::Skip;
        }
        return WalkStep::Descend;
    }

    void Walked(platform::FolderId, platform::FolderId) {}
};

}  // namespace quillet
