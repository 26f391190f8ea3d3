#pragma once
// The scan's progress in the main window's status bar, beside the status text: while a scan runs,
// the folders and files seen so far, the bytes counted and the time since it began
// ("1,234 folders, 56,789 files, 4.67 GiB counted, 0:12 elapsed"), refreshed a few times a second,
// with a progress bar that says it is working (a scan cannot know its end in advance); once it
// has ended, what it did and how long it took. The counts are the report control's own
// (ReportView::Progress()): nothing is walked again for them. After a Delete they say they are
// from before it (the folder table and the shares count what remains).
//
// The scan runs on the report control's scan thread while the user-interface thread waits for it
// and processes its events every ~20 ms (the DoEventsNow hook), so the refresh timer fires during
// the scan; the counts it reads are atomics.
//
// The window owns it (a QObject child); its label and bar belong to the status bar.

#include <QtCore/QObject>

class QLabel;
class QProgressBar;
class QStatusBar;
class QTimer;

namespace quillet {
class ReportViewWidget;
class ScanProgress;
}  // namespace quillet

namespace analyst {

class ScanProgressDisplay : public QObject {
    Q_OBJECT
  public:
    // Shows the scans of `report` in `statusBar`, after its first `position` widgets.
    ScanProgressDisplay(QStatusBar* statusBar, int position, quillet::ReportViewWidget* report,
                        const quillet::ScanProgress& progress, QObject* parent);

    // How often the counts are refreshed while a scan runs.
    static constexpr int kRefreshMilliseconds = 250;

    // Hides what the last scan did: its report is gone (File > Close).
    void Clear();

    QLabel* Label() const noexcept { return m_label; }
    QProgressBar* Bar() const noexcept { return m_bar; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The counts give way when the status bar is too narrow for them beside the status text and
    // the clock (a window of 800 pixels): the label is hidden, its text the bar's tooltip, rather
    // than run into its neighbours.
    void FitIntoStatusBar();
    void ScanStarted();
    void Refresh();
    void ScanEnded();
    // After a Delete: what the scan did, marked as from before the Delete.
    void RowsDeleted(int count);

    const quillet::ScanProgress& m_progress;
    QLabel* m_label = nullptr;
    QProgressBar* m_bar = nullptr;
    QTimer* m_timer = nullptr;
    QStatusBar* m_statusBar = nullptr;
    bool m_shown = false;  // the label has something to show (it may still give way)
    int m_deleted = 0;     // rows deleted since the scan ended
};

}  // namespace analyst
