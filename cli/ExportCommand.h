#pragma once
// --export FILE: the everything scan's tree written while it is walked (reportview/core/
// TreeExport.h), to a temporary file beside FILE that replaces FILE only once the scan has
// completed with every folder walked whole. A scan that fails or is cancelled, or an export that
// cannot be written, leaves FILE as it was and no temporary file behind.

#include <functional>
#include <optional>
#include <string>

#include "reportview/core/ReportView.h"

namespace dunmere::cli {

// Runs `scan` (the ExecuteScan of the everything search) with the export of `file` listening to
// `view`'s scan, and gives back what to tell on standard error when `file` was not written, or
// nothing when it was. When the temporary file cannot even be made, the scan still runs.
std::optional<std::string> ScanWithExport(quillet::ReportView& view, const std::string& file,
                                          const std::function<void()>& scan);

}  // namespace dunmere::cli
