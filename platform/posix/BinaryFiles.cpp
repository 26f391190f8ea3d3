/*
 * Reads regular files, keeps append-only scratch storage that leaves no name behind, and makes
 * private folders, reporting failures as errors built from errno. Both file classes own their
 * descriptor until destruction, with a negative one meaning none. The offset that Append returns
 * is what ReadAt later takes.
 */
#include "platform/BinaryFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/FileReplace.h"
#include "platform/posix/HomeFolder.h"
#include "platform/posix/PosixErrors.h"
#include "platform/posix/SystemCalls.h"

namespace platform {

namespace {

[[noreturn]] void Fail(int err, const char* source, const std::string& path) {
    throw posix::ErrorFromErrno(err, source, path, errnum::kFileNotFound);
}

}  // namespace

InputFile::InputFile(const std::string& path) : m_path(path) {
    if (const int err = Open(); err != 0) {
        throw FileError(err, m_source, path);
    }
}

// Hands the failure code back in error in place of throwing; 0 means the file is open. FileError
// turns such a code into an Error.
InputFile::InputFile(const std::string& path, std::string source, int& error)
    : m_path(path), m_source(std::move(source)) {
    error = Open();
}

int InputFile::Open() {
    // O_NONBLOCK: a FIFO must not hold the open; it is refused below like any other non-file.
    m_fd = posix::OpenAt(AT_FDCWD, m_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (m_fd < 0) {
        return errno;
    }
    struct stat status {};
    int err = 0;
    if (posix::Sys().fstat(m_fd, &status) != 0) {
        err = errno;
    } else if (!S_ISREG(status.st_mode)) {
        err = kNotARegularFile;
    }
    // Closing here is needed because no destructor runs when the first constructor throws. err was
    // saved before close could change errno.
    if (err != 0) {
        posix::Sys().close(m_fd);
        m_fd = -1;
        return err;
    }
    m_size = static_cast<std::uint64_t>(status.st_size);
    return 0;
}

InputFile::~InputFile() {
    if (m_fd >= 0) {
        posix::Sys().close(m_fd);
    }
}

// Returns what one read gave, which may be less than size; 0 is the end of the file. A read
// interrupted by a signal is tried again.
std::size_t InputFile::Read(char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = posix::Sys().read(m_fd, buffer, size);
        if (got >= 0) {
            return static_cast<std::size_t>(got);
        }
        if (errno != EINTR) {
            Fail(errno, m_source.c_str(), m_path);
        }
    }
}

ScratchFile::ScratchFile(const std::string& folder) : m_folder(folder) {
    m_fd = posix::OpenAt(AT_FDCWD, folder.c_str(), O_RDWR | O_TMPFILE | O_CLOEXEC, 0600);
    // These codes can mean that O_TMPFILE is not supported; others, such as a missing folder, go
    // straight to Fail.
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, unlinked at once.
        std::string name = folder + "/.scratch-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd >= 0) {
            ::unlink(name.c_str());
        }
    }
    if (m_fd < 0) {
        Fail(errno, "ScratchFile", folder);
    }
}

ScratchFile::~ScratchFile() {
    if (m_fd >= 0) {
        posix::Sys().close(m_fd);
    }
}

std::uint64_t ScratchFile::Append(std::string_view bytes) {
    const std::uint64_t offset = m_size;
    if (posix::WriteAll(m_fd, bytes.data(), bytes.size()) < 0) {
        Fail(errno, "ScratchFile", m_folder);
    }
    m_size += bytes.size();
    return offset;
}

// pread leaves the file position alone, so a read between two Append calls does not move where the
// next one writes.
void ScratchFile::ReadAt(std::uint64_t offset, std::size_t size, std::string& out) const {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            ::pread(m_fd, out.data() + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // A result of 0 means the file ended before size bytes were read; errno is not set then,
        // so EIO stands in.
        if (got <= 0) {
            Fail(got < 0 ? errno : EIO, "ScratchFile", m_folder);
        }
        done += static_cast<std::size_t>(got);
    }
}

Error FileError(int err, std::string source, const std::string& path, std::uint32_t notFound) {
    // kNotARegularFile is no errno, so it must be handled before ErrorFromErrno.
    if (err == kNotARegularFile) {
        return Error(
            errnum::kPathFileAccess, std::move(source),
            posix::ErrorWords(errnum::kPathFileAccess) + ": " + path + " (not a regular file)");
    }
    return posix::ErrorFromErrno(err, std::move(source), path, notFound);
}

std::string UserDataFolder() {
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // An empty or relative value is ignored, as if the variable were not set.
    if (data != nullptr && data[0] == '/') {
        base = data;
    } else {
        base = HomeFolder() / ".local" / "share";
    }
    return (base / "dunmere-analyst").string();
}

void MakeFolders(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path(folder);
    std::filesystem::path made;
    for (const auto& part : path) {
        made /= part;
        // For "/a/b" this tries "/", "/a" and "/a/b". EEXIST lets existing folders pass with their
        // mode unchanged, but it also comes for a plain file of that name, so the end result is
        // checked with stat below.
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
            Fail(errno, "MakeFolders", made.string());
        }
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0) {
        Fail(errno, "MakeFolders", folder);
    }
    if (!S_ISDIR(status.st_mode)) {
        Fail(ENOTDIR, "MakeFolders", folder);
    }
}

}  // namespace platform
