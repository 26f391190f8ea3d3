// The Print command: printer dialog, then the printed report.
#include "reportview/widget/ReportPrinting.h"

#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include <exception>

#include "platform/Formats.h"
#include "reportview/core/PrintedReport.h"
#include "reportview/widget/QtDrawingSurface.h"

namespace quillet {

bool PrintReportWithDialog(QPrinter& printer, const ReportView& view, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    QtDrawingSurface surface(printer);
    try {
        PrintWholeReport(surface, view, platform::Now());
    } catch (const std::exception&) {
        // Silently, as the command promises; the pages drawn so far are not sent on.
        printer.abort();
        return false;
    }
    return true;
}

}  // namespace quillet
