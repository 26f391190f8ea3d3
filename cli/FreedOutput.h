#pragma once
// dunmere-scan --freed PATH: the size, the size on disk and what deleting PATH would free, measured
// for that item alone (platform/FreedSpace.h). Text aligns the labels and gives exact bytes with
// readable units, a bound's "at least" / "at most" / "about" and its reasons on the next line; tsv
// gives label<TAB>bytes lines for scripts, the "Freed if deleted" line with two more fields: the
// bound ("exact", "at least", "at most", "about") and the reasons joined with "; ".

#include <functional>
#include <ostream>

#include "cli/ScanOptions.h"
#include "platform/FreedSpace.h"

namespace dunmere::cli {

void PrintFreedSpace(std::ostream& out, const platform::FreedSpace& space, OutputFormat format);

// Measures options.freedPath and prints it to `out`; warnings and errors go to `err`. The exit
// status: 0 when measured, 1 when PATH could not be measured (the error is printed) or folders
// below it could not be read (they count as empty and are named), 130 when `cancelled` said so
// (no figures are printed then).
int RunFreed(const ScanOptions& options, std::ostream& out, std::ostream& err,
             const std::function<bool()>& cancelled);

}  // namespace dunmere::cli
