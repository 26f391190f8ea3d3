#pragma once
// The system calls of the POSIX layer, reached through one table so that tests can make any of
// them fail (EACCES, EIO, ENOSPC, ESTALE, ENAMETOOLONG, EINTR, a short write ...) without a real
// fault on a real disk. The product always runs with the real calls; a test replaces entries for
// its own length with ScopedSystemCalls and gets the old table back when that ends.
//
// Every entry has the signature of the call it stands for and sets errno as it does.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <sys/types.h>

#include <cstddef>

#include "common/tarnwellcom_export.h"

namespace platform::posix {

struct TARNWELLCOM_EXPORT SystemCalls {
    int (*openat)(int dirfd, const char* path, int flags, mode_t mode);
    int (*close)(int fd);
    // Reads directory entries (struct dirent64) of the open folder `fd` into `buffer`.
    ssize_t (*getdents64)(int fd, void* buffer, std::size_t size);
    int (*statx)(int dirfd, const char* path, int flags, unsigned mask, struct statx* status);
    int (*fstat)(int fd, struct stat* status);
    ssize_t (*read)(int fd, void* buffer, std::size_t size);
    ssize_t (*write)(int fd, const void* buffer, std::size_t size);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*renameat)(int fromDir, const char* from, int toDir, const char* to);
    int (*unlinkat)(int dirfd, const char* path, int flags);
    // The sizes of the file system that holds `path` (the drive table's figures).
    int (*statvfs)(const char* path, struct statvfs* volume);
    // Control requests on an open file; the file's extent map (FS_IOC_FIEMAP) is read with it.
    int (*ioctl)(int fd, unsigned long request, void* argument);
    // Renames with flags (RENAME_NOREPLACE: never over an existing name).
    int (*renameat2)(int fromDir, const char* from, int toDir, const char* to, unsigned flags);
    int (*linkat)(int fromDir, const char* from, int toDir, const char* to, int flags);
    int (*mkdirat)(int dirfd, const char* path, mode_t mode);
    // An advisory lock on an open file (LOCK_EX, LOCK_NB ...), held until it is closed.
    int (*flock)(int fd, int operation);
    // Signal 0 asks whether a process lives.
    int (*kill)(pid_t pid, int signal);
    ssize_t (*pread)(int fd, void* buffer, std::size_t size, off_t offset);
    // The file system that holds the open file `fd` (its type, for "Freed if deleted").
    int (*fstatfs)(int fd, struct statfs* volume);
};

// The table in use.
TARNWELLCOM_EXPORT const SystemCalls& Sys() noexcept;
// The real calls of the system.
TARNWELLCOM_EXPORT const SystemCalls& RealSystemCalls() noexcept;

// Puts `calls` in use until it goes out of scope (tests only; not thread-safe).
class TARNWELLCOM_EXPORT ScopedSystemCalls {
  public:
    explicit ScopedSystemCalls(const SystemCalls& calls) noexcept;
    ~ScopedSystemCalls();
    ScopedSystemCalls(const ScopedSystemCalls&) = delete;
    ScopedSystemCalls& operator=(const ScopedSystemCalls&) = delete;

  private:
    SystemCalls m_previous;
};

// The same calls with EINTR retried, and whole writes: what the layer itself uses.
TARNWELLCOM_EXPORT int OpenAt(int dirfd, const char* path, int flags, mode_t mode = 0);
// Writes all of `size` bytes, going on after short writes and EINTR; -1 with errno on failure.
TARNWELLCOM_EXPORT ssize_t WriteAll(int fd, const void* buffer, std::size_t size);

}  // namespace platform::posix
