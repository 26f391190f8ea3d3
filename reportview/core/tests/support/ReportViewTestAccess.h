#pragma once
// Reaches the report control's private routines and scan state from its tests.

#include "reportview/core/ReportView.h"

namespace quillet {

struct ReportViewTestAccess {
    static void NewFileSystem(ReportView& view) { view.NewFileSystem(); }
    static void AddReportRow(ReportView& view, const ReportItem& item) { view.AddReportRow(item); }
    static void SetBranch(ReportView& view, std::int32_t folders, std::int32_t files,
                          double allocated) {
        view.m_lBranchFolders = folders;
        view.m_lBranchFiles = files;
        view.m_dblBranchAllocated = allocated;
    }
};

}  // namespace quillet
