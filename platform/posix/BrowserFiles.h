#pragma once
// Paths inside browser profiles for the URL cache (BrowserUrlCache.h): folders made real, and
// folders and files below a profile folder reached without following any symbolic link, so that
// nothing the cleanup reads or changes lies outside the profile.

#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::browsercache {

namespace fs = std::filesystem;

// An open file descriptor, closed with its owner.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Hands the descriptor over to a new owner.
    int Release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

// The folder `path` as a real folder with every symbolic link on the way resolved; nullopt when
// it does not exist or is no folder.
std::optional<fs::path> RealFolder(const fs::path& path);

// Whether the real path `path` is `folder` or lies below it.
bool IsInside(const fs::path& path, const fs::path& folder);

// Opens the folder `relative` (parts separated by "/") below the open folder `root` without
// following any symbolic link on the way.
Descriptor OpenFolderBelow(int root, const fs::path& relative);

// Whether every part of `relative` below `root` exists and none is a symbolic link; the last
// part must be a regular file with one name (Linked: a file with more names, whose other names
// may lie outside the profile and must not change with it).
enum class FileCheck { Missing, Link, Regular, Linked, Other };
FileCheck CheckFileBelow(const fs::path& root, const fs::path& relative);

// The names in the open folder `folder` but "." and "..", sorted.
std::vector<std::string> FolderNames(int folder);

}  // namespace platform::browsercache
