/*
 * Finds the folder of the program's shipped files and builds paths into it. DataFilePath asks
 * DataFolder, which takes a folder named in the environment as given and otherwise probes places
 * relative to ProgramFolder. Nothing is cached, so a changed environment variable shows at the
 * next call.
 */
#include "platform/DataFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace platform {
namespace {

bool IsFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string ProgramFolder() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) {
            return {};
        }
        // readlink cuts a long path without an error and adds no terminating NUL, so a completely
        // filled buffer may hold a shortened path; the loop doubles it and asks again until there
        // is room to spare.
        if (static_cast<std::size_t>(length) < buffer.size()) {
            std::string path(buffer.data(), static_cast<std::size_t>(length));
            const auto slash = path.rfind('/');
            return slash == std::string::npos ? std::string()
                                              : path.substr(0, slash == 0 ? 1 : slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string DataFolder() {
    if (const char* configured = std::getenv("DUNMERE_DATA_DIR"); configured && *configured) {
        std::string folder(configured);
        while (folder.size() > 1 && folder.back() == '/') {
            folder.pop_back();
        }
        return folder;
    }
    const std::string program = ProgramFolder();
    const std::string shared = program + "/../share/dunmere-analyst";
    if (IsFolder(shared)) {
        return shared;
    }
    if (!program.empty() && IsFolder(program)) {
        return program;
    }
    return shared;
}

std::string DataFilePath(std::string_view name) {
    std::string path = DataFolder();
    path += '/';
    path += name;
    return path;
}

}  // namespace platform
