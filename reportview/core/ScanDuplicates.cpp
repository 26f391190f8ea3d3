// The duplicate search: every file below the scanned folder whose name (extension included,
// compared exactly, case counts) occurs more than once in the tree. Three passes over the name
// map: count every name, drop the names seen once, then walk the tree again with the filtered
// walk and list each file whose name is left.
//
// The counting pass needs the names only, so it reads no file's facts, and it counts them under
// views of the names the access object keeps: a file costs no copy of its name, only a distinct
// name costs one entry. The names left after the second pass are then copied into the name map. It
// leaves out a folder it cannot read (and what lies below it) and goes on with the next; it also
// notices a cancel, so a cancelled search does not first count a whole tree.
#include <limits>

#include "platform/Host.h"
#include "reportview/core/ReportView.h"

namespace quillet {

namespace {

constexpr const char* kDuplicatesCancelled = "Scan for duplicate files cancelled.";

}  // namespace

void ReportView::CountFileNames(const std::string& path) {
    // A pass that ends early (cancel, a drive that does not answer) keeps the names counted so far.
    auto keepCounts = [this] {
        for (const auto& [name, count] : m_nameViews) {
            m_oNameCounts.emplace(name, count);
        }
    };
    try {
        CountNames(path);
    } catch (...) {
        keepCounts();
        throw;
    }
    if (IsScanCancelled()) {
        // Also when the disk reading noticed the cancel in the last folder, after the pass's
        // own checks.
        m_szStatus = kDuplicatesCancelled;
        keepCounts();
    }
}

void ReportView::CountNames(const std::string& path) {
    platform::FileSystem& fs = *m_oFileSystem;
    // Depth first with an explicit stack of folders still to count, in the order the recursive
    // description visits them (a folder's files, then each subfolder's subtree in listing order).
    std::vector<platform::FolderId> pending;
    try {
        pending.push_back(fs.GetFolder(path));
    } catch (const platform::Error& error) {
        if (error.Number() == platform::errnum::kDeviceUnavailable) {
            throw;
        }
        return;
    }
    std::vector<platform::FolderId> subFolders;
    while (!pending.empty()) {
        if (IsScanCancelled()) {
            m_szStatus = kDuplicatesCancelled;
            return;
        }
        const platform::FolderId folder = pending.back();
        pending.pop_back();
        std::size_t fileCount = 0;
        subFolders.clear();
        try {
            fileCount = fs.FileCount(folder);
            const std::size_t subFolderCount = fs.SubFolderCount(folder);
            for (std::size_t i = 0; i < subFolderCount; ++i) {
                subFolders.push_back(fs.SubFolder(folder, i));
            }
        } catch (const platform::Error& error) {
            if (error.Number() == platform::errnum::kDeviceUnavailable) {
                throw;
            }
            continue;  // not readable: this folder and what lies below it are not counted
        }
        for (std::size_t i = 0; i < fileCount; ++i) {
            if (IsScanCancelled()) {
                m_szStatus = kDuplicatesCancelled;
                return;
            }
            std::string_view name;
            try {
                name = fs.FileName(folder, i);
            } catch (const platform::Error&) {
                continue;
            }
            // Counts are 32-bit and stop at their top: a name seen that often is a duplicate.
            std::int32_t& count = m_nameViews[name];
            if (count < std::numeric_limits<std::int32_t>::max()) {
                ++count;
            }
            YieldToHost();
        }
        for (auto it = subFolders.rbegin(); it != subFolders.rend(); ++it) {
            YieldToHost();
            pending.push_back(*it);
        }
    }
}

void ReportView::DropUniqueNames() {
    std::erase_if(m_nameViews, [](const auto& entry) { return entry.second == 1; });
    for (const auto& [name, count] : m_nameViews) {
        m_oNameCounts.emplace(name, count);
    }
}

void ReportView::ScanDuplicates(const std::string& path) {
    WalkMatchingFiles(path, FileTest::Duplicate, kDuplicatesCancelled);
}

}  // namespace quillet
