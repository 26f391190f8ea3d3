/*
 * Builds the attribute word from independent tests, so flags add up: a folder ".git" without owner
 * write gets Directory, Read-Only and Hidden.
 */
#include "platform/posix/Attributes.h"

#include <sys/stat.h>

#include "platform/FileSystem.h"

namespace platform {

std::uint16_t AttributesFromMode(std::string_view name, unsigned mode) {
    std::uint16_t word = attr::kNormal;
    if (S_ISDIR(mode)) {
        word |= attr::kDirectory;
    }
    if (!(mode & S_IWUSR)) {
        word |= attr::kReadOnly;
    }
    // The empty test must come first: front() on an empty view is undefined.
    if (!name.empty() && name.front() == '.') {
        word |= attr::kHidden;
    }
    if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISSOCK(mode) || S_ISFIFO(mode)) {
        word |= attr::kSystem;
    }
    if (S_ISLNK(mode)) {
        word |= attr::kAlias;
    }
    return word;
}

}  // namespace platform
