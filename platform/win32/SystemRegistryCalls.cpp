// The advapi32 registry calls of the registry store (SystemRegistryCalls.h).
#include "platform/win32/SystemRegistryCalls.h"

#include "platform/win32/Win32Handles.h"

#include <cstring>

#include "platform/win32/Win32Text.h"

namespace platform::win32::reg {

namespace {

HKEY Real(Key key) {
    switch (key) {
        case 0x80000000u:
            return HKEY_CLASSES_ROOT;
        case 0x80000001u:
            return HKEY_CURRENT_USER;
        case 0x80000002u:
            return HKEY_LOCAL_MACHINE;
        case 0x80000003u:
            return HKEY_USERS;
        case 0x80000004u:
            return HKEY_PERFORMANCE_DATA;
        case 0x80000005u:
            return HKEY_CURRENT_CONFIG;
        case 0x80000006u:
            return HKEY_DYN_DATA;
        default:
            return reinterpret_cast<HKEY>(key);
    }
}

bool IsText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

}  // namespace

Key SystemKey(std::uintptr_t key) {
    return reinterpret_cast<Key>(Real(key));
}

std::int32_t Open(Key key, const std::string& subKey, std::uint32_t access, Key& result) {
    HKEY opened = nullptr;
    const LONG code = ::RegOpenKeyExW(Real(key), Wide(subKey).c_str(), 0, access, &opened);
    result = code == ERROR_SUCCESS ? reinterpret_cast<Key>(opened) : 0;
    return code;
}

std::int32_t Create(Key key, const std::string& subKey, std::uint32_t access, Key& result,
                    bool& created) {
    HKEY opened = nullptr;
    DWORD disposition = 0;
    const LONG code =
        ::RegCreateKeyExW(Real(key), Wide(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                          access, nullptr, &opened, &disposition);
    result = code == ERROR_SUCCESS ? reinterpret_cast<Key>(opened) : 0;
    created = code == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
    return code;
}

std::int32_t Close(Key key) {
    return ::RegCloseKey(Real(key));
}

std::int32_t Query(Key key, const std::string& name, std::uint32_t& type,
                   std::vector<std::uint8_t>& data) {
    const std::wstring wideName = Wide(name);
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD kind = 0;
        DWORD size = 0;
        LONG code = ::RegQueryValueExW(Real(key), wideName.c_str(), nullptr, &kind, nullptr, &size);
        if (code != ERROR_SUCCESS) {
            return code;
        }
        std::vector<std::uint8_t> bytes(size);
        code = ::RegQueryValueExW(Real(key), wideName.c_str(), nullptr, &kind,
                                  bytes.empty() ? nullptr : bytes.data(), &size);
        if (code == ERROR_MORE_DATA) {
            continue;  // it grew meanwhile
        }
        if (code != ERROR_SUCCESS) {
            return code;
        }
        bytes.resize(size);
        type = kind;
        if (!IsText(kind)) {
            data = std::move(bytes);
            return ERROR_SUCCESS;
        }
        // UTF-16 text (with or without its zero) as UTF-8 with exactly one closing zero byte
        // (REG_MULTI_SZ keeps the zeros between its strings and its closing pair).
        std::wstring wide(bytes.size() / sizeof(wchar_t), L'\0');
        std::memcpy(wide.data(), bytes.data(), wide.size() * sizeof(wchar_t));
        if (kind != REG_MULTI_SZ) {
            wide.resize(wcsnlen(wide.c_str(), wide.size()));
        } else if (wide.empty() || wide.back() != L'\0') {
            wide.push_back(L'\0');
        }
        const std::string text = Utf8(wide);
        data.assign(text.begin(), text.end());
        if (kind != REG_MULTI_SZ || data.empty() || data.back() != 0) {
            data.push_back(0);
        }
        return ERROR_SUCCESS;
    }
    return ERROR_MORE_DATA;
}

std::int32_t Set(Key key, const std::string& name, std::uint32_t type, const std::uint8_t* data,
                 std::uint32_t size) {
    const std::wstring wideName = Wide(name);
    if (!IsText(type)) {
        return ::RegSetValueExW(Real(key), wideName.c_str(), 0, type, data, size);
    }
    // UTF-8 bytes (their closing zero included, as the libraries write them) as UTF-16.
    const std::wstring text =
        Wide(std::string_view(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size));
    return ::RegSetValueExW(Real(key), wideName.c_str(), 0, type,
                            reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() * sizeof(wchar_t)));
}

std::int32_t DeleteKey(Key key, const std::string& subKey) {
    return ::RegDeleteKeyW(Real(key), Wide(subKey).c_str());
}

std::int32_t EnumValue(Key key, std::uint32_t index, std::string& name) {
    std::wstring buffer(16384, L'\0');  // the longest value name the registry allows, and more
    DWORD length = static_cast<DWORD>(buffer.size());
    const LONG code = ::RegEnumValueW(Real(key), index, buffer.data(), &length, nullptr, nullptr,
                                      nullptr, nullptr);
    if (code == ERROR_SUCCESS) {
        buffer.resize(length);
        name = Utf8(buffer);
    }
    return code;
}

std::int32_t DeleteValue(Key key, const std::string& name) {
    return ::RegDeleteValueW(Real(key), Wide(name).c_str());
}

std::int32_t QueryStored(Key key, const std::string& subKey, const std::string& name,
                         std::uint32_t& type, std::vector<std::uint8_t>& data) {
    const std::wstring wideKey = Wide(subKey);
    const std::wstring wideName = Wide(name);
    DWORD kind = 0;
    DWORD size = 0;
    LONG code = ::RegGetValueW(Real(key), wideKey.c_str(), wideName.c_str(),
                               RRF_RT_ANY | RRF_NOEXPAND, &kind, nullptr, &size);
    if (code != ERROR_SUCCESS) {
        return code;
    }
    data.resize(size);
    code = ::RegGetValueW(Real(key), wideKey.c_str(), wideName.c_str(), RRF_RT_ANY | RRF_NOEXPAND,
                          &kind, data.data(), &size);
    data.resize(size);
    type = kind;
    return code;
}

std::int32_t DeleteTree(Key key, const std::string& subKey) {
    return ::RegDeleteTreeW(Real(key), Wide(subKey).c_str());
}

}  // namespace platform::win32::reg
