/*
 * Keeps files in one folder that belongs to the user and that nobody else may write, working
 * through a descriptor opened once, so later calls stay in the folder that was checked even if its
 * path is renamed. New content is written to a locked temporary file, may be compared with an
 * existing file, and gets its final name through Claim; if unclaimed, it is deleted when its
 * object goes. The lock and the process id in the temporary name let RemoveStaleTemporaries, in
 * this or another process, tell abandoned files from those in use.
 */
#include "platform/PrivateFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <random>

#include "platform/BinaryFiles.h"
#include "platform/FileSystem.h"
#include "platform/posix/SystemCalls.h"

namespace platform {

namespace {

constexpr std::string_view kTemporaryStart = ".dm";
// A temporary file nobody holds whose writer may still be starting (between making it and
// locking it) is left alone this long; one whose writer has ended goes at once.
constexpr std::int64_t kUnlockedGrace = 600;

// Gives the parent by text alone: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The first part of `path` that exists and is not a folder (followed as the system does), or "".
std::string FirstNonFolder(const std::string& path) {
    std::string made;
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t slash = path.find('/', at + 1);
        // Each pass tests a longer prefix: for "/a/b" first "/a", then the whole path, since
        // substr with npos takes everything. Missing parts fail stat and are passed over.
        made = path.substr(0, slash);
        at = slash == std::string::npos ? path.size() : slash;
        struct stat status {};
        if (!made.empty() && ::stat(made.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
            return made;
        }
    }
    return "";
}

// The process id in a temporary name (".dm<pid>.<letters>"), 0 when it holds none (the names of
// earlier versions: ".dm" and six letters).
pid_t WriterOf(std::string_view name) {
    name.remove_prefix(kTemporaryStart.size());
    const std::size_t dot = name.find('.');
    // At most ten digits are accepted, so the sum below cannot overflow. In ".dm4321.Ab3dE6gH" the
    // dot is at 4 after the prefix is removed, giving 4321.
    if (dot == 0 || dot == std::string_view::npos || dot > 10) {
        return 0;
    }
    long long pid = 0;
    for (char c : name.substr(0, dot)) {
        if (c < '0' || c > '9') {
            return 0;
        }
        pid = pid * 10 + (c - '0');
    }
    return pid > 0 && pid <= 0x7fffffff ? static_cast<pid_t>(pid) : 0;
}

}  // namespace

PrivateFolder::PrivateFolder(const std::string& path, bool create) : m_path(path) {
    while (m_path.size() > 1 && m_path.back() == '/') {
        m_path.pop_back();
    }
    if (create) {
        const std::string parent = FolderOf(m_path);
        // Checked before anything is made, so a refusal here leaves no new folders behind, and the
        // message can name the part that is in the way.
        if (const std::string file = FirstNonFolder(m_path); !file.empty()) {
            Refuse(file == m_path ? "is not a folder"
                                  : "cannot be made: " + file + " is not a folder");
        }
        // The parent equals the path for "/" and ".", which have nothing above them to make.
        if (parent != m_path) {
            MakeFolders(parent);
        }
        // EEXIST is accepted whatever holds the name; the open and the checks below decide whether
        // it can be used.
        if (posix::Sys().mkdirat(AT_FDCWD, m_path.c_str(), 0700) != 0 && errno != EEXIST) {
            throw FileError(errno, "PrivateFolder", m_path);
        }
    }
    m_fd = posix::OpenAt(AT_FDCWD, m_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (m_fd < 0) {
        // Saved first because lstat below may overwrite errno. O_NOFOLLOW makes the open fail on a
        // final symbolic link, and lstat tells that case from other failures.
        const int error = errno;
        struct stat status {};
        if (::lstat(m_path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
            Refuse("is a symbolic link");
        }
        if (error == ENOTDIR) {
            const std::string file = FirstNonFolder(m_path);
            Refuse(file.empty() || file == m_path ? "is not a folder"
                                                  : "is not a folder: " + file + " is a file");
        }
        // A missing folder is no error when it was not to be created: the descriptor stays
        // negative, Files then returns an empty list and Remove returns false.
        if (error == ENOENT && !create) {
            return;
        }
        throw FileError(error, "PrivateFolder", m_path);
    }
    struct stat status {};
    if (posix::Sys().fstat(m_fd, &status) != 0) {
        const int error = errno;
        // The destructor does not run for an object whose constructor throws, so the descriptor is
        // closed here; Refuse closes it for the same reason.
        posix::Sys().close(m_fd);
        m_fd = -1;
        throw FileError(error, "PrivateFolder", m_path);
    }
    if (status.st_uid != ::geteuid()) {
        Refuse("belongs to another user (user id " + std::to_string(status.st_uid) + ")");
    }
    // Tests the write bits of group and others: 0755 passes, while 0775 leaves 020 and is refused.
    if ((status.st_mode & 022) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        Refuse(std::string("can be written by other users (mode ") + mode + ")");
    }
}

PrivateFolder::~PrivateFolder() {
    if (m_fd >= 0) {
        posix::Sys().close(m_fd);
    }
}

void PrivateFolder::Refuse(const std::string& why) const {
    if (m_fd >= 0) {
        posix::Sys().close(m_fd);
    }
    throw Error(errnum::kPathFileAccess, "PrivateFolder",
                m_path + " " + why +
                    ": only a folder of the user's own that no other user can write is used");
}

std::vector<PrivateFolder::Entry> PrivateFolder::Files() const {
    std::vector<Entry> files;
    if (m_fd < 0) {
        return files;
    }
    // Opening "." anew gives this listing its own read position. Reading m_fd itself would move a
    // position shared between calls, and a second listing would start at the end.
    const int listing = posix::OpenAt(m_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) {
        throw FileError(errno, "PrivateFolder", m_path);
    }
    alignas(8) char buffer[16384];
    for (;;) {
        const ssize_t got = posix::Sys().getdents64(listing, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto* entry = reinterpret_cast<const struct dirent64*>(buffer + at);
            // Records vary in length, so the step comes from the record itself, and it is taken
            // before the continues below, which would otherwise loop on the same entry.
            at += entry->d_reclen;
            const std::string name = entry->d_name;
            if (name == "." || name == "..") {
                continue;
            }
            struct statx status {};
            // Links are not followed, so a symbolic link is skipped as not regular, as is an entry
            // that vanished since it was read.
            if (posix::Sys().statx(m_fd, name.c_str(), AT_SYMLINK_NOFOLLOW,
                                   STATX_TYPE | STATX_SIZE | STATX_MTIME, &status) != 0 ||
                !S_ISREG(status.stx_mode)) {
                continue;
            }
            files.push_back({name, status.stx_size, status.stx_mtime.tv_sec});
        }
    }
    posix::Sys().close(listing);
    return files;
}

bool PrivateFolder::Remove(const std::string& name) const {
    return m_fd >= 0 && posix::Sys().unlinkat(m_fd, name.c_str(), 0) == 0;
}

bool PrivateFolder::IsTemporaryName(std::string_view name) noexcept {
    // The name must be longer than the prefix, which also lets WriterOf remove the prefix without
    // running past the end.
    return name.size() > kTemporaryStart.size() &&
           name.compare(0, kTemporaryStart.size(), kTemporaryStart) == 0;
}

// Returns the total size of the temporaries it could open and did not remove.
std::uint64_t PrivateFolder::RemoveStaleTemporaries() const {
    std::uint64_t live = 0;
    const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
    for (const Entry& entry : Files()) {
        if (!IsTemporaryName(entry.name)) {
            continue;
        }
        // flock belongs to the open file, so this fresh descriptor conflicts even with a NewFile
        // of the same process. O_NONBLOCK keeps the open from hanging should the name have become
        // a pipe.
        const int fd =
            posix::OpenAt(m_fd, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            continue;  // gone meanwhile: renamed by its writer or removed
        }
        bool stale = false;
        if (posix::Sys().flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Nobody writes it: its writer has ended, unless it has only just made it.
            const pid_t writer = WriterOf(entry.name);
            // Signal 0 delivers nothing and only tests for the process. Only ESRCH proves it gone;
            // EPERM means it exists under another user. A reused process id looks alive, so such a
            // file waits for the grace time.
            const bool writerEnded =
                writer > 0 && posix::Sys().kill(writer, 0) != 0 && errno == ESRCH;
            // A time far in the future (a clock set wrong when it was made) is as far from a
            // writer just starting as one long past.
            const std::int64_t since = now - entry.modified;
            // With a live writer, an unlocked file 30 seconds old stays, while one 700 seconds
            // old, or dated 700 seconds ahead, goes.
            stale = writerEnded || since > kUnlockedGrace || since < -kUnlockedGrace;
        }
        if (stale && posix::Sys().unlinkat(m_fd, entry.name.c_str(), 0) == 0) {
            // removed
        } else {
            live += entry.size;
        }
        posix::Sys().close(fd);
    }
    return live;
}

PrivateFolder::NewFile::NewFile(const PrivateFolder& folder) : m_folder(folder) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    // sizeof counts the closing zero, so the last valid index is two less: 62 characters, indexes
    // 0 to 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = std::string(kTemporaryStart) + std::to_string(::getpid()) + ".";
        for (int i = 0; i < 8; ++i) {
            m_temporary.push_back(kLetters[pick(random)]);
        }
        // O_EXCL makes a name already in use fail with EEXIST, which draws new letters; other
        // errors end the attempts at once.
        m_fd = posix::OpenAt(folder.m_fd, m_temporary.c_str(),
                             O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_fd < 0 && errno != EEXIST) {
            break;
        }
    }
    // The lock taken after this waits instead of failing, since RemoveStaleTemporaries may briefly
    // hold it on a file just made.
    if (m_fd < 0) {
        throw FileError(errno, "PrivateFolder", folder.m_path);
    }
    // Held until the file is closed: a later writer sees it is in use.
    while (posix::Sys().flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Unlinks before closing, so the lock covers the file until its name is gone. This needs the
// folder's descriptor, so the PrivateFolder must outlive the file.
PrivateFolder::NewFile::~NewFile() {
    if (!m_claimed) {
        posix::Sys().unlinkat(m_folder.m_fd, m_temporary.c_str(), 0);
    }
    posix::Sys().close(m_fd);
}

void PrivateFolder::NewFile::Write(std::string_view bytes) {
    if (posix::WriteAll(m_fd, bytes.data(), bytes.size()) < 0) {
        throw FileError(errno, "PrivateFolder", m_folder.m_path + "/" + m_temporary);
    }
    // Counted only after the whole write succeeded; SameTail takes this as the file's length.
    m_size += bytes.size();
}

// Returns false when the name is taken, leaving the temporary in place so that the caller can try
// another name. Other failures throw.
bool PrivateFolder::NewFile::Claim(const std::string& name) {
    const int folder = m_folder.m_fd;
    if (posix::Sys().renameat2(folder, m_temporary.c_str(), folder, name.c_str(),
                               RENAME_NOREPLACE) == 0) {
        m_claimed = true;
        return true;
    }
    if (errno == EEXIST) {
        return false;
    }
    // These errors mean the flag or the call is not supported here, and lead on to the link below.
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) {
        throw FileError(errno, "PrivateFolder", m_folder.m_path + "/" + name);
    }
    // A file system that cannot rename without replacing: a second link is made only if the
    // name is free.
    if (posix::Sys().linkat(folder, m_temporary.c_str(), folder, name.c_str(), 0) != 0) {
        if (errno == EEXIST) {
            return false;
        }
        throw FileError(errno, "PrivateFolder", m_folder.m_path + "/" + name);
    }
    // Both names lead to the same file until this removes the temporary one.
    posix::Sys().unlinkat(folder, m_temporary.c_str(), 0);
    m_claimed = true;
    return true;
}

// Compares this file from offset `from` to its end with the equally long end of the other, so
// differing beginnings do not matter. With 1000 bytes here, `from` 100 and another file of 950,
// 900 bytes are compared, starting at 50 there.
bool PrivateFolder::NewFile::SameTail(const std::string& other, std::uint64_t from) const {
    if (from > m_size) {
        return false;
    }
    const int fd = posix::OpenAt(m_folder.m_fd, other.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    const std::uint64_t length = m_size - from;
    bool same = posix::Sys().fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                static_cast<std::uint64_t>(status.st_size) >= length;
    const std::uint64_t otherFrom = same ? static_cast<std::uint64_t>(status.st_size) - length : 0;
    std::string mine(std::size_t{1} << 16, '\0');
    std::string theirs(mine.size(), '\0');
    for (std::uint64_t done = 0; same && done < length;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(mine.size(), length - done));
        // pread leaves the file position alone, so a later Write still appends.
        const ssize_t a =
            posix::Sys().pread(m_fd, mine.data(), step, static_cast<off_t>(from + done));
        const ssize_t b =
            posix::Sys().pread(fd, theirs.data(), step, static_cast<off_t>(otherFrom + done));
        // Equal short reads are fine and the loop goes on from there; an error, an early end or
        // unequal counts make the files differ.
        same = a > 0 && a == b &&
               std::memcmp(mine.data(), theirs.data(), static_cast<std::size_t>(a)) == 0;
        done += a > 0 ? static_cast<std::uint64_t>(a) : 0;
    }
    posix::Sys().close(fd);
    return same;
}

}  // namespace platform
