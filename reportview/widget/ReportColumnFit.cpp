#include "reportview/widget/ReportColumnFit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportTable.h"
#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

namespace {

// Distinct texts measured per column at most.
constexpr std::size_t kMeasuredCells = 4096;

// The style's margin on each side of a cell's text (and of its icon).
int TextMargin(const QTableView& view) {
    return view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
}

// What the icon of the first column takes from the cell.
int IconSpace(const QTableView& view, std::size_t column) {
    return column == 0 ? view.iconSize().width() + 2 * TextMargin(view) : 0;
}

}  // namespace

int CellTextWidth(const QTableView& view, std::size_t column, int width) {
    // The grid line takes a pixel of each cell.
    return width - 2 * TextMargin(view) - IconSpace(view, column) - 1;
}

int WidestCellWidth(const QTableView& view, const ReportTable& table, std::size_t column) {
    const std::size_t rows = table.PublishedRowCount();
    if (rows == 0 || column >= table.ColumnCount()) {
        return 0;
    }
    std::size_t longest = 0;
    for (std::size_t row = 0; row < rows; ++row) {
        longest = std::max(longest, table.Cell(row, column).size());
    }
    // The cells of the longest length first (for numbers, the widest), then the others, since a
    // short cell of wide letters ("11-STDLIB File") may outweigh a longer one. Each distinct
    // text is measured once, up to a bound that keeps a report of a million rows quick.
    const QFontMetrics metrics(view.font());
    std::unordered_set<std::string_view> measured;
    int widest = 0;
    for (const bool longestOnly : {true, false}) {
        for (std::size_t row = 0; row < rows && measured.size() < kMeasuredCells; ++row) {
            const std::string_view cell = table.Cell(row, column);
            if ((longestOnly && cell.size() != longest) || !measured.insert(cell).second) {
                continue;
            }
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromUtf8(
                                          cell.data(), static_cast<qsizetype>(cell.size()))));
        }
    }
    // A few pixels more than measured: text is laid out with fractional advances, which may add
    // up to a little more than the font metrics' whole pixels.
    constexpr int kLayoutSlack = 4;
    return widest + 2 * TextMargin(view) + IconSpace(view, column) + 1 + kLayoutSlack;
}

// --- the control's columns and panel, fitted to their cells ---

void ReportViewWidget::FitColumnsToCells() {
    const ReportTable& table = m_core->ReportList();
    m_fittedWidths.assign(table.ColumnCount(), 0);
    // Names and paths fit within reason: at most 0.4 of the view's width; every other cell whole.
    // What is reasonable: 0.4 of the table's width, and never less than a name of 32 average
    // letters (the table scrolls sideways in a small window).
    const QTableView& files = *lvFiles();
    const int reasonable =
        std::max(static_cast<int>(files.viewport()->width() * 0.4),
                 32 * files.fontMetrics().averageCharWidth() + files.iconSize().width() + 16);
    for (std::size_t c = 0; c < m_fittedWidths.size(); ++c) {
        int fitted = WidestCellWidth(*lvFiles(), table, c);
        if (c == 0 || c == kAltNameColumn || c == kParentColumn) {
            fitted = std::min(fitted, std::max(reasonable, 0));
        }
        m_fittedWidths[c] = fitted;
    }
}

int ReportViewWidget::PairTableWidth(const QTableView* view, const ReportTable& table) const {
    if (table.ColumnCount() < 2) {
        return 0;
    }
    const int label =
        std::max(WidestCellWidth(*view, table, 0), TwipsToPixels(table.Column(0).width));
    // Room for the vertical scroll bar as well: the panel's tables are often too low for all rows.
    return label + WidestCellWidth(*view, table, 1) + 2 * view->frameWidth() + 2 +
           view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
}

int ReportViewWidget::PairTableHeight(const QTableView* view, const ReportTable& table) const {
    // The rows at their fixed height, the frame, and a horizontal scroll bar should a value be
    // wider than the panel can become.
    return static_cast<int>(table.RowCount()) * view->verticalHeader()->defaultSectionSize() +
           2 * view->frameWidth() + 2 +
           view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
}

void ReportViewWidget::FitPairTable(QTableView* view, const ReportTable& table) {
    if (table.ColumnCount() < 2 || view->model()->columnCount() < 2) {
        return;
    }
    m_applyingWidths = true;
    // The labels keep at least their width and are never cut; the values take the rest of the
    // table's width, or what their widest cell needs when that is more (the table scrolls).
    const int label =
        std::max(WidestCellWidth(*view, table, 0), TwipsToPixels(table.Column(0).width));
    if (!view->isColumnHidden(0)) {
        view->setColumnWidth(0, label);
    }
    // The width the rows get: the vertical scroll bar that rows too many for the table's height
    // bring takes its part too, even before it shows.
    int available = view->viewport()->width();
    if (!view->verticalScrollBar()->isVisible() &&
        view->verticalHeader()->length() > view->viewport()->height()) {
        available -= view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    }
    const int rest = available - (view->isColumnHidden(0) ? 0 : label);
    view->setColumnWidth(1, std::max(WidestCellWidth(*view, table, 1), rest));
    m_applyingWidths = false;
}

}  // namespace quillet
