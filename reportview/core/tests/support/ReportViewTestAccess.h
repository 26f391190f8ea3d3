/*
 * Forwards straight to members of ReportView that are not public, so it compiles only while
 * ReportView names this struct as a friend. It holds no state of its own: each call acts on the
 * view passed in.
 */
#pragma once
// Reaches the report control's private routines and scan state from its tests.

#include <string>
#include <utility>

#include "reportview/core/ReportView.h"

namespace quillet {

struct ReportViewTestAccess {
    static void NewFileSystem(ReportView& view) { view.NewFileSystem(); }
    static void AddReportRow(ReportView& view, const ReportItem& item) { view.AddReportRow(item); }
    // Overwrites the three branch totals and leaves the rest of m_oTotals as it was.
    static void SetBranch(ReportView& view, std::int32_t folders, std::int32_t files,
                          double allocated) {
        view.m_oTotals.m_lBranchFolders = folders;
        view.m_oTotals.m_lBranchFiles = files;
        view.m_oTotals.m_dblBranchAllocated = allocated;
    }
    static void SetCaptions(ReportView& view, std::string currentPath, std::string drive,
                            std::string folder) {
        view.m_szCurrentPath = std::move(currentPath);
        view.m_szDriveCaption = std::move(drive);
        view.m_szFolderCaption = std::move(folder);
    }
};

}  // namespace quillet
