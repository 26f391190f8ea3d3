// The scan's progress in the status bar (see ScanProgressDisplay.h).
#include "analyst/ScanProgressDisplay.h"

#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStatusBar>

#include "reportview/core/ScanProgress.h"
#include "reportview/widget/ReportViewWidget.h"

namespace analyst {

ScanProgressDisplay::ScanProgressDisplay(QStatusBar* statusBar, int position,
                                         quillet::ReportViewWidget* report,
                                         const quillet::ScanProgress& progress, QObject* parent)
    : QObject(parent), m_progress(progress) {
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
}

void ScanProgressDisplay::ScanStarted() {
    Refresh();
    m_label->show();
    m_bar->show();
    m_timer->start();
}

void ScanProgressDisplay::Refresh() {
    m_label->setText(QString::fromStdString(quillet::ProgressText(m_progress.Read())));
}

void ScanProgressDisplay::ScanEnded() {
    m_timer->stop();
    m_bar->hide();
    m_label->setText(QString::fromStdString(quillet::FinishedText(m_progress.Read())));
    m_label->show();
}

void ScanProgressDisplay::Clear() {
    m_timer->stop();
    m_bar->hide();
    m_label->clear();
    m_label->hide();
}

}  // namespace analyst
