#pragma once
// The main window: the folder tree on the left, a movable splitter, and on the right the tab strip
// with its three pages: "Scan Options" (the options panel), "Report" (the report control) and
// "Graph" (the result chart). A command bar of eight commands lies above them, a status bar of two
// panels below; the menu bar holds File, View, Tools and Help.
//
// The window owns every control on it, the report control included (made by name through the
// control factory). Layout rules are in twips and applied to measured sizes. The routines live in
// files by topic: frmMain.cpp (load, layout, menus, commands, page switching, unload),
// frmMainOptions.cpp (the options panel), frmMainScan.cpp (the scan request and Cancel Scan),
// frmMainChart.cpp (the chart), frmMainComfort.cpp (shortcuts, the size unit, the keyboard order,
// the settings remembered between starts, the cluster size of the selected folder's disk).
//
// The scan wizard reaches it only through analyst::WizardScanTarget (show it, select a folder,
// scan into its report); the window's state after any scan is set in one place, ShowScanEnded.

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QMainWindow>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "analyst/WizardScanTarget.h"
#include "platform/FileSystem.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QRadioButton;
class QTabBar;
class QTimer;
class QToolBar;
class QChart;
class QChartView;
class QPieSeries;
class QPieSlice;
class QGraphicsSimpleTextItem;

namespace quillet {
class ReportView;
class ReportViewWidget;
}  // namespace quillet

namespace analyst {
class ComparisonController;
class FolderTree;
class ScanProgressDisplay;
class TreemapController;
}  // namespace analyst
namespace cleanup {
enum class CleanKind;
}

class frmMain : public QMainWindow, public analyst::WizardScanTarget {
    Q_OBJECT
  public:
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Command-bar command ids.
    enum Command {
        cmdOpenFile = 900,
        cmdSaveFile = 901,
        cmdPrintReport = 902,
        cmdScan = 903,
        cmdCancelScan = 904,
        cmdGoUp = 905,
        cmdViewDriveReport = 906,
        cmdScanWizard = 907,
    };

    // How the window asks for a report file's name: `save` chooses between the save and the open
    // dialog; "" means the dialog ended without a name. Tests install their own.
    using FileDialog = std::function<QString(QWidget* owner, bool save)>;
    void SetFileDialog(FileDialog dialog) { m_fileDialog = std::move(dialog); }

    // --- the report control ---
    // The control on the "Report" page, made by its name through the control factory.
    QWidget* ReportView1 = nullptr;
    // The same control with its whole interface.
    quillet::ReportViewWidget& ReportControl();
    // The control's Qt-free core: its settings, tables and methods.
    quillet::ReportView& Report();

    // --- what other windows use ---
    // Selects page `index` of the tab strip (1 "Scan Options", 2 "Report", 3 "Graph") as a click
    // would; page switching then decides whether the page changes.
    void SelectTab(int index);
    int CurrentTab() const noexcept { return m_nCurrentTab; }
    QString SelectedFolderPath() const;
    bool SelectFolder(const QString& path) override;
    QString StatusText() const;
    void SetStatusText(const QString& text);
    QString ClockText() const;

    // The comparisons of the report with earlier scans (Tools > Compare ...).
    analyst::ComparisonController& Comparison() { return *m_comparison; }
    // The Treemap page and what ties it to the report (View > Treemap).
    analyst::TreemapController& Treemap() { return *m_treemap; }
    // What the chart shows for report row `row` instead of its size (a comparison's growth, in
    // KB; a shrink is negative: it gets no slice, and the legend says it shrank); nothing: the
    // size.
    using ChartValue = std::function<std::optional<double>(std::size_t row)>;
    void SetChartValue(ChartValue value) { m_chartValue = std::move(value); }

    // --- routines of the window ---
    void LayoutPanes(double x);
    void SizeOptionControls();
    // The splitter position the panes were last laid out at, in twips, after its limits.
    double SplitterPosition() const noexcept { return m_sngSplitterX; }
    void BuildCommandBar();
    void InitMainWindow();
    void LoadFieldList();
    void LoadOptionLists();
    void LoadFileTypes();
    void ShowOptionFrames(bool fileTypes, bool fileSize, bool fileDate, bool percentage,
                          bool duplicates);
    void InitChart();
    void CreateChart();
    void RefreshChart();
    // Sizes the pie so its labels show whole beside it at the chart's size; labels without room
    // are hidden (the legend names every slice). After a refresh and when the chart's size
    // changes.
    void FitChartLabels();
    // Writes each slice's share inside it where it fits (after a refresh, a resize, a new layout).
    void PlaceShareLabels();
    // A slice's tooltip: its name, its size and its share of the folder the chart is of.
    QString SliceToolTip(const QPieSlice* slice);
    // The share texts inside the slices, in slice order of those that fit.
    const std::vector<QGraphicsSimpleTextItem*>& ShareLabels() const noexcept {
        return m_shareLabels;
    }
    // The text in the middle of a chart without slices ("No data", or the cancel text after a
    // cancelled scan); nothing while the chart has slices.
    QString ChartEmptyText() const;
    void OnChartPointClick(int series, int point);
    void RequestScan();
    void OnCommandBarCommand(int id);
    // The command-bar button of command `id`.
    QAction* CommandAction(int id) const;

    // Menu commands.
    void FileOpen();
    void FileClose();
    void FileSave();
    void FilePrint();
    void ViewTreeViewMode(int index);
    void ViewDriveReport();
    void ToolsGoUp();
    void ToolsScanWizard();
    void ToolsOpenFileManager();
    void ToolsClean(cleanup::CleanKind kind);

    // How many folders the last scan could not read (they count as empty in the report).
    std::size_t UnreadFolderCount();

    // Who started the scan that has just returned: the window itself (a request, a drill-down,
    // Go Up, a chart click) or the scan wizard.
    enum class ScanStarter { Window, Wizard };
    // The window after a scan has returned, whoever started it: the report-present state of a
    // completed scan, or the scan-cancelled state after Cancel Scan. The chart and the folder tree
    // follow the report. A scan of the wizard leaves the Drive Report menu item and command 906
    // as they are; everything else is as after the window's own scan.
    void ShowScanEnded(ScanStarter starter);

    // --- what the scan wizard uses (analyst::WizardScanTarget) ---
    QWidget* Window() override { return this; }
    bool IsScanning() override;
    void RunWizardScan(const QString& path) override;
    // Commands that read or change the report are available only while no scan runs; Cancel Scan
    // only while one does.
    void UpdateCommandAvailability();
    // The status text while a scan runs: the search it runs ("Scanning..." for the everything
    // search, which lists every file and folder).
    QString ScanningStatusText();
    // The chart and the folder tree show the report as it now stands.
    void FollowReport();
    // The chart's title: "Scan of: " and the folder the report shows.
    QString ChartTitle();
    // The legend beside the chart: one entry per slice, its colour, name and KB.
    QListWidget* lstLegend = nullptr;

    bool AskToSave() const noexcept { return m_bAskToSave; }
    bool CancelRequested() const noexcept { return m_bCancelRequested; }

    // The chart's slices: label and value of each, in order.
    QPieSeries* ChartSeries() const noexcept { return m_chartSeries; }
    // The report row behind slice `slice`, or -1 for the slice of the remaining rows.
    int ChartRowOfSlice(int slice) const;

    // --- controls ---
    analyst::FolderTree* tvTreeView = nullptr;
    QWidget* picSplitter = nullptr;  // the splitter's grab area
    QFrame* imgSplitter = nullptr;   // the bar shown while the splitter is dragged
    QTabBar* tabFeatures = nullptr;
    QFrame* tabBody = nullptr;
    std::array<QFrame*, 4> frTabs{};  // pages 1..3
    QToolBar* tbCommandBar = nullptr;
    QLabel* sbPanel1 = nullptr;
    QLabel* sbPanel2 = nullptr;
    QTimer* Timer1 = nullptr;
    // The scan's counts and the working bar beside the status text.
    analyst::ScanProgressDisplay* m_scanProgress = nullptr;
    QChartView* chtGraph = nullptr;

    // The options panel.
    QGroupBox* frScanOptions = nullptr;
    QLabel* lblFields = nullptr;
    QListWidget* lstFields = nullptr;
    QLabel* lblClusterSize = nullptr;
    QComboBox* cboClusterSize = nullptr;
    QLabel* lblSearchTypes = nullptr;
    QComboBox* cboSearchTypes = nullptr;
    QFrame* frFileTypes = nullptr;
    QLabel* lblFileTypes = nullptr;
    QComboBox* cboFileType = nullptr;
    QFrame* frFileSize = nullptr;
    QLabel* lblFileSize = nullptr;
    QComboBox* cboSizeOp = nullptr;
    QLineEdit* txtSize = nullptr;
    QLabel* lblSizeUnit = nullptr;
    QFrame* frFileDate = nullptr;
    QLabel* lblFileDate = nullptr;
    QComboBox* cboDateType = nullptr;
    QRadioButton* optMonths = nullptr;
    QRadioButton* optDays = nullptr;
    QRadioButton* optBetween = nullptr;
    QLineEdit* txtMonths = nullptr;
    QLineEdit* txtDays = nullptr;
    QLabel* lblMonths = nullptr;
    QLabel* lblDays = nullptr;
    QDateEdit* txtStartDate = nullptr;
    QLabel* lblAnd = nullptr;
    QDateEdit* txtEndDate = nullptr;
    QFrame* frPercentage = nullptr;
    QLabel* lblPercentage = nullptr;
    QComboBox* cboPercentage = nullptr;
    QLineEdit* txtPercentage = nullptr;
    QLabel* lblPercentUnit = nullptr;
    QFrame* frDups = nullptr;
    // The scan's scope (every search).
    QLabel* lblExclude = nullptr;
    QLineEdit* txtExclude = nullptr;
    QCheckBox* chkOneFileSystem = nullptr;

    // Menus.
    QAction* mnuFileOpen = nullptr;
    QAction* mnuFileClose = nullptr;
    QAction* mnuFileSave = nullptr;
    QAction* mnuFileSaveAs = nullptr;
    QAction* mnuFilePrint = nullptr;
    QAction* mnuFileExit = nullptr;
    std::array<QAction*, 2> mnuTreeViewMode{};
    QAction* mnuViewDriveReport = nullptr;
    QAction* mnuViewTreemap = nullptr;  // View > Treemap (Ctrl+T): the Treemap page
    QAction* mnuToolsScanWizard = nullptr;
    QAction* mnuToolsGoUp = nullptr;
    QAction* mnuToolsScan = nullptr;
    QAction* mnuToolsCleanCookies = nullptr;
    QAction* mnuToolsCleanHistory = nullptr;
    QAction* mnuToolsCleanTemporary = nullptr;
    QAction* mnuToolsOpenFileManager = nullptr;
    QAction* mnuHelpContents = nullptr;
    QAction* mnuHelpSearch = nullptr;
    QAction* mnuHelpHomePage = nullptr;
    QAction* mnuHelpAbout = nullptr;

    // --- comforts beyond the described window (frmMainComfort.cpp) ---
    // View > "Sizes in &KB" / "Sizes in &Readable Units", one of them checked.
    QAction* mnuViewSizesKB = nullptr;
    QAction* mnuViewSizesReadable = nullptr;
    // Tools > "Cancel Sca&n" (Esc), available while a scan runs.
    QAction* mnuToolsCancelScan = nullptr;
    // Shows sizes in readable units (true) or as the report's KB texts, and checks the item.
    void ViewSizeUnit(bool readable);
    // Reads back what the last session left (StoredSettings.h) / stores it for the next one.
    void RestoreSettings();
    void StoreSettings();
    // The cluster list at the block size of the selected folder's file system, when that is one
    // of the listed sizes and the user has not chosen a size.
    void PreselectClusterSize();
    bool ClusterSizeChosen() const noexcept { return m_bClusterChosen; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CreateControls();
    void CreateMenus();
    void CreateComfortMenus();
    void SetKeyboardOrder();
    void CreateOptionsPanel(QWidget* page);
    void CreateReportControl(QWidget* page);
    void OnTabClick(int index);
    // Shows the "Scan Options" page whatever the tab strip allows (File > Close, with no report
    // left to show on the other pages); the Drive Report command stays as it was.
    void ShowScanOptionsPage();
    void OnSearchTypeChange();
    void OnClusterSizeChange();
    void OnScanScopeChange();
    void OnFieldCheck(QListWidgetItem* item);
    void OnDateOption();
    void CheckNumberField(QLineEdit* field, const QString& message);
    void ScanCommand();
    void CancelScanCommand();
    // File > Open of an ncdu/gdu export or a QDirStat cache file: its tree becomes what the
    // report's scans walk (the everything report of its top folder, drill-down, Go Up) until the
    // next scan the user asks for or report file opened, which walk the disk again.
    void OpenExchangeFile(const QString& name);
    void UseTheDiskAgain();
    void OnReportError(const std::exception& error);
    bool SaveReportAs();

  public:
    // The name a report is saved under when the user typed `typed`: ".xml" added when it has no
    // extension.
    static QString ReportFileName(const QString& typed);

  private:
    void RunStep(const std::function<void()>& step, bool reportErrors = false);
    void StoreWindowPlacement();
    void OnSliceClicked(QPieSlice* slice);
    // The program's other top-level windows in the order they were first shown.
    void RememberOpenedWindow(QWidget* window);

    // Window state.
    bool m_bAskToSave = false;
    bool m_bCancelRequested = false;
    bool m_bLoading = false;
    int m_nCurrentTab = 1;
    bool m_bMovingSplitter = false;
    bool m_bCloseAfterScan = false;
    ScanStarter m_scanStarter = ScanStarter::Window;  // of the running scan
    double m_sngSplitterX = 3075;
    bool m_bClusterChosen = false;  // the user chose a cluster size (now or in a past session)
    QString m_szLastFolder;         // the folder the last report is of

    FileDialog m_fileDialog;
    // The report's own access to the disk while an opened file's tree stands in for it.
    std::optional<std::function<std::unique_ptr<platform::FileSystem>()>> m_diskAccess;
    quillet::ReportViewWidget* m_reportWidget = nullptr;
    QChart* m_chart = nullptr;
    QPieSeries* m_chartSeries = nullptr;
    std::vector<int> m_chartRows;  // slice -> report row, -1 for the remaining rows
    std::vector<QGraphicsSimpleTextItem*> m_shareLabels;   // owned by the chart
    QGraphicsSimpleTextItem* m_chartEmptyLabel = nullptr;  // owned by the chart
    QString m_szChartEmptyText;                            // what it says
    std::map<int, QAction*> m_commands;
    std::vector<QPointer<QWidget>> m_openedWindows;  // oldest first
    analyst::ComparisonController* m_comparison = nullptr;
    analyst::TreemapController* m_treemap = nullptr;
    ChartValue m_chartValue;
};
