// report-host: hosts the report control "Quillet.ReportView" in a program of its own, built against
// the installed libraries. It creates the control by its name, scans the folder given on the
// command line (the everything search: each file and folder directly inside it) through the members
// the control offers by name (as any host may resolve them at run time), and prints the number of
// rows of the report. The same count is read once more through the control's C++ interface, so both
// ways into the installed library are exercised.
//
// Usage: report-host FOLDER      Exit status: 0 done, 1 the control failed, 2 a usage error.
#include <QtCore/QMetaObject>
#include <QtCore/QVariant>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <memory>

#include <reportview/widget/ControlFactory.h>
#include <reportview/widget/ReportViewWidget.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: report-host FOLDER\n");
        return 2;
    }
    std::unique_ptr<QWidget> control(quillet::CreateControl(QStringLiteral("Quillet.ReportView")));
    if (!control) {
        std::fprintf(stderr, "report-host: no control \"Quillet.ReportView\"\n");
        return 1;
    }

    // By name, as the main program drives it.
    const QString folder = QString::fromLocal8Bit(argv[1]);
    if (!QMetaObject::invokeMethod(control.get(), "BuildView") ||
        !control->setProperty("FileSearchType", QStringLiteral("SearchForEverything")) ||
        !QMetaObject::invokeMethod(control.get(), "ExecuteScan", Q_ARG(QString, folder))) {
        std::fprintf(stderr,
                     "report-host: the control does not offer BuildView, FileSearchType and "
                     "ExecuteScan\n");
        return 1;
    }
    auto* list = control->property("ReportList").value<QObject*>();
    if (!list) {
        std::fprintf(stderr, "report-host: the control has no ReportList\n");
        return 1;
    }
    const int count = list->property("Count").toInt();

    // Through the C++ interface of the installed headers.
    auto* view = qobject_cast<quillet::ReportViewWidget*>(control.get());
    if (!view || view->Core().ReportList().RowCount() != static_cast<std::size_t>(count)) {
        std::fprintf(stderr, "report-host: the control's C++ interface disagrees\n");
        return 1;
    }
    std::printf("%d\n", count);
    return 0;
}
