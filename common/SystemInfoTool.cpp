/*
 * Finds a system-information program and stores its full path in the registry, unless the path
 * stored there can still be run. Recording reads the stored value first, then tries the known
 * names in the folders of the search path and writes the first hit. One test judges both the
 * stored value and the candidates, and each key opened is closed again within the same function.
 */
#include "common/SystemInfoTool.h"

#include "platform/FileSystem.h"
#include "platform/System.h"

namespace tarnwell {

using namespace platform;

namespace {

bool IsExecutableFile(const std::string& path) {
    return platform::IsRunnableProgram(path);
}

std::string StoredProgram(RegistryBackend& registry) {
    HKEY key = 0;
    if (registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSysInfoKey, KEY_QUERY_VALUE, key) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::string text(1024, '\0');
    DWORD size = static_cast<DWORD>(text.size());
    DWORD type = REG_NONE;
    const LONG result = registry.RegQueryValueEx(key, kSysInfoValue, &type,
                                                 reinterpret_cast<BYTE*>(text.data()), &size);
    registry.RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_SZ) {
        return {};
    }
    // The query leaves the value's byte count in size, the terminating zero included: "/bin/x", as
    // written below, comes back as 7 bytes, and the cut at the zero leaves 6.
    text.resize(size);
    const auto nul = text.find('\0');
    return nul == std::string::npos ? text : text.substr(0, nul);
}

}  // namespace

const std::vector<std::string>& SystemInfoProgramNames() {
    static const std::vector<std::string> names = {"hardinfo", "kinfocenter",
                                                   "gnome-system-monitor", "mate-system-monitor"};
    return names;
}

std::string FindSystemInfoProgram(std::string_view searchPath) {
    // The names are the outer loop, so rank beats folder order: hardinfo in the last folder wins
    // over kinfocenter in the first.
    for (const std::string& name : SystemInfoProgramNames()) {
        std::size_t start = 0;
        // In "/usr/bin:/bin" (13 characters) the entries end at 8 and 13, so start becomes 9 and
        // then 14, which ends the loop.
        while (start <= searchPath.size()) {
            // PATH's folders are separated by ":" (";" on Windows, where ":" follows a drive).
            std::size_t end = searchPath.find(
                platform::kNativePathStyle == platform::PathStyle::Windows ? ';' : ':', start);
            if (end == std::string_view::npos) {
                end = searchPath.size();
            }
            std::string folder(searchPath.substr(start, end - start));
            start = end + 1;
            if (platform::RootLength(folder) == 0) {
                continue;
            }
            const std::string candidate =
                platform::BuildPath(platform::WithoutTrailingSeparatorsView(folder), name);
            if (IsExecutableFile(candidate)) {
                return candidate;
            }
        }
    }
    return {};
}

SystemInfoRecording RecordSystemInfoProgram(RegistryBackend& registry,
                                            std::string_view searchPath) {
    SystemInfoRecording recording;
    const std::string stored = StoredProgram(registry);
    if (IsExecutableFile(stored)) {
        recording.program = stored;
        recording.kept = true;
        return recording;
    }
    const std::string found = FindSystemInfoProgram(searchPath);
    if (found.empty()) {
        // The old value, though not runnable, stays in the store, so it is what the caller is
        // told; error stays at success.
        recording.program = stored;
        return recording;
    }
    HKEY key = 0;
    recording.error = registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, kSysInfoKey,
                                              REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, key, nullptr);
    if (recording.error != ERROR_SUCCESS) {
        recording.program = stored;
        return recording;
    }
    std::vector<BYTE> data(found.begin(), found.end());
    // A REG_SZ value is stored with its terminating zero, and the size passed below counts it.
    data.push_back(0);
    recording.error = registry.RegSetValueEx(key, kSysInfoValue, REG_SZ, data.data(),
                                             static_cast<DWORD>(data.size()));
    registry.RegCloseKey(key);
    recording.program = recording.error == ERROR_SUCCESS ? found : stored;
    return recording;
}

}  // namespace tarnwell
