// The folder of the running program on POSIX (DataFiles.h), from /proc/self/exe.
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/DataFiles.h"

namespace platform {

// Gives the folder without a trailing slash, "/opt/x" for "/opt/x/app" and "/" for "/app", or an
// empty string when the link cannot be read.
std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // readlink cuts silently, so a completely filled buffer may hold a shortened path and is
        // doubled.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            const auto slash = path.rfind('/');
            return slash == std::string::npos ? std::string()
                                              : path.substr(0, slash == 0 ? 1 : slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
