#pragma once
// The Windows shell's actions on a file or folder that the program's windows offer: the item's
// default action, its properties dialog, and Windows Explorer on a folder. Only the Windows side
// has them (platform/win32/Shell.cpp); on other systems the windows use the desktop's own
// services instead.

#include <string>

#include "common/tarnwellcom_export.h"

namespace platform {

// The item's default action through its shell menu (ShellExecuteExW with no verb and a normal
// window). The shell reports its own failures; false only when nothing could be started.
TARNWELLCOM_EXPORT bool ShellOpen(const std::string& path);

// The shell's properties dialog of the item (ShellExecuteExW, verb "properties").
TARNWELLCOM_EXPORT bool ShellProperties(const std::string& path);

// Windows Explorer ("explorer.exe") with a normal, focused window on `folder`; on its default
// folder when `folder` is empty. False when it could not be started.
TARNWELLCOM_EXPORT bool OpenExplorer(const std::string& folder);

}  // namespace platform
