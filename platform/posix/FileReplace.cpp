#include "platform/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>

#include "platform/posix/SystemCalls.h"

namespace platform {

namespace {

// Closes a descriptor on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) noexcept : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) {
            posix::Sys().close(m_fd);
        }
    }
    int Get() const noexcept { return m_fd; }
    // Closes now and reports the result (a delayed write error may show only here).
    int Close() noexcept {
        const int result = posix::Sys().close(m_fd);
        m_fd = -1;
        return result;
    }

  private:
    int m_fd;
};

// A write of the sink that failed; carries the errno out of `produce`.
struct SinkFailure {
    int error;
};

constexpr int kMaxLinks = 40;

// Creates a new file with a short name (".dm" and six random letters) in the open folder: the name
// is short whatever the target's length, so a legal long name can always be replaced.
int CreateTemporary(int folder, std::string& name) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = ".dm";
        for (int i = 0; i < 6; ++i) {
            name.push_back(kLetters[pick(random)]);
        }
        const int fd =
            posix::OpenAt(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    errno = EEXIST;
    return -1;
}

}  // namespace

int FollowLinks(const std::string& path, std::string& target) {
    target = path;
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return 0;  // a file, or nothing yet: this is where the write goes
        }
        std::string link(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 255) + 1, '\0');
        const ssize_t length = ::readlink(target.c_str(), link.data(), link.size());
        if (length < 0) {
            return errno;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link.empty()) {
            return ENOENT;
        }
        if (link.front() != '/') {
            const std::size_t slash = target.find_last_of('/');
            link =
                (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
        target = std::move(link);
    }
    return ELOOP;
}

int ReplaceFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                const ReplaceOptions& options, std::string* resolved) {
    std::string target;
    if (const int error = FollowLinks(path, target); error != 0) {
        return error;
    }
    if (resolved != nullptr) {
        *resolved = target;
    }
    const std::size_t slash = target.find_last_of('/');
    const std::string folderPath =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.empty() || name == "." || name == "..") {
        return EISDIR;
    }
    // The folder is only a place to create and rename in: no right to list it is needed.
    Descriptor folder(
        posix::OpenAt(AT_FDCWD, folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        return errno;
    }
    // What is there now: nothing, a regular file (whose permissions the new one keeps), or
    // something that must not be replaced.
    mode_t mode = 0;
    struct statx existing {};
    if (posix::Sys().statx(folder.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE,
                           &existing) == 0) {
        if (!S_ISREG(existing.stx_mode)) {
            return kNotARegularFile;
        }
        if (options.honourReadOnly &&
            ::faccessat(folder.Get(), name.c_str(), W_OK, AT_EACCESS) != 0 &&
            (errno == EACCES || errno == EPERM)) {
            return kReadOnlyFile;
        }
        mode = options.keepMode ? (existing.stx_mode & 07777) : 0;
    } else if (errno != ENOENT) {
        return errno;
    }
    if (mode == 0) {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = options.newMode & ~mask;
    }

    std::string temporary;
    Descriptor file(CreateTemporary(folder.Get(), temporary));
    if (file.Get() < 0) {
        return errno;
    }
    int error = 0;
    try {
        if (posix::Sys().fchmod(file.Get(), mode) != 0) {
            error = errno;
        } else {
            produce([&](std::string_view bytes) {
                if (posix::WriteAll(file.Get(), bytes.data(), bytes.size()) < 0) {
                    throw SinkFailure{errno};
                }
            });
            if ((options.flush && posix::Sys().fsync(file.Get()) != 0) || file.Close() != 0 ||
                posix::Sys().renameat(folder.Get(), temporary.c_str(), folder.Get(),
                                      name.c_str()) != 0) {
                error = errno;
            }
        }
    } catch (const SinkFailure& failure) {
        error = failure.error;
    } catch (...) {
        posix::Sys().unlinkat(folder.Get(), temporary.c_str(), 0);
        throw;
    }
    if (error != 0) {
        posix::Sys().unlinkat(folder.Get(), temporary.c_str(), 0);
        return error;
    }
    // The rename is durable once the folder is flushed too; a folder that cannot be flushed does
    // not undo a replacement that has already happened.
    if (options.flush) {
        Descriptor flush(posix::OpenAt(folder.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (flush.Get() >= 0) {
            posix::Sys().fsync(flush.Get());
        }
    }
    return 0;
}

}  // namespace platform
