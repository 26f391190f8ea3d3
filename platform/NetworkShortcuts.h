#pragma once
// The folder of the user's links to shares on other machines, which a scan does not enter below:
// on Windows the network-shortcuts folder (the known folder "NetHood"), on POSIX desktops the
// virtual-file-system mounts of the user's session ($XDG_RUNTIME_DIR/gvfs).

#include <string>

#include "common/tarnwellcom_export.h"

namespace platform {

// The folder's path without a trailing separator, or "" when the system has none.
TARNWELLCOM_EXPORT std::string NetworkShortcutsFolder();

}  // namespace platform
