#pragma once
// What a row of the report table stands for, decided here once for every reader: whether it is a
// folder row (DrillDown and the widget's double-click tell folders from files by it) and the full
// path of the file or folder it names (the core's Delete and the widget's Open and Properties act
// on it). Rows of a loaded report come from outside, so the path is refused when the name could
// reach another file.

#include <cstddef>
#include <string>

#include "reportview/core/ReportTable.h"
#include "reportview/core/quillet_export.h"

namespace quillet {

// Whether row `row` of the report table is a folder row: its Type cell reads "File Folder". A
// table without a Type column has none.
QUILLET_EXPORT bool IsFolderRow(const ReportTable& table, std::size_t row);

// The full path of the item row `row` names: its Parent cell and its Name joined with one
// separator. "" when the name cannot only name an entry of a folder (empty, "." or "..", or one
// holding a separator; see platform::IsSingleComponent): no file action reaches a file through it.
QUILLET_EXPORT std::string RowFullPath(const ReportTable& table, std::size_t row);

}  // namespace quillet
