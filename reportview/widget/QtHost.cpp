#include "reportview/widget/QtHost.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace quillet {

namespace {

// A window that can own a message box: open, not on its way out, and not a transient popup (a
// popup menu closes and may be deleted while the box is still up).
bool CanOwnMessageBox(const QWidget* window) {
    if (!window || !window->isWindow() || !window->isVisible() ||
        window->testAttribute(Qt::WA_WState_Hidden)) {
        return false;
    }
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

}  // namespace

QtHost::QtHost() {
    m_clock.start();
}

QWidget* QtHost::OwnerWindow() const {
    if (m_parent && CanOwnMessageBox(m_parent->window())) {
        return m_parent->window();
    }
    if (QWidget* modal = QApplication::activeModalWidget(); CanOwnMessageBox(modal)) {
        return modal;
    }
    if (QWidget* active = QApplication::activeWindow(); CanOwnMessageBox(active)) {
        return active;
    }
    if (QWidget* active = QApplication::activeWindow();
        active && active->parentWidget() && CanOwnMessageBox(active->parentWidget()->window())) {
        return active->parentWidget()->window();  // the window a popup menu belongs to
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (CanOwnMessageBox(window)) {
            return window;
        }
    }
    return nullptr;
}

void QtHost::DoEvents() {
    // Most calls end here: the clock is read only every 16th call.
    if ((++m_calls & 15u) != 0) {
        return;
    }
    if (m_clock.elapsed() < m_intervalMs) {
        return;
    }
    DoEventsNow();
}

void QtHost::DoEventsNow() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_clock.restart();
}

int QtHost::MessageBox(const std::string& text, int style, const std::string& caption) {
    const int buttons = style & 0x0F;
    const int icon = style & 0x70;
    const int defaultButton = (style >> 8) & 0x0F;  // 0: first button, 1: second, 2: third

    // On the heap and watched: should its owner go while the box is up, the owner deletes it, and
    // the box must not be deleted a second time here.
    QPointer<QMessageBox> owned = new QMessageBox(OwnerWindow());
    QMessageBox& box = *owned;
    box.setWindowTitle(QString::fromStdString(caption.empty() ? kDefaultCaption : caption));
    box.setText(QString::fromStdString(text));
    switch (icon) {
        case platform::mb::kCritical:
            box.setIcon(QMessageBox::Critical);
            break;
        case platform::mb::kQuestion:
            box.setIcon(QMessageBox::Question);
            break;
        case platform::mb::kExclamation:
            box.setIcon(QMessageBox::Warning);
            break;
        case platform::mb::kInformation:
            box.setIcon(QMessageBox::Information);
            break;
        default:
            box.setIcon(QMessageBox::NoIcon);
            break;
    }
    // The buttons in the order the style names them, each with the answer it gives.
    struct Choice {
        QMessageBox::StandardButton button;
        int answer;
    };
    std::vector<Choice> choices;
    switch (buttons) {
        case platform::mb::kOkCancel:
            choices = {{QMessageBox::Ok, platform::mb::kOk},
                       {QMessageBox::Cancel, platform::mb::kCancel}};
            break;
        case platform::mb::kYesNoCancel:
            choices = {{QMessageBox::Yes, platform::mb::kYes},
                       {QMessageBox::No, platform::mb::kNo},
                       {QMessageBox::Cancel, platform::mb::kCancel}};
            break;
        case platform::mb::kYesNo:
            choices = {{QMessageBox::Yes, platform::mb::kYes},
                       {QMessageBox::No, platform::mb::kNo}};
            break;
        default:
            choices = {{QMessageBox::Ok, platform::mb::kOk}};
            break;
    }
    for (const Choice& choice : choices) {
        box.addButton(choice.button);
    }
    const std::size_t chosenDefault =
        static_cast<std::size_t>(defaultButton) < choices.size() ? defaultButton : 0;
    box.setDefaultButton(choices[chosenDefault].button);
    // Escape gives Cancel or No where there is one, else the only button.
    box.setEscapeButton(choices.back().button);
    const auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
    delete owned.data();
    for (const Choice& choice : choices) {
        if (choice.button == pressed) {
            return choice.answer;
        }
    }
    return choices.back().answer;  // closed without a button
}

}  // namespace quillet
