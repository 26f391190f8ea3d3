// report-host: hosts the report control "Quillet.ReportView" in a program of its own. It creates
// the control by name, scans the folder given on the command line through the control's members
// (resolved by name, as any host may), and prints the number of rows of the report on standard
// output. Exit status: 0 when the scan completed, 1 when it did not, 2 for a usage error.
#include <QtCore/QMetaObject>
#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <memory>

#include <quillet/widget/ControlFactory.h>
#include <quillet/widget/ReportViewWidget.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: report-host FOLDER\n");
        return 2;
    }
    std::unique_ptr<QWidget> control(quillet::CreateControl("Quillet.ReportView"));
    if (!control) {
        std::fprintf(stderr, "report-host: the control \"Quillet.ReportView\" is not available\n");
        return 1;
    }
    auto* view = qobject_cast<quillet::ReportViewWidget*>(control.get());
    if (!view) {
        std::fprintf(stderr, "report-host: the control is not a report view\n");
        return 1;
    }
    quillet::ReportView& core = view->Core();
    core.BuildView();
    core.ExecuteScan(QString::fromLocal8Bit(argv[1]).toStdString());
    std::printf("%zu\n", core.ReportList().RowCount());
    return 0;
}
