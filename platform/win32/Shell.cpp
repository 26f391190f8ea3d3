#include "platform/Shell.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/Win32Text.h"

namespace platform {
namespace {

// One ShellExecuteExW request: the item's shell menu runs the verb (SEE_MASK_INVOKEIDLIST), the
// window shows normally. The path is given in the form the shell shows (no "\\?\" prefix): the
// shell's verbs and the properties dialog do not take that form.
bool Execute(const wchar_t* verb, const std::wstring& file, const std::wstring& parameters) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_INVOKEIDLIST | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = verb;
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

std::wstring ShellPath(const std::string& path) {
    return win32::Wide(win32::NormalPath(path));
}

}  // namespace

bool ShellOpen(const std::string& path) {
    return Execute(nullptr, ShellPath(path), {});
}

bool ShellProperties(const std::string& path) {
    return Execute(L"properties", ShellPath(path), {});
}

bool OpenExplorer(const std::string& folder) {
    // explorer.exe takes the folder as its argument, quoted so that blanks in it stay one argument
    // (a folder name cannot hold a quotation mark).
    std::wstring parameters;
    if (!folder.empty()) {
        parameters = L"\"" + ShellPath(folder) + L"\"";
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpFile = L"explorer.exe";
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

}  // namespace platform
