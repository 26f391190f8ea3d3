// The scan's progress in the status bar (see ScanProgressDisplay.h).
#include "analyst/ScanProgressDisplay.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStatusBar>

#include "reportview/core/ScanProgress.h"
#include "reportview/widget/ReportViewWidget.h"

#include <algorithm>

namespace analyst {

// The report widget's signals drive the display: a scan's start and end switch the timer, and
// deletions change the finished text. The label and the bar are children of the status bar, which
// deletes them.
ScanProgressDisplay::ScanProgressDisplay(QStatusBar* statusBar, int position,
                                         quillet::ReportViewWidget* report,
                                         const quillet::ScanProgress& progress, QObject* parent)
    : QObject(parent), m_progress(progress), m_statusBar(statusBar) {
    m_label = new QLabel(statusBar);
    m_label->setObjectName(QStringLiteral("sbProgress"));
    m_label->hide();
    m_bar = new QProgressBar(statusBar);
    m_bar->setObjectName(QStringLiteral("pbScan"));
    m_bar->setRange(0, 0);  // no end known: the bar only says the scan is working
    m_bar->setTextVisible(false);
    m_bar->setMaximumWidth(m_bar->fontMetrics().averageCharWidth() * 16);
    m_bar->hide();
    statusBar->insertWidget(position, m_label);
    statusBar->insertWidget(position + 1, m_bar);

    m_timer = new QTimer(this);
    m_timer->setInterval(kRefreshMilliseconds);
    connect(m_timer, &QTimer::timeout, this, [this] { Refresh(); });
    connect(report, &quillet::ReportViewWidget::scanStarted, this, [this] { ScanStarted(); });
    connect(report, &quillet::ReportViewWidget::scanEnded, this, [this] { ScanEnded(); });
    statusBar->installEventFilter(this);
    connect(report, &quillet::ReportViewWidget::rowsDeleted, this,
            [this](int count) { RowsDeleted(count); });
}

// Only watches: the event still reaches the status bar. A LayoutRequest comes when a child's size
// needs change, so a longer text elsewhere in the bar is noticed without a resize.
bool ScanProgressDisplay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_statusBar &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest)) {
        FitIntoStatusBar();
    }
    return QObject::eventFilter(watched, event);
}

void ScanProgressDisplay::FitIntoStatusBar() {
    if (!m_shown) {
        return;
    }
    // What the other texts of the bar need whole, with the layout's gaps and the size grip.
    const QLayout* layout = m_statusBar->layout();
    const int gap = layout ? std::max(6, layout->spacing()) : 6;
    // With a gap of 6, a label 200 wide needs 200 + 12 + 20 = 232; another visible label 100 wide
    // raises that to 338, and a narrower status bar hides the progress text.
    int needed = m_label->sizeHint().width() + 2 * gap + 20;
    for (QWidget* other : m_statusBar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other != m_label && other->isVisibleTo(m_statusBar) &&
            qobject_cast<QLabel*>(other) != nullptr) {
            needed += other->minimumSizeHint().width() + gap;
        }
        if (other == m_bar && m_bar->isVisibleTo(m_statusBar)) {
            needed += m_bar->sizeHint().width() + gap;
        }
    }
    const bool room = needed <= m_statusBar->width();
    // Showing or hiding the label can bring another LayoutRequest and so another call. The label's
    // width is counted whether it is visible or not, so the second pass reaches the same answer
    // and the label does not flicker.
    if (m_label->isVisibleTo(m_statusBar) != room) {
        m_label->setVisible(room);
    }
    // The hidden text stays readable as the status bar's tooltip.
    m_statusBar->setToolTip(room ? QString() : m_label->text());
}

// Ignored while a scan runs or after Clear. Deletions add up until the next scan starts: 2 items
// and then 1 give "before 3 items were deleted". The text is built anew each time, so the notes do
// not pile up.
void ScanProgressDisplay::RowsDeleted(int count) {
    if (m_timer->isActive() || !m_shown) {
        return;
    }
    // The counts are the scan's: they say that they are from before the Delete.
    m_deleted += count;
    m_label->setText(QString::fromStdString(quillet::FinishedText(m_progress.Read())) +
                     (m_deleted == 1
                          ? QStringLiteral(" (before 1 item was deleted)")
                          : QStringLiteral(" (before %1 items were deleted)").arg(m_deleted)));
    FitIntoStatusBar();
}

void ScanProgressDisplay::ScanStarted() {
    m_deleted = 0;
    // Fills the label before it is shown, as the first timer tick comes only after a full
    // interval.
    Refresh();
    m_shown = true;
    m_label->show();
    m_bar->show();
    m_timer->start();
    FitIntoStatusBar();
}

void ScanProgressDisplay::Refresh() {
    m_label->setText(QString::fromStdString(quillet::ProgressText(m_progress.Read())));
}

void ScanProgressDisplay::ScanEnded() {
    // Stopped first, so that no later tick replaces the finished text with progress text; it also
    // lets RowsDeleted act.
    m_timer->stop();
    m_bar->hide();
    m_label->setText(QString::fromStdString(quillet::FinishedText(m_progress.Read())));
    m_shown = true;
    m_label->show();
    FitIntoStatusBar();
}

void ScanProgressDisplay::Clear() {
    // With this off, layout events caused by the hiding below leave the label and the tooltip
    // alone.
    m_shown = false;
    m_statusBar->setToolTip(QString());
    m_timer->stop();
    m_bar->hide();
    m_label->clear();
    m_label->hide();
}

}  // namespace analyst
