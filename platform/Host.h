#pragma once
// The hooks through which the libraries reach their host program: letting it process pending
// events during long work (DoEvents) and asking the user something (MessageBox). A host installs
// its implementation once with SetHost; until then a do-nothing host answers.
//
// DoEvents is called for every file a scan touches and every element the XML reader reads, so the
// call itself must stay almost free: when no host is installed it is one predictable branch, and a
// host that pumps a GUI rate-limits inside its own hook.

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
    // Lets the host process pending events (input, repaint, a Cancel click).
    virtual void DoEvents() {}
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
