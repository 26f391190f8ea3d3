#include "reportview/widget/QtHost.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <vector>

namespace quillet {

QtHost::QtHost() {
    m_clock.start();
}

void QtHost::DoEvents() {
    // Most calls end here: the clock is read only every 16th call.
    if ((++m_calls & 15u) != 0) {
        return;
    }
    if (m_clock.elapsed() < m_intervalMs) {
        return;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    m_clock.restart();
}

int QtHost::MessageBox(const std::string& text, int style, const std::string& caption) {
    const int buttons = style & 0x0F;
    const int icon = style & 0x70;
    const int defaultButton = (style >> 8) & 0x0F;  // 0: first button, 1: second, 2: third

    QMessageBox box(m_parent ? m_parent : QApplication::activeWindow());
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
    for (const Choice& choice : choices) {
        if (choice.button == pressed) {
            return choice.answer;
        }
    }
    return choices.back().answer;  // closed without a button
}

}  // namespace quillet
