// The network-shortcuts folder on POSIX (platform/NetworkShortcuts.h): the desktop's
// virtual-file-system mounts under the session's runtime folder.
#include "platform/NetworkShortcuts.h"

#include <cstdlib>

namespace platform {

std::string NetworkShortcutsFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || *runtime == '\0') {
        return {};
    }
    std::string folder(runtime);
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder == "/" ? "/gvfs" : folder + "/gvfs";
}

}  // namespace platform
