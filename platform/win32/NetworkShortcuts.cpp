// The network-shortcuts folder on Windows (platform/NetworkShortcuts.h): the user's known folder
// "NetHood", where Explorer keeps the links to shares on other machines.
#include "platform/NetworkShortcuts.h"

#include "platform/win32/Win32Handles.h"

#include <shlobj.h>

#include "platform/win32/Win32Text.h"

namespace platform {

std::string NetworkShortcutsFolder() {
    wchar_t* path = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(FOLDERID_NetHood, KF_FLAG_DEFAULT, nullptr, &path) == S_OK &&
        path != nullptr) {
        folder = win32::NormalPath(win32::Utf8(path));
    }
    ::CoTaskMemFree(path);
    return folder;
}

}  // namespace platform
