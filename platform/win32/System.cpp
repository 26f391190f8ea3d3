// The system facilities of System.h on Windows.
#include "platform/System.h"

#include <windows.h>

#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <cwctype>
#include <random>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace platform {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    const std::u8string text(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
    return std::filesystem::path(text);
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

bool LocalCalendarTime(std::time_t t, std::tm& out) noexcept {
    return localtime_s(&out, &t) == 0;
}

bool UtcCalendarTime(std::time_t t, std::tm& out) noexcept {
    return gmtime_s(&out, &t) == 0;
}

void ResetTimeZone() noexcept {
    _tzset();
}

namespace {

std::wstring Wide(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                        length);
    return wide;
}

std::string Narrow(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                        nullptr, nullptr);
    return utf8;
}

}  // namespace

std::optional<std::string> EnvironmentValue(const std::string& name) {
    const std::wstring wideName = Wide(name);
    if (const wchar_t* value = _wgetenv(wideName.c_str())) {
        return Narrow(value);
    }
    return std::nullopt;
}

void SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
    // The C library's copy (getenv) and the process's own (GetEnvironmentVariableW, children)
    // both change.
    const std::wstring wideName = Wide(name);
    const std::wstring wideValue = value ? Wide(*value) : std::wstring();
    _wputenv_s(wideName.c_str(), wideValue.c_str());
    SetEnvironmentVariableW(wideName.c_str(), value ? wideValue.c_str() : nullptr);
}

std::uint64_t CurrentProcessId() noexcept {
    return GetCurrentProcessId();
}

bool ProcessHasEnded(std::uint64_t id) noexcept {
    if (id == 0 || id > 0xFFFFFFFFu) {
        return false;
    }
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;  // no process has that id
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

std::filesystem::path MakeUniqueFolder(const std::filesystem::path& parent,
                                       const std::string& prefix) {
    // A folder made by this user under the user's own temporary folder is the user's: its
    // security descriptor comes from that folder.
    std::random_device device;
    std::mt19937_64 generator(device());
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (int i = 0; i < 6; ++i) {
            name.push_back(kLetters[generator() % (sizeof kLetters - 1)]);
        }
        const std::filesystem::path folder = parent / PathFromUtf8(name);
        if (CreateDirectoryW(folder.c_str(), nullptr)) {
            return folder;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    throw Error(errnum::kPathFileAccess, "MakeUniqueFolder",
                "Cannot make a folder in " + Utf8FromPath(parent));
}

bool IsOwnFolder(const std::filesystem::path& path) noexcept {
    // A folder, and no reparse point (link or junction). The temporary folder it is looked for in
    // is the user's own.
    const DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::optional<std::int64_t> ModifiedTime(const std::filesystem::path& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
        return std::nullopt;
    }
    ULARGE_INTEGER ticks{};
    ticks.LowPart = data.ftLastWriteTime.dwLowDateTime;
    ticks.HighPart = data.ftLastWriteTime.dwHighDateTime;
    // 100-nanosecond ticks since 1601-01-01.
    constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;
    return (static_cast<std::int64_t>(ticks.QuadPart) - kTicksTo1970) / 10000000LL;
}

bool IsRunnableProgram(const std::string& path) {
    if (RootLength(path) < 3 &&
        !(path.size() > 2 && IsPathSeparator(path[0]) && IsPathSeparator(path[1]))) {
        return false;  // not absolute ("C:\..." or "\\server\share\...")
    }
    const std::filesystem::path file = PathFromUtf8(path);
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return false;
    }
    std::wstring extension = file.extension().wstring();
    for (wchar_t& c : extension) {
        c = static_cast<wchar_t>(towlower(c));
    }
    return extension == L".exe" || extension == L".com" || extension == L".bat" ||
           extension == L".cmd";
}

namespace {

HANDLE StreamHandle(ConsoleStream stream) noexcept {
    return GetStdHandle(stream == ConsoleStream::Output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool IsConsole(HANDLE handle) noexcept {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

void (*g_interrupted)() = nullptr;
volatile LONG g_interrupts = 0;

BOOL WINAPI ConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (InterlockedIncrement(&g_interrupts) > 1) {
        return FALSE;  // the second: the system's own handler ends the program
    }
    if (g_interrupted) {
        g_interrupted();
    }
    return TRUE;
}

}  // namespace

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    if (wide == nullptr) {
        return arguments;
    }
    for (int i = 1; i < count; ++i) {
        arguments.push_back(Narrow(wide[i]));
    }
    LocalFree(wide);
    return arguments;
}

void PrepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    for (ConsoleStream stream : {ConsoleStream::Output, ConsoleStream::Error}) {
        HANDLE handle = StreamHandle(stream);
        DWORD mode = 0;
        if (IsConsole(handle) && GetConsoleMode(handle, &mode)) {
            SetConsoleMode(handle, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
}

bool IsTerminal(ConsoleStream stream) noexcept {
    return IsConsole(StreamHandle(stream));
}

int TerminalColumns(ConsoleStream stream) noexcept {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(StreamHandle(stream), &info)) {
        return 0;
    }
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void OnInterrupt(void (*interrupted)()) {
    g_interrupted = interrupted;
    SetConsoleCtrlHandler(ConsoleControl, TRUE);
}

}  // namespace platform
