// Printing the report. A temporary form until the printed report's layout lands: the printer
// dialog, then the report table as the screen shows it, scaled to the page width.
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTableView>

#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

void ReportViewWidget::PrintReport() {
    QPrinter printer;
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    QPainter painter(&printer);
    QWidget* table = lvFiles();
    const double scale =
        std::min(1.0, printer.pageLayout().paintRectPixels(printer.resolution()).width() /
                          static_cast<double>(std::max(1, table->width())));
    painter.scale(scale, scale);
    table->render(&painter);
}

}  // namespace quillet
