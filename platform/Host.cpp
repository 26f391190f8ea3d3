/*
 * Holds the process-wide host pointer and a default host; CurrentHost falls back to the default
 * whenever the pointer is null.
 */
#include "platform/Host.h"

namespace platform {

namespace detail {
Host* g_installedHost = nullptr;
}

namespace {
Host g_defaultHost;
}

int Host::MessageBox(const std::string&, int style, const std::string&) {
    // The low three bits select the buttons: kQuestion + kYesNo is 36, and 36 & 7 is 4, so the
    // answer is Yes.
    switch (style & 7) {
        case mb::kYesNo:
        case mb::kYesNoCancel:
            return mb::kYes;
        default:
            return mb::kOk;
    }
}

void SetHost(Host* host) noexcept {
    detail::g_installedHost = host;
}

Host& CurrentHost() noexcept {
    return detail::g_installedHost ? *detail::g_installedHost : g_defaultHost;
}

}  // namespace platform
