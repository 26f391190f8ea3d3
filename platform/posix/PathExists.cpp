// Whether anything is at a path (platform/FileSystem.h), for the file actions that check what a
// request left behind.
#include <sys/stat.h>

#include <cerrno>

#include "platform/FileSystem.h"

namespace platform {

bool PathExists(const std::string& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0 || (errno != ENOENT && errno != ENOTDIR);
}

}  // namespace platform
