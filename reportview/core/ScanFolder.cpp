// The everything walk: one row per file and per folder directly inside the scanned folder (files
// first, each in listing order), every folder row with the totals of its subtree. The walk goes on
// past every failure: a folder that cannot be listed contributes nothing.
//
// The subtree totals are carried in the scan totals' m_lBranchFolders, m_lBranchFiles and
// m_dblBranchAllocated: each folder adds its own subfolders and files after it has been walked, the
// files of every folder below the top level add their allocated space (a file with several hard
// links by its first name only, as FolderSize counts its size), and the three start again
// from zero after each top-level folder's row. m_lFolderCount and m_lFileCount collect the same
// counts for the whole tree, except the scanned folder's own children, which the folder report
// adds.
#include <cctype>

#include "platform/Host.h"
#include "reportview/core/FolderWalk.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/SnapshotTaker.h"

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

struct ReportView::EverythingVisitor {
    ReportView& view;
    FolderWalk& walk;
    platform::FileSystem& fs;
    const std::string cancelText;
    // Who hears of the tree: the scan history's snapshot being taken, if one is, and the host's
    // receivers during its scans.
    const std::vector<ScanSink*>& sinks;
    bool enteringRoot = true;     // the scan made the root's entry checks itself
    platform::FolderId left = 0;  // the folder whose walk was whole last (Leave)
    bool anyLeft = false;

    // Every item of one folder has the same parent, so the test for a top-level row is made once
    // per folder.
    bool TopLevel() const { return EqualsIgnoringCase(walk.Path(), view.m_szCurrentPath); }

    WalkStep Enter(platform::FolderId folder, std::size_t& subFolderCount) {
        if (!enteringRoot) {
            if (view.NoticeCancel(cancelText)) {
                return WalkStep::Return;
            }
            view.YieldToHost();
        }
        enteringRoot = false;
        const std::string& path = walk.Path();
        view.m_szStatus.assign("Scanning: ").append(path);
        const bool topLevel = TopLevel();
        ScanTotals& totals = view.m_oTotals;
        for (ScanSink* sink : sinks) {
            sink->EnterFolder(path);
        }

        std::size_t fileCount = 0;
        try {
            fileCount = fs.FileCount(folder);
        } catch (const platform::Error&) {
            // Not listed: no files to walk.
        }
        if (!sinks.empty()) {
            platform::FolderListing listing;
            platform::FileIdentity identity;
            try {
                listing = fs.FolderListingOf(folder);
                identity = fs.FolderIdentityOf(folder);
            } catch (const platform::Error&) {
                // Told as the access object gives it where it cannot say.
            }
            for (ScanSink* sink : sinks) {
                sink->FolderListed(listing, identity);
            }
        }
        // One item serves every file row of the folder: its texts keep their buffers.
        ReportItem item;
        if (topLevel) {
            item.parentPath = path;
            item.parentFolder = folder;
        }
        for (std::size_t i = 0; i < fileCount; ++i) {
            if (view.NoticeCancel(cancelText)) {
                return WalkStep::Return;
            }
            view.YieldToHost();
            double size = 0;
            try {
                size = fs.FileSize(folder, i);
            } catch (const platform::Error&) {
                continue;  // a size that cannot be read adds nothing
            }
            // A further name of a hard-linked file is still a row but adds nothing to the totals.
            const platform::FileStorage storage = fs.FileStorageOf(folder, i);
            if (!storage.counted) {
                view.NoteFurtherName(fs, folder, i, path);
            }
            // Without a cluster size there is no allocated space to add up (it shows empty).
            const double allocated =
                view.HasAllocation() ? view.FileAllocated(size, storage.stored) : 0;
            if (topLevel) {
                item.name.assign(fs.FileName(folder, i));
                item.shortName.assign(fs.FileShortName(folder, i));
                item.size = size;
                item.facts.reset();
                try {
                    item.facts = fs.FileFacts(folder, i);  // the listing's facts: no second look
                } catch (const platform::Error&) {
                    // The row builder looks the file up itself and leaves what it cannot read
                    // empty.
                }
                view.AddReportRow(item);
            } else if (storage.counted) {
                totals.m_dblBranchAllocated += allocated;
            }
            if (storage.counted) {
                totals.m_dblTreeAllocated += allocated;
            }
            if (!sinks.empty()) {
                // As the totals count: a further name of a hard-linked file brings no bytes.
                ScanSinkFile file;
                file.name = fs.FileName(folder, i);
                file.ownSize = static_cast<std::uint64_t>(size);
                file.counted = storage.counted;
                file.size = storage.counted ? file.ownSize : 0;
                file.allocated = storage.counted ? static_cast<std::uint64_t>(allocated) : 0;
                file.identity = fs.FileIdentityOf(folder, i);
                file.storedKnown = storage.stored >= 0;
                file.stored = file.storedKnown ? static_cast<std::uint64_t>(storage.stored) : 0;
                file.links = storage.links;
                file.kind = storage.kind;
                for (ScanSink* sink : sinks) {
                    sink->AddFile(file);
                }
            }
        }
        // The rows and totals have what they need of the files: the access object may forget them.
        fs.ReleaseFiles(folder);
        try {
            subFolderCount = fs.SubFolderCount(folder);
        } catch (const platform::Error&) {
            // Not listed: no subfolders to walk.
        }
        return WalkStep::Descend;
    }

    WalkStep Next(platform::FolderId folder, std::size_t index, platform::FolderId& sub) {
        if (view.NoticeCancel(cancelText)) {
            return WalkStep::Return;
        }
        view.YieldToHost();
        try {
            sub = fs.SubFolder(folder, index);
        } catch (const platform::Error&) {
            return WalkStep::Skip;
        }
        return WalkStep::Descend;
    }

    void Walked(platform::FolderId folder, platform::FolderId sub) {
        ScanTotals& totals = view.m_oTotals;
        if (!sinks.empty()) {
            std::string name;
            bool whole = false;
            platform::FileIdentity identity;
            try {
                name = fs.FolderName(sub);
                whole = anyLeft && left == sub;
                if (whole) {
                    identity = fs.FolderIdentityOf(sub);
                }
            } catch (const platform::Error&) {
                name.clear();
                whole = false;
                identity = {};
            }
            for (ScanSink* sink : sinks) {
                sink->SubFolderWalked(name, whole, identity);
            }
        }
        try {
            const auto count = static_cast<std::int32_t>(fs.SubFolderCount(sub));
            totals.m_lBranchFolders += count;
            totals.m_lFolderCount += count;
        } catch (const platform::Error&) {
            // An unreadable folder has no subfolders to count.
        }
        try {
            const auto count = static_cast<std::int32_t>(fs.FileCount(sub));
            totals.m_lBranchFiles += count;
            totals.m_lFileCount += count;
        } catch (const platform::Error&) {
            // Nor files.
        }
        if (!TopLevel()) {
            return;
        }
        ReportItem item;
        item.isFolder = true;
        item.folder = sub;
        item.parentPath = walk.Path();
        item.parentFolder = folder;
        try {
            item.name = fs.FolderName(sub);
            item.shortName = fs.FolderShortName(sub);
        } catch (const platform::Error&) {
            return;
        }
        view.AddReportRow(item);
        totals.m_dblBranchAllocated = 0;
        totals.m_lBranchFolders = 0;
        totals.m_lBranchFiles = 0;
    }

    void Leave(platform::FolderId folder) {
        left = folder;
        anyLeft = true;
        for (ScanSink* sink : sinks) {
            sink->LeaveFolder();
        }
    }
};

void ReportView::ScanFolder(const std::string& path) {
    const std::string cancelText = "Scan of " + m_szCurrentPath + " cancelled.";
    m_szSearchCancelText = cancelText;
    if (NoticeCancel(cancelText)) {
        return;
    }
    YieldToHost();
    platform::FolderId folder = 0;
    try {
        folder = m_oFileSystem->GetFolder(path);
    } catch (const platform::Error&) {
        return;
    }
    StartSnapshot(folder);
    std::vector<ScanSink*> sinks;
    if (m_taker) {
        sinks.push_back(m_taker.get());
    }
    if (m_bFeedSinks) {
        sinks.insert(sinks.end(), m_sinks.begin(), m_sinks.end());
    }
    FolderWalk walk(*m_oFileSystem, &m_oProgress);
    EverythingVisitor visitor{*this, walk, *m_oFileSystem, cancelText, sinks};
    try {
        walk.Run(folder, visitor);
    } catch (...) {
        FillAllShares();
        throw;
    }
    FillAllShares();
    // A cancel noticed while the access object read a folder ends the walk without reaching one
    // of the walk's checks: the cancel text is written here then.
    NoticeCancel(cancelText);
}

}  // namespace quillet
