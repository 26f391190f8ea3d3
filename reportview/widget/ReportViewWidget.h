#pragma once
// The report control on screen, "Quillet.ReportView": the status panel, the drive panel with the
// drive and folder tables, and the report table, laid out by the control itself, over the
// Qt-free core (Core()). The three tables are views over models that read the core's tables in
// place; the widget follows the core's table notifications, so a host may also call the core
// directly. The file actions of the report table (popup menu, open, delete to the trash,
// properties, drag out) are handled here too.
//
// The class is written over several files: ReportViewWidget.cpp (building, layout, showing the
// core), ReportViewDispatch.cpp (the interface by name and by dispatch identifier),
// ReportViewFileActions.cpp (the file actions), ReportViewPrint.cpp (printing), ReportColumnFit.cpp
// (column widths fitted to the cells), ReportViewDesktop.cpp (the desktop's file manager and
// terminal, the clipboard, and sizes in readable units).
//
// A host reaches every member of the control's interface by name (Q_PROPERTY, Q_INVOKABLE) or by
// its dispatch identifier (Invoke). The class, its interface and its (empty) event interface have
// fixed identifiers (ClassId, InterfaceId, EventsId).

#include <QPointer>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reportview/core/ReportView.h"
#include "reportview/widget/quillet_widget_export.h"

class QLabel;
class QMenu;
class QMimeData;
class QTableView;
class QTimer;
class QUrl;

namespace platform {
class MimeTypeProvider;
}

namespace quillet {

class ReportListObject;
class ReportTableModel;
class ReportFilesView;

class QUILLET_WIDGET_EXPORT ReportViewWidget : public QWidget {
    Q_OBJECT
    Q_CLASSINFO("ControlName", "Quillet.ReportView")
    Q_CLASSINFO("ClassId", "{EF935677-DB6F-4205-ABF6-D00F472BDA42}")
    Q_CLASSINFO("InterfaceId", "{0DD16070-32B8-46A2-A2E1-2BABBF05C081}")
    Q_CLASSINFO("EventsId", "{76401D9B-6C69-4F06-BF6D-D75B39C4ABBA}")

    Q_PROPERTY(QObject* ReportList READ getReportList WRITE setReportList)
    Q_PROPERTY(SearchTypes FileSearchType READ getFileSearchType WRITE setFileSearchType)
    Q_PROPERTY(QString FileExtension READ getFileExtension WRITE setFileExtension)
    Q_PROPERTY(double FileSize READ getFileSize WRITE setFileSize)
    Q_PROPERTY(bool FileSizeGreaterThan READ getFileSizeGreaterThan WRITE setFileSizeGreaterThan)
    Q_PROPERTY(double FromFileDate READ getFromFileDate WRITE setFromFileDate)
    Q_PROPERTY(double ToFileDate READ getToFileDate WRITE setToFileDate)
    Q_PROPERTY(DateSearchTypes FileDateType READ getFileDateType WRITE setFileDateType)
    Q_PROPERTY(DateSearchParams FileDateParam READ getFileDateParam WRITE setFileDateParam)
    Q_PROPERTY(int FileDateValue READ getFileDateValue WRITE setFileDateValue)
    Q_PROPERTY(double FileSizePercent READ getFileSizePercent WRITE setFileSizePercent)
    Q_PROPERTY(ClusterSizeParams ClusterSize READ getClusterSize WRITE setClusterSize)
    Q_PROPERTY(bool CancelScan READ getCancelScan WRITE setCancelScan)
    Q_PROPERTY(bool RescanRequired READ getRescanRequired WRITE setRescanRequired)
    Q_PROPERTY(bool AllocationAsStored READ getAllocationAsStored WRITE setAllocationAsStored)

  public:
    // The enumerations published with the control. Each has a fixed underlying type, so any number
    // a host passes is a value of the type and reaches the setter, which refuses it (error 6).
    enum SearchTypes : int {
        SearchForEverything = quillet::SearchForEverything,
        SearchByType = quillet::SearchByType,
        SearchByPctOfDrive = quillet::SearchByPctOfDrive,
        SearchByFileSize = quillet::SearchByFileSize,
        SearchByDate = quillet::SearchByDate,
        SearchForDuplicates = quillet::SearchForDuplicates,
    };
    Q_ENUM(SearchTypes)
    enum DateSearchTypes : int {
        CreatedDate = quillet::CreatedDate,
        LastAccessedDate = quillet::LastAccessedDate,
        LastModified = quillet::LastModified,
    };
    Q_ENUM(DateSearchTypes)
    enum DateSearchParams : int {
        LastMonths = quillet::LastMonths,
        LastDays = quillet::LastDays,
        BetweenDates = quillet::BetweenDates,
    };
    Q_ENUM(DateSearchParams)
    enum ClusterSizeParams : int {
        c512b = quillet::c512b,
        c2k = quillet::c2k,
        c4k = quillet::c4k,
        c8k = quillet::c8k,
        c16k = quillet::c16k,
        c32k = quillet::c32k,
    };
    Q_ENUM(ClusterSizeParams)

    // How a member is reached by its dispatch identifier (the values of the dispatch flags).
    enum DispatchKind {
        DispatchMethod = 1,
        DispatchPropertyGet = 2,
        DispatchPropertyPut = 4,
        DispatchPropertyPutRef = 8,
    };
    Q_ENUM(DispatchKind)

    explicit ReportViewWidget(QWidget* parent = nullptr);
    ~ReportViewWidget() override;

    // The Qt-free control behind the widget.
    ReportView& Core() noexcept { return *m_core; }
    const ReportView& Core() const noexcept { return *m_core; }

    // --- the interface by name ---
    QObject* getReportList() const;
    void setReportList(QObject* list);
    SearchTypes getFileSearchType() const;
    void setFileSearchType(SearchTypes value);
    QString getFileExtension() const;
    void setFileExtension(const QString& value);
    double getFileSize() const;
    void setFileSize(double value);
    bool getFileSizeGreaterThan() const;
    void setFileSizeGreaterThan(bool value);
    double getFromFileDate() const;
    void setFromFileDate(double value);
    double getToFileDate() const;
    void setToFileDate(double value);
    DateSearchTypes getFileDateType() const;
    void setFileDateType(DateSearchTypes value);
    DateSearchParams getFileDateParam() const;
    void setFileDateParam(DateSearchParams value);
    int getFileDateValue() const;
    void setFileDateValue(int value);
    double getFileSizePercent() const;
    void setFileSizePercent(double value);
    ClusterSizeParams getClusterSize() const;
    void setClusterSize(ClusterSizeParams value);
    bool getCancelScan() const;
    void setCancelScan(bool value);
    bool getRescanRequired() const;
    void setRescanRequired(bool value);
    // ReportViewAllocation.cpp
    bool getAllocationAsStored() const;
    void setAllocationAsStored(bool value);

    Q_INVOKABLE void DrillDown(const QString& Item);
    Q_INVOKABLE void Clear();
    Q_INVOKABLE void ToggleDriveReport();
    Q_INVOKABLE void BuildView();
    Q_INVOKABLE void Reset();
    Q_INVOKABLE void ExecuteScan(const QString& p_szPath);
    Q_INVOKABLE void GoUp();
    Q_INVOKABLE void PrintReport();  // ReportViewPrint.cpp
    Q_INVOKABLE void SaveGridToFile(const QString& p_szFileName);
    Q_INVOKABLE void LoadFileToGrid(const QString& p_szFileName);

    // A member by its dispatch identifier: a property get (no arguments), put or put by
    // reference (one argument), or a method call (its arguments). Raises error 0x80020003 for an
    // identifier or kind the interface does not have, 0x8002000E for a wrong number of arguments
    // and 13 for an argument of the wrong kind; the member's own errors pass through.
    Q_INVOKABLE QVariant Invoke(int dispid, int kind, const QVariantList& args = {});
    // The member's name for a dispatch identifier ("" when there is none), and the reverse (-1).
    static QString MemberName(int dispid);
    static int DispatchId(const QString& name);

    // --- what the widget shows (for hosts and tests) ---
    QTableView* lvFiles() const;
    QTableView* lvReport() const;
    QTableView* lvFolderReport() const;
    QWidget* pctStatus() const { return m_pctStatus; }
    QLabel* lblStatus() const { return m_lblStatus; }
    QWidget* pctDriveReport() const { return m_pctDriveReport; }
    QLabel* lblDrive() const { return m_lblDrive; }
    QLabel* lblFolder() const { return m_lblFolder; }
    QLabel* pctObjectType() const { return m_pctObjectType; }
    QLabel* pctFolderObject() const { return m_pctFolderObject; }
    QMenu* mnuPopupMenu() const { return m_mnuPopupMenu; }
    ReportTableModel* FilesModel() const { return m_filesModel; }

    // Twips to pixels and back at the widget's logical resolution.
    int TwipsToPixels(double twips) const;
    int PixelsToTwips(int pixels) const;

    // Shows what the core holds now: panels, captions, status text, icons, column widths.
    void SyncFromCore();

    // --- file actions of the report table ---
    // True when the last mouse press in the report table fell on a row with a name.
    bool ItemHit() const noexcept { return m_bItemHit; }
    // The file the last right-click or double-click acted on.
    QString SelectedFile() const { return m_szSelectedFile; }
    // A mouse press at `pos` (viewport coordinates) with `button`: the hit test, and for the right
    // button on a row its selection and the popup menu at `globalPos`.
    void ReportMousePress(const QPoint& pos, Qt::MouseButton button, const QPoint& globalPos);
    // A double-click (or Enter) on the selected row: open the file or drill into the folder.
    void ReportDoubleClick();
    // The popup menu's entries.
    void OpenSelectedFile();
    void DeleteSelectedFiles();
    void ShowProperties();
    // The popup menu for the current row (the context-menu key).
    void PopupForCurrentRow();
    // The item the popup menu's entries act on next, chosen elsewhere than in the report table
    // (the treemap's tiles): `path`, and report row `row` selected alone when the item is a row
    // of the report (otherwise no row is selected).
    void ActOnItem(const QString& path, std::optional<std::size_t> row);
    // Delete for an item that is no row of the report (a file or folder below one): the same
    // question, then the Trash; the report is listed again when it went. True when it went.
    bool DeleteItem(const QString& path);
    // The data a drag out of the report table carries: the selected rows' paths as file URLs.
    QMimeData* DragData() const;
    // A drag out of the report table has ended: the current folder is listed again.
    void DragFinished();

    // --- more from the popup menu, after the described entries (ReportViewDesktop.cpp) ---
    // The file manager at the item the popup menu is for, the item selected where the desktop
    // supports it; a message when no file manager could be started.
    void OpenContainingFolder();
    // The full paths of the selected rows to the clipboard, one a line.
    void CopySelectedPaths();
    // The desktop's terminal in the popup menu's folder (a file's own folder). The terminal is
    // started as a program with the folder as its working folder: no command line is built from
    // any name. A clear message when no terminal is found.
    void OpenTerminalHere();
    // The terminal program Open Terminal Here starts: $TERMINAL when it names a program, else
    // x-terminal-emulator, else the first of a few common terminals on PATH; "" when none.
    static QString FindTerminal();
    // How the control reaches the desktop; tests install their own so nothing really starts.
    struct DesktopHooks {
        // Starts `program` with `arguments` in `workingFolder`, not waiting for it; true when it
        // started.
        std::function<bool(const QString& program, const QStringList& arguments,
                           const QString& workingFolder)>
            startDetached;
        // Shows the items (file URLs) selected in the file manager; false when it cannot.
        std::function<bool(const QStringList& itemUrls)> showItems;
        // Opens a URL with the desktop's default application.
        std::function<bool(const QUrl& url)> openUrl;
    };
    void SetDesktopHooks(DesktopHooks hooks);
    const DesktopHooks& Desktop() const noexcept { return m_desktop; }
    // Opens `folder` in the desktop's file manager; when none could be started, says so in a
    // message box titled `caption`. True when it opened.
    bool OpenInFileManager(const QString& folder, const std::string& caption);

    // --- sizes in readable units ---
    // Shows the Size, Allocated and Lost columns and the sizes of the drive and folder tables in
    // B, KiB, MiB, GiB and TiB (true) or as the KB texts the tables hold (false). Display only.
    void SetReadableSizes(bool readable);
    bool ReadableSizes() const noexcept { return m_readableSizes; }

  signals:
    // A scan began in the core: a request, a drill-down, Go Up or a listing after a drag. Sent
    // once the core has emptied the tables for it, so a refused call sends nothing.
    void scanStarted();
    // That scan has returned (completed, cancelled or failed).
    void scanEnded();
    // The report on screen was replaced or changed without a scan: a report file loaded, rows
    // deleted, the tables cleared.
    void reportChanged();
    // A Delete took `count` rows out of the report (sent before reportChanged).
    void rowsDeleted(int count);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

  private:
    // The constructor's steps, in order.
    void UseDesktopIconTheme();
    void BuildDrivePanel();
    void BuildReportTable();
    void BuildPopupMenu();
    // The entries after the described ones (ReportViewDesktop.cpp).
    void BuildDesktopEntries();
    void BuildStatusPanel();
    void ConnectModels();
    void ConnectSelectionAndHeader();

    void ApplyLayout();
    void ApplyColumnWidths(QTableView* view, const ReportTable& table);
    void ApplySortIndicator();
    // Widths that show every cell of the report table whole (m_fittedWidths), measured when a
    // report is shown.
    void FitColumnsToCells();
    // The drive and folder tables: the width that shows labels and values whole, and the columns
    // set to show them.
    int PairTableWidth(const QTableView* view, const ReportTable& table) const;
    // The height that shows every row of a pair table whole.
    int PairTableHeight(const QTableView* view, const ReportTable& table) const;
    void FitPairTable(QTableView* view, const ReportTable& table);
    void MirrorSelectionFromCore();
    void MirrorSelectionToCore();
    // Asks once whether `paths` go to the Trash and moves them there, saying which stayed.
    static void AskAndTrash(const std::vector<std::string>& paths);
    QIcon RowIcon(int index);
    // The name of the item gone shown at `viewRow` of the report table (a row after the report's
    // own, while comparing), or nothing for a report row.
    std::optional<QString> GoneItemAt(int viewRow) const;
    static QString GoneItemReason(const QString& name);
    void PreparePopupMenu(const std::optional<QString>& gone);
    std::string RowPath(std::size_t row) const;
    // Runs a core call that may raise, then shows what changed; the error goes on to the caller.
    void Run(const std::function<void()>& call);

    std::unique_ptr<ReportView> m_core;
    std::shared_ptr<platform::MimeTypeProvider> m_types;
    ReportListObject* m_reportList = nullptr;
    QPointer<QObject> m_reportListRef;

    QWidget* m_pctStatus = nullptr;
    QLabel* m_lblStatus = nullptr;
    QWidget* m_pctDriveReport = nullptr;
    QLabel* m_pctObjectType = nullptr;
    QLabel* m_lblDrive = nullptr;
    QTableView* m_lvReport = nullptr;
    QLabel* m_pctFolderObject = nullptr;
    QLabel* m_lblFolder = nullptr;
    QTableView* m_lvFolderReport = nullptr;
    ReportFilesView* m_lvFiles = nullptr;
    QMenu* m_mnuPopupMenu = nullptr;
    ReportTableModel* m_filesModel = nullptr;
    ReportTableModel* m_driveModel = nullptr;
    ReportTableModel* m_folderModel = nullptr;
    QTimer* m_syncTimer = nullptr;

    std::vector<QIcon> m_icons;
    std::string m_shownDriveIcon;
    std::string m_shownFolderIcon;
    bool m_bItemHit = false;
    QString m_szSelectedFile;
    bool m_syncingSelection = false;
    bool m_applyingWidths = false;
    bool m_scanSeen = false;
    // Per column of the report table, the pixels its widest cell needs (0: none); a column is
    // shown at least this wide until the user resizes it.
    std::vector<int> m_fittedWidths;  // scanStarted was sent and scanEnded not yet
    DesktopHooks m_desktop;
    bool m_readableSizes = false;
};

}  // namespace quillet
