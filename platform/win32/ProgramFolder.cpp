// The folder of the running program on Windows (DataFiles.h), from GetModuleFileNameW.
#include <windows.h>

#include <string>
#include <vector>

#include "platform/DataFiles.h"

namespace platform {

std::string ProgramFolder() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) {
            return {};
        }
        if (length < buffer.size()) {
            std::wstring path(buffer.data(), length);
            const std::size_t separator = path.find_last_of(L"\\/");
            if (separator == std::wstring::npos) {
                return {};
            }
            // "C:\" keeps its separator: the root of a drive.
            path.resize(separator == 2 && path[1] == L':' ? 3 : separator);
            if (path.rfind(L"\\\\?\\", 0) == 0 && path.size() > 6 && path[5] == L':') {
                path.erase(0, 4);  // the long-path form, as the system may give it
            }
            const int bytes =
                WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), nullptr,
                                    0, nullptr, nullptr);
            std::string utf8(static_cast<std::size_t>(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, path.data(), static_cast<int>(path.size()), utf8.data(),
                                bytes, nullptr, nullptr);
            return utf8;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace platform
