// The "Graph" page: the report as a pie chart, one slice per report row (value: the row's size in
// KB, label: its name), and a click on a folder's slice that drills the report down into it. Slices
// large enough carry their label; the legend beside the chart names every slice with its colour
// and size, so the small ones can be told apart too.
//
// A chart of more than 100 slices is neither readable nor quick to draw, so a longer report shows
// its 99 largest rows (in the report's order) and one slice for the rest.

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtGui/QCursor>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QGraphicsSimpleTextItem>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <numeric>

#include "analyst/ChartPalette.h"
#include "analyst/frmMain.h"
#include "platform/Formats.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/SizeDisplay.h"
#include "reportview/widget/ReportViewWidget.h"

namespace {

constexpr int kMaxSlices = 100;
// Slices smaller than this share of the whole show their label only when pointed at.
constexpr double kLabelShare = 0.02;

// The value of a "Size" cell ("1,024 KB"): the number before its last three characters.
double SizeCellValue(std::string_view cell) {
    if (cell.size() < 3) {
        return 0;
    }
    cell.remove_suffix(3);
    return platform::ParseNumber(cell).value_or(0);
}

// A slice's size as the report shows it: KB, or readable units when the report shows those.
QString SliceSize(double kilobytes, bool readable) {
    if (readable) {
        return QString::fromStdString(quillet::ReadableSize(kilobytes * 1024, 1));
    }
    return QString::fromStdString(platform::FormatNumber(kilobytes, "###,##0")) +
           QStringLiteral(" KB");
}

// A slice's share of the whole chart ("12.3%"); "" for an empty chart.
QString SliceShare(double value, double total) {
    if (total <= 0) {
        return {};
    }
    return QString::fromStdString(platform::FormatNumber(value / total, "0.0%"));
}

}  // namespace

QString frmMain::SliceToolTip(const QPieSlice* slice) {
    const double total = m_chartSeries ? m_chartSeries->sum() : 0;
    const bool readable = ReportView1 && m_reportWidget->ReadableSizes();
    QString text = slice->label() + QLatin1Char('\n') + SliceSize(slice->value(), readable);
    if (const QString share = SliceShare(slice->value(), total); !share.isEmpty()) {
        text += QStringLiteral("\n") + share + QStringLiteral(" of ") +
                QString(ChartTitle()).remove(0, QStringLiteral("Scan of: ").size());
    }
    return text;
}

void frmMain::InitChart() {
    m_chart = new QChart();
    m_chart->setTitle(QString());
    m_chart->legend()->hide();  // the legend beside the chart (lstLegend) names every slice
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chartSeries = new QPieSeries(m_chart);
    // Short label arms; the pie's size follows the room its labels need (FitChartLabels).
    m_chart->addSeries(m_chartSeries);
    // The view owns the chart it shows, but lets go of the one it made for itself without
    // freeing it: that one is freed here.
    QChart* previous = chtGraph->chart();
    chtGraph->setChart(m_chart);
    if (previous != m_chart) {
        delete previous;
    }
    connect(m_chartSeries, &QPieSeries::clicked, this,
            [this](QPieSlice* slice) { OnSliceClicked(slice); });
    connect(m_chartSeries, &QPieSeries::hovered, this, [this](QPieSlice* slice, bool state) {
        if (state && slice) {
            slice->setExploded(true);
            QToolTip::showText(QCursor::pos(), SliceToolTip(slice), chtGraph);
        } else if (slice) {
            slice->setExploded(false);
            QToolTip::hideText();
        }
    });
    // The shares inside the slices follow the pie wherever the chart lays it out.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { PlaceShareLabels(); });
    // A chart without slices says why rather than stand empty and white.
    m_chartEmptyLabel = new QGraphicsSimpleTextItem(m_chart);
    m_chartEmptyLabel->setZValue(10);
    m_chartEmptyLabel->hide();
    m_szChartEmptyText = QStringLiteral("No data");
    chtGraph->hide();
}

QString frmMain::ChartEmptyText() const {
    return m_chartEmptyLabel && m_chartEmptyLabel->isVisible() ? m_chartEmptyLabel->text()
                                                               : QString();
}

void frmMain::CreateChart() {
    chtGraph->show();
    m_chartSeries->clear();
    m_chartRows.clear();
    m_chart->setTitle(QString());
    lstLegend->clear();
    lstLegend->hide();
    m_szChartEmptyText = QStringLiteral("No data");
    PlaceShareLabels();
}

QString frmMain::ChartTitle() {
    const std::string& shown = Report().CurrentPath();
    return QStringLiteral("Scan of: ") +
           (shown.empty() ? SelectedFolderPath() : QString::fromStdString(shown));
}

void frmMain::RefreshChart() {
    m_chartSeries->clear();
    m_chartRows.clear();
    const quillet::ReportTable& list = Report().ReportList();
    const std::size_t rows = list.RowCount();
    std::vector<double> values(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const std::optional<double> instead = m_chartValue ? m_chartValue(row) : std::nullopt;
        values[row] = instead ? *instead : SizeCellValue(list.Cell(row, quillet::kSizeColumn));
    }
    // A value below zero (a shrink) is said in the legend; its slice has no size.
    const std::vector<double> signedValues = values;
    for (double& value : values) {
        value = std::max(0.0, value);
    }
    // The rows that get a slice of their own: all of them, or the 99 largest.
    std::vector<bool> own(rows, true);
    double rest = 0;
    std::size_t restCount = 0;
    if (rows > static_cast<std::size_t>(kMaxSlices)) {
        std::vector<std::uint32_t> order(rows);
        std::iota(order.begin(), order.end(), 0u);
        const auto largest = order.begin() + (kMaxSlices - 1);
        std::nth_element(order.begin(), largest, order.end(),
                         [&](std::uint32_t a, std::uint32_t b) {
                             return values[a] != values[b] ? values[a] > values[b] : a < b;
                         });
        std::fill(own.begin(), own.end(), false);
        for (auto it = order.begin(); it != largest; ++it) {
            own[*it] = true;
        }
        for (std::size_t row = 0; row < rows; ++row) {
            if (!own[row]) {
                rest += values[row];
                ++restCount;
            }
        }
    }
    double total = std::accumulate(values.begin(), values.end(), 0.0);
    QList<QPieSlice*> slices;
    for (std::size_t row = 0; row < rows; ++row) {
        if (!own[row]) {
            continue;
        }
        const std::string_view name = list.Text(row);
        auto* slice = new QPieSlice(
            QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())), values[row]);
        slice->setLabelVisible(total > 0 && values[row] / total >= kLabelShare);
        slice->setLabelArmLengthFactor(0.08);
        slices.push_back(slice);
        m_chartRows.push_back(static_cast<int>(row));
    }
    if (restCount > 0) {
        auto* slice = new QPieSlice(QStringLiteral("Other (%1 items)").arg(restCount), rest);
        slice->setLabelVisible(total > 0 && rest / total >= kLabelShare);
        slice->setLabelArmLengthFactor(0.08);
        slices.push_back(slice);
        m_chartRows.push_back(-1);
    }
    // Colours in pie order: neighbours (the last and the first too) never alike, none pale.
    const std::vector<QColor> colours =
        analyst::SliceColors(static_cast<std::size_t>(slices.size()), restCount > 0);
    for (qsizetype i = 0; i < slices.size(); ++i) {
        slices[i]->setColor(colours[static_cast<std::size_t>(i)]);
        slices[i]->setBorderColor(Qt::white);
    }
    m_chartSeries->append(slices);
    // The title names the folder the report shows (after a drill-down or Go Up, not the one the
    // tree had selected).
    m_chart->setTitle(ChartTitle());
    // The legend: every slice in its colour, as wide as its longest entry needs (up to 0.4 of
    // the page; beyond that it scrolls sideways).
    lstLegend->clear();
    const int swatch = std::max(8, lstLegend->fontMetrics().height() - 4);
    const QList<QPieSlice*> shown = m_chartSeries->slices();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        QPieSlice* slice = shown[i];
        QPixmap colour(swatch, swatch);
        colour.fill(slice->brush().color());
        const int row = ChartRowOfSlice(static_cast<int>(i));
        const double value = row >= 0 ? signedValues[static_cast<std::size_t>(row)] : 0;
        QString text;
        if (value < 0) {
            text = QStringLiteral("%1 (shrunk by %2)")
                       .arg(slice->label(), SliceSize(-value, m_reportWidget->ReadableSizes()));
        } else {
            const QString share = SliceShare(slice->value(), total);
            text =
                QStringLiteral("%1 (%2%3)")
                    .arg(slice->label(), SliceSize(slice->value(), m_reportWidget->ReadableSizes()),
                         share.isEmpty() ? QString() : QStringLiteral(", ") + share);
        }
        auto* entry = new QListWidgetItem(QIcon(colour), text, lstLegend);
        entry->setToolTip(value < 0 ? text : SliceToolTip(slice));
    }
    const int widest = lstLegend->sizeHintForColumn(0) + 2 * lstLegend->frameWidth() +
                       lstLegend->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    lstLegend->setFixedWidth(std::clamp(widest, 60, std::max(60, frTabs[3]->width() * 2 / 5)));
    lstLegend->setVisible(!slices.isEmpty() && !chtGraph->isHidden());
    FitChartLabels();
}

void frmMain::FitChartLabels() {
    // The pie is made smaller (down to half the chart) until the widest label beside it shows
    // whole; a label that still has no room is left to the legend rather than cut.
    // "labelled": the slices large enough for a label (kLabelShare), marked at their first fit.
    if (!m_chartSeries) {
        return;  // a resize before the chart is made
    }
    const QList<QPieSlice*> slices = m_chartSeries->slices();
    if (slices.isEmpty()) {
        PlaceShareLabels();  // the text of an empty chart
        return;
    }
    const QFontMetricsF metrics(slices.front()->labelFont());
    const double width = std::max(1, chtGraph->width() - 40);
    const double height = std::max(1.0, chtGraph->height() - 40 - 2 * metrics.height());
    const double shorter = std::min(width, height);
    double widest = 0;
    for (QPieSlice* slice : slices) {
        if (slice->property("labelled").isValid() ? slice->property("labelled").toBool()
                                                  : slice->isLabelVisible()) {
            slice->setProperty("labelled", true);
            widest = std::max(widest, metrics.horizontalAdvance(slice->label()));
        }
    }
    constexpr double kArm = 1.08;  // the radius and the label arm (setLabelArmLengthFactor)
    const double radius =
        std::clamp((width / 2 - widest - 8) / kArm, 0.25 * shorter, 0.35 * shorter);
    m_chartSeries->setPieSize(2 * radius / shorter);
    const double room = width / 2 - radius * kArm - 8;
    for (QPieSlice* slice : slices) {
        if (slice->property("labelled").toBool()) {
            slice->setLabelVisible(metrics.horizontalAdvance(slice->label()) <= room);
        }
    }
    PlaceShareLabels();
}

void frmMain::PlaceShareLabels() {
    // Each slice's share written inside it, half-way out, where the text fits within the slice;
    // thin slices have theirs in the tooltip and the legend.
    for (QGraphicsSimpleTextItem* label : m_shareLabels) {
        delete label;
    }
    m_shareLabels.clear();
    if (!m_chartSeries || !m_chart || chtGraph->isHidden()) {
        return;
    }
    const QList<QPieSlice*> slices = m_chartSeries->slices();
    const double total = m_chartSeries->sum();
    const QRectF area = m_chart->plotArea();
    if (m_chartEmptyLabel) {
        // Nothing to draw: say so in the middle of the chart.
        m_chartEmptyLabel->setVisible(total <= 0);
        if (total <= 0) {
            m_chartEmptyLabel->setText(m_szChartEmptyText);
            const QRectF box = m_chartEmptyLabel->boundingRect();
            const QRectF whole = area.isEmpty() ? m_chart->rect() : area;
            m_chartEmptyLabel->setPos(whole.center() - box.center());
        }
    }
    if (slices.isEmpty() || total <= 0 || area.isEmpty()) {
        return;
    }
    const QPointF centre(area.left() + area.width() * m_chartSeries->horizontalPosition(),
                         area.top() + area.height() * m_chartSeries->verticalPosition());
    const double radius = std::min(area.width(), area.height()) * m_chartSeries->pieSize() / 2;
    constexpr double kPi = 3.14159265358979323846;
    for (QPieSlice* slice : slices) {
        const QString share = SliceShare(slice->value(), total);
        auto* label = new QGraphicsSimpleTextItem(share, m_chart);
        const QRectF box = label->boundingRect();
        const double middle = (slice->startAngle() + slice->angleSpan() / 2) * kPi / 180;
        const double distance = radius * 0.62;
        // The arc of the slice at that distance, and its depth, must hold the text.
        const double arc = slice->angleSpan() * kPi / 180 * distance;
        const bool fits = slice->angleSpan() >= 359.9
                              ? box.width() < radius
                              : arc >= box.width() + 6 && arc >= box.height() + 4 &&
                                    radius * 0.76 >= box.width() / 2 + 4;
        if (!fits) {
            delete label;
            continue;
        }
        label->setBrush(analyst::TextColourOn(slice->color()));
        // Angles run clockwise from twelve o'clock.
        const QPointF at(centre.x() + distance * std::sin(middle),
                         centre.y() - distance * std::cos(middle));
        label->setPos(at - box.center());
        label->setZValue(10);
        label->setAcceptHoverEvents(false);
        label->setAcceptedMouseButtons(Qt::NoButton);
        m_shareLabels.push_back(label);
    }
}

int frmMain::ChartRowOfSlice(int slice) const {
    if (slice < 0 || slice >= static_cast<int>(m_chartRows.size())) {
        return -1;
    }
    return m_chartRows[static_cast<std::size_t>(slice)];
}

void frmMain::OnSliceClicked(QPieSlice* slice) {
    const int index = static_cast<int>(m_chartSeries->slices().indexOf(slice));
    const int row = ChartRowOfSlice(index);
    if (row < 0) {
        return;  // the slice of the remaining rows stands for no one folder
    }
    OnChartPointClick(0, row);
}

void frmMain::OnChartPointClick(int series, int point) {
    if (series < 0 || point < 0) {
        return;
    }
    quillet::ReportView& report = Report();
    if (report.IsScanning()) {
        return;
    }
    const quillet::ReportTable& list = report.ReportList();
    if (static_cast<std::size_t>(point) >= list.RowCount()) {
        return;
    }
    if (list.Cell(static_cast<std::size_t>(point), quillet::kTypeColumn) != "File Folder") {
        return;
    }
    const std::string name(list.Text(static_cast<std::size_t>(point)));
    SelectTab(2);
    ReportControl().DrillDown(QString::fromStdString(name));
    RefreshChart();  // a refused drill-down leaves the report, and so the chart, as it was
    SelectTab(3);
}
