// Text and paths at the edge of the Windows calls (Win32Text.h).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include "platform/win32/Win32Text.h"

#include <vector>

namespace platform::win32 {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    const int needed = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(needed > 0 ? needed : 0), L'\0');
    if (needed > 0) {
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), needed);
    }
    return wide;
}

std::string Utf8(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int size = static_cast<int>(wide.size());
    const int needed =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(needed > 0 ? needed : 0), '\0');
    if (needed > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), needed, nullptr, nullptr);
    }
    return text;
}

namespace {

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

// Whether a component of `path` is "." or "..", which the "\\?\" form would not resolve.
bool HasDotComponent(std::wstring_view path) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && !IsSeparator(path[end])) {
            ++end;
        }
        const std::wstring_view part = path.substr(start, end - start);
        if (part == L"." || part == L"..") {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::wstring FullPath(const std::wstring& path) {
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        return path;
    }
    std::wstring full(needed, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    full.resize(got < needed ? got : 0);
    return full.empty() ? path : full;
}

}  // namespace

std::wstring SystemPath(std::string_view path) {
    std::wstring wide = Wide(path);
    if (wide.rfind(L"\\\\?\\", 0) == 0) {
        return wide;
    }
    for (wchar_t& c : wide) {
        if (c == L'/') {
            c = L'\\';
        }
    }
    const bool drivePath =
        wide.size() >= 3 && IsDriveLetter(wide[0]) && wide[1] == L':' && wide[2] == L'\\';
    const bool networkPath = wide.size() >= 2 && wide[0] == L'\\' && wide[1] == L'\\';
    if ((!drivePath && !networkPath) || HasDotComponent(wide)) {
        wide = FullPath(wide);
    }
    if (wide.size() >= 3 && IsDriveLetter(wide[0]) && wide[1] == L':' && wide[2] == L'\\') {
        return L"\\\\?\\" + wide;
    }
    if (wide.size() >= 2 && wide[0] == L'\\' && wide[1] == L'\\' && wide.rfind(L"\\\\.\\", 0)) {
        return L"\\\\?\\UNC\\" + wide.substr(2);
    }
    return wide;
}

std::string ShownPath(std::wstring_view systemPath) {
    if (systemPath.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        return "\\\\" + Utf8(systemPath.substr(8));
    }
    if (systemPath.rfind(L"\\\\?\\", 0) == 0) {
        return Utf8(systemPath.substr(4));
    }
    return Utf8(systemPath);
}

std::string NormalPath(std::string_view path) {
    std::string normal(path);
    for (char& c : normal) {
        if (c == '/') {
            c = '\\';
        }
    }
    // A drive letter alone names the drive's root.
    if (normal.size() == 2 && normal[1] == ':' && IsDriveLetter(static_cast<wchar_t>(normal[0]))) {
        normal.push_back('\\');
    }
    while (normal.size() > 1 && normal.back() == '\\' && !IsRootPath(normal)) {
        normal.pop_back();
    }
    return normal;
}

bool IsRootPath(std::string_view path) {
    if (path.size() == 3 && path[1] == ':' && path[2] == '\\' &&
        IsDriveLetter(static_cast<wchar_t>(path[0]))) {
        return true;
    }
    // "\\server\share": two components after the leading pair of separators.
    if (path.size() > 2 && path[0] == '\\' && path[1] == '\\' &&
        path.find("\\\\", 2) == path.npos) {
        const std::size_t server = path.find('\\', 2);
        return server != path.npos && server > 2 && server + 1 < path.size() &&
               path.find('\\', server + 1) == path.npos;
    }
    return false;
}

std::string_view NameOf(std::string_view path) {
    if (IsRootPath(path)) {
        return {};
    }
    const std::size_t separator = path.find_last_of('\\');
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

std::string ParentOf(std::string_view path) {
    if (path.empty() || IsRootPath(path)) {
        return {};
    }
    const std::size_t separator = path.find_last_of('\\');
    if (separator == std::string_view::npos) {
        return {};
    }
    return NormalPath(path.substr(0, separator + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    if (joined.empty() || (joined.back() != '\\' && joined.back() != '/')) {
        joined.push_back('\\');
    }
    joined.append(name);
    return joined;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() == b.size() && a == b) {
        return true;
    }
    const std::wstring wideA = Wide(a);
    const std::wstring wideB = Wide(b);
    return ::CompareStringOrdinal(wideA.data(), static_cast<int>(wideA.size()), wideB.data(),
                                  static_cast<int>(wideB.size()), TRUE) == CSTR_EQUAL;
}

}  // namespace platform::win32
