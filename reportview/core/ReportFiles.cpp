// The control's report-file methods: the report on screen saved to a report file, and a report
// file loaded in its place. The file format and the staging live in ReportFile.h; here the staged
// report takes the place of the one on screen in one step that cannot fail half way.
#include "platform/Host.h"
#include "reportview/core/ReportFile.h"
#include "reportview/core/ReportView.h"
#include "xml/CXmlElement.h"

namespace quillet {

void ReportView::SaveGridToFile(const std::string& p_szFileName) const {
    const ReportContent report{m_lvFiles, m_lvReport, m_lvFolderReport, m_szDriveCaption,
                               m_szFolderCaption};
    WriteReportFile(p_szFileName,
                    [&](const ByteSink& sink) { WriteReportText(report, *m_typeProvider, sink); });
}

void ReportView::LoadFileToGrid(const std::string& p_szFileName) {
    if (m_bScanning) {
        return;
    }
    platform::DoEvents();
    StagedReport staged =
        StageReport(ReadReportFile(p_szFileName), m_lvFiles, m_lvReport, m_lvFolderReport);

    // Everything below only moves what is already built.
    m_lvFiles = std::move(staged.lvFiles);
    m_lvReport = std::move(staged.lvReport);
    m_lvFolderReport = std::move(staged.lvFolderReport);
    m_szDriveCaption = std::move(staged.lblDrive);
    m_szFolderCaption = std::move(staged.lblFolder);
    m_szCurrentPath = std::move(staged.currentPath);
    m_szDriveIconPath = std::move(staged.driveIconPath);
    m_szFolderIconPath = std::move(staged.folderIconPath);
    m_oReportRoot = std::move(staged.root);
    m_bStatusVisible = false;
    m_bRescanRequired = true;
    platform::DoEvents();
}

}  // namespace quillet
