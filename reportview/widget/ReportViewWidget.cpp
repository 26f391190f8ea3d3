#include "reportview/widget/ReportViewWidget.h"

// The report control on screen: building its parts, laying them out in twips as the control
// does, and showing what the core holds (panels, icons, widths, the selection both ways). The
// interface by name and dispatch identifier is in ReportViewDispatch.cpp, the report table's file
// actions in ReportViewFileActions.cpp, printing in ReportViewPrint.cpp.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <cmath>

#include "platform/FileSystem.h"
#include "platform/qt/MimeTypeProvider.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/SizeDisplay.h"
#include "reportview/widget/QtHost.h"
#include "reportview/widget/ReportColumnFit.h"
#include "reportview/widget/ReportFilesView.h"
#include "reportview/widget/ReportHeaderView.h"
#include "reportview/widget/ReportListObject.h"
#include "reportview/widget/ReportTableModel.h"

namespace quillet {

namespace {

// A large icon at `size` pixels, enlarged when the icon has no picture that large.
QPixmap LargePixmap(const QIcon& icon, int size) {
    QPixmap pixmap = icon.pixmap(QSize(size, size));
    if (!pixmap.isNull() && pixmap.width() < size) {
        pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return pixmap;
}

// The icon boxes are 645 twips square; the large icons drawn in them 32 pixels.
constexpr int kIconBoxTwips = 645;
constexpr int kLargeIcon = 32;

void SetupPairTable(QTableView* view) {
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setShowGrid(false);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setWordWrap(false);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 4);
    // The values column takes the rest of the width, and more when a value needs it (FitPairTable).
    view->horizontalHeader()->setStretchLastSection(false);
}

}  // namespace

ReportViewWidget::ReportViewWidget(QWidget* parent)
    : QWidget(parent),
      m_core(std::make_unique<ReportView>()),
      m_types(std::make_shared<platform::MimeTypeProvider>()) {
    setObjectName(QStringLiteral("ReportView"));
    m_core->SetTypeProvider(m_types);
    UseDesktopIconTheme();
    BuildDrivePanel();
    BuildReportTable();
    BuildPopupMenu();
    BuildStatusPanel();
    ConnectModels();
    ConnectSelectionAndHeader();

    m_reportList = new ReportListObject(*this);
    m_reportListRef = m_reportList;

    // What the core changes without a table notification (the status text during a scan, the
    // panels after a direct call) is shown a moment later.
    m_syncTimer = new QTimer(this);
    m_syncTimer->setInterval(50);
    connect(m_syncTimer, &QTimer::timeout, this, &ReportViewWidget::SyncFromCore);
    m_syncTimer->start();

    resize(640, 400);
    SyncFromCore();
    ApplyLayout();
}

// Theme icons for the rows; an environment without a theme of its own gets the one Debian ships
// with the desktop.
void ReportViewWidget::UseDesktopIconTheme() {
    if (QIcon::themeName().isEmpty() || !QIcon::hasThemeIcon(QStringLiteral("folder"))) {
        if (QIcon::fallbackThemeName().isEmpty()) {
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        }
    }
}

// The drive panel with its icon boxes, captions and tables.
void ReportViewWidget::BuildDrivePanel() {
    m_pctDriveReport = new QWidget(this);
    m_pctDriveReport->setObjectName(QStringLiteral("pctDriveReport"));
    m_pctObjectType = new QLabel(m_pctDriveReport);
    m_pctObjectType->setObjectName(QStringLiteral("pctObjectType"));
    m_pctObjectType->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblDrive = new QLabel(m_pctDriveReport);
    m_lblDrive->setObjectName(QStringLiteral("lblDrive"));
    m_lvReport = new QTableView(m_pctDriveReport);
    m_lvReport->setObjectName(QStringLiteral("lvReport"));
    m_pctFolderObject = new QLabel(m_pctDriveReport);
    m_pctFolderObject->setObjectName(QStringLiteral("pctFolderObject"));
    m_pctFolderObject->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblFolder = new QLabel(m_pctDriveReport);
    m_lblFolder->setObjectName(QStringLiteral("lblFolder"));
    m_lvFolderReport = new QTableView(m_pctDriveReport);
    m_lvFolderReport->setObjectName(QStringLiteral("lvFolderReport"));
    for (QLabel* caption : {m_lblDrive, m_lblFolder}) {
        QFont bold = caption->font();
        bold.setBold(true);
        caption->setFont(bold);
        caption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    SetupPairTable(m_lvReport);
    SetupPairTable(m_lvFolderReport);
}

// The report table.
void ReportViewWidget::BuildReportTable() {
    m_lvFiles = new ReportFilesView(*this);
    m_lvFiles->setObjectName(QStringLiteral("lvFiles"));
    m_lvFiles->setHorizontalHeader(new ReportHeaderView(m_lvFiles));
    m_lvFiles->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lvFiles->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_lvFiles->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_lvFiles->setSortingEnabled(false);
    m_lvFiles->setWordWrap(false);
    m_lvFiles->setDragEnabled(true);
    m_lvFiles->setDragDropMode(QAbstractItemView::DragOnly);
    m_lvFiles->setContextMenuPolicy(Qt::DefaultContextMenu);
    m_lvFiles->verticalHeader()->hide();
    // Fixed row heights keep a view of a million rows as quick as one of ten.
    m_lvFiles->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_lvFiles->verticalHeader()->setDefaultSectionSize(
        std::max(m_lvFiles->fontMetrics().height() + 6, 20));
    m_lvFiles->setIconSize(QSize(16, 16));
    m_lvFiles->horizontalHeader()->setSectionsClickable(true);
    m_lvFiles->horizontalHeader()->setSortIndicatorShown(true);
    m_lvFiles->horizontalHeader()->setHighlightSections(false);
    m_lvFiles->horizontalHeader()->setStretchLastSection(false);
    m_lvFiles->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// The popup menu of the report table.
void ReportViewWidget::BuildPopupMenu() {
    m_mnuPopupMenu = new QMenu(this);
    m_mnuPopupMenu->setObjectName(QStringLiteral("mnuPopupMenu"));
    QAction* open = m_mnuPopupMenu->addAction(tr("&Open"));
    open->setObjectName(QStringLiteral("mnuOpenFile"));
    m_mnuPopupMenu->addSeparator()->setObjectName(QStringLiteral("mnuSep1"));
    QAction* remove = m_mnuPopupMenu->addAction(tr("&Delete"));
    remove->setObjectName(QStringLiteral("mnuDeleteFile"));
    m_mnuPopupMenu->addSeparator()->setObjectName(QStringLiteral("mnuSep2"));
    QAction* properties = m_mnuPopupMenu->addAction(tr("&Properties"));
    properties->setObjectName(QStringLiteral("mnuProperties"));
    connect(open, &QAction::triggered, this, &ReportViewWidget::OpenSelectedFile);
    connect(remove, &QAction::triggered, this, &ReportViewWidget::DeleteSelectedFiles);
    connect(properties, &QAction::triggered, this, &ReportViewWidget::ShowProperties);
    BuildDesktopEntries();
}

// The status panel covers everything while it is shown.
void ReportViewWidget::BuildStatusPanel() {
    m_pctStatus = new QWidget(this);
    m_pctStatus->setObjectName(QStringLiteral("pctStatus"));
    m_pctStatus->setAutoFillBackground(true);
    m_lblStatus = new QLabel(m_pctStatus);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblStatus->setWordWrap(true);
}

// The models over the core's tables, and what the views do when a table changes.
void ReportViewWidget::ConnectModels() {
    m_filesModel = new ReportTableModel(m_core->ReportList(), this);
    m_driveModel = new ReportTableModel(m_core->lvReport(), this);
    m_folderModel = new ReportTableModel(m_core->lvFolderReport(), this);
    m_filesModel->SetIconSource([this](int index) { return RowIcon(index); });
    m_lvFiles->setModel(m_filesModel);
    m_lvReport->setModel(m_driveModel);
    m_lvFolderReport->setModel(m_folderModel);
    // The cells that hold KB texts, for sizes in readable units: Size, Allocated and Lost of the
    // report, the values of the drive and folder tables.
    std::vector<bool> sizeColumns(kShownReportColumns, false);
    for (std::size_t column = 0; column < sizeColumns.size(); ++column) {
        sizeColumns[column] = IsSizeColumn(column);
    }
    m_filesModel->SetSizeColumns(std::move(sizeColumns));
    m_driveModel->SetSizeColumns({false, true});
    m_folderModel->SetSizeColumns({false, true});
    m_filesModel->SetBeforeReorder([this] {
        // The table keeps the selection through the new order; the view takes it back after.
        m_syncingSelection = true;
        m_lvFiles->selectionModel()->clearSelection();
        m_syncingSelection = false;
    });
    connect(m_filesModel, &ReportTableModel::rowsRearranged, this,
            &ReportViewWidget::MirrorSelectionFromCore);
    connect(m_filesModel, &ReportTableModel::tableSelectionChanged, this,
            &ReportViewWidget::MirrorSelectionFromCore);
    connect(m_filesModel, &ReportTableModel::sortChanged, this,
            &ReportViewWidget::ApplySortIndicator);
    connect(m_filesModel, &QAbstractItemModel::modelReset, this, [this] {
        // A scan empties the tables first: that is where the host learns that one has begun.
        if (m_core->IsScanning() && !m_scanSeen) {
            m_scanSeen = true;
            m_fittedWidths.clear();
            emit scanStarted();
        }
        if (!m_core->IsScanning()) {
            FitColumnsToCells();  // a loaded report is shown at once
        }
        ApplyColumnWidths(m_lvFiles, m_core->ReportList());
        ApplySortIndicator();
        SyncFromCore();
    });
    for (QAbstractItemModel* model : {static_cast<QAbstractItemModel*>(m_driveModel),
                                      static_cast<QAbstractItemModel*>(m_folderModel)}) {
        const bool drive = model == m_driveModel;
        auto apply = [this, drive] {
            if (drive) {
                ApplyColumnWidths(m_lvReport, m_core->lvReport());
            } else {
                ApplyColumnWidths(m_lvFolderReport, m_core->lvFolderReport());
            }
        };
        connect(model, &QAbstractItemModel::modelReset, this, apply);
        connect(model, &QAbstractItemModel::rowsInserted, this, apply);
    }
    connect(m_filesModel, &ReportTableModel::columnWidthChanged, this,
            [this] { ApplyColumnWidths(m_lvFiles, m_core->ReportList()); });
    connect(m_driveModel, &ReportTableModel::columnWidthChanged, this,
            [this] { ApplyColumnWidths(m_lvReport, m_core->lvReport()); });
    connect(m_folderModel, &ReportTableModel::columnWidthChanged, this,
            [this] { ApplyColumnWidths(m_lvFolderReport, m_core->lvFolderReport()); });
    connect(m_filesModel, &QAbstractItemModel::rowsInserted, this, [this] {
        // Icons of types the scan has just met are made now, while the status panel still
        // covers the report, rather than in the first frame after the scan.
        const std::size_t known = m_types->IconNames().size();
        for (std::size_t index = m_icons.size(); index < known; ++index) {
            (void)RowIcon(static_cast<int>(index)).pixmap(m_lvFiles->iconSize());
        }
        SyncFromCore();
    });
}

// The selection mirrored into the core, and the report table's header: a click sorts in the core,
// a resize keeps the user's width.
void ReportViewWidget::ConnectSelectionAndHeader() {
    connect(m_lvFiles->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { MirrorSelectionToCore(); });
    connect(m_lvFiles->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { MirrorSelectionToCore(); });
    // A click on a column header sorts the report in the core.
    connect(m_lvFiles->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= 0 && section < static_cast<int>(kShownReportColumns) &&
            !m_core->IsScanning()) {
            m_core->SortByColumn(m_core->ReportList(), section + 1);
        }
        ApplySortIndicator();
    });
    // A column the user widens or narrows keeps its width in the table, in twips.
    connect(m_lvFiles->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int section, int, int size) {
                if (m_applyingWidths || section < 0 ||
                    static_cast<std::size_t>(section) >= m_core->ReportList().ColumnCount()) {
                    return;
                }
                m_applyingWidths = true;
                // The user's width wins over the fitted one until the next report is shown.
                if (static_cast<std::size_t>(section) < m_fittedWidths.size()) {
                    m_fittedWidths[static_cast<std::size_t>(section)] = 0;
                }
                m_core->ReportList().SetColumnWidth(static_cast<std::size_t>(section),
                                                    PixelsToTwips(size));
                m_applyingWidths = false;
            });
}

ReportViewWidget::~ReportViewWidget() {
    // The models stop observing before the core and its tables go.
    delete m_filesModel;
    delete m_driveModel;
    delete m_folderModel;
    m_filesModel = m_driveModel = m_folderModel = nullptr;
}

QTableView* ReportViewWidget::lvFiles() const {
    return m_lvFiles;
}
QTableView* ReportViewWidget::lvReport() const {
    return m_lvReport;
}
QTableView* ReportViewWidget::lvFolderReport() const {
    return m_lvFolderReport;
}

void ReportViewWidget::Run(const std::function<void()>& call) {
    try {
        call();
    } catch (...) {
        SyncFromCore();
        throw;
    }
    SyncFromCore();
}

// --- showing the core ---
int ReportViewWidget::TwipsToPixels(double twips) const {
    return static_cast<int>(std::lround(twips * logicalDpiX() / 1440.0));
}

int ReportViewWidget::PixelsToTwips(int pixels) const {
    return static_cast<int>(std::lround(pixels * 1440.0 / logicalDpiX()));
}

void ReportViewWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyLayout();
}

void ReportViewWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    SyncFromCore();
    ApplyLayout();
}

bool ReportViewWidget::event(QEvent* event) {
    if (event->type() == QEvent::ScreenChangeInternal || event->type() == QEvent::FontChange) {
        ApplyLayout();
    }
    return QWidget::event(event);
}

void ReportViewWidget::ApplyLayout() {
    const int width = this->width();
    const int height = this->height();
    // The status panel covers the whole control; its label 100 twips in, 0.95 of the width wide
    // and 0.1 of the height high.
    m_pctStatus->setGeometry(0, 0, width, height);
    m_lblStatus->setGeometry(TwipsToPixels(100), TwipsToPixels(100), static_cast<int>(width * 0.95),
                             static_cast<int>(height * 0.1));

    // The drive panel at the left, a third of the width; the report table beside it, or over
    // the full width while the panel is hidden.
    // The panel is widened (up to 0.6 of the width) when a value of its tables needs more; what
    // still does not fit scrolls rather than being cut.
    const bool drivePanel = m_core->DriveReportVisible();
    const int panelWidth =
        std::max(static_cast<int>(width * 0.33),
                 std::min(static_cast<int>(width * 0.6),
                          std::max(PairTableWidth(m_lvReport, m_core->lvReport()),
                                   PairTableWidth(m_lvFolderReport, m_core->lvFolderReport()))));
    m_pctDriveReport->setGeometry(0, 0, panelWidth, height);
    m_pctDriveReport->setVisible(drivePanel);
    if (drivePanel) {
        // 0.67 of the width beside a panel of 0.33; the rest of it beside a widened panel.
        const int filesWidth = panelWidth == static_cast<int>(width * 0.33)
                                   ? static_cast<int>(width * 0.67)
                                   : width - panelWidth;
        m_lvFiles->setGeometry(panelWidth, 0, filesWidth, height);
    } else {
        m_lvFiles->setGeometry(0, 0, width, height);
    }

    // Inside the drive panel: the drive's icon box, its caption and table; the folder's half-way
    // down.
    const int innerWidth = m_pctDriveReport->width();
    const int innerHeight = m_pctDriveReport->height();
    const int box = TwipsToPixels(kIconBoxTwips);
    const int captionWidth = static_cast<int>(innerWidth * 0.9);
    const int captionHeight = static_cast<int>(innerHeight * 0.08);
    const int driveTop = static_cast<int>(innerHeight * 0.005);
    // Each table 0.3 of the height, or as high as its rows need when that is more (a low window
    // would otherwise hide the last rows behind a scroll bar); the folder's part moves down
    // below the drive table then. Only what still does not fit the panel scrolls.
    const int driveHeight = std::max(static_cast<int>(innerHeight * 0.3),
                                     PairTableHeight(m_lvReport, m_core->lvReport()));
    const int folderTop = std::max(innerHeight / 2, driveTop + box + driveHeight + box / 4);
    const int folderHeight =
        std::max(std::min(std::max(static_cast<int>(innerHeight * 0.3),
                                   PairTableHeight(m_lvFolderReport, m_core->lvFolderReport())),
                          innerHeight - folderTop - box),
                 box);
    m_pctObjectType->setGeometry(0, driveTop, box, box);
    m_lblDrive->setGeometry(box, driveTop + static_cast<int>(box * 0.3), captionWidth,
                            captionHeight);
    m_lvReport->setGeometry(0, driveTop + box, innerWidth, driveHeight);
    m_pctFolderObject->setGeometry(0, folderTop, box, box);
    m_lblFolder->setGeometry(box, folderTop + static_cast<int>(box * 0.3), captionWidth,
                             captionHeight);
    m_lvFolderReport->setGeometry(0, folderTop + box, innerWidth, folderHeight);
    FitPairTable(m_lvReport, m_core->lvReport());
    FitPairTable(m_lvFolderReport, m_core->lvFolderReport());
    m_pctStatus->raise();
}

void ReportViewWidget::ApplyColumnWidths(QTableView* view, const ReportTable& table) {
    m_applyingWidths = true;
    const int columns = std::min<int>(static_cast<int>(table.ColumnCount()),
                                      view->model() ? view->model()->columnCount() : 0);
    for (int c = 0; c < columns; ++c) {
        const int twips = table.Column(static_cast<std::size_t>(c)).width;
        if (twips == 0) {
            view->setColumnHidden(c, true);
            continue;
        }
        view->setColumnHidden(c, false);
        int pixels = twips == kDefaultWidth ? view->horizontalHeader()->defaultSectionSize()
                                            : TwipsToPixels(twips);
        if (&table == &m_core->ReportList() &&
            static_cast<std::size_t>(c) < m_fittedWidths.size()) {
            pixels = std::max(pixels, m_fittedWidths[static_cast<std::size_t>(c)]);
        }
        if (view->columnWidth(c) != pixels) {
            view->setColumnWidth(c, pixels);
        }
    }
    if (&table == &m_core->ReportList()) {
        view->setShowGrid(table.GridLines());
    } else if (columns == 2) {
        m_applyingWidths = false;
        ApplyLayout();  // the panel widens to show the values whole, and the tables fit them
    }
    m_applyingWidths = false;
}

void ReportViewWidget::ApplySortIndicator() {
    const ReportTable& table = m_core->ReportList();
    int section = table.KeySource() > 0 ? table.KeySource() - 1 : table.SortKey();
    QHeaderView* header = m_lvFiles->horizontalHeader();
    // The indicator shows an order the rows really stand in: one a click or the host chose.
    if (!table.Sorted() || !table.SortChosen() || section < 0 ||
        section >= static_cast<int>(kShownReportColumns)) {
        section = -1;
    }
    header->setSortIndicator(
        section, table.Order() == SortOrder::Ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ReportViewWidget::SyncFromCore() {
    const ReportView& core = *m_core;
    if (m_scanSeen && !core.IsScanning()) {
        m_scanSeen = false;
        FitColumnsToCells();
        ApplyColumnWidths(m_lvFiles, m_core->ReportList());
        emit scanEnded();
    }
    const bool statusShown = core.StatusPanelVisible();
    if (m_pctStatus->isVisibleTo(this) != statusShown) {
        m_pctStatus->setVisible(statusShown);
    }
    const QString status = QString::fromStdString(core.lblStatus());
    if (m_lblStatus->text() != status) {
        m_lblStatus->setText(status);
    }
    const QString drive = QString::fromStdString(core.lblDrive());
    if (m_lblDrive->text() != drive) {
        m_lblDrive->setText(drive);
    }
    const QString folder = QString::fromStdString(core.lblFolder());
    if (m_lblFolder->text() != folder) {
        m_lblFolder->setText(folder);
    }
    if (m_pctDriveReport->isVisibleTo(this) != core.DriveReportVisible()) {
        ApplyLayout();
    }
    // The icon boxes: the drive's and the folder's large icons at their top left corner.
    QFileIconProvider icons;
    if (core.DriveIconPath() != m_shownDriveIcon) {
        m_shownDriveIcon = core.DriveIconPath();
        const QIcon drive = QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                             icons.icon(QFileIconProvider::Drive));
        m_pctObjectType->setPixmap(m_shownDriveIcon.empty() ? QPixmap()
                                                            : LargePixmap(drive, kLargeIcon));
    }
    if (core.FolderIconPath() != m_shownFolderIcon) {
        m_shownFolderIcon = core.FolderIconPath();
        QIcon icon = icons.icon(QFileIconProvider::Folder);
        if (!m_shownFolderIcon.empty()) {
            const QIcon own = icons.icon(QFileInfo(QString::fromStdString(m_shownFolderIcon)));
            if (!own.isNull()) {
                icon = own;
            }
        }
        m_pctFolderObject->setPixmap(m_shownFolderIcon.empty() ? QPixmap()
                                                               : LargePixmap(icon, kLargeIcon));
    }
}

QIcon ReportViewWidget::RowIcon(int index) {
    const std::vector<std::string>& names = m_types->IconNames();
    // A position outside the icon list (a loaded report may hold any number) shows the generic
    // file icon; the cache only ever holds the list's own positions.
    if (index < 0 || static_cast<std::size_t>(index) >= names.size()) {
        return style()->standardIcon(QStyle::SP_FileIcon);
    }
    const auto at = static_cast<std::size_t>(index);
    if (at >= m_icons.size()) {
        m_icons.resize(names.size());
    }
    QIcon& icon = m_icons[at];
    if (icon.isNull()) {
        const bool folder = names[at].find("folder") == 0;
        const QIcon fallback =
            style()->standardIcon(folder ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
        icon = QIcon::fromTheme(QString::fromStdString(names[at]), fallback);
    }
    return icon;
}

// --- selection, mirrored both ways ---
void ReportViewWidget::MirrorSelectionFromCore() {
    if (m_syncingSelection) {
        return;
    }
    m_syncingSelection = true;
    const ReportTable& table = m_core->ReportList();
    const int rows = m_filesModel->rowCount();
    const int lastColumn = m_filesModel->columnCount() - 1;
    QItemSelection selection;
    if (lastColumn >= 0) {
        for (int row = 0; row < rows;) {
            if (!table.Selected(static_cast<std::size_t>(row))) {
                ++row;
                continue;
            }
            int end = row;
            while (end + 1 < rows && table.Selected(static_cast<std::size_t>(end + 1))) {
                ++end;
            }
            selection.select(m_filesModel->index(row, 0), m_filesModel->index(end, lastColumn));
            row = end + 1;
        }
    }
    QItemSelectionModel* model = m_lvFiles->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    if (const std::optional<std::size_t> item = table.SelectedItem();
        item && static_cast<int>(*item) < rows) {
        const QModelIndex current = m_filesModel->index(static_cast<int>(*item), 0);
        model->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        m_lvFiles->scrollTo(current);
    }
    m_syncingSelection = false;
}

void ReportViewWidget::MirrorSelectionToCore() {
    if (m_syncingSelection) {
        return;
    }
    m_syncingSelection = true;
    ReportTable& table = m_core->ReportList();
    // The view may show rows after the table's (the items gone while comparing): they can be
    // selected in the view, but the table's selection covers only its own rows.
    const int rows = std::min<int>(m_filesModel->rowCount(), static_cast<int>(table.RowCount()));
    // The view's selection as runs of rows within the table; everything else is not selected.
    std::vector<std::pair<int, int>> runs;
    for (const QItemSelectionRange& range : m_lvFiles->selectionModel()->selection()) {
        const int top = std::max(range.top(), 0);
        const int bottom = std::min(range.bottom(), rows - 1);
        if (top <= bottom) {
            runs.emplace_back(top, bottom);
        }
    }
    std::sort(runs.begin(), runs.end());
    int next = 0;
    for (const auto& [top, bottom] : runs) {
        if (top > next) {
            table.SetSelected(static_cast<std::size_t>(next), static_cast<std::size_t>(top - next),
                              false);
        }
        const int first = std::max(top, next);
        if (bottom >= first) {
            table.SetSelected(static_cast<std::size_t>(first),
                              static_cast<std::size_t>(bottom - first + 1), true);
        }
        next = std::max(next, bottom + 1);
    }
    if (next < rows) {
        table.SetSelected(static_cast<std::size_t>(next), static_cast<std::size_t>(rows - next),
                          false);
    }
    const QModelIndex current = m_lvFiles->selectionModel()->currentIndex();
    if (current.isValid() && current.row() < rows &&
        table.Selected(static_cast<std::size_t>(current.row()))) {
        table.SelectedItem(static_cast<std::size_t>(current.row()));
    }
    m_syncingSelection = false;
}

}  // namespace quillet
