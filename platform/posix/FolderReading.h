#pragma once
// The steps both listings of the access object over POSIX take at the disk: reaching a folder or
// file by a path of any length, one look (statx) at an entry, and the directory-read loop. Every
// system call goes through the table of posix/SystemCalls.h, so tests can make any of them fail.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <string>

#include "platform/posix/SystemCalls.h"

namespace platform::posix {

// A listing keeps the folders of its path open, up to this many (the deepest).
inline constexpr std::size_t kMaxOpenDescriptors = 64;

// The buffer of one directory read.
inline constexpr std::size_t kDirectoryBuffer = 32768;

// Only what the facts, the totals and the scan history need: no owner. The link count and the
// block count come with the inode the look reads anyway; they let the totals count a hard-linked
// file once and a sparse file as stored.
inline constexpr unsigned kFactsMask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME |
                                       STATX_MTIME | STATX_CTIME | STATX_BTIME | STATX_INO |
                                       STATX_NLINK | STATX_BLOCKS;

// Opens the folder or file at `path` with `flags`, name by name from the root (or the working
// folder) when the path is longer than the system takes in one call.
int OpenLongPath(const std::string& path, int flags);
// statx relative to a folder, repeated when a signal interrupts it.
int StatAt(int folder, const char* name, int flags, struct statx& status);
// statx of the item at `path`, whatever the path's length.
int StatPath(const std::string& path, int flags, struct statx& status);

inline bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Reads the entries of the open folder `fd` straight into `buffer` (kDirectoryBuffer bytes; no
// DIR stream, which would look at the folder twice more before the first read), in the order the
// file system returns them, until a read returns nothing: a short read is not the end on every
// file system, and a folder must come back whole. `onEntry(const dirent64&)` is called for every
// entry ("." and ".." included, see IsDotOrDotDot) and returns false to end the reading there.
// Returns 0, or the errno of a failed read.
template <typename OnEntry>
int ReadDirectory(int fd, char* buffer, OnEntry&& onEntry) {
    for (;;) {
        const ssize_t got = Sys().getdents64(fd, buffer, kDirectoryBuffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        const auto bytes = static_cast<std::size_t>(got);
        if (bytes == 0) {
            return 0;
        }
        for (std::size_t offset = 0; offset < bytes;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + offset);
            offset += entry->d_reclen;
            if (!onEntry(*entry)) {
                return 0;
            }
        }
    }
}

// What one look at an entry found.
enum class EntryLook { File, Folder, Gone, Failed };

// One look at an entry a directory read gave, relative to its open folder `fd`. A folder is known
// by its type, without a look; anything else gets one statx (`look`), which gives the size for the
// totals and the times and mode for the rows (and the type where the read could not tell, which
// `typeUnknown` says), so no walk has to look at the file again. Gone: removed since the folder
// was read; Failed: it could not be looked at, for the reason in `error`.
EntryLook LookAtEntry(int fd, const char* name, bool folderByType, bool typeUnknown,
                      struct statx& look, int& error);

}  // namespace platform::posix
