/*
 * Compares the report on screen with an earlier snapshot or a saved report file, and keeps the
 * comparison in step while the user scans, loads or deletes. A Compare call collects the changes
 * as paths relative to the compared folder and hands them to Start, which switches the comparison
 * on. ShowLevel then splits m_changes for the change column, the Changes page and the chart. Later
 * signals of the report widget run Recompute first and ShowLevel second. Nearly everything hangs
 * on m_on, and moving outside the compared folder ends the comparison.
 */
#include "analyst/ComparisonController.h"

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCore/QDateTime>
#include <QtCore/QEvent>
#include <QtCore/QFileInfo>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QTableView>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>

#include "analyst/ChangesPage.h"
#include "analyst/SnapshotDialog.h"
#include "analyst/frmMain.h"
#include "platform/Error.h"
#include "platform/Host.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportRowPath.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/SizeDisplay.h"
#include "reportview/core/Snapshot.h"
#include "reportview/widget/ChangeColumn.h"
#include "reportview/widget/ReportTableModel.h"
#include "reportview/widget/ReportViewWidget.h"

namespace analyst {

namespace {

using quillet::ChangeKind;
using quillet::PathChange;

const char* const kCaption = "Compare";

std::string ToUtf8(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// `path` relative to `root` ("" for the root itself), or nothing when it lies outside.
std::optional<std::string> RelativeTo(const std::string& path, const std::string& root) {
    if (path == root) {
        return std::string();
    }
    // The match must end at a slash: with root "/data", "/data/x" gives "x", while "/database"
    // passes the prefix test and is refused further down because 'b' follows the root. The length
    // check here keeps that later index in range.
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0) {
        return std::nullopt;
    }
    // A root such as "/" already ends in the separator, so "/usr" gives "usr" without skipping
    // another character.
    if (root.back() == '/') {
        return path.substr(root.size());
    }
    if (path[root.size()] != '/') {
        return std::nullopt;
    }
    return path.substr(root.size() + 1);
}

// The inverse of RelativeTo. With a non-empty `relative` the root must not be empty, because its
// last character is read.
std::string JoinPath(const std::string& root, const std::string& relative) {
    if (relative.empty()) {
        return root;
    }
    return root.back() == '/' ? root + relative : root + "/" + relative;
}

// `name` (a relative path) below `level` (relative, "" for the compared folder).
std::string JoinRelative(const std::string& level, const std::string& name) {
    // An empty part on either side adds no slash, so the result never starts or ends with a stray
    // one: "" and "a" give "a", "src" and "a" give "src/a".
    return level.empty() ? name : name.empty() ? level : level + "/" + name;
}

// "a/b/c" gives "a/b", and "a" gives "", which stands for the compared folder. The result is a
// view into `path`, so that string must outlive it.
std::string_view ParentOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

QString WhenText(std::int64_t seconds) {
    return QDateTime::fromSecsSinceEpoch(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
}

// Reads both files in full and lets platform::Error through to the caller, which must catch it.
std::vector<PathChange> CollectSnapshotChanges(const std::string& olderFile,
                                               const std::string& newerFile) {
    quillet::SnapshotReader older(olderFile);
    quillet::SnapshotReader newer(newerFile);
    std::vector<PathChange> changes;
    quillet::CompareSnapshots(older, newer,
                              [&](const PathChange& change) { changes.push_back(change); });
    return changes;
}

}  // namespace

ComparisonController::ComparisonController(frmMain& window, quillet::ReportViewWidget& report)
    : QObject(&window),
      m_window(window),
      m_report(report),
      m_column(std::make_shared<quillet::ChangeColumn>()) {
    // The page is a sibling of the report's frame, so the frame's geometry can be applied to it
    // unchanged in PlacePage.
    m_page = new ChangesPage(window.frTabs[2]->parentWidget());
    m_page->hide();
    connect(m_page, &ChangesPage::folderChosen, this,
            [this](const QString& folder) { ShowFolder(folder); });
    // The page is in no layout of its own here; the filter makes it follow the frame's moves and
    // resizes.
    window.frTabs[2]->installEventFilter(this);
    connect(window.tabFeatures, &QTabBar::currentChanged, this, [this](int index) {
        // m_tab is -1 while there is no Changes tab, and the bar's index is also -1 when nothing
        // is current, so the sign is tested first.
        m_page->setVisible(m_tab >= 0 && index == m_tab);
        if (m_page->isVisible()) {
            PlacePage();
            m_page->raise();
        }
    });
    connect(&report, &quillet::ReportViewWidget::scanStarted, this, [this] {
        if (m_on) {
            // Rows of the new level arrive: no change is shown until the level is known.
            m_column->SetLevel({}, {}, {});
            m_report.FilesModel()->ExtraChanged();
        }
    });
    connect(&report, &quillet::ReportViewWidget::scanEnded, this, [this] {
        if (m_on) {
            Recompute();
        }
        if (m_on) {
            ShowLevel();
        }
    });
    connect(&report, &quillet::ReportViewWidget::reportChanged, this, [this] {
        // Changes reported in the middle of a scan are skipped; scanEnded does the same work once
        // the rows are complete.
        if (m_on && !m_report.Core().IsScanning()) {
            Recompute();
        }
        if (m_on && !m_report.Core().IsScanning()) {
            ShowLevel();
        }
    });
    connect(report.lvFiles()->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int section) { OnHeaderClicked(section); });
    window.SetChartValue([this](std::size_t row) -> std::optional<double> {
        if (!m_on || !m_chartGrowth) {
            return std::nullopt;
        }
        // In the size cells' unit (KB); a shrink is negative (no slice; the legend says it).
        const std::int64_t change = m_column->RowChange(m_report.Core().ReportList(), row);
        return static_cast<double>(change) / 1024;
    });
    // Captures `this` rather than the report chooser, which is assigned only below: m_chooseReport
    // is read when the dialog opens, so a chooser put in its place later is used as well.
    m_chooseSnapshot = [this](QWidget* owner, const std::vector<quillet::SnapshotInfo>& list) {
        return ChooseSnapshot(owner, list, m_chooseReport);
    };
    m_chooseReport = [](QWidget* owner) {
        return QFileDialog::getOpenFileName(owner, QStringLiteral("Compare With Report"), {},
                                            QStringLiteral("XML Documents (*.xml)"));
    };
}

ComparisonController::~ComparisonController() = default;

// Call once the controller exists; until then the actions are null and UpdateActions does nothing.
// The call at the end gives the new entries their state, with stopping and the growth entry
// disabled while no comparison is on.
void ComparisonController::AddMenuEntries(QMenu* tools) {
    tools->addSeparator();
    mnuComparePrevious = tools->addAction(QStringLiteral("Compare With &Previous Scan"), this,
                                          [this] { CompareWithPreviousScan(); });
    mnuCompareSnapshot = tools->addAction(QStringLiteral("Compare With Snapshot..."), this,
                                          [this] { CompareWithSnapshotDialog(); });
    mnuCompareReport = tools->addAction(QStringLiteral("Compare With &Report..."), this,
                                        [this] { CompareWithReportDialog(); });
    mnuStopComparing =
        tools->addAction(QStringLiteral("S&top Comparing"), this, [this] { StopComparing(); });
    mnuChartGrowth = tools->addAction(QStringLiteral("Show Growth &in Graph"));
    mnuChartGrowth->setCheckable(true);
    connect(mnuChartGrowth, &QAction::toggled, this, [this](bool on) { ShowGrowthInChart(on); });
    mnuComparePrevious->setObjectName(QStringLiteral("mnuToolsComparePrevious"));
    mnuCompareSnapshot->setObjectName(QStringLiteral("mnuToolsCompareSnapshot"));
    mnuCompareReport->setObjectName(QStringLiteral("mnuToolsCompareReport"));
    mnuStopComparing->setObjectName(QStringLiteral("mnuToolsStopComparing"));
    mnuChartGrowth->setObjectName(QStringLiteral("mnuToolsChartGrowth"));
    UpdateActions();
}

void ComparisonController::UpdateActions() {
    if (mnuStopComparing) {
        mnuStopComparing->setEnabled(m_on);
        mnuChartGrowth->setEnabled(m_on);
        // Without the blocker, setChecked would emit toggled and run ShowGrowthInChart, which
        // calls back into this method and redraws the chart.
        const QSignalBlocker block(mnuChartGrowth);
        mnuChartGrowth->setChecked(m_on && m_chartGrowth);
    }
}

// Gives the snapshot file that describes exactly the rows on screen, or nothing. The snapshot
// comparisons and Recompute depend on this match, since they take the file's contents for the
// report's.
std::optional<std::string> ComparisonController::SnapshotOnScreen() const {
    const quillet::ReportView& core = m_report.Core();
    // Rows behind the status panel (after File > Close) are no report on screen.
    if (core.LastSnapshot().empty() || core.ReportList().RowCount() == 0 ||
        core.StatusPanelVisible()) {
        return std::nullopt;
    }
    try {
        if (quillet::ReadSnapshotHeader(core.LastSnapshot()).root != core.CurrentPath()) {
            return std::nullopt;  // the report shows a loaded file, or another folder
        }
    } catch (const platform::Error&) {
        return std::nullopt;
    }
    return core.LastSnapshot();
}

// Tells the user why a comparison was not made and returns m_on, not false: a comparison already
// running goes on, and callers learn whether one is on, not whether their request worked.
bool ComparisonController::Refuse(const QString& text) {
    m_refusal = text;
    platform::MessageBox(ToUtf8(text), platform::mb::kOkOnly | platform::mb::kExclamation,
                         kCaption);
    return m_on;
}

// Picks the baseline from the history and leaves the comparing to CompareWithSnapshot. The result
// is whether a comparison is on afterwards, also when the call does nothing because a scan is
// running.
bool ComparisonController::CompareWithPreviousScan() {
    if (m_report.Core().IsScanning()) {
        return m_on;
    }
    const std::optional<std::string> newer = SnapshotOnScreen();
    if (!newer) {
        return Refuse(
            QStringLiteral("There is no snapshot of the report on screen to compare: "
                           "scan the folder with \"Everything\" first."));
    }
    const std::string root = m_report.Core().CurrentPath();
    const std::shared_ptr<quillet::ScanHistory>& history = m_report.Core().History();
    if (history) {
        // The newest snapshot older than the report's own scan whose contents differ from it:
        // a scan seconds old of an unchanged tree is no baseline.
        std::int64_t ownTime = 0;
        // When the header cannot be read, ownTime stays 0 and in practice only the position in the
        // list decides what is older.
        try {
            ownTime = quillet::ReadSnapshotHeader(*newer).recorded;
        } catch (const platform::Error&) {
        }
        bool older = false;
        // Relies on the history listing the newest first: what follows the report's own file is
        // older. With scans at 100 (on screen), 90 (same contents) and 80 (different), the one at
        // 80 is chosen.
        for (const quillet::SnapshotInfo& info : history->List(root)) {
            if (info.file == *newer) {
                older = true;
                continue;
            }
            // The time test also finds a baseline when the report's own file is not in the list.
            // The contents are compared last, so files that are not older are not read for it.
            if ((older || info.header.recorded < ownTime) &&
                !quillet::ScanHistory::SameContents(info.file, *newer)) {
                return CompareWithSnapshot(FromUtf8(info.file));
            }
        }
    }
    return Refuse(
        QStringLiteral("There is no earlier scan of %1 to compare with.").arg(FromUtf8(root)));
}

// Offers the other snapshots of the current folder. The list may be empty, for instance when the
// report has no snapshot; the chooser is still opened, because it can also lead to a report file.
bool ComparisonController::CompareWithSnapshotDialog() {
    if (m_report.Core().IsScanning()) {
        return m_on;
    }
    std::vector<quillet::SnapshotInfo> snapshots;
    const std::optional<std::string> newer = SnapshotOnScreen();
    if (newer && m_report.Core().History()) {
        for (quillet::SnapshotInfo& info :
             m_report.Core().History()->List(m_report.Core().CurrentPath())) {
            if (info.file != *newer) {
                snapshots.push_back(std::move(info));
            }
        }
    }
    const QString file = m_chooseSnapshot(&m_window, snapshots);
    if (file.isEmpty()) {
        return m_on;
    }
    // The chooser returns just a file name, so the ending decides the way on: .xml, in upper or
    // lower case, is compared as a saved report, anything else as a snapshot.
    if (file.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive)) {
        return CompareWithReport(file);
    }
    return CompareWithSnapshot(file);
}

bool ComparisonController::CompareWithReportDialog() {
    if (m_report.Core().IsScanning()) {
        return m_on;
    }
    const QString file = m_chooseReport(&m_window);
    return file.isEmpty() ? m_on : CompareWithReport(file);
}

bool ComparisonController::CompareWithSnapshot(const QString& file) {
    const std::optional<std::string> newer = SnapshotOnScreen();
    if (!newer) {
        return Refuse(
            QStringLiteral("There is no snapshot of the report on screen to compare: "
                           "scan the folder with \"Everything\" first."));
    }
    try {
        const quillet::SnapshotHeader older = quillet::ReadSnapshotHeader(ToUtf8(file));
        const std::string& root = m_report.Core().CurrentPath();
        // Paths inside a snapshot are relative to its root, so two snapshots can be matched by
        // path only when both were taken of the same folder.
        if (older.root != root) {
            return Refuse(QStringLiteral("%1 is a snapshot of %2, not of %3.")
                              .arg(file, FromUtf8(older.root), FromUtf8(root)));
        }
        // The changes are collected before any member is touched: when a file cannot be read, the
        // running comparison stays as it was.
        std::vector<PathChange> changes = CollectSnapshotChanges(ToUtf8(file), *newer);
        KeepBaseline(ToUtf8(file));
        // A comparison has one kind of baseline at a time, either a snapshot file or a saved
        // report; the other is dropped here, and likewise in CompareWithReport.
        m_savedReport.reset();
        m_compared = *newer;
        RememberLevelEntries(*newer);
        return Start(root, std::move(changes),
                     QStringLiteral("the scan of %1").arg(WhenText(older.recorded)), false);
    } catch (const platform::Error& error) {
        return Refuse(FromUtf8(platform::FormatError(error)));
    }
}

bool ComparisonController::CompareWithReport(const QString& file) {
    const quillet::ReportView& core = m_report.Core();
    if (core.IsScanning() || core.ReportList().RowCount() == 0 || core.StatusPanelVisible()) {
        return Refuse(QStringLiteral("There is no report on screen to compare with %1.").arg(file));
    }
    try {
        // The file is loaded into a view of its own, so the report on screen is not disturbed.
        // That view is kept in m_savedReport because Recompute compares its rows again when the
        // report changes.
        auto kept = std::make_unique<quillet::ReportView>();
        quillet::ReportView& saved = *kept;
        saved.BuildView();
        saved.LoadFileToGrid(ToUtf8(file));
        const std::string root = core.CurrentPath();
        std::vector<PathChange> changes;
        quillet::CompareReportRows(saved.ReportList(), core.ReportList(),
                                   [&](const PathChange& change) {
                                       PathChange relative = change;
                                       // The rows carry full paths while m_changes holds paths
                                       // relative to the root. A path outside the root is kept as
                                       // it is.
                                       if (auto path = RelativeTo(change.path, root)) {
                                           relative.path = std::move(*path);
                                       }
                                       changes.push_back(std::move(relative));
                                   });
        m_savedReport = std::move(kept);
        // With no baseline and no compared snapshot left, nothing of an earlier snapshot
        // comparison can be picked up again. The `true` passed to Start marks that only the rows
        // of one folder are known.
        m_baseline.clear();
        m_keep.reset();
        m_compared.clear();
        m_levelEntries.clear();
        return Start(root, std::move(changes),
                     QStringLiteral("the report %1").arg(QFileInfo(file).fileName()), true);
    } catch (const platform::Error& error) {
        return Refuse(FromUtf8(platform::FormatError(error)));
    }
}

// The common end of both kinds of comparison. The baseline members must be set before the call,
// and `changes` must be relative to `root`.
bool ComparisonController::Start(std::string root, std::vector<PathChange> changes, QString against,
                                 bool oneLevel) {
    m_root = std::move(root);
    m_changes = std::move(changes);
    m_against = std::move(against);
    m_oneLevel = oneLevel;
    m_refusal.clear();
    const bool wasOn = m_on;
    m_on = true;
    // A comparison started while another is on reuses the column and the tab; adding them again is
    // needed only after StopComparing.
    if (!wasOn) {
        m_report.FilesModel()->SetExtraColumn(m_column);
        AddChangesTab();
    }
    ShowLevel();
    UpdateActions();
    // Not simply true: ShowLevel ends the comparison when the current folder does not fit it.
    return m_on;
}

// Does nothing when no comparison is on, so it may be called at any time.
void ComparisonController::StopComparing() {
    if (!m_on) {
        return;
    }
    // Cleared first, because the signal handlers and the chart's value function look at it: the
    // RefreshChart at the end then gets no growth values.
    m_on = false;
    m_chartGrowth = false;
    m_changes.clear();
    m_changes.shrink_to_fit();
    m_baseline.clear();
    // Destroying the temporary folder deletes the baseline kept in it, so m_baseline is cleared
    // along with it.
    m_keep.reset();
    m_compared.clear();
    m_levelEntries.clear();
    m_savedReport.reset();
    m_column->SetLevel({}, {}, {});
    m_report.FilesModel()->SetExtraColumn(nullptr);
    RemoveChangesTab();
    m_page->Clear();
    UpdateActions();
    m_window.RefreshChart();
}

// Gives the comparison its own hold on the baseline, so that it can still be read after the
// history drops the file. Assigning a new m_keep removes the folder of the comparison before.
void ComparisonController::KeepBaseline(const std::string& file) {
    m_keep = std::make_unique<QTemporaryDir>();
    m_baseline = file;
    if (!m_keep->isValid()) {
        return;  // compared with the history's file while it is there
    }
    const std::string kept = ToUtf8(m_keep->filePath(QStringLiteral("baseline.snapshot")));
    std::error_code error;
    // A hard link costs no space and keeps the contents when the original name is deleted. It
    // fails across file systems, among other cases, and then a copy is made.
    std::filesystem::create_hard_link(file, kept, error);
    if (error) {
        std::filesystem::copy_file(file, kept, error);
    }
    // When neither the link nor the copy worked, m_baseline remains the original file.
    if (!error) {
        m_baseline = kept;
    }
}

// Records the direct entries of the snapshot's root folder, which is the first folder read and has
// an empty path. FollowDelete compares them with the rows to find what was deleted since that
// scan.
void ComparisonController::RememberLevelEntries(const std::string& newer) {
    m_levelEntries.clear();
    quillet::SnapshotReader reader(newer);
    quillet::SnapshotFolder folder;
    if (reader.NextFolder(folder) && folder.path.empty()) {
        for (const quillet::SnapshotEntry& entry : folder.entries) {
            m_levelEntries[entry.name] = {entry.kind, entry.size};
        }
    }
}

// Brings m_changes up to date with the rows on screen, without showing anything; ShowLevel must
// follow. A saved report is compared again row by row, a loaded file goes against the baseline, a
// new snapshot is compared below its folder, and an unchanged snapshot means that rows may have
// been deleted.
void ComparisonController::Recompute() {
    const quillet::ReportView& core = m_report.Core();
    const std::optional<std::string> level = RelativeTo(core.CurrentPath(), m_root);
    if (!level) {
        return;  // ShowLevel ends the comparison
    }
    const quillet::ReportTable& table = core.ReportList();
    // Rows whose first key is empty are taken as coming from a loaded file; they have no snapshot
    // to compare with.
    const bool loaded = table.RowCount() > 0 && table.Key(0).empty();
    try {
        if (m_oneLevel) {
            // A saved report: its rows against the report's, at its own folder.
            if (m_savedReport && level->empty()) {
                std::vector<PathChange> changes;
                quillet::CompareReportRows(m_savedReport->ReportList(), table,
                                           [&](const PathChange& change) {
                                               PathChange relative = change;
                                               if (auto path = RelativeTo(change.path, m_root)) {
                                                   relative.path = std::move(*path);
                                               }
                                               changes.push_back(std::move(relative));
                                           });
                m_changes = std::move(changes);
            }
            return;
        }
        if (m_baseline.empty()) {
            return;
        }
        if (loaded) {
            CompareLoadedReport(*level);
            return;
        }
        const std::optional<std::string> newer = SnapshotOnScreen();
        if (newer && *newer != m_compared) {
            RecomputeFromSnapshot(*level, *newer);
        } else if (newer) {
            FollowDelete(*level);
        }
    } catch (const platform::Error& error) {
        // The changes shown stay those computed last; the reason is kept for the caption.
        m_refusal = FromUtf8(platform::FormatError(error));
    }
}

// Whether `path` (relative to the compared folder) lies below `level` ("" is the compared folder).
static bool Below(const std::string& path, const std::string& level) {
    // A path is not below itself, and a shared prefix is not enough: "a/b" is below "a", while
    // "ab" and "a" are not. The length is checked before the character at that position is read.
    return level.empty() ? !path.empty()
                         : path.size() > level.size() && path[level.size()] == '/' &&
                               path.compare(0, level.size(), level) == 0;
}

void ComparisonController::RecomputeFromSnapshot(const std::string& level,
                                                 const std::string& newer) {
    // The new snapshot was taken of `level`, so its paths start there; the baseline covers the
    // whole compared folder and is cut to the same subtree. Changes found are given the level
    // again: for level "src", "a.c" becomes "src/a.c".
    quillet::SnapshotReader older(m_baseline);
    quillet::SnapshotReader now(newer);
    std::vector<PathChange> found;
    quillet::CompareFolders(
        quillet::SubtreeOf(older, level),
        [&](quillet::SnapshotFolder& folder) { return now.NextFolder(folder); },
        [&](const PathChange& change) {
            PathChange relative = change;
            relative.path = JoinRelative(level, change.path);
            // An empty fromPath must stay empty. Joined with the level it would become "src", and
            // the change would seem to come from there.
            if (!change.fromPath.empty()) {
                relative.fromPath = JoinRelative(level, change.fromPath);
            }
            found.push_back(std::move(relative));
        });
    // What lies below the folder scanned is known anew; what lies elsewhere stays as it was.
    std::erase_if(m_changes, [&](const PathChange& change) {
        // A move is also dropped when only its source lies below the level, since that side has
        // been compared anew.
        return Below(change.path, level) ||
               (!change.fromPath.empty() && Below(change.fromPath, level));
    });
    m_changes.insert(m_changes.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    // Set only after the comparison has succeeded, so after an error the next Recompute tries this
    // snapshot again.
    m_compared = newer;
    RememberLevelEntries(newer);
}

// A report file loaded while comparing: its rows (one level, sizes to the kilobyte) against the
// baseline's entries of the same folder. What lies deeper is not in the file: those changes go.
void ComparisonController::CompareLoadedReport(const std::string& level) {
    quillet::SnapshotReader older(m_baseline);
    const quillet::FolderSource folders = quillet::SubtreeOf(older, level);
    std::map<std::string, LevelEntry> before;
    quillet::SnapshotFolder folder;
    // If the baseline does not have this folder, `before` stays empty and each row counts as
    // added.
    if (folders(folder) && folder.path.empty()) {
        for (const quillet::SnapshotEntry& entry : folder.entries) {
            before[entry.name] = {entry.kind, entry.size};
        }
    }
    while (folders(folder)) {
        // read to the end: a damaged baseline is found
    }
    const quillet::ReportTable& table = m_report.Core().ReportList();
    const std::string& shown = m_report.Core().CurrentPath();
    // Both sizes are rounded the same way before they are compared, as the file holds no exact
    // bytes. A baseline of 1500 bytes and a cell of 1 KB (1024 bytes) both give 1, so no change is
    // listed.
    const auto kilobytes = [](double bytes) { return std::llround(bytes / 1024); };
    std::vector<PathChange> found;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        // Only direct children of the folder shown have a counterpart in `before`.
        if (table.Cell(row, quillet::kParentColumn) != shown) {
            continue;
        }
        const std::string name(table.Text(row));
        const auto bytes = static_cast<std::uint64_t>(
            quillet::SizeCellBytes(table.Cell(row, quillet::kSizeColumn)).value_or(0));
        const quillet::EntryKind kind = quillet::IsFolderRow(table, row)
                                            ? quillet::EntryKind::Folder
                                            : quillet::EntryKind::File;
        const std::string path = JoinRelative(level, name);
        const auto old = before.find(name);
        if (old == before.end()) {
            found.push_back({ChangeKind::Added, kind, path, {}, 0, bytes});
            continue;
        }
        const std::uint64_t oldSize = old->second.size;
        if (kilobytes(static_cast<double>(oldSize)) != kilobytes(static_cast<double>(bytes))) {
            found.push_back({oldSize < bytes ? ChangeKind::Grown : ChangeKind::Shrunk,
                             kind,
                             path,
                             {},
                             oldSize,
                             bytes});
        }
        // Matched names are taken out, so what is left after the loop is in the baseline but not
        // in the file, and is listed as removed.
        before.erase(old);
    }
    for (const auto& [name, entry] : before) {
        found.push_back(
            {ChangeKind::Removed, entry.kind, JoinRelative(level, name), {}, entry.size, 0});
    }
    std::erase_if(m_changes, [&](const PathChange& change) {
        return Below(change.path, level) ||
               (!change.fromPath.empty() && Below(change.fromPath, level));
    });
    m_changes.insert(m_changes.end(), std::make_move_iterator(found.begin()),
                     std::make_move_iterator(found.end()));
    m_compared.clear();  // the next scan compares anew
    // Without entries FollowDelete has nothing to look for, so rows absent from the file are not
    // taken for deletions.
    m_levelEntries.clear();
}

// Turns rows that vanished without a new scan into changes. It is called only while the snapshot
// on screen is m_compared, which makes m_levelEntries the entries of this very level.
void ComparisonController::FollowDelete(const std::string& level) {
    const quillet::ReportTable& table = m_report.Core().ReportList();
    std::set<std::string, std::less<>> shown;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        shown.emplace(table.Text(row));
    }
    for (auto it = m_levelEntries.begin(); it != m_levelEntries.end();) {
        if (shown.count(it->first) != 0) {
            ++it;
            continue;
        }
        // Deleted: what was there before is removed now, what was new is gone without a trace.
        const std::string path = JoinRelative(level, it->first);
        // One change for the deleted folder stands for everything below it.
        std::erase_if(m_changes,
                      [&](const PathChange& change) { return Below(change.path, path); });
        const auto change = std::find_if(m_changes.begin(), m_changes.end(),
                                         [&](const PathChange& c) { return c.path == path; });
        // No change on record means the item was the same in the baseline, so its recorded size is
        // also its old size.
        if (change == m_changes.end()) {
            m_changes.push_back(
                {ChangeKind::Removed, it->second.kind, path, {}, it->second.size, 0});
        } else if (change->kind == ChangeKind::Added) {
            // It was not in the baseline and is not there now, so nothing is left to report.
            m_changes.erase(change);
        } else if (change->kind == ChangeKind::Moved) {
            // Seen from the baseline, the item is missing at its old place: moved from "a/x" to
            // "b/x" and then deleted, it is listed as "a/x" removed. The path must be taken over
            // before fromPath is cleared.
            change->kind = ChangeKind::Removed;
            change->path = change->fromPath;
            change->fromPath.clear();
            change->newSize = 0;
        } else if (change->kind != ChangeKind::Removed) {
            // oldSize is kept, so the removal counts the baseline's size and not the size at the
            // last scan.
            change->kind = ChangeKind::Removed;
            change->newSize = 0;
        }
        // Each deletion is followed once; the entry must not be met again at the next change of
        // the report.
        it = m_levelEntries.erase(it);
    }
}

void ComparisonController::ShowGrowthInChart(bool on) {
    // Growth can be charted only during a comparison. UpdateActions then sets the menu's check
    // mark to the value that really holds.
    m_chartGrowth = on && m_on;
    UpdateActions();
    RefreshChart();
}

void ComparisonController::SetReadableSizes(bool readable) {
    m_readable = readable;
    m_column->SetReadableSizes(readable);
    if (m_on) {
        ShowLevel();
    }
}

// Shows m_changes for the current folder in the column, the page and, if chosen, the chart. It
// computes no changes, so it can be repeated at will.
void ComparisonController::ShowLevel() {
    const quillet::ReportView& core = m_report.Core();
    const std::optional<std::string> level = RelativeTo(core.CurrentPath(), m_root);
    // Outside the compared folder nothing is known, and a saved report covers only its own folder,
    // so going into a subfolder ends that comparison too.
    if (!level || (m_oneLevel && !level->empty())) {
        StopComparing();
        return;
    }
    std::vector<PathChange> present;
    std::vector<PathChange> gone;
    for (const PathChange& change : m_changes) {
        // Only direct children belong to the rows of this level; deeper changes reach the user
        // through the page's list.
        const bool here = ParentOf(change.path) == *level;
        if (change.kind == ChangeKind::Moved) {
            // Moved in counts its size here, moved away its old size where it was.
            if (here) {
                // A file of 300 bytes moved from "a" to "b" shows as 300 more in "b" and 300 less
                // in "a". Renamed within one folder it enters both lists, and the two cancel out.
                PathChange in = change;
                in.oldSize = 0;
                present.push_back(std::move(in));
            }
            if (ParentOf(change.fromPath) == *level) {
                PathChange away = change;
                away.newSize = 0;
                gone.push_back(std::move(away));
            }
        } else if (here) {
            (change.kind == ChangeKind::Removed ? gone : present).push_back(change);
        }
    }
    m_column->SetLevel(core.CurrentPath(), std::move(present), std::move(gone));
    m_report.FilesModel()->ExtraChanged();
    // The change is shown beside the size it changed (a move of the view's section only: the
    // model's columns keep their order).
    const int changeColumn = m_report.FilesModel()->columnCount() - 1;
    QHeaderView* header = m_report.lvFiles()->horizontalHeader();
    const int besideSize = header->visualIndex(static_cast<int>(quillet::kSizeColumn)) + 1;
    if (header->visualIndex(changeColumn) != besideSize) {
        header->moveSection(header->visualIndex(changeColumn), besideSize);
    }
    m_report.lvFiles()->setColumnHidden(changeColumn, false);
    m_report.lvFiles()->resizeColumnToContents(changeColumn);

    const QString folder = FromUtf8(core.CurrentPath());
    const std::vector<PathChange> largest =
        LargestChanges(m_changes, *level, ChangesPage::kLargest);
    // The folder and the baseline's name are filled in by one call, so a folder name that contains
    // something like %3 is not itself replaced.
    m_page->Show(QStringLiteral("The %1 largest changes below %2 since %3 (click one to show its "
                                "folder)")
                     .arg(largest.size())
                     .arg(folder, m_against),
                 largest, m_readable);
    // The growth slices and the title depend on the level, so the chart is drawn again; without
    // growth it is left alone here.
    if (m_chartGrowth) {
        RefreshChart();
    }
}

// The suffix is added to the title the window's own refresh leaves, so that refresh has to come
// first and has to set the title anew, or the suffixes would pile up.
void ComparisonController::RefreshChart() {
    m_window.RefreshChart();
    if (m_on && m_chartGrowth) {
        QChart* chart = m_window.chtGraph->chart();
        chart->setTitle(chart->title() + QStringLiteral(": growth since ") + m_against);
    }
}

void ComparisonController::OnHeaderClicked(int section) {
    // `section` is the logical index, which stays the same when the column is moved beside the
    // size.
    if (!m_on || m_report.Core().IsScanning() ||
        section != m_report.FilesModel()->columnCount() - 1) {
        return;
    }
    quillet::ReportTable& table = m_report.Core().ReportList();
    // Each click turns the order round, and the indicator is set by hand to match: descending when
    // the growth comes first.
    m_growthFirst = !m_growthFirst;
    table.Reorder(m_column->OrderByChange(table, m_growthFirst));
    m_report.lvFiles()->horizontalHeader()->setSortIndicator(
        section, m_growthFirst ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void ComparisonController::ShowFolder(const QString& relative) {
    if (!m_on || m_report.Core().IsScanning()) {
        return;
    }
    // A folder that is gone: the nearest one above it that is still there.
    std::string path = JoinPath(m_root, ToUtf8(relative));
    std::error_code error;
    // The form with an error code does not throw; a path that cannot be examined counts as gone.
    // If "/data/a/b" is missing, the loop stops at "/data/a", and at the latest at the root.
    while (path != m_root && !std::filesystem::is_directory(path, error)) {
        path = std::string(ParentOf(path));
        // Below the root "/", the parent of "/gone" comes out empty and is replaced by the root,
        // which ends the loop.
        if (path.empty()) {
            path = m_root;
        }
    }
    // Goes back to the report's page even when the folder is already on screen and no scan is
    // needed. After a scan, the scanEnded handler brings the changes up to date.
    m_window.SelectTab(2);
    if (path != m_report.Core().CurrentPath()) {
        try {
            m_report.ExecuteScan(FromUtf8(path));
        } catch (const platform::Error& failure) {
            Refuse(FromUtf8(platform::FormatError(failure)));
        }
    }
}

void ComparisonController::AddChangesTab() {
    if (m_tab < 0) {
        m_tab = m_window.tabFeatures->addTab(QStringLiteral("Changes"));
    }
}

void ComparisonController::RemoveChangesTab() {
    if (m_tab < 0) {
        return;
    }
    // Leaves the Changes tab while it still exists, so the report is selected instead of whatever
    // neighbour the tab bar would choose.
    if (m_window.tabFeatures->currentIndex() == m_tab) {
        m_window.SelectTab(2);
    }
    const int tab = m_tab;
    // Reset before the tab is removed, because removeTab can emit currentChanged, and that handler
    // would compare the new index with a tab that is going away.
    m_tab = -1;
    m_window.tabFeatures->removeTab(tab);
    m_page->hide();
}

void ComparisonController::PlacePage() {
    m_page->setGeometry(m_window.frTabs[2]->geometry());
}

bool ComparisonController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window.frTabs[2] &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        PlacePage();
    }
    // The event is only observed and passed on, so the frame still handles its own resize.
    return QObject::eventFilter(watched, event);
}

}  // namespace analyst
