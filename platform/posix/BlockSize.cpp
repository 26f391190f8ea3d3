/*
 * Asks statvfs for a volume's block size, repeating calls a signal interrupted, and gives nullopt
 * on failure or an unusable size.
 */
#include "platform/BlockSize.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace platform {

std::optional<std::int32_t> FileSystemBlockSize(const std::string& path) {
    struct statvfs volume {};
    int result = 0;
    do {
        result = ::statvfs(path.c_str(), &volume);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return std::nullopt;
    }
    // f_blocks counts in f_frsize units; f_bsize stands in only when that is 0.
    const unsigned long size = volume.f_frsize != 0 ? volume.f_frsize : volume.f_bsize;
    if (size == 0 || size > static_cast<unsigned long>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(size);
}

}  // namespace platform
