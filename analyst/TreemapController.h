#pragma once
// The Treemap page in the main window: its tab beside Report and Graph (and View > Treemap,
// Ctrl+T), the page placed where the tab pages lie, and what ties it to the report control:
//
// - The tree: a receiver of the report core's everything scans (treemap::TreeBuilder), fed on the
//   scan's own thread and read only after the scan has returned; every completed everything scan
//   (a request, the wizard, a drill-down, Go Up) replaces the page's tree. A cancelled or failed
//   scan, a search other than everything, a report opened from a file and File > Close leave the
//   page saying why it has no tree; listing the report again (after a Delete, a drag) keeps it.
// - A Delete, from the report or from a tile, takes the deleted items out of the tree (no
//   rescan); the report's rows are the scanned folder's children, so a row that went is a tile
//   that goes.
// - A click on a tile selects it, and its row when it is a row of the report (a child of the
//   scanned folder); Show in Report scans that folder into the report, as a drill-down does.
// - The popup menu on a tile: Open, Open Containing Folder, Copy Path, Delete and Properties,
//   done by the report control's own file actions on that item, and Zoom In / Show in Report.

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>

#include <memory>
#include <optional>
#include <vector>

#include "treemap/Tree.h"
#include "treemap/qt/MimeKindResolver.h"

class QAction;
class QMenu;
class frmMain;

namespace quillet {
class ReportViewWidget;
}

namespace analyst {

class TreemapPage;

class TreemapController final : public QObject {
    Q_OBJECT
  public:
    TreemapController(frmMain& window, quillet::ReportViewWidget& report);
    ~TreemapController() override;

    TreemapPage* Page() const noexcept { return m_page; }
    // The tab strip's index of the page.
    int Tab() const noexcept { return m_tab; }
    // Shows the page (View > Treemap).
    void ShowPage();
    // No report any more (File > Close).
    void Clear();

    // The file actions on the item `path` (entries `chain` of the page's tree), as the popup
    // menu's entries do them.
    enum class Action { Open, OpenContainingFolder, CopyPath, Delete, Properties };
    void Act(Action action, const QString& path, const std::vector<treemap::EntryId>& chain);
    // The popup menu for a tile (made each time; shown at `globalPoint` unless `show` is false,
    // for tests).
    QMenu* MenuFor(const QString& path, const std::vector<treemap::EntryId>& chain);
    // Show in Report: `folder` scanned into the report, which is then shown.
    void ShowInReport(const QString& folder);
    // While the report is compared with an earlier scan (the Changes page's comparison), tiles
    // are coloured by their change: red grown, green shrunk, grey unchanged, and new ones
    // outlined; otherwise by kind. Follows the comparison whenever the page is shown, a scan ends
    // or the report changes.
    void UpdateColouring();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void OnScanEnded();
    void OnReportChanged();
    void OnTileSelected(const std::vector<treemap::EntryId>& chain);
    // The report row of a direct child of the scanned folder named `name`, if it is one.
    std::optional<std::size_t> RowOf(const std::vector<treemap::EntryId>& chain) const;
    void RemoveFromTree(const std::vector<std::vector<treemap::EntryId>>& chains);
    void PlacePage();

    frmMain& m_window;
    quillet::ReportViewWidget& m_report;
    QPointer<quillet::ReportViewWidget> m_reportAlive;  // to stop hearing its scans
    treemap::MimeKindResolver m_resolver;
    treemap::TreeBuilder m_builder;
    std::uint64_t m_scansSeen = 0;
    TreemapPage* m_page = nullptr;
    int m_tab = -1;
    bool m_rowsDeleted = false;  // a Delete took rows out: the next reportChanged follows it
    // The comparison the colouring was made for: its folder, its changes' place and number.
    std::string m_colouredRoot;
    const void* m_colouredChanges = nullptr;
    std::size_t m_colouredCount = 0;
    bool m_coloured = false;
    bool m_commandsHeard = false;  // connected to the comparison's commands
};

}  // namespace analyst
