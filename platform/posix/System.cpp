// The system facilities of System.h on POSIX.
#include "platform/System.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace platform {

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // The system's paths are bytes; the libraries' text is UTF-8: nothing to convert.
    return std::filesystem::path(std::string(utf8));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
    return path.native();
}

bool LocalCalendarTime(std::time_t t, std::tm& out) noexcept {
    return ::localtime_r(&t, &out) != nullptr;
}

bool UtcCalendarTime(std::time_t t, std::tm& out) noexcept {
    return ::gmtime_r(&t, &out) != nullptr;
}

// localtime_r need not read TZ again by itself, so a changed TZ takes effect for certain only
// after this call.
void ResetTimeZone() noexcept {
    ::tzset();
}

// A variable set to nothing gives an empty string; nullopt means it is not set at all. The value
// is copied, because a later setenv or unsetenv may invalidate the pointer.
std::optional<std::string> EnvironmentValue(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void SetEnvironmentValue(const std::string& name, const std::optional<std::string>& value) {
    if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
    } else {
        ::unsetenv(name.c_str());
    }
}

std::uint64_t CurrentProcessId() noexcept {
    return static_cast<std::uint64_t>(::getpid());
}

bool ProcessHasEnded(std::uint64_t id) noexcept {
    const auto pid = static_cast<pid_t>(id);
    // kill gives 0 and negative ids another meaning (process groups), so they never reach it. The
    // round trip catches ids too big for pid_t: with 32 bits, 4294967297 would become 1 and ask
    // about the wrong process. Such ids answer false, not ended.
    if (id == 0 || static_cast<std::uint64_t>(pid) != id || pid < 0) {
        return false;
    }
    // Only ESRCH proves the process is gone. EPERM means it exists but may not be signalled, so it
    // counts as running.
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::filesystem::path MakeUniqueFolder(const std::filesystem::path& parent,
                                       const std::string& prefix) {
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real name
    // afterwards.
    std::string pattern = (parent / (prefix + "XXXXXX")).native();
    if (::mkdtemp(pattern.data()) == nullptr) {
        // Saved first, since building the message may change errno.
        const int err = errno;
        throw Error(errnum::kPathFileAccess, "MakeUniqueFolder",
                    "Cannot make a folder in " + parent.native() + ": " + std::strerror(err));
    }
    return std::filesystem::path(pattern);
}

bool IsOwnFolder(const std::filesystem::path& path) noexcept {
    struct stat status {};
    // lstat does not follow a link, so a link to a folder of the user's own answers false.
    return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
           status.st_uid == ::geteuid();
}

std::optional<std::int64_t> ModifiedTime(const std::filesystem::path& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_mtime);
}

bool IsRunnableProgram(const std::string& path) {
    struct stat info {};
    // The file type is checked because X_OK also succeeds on a folder that may be searched. stat
    // follows links, so a link to a program passes; a relative path never does.
    return !path.empty() && path.front() == '/' && ::stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
    // With argc 0 the range would start past its end, so it gives an empty list too.
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

void PrepareConsole() {}

namespace {

int Descriptor(ConsoleStream stream) noexcept {
    return stream == ConsoleStream::Output ? STDOUT_FILENO : STDERR_FILENO;
}

void (*g_interrupted)() = nullptr;

extern "C" void InterruptSignal(int) {
    if (g_interrupted) {
        g_interrupted();
    }
}

}  // namespace

bool IsTerminal(ConsoleStream stream) noexcept {
    return ::isatty(Descriptor(stream)) != 0;
}

int TerminalColumns(ConsoleStream stream) noexcept {
    winsize size{};
    if (::isatty(Descriptor(stream)) != 0 && ::ioctl(Descriptor(stream), TIOCGWINSZ, &size) == 0) {
        return size.ws_col;
    }
    return 0;
}

void OnInterrupt(void (*interrupted)()) {
    // Set before the handler is installed, so the first signal already finds it.
    g_interrupted = interrupted;
    struct sigaction action {};
    action.sa_handler = InterruptSignal;
    action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the program at once
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace platform
