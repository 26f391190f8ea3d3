#pragma once
// The hooks through which the libraries reach their host program: letting it process pending
// events during long work (DoEvents) and asking the user something (MessageBox). A host installs
// its implementation once with SetHost; until then a do-nothing host answers.
//
// DoEvents is called for every byte the XML reader reads and every row a report file loads, so the
// call itself must stay almost free: when no host is installed it is one predictable branch, and a
// host that pumps a GUI rate-limits inside its own hook. A scan calls neither from its own threads:
// its caller's thread waits for it and calls DoEventsNow every EventInterval() milliseconds
// (reportview/core/ScanThread.h). Every hook is called on the thread that installed the host.

#include <string>

#include "common/tarnwellcom_export.h"

// Its names are the Windows headers' macros too (WindowsMacrosHidden.h).
#include "platform/WindowsMacrosHidden.h"

namespace platform {

// Message-box styles and answers, with the values hosts and the described system use.
namespace mb {
inline constexpr int kOkOnly = 0;
inline constexpr int kOkCancel = 1;
inline constexpr int kYesNoCancel = 3;
inline constexpr int kYesNo = 4;
inline constexpr int kCritical = 16;
inline constexpr int kQuestion = 32;
inline constexpr int kExclamation = 48;
inline constexpr int kInformation = 64;

inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;
inline constexpr int kYes = 6;
inline constexpr int kNo = 7;
}  // namespace mb

class TARNWELLCOM_EXPORT Host {
  public:
    virtual ~Host() = default;
    // Lets the host process pending events (input, repaint, a Cancel click). Called often; the
    // host decides how often it really processes them.
    virtual void DoEvents() {}
    // Lets the host process its pending events now: called by a caller that keeps its own pace
    // (the scan's waiting loop, every EventInterval() milliseconds). The default is DoEvents.
    virtual void DoEventsNow() { DoEvents(); }
    // The milliseconds such a caller lets pass between two DoEventsNow: about 20 for a window
    // (input and repaint stay smooth, the scan loses almost nothing); 0 for a host that wants them
    // at every point where the work can wait for them (the tests' recording host, which counts
    // them as the walk reaches each file and folder).
    virtual int EventInterval() const { return 20; }
    // Shows `text` with `style` (buttons + icon) under `caption`; returns the answer (mb::kOk ...).
    // The default answers with the first button: OK, or Yes for a Yes/No question.
    virtual int MessageBox(const std::string& text, int style, const std::string& caption);
};

// Installs `host` for the whole process (nullptr restores the do-nothing host). The host is not
// owned and must outlive its installation.
TARNWELLCOM_EXPORT void SetHost(Host* host) noexcept;
TARNWELLCOM_EXPORT Host& CurrentHost() noexcept;

namespace detail {
extern TARNWELLCOM_EXPORT Host* g_installedHost;
}

inline void DoEvents() {
    if (Host* host = detail::g_installedHost) {
        host->DoEvents();
    }
}

inline int MessageBox(const std::string& text, int style, const std::string& caption) {
    return CurrentHost().MessageBox(text, style, caption);
}

}  // namespace platform

#include "platform/WindowsMacrosRestored.h"
