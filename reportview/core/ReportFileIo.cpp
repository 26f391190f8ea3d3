// Reading a report file whole, and replacing one safely: the new content goes to a temporary file
// beside the target, which is flushed and then renamed over the target, so the target is at every
// moment either the old file or the complete new one.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Error.h"
#include "platform/posix/PosixErrors.h"
#include "reportview/core/ReportFile.h"

namespace quillet {

namespace {

constexpr const char* kSaveSource = "SaveGridToFile";
constexpr const char* kLoadSource = "LoadFileToGrid";

platform::Error SaveError(int err, const std::string& path) {
    return platform::posix::ErrorFromErrno(err, kSaveSource, path, platform::errnum::kPathNotFound);
}

// Closes a descriptor on every way out of a routine.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) noexcept : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const noexcept { return m_fd; }
    // Closes now and reports the result (a delayed write error may show only here).
    int Close() noexcept {
        const int result = ::close(m_fd);
        m_fd = -1;
        return result;
    }

  private:
    int m_fd;
};

// The file that a save at `path` replaces: the target of a symbolic link, else `path` itself.
std::string ResolveTarget(const std::string& path) {
    struct stat info;
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        if (char* resolved = ::realpath(path.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
    }
    return path;
}

// Permissions for the new file: those of the file it replaces, or what the umask leaves of 0666.
mode_t ModeFor(const std::string& target) {
    struct stat info;
    if (::stat(target.c_str(), &info) == 0) {
        return info.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw SaveError(errno, path);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

void WriteReportFile(const std::string& path, std::string_view bytes) {
    WriteReportFile(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

void WriteReportFile(const std::string& path,
                     const std::function<void(const ByteSink& sink)>& produce) {
    const std::string target = ResolveTarget(path);
    const std::size_t slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty()) {
        throw SaveError(EISDIR, path);
    }
    std::string temporary =
        (slash == std::string::npos ? std::string() : folder) + "." + name + ".XXXXXX";
    FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Get() < 0) {
        throw SaveError(errno, path);
    }
    try {
        if (::fchmod(file.Get(), ModeFor(target)) != 0) {
            throw SaveError(errno, path);
        }
        produce([&](std::string_view bytes) { WriteAll(file.Get(), bytes, path); });
        if (::fsync(file.Get()) != 0 || file.Close() != 0) {
            throw SaveError(errno, path);
        }
        if (::rename(temporary.c_str(), target.c_str()) != 0) {
            throw SaveError(errno, path);
        }
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // The rename is durable once the folder is flushed too; a folder that cannot be opened or
    // flushed does not undo a save that has already happened.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
}

std::string ReadReportFile(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) {
            throw platform::RuntimeError(platform::errnum::kFileNotFound, kLoadSource);
        }
        throw platform::posix::ErrorFromErrno(errno, kLoadSource, path,
                                              platform::errnum::kFileNotFound);
    }
    struct stat info;
    std::string bytes;
    if (::fstat(file.Get(), &info) == 0 && S_ISREG(info.st_mode)) {
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(file.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw platform::posix::ErrorFromErrno(errno, kLoadSource, path,
                                                  platform::errnum::kFileNotFound);
        }
        if (got == 0) {
            break;
        }
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

}  // namespace quillet
