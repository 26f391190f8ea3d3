#pragma once
#include "reportview/widget/quillet_widget_export.h"
// The Print command of the report control: the printer dialog, then the printed report on the
// printer the user chose, in landscape whatever orientation the dialog was left at.
// ReportViewWidget::PrintReport calls it with a new printer (the system's default to start with).

class QPrinter;
class QWidget;

namespace quillet {

class ReportView;

// Shows the printer dialog for `printer` (owned by `parent`), then prints the report of `view`.
// Returns true when the report was printed. Cancelling the dialog prints nothing; any failure
// while printing ends the command silently at that point, and the unfinished print run is
// abandoned rather than sent on. Printed to a file, the PDF is written as WritePdfFile writes it
// (PdfReport.h): a file that cannot be written is left as it was, and the host is told why.
QUILLET_WIDGET_EXPORT bool PrintReportWithDialog(QPrinter& printer, const ReportView& view,
                                                 QWidget* parent);

}  // namespace quillet
