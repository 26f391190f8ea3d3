#pragma once
// The host hooks of a Qt Widgets program: DoEvents lets Qt process pending events (input, repaint,
// a Cancel click) during long work on the window's thread (a report file loaded), at most every
// ~20 ms; DoEventsNow does it at once, for the scan's waiting loop, which keeps that pace itself
// (EventInterval); MessageBox is a QMessageBox with the icon,
// buttons and default button the style asks for. A program installs one with platform::SetHost
// after it has created its QApplication.
//
// A message box is owned by a window that is open when the box opens: the host never keeps a
// plain pointer to a window, since the program's first window (the scan wizard) goes away while
// the program runs on.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>

#include "platform/Host.h"
#include "reportview/widget/quillet_widget_export.h"

class QWidget;

namespace quillet {

class QUILLET_WIDGET_EXPORT QtHost : public platform::Host {
  public:
    QtHost();
    // Called for every element a report file holds: one counter check per call, a clock read
    // every few calls, and Qt's events processed when ~20 ms have passed since they last were.
    void DoEvents() override;
    // Qt's events processed now: a scan's waiting loop calls it every EventInterval() ms.
    void DoEventsNow() override;
    int EventInterval() const override { return m_intervalMs; }
    // The caption is "Dunmere Analyst" when none is given. Returns mb::kOk, kCancel, kYes, kNo.
    int MessageBox(const std::string& text, int style, const std::string& caption) override;

    // The window message boxes are centred on while it is open; once it is closed or gone, the
    // boxes go to the window the user works in (OwnerWindow).
    void SetParentWindow(QWidget* window) noexcept { m_parent = window; }
    // The owner of the next message box: the window set above while it is shown, else the modal
    // window being answered, else the active window, else any open window of the program; never
    // a popup menu or tool tip. nullptr when no window is open.
    QWidget* OwnerWindow() const;
    // The interval between two event passes, in milliseconds (0: a scan's at every safe point).
    void SetInterval(int milliseconds) noexcept { m_intervalMs = milliseconds; }

  private:
    QElapsedTimer m_clock;
    unsigned m_calls = 0;
    int m_intervalMs = 20;
    QPointer<QWidget> m_parent;
};

// The caption of message boxes that come without one.
inline constexpr const char* kDefaultCaption = "Dunmere Analyst";

}  // namespace quillet
