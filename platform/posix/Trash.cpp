// The freedesktop.org trash (platform/Trash.h): finding the trash of a file, the information file
// and the move. The steps that can fail on a real disk (creating, writing and flushing the
// information file, the move, removing the information file again) go through the system-call
// table, so tests can make each of them fail.
#include "platform/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string_view>

#include "platform/CodePage.h"
#include "platform/posix/HomeFolder.h"
#include "platform/posix/SystemCalls.h"

namespace platform {

namespace {

using posix::Sys;

class Folder {
  public:
    explicit Folder(int fd = -1) : m_fd(fd) {}
    Folder(Folder&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Folder& operator=(Folder&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() {
        if (m_fd >= 0) {
            Sys().close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }

  private:
    int m_fd;
};

// The folder `name` below `parent`, made with mode 0700 when missing, opened without following a
// symbolic link; -1 with errno otherwise.
Folder OpenOrMakeFolder(int parent, const char* name) {
    if (::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        return Folder();
    }
    return Folder(posix::OpenAt(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

// The path made real (links resolved) when it names a folder.
std::optional<std::string> RealFolder(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return std::nullopt;
    }
    std::string result = real;
    std::free(real);
    return result;
}

std::string ParentOf(const std::string& folder) {
    const std::size_t slash = folder.rfind('/');
    return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// The mount `name` below `parent` is on (statx's mount id: a bind mount of a file system has its
// own), or 0 where the kernel does not say; `flags` AT_SYMLINK_NOFOLLOW for a link itself.
std::uint64_t MountOf(int parent, const char* name, int flags) {
    struct statx facts {};
    if (Sys().statx(parent, name, flags, STATX_MNT_ID, &facts) != 0 ||
        (facts.stx_mask & STATX_MNT_ID) == 0) {
        return 0;
    }
    return facts.stx_mnt_id;
}

// The top folder of the mount that holds the real folder `folder`, whose device is `device` and
// mount `mount` (0: unknown, the device alone decides).
std::string TopFolder(std::string folder, dev_t device, std::uint64_t mount) {
    while (folder != "/") {
        const std::string parent = ParentOf(folder);
        struct stat facts {};
        if (::stat(parent.c_str(), &facts) != 0 || facts.st_dev != device ||
            (mount != 0 && MountOf(AT_FDCWD, parent.c_str(), 0) != mount)) {
            break;
        }
        folder = parent;
    }
    return folder;
}

// Whether the open trash folder `fd` is one the user may use: a folder of the user's own that no
// one else may enter.
bool IsOwnPrivateFolder(int fd) {
    struct stat facts {};
    return Sys().fstat(fd, &facts) == 0 && S_ISDIR(facts.st_mode) && facts.st_uid == ::getuid() &&
           (facts.st_mode & 077) == 0;
}

// The trash at the top folder `top`: "$top/.Trash/$uid" when "$top/.Trash" is an administrator's
// folder with the sticky bit, else "$top/.Trash-$uid". Its path in `where`.
Folder TopFolderTrash(const std::string& top, std::string& where) {
    const std::string prefix = top == "/" ? std::string() : top;
    Folder topFolder(posix::OpenAt(AT_FDCWD, top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!topFolder.Valid()) {
        return Folder();
    }
    const std::string uid = std::to_string(::getuid());
    struct stat shared {};
    if (::fstatat(topFolder.Get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
        Folder sharedFolder(posix::OpenAt(topFolder.Get(), ".Trash",
                                          O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (sharedFolder.Valid()) {
            Folder own = OpenOrMakeFolder(sharedFolder.Get(), uid.c_str());
            if (own.Valid() && IsOwnPrivateFolder(own.Get())) {
                where = prefix + "/.Trash/" + uid;
                return own;
            }
        }
    }
    Folder own = OpenOrMakeFolder(topFolder.Get(), (".Trash-" + uid).c_str());
    if (own.Valid() && !IsOwnPrivateFolder(own.Get())) {
        errno = EPERM;
        return Folder();
    }
    where = prefix + "/.Trash-" + uid;
    return own;
}

// The home trash's data folder: $XDG_DATA_HOME when it is absolute, else ~/.local/share.
std::string DataHome() {
    if (const char* value = std::getenv("XDG_DATA_HOME"); value && value[0] == '/') {
        return value;
    }
    const std::string home = HomeFolder().string();
    return home.empty() ? std::string() : home + "/.local/share";
}

// Makes the folder `path` and the folders above it that are missing (mode 0700).
void MakeFolders(const std::string& path) {
    if (path.empty() || path == "/") {
        return;
    }
    struct stat facts {};
    if (::stat(path.c_str(), &facts) == 0) {
        return;
    }
    MakeFolders(ParentOf(path));
    ::mkdir(path.c_str(), 0700);
}

// Where to cut `name` so that at most `limit` bytes stay: before the UTF-8 character that `limit`
// falls inside, or at `limit` itself when the bytes there are not UTF-8; never at 0.
std::size_t CutAt(const std::string& name, std::size_t limit) {
    for (std::size_t back = 1; back < 4 && back < limit; ++back) {
        if (ValidUtf8SequenceLength(name, limit - back) > back) {
            return limit - back;
        }
    }
    return limit;
}

// `name` shortened to at most `limit` bytes: its extension (a last "." and what follows, when
// that is short) kept, the start cut without cutting a UTF-8 character, and at least one byte of
// it kept, so the name is never empty.
std::string ShortName(const std::string& name, std::size_t limit) {
    if (name.size() <= limit) {
        return name;
    }
    std::size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos || name.size() - dot > limit / 2) {
        dot = name.size();  // no extension to keep
    }
    const std::string extension = name.substr(dot);
    return name.substr(0, CutAt(name, limit - extension.size())) + extension;
}

std::string LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// Writes the information file `name` in `info` exclusively, with `content`, flushed; 0 or errno.
int WriteInfoFile(int info, const std::string& name, const std::string& content) {
    const int fd = posix::OpenAt(info, name.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return errno;
    }
    int error = 0;
    if (posix::WriteAll(fd, content.data(), content.size()) < 0 || Sys().fsync(fd) != 0) {
        error = errno;
    }
    if (Sys().close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error != 0) {
        Sys().unlinkat(info, name.c_str(), 0);
    }
    return error;
}

// Moves `name` of the folder `parent` into the trash `trash` (whose path is `trashPath`), with
// an information file that records `recorded`; 0 or errno, the file where it was on failure.
int MoveInto(int parent, const std::string& name, int trash, const std::string& trashPath,
             const std::string& recorded, std::string* trashedAs) {
    Folder files = OpenOrMakeFolder(trash, "files");
    if (!files.Valid()) {
        return errno;
    }
    Folder info = OpenOrMakeFolder(trash, "info");
    if (!info.Valid()) {
        return errno;
    }

    const std::string content = "[Trash Info]\nPath=" + EncodeTrashPath(recorded) +
                                "\nDeletionDate=" + LocalTimeNow() + "\n";
    // Room for ".<number>.trashinfo" within the longest name a folder takes.
    const std::string base = ShortName(name, NAME_MAX - 32);
    for (unsigned number = 1; number < 100000; ++number) {
        const std::string trashName = number == 1 ? base : base + "." + std::to_string(number);
        const std::string infoName = trashName + ".trashinfo";
        struct stat taken {};
        if (::fstatat(files.Get(), trashName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) {
            continue;  // a file of the trash without its information file
        }
        const int written = WriteInfoFile(info.Get(), infoName, content);
        if (written == EEXIST) {
            continue;
        }
        if (written != 0) {
            return written;
        }
        if (Sys().renameat(parent, name.c_str(), files.Get(), trashName.c_str()) != 0) {
            const int error = errno;
            Sys().unlinkat(info.Get(), infoName.c_str(), 0);
            return error;
        }
        if (trashedAs) {
            *trashedAs = trashPath + "/info/" + infoName;
        }
        return 0;
    }
    return EEXIST;
}

}  // namespace

std::string EncodeTrashPath(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    static constexpr std::string_view kKept = "/-_.!~*'()";
    std::string encoded;
    encoded.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool kept = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') || kKept.find(c) != std::string_view::npos;
        if (kept) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0F]);
        }
    }
    return encoded;
}

int MoveToTrash(const std::string& path, std::string* trashedAs) {
    std::string given = path;
    while (given.size() > 1 && given.back() == '/') {
        given.pop_back();
    }
    const std::size_t slash = given.rfind('/');
    if (given.empty() || given[0] != '/' || given == "/") {
        return EINVAL;
    }
    const std::string name = given.substr(slash + 1);
    if (name == "." || name == "..") {
        return EINVAL;
    }
    const std::optional<std::string> parent = RealFolder(slash == 0 ? "/" : given.substr(0, slash));
    if (!parent) {
        return errno;
    }
    Folder parentFolder(
        posix::OpenAt(AT_FDCWD, parent->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentFolder.Valid()) {
        return errno;
    }
    struct stat file {};
    struct stat folder {};
    if (::fstatat(parentFolder.Get(), name.c_str(), &file, AT_SYMLINK_NOFOLLOW) != 0 ||
        Sys().fstat(parentFolder.Get(), &folder) != 0) {
        return errno;
    }
    const std::uint64_t mount = MountOf(parentFolder.Get(), name.c_str(), AT_SYMLINK_NOFOLLOW);
    if (file.st_dev != folder.st_dev ||
        (mount != 0 && MountOf(parentFolder.Get(), "", AT_EMPTY_PATH) != mount)) {
        return EBUSY;  // the top folder of a file system (or a bind mount) mounted there
    }
    const std::string original = (*parent == "/" ? std::string() : *parent) + "/" + name;

    // The home trash when it is on the file's file system and mount, else the trash at the top
    // folder of the file's mount. A rename never crosses mounts, even of one file system, so a
    // file on a bind mount of the home trash's file system goes to that mount's own trash.
    const std::string dataHome = DataHome();
    struct stat home {};
    if (!dataHome.empty()) {
        MakeFolders(dataHome);
    }
    if (!dataHome.empty() && ::stat(dataHome.c_str(), &home) == 0 && home.st_dev == file.st_dev &&
        (mount == 0 || MountOf(AT_FDCWD, dataHome.c_str(), 0) == mount)) {
        Folder data(posix::OpenAt(AT_FDCWD, dataHome.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!data.Valid()) {
            return errno;
        }
        Folder trash = OpenOrMakeFolder(data.Get(), "Trash");
        if (!trash.Valid()) {
            return errno;
        }
        const int moved = MoveInto(parentFolder.Get(), name, trash.Get(), dataHome + "/Trash",
                                   original, trashedAs);
        if (moved != EXDEV) {
            return moved;
        }
        // On another mount after all (the kernel gave no mount to compare): the top-folder trash.
    }
    const std::string top = TopFolder(*parent, file.st_dev, mount);
    std::string trashPath;
    Folder trash = TopFolderTrash(top, trashPath);
    if (!trash.Valid()) {
        return errno;
    }
    return MoveInto(parentFolder.Get(), name, trash.Get(), trashPath,
                    original.substr(top == "/" ? 1 : top.size() + 1), trashedAs);
}

}  // namespace platform
