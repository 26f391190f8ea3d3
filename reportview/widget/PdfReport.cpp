// The printed report written to a PDF file.
#include "reportview/widget/PdfReport.h"

#include <QtCore/QFile>
#include <QtCore/QLocale>
#include <QtGui/QPageLayout>
#include <QtGui/QPageSize>
#include <QtGui/QPdfWriter>

#include "platform/Error.h"
#include "reportview/core/PrintedReport.h"
#include "reportview/widget/QtDrawingSurface.h"

namespace quillet {

int PrintReportToPdf(const ReportView& view, const std::string& fileName,
                     platform::DateTime printedAt) {
    // The writer opens its file only when drawing starts; say plainly which file cannot be written.
    {
        QFile probe(QString::fromStdString(fileName));
        if (!probe.open(QIODevice::WriteOnly)) {
            throw platform::Error(482, "PrintReport", "Printer error: cannot write " + fileName);
        }
    }
    QPdfWriter writer(QString::fromStdString(fileName));
    writer.setCreator("Dunmere Analyst");
    writer.setTitle("Scan Analysis Report - " + QString::fromStdString(view.CurrentPath()));
    const QPageSize paper(QLocale().measurementSystem() == QLocale::ImperialUSSystem
                              ? QPageSize::Letter
                              : QPageSize::A4);
    writer.setPageLayout(QPageLayout(paper, QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QtDrawingSurface surface(writer);
    PrintWholeReport(surface, view, printedAt);
    return surface.Page();
}

}  // namespace quillet
