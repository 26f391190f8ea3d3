/*
 * Keeps the treemap tab in step with the report control. A builder registered with the report's
 * core follows the scans; when one ends, its walk goes to the page, and later deletions take tiles
 * out of that tree without a new scan. In the other direction, a selected tile or menu command
 * becomes a path and, where there is one, a report row, and the report control does the work.
 * Tiles are coloured from the window's comparison. Tiles are named by chains of entry ids from the
 * root down, which belong to one tree.
 */
#include "analyst/TreemapController.h"

#include <QtCore/QEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>

#include <unordered_map>
#include <unordered_set>

#include "analyst/ComparisonController.h"
#include "analyst/TreemapPage.h"
#include "analyst/frmMain.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/ReportViewWidget.h"

namespace analyst {

namespace {

QString NoReportText() {
    return QObject::tr("No report: scan a folder to see its treemap.");
}

}  // namespace

TreemapController::TreemapController(frmMain& window, quillet::ReportViewWidget& report)
    : QObject(&window),
      m_window(window),
      m_report(report),
      m_reportAlive(&report),
      m_builder(&m_resolver) {
    // The core is given the address of m_builder, so the destructor has to take it back if the
    // report still exists.
    m_report.Core().AddScanSink(&m_builder);
    // The page is a sibling of frTabs[2] and lies over it, so it has to be raised when shown and
    // moved whenever that frame moves.
    m_page = new TreemapPage(window.frTabs[2]->parentWidget());
    m_page->hide();
    m_tab = window.tabFeatures->addTab(QStringLiteral("Treemap"));
    window.frTabs[2]->installEventFilter(this);
    connect(window.tabFeatures, &QTabBar::currentChanged, this, [this](int index) {
        m_page->setVisible(index == m_tab);
        // isVisible is false while a parent is hidden, so a page that is not on screen is neither
        // placed nor coloured here.
        if (m_page->isVisible()) {
            PlacePage();
            m_page->raise();
            UpdateColouring();
        }
    });
    connect(&report, &quillet::ReportViewWidget::scanEnded, this, &TreemapController::OnScanEnded);
    // Only noted here: the tiles go when OnReportChanged can compare the rows left.
    connect(&report, &quillet::ReportViewWidget::rowsDeleted, this,
            [this](int) { m_rowsDeleted = true; });
    connect(&report, &quillet::ReportViewWidget::reportChanged, this,
            &TreemapController::OnReportChanged);
    connect(m_page, &TreemapPage::tileSelected, this,
            [this](const QString&, const std::vector<treemap::EntryId>& chain) {
                OnTileSelected(chain);
            });
    connect(m_page, &TreemapPage::contextMenuRequested, this,
            [this](const QString& path, const std::vector<treemap::EntryId>& chain,
                   const QPoint& globalPoint) { MenuFor(path, chain)->popup(globalPoint); });
    connect(m_page, &TreemapPage::showInReport, this, &TreemapController::ShowInReport);
}

TreemapController::~TreemapController() {
    // The report control usually goes first, with the window's other controls.
    if (m_reportAlive) {
        m_report.Core().RemoveScanSink(&m_builder);
    }
}

void TreemapController::ShowPage() {
    if (m_window.tabFeatures->isEnabled()) {
        // setCurrentIndex signals only a change of tab. With the treemap already in front the
        // handler does not run, so the colouring is brought up to date here as well.
        m_window.tabFeatures->setCurrentIndex(m_tab);
        UpdateColouring();
    }
}

void TreemapController::Clear() {
    // The result is dropped. m_scansSeen is left alone: set back to 0, it would differ from the
    // builder's count, and the end of a search would pass for a new scan.
    m_builder.Take();
    m_rowsDeleted = false;
    m_page->SetTree(nullptr, NoReportText());
    UpdateColouring();
}

// The builder's count tells whether there is a new walk: with 3 seen and 4 started there is one to
// fetch, with 4 and 4 there is none. In the second case the page keeps its tree, unless the report
// is now of a search.
void TreemapController::OnScanEnded() {
    const quillet::ReportView& core = m_report.Core();
    if (m_builder.ScansStarted() == m_scansSeen) {
        // No scan of everything told its tree: another search, or the report listed again.
        if (core.FileSearchType() != quillet::SearchForEverything) {
            m_page->SetTree(nullptr, tr("The treemap shows what a scan of everything finds: this "
                                        "report is of a search."));
        }
        return;
    }
    m_scansSeen = m_builder.ScansStarted();
    std::shared_ptr<treemap::TreeWalk> walk = m_builder.TakeWalk();
    if (walk) {
        m_page->SetWalk(std::move(walk));
    } else {
        m_page->SetTree(nullptr, tr("The last scan did not complete: there is no treemap of it."));
    }
    UpdateColouring();
}

namespace {

constexpr treemap::Rgb kGrown{0xD8, 0x3A, 0x2E};
constexpr treemap::Rgb kShrunk{0x2E, 0xA0, 0x4A};
constexpr treemap::Rgb kUnchanged{0xA8, 0xA8, 0xA8};

// Each colour part is two hex digits padded with 0, so kShrunk gives #2ea04a. The text goes in
// last, so a % marker in it is left alone.
QString Swatch(treemap::Rgb colour, const QString& text) {
    return QStringLiteral("<span style=\"color:#%1%2%3\">&#9632;</span>&nbsp;%4&nbsp;&nbsp; ")
        .arg(colour.r, 2, 16, QLatin1Char('0'))
        .arg(colour.g, 2, 16, QLatin1Char('0'))
        .arg(colour.b, 2, 16, QLatin1Char('0'))
        .arg(text);
}

}  // namespace

void TreemapController::UpdateColouring() {
    ComparisonController& comparison = m_window.Comparison();
    if (!m_commandsHeard && comparison.mnuStopComparing) {
        // The comparison's commands exist once the menus do: the colouring follows them.
        m_commandsHeard = true;
        for (QAction* command : {comparison.mnuComparePrevious, comparison.mnuCompareSnapshot,
                                 comparison.mnuCompareReport, comparison.mnuStopComparing}) {
            if (command) {
                // Queued to let the command's own handlers act first; a direct call could still
                // read the comparison as it was before.
                connect(command, &QAction::triggered, this, &TreemapController::UpdateColouring,
                        Qt::QueuedConnection);
            }
        }
    }
    const bool on = comparison.Comparing();
    const void* changes = comparison.Changes().data();
    // Several signals lead here, so nothing is rebuilt unless the comparison was switched on or
    // off or its root, or the address or length of its change list, differs from last time.
    if (on == m_coloured &&
        (!on || (m_colouredRoot == comparison.Root() && m_colouredChanges == changes &&
                 m_colouredCount == comparison.Changes().size()))) {
        return;
    }
    m_coloured = on;
    m_colouredRoot = comparison.Root();
    m_colouredChanges = changes;
    m_colouredCount = comparison.Changes().size();
    if (!on) {
        m_page->SetColouring(nullptr);
        return;
    }
    // What changed, by path (absolute, as the tiles' paths are made), for the picture's worker.
    auto kinds = std::make_shared<std::unordered_map<std::string, quillet::ChangeKind>>();
    std::string root = comparison.Root();
    // One slash must stand between root and relative path for the keys to equal the tiles' paths:
    // "/data" and "docs/a" give "/data/docs/a", and "/" gives "/docs/a", not "//docs/a".
    if (root.empty() || root.back() != '/') {
        root.push_back('/');
    }
    for (const quillet::PathChange& change : comparison.Changes()) {
        if (change.kind != quillet::ChangeKind::Removed) {
            kinds->emplace(root + change.path, change.kind);
        }
    }
    auto colouring = std::make_shared<TreemapPage::Colouring>();
    // Captures the shared map by value and not the controller, so the map lives as long as the
    // page keeps the colouring. A path without an entry counts as unchanged.
    const auto kindOf = [kinds](const treemap::Tree& tree,
                                const std::vector<treemap::EntryId>& chain) {
        const auto found = kinds->find(treemap::PathOf(tree, chain));
        return found == kinds->end() ? std::optional<quillet::ChangeKind>() : found->second;
    };
    colouring->colour = [kindOf](const treemap::Tree& tree, const treemap::Tile& tile,
                                 const std::vector<treemap::EntryId>& chain) {
        // Decided before the look-up: such a tile is grey whatever happened to the path its chain
        // names.
        if (tile.flags & treemap::Tile::kSmallFiles) {
            return kUnchanged;
        }
        const std::optional<quillet::ChangeKind> kind = kindOf(tree, chain);
        if (!kind) {
            return kUnchanged;
        }
        // Grown, new, moved here or replaced: more than before; shrunk: less.
        return *kind == quillet::ChangeKind::Shrunk ? kShrunk : kGrown;
    };
    colouring->outlined = [kindOf](const treemap::Tree& tree, const treemap::Tile&,
                                   const std::vector<treemap::EntryId>& chain) {
        const std::optional<quillet::ChangeKind> kind = kindOf(tree, chain);
        return kind && (*kind == quillet::ChangeKind::Added || *kind == quillet::ChangeKind::Moved);
    };
    colouring->legend = Swatch(kGrown, tr("Grown")) + Swatch(kShrunk, tr("Shrunk")) +
                        Swatch(kUnchanged, tr("Unchanged")) +
                        tr("New: outlined. Sizes since the scan compared with.");
    m_page->SetColouring(std::move(colouring));
}

void TreemapController::OnReportChanged() {
    const quillet::ReportView& core = m_report.Core();
    if (core.IsScanning()) {
        return;
    }
    UpdateColouring();
    if (core.RescanRequired()) {
        m_rowsDeleted = false;
        m_page->SetTree(nullptr, tr("A report opened from a file has no tree: scan its folder to "
                                    "see the treemap."));
        return;
    }
    if (!m_rowsDeleted) {
        return;
    }
    // Cleared before the checks below, so a deletion is dealt with once even when the tree cannot
    // be matched.
    m_rowsDeleted = false;
    m_page->EnsureTree();
    const std::shared_ptr<const treemap::Tree>& tree = m_page->Tree();
    // With another folder listed, the root's children would seem to have lost their rows and would
    // be removed from the tree.
    if (!tree || core.CurrentPath() != tree->RootPath()) {
        return;
    }
    // The rows are the scanned folder's children: the ones without a row went.
    std::unordered_set<std::string> rows;
    const quillet::ReportTable& table = core.ReportList();
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        rows.emplace(table.Text(row));
    }
    std::vector<std::vector<treemap::EntryId>> gone;
    for (std::uint32_t i = 0; i < tree->ChildCount(0); ++i) {
        // Entry 0 is the root and its children have consecutive ids: if FirstChild(0) is 1 and
        // there are three, they are 1, 2 and 3, and a second child without a row gives the chain
        // {0, 2}.
        const treemap::EntryId child = tree->FirstChild(0) + i;
        if (rows.count(std::string(tree->Name(child))) == 0) {
            gone.push_back({0, child});
        }
    }
    RemoveFromTree(gone);
}

void TreemapController::RemoveFromTree(const std::vector<std::vector<treemap::EntryId>>& chains) {
    m_page->EnsureTree();
    const std::shared_ptr<const treemap::Tree> tree = m_page->Tree();
    if (!tree || chains.empty()) {
        return;
    }
    // The new tree may number its entries differently, so the page gets the new numbers along with
    // it.
    std::vector<treemap::EntryId> renumbered;
    m_page->ReplaceTree(treemap::Without(*tree, chains, &renumbered), renumbered);
}

// A chain such as {0, 7} names a child of the scanned folder and may have a row; {0} and {0, 7,
// 12} have none. The listed folder is checked too, or an item of the same name elsewhere would
// match.
std::optional<std::size_t> TreemapController::RowOf(
    const std::vector<treemap::EntryId>& chain) const {
    const std::shared_ptr<const treemap::Tree>& tree = m_page->Tree();
    const quillet::ReportView& core = m_report.Core();
    if (!tree || chain.size() != 2 || core.CurrentPath() != tree->RootPath()) {
        return std::nullopt;
    }
    const std::string_view name = tree->Name(chain.back());
    const quillet::ReportTable& table = core.ReportList();
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        if (table.Text(row) == name) {
            return row;
        }
    }
    return std::nullopt;
}

void TreemapController::OnTileSelected(const std::vector<treemap::EntryId>& chain) {
    // Events are still handled while a scan runs, so a click can arrive in the middle of one.
    if (m_report.Core().IsScanning()) {
        return;
    }
    m_report.ActOnItem(m_page->PathOf(chain), RowOf(chain));
}

void TreemapController::Act(Action action, const QString& path,
                            const std::vector<treemap::EntryId>& chain) {
    if (path.isEmpty() || m_report.Core().IsScanning()) {
        return;
    }
    // The row is looked up when the command runs, not when the menu opened, as rows may have
    // changed since. ActOnItem must come before the switch: the calls there that take no path work
    // on the item it sets.
    const std::optional<std::size_t> row = RowOf(chain);
    m_report.ActOnItem(path, row);
    switch (action) {
        case Action::Open:
            m_report.OpenSelectedFile();
            break;
        case Action::OpenContainingFolder:
            m_report.OpenContainingFolder();
            break;
        case Action::CopyPath:
            m_report.CopySelectedPaths();
            break;
        case Action::Properties:
            m_report.ShowProperties();
            break;
        case Action::Delete:
            if (chain.size() < 2) {
                return;  // the scanned folder itself is no item of the report
            }
            if (row) {
                // A row: the report's own Delete, which the page then follows.
                m_report.DeleteSelectedFiles();
            } else if (m_report.DeleteItem(path)) {
                // An item without a row leaves OnReportChanged nothing to compare, so its tile is
                // taken out here, and only when DeleteItem returns true.
                RemoveFromTree({chain});
            }
            break;
    }
}

QMenu* TreemapController::MenuFor(const QString& path, const std::vector<treemap::EntryId>& chain) {
    auto* menu = new QMenu(m_page);
    menu->setObjectName(QStringLiteral("mnuTreemapPopup"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto add = [&](const QString& text, const char* name, Action action) {
        QAction* item = menu->addAction(text);
        item->setObjectName(QString::fromLatin1(name));
        // The command runs after this function has returned, so it holds copies of path and chain,
        // while add itself captures by reference.
        connect(item, &QAction::triggered, this,
                [this, action, path, chain] { Act(action, path, chain); });
        return item;
    };
    add(tr("&Open"), "mnuTreemapOpen", Action::Open);
    add(tr("Open Containing &Folder"), "mnuTreemapOpenContainingFolder",
        Action::OpenContainingFolder);
    add(tr("&Copy Path"), "mnuTreemapCopyPath", Action::CopyPath);
    menu->addSeparator();
    add(tr("&Delete"), "mnuTreemapDelete", Action::Delete)->setEnabled(chain.size() >= 2);
    add(tr("P&roperties"), "mnuTreemapProperties", Action::Properties);
    const std::shared_ptr<const treemap::Tree>& tree = m_page->Tree();
    if (tree && !chain.empty() && tree->IsFolder(chain.back())) {
        menu->addSeparator();
        QAction* zoom = menu->addAction(tr("&Zoom In"));
        zoom->setObjectName(QStringLiteral("mnuTreemapZoomIn"));
        connect(zoom, &QAction::triggered, this, [this, chain] { m_page->ZoomTo(chain); });
        QAction* report = menu->addAction(tr("Show in &Report"));
        report->setObjectName(QStringLiteral("mnuTreemapShowInReport"));
        connect(report, &QAction::triggered, this, [this, path] { ShowInReport(path); });
    }
    return menu;
}

void TreemapController::ShowInReport(const QString& folder) {
    if (folder.isEmpty() || m_report.Core().IsScanning()) {
        return;
    }
    m_window.SelectTab(2);
    m_report.ExecuteScan(folder);
    m_window.FollowReport();
}

void TreemapController::PlacePage() {
    // Both widgets have the same parent, so the geometry carries over without mapping.
    m_page->setGeometry(m_window.frTabs[2]->geometry());
}

bool TreemapController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.frTabs[2] &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        PlacePage();
    }
    // The event is passed on, so the frame still handles its own move or resize.
    return QObject::eventFilter(watched, event);
}

}  // namespace analyst
