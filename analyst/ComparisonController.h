#pragma once
// The main window's comparisons: Tools > "Compare With &Previous Scan", "Compare With
// Snapshot...", "Compare With &Report..." and "S&top Comparing", and what a comparison shows while
// it is on: the report table's "Change" column and removed rows (ChangeColumn), the "Changes" page
// beside the report and the chart, and the chart's growth instead of size (Tools > "Show Growth &in
// Graph").
//
// A comparison of snapshots is computed when it starts: the snapshot chosen against the one the
// scan on screen recorded, every change at every depth kept (only changes: an unchanged tree
// costs nothing). The chosen snapshot stays the comparison's baseline (a link to it is kept, so
// the history's bounds never take it away): every scan while comparing (F5, drill-down, Go Up, a
// change of the exclude names) compares its new snapshot with the baseline's part for the folder
// scanned, a Delete makes the items it took "removed", and a report file of the compared folder
// (or one below it) loaded is compared one level with the baseline's entries of its folder. A
// scan or load of a folder outside the compared one ends the comparison. A saved report compares
// one level (its rows by Parent and Name) each time the report changes, so it ends with the first
// step away.
//
// Owned by the main window (a Qt child); it keeps references to the window and its report
// control, which outlive it.

#include <QtCore/QObject>
#include <QtCore/QString>

#include <QtCore/QTemporaryDir>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "reportview/core/ScanHistory.h"
#include "reportview/core/SnapshotCompare.h"

class QAction;
class QMenu;
class QWidget;
class frmMain;

namespace quillet {
class ChangeColumn;
class ReportView;
class ReportViewWidget;
}  // namespace quillet

namespace analyst {

class ChangesPage;

class ComparisonController final : public QObject {
    Q_OBJECT
  public:
    // How the snapshot to compare with is chosen: the folder's snapshots (newest first, the one
    // on screen left out); returns a snapshot file, a report file (.xml) or "" for none.
    using SnapshotChooser =
        std::function<QString(QWidget* owner, const std::vector<quillet::SnapshotInfo>& snapshots)>;
    // How a saved report to compare with is chosen; "" for none.
    using ReportChooser = std::function<QString(QWidget* owner)>;

    ComparisonController(frmMain& window, quillet::ReportViewWidget& report);
    ~ComparisonController() override;

    // Adds the Tools entries (after a separator) to `tools`.
    void AddMenuEntries(QMenu* tools);
    void SetSnapshotChooser(SnapshotChooser chooser) { m_chooseSnapshot = std::move(chooser); }
    void SetReportChooser(ReportChooser chooser) { m_chooseReport = std::move(chooser); }

    // The commands; each returns whether a comparison is on afterwards. A comparison that
    // cannot be made is said in a message box (LastRefusal()) and leaves the one on as it was.
    bool CompareWithPreviousScan();
    bool CompareWithSnapshotDialog();
    bool CompareWithReportDialog();
    bool CompareWithSnapshot(const QString& file);
    bool CompareWithReport(const QString& file);
    void StopComparing();

    bool Comparing() const noexcept { return m_on; }
    // The compared folder (absolute) and every change found, paths relative to it.
    const std::string& Root() const noexcept { return m_root; }
    const std::vector<quillet::PathChange>& Changes() const noexcept { return m_changes; }
    const QString& LastRefusal() const noexcept { return m_refusal; }

    // The chart shows each row's growth (its change, 0 for a shrink) instead of its size.
    void ShowGrowthInChart(bool on);
    bool ChartShowsGrowth() const noexcept { return m_chartGrowth; }

    // Sizes of changes in binary units ("+1.21 MiB") instead of KB, as the report's sizes are
    // shown (FormatSizeChange formats every change).
    void SetReadableSizes(bool readable);

    ChangesPage* Page() const noexcept { return m_page; }
    const std::shared_ptr<quillet::ChangeColumn>& Column() const noexcept { return m_column; }
    // The "Changes" tab's index in the tab strip while a comparison is on, else -1.
    int ChangesTab() const noexcept { return m_tab; }

    QAction* mnuComparePrevious = nullptr;
    QAction* mnuCompareSnapshot = nullptr;
    QAction* mnuCompareReport = nullptr;
    QAction* mnuStopComparing = nullptr;
    QAction* mnuChartGrowth = nullptr;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    bool Start(std::string root, std::vector<quillet::PathChange> changes, QString against,
               bool oneLevel);
    bool Refuse(const QString& text);
    // Shows the changes at the folder the report shows now, or ends the comparison when that
    // folder lies outside the compared one.
    void ShowLevel();
    void OnHeaderClicked(int section);
    // The window's chart, titled for the growth when it shows the growth.
    void RefreshChart();
    void ShowFolder(const QString& relative);
    void AddChangesTab();
    void RemoveChangesTab();
    void PlacePage();
    void UpdateActions();
    // The folder on screen, when its snapshot is the last one recorded.
    std::optional<std::string> SnapshotOnScreen() const;
    // Keeps `file` as the baseline (a link, or a copy, beside nothing the history trims).
    void KeepBaseline(const std::string& file);
    // The changes again after the report changed: against the baseline for a new snapshot, the
    // items a Delete took made removed, or the saved report's rows against the report's.
    void Recompute();
    void RecomputeFromSnapshot(const std::string& level, const std::string& newer);
    void FollowDelete(const std::string& level);
    void CompareLoadedReport(const std::string& level);
    void RememberLevelEntries(const std::string& newer);

    frmMain& m_window;
    quillet::ReportViewWidget& m_report;
    std::shared_ptr<quillet::ChangeColumn> m_column;
    ChangesPage* m_page = nullptr;
    SnapshotChooser m_chooseSnapshot;
    ReportChooser m_chooseReport;

    bool m_on = false;
    bool m_oneLevel = false;  // a saved report: only the folder it holds
    bool m_chartGrowth = false;
    bool m_readable = false;
    bool m_growthFirst = false;  // the next click on "Change" sorts the largest growth first
    int m_tab = -1;
    std::string m_root;
    std::vector<quillet::PathChange> m_changes;
    QString m_against;  // what the comparison is with, for the page's caption
    QString m_refusal;
    std::unique_ptr<QTemporaryDir> m_keep;  // holds the baseline's link
    std::string m_baseline;                 // the older snapshot, "" for a saved report
    std::string m_compared;                 // the newer snapshot the changes are of
    // The entries of the folder on screen in m_compared (name, kind and size), for a Delete.
    struct LevelEntry {
        quillet::EntryKind kind = quillet::EntryKind::File;
        std::uint64_t size = 0;
    };
    std::map<std::string, LevelEntry> m_levelEntries;
    std::unique_ptr<quillet::ReportView> m_savedReport;  // a saved report compared with
};

}  // namespace analyst
