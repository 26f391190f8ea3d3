// Comforts of the main window beyond the described one, kept apart from the described routines:
// the standard shortcuts shown in the menus, View > sizes in KB or in readable units, Tools >
// Cancel Scan on Esc, the order Tab moves in, the settings remembered between starts
// (StoredSettings.h), and the cluster list at the block size of the selected folder's disk until
// the user chooses a size.

#include <QtCharts/QPieSeries>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QSettings>
#include <QtGui/QActionGroup>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeySequence>
#include <QtGui/QScreen>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>

#include "analyst/ComparisonController.h"
#include "analyst/FolderTree.h"
#include "analyst/StoredSettings.h"
#include "analyst/Twips.h"
#include "analyst/frmMain.h"
#include "platform/BlockSize.h"
#include "reportview/core/ClusterSizes.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

const QString kProductName = QStringLiteral("Dunmere Analyst");

// The cluster list's entries in order, by bytes (as the options panel fills it).
int ClusterIndex(int bytes) {
    for (std::size_t i = 0; i < quillet::kClusterSizes.size(); ++i) {
        if (quillet::kClusterSizes[i] == bytes) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Selects the entry reading `text` in `list`; an entry the list does not have is ignored.
void SelectText(QComboBox* list, const std::optional<QString>& text) {
    if (!text) {
        return;
    }
    if (const int index = list->findText(*text, Qt::MatchExactly); index >= 0) {
        list->setCurrentIndex(index);
    }
}

}  // namespace

void frmMain::CreateComfortMenus() {
    // The standard shortcuts, shown beside the menu items.
    mnuFileOpen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuFileSave->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFileSaveAs->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    mnuFilePrint->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    mnuFileExit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    mnuFileClose->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    mnuToolsScan->setShortcut(QKeySequence(Qt::Key_F5));
    mnuToolsGoUp->setShortcuts(
        {QKeySequence(Qt::ALT | Qt::Key_Up), QKeySequence(Qt::Key_Backspace)});
    mnuHelpContents->setShortcut(QKeySequence(Qt::Key_F1));

    // Tools > Cancel Scan below Scan, on Esc, while a scan runs.
    if (auto* tools = qobject_cast<QMenu*>(mnuToolsScan->parent())) {
        const QList<QAction*> items = tools->actions();
        const qsizetype scanAt = items.indexOf(mnuToolsScan);
        QAction* after = scanAt >= 0 && scanAt + 1 < items.size() ? items[scanAt + 1] : nullptr;
        mnuToolsCancelScan = new QAction(QStringLiteral("Cancel Sca&n"), tools);
        tools->insertAction(after, mnuToolsCancelScan);
    } else {
        mnuToolsCancelScan = new QAction(QStringLiteral("Cancel Sca&n"), this);
        addAction(mnuToolsCancelScan);
    }
    mnuToolsCancelScan->setShortcut(QKeySequence(Qt::Key_Escape));
    mnuToolsCancelScan->setEnabled(false);
    connect(mnuToolsCancelScan, &QAction::triggered, this,
            [this] { OnCommandBarCommand(cmdCancelScan); });
    connect(m_reportWidget, &quillet::ReportViewWidget::scanStarted, this,
            [this] { mnuToolsCancelScan->setEnabled(true); });
    connect(m_reportWidget, &quillet::ReportViewWidget::scanEnded, this, [this] {
        mnuToolsCancelScan->setEnabled(false);
        // The folder the report is of, to be selected at the next start. (The page is not
        // remembered: a window starts without a report, and a scan shows the Report page.)
        if (!Report().CurrentPath().empty()) {
            m_szLastFolder = QString::fromStdString(Report().CurrentPath());
        }
    });

    // View > sizes in KB (as the report holds them) or in readable units.
    QMenu* view = nullptr;
    for (QAction* menu : menuBar()->actions()) {
        if (menu->text() == QLatin1String("&View")) {
            view = menu->menu();
        }
    }
    if (view) {
        view->addSeparator();
        auto* units = new QActionGroup(this);
        units->setExclusive(true);
        mnuViewSizesKB = view->addAction(QStringLiteral("Sizes in &KB"));
        mnuViewSizesReadable = view->addAction(QStringLiteral("Sizes in &Readable Units"));
        for (QAction* item : {mnuViewSizesKB, mnuViewSizesReadable}) {
            item->setCheckable(true);
            units->addAction(item);
        }
        mnuViewSizesKB->setChecked(true);
        connect(mnuViewSizesKB, &QAction::triggered, this, [this] { ViewSizeUnit(false); });
        connect(mnuViewSizesReadable, &QAction::triggered, this, [this] { ViewSizeUnit(true); });
    }

    // The cluster size the user picks is theirs from then on; until then the list follows the
    // selected folder's disk.
    connect(cboClusterSize, &QComboBox::activated, this, [this] { m_bClusterChosen = true; });
    connect(tvTreeView, &analyst::FolderTree::selectedFolderChanged, this,
            [this] { PreselectClusterSize(); });

    SetKeyboardOrder();
}

void frmMain::SetKeyboardOrder() {
    // Tab from the folder tree to the pages' tab strip, through the options panel from top left
    // to the field list, then to the report table and the drive and folder tables. Hidden
    // controls (the other option frames, the pages not shown) are passed over.
    QWidget* order[] = {
        tvTreeView,
        tabFeatures,
        cboClusterSize,
        cboSearchTypes,
        cboFileType,
        cboSizeOp,
        txtSize,
        cboDateType,
        optDays,
        txtDays,
        optMonths,
        txtMonths,
        optBetween,
        txtStartDate,
        txtEndDate,
        cboPercentage,
        txtPercentage,
        lstFields,
        m_reportWidget->lvFiles(),
        m_reportWidget->lvReport(),
        m_reportWidget->lvFolderReport(),
    };
    for (std::size_t i = 0; i + 1 < std::size(order); ++i) {
        setTabOrder(order[i], order[i + 1]);
    }
}

void frmMain::ViewSizeUnit(bool readable) {
    m_reportWidget->SetReadableSizes(readable);
    if (m_comparison) {
        m_comparison->SetReadableSizes(readable);  // the Change column follows the unit
    }
    // The chart's legend and tooltips give sizes in the same unit.
    if (ChartSeries() && ChartSeries()->count() > 0) {
        RefreshChart();
    }
    if (mnuViewSizesKB && mnuViewSizesReadable) {
        mnuViewSizesKB->setChecked(!readable);
        mnuViewSizesReadable->setChecked(readable);
    }
}

void frmMain::PreselectClusterSize() {
    // A running scan keeps the cluster size it started with (a folder clicked meanwhile must not
    // change it half-way).
    if (m_bClusterChosen || !cboClusterSize || Report().IsScanning()) {
        return;
    }
    const QString folder = SelectedFolderPath();
    if (folder.isEmpty()) {
        return;
    }
    const std::optional<std::int32_t> block = platform::FileSystemBlockSize(folder.toStdString());
    // Only a block size the list offers; another leaves the list where it is.
    if (const int index = block ? ClusterIndex(*block) : -1; index >= 0) {
        cboClusterSize->setCurrentIndex(index);
    }
}

void frmMain::RestoreSettings() {
    QSettings store(kProductName, kProductName);
    const analyst::StoredSettings stored = analyst::ReadStoredSettings(store);

    // Placement, kept inside the screen; the size without the frame when it was stored.
    if (stored.placementTwips) {
        QRect twips = *stored.placementTwips;
        if (stored.innerTwips && stored.innerTwips->width() <= twips.width() &&
            stored.innerTwips->height() <= twips.height()) {
            twips.setSize(*stored.innerTwips);
        }
        const QRect pixels(analyst::ToPixelsX(this, twips.x()), analyst::ToPixelsY(this, twips.y()),
                           analyst::ToPixelsX(this, twips.width()),
                           analyst::ToPixelsY(this, twips.height()));
        const QScreen* screen = QGuiApplication::screenAt(pixels.center());
        if (!screen) {
            screen = QGuiApplication::primaryScreen();
        }
        if (screen) {
            if (const std::optional<QRect> placed =
                    analyst::PlacementInside(pixels, screen->availableGeometry(), minimumSize())) {
                move(placed->topLeft());
                resize(placed->size());
            }
        }
    }
    if (stored.maximised && *stored.maximised) {
        setWindowState(windowState() | Qt::WindowMaximized);
    }
    if (stored.splitterTwips) {
        LayoutPanes(*stored.splitterTwips);
        SizeOptionControls();
    }

    // The options panel, each value only when the list has it.
    SelectText(cboSearchTypes, stored.searchType);
    SelectText(cboFileType, stored.fileType);
    SelectText(cboSizeOp, stored.sizeOperator);
    if (stored.size) {
        txtSize->setText(*stored.size);
    }
    SelectText(cboDateType, stored.dateField);
    if (stored.dateOption) {
        QRadioButton* options[] = {optMonths, optDays, optBetween};
        options[*stored.dateOption]->setChecked(true);
    }
    if (stored.months && txtMonths->isEnabled()) {
        txtMonths->setText(*stored.months);
    }
    if (stored.days && txtDays->isEnabled()) {
        txtDays->setText(*stored.days);
    }
    if (stored.fromDate) {
        txtStartDate->setDate(*stored.fromDate);
    }
    if (stored.toDate) {
        txtEndDate->setDate(*stored.toDate);
    }
    SelectText(cboPercentage, stored.percentageOperator);
    if (stored.percentage) {
        txtPercentage->setText(*stored.percentage);
    }
    if (stored.clusterSize) {
        cboClusterSize->setCurrentIndex(ClusterIndex(*stored.clusterSize));
        m_bClusterChosen = true;
    }
    if (stored.allocationAsStored && *stored.allocationAsStored) {
        // The list's entry "As stored on disk"; the report keeps the cluster size read above.
        if (const int asStored = cboClusterSize->findText(QStringLiteral("As stored on disk"));
            asStored >= 0) {
            cboClusterSize->setCurrentIndex(asStored);
            m_bClusterChosen = true;
        }
    }

    // The report's columns: shown or not, their widths, the sort order new rows take.
    quillet::ReportTable& list = Report().ReportList();
    if (stored.columnWidths && list.ColumnCount() >= analyst::kRememberedColumns) {
        const QSignalBlocker block(lstFields);
        for (std::size_t column = 0; column < analyst::kRememberedColumns; ++column) {
            const int width = (*stored.columnWidths)[column];
            list.SetColumnWidth(column, width);
            if (QListWidgetItem* item = lstFields->item(static_cast<int>(column))) {
                item->setCheckState(width > 0 ? Qt::Checked : Qt::Unchecked);
            }
        }
        ReportControl().SyncFromCore();
    }
    if (stored.sortColumn && stored.sortDescending && list.ColumnCount() > 1) {
        // As a click on that column left it: ordered by the column's sort keys.
        list.SortKey(static_cast<int>(list.ColumnCount()) - 1);
        list.KeySource(*stored.sortColumn);
        list.Order(*stored.sortDescending ? quillet::SortOrder::Descending
                                          : quillet::SortOrder::Ascending);
        list.Sorted(true);
    }
    if (stored.readableSizes) {
        ViewSizeUnit(*stored.readableSizes);
    }
    // The folder of the last report, when it is still there (a FOLDER given at the start is
    // selected after this and wins).
    if (stored.lastFolder && QFileInfo(*stored.lastFolder).isDir()) {
        m_szLastFolder = *stored.lastFolder;
        SelectFolder(*stored.lastFolder);
    }
    PreselectClusterSize();
}

void frmMain::StoreSettings() {
    analyst::StoredSettings values;
    if (!isMinimized() && !isMaximized()) {
        values.innerTwips = QSize(static_cast<int>(std::lround(analyst::ToTwipsX(this, width()))),
                                  static_cast<int>(std::lround(analyst::ToTwipsY(this, height()))));
    }
    values.maximised = isMaximized();
    values.splitterTwips = m_sngSplitterX;
    values.searchType = cboSearchTypes->currentText();
    values.fileType = cboFileType->currentText();
    values.sizeOperator = cboSizeOp->currentText();
    values.size = txtSize->text();
    values.dateField = cboDateType->currentText();
    values.dateOption = optMonths->isChecked() ? 0 : optDays->isChecked() ? 1 : 2;
    values.months = txtMonths->text();
    values.days = txtDays->text();
    values.fromDate = txtStartDate->date();
    values.toDate = txtEndDate->date();
    values.percentageOperator = cboPercentage->currentText();
    values.percentage = txtPercentage->text();
    if (m_bClusterChosen) {
        values.clusterSize = Report().ClusterSize();
        values.allocationAsStored = Report().AllocationAsStored();
    }
    const quillet::ReportTable& list = Report().ReportList();
    if (list.ColumnCount() >= analyst::kRememberedColumns) {
        analyst::ColumnWidths widths{};
        for (std::size_t column = 0; column < analyst::kRememberedColumns; ++column) {
            const int width = list.Column(column).width;
            widths[column] = width == quillet::kDefaultWidth ? 1200 : std::max(0, width);
        }
        values.columnWidths = widths;
    }
    if (list.Sorted() && list.SortChosen()) {
        const int column = list.KeySource() > 0 ? list.KeySource() : list.SortKey() + 1;
        if (column >= 1 && column <= static_cast<int>(analyst::kRememberedColumns)) {
            values.sortColumn = column;
            values.sortDescending = list.Order() == quillet::SortOrder::Descending;
        }
    }
    values.readableSizes = m_reportWidget->ReadableSizes();
    if (!m_szLastFolder.isEmpty()) {
        values.lastFolder = m_szLastFolder;
    }
    QSettings store(kProductName, kProductName);
    analyst::WriteStoredSettings(store, values);
}
