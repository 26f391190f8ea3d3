// The everything walk: one row per file and per folder directly inside the scanned folder (files
// first, each in listing order), every folder row with the totals of its subtree. The walk goes on
// past every failure: a folder that cannot be listed contributes nothing.
//
// The subtree totals are carried in m_lBranchFolders, m_lBranchFiles and m_dblBranchAllocated:
// each folder adds its own subfolders and files after it has been walked, the files of every
// folder below the top level add their allocated space, and the three start again from zero after
// each top-level folder's row. m_lFolderCount and m_lFileCount collect the same counts for the
// whole tree, except the scanned folder's own children, which the folder report adds.
#include <cctype>

#include "platform/Host.h"
#include "reportview/core/ReportView.h"

namespace quillet {

namespace {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

void ReportView::ScanFolder(const std::string& path) {
    if (IsScanCancelled()) {
        m_szStatus = "Scan of " + m_szCurrentPath + " cancelled.";
        return;
    }
    YieldToHost();
    platform::FolderId folder = 0;
    try {
        folder = m_oFileSystem->GetFolder(path);
    } catch (const platform::Error&) {
        return;
    }
    try {
        ScanFolderAt(folder);
    } catch (...) {
        FillAllShares();
        throw;
    }
    FillAllShares();
    // A cancel noticed while the access object read a folder ends the walk without reaching one
    // of the checks above: the cancel text is written here then.
    if (IsScanCancelled()) {
        m_szStatus = "Scan of " + m_szCurrentPath + " cancelled.";
    }
}

// The walk of one folder that the caller has entered (cancel checked, events let through); the
// recursion goes by the access object's folder ids, so no folder is looked up by its path again.
void ReportView::ScanFolderAt(platform::FolderId folder) {
    platform::FileSystem& fs = *m_oFileSystem;
    std::string path;
    try {
        path = fs.FolderPath(folder);
    } catch (const platform::Error&) {
        return;
    }
    m_szStatus = "Scanning: " + path;
    // Every item of one folder has the same parent, so the test for a top-level row is made once.
    const bool topLevel = EqualsIgnoringCase(path, m_szCurrentPath);

    std::size_t fileCount = 0;
    try {
        fileCount = fs.FileCount(folder);
    } catch (const platform::Error&) {
        // Not listed: no files to walk.
    }
    // One item serves every file row of the folder: its texts keep their buffers from row to row.
    ReportItem item;
    item.parentPath = path;
    item.parentFolder = folder;
    for (std::size_t i = 0; i < fileCount; ++i) {
        if (IsScanCancelled()) {
            m_szStatus = "Scan of " + m_szCurrentPath + " cancelled.";
            return;
        }
        YieldToHost();
        double size = 0;
        try {
            size = fs.FileSize(folder, i);
        } catch (const platform::Error&) {
            continue;  // a size that cannot be read adds nothing
        }
        // Without a cluster size there is no allocated space to add up (it shows empty).
        const double allocated = m_lClusterSize > 0 ? AllocatedSize(size, m_lClusterSize) : 0;
        if (topLevel) {
            item.name.assign(fs.FileName(folder, i));
            item.size = size;
            item.facts.reset();
            try {
                item.facts = fs.FileFacts(folder, i);  // the listing's facts: no second look
            } catch (const platform::Error&) {
                // The row builder looks the file up itself and leaves what it cannot read empty.
            }
            AddReportRow(item);
        } else {
            m_dblBranchAllocated += allocated;
        }
        m_dblTreeAllocated += allocated;
    }
    // The rows and totals have what they need of the files: the access object may forget them.
    fs.ReleaseFiles(folder);

    std::size_t subFolderCount = 0;
    try {
        subFolderCount = fs.SubFolderCount(folder);
    } catch (const platform::Error&) {
        // Not listed: no subfolders to walk.
    }
    for (std::size_t i = 0; i < subFolderCount; ++i) {
        if (IsScanCancelled()) {
            m_szStatus = "Scan of " + m_szCurrentPath + " cancelled.";
            return;
        }
        YieldToHost();
        platform::FolderId sub = 0;
        try {
            sub = fs.SubFolder(folder, i);
        } catch (const platform::Error&) {
            continue;
        }
        // Entering the subfolder: the walk's first two steps, then the rest of it.
        if (IsScanCancelled()) {
            m_szStatus = "Scan of " + m_szCurrentPath + " cancelled.";
        } else {
            YieldToHost();
            ScanFolderAt(sub);
        }
        try {
            const auto count = static_cast<std::int32_t>(fs.SubFolderCount(sub));
            m_lBranchFolders += count;
            m_lFolderCount += count;
        } catch (const platform::Error&) {
            // An unreadable folder has no subfolders to count.
        }
        try {
            const auto count = static_cast<std::int32_t>(fs.FileCount(sub));
            m_lBranchFiles += count;
            m_lFileCount += count;
        } catch (const platform::Error&) {
            // Nor files.
        }
        if (topLevel) {
            ReportItem item;
            item.isFolder = true;
            item.folder = sub;
            item.parentPath = path;
            item.parentFolder = folder;
            try {
                item.name = fs.FolderName(sub);
            } catch (const platform::Error&) {
                continue;
            }
            AddReportRow(item);
            m_dblBranchAllocated = 0;
            m_lBranchFolders = 0;
            m_lBranchFiles = 0;
        }
    }
}

}  // namespace quillet
