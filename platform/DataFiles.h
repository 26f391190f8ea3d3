#pragma once
// Files shipped beside the program (pictures, the help collection, icons): one lookup routine for
// the build tree and an installation. Installed, they live in <prefix>/share/dunmere-analyst, and
// the build tree mirrors that as <build>/share/dunmere-analyst, so from any program in
// <prefix>/bin or <build>/<component>/ the folder is "../share/dunmere-analyst" beside it.

#include <string>
#include <string_view>

#include "common/tarnwellcom_export.h"

namespace platform {

// The folder that holds the shipped files: $DUNMERE_DATA_DIR when set (tests, relocated copies),
// else the first of <program folder>/../share/dunmere-analyst and <program folder> that exists,
// else the first of them. Without a trailing separator.
TARNWELLCOM_EXPORT std::string DataFolder();

// The full path of the shipped file `name` (for example "16.bmp"). The file itself may be missing;
// callers report that in their own words.
TARNWELLCOM_EXPORT std::string DataFilePath(std::string_view name);

// The folder of the running program, or "" when it cannot be told (the system says where the
// program file is: /proc/self/exe, GetModuleFileNameW).
TARNWELLCOM_EXPORT std::string ProgramFolder();

}  // namespace platform
