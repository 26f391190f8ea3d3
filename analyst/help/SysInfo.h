#pragma once
// The about box's "&System Info...": starts the system-information program that the settings
// store names, or says that there is none. The installation (dunmere-register) records the first
// such program it finds under the first of the two places below.

#include <QtCore/QString>

#include <functional>
#include <string>

#include "common/SystemInfoTool.h"
#include "platform/Registry.h"

namespace help {

// Where the system-information program is named (root HKEY_LOCAL_MACHINE): the program's full
// path under the first key, or the folder that holds kSysInfoFileName under the second.
using tarnwell::kSysInfoFileName;
using tarnwell::kSysInfoKey;
using tarnwell::kSysInfoLocationKey;
using tarnwell::kSysInfoLocationValue;
using tarnwell::kSysInfoValue;

inline constexpr const char* kSysInfoUnavailable = "System Information Is Unavailable At This Time";

// Reads the text value `p_szValueName` of the key `p_szKeyName` below `p_lRoot` from the registry
// the libraries use. True with the text (up to its first NUL, at most 1024 bytes read) in
// `p_szKeyValue`; false with "" there when the key or the value cannot be read, is not a text or
// does not fit.
bool GetKeyValue(platform::HKEY p_lRoot, const std::string& p_szKeyName,
                 const std::string& p_szValueName, std::string& p_szKeyValue);

// Starts a program (no arguments, no shell) and says whether it started.
using ProgramStarter = std::function<bool(const QString& program)>;

// Replaces how programs are started (tests record instead); an empty starter restores the real
// one, which runs the program detached from this one.
void SetProgramStarter(ProgramStarter starter);

// Starts the program named under kSysInfoKey; else the kSysInfoFileName in the folder named under
// kSysInfoLocationKey when that file exists; else, or when starting fails, shows
// kSysInfoUnavailable with an OK button. True when a program was started.
bool StartSysInfo();

}  // namespace help
