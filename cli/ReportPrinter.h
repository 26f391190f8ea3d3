#pragma once
// Prints the report control's three tables and its status: as tab-separated sections for scripts
// (cells exactly as the tables hold them), or aligned for people.

#include <ostream>

#include "reportview/core/ReportView.h"

namespace dunmere::cli {

void PrintTsv(std::ostream& out, const quillet::ReportView& view);
void PrintText(std::ostream& out, const quillet::ReportView& view);

}  // namespace dunmere::cli
