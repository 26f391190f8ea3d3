// The main program's start as dunmere-analyst makes it (settings read, main window loaded and
// shown); ends once the window system has shown the window.
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include "analyst/Startup.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget* window = analyst::ShowFirstWindow(QString());
    while (!window->windowHandle() || !window->windowHandle()->isExposed()) {
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    QApplication::processEvents();  // the first paint
    delete window;
    return 0;
}
