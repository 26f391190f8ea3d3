#pragma once
// How wide a column of the control's tables must be so that no cell in it is cut off: a number
// is never shown with an ellipsis. Measured with the view's font and the style's cell margins, on
// the distinct texts of a column, the longest first (a bounded number, so a report of a million
// rows stays quick).
// ReportColumnFit.cpp also holds the control's members that apply these widths
// (ReportViewWidget::FitColumnsToCells, PairTableWidth, FitPairTable).

#include <cstddef>

class QTableView;

namespace quillet {

class ReportTable;

// The pixels column `column` of `view` needs to show each of its cells in `table` whole: the
// widest text plus the style's text margins, and in the first column the row icon beside it.
// 0 for a table without rows.
int WidestCellWidth(const QTableView& view, const ReportTable& table, std::size_t column);

// The pixels the text area of a cell of `column` in `view` has, for a column `width` wide.
int CellTextWidth(const QTableView& view, std::size_t column, int width);

}  // namespace quillet
