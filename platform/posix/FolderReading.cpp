// The disk steps shared by both listings (see FolderReading.h).
#include "platform/posix/FolderReading.h"

#include <climits>

#include "platform/FileSystem.h"

namespace platform::posix {

// Opens the folder or file at `path` with `flags`, name by name from the root (or the working
// folder) when the path is longer than the system takes in one call.
int OpenLongPath(const std::string& path, int flags) {
    if (path.size() < PATH_MAX) {
        return OpenAt(AT_FDCWD, path.c_str(), flags);
    }
    int at = OpenAt(AT_FDCWD, path.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
    std::size_t start = 0;
    while (at >= 0) {
        while (start < path.size() && path[start] == '/') {
            ++start;
        }
        std::size_t end = path.find('/', start);
        end = end == std::string::npos ? path.size() : end;
        std::size_t next = end;
        while (next < path.size() && path[next] == '/') {
            ++next;
        }
        const bool last = next >= path.size();
        const std::string name = path.substr(start, end - start);
        const int fd = OpenAt(at, name.c_str(), last ? flags : (O_PATH | O_DIRECTORY | O_CLOEXEC));
        const int error = errno;
        Sys().close(at);
        errno = error;
        if (last || fd < 0) {
            return fd;
        }
        at = fd;
        start = next;
    }
    return -1;
}

// statx relative to a folder, repeated when a signal interrupts it.
int StatAt(int folder, const char* name, int flags, struct statx& status) {
    int result = 0;
    do {
        result = Sys().statx(folder, name, flags, kFactsMask, &status);
    } while (result != 0 && errno == EINTR);
    return result;
}

// statx of the item at `path`, whatever the path's length.
int StatPath(const std::string& path, int flags, struct statx& status) {
    if (path.size() < PATH_MAX) {
        return StatAt(AT_FDCWD, path.c_str(), flags, status);
    }
    const std::string parent = ParentOfPath(path);
    const std::string name(NameOfPath(path));
    const int folder = OpenLongPath(parent, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return -1;
    }
    const int result = StatAt(folder, name.c_str(), flags, status);
    const int error = errno;
    Sys().close(folder);
    errno = error;
    return result;
}

EntryLook LookAtEntry(int fd, const char* name, bool folderByType, bool typeUnknown,
                      struct statx& look, int& error) {
    if (folderByType) {
        return EntryLook::Folder;
    }
    if (StatAt(fd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC, look) != 0) {
        error = errno;
        return errno == ENOENT ? EntryLook::Gone : EntryLook::Failed;
    }
    return typeUnknown && S_ISDIR(look.stx_mode) ? EntryLook::Folder : EntryLook::File;
}

}  // namespace platform::posix
