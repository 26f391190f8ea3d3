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
#include <string>

#include "platform/Host.h"
#include "reportview/core/FilteredWalkSteps.h"
#include "reportview/core/FolderWalk.h"
#include "reportview/core/ReportView.h"

namespace quillet {

namespace {

const std::string kDuplicatesCancelled = "Scan for duplicate files cancelled.";

}  // namespace

void ReportView::CountFileNames(const std::string& path) {
    m_szSearchCancelText = kDuplicatesCancelled;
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
    // Also when the disk reading noticed the cancel in the last folder, after the pass's own
    // checks.
    if (NoticeCancel(kDuplicatesCancelled)) {
        keepCounts();
    }
}

// The counting pass's visitor: the names of a folder's files, then its subfolders.
struct ReportView::NameCountVisitor : FilteredWalkSteps<NameCountVisitor> {
    ReportView& view;

    void YieldToHost() { view.YieldToHost(); }
    WalkStep Enter(platform::FolderId folder, std::size_t& subFolderCount) {
        if (view.NoticeCancel(kDuplicatesCancelled)) {
            return WalkStep::Stop;
        }
        std::size_t fileCount = 0;
        if (!ReadCounts(folder, fileCount, subFolderCount)) {
            // Not readable: this folder and what lies below it are not counted.
            return WalkStep::Return;
        }
        for (std::size_t i = 0; i < fileCount; ++i) {
            if (view.NoticeCancel(kDuplicatesCancelled)) {
                return WalkStep::Stop;
            }
            std::string_view name;
            try {
                name = fs.FileName(folder, i);
            } catch (const platform::Error&) {
                continue;
            }
            // Counts are 32-bit and stop at their top: a name seen that often is a duplicate.
            std::int32_t& count = view.m_nameViews[name];
            if (count < std::numeric_limits<std::int32_t>::max()) {
                ++count;
            }
            view.YieldToHost();
        }
        return WalkStep::Descend;
    }

    void Leave(platform::FolderId) {}
};

void ReportView::CountNames(const std::string& path) {
    platform::FolderId root = 0;
    try {
        root = m_oFileSystem->GetFolder(path);
    } catch (const platform::Error& error) {
        if (IsDeviceUnavailable(error)) {
            throw;
        }
        return;
    }
    FolderWalk walk(*m_oFileSystem, &m_oProgress);  // the pass that sees the whole tree
    NameCountVisitor visitor{{*m_oFileSystem}, *this};
    walk.Run(root, visitor);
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
