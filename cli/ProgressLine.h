#pragma once
// dunmere-scan's progress line on a terminal: the scan's counters (folders, files, bytes counted,
// time so far) and the control's status text, fitted to the terminal's width. The counters come
// first and are never cut; the status text (the folder being read) gives up its beginning.
#include <cstddef>
#include <string>

#include "reportview/core/ScanProgress.h"

namespace dunmere::cli {

std::string ProgressLine(const quillet::ScanProgressSnapshot& progress, const std::string& status,
                         std::size_t width);

}  // namespace dunmere::cli
