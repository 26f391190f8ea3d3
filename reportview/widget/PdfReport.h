#pragma once
// The printed report written to a PDF file without a dialog (dunmere-scan --pdf, tests): the same
// routine as the Print command, on a QPdfWriter. Needs a QGuiApplication (fonts).

#include <string>

#include "platform/Formats.h"
#include "reportview/core/ReportView.h"
#include "reportview/widget/quillet_widget_export.h"

namespace quillet {

// Prints the report of `view` to the PDF file `fileName` (replaced when it exists) on pages of the
// locale's paper size (US Letter where the locale measures in inches, A4 elsewhere), the whole
// page being the printable area. Returns the number of pages. Raises platform::Error when the file
// cannot be written.
QUILLET_WIDGET_EXPORT int PrintReportToPdf(const ReportView& view, const std::string& fileName,
                                           platform::DateTime printedAt = platform::Now());

}  // namespace quillet
