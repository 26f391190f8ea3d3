#pragma once
// The printed report written to a PDF file without a dialog (dunmere-scan --pdf, tests): the same
// routine as the Print command, on a QPdfWriter. Needs a QGuiApplication (fonts).
//
// Every PDF file this library writes (here and the Print command's "Print to File") goes through
// WritePdfFile: the document is streamed into a new file beside the target, which replaces the
// target only once it is complete (platform/FileReplace.h). A link is followed to the regular file
// it names; a target that is not a regular file (a device, a FIFO, a folder) or that the user may
// not write is refused before anything is drawn; a failure on the way (a full disk) leaves the old
// file whole.

#include <functional>
#include <string>

#include "platform/Formats.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/quillet_widget_export.h"

class QPdfWriter;

namespace quillet {

// Prints the report of `view` to the PDF file `fileName` (replaced when it exists) on pages of the
// locale's paper size (US Letter where the locale measures in inches, A4 elsewhere), the whole
// page being the printable area. Returns the number of pages. Raises platform::Error 482 when the
// file cannot be written, naming the file and the reason.
QUILLET_WIDGET_EXPORT int PrintReportToPdf(const ReportView& view, const std::string& fileName,
                                           platform::DateTime printedAt = platform::Now());

// Writes the PDF document that `draw` makes on the writer it gets to `fileName`, as described
// above, and returns what `draw` returns (its page count). An exception from `draw` reaches the
// caller unchanged and leaves the target as it was; the target's own failures raise 482.
QUILLET_WIDGET_EXPORT int WritePdfFile(const std::string& fileName,
                                       const std::function<int(QPdfWriter& writer)>& draw);

}  // namespace quillet
