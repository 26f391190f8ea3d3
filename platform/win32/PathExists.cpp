// Whether anything is at a path (platform/FileSystem.h), for the file actions that check what a
// request left behind: the item itself is looked at (a link is not followed), and only the
// system's "not there" counts as absent.
#include "platform/win32/Win32Handles.h"

#include "platform/FileSystem.h"
#include "platform/win32/Win32Text.h"

namespace platform {

bool PathExists(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA facts{};
    if (::GetFileAttributesExW(win32::SystemPath(win32::NormalPath(path)).c_str(),
                               GetFileExInfoStandard, &facts)) {
        return true;
    }
    const DWORD code = ::GetLastError();
    return code != ERROR_FILE_NOT_FOUND && code != ERROR_PATH_NOT_FOUND &&
           code != ERROR_INVALID_NAME && code != ERROR_BAD_NETPATH && code != ERROR_INVALID_DRIVE;
}

}  // namespace platform
