#include "reportview/widget/ReportViewWidget.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QFileIconProvider>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <cmath>

#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/Trash.h"
#include "platform/qt/MimeTypeProvider.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportRowPath.h"
#include "reportview/widget/FilePropertiesDialog.h"
#include "reportview/widget/QtHost.h"
#include "reportview/widget/ReportColumnFit.h"
#include "reportview/widget/ReportHeaderView.h"
#include "reportview/widget/ReportListObject.h"
#include "reportview/widget/ReportTableModel.h"

namespace quillet {

// The report table's view: the mouse, keyboard and drag handlers of the file actions go to the
// control; the view's own sorting stays off.
class ReportFilesView final : public QTableView {
  public:
    explicit ReportFilesView(ReportViewWidget& owner) : QTableView(&owner), m_owner(owner) {}

  protected:
    void mousePressEvent(QMouseEvent* event) override {
        const Qt::MouseButton button = event->button();
        if (button != Qt::RightButton) {
            QTableView::mousePressEvent(event);
        }
        m_owner.ReportMousePress(event->position().toPoint(), button,
                                 event->globalPosition().toPoint());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // The second press of a double-click arrives as this event: it is a press too.
        m_owner.ReportMousePress(event->position().toPoint(), event->button(),
                                 event->globalPosition().toPoint());
        if (event->button() != Qt::LeftButton) {
            return;
        }
        m_owner.ReportDoubleClick();
    }
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // The current row stands for the row under the pointer.
                if (currentIndex().isValid()) {
                    m_owner.ReportMousePress(visualRect(currentIndex()).center(), Qt::LeftButton,
                                             {});
                    m_owner.ReportDoubleClick();
                }
                return;
            case Qt::Key_Delete:
                m_owner.DeleteSelectedFiles();
                return;
            case Qt::Key_Menu:
                m_owner.PopupForCurrentRow();
                return;
            default:
                QTableView::keyPressEvent(event);
        }
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // The right button is handled on its press; this is the keyboard's menu request.
        if (event->reason() != QContextMenuEvent::Mouse) {
            m_owner.PopupForCurrentRow();
        }
    }
    void startDrag(Qt::DropActions) override {
        QMimeData* data = m_owner.DragData();
        if (!data) {
            return;
        }
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
        // Whatever the drop did (copied, moved or nothing), the folder is listed again.
        m_owner.DragFinished();
    }

  private:
    ReportViewWidget& m_owner;
};

namespace {

// A large icon at `size` pixels, enlarged when the icon has no picture that large.
QPixmap LargePixmap(const QIcon& icon, int size) {
    QPixmap pixmap = icon.pixmap(QSize(size, size));
    if (!pixmap.isNull() && pixmap.width() < size) {
        pixmap = pixmap.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return pixmap;
}

// The members of the control's interface with their dispatch identifiers, in interface order.
struct DispatchMember {
    int id;
    const char* name;
    int kinds;
};

constexpr int kGet = ReportViewWidget::DispatchPropertyGet;
constexpr int kPut = ReportViewWidget::DispatchPropertyPut;
constexpr int kPutRef = ReportViewWidget::DispatchPropertyPutRef;
constexpr int kCall = ReportViewWidget::DispatchMethod;

constexpr DispatchMember kMembers[] = {
    {0x40030007, "ReportList", kGet | kPutRef},
    {0x6803000C, "FileSearchType", kGet | kPut},
    {0x6803000B, "FileExtension", kGet | kPut},
    {0x6803000A, "FileSize", kGet | kPut},
    {0x68030009, "FileSizeGreaterThan", kGet | kPut},
    {0x68030008, "FromFileDate", kGet | kPut},
    {0x68030007, "ToFileDate", kGet | kPut},
    {0x68030006, "FileDateType", kGet | kPut},
    {0x68030005, "FileDateParam", kGet | kPut},
    {0x68030004, "FileDateValue", kGet | kPut},
    {0x68030003, "FileSizePercent", kGet | kPut},
    {0x68030002, "ClusterSize", kGet | kPut},
    {0x68030001, "CancelScan", kGet | kPut},
    {0x68030000, "RescanRequired", kGet | kPut},
    {0x6803000D, "AllocationAsStored", kGet | kPut},
    {0x60030010, "DrillDown", kCall},
    {0x60030011, "Clear", kCall},
    {0x60030012, "ToggleDriveReport", kCall},
    {0x60030014, "BuildView", kCall},
    {0x60030015, "Reset", kCall},
    {0x60030016, "ExecuteScan", kCall},
    {0x60030025, "GoUp", kCall},
    {0x6003002C, "PrintReport", kCall},
    {0x60030030, "SaveGridToFile", kCall},
    {0x60030031, "LoadFileToGrid", kCall},
};

// Errors of the dispatch interface itself.
constexpr std::uint32_t kMemberNotFound = 0x80020003;
constexpr std::uint32_t kBadParamCount = 0x8002000E;
constexpr std::uint32_t kTypeMismatch = 13;

const DispatchMember* FindMember(int dispid) {
    for (const DispatchMember& member : kMembers) {
        if (member.id == dispid) {
            return &member;
        }
    }
    return nullptr;
}

std::string ToUtf8(const QString& text) {
    return text.toStdString();
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
    // Theme icons for the rows; an environment without a theme of its own gets the one Debian
    // ships with the desktop.
    if (QIcon::themeName().isEmpty() || !QIcon::hasThemeIcon(QStringLiteral("folder"))) {
        if (QIcon::fallbackThemeName().isEmpty()) {
            QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
        }
    }

    // The drive panel with its icon boxes, captions and tables.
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

    // The report table.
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

    // The popup menu of the report table.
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

    // The status panel covers everything while it is shown.
    m_pctStatus = new QWidget(this);
    m_pctStatus->setObjectName(QStringLiteral("pctStatus"));
    m_pctStatus->setAutoFillBackground(true);
    m_lblStatus = new QLabel(m_pctStatus);
    m_lblStatus->setObjectName(QStringLiteral("lblStatus"));
    m_lblStatus->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_lblStatus->setWordWrap(true);

    // The models over the core's tables.
    m_filesModel = new ReportTableModel(m_core->ReportList(), this);
    m_driveModel = new ReportTableModel(m_core->lvReport(), this);
    m_folderModel = new ReportTableModel(m_core->lvFolderReport(), this);
    m_filesModel->SetIconSource([this](int index) { return RowIcon(index); });
    m_lvFiles->setModel(m_filesModel);
    m_lvReport->setModel(m_driveModel);
    m_lvFolderReport->setModel(m_folderModel);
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

template <typename Call>
void ReportViewWidget::Run(Call&& call) {
    try {
        call();
    } catch (...) {
        SyncFromCore();
        throw;
    }
    SyncFromCore();
}

// --- properties ---
QObject* ReportViewWidget::getReportList() const {
    return m_reportListRef.data();
}
void ReportViewWidget::setReportList(QObject* list) {
    m_reportListRef = list;  // the control itself keeps working on its report table
}
ReportViewWidget::SearchTypes ReportViewWidget::getFileSearchType() const {
    return static_cast<SearchTypes>(m_core->FileSearchType());
}
void ReportViewWidget::setFileSearchType(SearchTypes value) {
    m_core->FileSearchType(static_cast<std::int64_t>(value));
}
QString ReportViewWidget::getFileExtension() const {
    return QString::fromStdString(m_core->FileExtension());
}
void ReportViewWidget::setFileExtension(const QString& value) {
    m_core->FileExtension(ToUtf8(value));
}
double ReportViewWidget::getFileSize() const {
    return m_core->FileSize();
}
void ReportViewWidget::setFileSize(double value) {
    m_core->FileSize(value);
}
bool ReportViewWidget::getFileSizeGreaterThan() const {
    return m_core->FileSizeGreaterThan();
}
void ReportViewWidget::setFileSizeGreaterThan(bool value) {
    m_core->FileSizeGreaterThan(value);
}
double ReportViewWidget::getFromFileDate() const {
    return m_core->FromFileDate();
}
void ReportViewWidget::setFromFileDate(double value) {
    m_core->FromFileDate(value);
}
double ReportViewWidget::getToFileDate() const {
    return m_core->ToFileDate();
}
void ReportViewWidget::setToFileDate(double value) {
    m_core->ToFileDate(value);
}
ReportViewWidget::DateSearchTypes ReportViewWidget::getFileDateType() const {
    return static_cast<DateSearchTypes>(m_core->FileDateType());
}
void ReportViewWidget::setFileDateType(DateSearchTypes value) {
    m_core->FileDateType(static_cast<std::int64_t>(value));
}
ReportViewWidget::DateSearchParams ReportViewWidget::getFileDateParam() const {
    return static_cast<DateSearchParams>(m_core->FileDateParam());
}
void ReportViewWidget::setFileDateParam(DateSearchParams value) {
    m_core->FileDateParam(static_cast<std::int64_t>(value));
}
int ReportViewWidget::getFileDateValue() const {
    return m_core->FileDateValue();
}
void ReportViewWidget::setFileDateValue(int value) {
    m_core->FileDateValue(value);
}
double ReportViewWidget::getFileSizePercent() const {
    return m_core->FileSizePercent();
}
void ReportViewWidget::setFileSizePercent(double value) {
    m_core->FileSizePercent(value);
}
ReportViewWidget::ClusterSizeParams ReportViewWidget::getClusterSize() const {
    return static_cast<ClusterSizeParams>(m_core->ClusterSize());
}
void ReportViewWidget::setClusterSize(ClusterSizeParams value) {
    m_core->ClusterSize(static_cast<std::int32_t>(value));
}
bool ReportViewWidget::getCancelScan() const {
    return m_core->CancelScan();
}
void ReportViewWidget::setCancelScan(bool value) {
    m_core->CancelScan(value);
}
bool ReportViewWidget::getRescanRequired() const {
    return m_core->RescanRequired();
}
void ReportViewWidget::setRescanRequired(bool value) {
    m_core->RescanRequired(value);
}

// --- methods ---
void ReportViewWidget::DrillDown(const QString& Item) {
    Run([&] { m_core->DrillDown(ToUtf8(Item)); });
}
void ReportViewWidget::Clear() {
    Run([&] { m_core->Clear(); });
    emit reportChanged();
}
void ReportViewWidget::ToggleDriveReport() {
    Run([&] { m_core->ToggleDriveReport(); });
    ApplyLayout();
}
void ReportViewWidget::BuildView() {
    Run([&] { m_core->BuildView(); });
}
void ReportViewWidget::Reset() {
    Run([&] { m_core->Reset(); });
}
void ReportViewWidget::ExecuteScan(const QString& p_szPath) {
    Run([&] { m_core->ExecuteScan(ToUtf8(p_szPath)); });
}
void ReportViewWidget::GoUp() {
    Run([&] { m_core->GoUp(); });
}
void ReportViewWidget::SaveGridToFile(const QString& p_szFileName) {
    Run([&] { m_core->SaveGridToFile(ToUtf8(p_szFileName)); });
}
void ReportViewWidget::LoadFileToGrid(const QString& p_szFileName) {
    if (m_core->IsScanning()) {
        return;  // the core ignores it; nothing changed
    }
    Run([&] { m_core->LoadFileToGrid(ToUtf8(p_szFileName)); });
    emit reportChanged();
}

// --- dispatch ---
QString ReportViewWidget::MemberName(int dispid) {
    const DispatchMember* member = FindMember(dispid);
    return member ? QString::fromLatin1(member->name) : QString();
}

int ReportViewWidget::DispatchId(const QString& name) {
    for (const DispatchMember& member : kMembers) {
        if (name == QLatin1String(member.name)) {
            return member.id;
        }
    }
    return -1;
}

QVariant ReportViewWidget::Invoke(int dispid, int kind, const QVariantList& args) {
    const DispatchMember* member = FindMember(dispid);
    if (!member || !(member->kinds & kind)) {
        throw platform::Error(kMemberNotFound, "ReportView", "Member not found.");
    }
    const QMetaObject* meta = metaObject();
    if (kind == DispatchPropertyGet || kind == DispatchPropertyPut ||
        kind == DispatchPropertyPutRef) {
        const QMetaProperty property = meta->property(meta->indexOfProperty(member->name));
        if (kind == DispatchPropertyGet) {
            if (!args.isEmpty()) {
                throw platform::Error(kBadParamCount, "ReportView",
                                      "Invalid number of parameters.");
            }
            return property.read(this);
        }
        if (args.size() != 1) {
            throw platform::Error(kBadParamCount, "ReportView", "Invalid number of parameters.");
        }
        QVariant value = args.front();
        const QMetaType type =
            property.isEnumType() ? QMetaType::fromType<int>() : property.metaType();
        const bool isObject = type.flags().testFlag(QMetaType::PointerToQObject);
        if (isObject ? !(value.isNull() || value.canConvert<QObject*>()) : !value.convert(type)) {
            throw platform::RuntimeError(kTypeMismatch, member->name);
        }
        property.write(this, value);
        return {};
    }
    // A method: find it by name, check and convert the arguments, call it.
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.name() != member->name) {
            continue;
        }
        if (method.parameterCount() != args.size()) {
            throw platform::Error(kBadParamCount, "ReportView", "Invalid number of parameters.");
        }
        if (method.parameterCount() == 0) {
            method.invoke(this, Qt::DirectConnection);
            return {};
        }
        QVariant value = args.front();
        if (value.metaType() != QMetaType::fromType<QString>() &&
            !value.convert(QMetaType::fromType<QString>())) {
            throw platform::RuntimeError(kTypeMismatch, member->name);
        }
        QString text = value.toString();
        method.invoke(this, Qt::DirectConnection, Q_ARG(QString, text));
        return {};
    }
    throw platform::Error(kMemberNotFound, "ReportView", "Member not found.");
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
    const int tableHeight = static_cast<int>(innerHeight * 0.3);
    const int driveTop = static_cast<int>(innerHeight * 0.005);
    m_pctObjectType->setGeometry(0, driveTop, box, box);
    m_lblDrive->setGeometry(box, driveTop + static_cast<int>(box * 0.3), captionWidth,
                            captionHeight);
    m_lvReport->setGeometry(0, driveTop + box, innerWidth, tableHeight);
    const int folderTop = innerHeight / 2;
    m_pctFolderObject->setGeometry(0, folderTop, box, box);
    m_lblFolder->setGeometry(box, folderTop + static_cast<int>(box * 0.3), captionWidth,
                             captionHeight);
    m_lvFolderReport->setGeometry(0, folderTop + box, innerWidth, tableHeight);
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
    const int rows = std::min<int>(m_filesModel->rowCount(), static_cast<int>(table.RowCount()));
    // The view's selection as runs of rows; everything else is not selected.
    std::vector<std::pair<int, int>> runs;
    for (const QItemSelectionRange& range : m_lvFiles->selectionModel()->selection()) {
        runs.emplace_back(range.top(), range.bottom());
    }
    std::sort(runs.begin(), runs.end());
    int next = 0;
    for (const auto& [top, bottom] : runs) {
        if (top > next) {
            table.SetSelected(static_cast<std::size_t>(next), static_cast<std::size_t>(top - next),
                              false);
        }
        const int first = std::max(top, next);
        if (bottom >= first && bottom < rows) {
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

// --- file actions ---
std::string ReportViewWidget::RowPath(std::size_t row) const {
    return RowFullPath(m_core->ReportList(), row);
}

void ReportViewWidget::ReportMousePress(const QPoint& pos, Qt::MouseButton button,
                                        const QPoint& globalPos) {
    const QModelIndex hit = m_lvFiles->indexAt(pos);
    const ReportTable& table = m_core->ReportList();
    m_bItemHit = hit.isValid() && static_cast<std::size_t>(hit.row()) < table.RowCount() &&
                 !table.Text(static_cast<std::size_t>(hit.row())).empty();
    if (button != Qt::RightButton || !m_bItemHit) {
        return;
    }
    const auto row = static_cast<std::size_t>(hit.row());
    // A right-click on a row outside the selection selects that row; on a selected row the
    // selection stays, so Delete acts on all of it.
    QItemSelectionModel* selection = m_lvFiles->selectionModel();
    if (!table.Selected(row)) {
        selection->select(hit, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    selection->setCurrentIndex(hit, QItemSelectionModel::NoUpdate);
    m_szSelectedFile = QString::fromStdString(RowPath(row));
    m_mnuPopupMenu->popup(globalPos);
}

void ReportViewWidget::PopupForCurrentRow() {
    const QModelIndex current = m_lvFiles->currentIndex();
    const ReportTable& table = m_core->ReportList();
    if (!current.isValid() || static_cast<std::size_t>(current.row()) >= table.RowCount() ||
        table.Text(static_cast<std::size_t>(current.row())).empty()) {
        return;
    }
    m_bItemHit = true;
    const auto row = static_cast<std::size_t>(current.row());
    if (!table.Selected(row)) {
        m_lvFiles->selectionModel()->select(
            current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_szSelectedFile = QString::fromStdString(RowPath(row));
    const QRect cell = m_lvFiles->visualRect(current);
    m_mnuPopupMenu->popup(m_lvFiles->viewport()->mapToGlobal(cell.bottomLeft()));
}

void ReportViewWidget::ReportDoubleClick() {
    if (!m_bItemHit) {
        return;
    }
    const ReportTable& table = m_core->ReportList();
    std::optional<std::size_t> row = table.SelectedItem();
    const QModelIndex current = m_lvFiles->currentIndex();
    if (!row && current.isValid()) {
        row = static_cast<std::size_t>(current.row());
    }
    if (!row || *row >= table.RowCount()) {
        return;
    }
    if (!IsFolderRow(table, *row)) {
        m_szSelectedFile = QString::fromStdString(RowPath(*row));
        OpenSelectedFile();
        return;
    }
    DrillDown(FromUtf8(table.Text(*row)));
}

void ReportViewWidget::OpenSelectedFile() {
    if (m_szSelectedFile.isEmpty()) {
        return;
    }
    // The desktop's default application; it reports its own failures.
    QDesktopServices::openUrl(QUrl::fromLocalFile(m_szSelectedFile));
}

void ReportViewWidget::ShowProperties() {
    if (m_szSelectedFile.isEmpty()) {
        return;
    }
    auto* dialog = new FilePropertiesDialog(m_szSelectedFile, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

void ReportViewWidget::DeleteSelectedFiles() {
    MirrorSelectionToCore();
    m_core->DeleteSelectedFiles([this](const std::vector<std::string>& paths) {
        if (paths.empty()) {
            return;  // nothing to ask about and nothing to move
        }
        // One confirmation for all of them, then each goes to the trash.
        std::string question;
        std::string caption;
        // The question names the full paths it acts on, so what a row shows can never hide
        // which file goes.
        if (paths.size() == 1) {
            question = "Are you sure you want to move '" + paths.front() + "' to the Trash?";
            caption = "Delete File";
        } else {
            question = "Are you sure you want to move these " + std::to_string(paths.size()) +
                       " items to the Trash?";
            constexpr std::size_t kListed = 10;
            for (std::size_t i = 0; i < paths.size() && i < kListed; ++i) {
                question += "\n" + paths[i];
            }
            if (paths.size() > kListed) {
                question += "\n... and " + std::to_string(paths.size() - kListed) + " more";
            }
            caption = "Delete Multiple Items";
        }
        if (platform::MessageBox(question, platform::mb::kYesNo | platform::mb::kQuestion,
                                 caption) != platform::mb::kYes) {
            return;
        }
        std::vector<std::string> failed;
        for (const std::string& path : paths) {
            if (platform::MoveToTrash(path) != 0) {
                failed.push_back(path);
            }
        }
        if (!failed.empty()) {
            std::string text = "These items could not be moved to the Trash and were kept:";
            for (const std::string& path : failed) {
                text += "\n" + path;
            }
            platform::MessageBox(text, platform::mb::kOkOnly | platform::mb::kExclamation,
                                 "Delete File");
        }
    });
    SyncFromCore();
    emit reportChanged();
}

QMimeData* ReportViewWidget::DragData() const {
    const ReportTable& table = m_core->ReportList();
    QList<QUrl> urls;
    for (std::size_t row : table.SelectedRows()) {
        if (const std::string path = RowPath(row); !path.empty()) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
    }
    if (urls.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void ReportViewWidget::DragFinished() {
    Run([&] { m_core->ScanCurrentFolder(); });
}

}  // namespace quillet
