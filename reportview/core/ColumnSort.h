#pragma once
// The report table's column sort: what a click on a column header of the report table does.
//
// Each click builds a sort key per row from the clicked column's cell (numbers padded so they
// order by value, dates written as "yyyymmddHHMMSS", other texts as they stand), reverses the
// table's one sort direction, and orders the rows by the keys, comparing texts without regard to
// case and keeping the order of rows with equal keys. The keys live only during the click: the
// table's sort-key column is empty in every row afterwards. The caller owns the table; nothing is
// kept between calls.

#include <string>
#include <string_view>

#include "reportview/core/ReportTable.h"
#include "reportview/core/quillet_export.h"

namespace quillet {

// Sorts `table` for a click on report column `column`, numbered 1 (Name) to 14 (Attributes); the
// table's last column is its sort-key column. A table with at most one row is left as it is,
// direction included. The table's SortKey() records the column the rows were ordered by: the
// sort-key column, or the clicked column itself when the last row's key is empty or blank.
// A column outside 1..ColumnCount()-1 raises error 5 and changes nothing.
QUILLET_EXPORT void SortByColumn(ReportTable& table, int column);

// Places the rows of `table` by its sort settings, as rows added to a sorted list are placed:
// when Sorted() is on and the settings were chosen (SortChosen()), by the cells of column SortKey()
// (or, after a column click that ordered the rows by sort keys, by the keys of the clicked column,
// KeySource()) in Order(). Texts are compared without regard to the case of ASCII letters, texts
// that differ only in case by their bytes, and equal texts keep their present order. Any other
// table stays as it is.
QUILLET_EXPORT void PlaceRows(ReportTable& table);

// The sort key of `cell` in report column `column` (1..14), as SortByColumn compares it before
// case is set aside: "000000" for Name, Alt Name and Type; "000000000000.0000000000" for the
// counts and, without their " KB", the sizes; "000000.000000" for "% of Folder" without its "%";
// "yyyymmddHHMMSS" for the dates; Parent and Attributes as they stand. A cell that does not read
// as a number (or date) is its own key; a sized cell shorter than its suffix has the empty key.
QUILLET_EXPORT std::string ColumnSortKey(int column, std::string_view cell);

}  // namespace quillet
