// The Print command: printer dialog, then the printed report.
#include "reportview/widget/ReportPrinting.h"

#include <QtCore/QFile>
#include <QtGui/QPdfWriter>
#include <QtPrintSupport/QPrintDialog>
#include <QtPrintSupport/QPrinter>

#include <exception>

#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "reportview/core/PrintedReport.h"
#include "reportview/widget/PdfReport.h"
#include "reportview/widget/QtDrawingSurface.h"

namespace quillet {

bool PrintReportWithDialog(QPrinter& printer, const ReportView& view, QWidget* parent) {
    QPrintDialog dialog(&printer, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    try {
        // Printing to a file: the PDF goes in beside the file and replaces it only when complete
        // (a device or FIFO chosen as the file is refused, a full disk leaves the old file).
        // Unlike a printer's, a file's failure is said: the user chose that file and it is kept.
        if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
            try {
                WritePdfFile(QFile::encodeName(printer.outputFileName()).toStdString(),
                             [&](QPdfWriter& writer) {
                                 writer.setCreator(printer.creator());
                                 writer.setTitle(printer.docName());
                                 writer.setResolution(printer.resolution());
                                 writer.setPageLayout(printer.pageLayout());
                                 QtDrawingSurface surface(writer);
                                 PrintWholeReport(surface, view, platform::Now());
                                 return surface.Page();
                             });
            } catch (const platform::Error& error) {
                platform::MessageBox(error.Description(),
                                     platform::mb::kOkOnly | platform::mb::kExclamation, "Quillet");
                return false;
            }
            return true;
        }
        QtDrawingSurface surface(printer);
        PrintWholeReport(surface, view, platform::Now());
    } catch (const std::exception&) {
        // Silently, as the command promises; the pages drawn so far are not sent on.
        printer.abort();
        return false;
    }
    return true;
}

}  // namespace quillet
