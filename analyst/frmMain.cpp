#include "analyst/frmMain.h"

#include <QtCharts/QChartView>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QBitmap>
#include <QtGui/QCloseEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QMouseEvent>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <exception>

#include "analyst/FolderTree.h"
#include "analyst/ScanProgressDisplay.h"
#include "analyst/Startup.h"
#include "analyst/Twips.h"
#include "analyst/cleanup/CleanupCommands.h"
#include "analyst/frmScanWizard.h"
#include "analyst/help/Help.h"
#include "platform/DataFiles.h"
#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#ifdef _WIN32
#include "platform/Shell.h"
#endif
#include "reportview/core/ExchangeFiles.h"
#include "reportview/core/ReportView.h"

#include "analyst/ComparisonController.h"
#include "analyst/ScanHistorySettings.h"
#include "analyst/TreemapController.h"
#include "reportview/widget/ControlFactory.h"
#include "reportview/widget/ReportTableModel.h"
#include "reportview/widget/ReportViewWidget.h"

using analyst::ToPixelsX;
using analyst::ToPixelsY;
using analyst::ToTwipsX;
using analyst::ToTwipsY;

namespace {

const QString kProductName = QStringLiteral("Dunmere Analyst");
const QString kReportFilter = QStringLiteral("XML Documents (*.xml)");
// Open also takes the files other disk-usage tools write, a filter for each.
const QString kOpenFilter = QStringLiteral(
    "XML Documents (*.xml);;ncdu or gdu JSON Exports (*.json *.json.zst *.json.gz *.zst);;"
    "QDirStat Cache Files (*.cache *.cache.gz *.gz);;All Files (*)");

// The commands of the bar in id order: tool tip and the index of its picture in the strip.
struct CommandSpec {
    int id;
    const char* toolTip;
    int icon;
};
constexpr CommandSpec kCommands[] = {
    {frmMain::cmdOpenFile, "Open File", 0},
    {frmMain::cmdSaveFile, "Save File", 1},
    {frmMain::cmdPrintReport, "Print Report", 2},
    {frmMain::cmdScan, "Scan", 7},
    {frmMain::cmdCancelScan, "Cancel Scan", 48},
    {frmMain::cmdGoUp, "Go Up", 49},
    {frmMain::cmdViewDriveReport, "View Drive Report", 16},
    {frmMain::cmdScanWizard, "Scan Wizard", 51},
};

QString DefaultFileDialog(QWidget* owner, bool save) {
    if (save) {
        return QFileDialog::getSaveFileName(owner, QString(), QString(), kReportFilter);
    }
    return QFileDialog::getOpenFileName(owner, QString(), QString(), kOpenFilter);
}

}  // namespace

frmMain::frmMain(QWidget* parent) : QMainWindow(parent), m_fileDialog(DefaultFileDialog) {
    setObjectName(QStringLiteral("frmMain"));
    // Load, in its fixed order.
    m_bLoading = true;
    m_nCurrentTab = 1;
    CreateControls();
    BuildCommandBar();
    InitMainWindow();
    InitChart();
    RestoreSettings();
    UpdateCommandAvailability();
    m_bLoading = false;
    // The program's other windows are remembered as they open, so closing this one closes them
    // the most recently opened first.
    qApp->installEventFilter(this);
}

frmMain::~frmMain() = default;

quillet::ReportView& frmMain::Report() {
    return m_reportWidget->Core();
}

// ---------------------------------------------------------------------------------------------
// Controls

void frmMain::CreateControls() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("frmMainClient"));
    setCentralWidget(central);

    tbCommandBar = new QToolBar(central);
    tbCommandBar->setObjectName(QStringLiteral("tbCommandBar"));
    tbCommandBar->setMovable(false);
    tbCommandBar->setFloatable(false);

    tvTreeView = new analyst::FolderTree(central);

    picSplitter = new QWidget(central);
    picSplitter->setObjectName(QStringLiteral("picSplitter"));
    picSplitter->setCursor(Qt::SplitHCursor);
    picSplitter->installEventFilter(this);
    imgSplitter = new QFrame(central);
    imgSplitter->setObjectName(QStringLiteral("imgSplitter"));
    imgSplitter->setFrameShape(QFrame::VLine);
    imgSplitter->setAutoFillBackground(true);
    imgSplitter->setStyleSheet(QStringLiteral("background-color: #808080;"));
    imgSplitter->hide();

    tabBody = new QFrame(central);
    tabBody->setObjectName(QStringLiteral("tabBody"));
    tabBody->setFrameShape(QFrame::StyledPanel);
    tabFeatures = new QTabBar(central);
    tabFeatures->setObjectName(QStringLiteral("tabFeatures"));
    tabFeatures->addTab(QStringLiteral("Scan Options"));
    tabFeatures->addTab(QStringLiteral("Report"));
    tabFeatures->addTab(QStringLiteral("Graph"));
    tabFeatures->setDrawBase(false);
    tabFeatures->setExpanding(false);
    connect(tabFeatures, &QTabBar::currentChanged, this,
            [this](int index) { OnTabClick(index + 1); });

    for (int page = 1; page <= 3; ++page) {
        frTabs[page] = new QFrame(central);
        frTabs[page]->setObjectName(QStringLiteral("frTabs%1").arg(page));
        frTabs[page]->setVisible(page == 1);
    }
    CreateOptionsPanel(frTabs[1]);
    CreateReportControl(frTabs[2]);

    chtGraph = new QChartView(frTabs[3]);
    chtGraph->setObjectName(QStringLiteral("chtGraph"));
    chtGraph->setRenderHint(QPainter::Antialiasing);
    // Small slices have no room for a label: the legend beside the chart names every slice.
    lstLegend = new QListWidget(frTabs[3]);
    lstLegend->setObjectName(QStringLiteral("lstLegend"));
    lstLegend->setSelectionMode(QAbstractItemView::NoSelection);
    lstLegend->setFocusPolicy(Qt::NoFocus);
    lstLegend->hide();
    auto* graphLayout = new QHBoxLayout(frTabs[3]);
    graphLayout->setContentsMargins(0, 0, 0, 0);
    graphLayout->addWidget(chtGraph, 3);
    graphLayout->addWidget(lstLegend, 1);
    chtGraph->installEventFilter(this);

    sbPanel1 = new QLabel(this);
    sbPanel1->setObjectName(QStringLiteral("sbPanel1"));
    sbPanel2 = new QLabel(this);
    sbPanel2->setObjectName(QStringLiteral("sbPanel2"));
    sbPanel2->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->setObjectName(QStringLiteral("sbStatusBar"));
    statusBar()->addWidget(sbPanel1, 85);
    statusBar()->addWidget(sbPanel2, 15);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { sbPanel2->setText(ClockText()); });
    Timer1->start();

    // The scan's counts beside the status text (the report control exists by now).
    m_scanProgress =
        new analyst::ScanProgressDisplay(statusBar(), 1, m_reportWidget, Report().Progress(), this);

    m_comparison = new analyst::ComparisonController(*this, *m_reportWidget);
    // The size unit was read back from the settings before the comparison existed.
    m_comparison->SetReadableSizes(m_reportWidget->FilesModel()->GetSizeUnit() ==
                                   quillet::ReportTableModel::SizeUnit::Readable);
    m_treemap = new analyst::TreemapController(*this, *m_reportWidget);
    CreateMenus();
}

void frmMain::CreateReportControl(QWidget* page) {
    ReportView1 = quillet::CreateControl(QStringLiteral("Quillet.ReportView"), page);
    m_reportWidget = qobject_cast<quillet::ReportViewWidget*>(ReportView1);
    if (!m_reportWidget) {
        // The program cannot work without its report control: it is linked in, so this is a
        // broken build.
        qFatal("The report control \"Quillet.ReportView\" could not be created");
    }
    ReportView1->setObjectName(QStringLiteral("ReportView1"));
    // Every completed everything scan records a snapshot for later comparisons.
    Report().History(analyst::MakeScanHistory(kProductName));
    // Whoever starts a scan (a request, the wizard, a drill-down in the report or the chart, Go
    // Up), the window shows it running and then what it left.
    connect(m_reportWidget, &quillet::ReportViewWidget::scanStarted, this, [this] {
        SetStatusText(ScanningStatusText());
        UpdateCommandAvailability();
    });
    connect(m_reportWidget, &quillet::ReportViewWidget::scanEnded, this,
            [this] { ShowScanEnded(m_scanStarter); });
    connect(m_reportWidget, &quillet::ReportViewWidget::reportChanged, this, [this] {
        if (!Report().IsScanning()) {
            FollowReport();
        }
    });
}

quillet::ReportViewWidget& frmMain::ReportControl() {
    return *m_reportWidget;
}

void frmMain::CreateMenus() {
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    mnuFileOpen = file->addAction(QStringLiteral("&Open..."), this,
                                  [this] { RunStep([this] { FileOpen(); }, true); });
    mnuFileClose = file->addAction(QStringLiteral("&Close"), this, [this] { FileClose(); });
    file->addSeparator();
    mnuFileSave = file->addAction(QStringLiteral("&Save"), this, [this] { FileSave(); });
    mnuFileSaveAs = file->addAction(QStringLiteral("Save &As..."), this, [this] { FileSave(); });
    file->addSeparator();
    mnuFilePrint = file->addAction(QStringLiteral("&Print..."), this, [this] { FilePrint(); });
    file->addSeparator();
    mnuFileExit = file->addAction(QStringLiteral("E&xit"), this, [this] { close(); });

    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    // Each item checks itself and unchecks the other (ViewTreeViewMode).
    mnuTreeViewMode[0] =
        view->addAction(QStringLiteral("&Tree View"), this, [this] { ViewTreeViewMode(0); });
    mnuTreeViewMode[1] =
        view->addAction(QStringLiteral("&Drive View"), this, [this] { ViewTreeViewMode(1); });
    for (QAction* item : mnuTreeViewMode) {
        item->setCheckable(true);
    }
    mnuTreeViewMode[0]->setChecked(true);
    view->addSeparator();
    mnuViewDriveReport = view->addAction(QStringLiteral("&Drive Report"), this, [this] {
        // The item's own check flipped with the click; ViewDriveReport flips it once itself.
        mnuViewDriveReport->setChecked(!mnuViewDriveReport->isChecked());
        ViewDriveReport();
    });
    mnuViewDriveReport->setCheckable(true);
    mnuViewDriveReport->setChecked(false);
    mnuViewDriveReport->setEnabled(false);
    mnuViewTreemap =
        view->addAction(QStringLiteral("Tree&map"), this, [this] { m_treemap->ShowPage(); });
    mnuViewTreemap->setObjectName(QStringLiteral("mnuViewTreemap"));
    mnuViewTreemap->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    QMenu* tools = menuBar()->addMenu(QStringLiteral("&Tools"));
    QMenu* wizards = tools->addMenu(QStringLiteral("&Wizards..."));
    mnuToolsScanWizard =
        wizards->addAction(QStringLiteral("&Scan Wizard..."), this, [this] { ToolsScanWizard(); });
    tools->addSeparator();
    mnuToolsGoUp = tools->addAction(QStringLiteral("&Go Up"), this, [this] { ToolsGoUp(); });
    mnuToolsScan = tools->addAction(QStringLiteral("S&can"), this, [this] { RequestScan(); });
    tools->addSeparator();
    QMenu* clean = tools->addMenu(QStringLiteral("&Clean Files..."));
    mnuToolsCleanCookies = clean->addAction(QStringLiteral("&Cookies"), this,
                                            [this] { ToolsClean(cleanup::CleanKind::Cookies); });
    mnuToolsCleanHistory = clean->addAction(QStringLiteral("&History"), this,
                                            [this] { ToolsClean(cleanup::CleanKind::History); });
    mnuToolsCleanTemporary =
        clean->addAction(QStringLiteral("&Temporary Internet Files"), this,
                         [this] { ToolsClean(cleanup::CleanKind::TemporaryInternetFiles); });
    tools->addSeparator();
#ifdef _WIN32
    const QString fileManagerCaption = QStringLiteral("&Open Windows Explorer");
#else
    const QString fileManagerCaption = QStringLiteral("&Open File Manager");
#endif
    mnuToolsOpenFileManager =
        tools->addAction(fileManagerCaption, this, [this] { ToolsOpenFileManager(); });
    m_comparison->AddMenuEntries(tools);

    QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
    mnuHelpContents =
        help->addAction(QStringLiteral("&Contents"), this, [this] { help::ShowContents(this); });
    mnuHelpSearch = help->addAction(QStringLiteral("&Search For Help On..."), this,
                                    [this] { help::ShowSearch(this); });
    help->addSeparator();
    QMenu* web = help->addMenu(QStringLiteral("Tarnwell on the &Web..."));
    mnuHelpHomePage =
        web->addAction(QStringLiteral("&Tarnwell Home Page"), this, [] { help::OpenHomePage(); });
    help->addSeparator();
    mnuHelpAbout =
        help->addAction(QStringLiteral("&About "), this, [this] { help::ShowAbout(this); });
    CreateComfortMenus();
}

void frmMain::BuildCommandBar() {
    // The strip of 32-pixel pictures on screens of 24 bits or more, else the 16-pixel one. Each
    // picture is a square cell of the strip's height; magenta is the transparent colour.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const bool deep = screen && screen->depth() >= 24;
    QPixmap strip(QString::fromStdString(platform::DataFilePath(deep ? "32.bmp" : "16.bmp")));
    if (!strip.isNull()) {
        strip.setMask(strip.createMaskFromColor(QColor(255, 0, 255)));
    }
    const int cell = strip.isNull() ? 0 : strip.height();
    if (cell > 0) {
        tbCommandBar->setIconSize(QSize(std::min(cell, 24), std::min(cell, 24)));
    }
    for (const CommandSpec& spec : kCommands) {
        auto* action = new QAction(this);
        action->setToolTip(QString::fromLatin1(spec.toolTip));
        action->setText(QString::fromLatin1(spec.toolTip));
        action->setData(spec.id);
        if (cell > 0 && (spec.icon + 1) * cell <= strip.width()) {
            action->setIcon(QIcon(strip.copy(spec.icon * cell, 0, cell, cell)));
        }
        const int id = spec.id;
        connect(action, &QAction::triggered, this, [this, id] { OnCommandBarCommand(id); });
        m_commands[spec.id] = action;
        tbCommandBar->addAction(action);
    }
    tbCommandBar->adjustSize();
}

QAction* frmMain::CommandAction(int id) const {
    const auto it = m_commands.find(id);
    return it == m_commands.end() ? nullptr : it->second;
}

// ---------------------------------------------------------------------------------------------
// Load

void frmMain::InitMainWindow() {
    // 1. 5 % from the top left of the screen, 90 % of its width and height.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        setMinimumSize(area.width() / 2, area.height() / 2);
        setGeometry(area.x() + area.width() * 5 / 100, area.y() + area.height() * 5 / 100,
                    area.width() * 90 / 100, area.height() * 90 / 100);
    }
    // 2. The panes at the folder tree's design width, then the options page.
    LayoutPanes(3075);
    SizeOptionControls();
    // 3.-5. The lists of the options panel.
    LoadFieldList();
    LoadOptionLists();
    LoadFileTypes();
    // 6. The report's columns.
    m_reportWidget->BuildView();
    // 7. Caption: the product name, a blank and the installed version.
    setWindowTitle(kProductName + QStringLiteral(" ") + QString::fromStdString(g_szVersion));
    // 8. Search the last ... days by default.
    optDays->setChecked(true);
    OnDateOption();
    // 9. No page but the options before a report exists.
    tabFeatures->setEnabled(false);
    // 10. Both date pickers at today.
    txtStartDate->setDate(QDate::currentDate());
    txtEndDate->setDate(QDate::currentDate());
    // 11. No drive report before a report exists.
    CommandAction(cmdViewDriveReport)->setEnabled(false);
    // 12.
    SetStatusText(QStringLiteral("Ready"));
    sbPanel2->setText(ClockText());

    QString home = QDir::homePath();
    tvTreeView->SelectPath(home);
}

// ---------------------------------------------------------------------------------------------
// Layout

void frmMain::LayoutPanes(double x) {
    QWidget* client = centralWidget();
    // 1. At least 1500 twips, at most a quarter of the window's outer width (the quarter wins).
    if (x < 1500) {
        x = 1500;
    }
    const double quarter = ToTwipsX(this, frameGeometry().width()) / 4.0;
    if (x > quarter) {
        x = quarter;
    }
    m_sngSplitterX = x;
    const double innerWidth = ToTwipsX(client, client->width());
    const double innerHeight = ToTwipsY(client, client->height());
    // 2. The status bar's panels share its width 85 : 15 (set as stretch factors at creation).
    // 3.-4. The folder tree, 500 twips below the command bar.
    const double extent = ToTwipsY(client, tbCommandBar->sizeHint().height());
    const double treeWidth = x - 50;
    const double treeTop = extent + 500;
    const double treeHeight = innerHeight - (extent + 500);
    tvTreeView->setGeometry(0, ToPixelsY(client, treeTop), ToPixelsX(client, treeWidth),
                            ToPixelsY(client, treeHeight));
    // 5. The tab strip right of the splitter, as high as the tree.
    const double tabLeft = x + 0.01 * x;
    const double tabWidth = innerWidth - 1.04 * treeWidth;
    const QRect tabRect(ToPixelsX(client, tabLeft), ToPixelsY(client, treeTop),
                        ToPixelsX(client, tabWidth), ToPixelsY(client, treeHeight));
    const int barHeight = tabFeatures->sizeHint().height();
    tabFeatures->setGeometry(tabRect.x(), tabRect.y(), tabRect.width(), barHeight);
    tabBody->setGeometry(tabRect.x(), tabRect.y() + barHeight - 1, tabRect.width(),
                         std::max(0, tabRect.height() - barHeight + 1));
    // 6. The pages inside the tab strip: 5 % down (never over the tabs themselves), 2 % in,
    // 99 % wide and 94 % high.
    const int pageTop =
        std::max(tabRect.y() + tabRect.height() * 5 / 100, tabRect.y() + barHeight + 2);
    const int pageBottom = tabRect.y() + tabRect.height() * 5 / 100 + tabRect.height() * 94 / 100;
    const int pageLeft = tabRect.x() + tabRect.width() * 2 / 100;
    const int pageWidth = std::min(tabRect.width() * 99 / 100, tabRect.right() - 2 - pageLeft);
    for (int page = 1; page <= 3; ++page) {
        frTabs[page]->setGeometry(pageLeft, pageTop, pageWidth, std::max(0, pageBottom - pageTop));
        frTabs[page]->raise();
    }
    // 7. The splitter's grab area between tree and tab strip.
    picSplitter->setGeometry(ToPixelsX(client, x) - 2, ToPixelsY(client, treeTop),
                             std::max(4, tabRect.x() - ToPixelsX(client, x) + 4),
                             ToPixelsY(client, treeHeight));
    imgSplitter->setGeometry(picSplitter->x(), picSplitter->y(), imgSplitter->width(),
                             picSplitter->height());
    picSplitter->raise();
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // The minimum size (half the screen each way) is kept by the window's minimum size.
    tbCommandBar->setGeometry(0, 0, centralWidget()->width(), tbCommandBar->sizeHint().height());
    LayoutPanes(m_sngSplitterX);
    SizeOptionControls();
}

void frmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    LayoutPanes(m_sngSplitterX);
    SizeOptionControls();
}

void frmMain::RememberOpenedWindow(QWidget* window) {
    const Qt::WindowType type = window->windowType();
    if (window == this || type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) {
        return;
    }
    // Shown again, it counts as opened again.
    std::erase_if(m_openedWindows,
                  [window](const QPointer<QWidget>& known) { return !known || known == window; });
    m_openedWindows.emplace_back(window);
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chtGraph && event->type() == QEvent::Resize) {
        FitChartLabels();  // the pie and its labels at the chart's new size
    }
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        if (auto* widget = static_cast<QWidget*>(watched); widget->isWindow()) {
            RememberOpenedWindow(widget);
        }
    }
    if (watched != picSplitter) {
        return QMainWindow::eventFilter(watched, event);
    }
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            imgSplitter->setGeometry(picSplitter->x(), picSplitter->y(),
                                     std::max(2, picSplitter->width() / 2),
                                     std::max(0, picSplitter->height() - ToPixelsY(this, 20)));
            imgSplitter->show();
            imgSplitter->raise();
            m_bMovingSplitter = true;
            return true;
        }
        case QEvent::MouseMove:
            if (m_bMovingSplitter) {
                const auto* mouse = static_cast<QMouseEvent*>(event);
                const int left = picSplitter->x() + static_cast<int>(mouse->position().x());
                const int low = ToPixelsX(this, 100);
                const int high = width() - ToPixelsX(this, 100);
                imgSplitter->move(std::clamp(left, low, std::max(low, high)), imgSplitter->y());
            }
            return true;
        case QEvent::MouseButtonRelease:
            if (m_bMovingSplitter) {
                LayoutPanes(ToTwipsX(centralWidget(), imgSplitter->x()));
                SizeOptionControls();
                imgSplitter->hide();
                m_bMovingSplitter = false;
            }
            return true;
        default:
            return QMainWindow::eventFilter(watched, event);
    }
}

// ---------------------------------------------------------------------------------------------
// Page switching, status bar, folder tree

void frmMain::SelectTab(int index) {
    if (index < 1 || index > 3) {
        return;
    }
    if (tabFeatures->currentIndex() == index - 1) {
        OnTabClick(index);
    } else {
        tabFeatures->setCurrentIndex(index - 1);
    }
}

void frmMain::OnTabClick(int index) {
    if (index == m_nCurrentTab || m_bCancelRequested) {
        // The page stays: the tab strip shows the page that is shown.
        const QSignalBlocker block(tabFeatures);
        tabFeatures->setCurrentIndex(m_nCurrentTab - 1);
        return;
    }
    for (int page = 1; page <= 3; ++page) {
        frTabs[page]->setVisible(page == index);
    }
    const bool graph = index == 3;
    CommandAction(cmdViewDriveReport)->setEnabled(!graph);
    m_nCurrentTab = index;
    UpdateCommandAvailability();  // "Scan" on pages 1 and 2
}

void frmMain::ShowScanOptionsPage() {
    {
        const QSignalBlocker block(tabFeatures);
        tabFeatures->setCurrentIndex(0);
    }
    for (int page = 1; page <= 3; ++page) {
        frTabs[page]->setVisible(page == 1);
    }
    m_nCurrentTab = 1;
    UpdateCommandAvailability();
}

QString frmMain::SelectedFolderPath() const {
    return tvTreeView->SelectedPath();
}

bool frmMain::SelectFolder(const QString& path) {
    return tvTreeView->SelectPath(path);
}

QString frmMain::StatusText() const {
    return sbPanel1->text();
}

void frmMain::SetStatusText(const QString& text) {
    sbPanel1->setText(text);
}

QString frmMain::ClockText() const {
    return QString::fromStdString(platform::FormatGeneralDate(platform::Now()));
}

// ---------------------------------------------------------------------------------------------
// Commands

void frmMain::RunStep(const std::function<void()>& step, bool reportErrors) {
    try {
        step();
    } catch (const std::exception& error) {
        if (reportErrors) {
            OnReportError(error);
        }
    }
}

void frmMain::OnReportError(const std::exception& error) {
    QString text;
    if (const auto* raised = dynamic_cast<const platform::Error*>(&error)) {
        text =
            QStringLiteral("Error %1: %2")
                .arg(QString::fromStdString(
                         raised->Number() >= 0x80040000u
                             ? "0x" + QString::number(raised->Number(), 16).toUpper().toStdString()
                             : std::to_string(raised->Number())),
                     QString::fromStdString(raised->Description()));
    } else {
        text = QString::fromUtf8(error.what());
    }
    platform::MessageBox(text.toStdString(), platform::mb::kOkOnly | platform::mb::kExclamation,
                         kProductName.toStdString());
}

void frmMain::OnCommandBarCommand(int id) {
    // While a scan runs, the commands that read or change the report are ignored (their buttons
    // are disabled too); Cancel Scan works only then.
    const bool scanning = Report().IsScanning();
    if (scanning && id != cmdCancelScan && id != cmdViewDriveReport && id != cmdScanWizard) {
        return;
    }
    // Each step of a command runs whatever the step before it did. A report file that cannot be
    // read or written is still told to the user, as from the menu.
    switch (id) {
        case cmdOpenFile:
            RunStep([this] { FileOpen(); }, true);
            m_bAskToSave = true;
            break;
        case cmdSaveFile:
            RunStep([this] { SaveReportAs(); }, true);
            m_bAskToSave = false;
            break;
        case cmdPrintReport:
            RunStep([this] { FilePrint(); });
            break;
        case cmdScan:
            ScanCommand();
            break;
        case cmdCancelScan:
            CancelScanCommand();
            break;
        case cmdGoUp:
            // The chart follows the report when Go Up's scan has returned.
            RunStep([this] { ToolsGoUp(); });
            break;
        case cmdViewDriveReport:
            RunStep([this] { ViewDriveReport(); });
            break;
        case cmdScanWizard:
            RunStep([this] { ToolsScanWizard(); });
            m_bAskToSave = true;
            break;
        default:
            break;
    }
}

void frmMain::FileOpen() {
    if (Report().IsScanning()) {
        return;
    }
    const QString name = m_fileDialog(this, false);
    if (name.isEmpty()) {
        return;
    }
    m_bAskToSave = true;
    bool exchange = false;
    try {
        exchange =
            quillet::DetectExchangeFormat(name.toStdString()) != quillet::ExchangeFormat::None;
    } catch (const platform::Error&) {
        // Not readable: the report file's load says why.
    }
    if (exchange) {
        OpenExchangeFile(name);
        return;
    }
    UseTheDiskAgain();
    m_reportWidget->LoadFileToGrid(name);
    // The opened report is shown where the user can reach it, with its chart (a report that
    // loaded but cannot be seen would look like success and be none).
    tabFeatures->setEnabled(true);
    lstFields->setEnabled(true);
    SelectTab(2);
    chtGraph->show();
    FollowReport();
    SetStatusText(QStringLiteral("Ready"));
}

void frmMain::OpenExchangeFile(const QString& name) {
    std::shared_ptr<const quillet::LoadedTree> tree;
    try {
        tree = quillet::LoadExchangeFile(name.toStdString());
    } catch (const platform::Error& error) {
        OnReportError(error);  // the report on screen stays
        return;
    }
    if (!m_diskAccess) {
        m_diskAccess = Report().GetFileSystemFactory();
    }
    Report().SetFileSystemFactory(quillet::LoadedTreeFactory(tree));
    // Shown as a scan is (ShowScanEnded): the report page, the chart, the status.
    SelectTab(2);
    m_reportWidget->ExecuteScan(QString::fromStdString(std::string(tree->RootPath())));
}

void frmMain::UseTheDiskAgain() {
    if (m_diskAccess) {
        Report().SetFileSystemFactory(std::move(*m_diskAccess));
        m_diskAccess.reset();
    }
}

QString frmMain::ReportFileName(const QString& typed) {
    // Open lists report files as "*.xml": a name typed without an extension gets ".xml", so the
    // report can be opened again.
    if (typed.isEmpty() || !QFileInfo(typed).suffix().isEmpty()) {
        return typed;
    }
    return typed.endsWith(QLatin1Char('.')) ? typed + QStringLiteral("xml")
                                            : typed + QStringLiteral(".xml");
}

bool frmMain::SaveReportAs() {
    if (Report().IsScanning()) {
        return false;
    }
    const QString name = ReportFileName(m_fileDialog(this, true));
    if (name.isEmpty()) {
        return false;
    }
    m_reportWidget->SaveGridToFile(name);
    return true;
}

void frmMain::FileSave() {
    RunStep([this] { SaveReportAs(); }, true);
}

void frmMain::FilePrint() {
    if (Report().IsScanning()) {
        return;
    }
    try {
        m_reportWidget->PrintReport();
    } catch (const std::exception& error) {
        OnReportError(error);
    }
}

void frmMain::FileClose() {
    if (Report().IsScanning()) {
        return;
    }
    if (m_bAskToSave) {
        const int answer = platform::MessageBox(
            "Do you want to save before closing?",
            platform::mb::kYesNo | platform::mb::kQuestion | 256 /* No is the default */,
            kProductName.toStdString());
        if (answer == platform::mb::kYes) {
            RunStep([this] { SaveReportAs(); }, true);
        }
    }
    m_reportWidget->Reset();
    lstFields->setEnabled(false);
    tabFeatures->setEnabled(false);
    m_bAskToSave = false;
    // No report any more: nothing of it stays in the chart or the status bar, no comparison of it
    // (its Change column and Changes page go), and the page shown is the one where the next search
    // is chosen.
    m_comparison->StopComparing();
    m_treemap->Clear();
    CreateChart();
    m_scanProgress->Clear();
    ShowScanOptionsPage();
    SetStatusText(QStringLiteral("Ready"));
}

void frmMain::ViewTreeViewMode(int index) {
    tvTreeView->SetRootMode(index == 0 ? analyst::FolderTree::Mode::Tree
                                       : analyst::FolderTree::Mode::Drives);
    mnuTreeViewMode[1 - index]->setChecked(false);
    mnuTreeViewMode[index]->setChecked(true);
}

void frmMain::ViewDriveReport() {
    m_reportWidget->ToggleDriveReport();
    mnuViewDriveReport->setChecked(!mnuViewDriveReport->isChecked());
}

void frmMain::ToolsGoUp() {
    if (Report().IsScanning()) {
        return;
    }
    m_reportWidget->GoUp();
}

void frmMain::ToolsScanWizard() {
    // A window of its own, not modal; it shows itself and goes when closed.
    new frmScanWizard([this] { return this; });
}

void frmMain::ToolsClean(cleanup::CleanKind kind) {
    try {
        cleanup::RunFromMainWindow(kind);
    } catch (const std::exception& error) {
        OnReportError(error);
    }
}

void frmMain::ToolsOpenFileManager() {
    const QString folder = SelectedFolderPath();
#ifdef _WIN32
    // Windows Explorer with a normal, focused window, on the folder selected in the tree.
    if (!platform::OpenExplorer(folder.toStdString())) {
        platform::MessageBox("Windows Explorer (explorer.exe) could not be started.",
                             platform::mb::kOkOnly | platform::mb::kExclamation,
                             "Open Windows Explorer");
    }
#else
    m_reportWidget->OpenInFileManager(folder.isEmpty() ? QDir::homePath() : folder,
                                      "Open File Manager");
#endif
}

// ---------------------------------------------------------------------------------------------
// Unload

void frmMain::closeEvent(QCloseEvent* event) {
    if (Report().IsScanning()) {
        // The scan runs inside a command of this window (a request, a drill-down, Go Up): stop
        // it, and close once it has returned. A request closes the window as soon as its scan
        // returns; after any other scan the window tries again shortly.
        m_bCloseAfterScan = true;
        Report().CancelScan(true);
        event->ignore();
        QTimer::singleShot(100, this, [this] {
            if (m_bCloseAfterScan) {
                close();
            }
        });
        return;
    }
    m_bCloseAfterScan = false;
    // 1. The program's other windows, the most recently opened first.
    const std::vector<QPointer<QWidget>> windows = m_openedWindows;
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        if (QWidget* window = *it; window && window->isVisible()) {
            window->close();
        }
    }
    // 2.-3. The placement, unless minimised; what else is remembered, always.
    if (!isMinimized()) {
        StoreWindowPlacement();
    }
    StoreSettings();
    Timer1->stop();
    event->accept();
}

void frmMain::StoreWindowPlacement() {
    QSettings settings(kProductName, kProductName);
    settings.beginGroup(QStringLiteral("Settings"));
    const QRect frame = frameGeometry();
    const QRect inner = geometry();
    settings.setValue(QStringLiteral("MainLeft"),
                      QString::number(std::lround(ToTwipsX(this, frame.x()))));
    settings.setValue(QStringLiteral("MainTop"),
                      QString::number(std::lround(ToTwipsY(this, frame.y()))));
    settings.setValue(
        QStringLiteral("MainWidth"),
        QString::number(std::lround(ToTwipsX(this, std::max(frame.width(), inner.width())))));
    settings.setValue(
        QStringLiteral("MainHeight"),
        QString::number(std::lround(ToTwipsY(this, std::max(frame.height(), inner.height())))));
    settings.endGroup();
}
