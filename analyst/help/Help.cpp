/*
 * Opens the shared help window on its contents or search page, the about box, or the home page in
 * the browser. The page is chosen before the window is brought forward.
 */
#include "analyst/help/Help.h"

#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>

#include "analyst/help/HelpWindow.h"
#include "analyst/help/frmAbout.h"

namespace help {

namespace {

void Bring(HelpWindow* window) {
    window->show();
    // show() alone leaves a minimized window minimized.
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
}

}  // namespace

QUrl HomeTopic() {
    return QUrl(QStringLiteral("qthelp://tarnwell.dunmere.analyst/guide/pages/index.html"));
}

void ShowContents(QWidget* /*parent*/) {
    HelpWindow* window = HelpWindow::Instance();
    window->ShowContents();
    Bring(window);
}

void ShowSearch(QWidget* /*parent*/) {
    HelpWindow* window = HelpWindow::Instance();
    window->ShowSearch();
    Bring(window);
}

void ShowHelpFile(QWidget* /*parent*/) {
    HelpWindow* window = HelpWindow::Instance();
    window->ShowContents();
    Bring(window);
}

void ShowAbout(QWidget* owner) {
    // Without an owner the active window is used, which may itself be null.
    frmAbout box(owner ? owner : QApplication::activeWindow());
    box.exec();
}

bool OpenHomePage() {
    return QDesktopServices::openUrl(QUrl(QString::fromLatin1(kHomePage)));
}

}  // namespace help
