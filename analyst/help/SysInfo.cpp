/*
 * Looks up a program path in the registry and runs it, with a message box as the last resort.
 * StartSysInfo reads two places through GetKeyValue and hands the path it found to Start, which
 * uses the replaceable starter when one is set and QProcess otherwise. The starter is shared state
 * for the whole process, so a replacement stays in force until SetProgramStarter is called again.
 */
#include "analyst/help/SysInfo.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <cstring>
#include <vector>

#include "platform/Host.h"

namespace help {

using namespace platform;

namespace {

ProgramStarter& Starter() {
    static ProgramStarter starter;
    return starter;
}

bool Start(const QString& program) {
    if (Starter()) {
        return Starter()(program);
    }
    // The program is started by its path alone, never through a shell, so nothing in the stored
    // text can add commands or arguments.
    return QProcess::startDetached(program, {});
}

}  // namespace

bool GetKeyValue(HKEY p_lRoot, const std::string& p_szKeyName, const std::string& p_szValueName,
                 std::string& p_szKeyValue) {
    p_szKeyValue.clear();
    RegistryBackend& registry = CurrentRegistry();
    HKEY key = 0;
    if (registry.RegOpenKeyEx(p_lRoot, p_szKeyName, KEY_QUERY_VALUE, key) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<BYTE> buffer(1024);
    // On entry the size is the room in the buffer, on return the number of bytes stored; a value
    // above 1024 bytes makes the query fail.
    DWORD size = static_cast<DWORD>(buffer.size());
    DWORD type = REG_NONE;
    const LONG result = registry.RegQueryValueEx(key, p_szValueName, &type, buffer.data(), &size);
    // Closed before the result is examined, so the failing paths release the key too.
    registry.RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return false;
    }
    const auto* text = reinterpret_cast<const char*>(buffer.data());
    // The stored bytes need not end in a NUL, so the scan is bounded by the size: the five bytes
    // a, b, NUL, c, NUL give "ab".
    p_szKeyValue.assign(text, ::strnlen(text, size));
    return true;
}

void SetProgramStarter(ProgramStarter starter) {
    Starter() = std::move(starter);
}

bool StartSysInfo() {
    std::string path;
    if (GetKeyValue(HKEY_LOCAL_MACHINE, kSysInfoKey, kSysInfoValue, path) && !path.empty()) {
        if (Start(QString::fromStdString(path))) {
            // The second place is tried only when the first holds no text; a first program that
            // fails to start leads straight to the message.
            return true;
        }
    } else if (GetKeyValue(HKEY_LOCAL_MACHINE, kSysInfoLocationKey, kSysInfoLocationValue, path) &&
               !path.empty()) {
        const QString program = QDir(QString::fromStdString(path)).filePath(kSysInfoFileName);
        if (QFileInfo(program).isFile() && Start(program)) {
            return true;
        }
    }
    platform::MessageBox(kSysInfoUnavailable, mb::kOkOnly, "Dunmere Analyst");
    return false;
}

}  // namespace help
