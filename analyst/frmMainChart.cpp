// The "Graph" page: the report as a pie chart, one slice per report row (value: the row's size in
// KB, label: its name), and a click on a folder's slice that drills the report down into it.
//
// A chart of more than 100 slices is neither readable nor quick to draw, so a longer report shows
// its 99 largest rows (in the report's order) and one slice for the rest.

#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <QtGui/QCursor>
#include <QtWidgets/QToolTip>

#include <algorithm>
#include <numeric>

#include "analyst/frmMain.h"
#include "platform/Formats.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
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

}  // namespace

void frmMain::InitChart() {
    m_chart = new QChart();
    m_chart->setTitle(QString());
    m_chart->legend()->hide();
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chartSeries = new QPieSeries(m_chart);
    m_chart->addSeries(m_chartSeries);
    chtGraph->setChart(m_chart);  // the view owns the chart
    connect(m_chartSeries, &QPieSeries::clicked, this,
            [this](QPieSlice* slice) { OnSliceClicked(slice); });
    connect(m_chartSeries, &QPieSeries::hovered, this, [this](QPieSlice* slice, bool state) {
        if (state && slice) {
            slice->setExploded(true);
            QToolTip::showText(
                QCursor::pos(),
                QStringLiteral("%1\n%2 KB")
                    .arg(slice->label(),
                         QString::fromStdString(platform::FormatNumber(slice->value(), "###,##0"))),
                chtGraph);
        } else if (slice) {
            slice->setExploded(false);
            QToolTip::hideText();
        }
    });
    chtGraph->hide();
}

void frmMain::CreateChart() {
    chtGraph->show();
    m_chartSeries->clear();
    m_chartRows.clear();
    m_chart->setTitle(QString());
}

void frmMain::RefreshChart() {
    m_chartSeries->clear();
    m_chartRows.clear();
    const quillet::ReportTable& list = Report().ReportList();
    const std::size_t rows = list.RowCount();
    std::vector<double> values(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        values[row] = SizeCellValue(list.Cell(row, quillet::kSizeColumn));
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
        slices.push_back(slice);
        m_chartRows.push_back(static_cast<int>(row));
    }
    if (restCount > 0) {
        auto* slice = new QPieSlice(QStringLiteral("Other (%1 items)").arg(restCount), rest);
        slice->setLabelVisible(total > 0 && rest / total >= kLabelShare);
        slice->setColor(QColor(0xa0, 0xa0, 0xa0));
        slices.push_back(slice);
        m_chartRows.push_back(-1);
    }
    m_chartSeries->append(slices);
    m_chart->setTitle(QStringLiteral("Scan of: ") + SelectedFolderPath());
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
    RefreshChart();
    SelectTab(3);
}
