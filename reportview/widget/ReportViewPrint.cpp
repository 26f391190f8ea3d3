// The control's Print command: the printer dialog, then the printed report (header, ruled table
// pages, footers) on the printer the user chose (ReportPrinting.h).
#include <QtPrintSupport/QPrinter>

#include "reportview/widget/ReportPrinting.h"
#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

void ReportViewWidget::PrintReport() {
    QPrinter printer(QPrinter::HighResolution);
    PrintReportWithDialog(printer, Core(), this);
}

}  // namespace quillet
