#pragma once
// Small facilities of the operating system that the libraries and programs above the platform
// need, each defined once per system: posix/System.cpp and win32/System.cpp. Nothing else above
// platform/posix and platform/win32 calls the system directly; what the C++ library does the same
// everywhere (std::chrono, std::filesystem through the UTF-8 helpers below) is used as it is.
//
// What each system folder defines for the platform's interfaces (the headers of platform/ say what
// each does; posix/ is the model):
//   FileSystem.h   CreateFileSystemWithThreads, PathExists          BinaryFiles.h  InputFile ...
//   Volume.h       the volume table                                  FileReplace.h  ReplaceFile
//   Registry.h     the registry backend                              Trash.h        the Recycle Bin
//   CodePage.h     the code page                                     PrivateFolder.h
//   Formats.h      ConventionsFromEnvironment (the user's locale)    DataFiles.h    ProgramFolder
//   TypeProvider.h the system's type names                           UrlCache.h     the URL cache
//   FreedSpace.h   the walk of what deleting frees                   BlockSize.h
//   and this header.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tarnwellcom_export.h"

namespace platform {

// ---- UTF-8 text and std::filesystem paths. A path object holds the system's own characters
// (UTF-16 on Windows), so a UTF-8 std::string must never be turned into one directly: under
// Windows its bytes would be read in the ANSI code page and "café.txt" would name another file.
TARNWELLCOM_EXPORT std::filesystem::path PathFromUtf8(std::string_view utf8);
TARNWELLCOM_EXPORT std::string Utf8FromPath(const std::filesystem::path& path);

// ---- Time: the calendar fields of `t` in the local zone and in UTC (thread-safe); false when
// the system cannot give them. ResetTimeZone reads the zone (TZ) again.
TARNWELLCOM_EXPORT bool LocalCalendarTime(std::time_t t, std::tm& out) noexcept;
TARNWELLCOM_EXPORT bool UtcCalendarTime(std::time_t t, std::tm& out) noexcept;
TARNWELLCOM_EXPORT void ResetTimeZone() noexcept;

// ---- The environment (UTF-8 names and values).
TARNWELLCOM_EXPORT std::optional<std::string> EnvironmentValue(const std::string& name);
// Sets `name` to `value`, or removes it when `value` is nullopt.
TARNWELLCOM_EXPORT void SetEnvironmentValue(const std::string& name,
                                            const std::optional<std::string>& value);

// ---- Processes.
TARNWELLCOM_EXPORT std::uint64_t CurrentProcessId() noexcept;
// Whether no process with that id is running any more (false when it runs or cannot be told).
TARNWELLCOM_EXPORT bool ProcessHasEnded(std::uint64_t id) noexcept;

// ---- Folders.
// Makes a new folder with a unique name that starts with `prefix` in `parent`, that only this
// user may enter (mode 0700 on POSIX). Returns its path; raises the error object (75) when it
// cannot.
TARNWELLCOM_EXPORT std::filesystem::path MakeUniqueFolder(const std::filesystem::path& parent,
                                                          const std::string& prefix);
// Whether `path` is a folder (not a link to one) that belongs to this user.
TARNWELLCOM_EXPORT bool IsOwnFolder(const std::filesystem::path& path) noexcept;
// The time `path` was last changed, in seconds since 1970 (a link itself); nullopt when unknown.
TARNWELLCOM_EXPORT std::optional<std::int64_t> ModifiedTime(const std::filesystem::path& path);

// Whether `path` is absolute and names a regular file (links followed) that this user may run as
// a program: one with execute permission on POSIX, a .exe, .com, .bat or .cmd file on Windows.
TARNWELLCOM_EXPORT bool IsRunnableProgram(const std::string& path);

// ---- The console of a command-line program.
// The program's arguments after its name, as UTF-8: `argv` itself on POSIX; on Windows, where
// `argv` is in the ANSI code page, the wide command line the program was started with.
TARNWELLCOM_EXPORT std::vector<std::string> CommandLineArguments(int argc, char** argv);
enum class ConsoleStream { Output, Error };
// Makes standard output and error write UTF-8 as it is: on Windows the console's code page
// becomes UTF-8, the streams write their bytes unchanged ("\n", not "\r\n", so a report is the
// same file everywhere) and the console reads the terminal's escape sequences. Nothing to do on
// POSIX.
TARNWELLCOM_EXPORT void PrepareConsole();
// Whether the stream goes to a terminal (not a file or pipe).
TARNWELLCOM_EXPORT bool IsTerminal(ConsoleStream stream) noexcept;
// The width of the terminal the stream goes to, in columns; 0 when unknown or not a terminal.
TARNWELLCOM_EXPORT int TerminalColumns(ConsoleStream stream) noexcept;
// Calls `interrupted` (from a signal handler or another thread: it may only set a flag) at the
// user's first interrupt (Ctrl-C); a second one ends the program at once.
TARNWELLCOM_EXPORT void OnInterrupt(void (*interrupted)());

}  // namespace platform
