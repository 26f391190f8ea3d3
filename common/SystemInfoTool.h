#pragma once
// Where the about box finds the system-information program, and the installation's recording of
// one: the first of the known programs found on the search path is stored as the full path under
// the first of the two places the about box reads.

#include <string>
#include <string_view>
#include <vector>

#include "common/tarnwellcom_export.h"
#include "platform/Registry.h"

// Its names are the Windows headers' macros too (WindowsMacrosHidden.h).
#include "platform/WindowsMacrosHidden.h"

namespace tarnwell {

// Root HKEY_LOCAL_MACHINE: the program's full path, or the folder that holds kSysInfoFileName.
inline constexpr const char* kSysInfoKey = "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO";
inline constexpr const char* kSysInfoValue = "PATH";
inline constexpr const char* kSysInfoLocationKey = "SOFTWARE\\Microsoft\\Shared Tools Location";
inline constexpr const char* kSysInfoLocationValue = "MSINFO";
inline constexpr const char* kSysInfoFileName = "MSINFO32.EXE";

// The programs looked for, best first.
TARNWELLCOM_EXPORT const std::vector<std::string>& SystemInfoProgramNames();

// The full path of the first of SystemInfoProgramNames that is an executable file in one of the
// absolute folders of `searchPath` (a PATH-style list separated by ':'); "" when there is none.
// Relative entries (the current folder) are not searched: the path stored must not depend on where
// the installation happened to run.
TARNWELLCOM_EXPORT std::string FindSystemInfoProgram(std::string_view searchPath);

struct SystemInfoRecording {
    platform::LONG error = platform::ERROR_SUCCESS;  // the store could not be written
    std::string program;                             // what the store names now ("" when nothing)
    bool kept = false;  // an earlier value that still names an executable file was left alone
};

// Records the program FindSystemInfoProgram finds under kSysInfoKey, unless the value there already
// names an executable file (put there by an earlier installation or by the user). Nothing is
// written when no program is found.
TARNWELLCOM_EXPORT SystemInfoRecording RecordSystemInfoProgram(platform::RegistryBackend& registry,
                                                               std::string_view searchPath);

}  // namespace tarnwell

#include "platform/WindowsMacrosRestored.h"
