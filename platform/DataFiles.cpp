/*
 * Works out the folder of shipped files afresh on each call, environment first and disk second,
 * and builds file paths on it.
 */
#include "platform/DataFiles.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/System.h"

namespace platform {
namespace {

bool IsFolder(const std::string& path) {
    std::error_code error;
    // With the error code passed, a failed lookup gives false instead of throwing.
    return std::filesystem::is_directory(PathFromUtf8(path), error);
}

}  // namespace

// ProgramFolder is the system's: posix/ProgramFolder.cpp, win32/.

std::string DataFolder() {
    // An empty variable counts as unset; a set one is used without checking that the folder
    // exists.
    if (const char* configured = std::getenv("DUNMERE_DATA_DIR"); configured && *configured) {
        return WithoutTrailingSeparators(configured);
    }
    const std::string program = ProgramFolder();
    std::string shared = program;
    for (const char* part : {"..", "share", "dunmere-analyst"}) {
        // From /opt/bin this gives /opt/bin/../share/dunmere-analyst, with the ".." left in.
        shared += PathSeparator();
        shared += part;
    }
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
    path += PathSeparator();
    path += name;
    return path;
}

}  // namespace platform
