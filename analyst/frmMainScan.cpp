// The scan request of the main window: the Scan command with its refusal of network-share
// folders, RequestScan (the options panel into the report control's search settings and the
// scan), the Cancel Scan handshake, and the window around any scan, whoever started it: the
// status text and the commands available while it runs (UpdateCommandAvailability), and the
// window's state once it has returned (ShowScanEnded), with the chart and the folder tree
// following the report (FollowReport).

#include <QtCore/QDir>
#include <QtGui/QAction>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>

#include "analyst/ScanRequest.h"
#include "analyst/ScanScopeOptions.h"
#include "analyst/frmMain.h"
#include "platform/Host.h"
#include "platform/NetworkShortcuts.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/ReportViewWidget.h"

namespace analyst {

// The folder that holds the user's links to shares on other machines, followed by a separator,
// or "" when there is none (platform::NetworkShortcutsFolder: the network-shortcuts folder on
// Windows, the desktop's virtual-file-system mounts under the runtime folder elsewhere). The
// folder itself may be selected; what lies in it is refused (IsNetworkSharePath).
QString NetworkSharesFolder() {
    const std::string shortcuts = platform::NetworkShortcutsFolder();
    if (shortcuts.empty()) {
        return {};
    }
    const QString folder =
        QDir::cleanPath(QDir::fromNativeSeparators(QString::fromStdString(shortcuts)));
    return folder + QLatin1Char('/');
}

// True when `path` contains the network-shares folder `shares` with its trailing separator,
// i.e. lies below it (compared without regard to case, as the folder's own name may be written
// either way). The folder itself, without a separator after it, is not refused.
bool IsNetworkSharePath(const QString& path, const QString& shares) {
    if (shares.isEmpty()) {
        return false;
    }
    return path.contains(shares, Qt::CaseInsensitive);
}

}  // namespace analyst

void frmMain::ScanCommand() {
    if (Report().IsScanning()) {
        return;  // a Scan during a scan is ignored; the running scan goes on
    }
    try {
        m_bCancelRequested = false;
        Report().CancelScan(false);
    } catch (...) {
    }
    if (analyst::IsNetworkSharePath(SelectedFolderPath(), analyst::NetworkSharesFolder())) {
        platform::MessageBox(
            "The selected folder is a link to a share on another machine. Please expand the "
            "selected folder and select a sub folder to scan.",
            platform::mb::kOkOnly | platform::mb::kInformation, "Dunmere Analyst");
        return;
    }
    RunStep([this] { RequestScan(); });
    m_bAskToSave = true;
}

void frmMain::RequestScan() {
    quillet::ReportView& report = Report();
    if (report.IsScanning()) {
        return;  // a request while a scan runs is ignored, so two results never mix
    }
    // 1. What is being searched for is said once the scan has begun (ScanningStatusText), so a
    //    refused request leaves the status bar as it was.
    // 2. The search settings from the options panel.
    analyst::ScanChoice choice;
    choice.searchType = cboSearchTypes->currentText();
    choice.fileTypeIndex = cboFileType->currentIndex();
    choice.fileTypeEntry = cboFileType->currentText();
    choice.sizeOperator = cboSizeOp->currentText();
    choice.sizeText = txtSize->text();
    choice.dateField = cboDateType->currentText();
    choice.dateOption = optMonths->isChecked() ? analyst::DateOption::Months
                        : optDays->isChecked() ? analyst::DateOption::Days
                                               : analyst::DateOption::Between;
    choice.monthsText = txtMonths->text();
    choice.daysText = txtDays->text();
    choice.fromDate = txtStartDate->date();
    choice.toDate = txtEndDate->date();
    choice.percentageOperator = cboPercentage->currentText();
    choice.percentageText = txtPercentage->text();
    if (const std::optional<QString> refusal = analyst::WriteSearchProperties(choice, report)) {
        platform::MessageBox(refusal->toStdString(),
                             platform::mb::kOkOnly | platform::mb::kCritical, "Dunmere Analyst");
        return;
    }
    // The scan's scope: an exclude list that cannot be used starts no scan.
    if (const std::optional<QString> problem = analyst::ExcludeListProblem(txtExclude->text())) {
        platform::MessageBox(problem->toStdString(),
                             platform::mb::kOkOnly | platform::mb::kCritical, "Dunmere Analyst");
        return;
    }
    analyst::ApplyScanScope(chkOneFileSystem->isChecked(), txtExclude->text(), report);
    // 3.-4. The report page, then the scan of the selected folder.
    SelectTab(2);
    UseTheDiskAgain();
    ReportControl().ExecuteScan(SelectedFolderPath());
    // 5. The window after the scan was shown when it returned (ShowScanEnded).
    if (m_bCloseAfterScan) {
        m_bCloseAfterScan = false;
        close();
    }
}

void frmMain::CancelScanCommand() {
    if (!Report().IsScanning()) {
        return;  // there is nothing to cancel; the button is disabled then
    }
    RunStep([this] { m_bCancelRequested = true; });
    RunStep([this] { Report().CancelScan(true); });
    RunStep([this] { tabFeatures->setEnabled(true); });
    RunStep([this] { CreateChart(); });
    RunStep([this] { m_bAskToSave = false; });
}

void frmMain::UpdateCommandAvailability() {
    const bool scanning = Report().IsScanning();
    for (QAction* item : {mnuFileOpen, mnuFileClose, mnuFileSave, mnuFileSaveAs, mnuFilePrint,
                          mnuToolsGoUp, mnuToolsScan}) {
        item->setEnabled(!scanning);
    }
    for (const int id : {cmdOpenFile, cmdSaveFile, cmdPrintReport, cmdGoUp}) {
        CommandAction(id)->setEnabled(!scanning);
    }
    CommandAction(cmdScan)->setEnabled(!scanning && m_nCurrentTab != 3);
    CommandAction(cmdCancelScan)->setEnabled(scanning);
}

QString frmMain::ScanningStatusText() {
    switch (Report().FileSearchType()) {
        case quillet::SearchByType:
            return analyst::kSearchByFileType + QStringLiteral(".");
        case quillet::SearchByPctOfDrive:
            return analyst::kSearchByPercentage + QStringLiteral(".");
        case quillet::SearchByFileSize:
            return analyst::kSearchByFileSize + QStringLiteral(".");
        case quillet::SearchByDate:
            return analyst::kSearchByFileDate + QStringLiteral(".");
        case quillet::SearchForDuplicates:
            return analyst::kSearchForDuplicates + QStringLiteral(".");
        default:
            return QStringLiteral("Scanning...");
    }
}

void frmMain::ShowScanEnded(ScanStarter starter) {
    quillet::ReportView& report = Report();
    if (m_bCancelRequested) {
        // The scan-cancelled state; the chart was emptied by Cancel Scan.
        lstFields->setEnabled(false);
        m_bCancelRequested = false;
        report.CancelScan(false);
        mnuViewDriveReport->setEnabled(false);
        mnuViewDriveReport->setChecked(false);
        CommandAction(cmdViewDriveReport)->setEnabled(false);
        if (!report.lblStatus().empty()) {
            SetStatusText(QString::fromStdString(report.lblStatus()));  // "Scan of ... cancelled."
        }
        CreateChart();
        // The Graph page says why it is empty.
        if (!report.lblStatus().empty()) {
            m_szChartEmptyText = QString::fromStdString(report.lblStatus());
            PlaceShareLabels();
        }
    } else {
        CreateChart();
        RefreshChart();
        lstFields->setEnabled(true);
        tabFeatures->setEnabled(true);
        QString status = QStringLiteral("Search completed.");
        const std::size_t unread = UnreadFolderCount();
        if (unread == 1) {
            status += QStringLiteral(" 1 folder could not be read.");
        } else if (unread > 1) {
            status += QStringLiteral(" %1 folders could not be read.").arg(unread);
        }
        SetStatusText(status);
        if (starter == ScanStarter::Window) {
            mnuViewDriveReport->setEnabled(true);
            mnuViewDriveReport->setChecked(true);
            // Also when the Graph page shows: the report it can toggle is there.
            CommandAction(cmdViewDriveReport)->setEnabled(true);
        }
    }
    if (!report.CurrentPath().empty()) {
        SelectFolder(QString::fromStdString(report.CurrentPath()));
    }
    UpdateCommandAvailability();
}

void frmMain::FollowReport() {
    RefreshChart();
    const std::string& folder = Report().CurrentPath();
    if (!folder.empty()) {
        SelectFolder(QString::fromStdString(folder));
    }
}

bool frmMain::IsScanning() {
    return Report().IsScanning();
}

void frmMain::RunWizardScan(const QString& path) {
    SelectTab(2);
    m_scanStarter = ScanStarter::Wizard;
    UseTheDiskAgain();
    try {
        ReportControl().ExecuteScan(path);
    } catch (...) {
        m_scanStarter = ScanStarter::Window;
        throw;
    }
    m_scanStarter = ScanStarter::Window;
}

std::size_t frmMain::UnreadFolderCount() {
    return Report().UnreadableFolders().size();
}
