#pragma once
// A chain of folders far deeper than any path the system takes in one call, for the tests of the
// walks and of the access object: ROOT/d/d/.../d, `depth` folders below ROOT, each made relative
// to the one above it (its path is never used), with a file "f.txt" of 5 bytes in ROOT and in
// every thousandth folder below it. Removed from the bottom up the same way.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace platform::testing {

inline constexpr const char* kDeepFolderName = "d";
inline constexpr const char* kDeepFileName = "f.txt";
inline constexpr int kDeepFileEvery = 1000;

class DeepTree {
  public:
    DeepTree(std::string root, int depth) : m_root(std::move(root)), m_depth(depth) {
        Remove();
        if (::mkdir(m_root.c_str(), 0755) != 0) {
            Fail("mkdir " + m_root);
        }
        int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int level = 0; fd >= 0 && level <= m_depth; ++level) {
            if (level % kDeepFileEvery == 0) {
                const int file = ::openat(fd, kDeepFileName, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                if (file < 0 || ::write(file, "hello", 5) != 5) {
                    Fail("a file at level " + std::to_string(level));
                }
                ::close(file);
            }
            if (level == m_depth) {
                break;
            }
            if (::mkdirat(fd, kDeepFolderName, 0755) != 0) {
                Fail("mkdirat at level " + std::to_string(level));
            }
            const int next = ::openat(fd, kDeepFolderName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = next;
        }
        if (fd < 0) {
            Fail("openat");
        }
        ::close(fd);
    }
    ~DeepTree() { Remove(); }
    DeepTree(const DeepTree&) = delete;
    DeepTree& operator=(const DeepTree&) = delete;

    const std::string& Root() const noexcept { return m_root; }
    // Folders below the root, and files in the whole tree.
    int Depth() const noexcept { return m_depth; }
    int FileCount() const noexcept { return m_depth / kDeepFileEvery + 1; }
    // The path of the deepest folder, far longer than PATH_MAX.
    std::string DeepestPath() const {
        std::string path = m_root;
        for (int level = 0; level < m_depth; ++level) {
            path.append("/").append(kDeepFolderName);
        }
        return path;
    }

  private:
    [[noreturn]] static void Fail(const std::string& what) {
        throw std::runtime_error("deep tree: " + what + ": " + std::strerror(errno));
    }

    // Down to the bottom one descriptor at a time, then up by "..", removing each level.
    void Remove() {
        int fd = ::open(m_root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        int levels = 0;
        for (;;) {
            const int next =
                ::openat(fd, kDeepFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (next < 0) {
                break;
            }
            ::close(fd);
            fd = next;
            ++levels;
        }
        for (; levels > 0; --levels) {
            ::unlinkat(fd, kDeepFileName, 0);
            const int up = ::openat(fd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(fd);
            fd = up;
            if (fd < 0 || ::unlinkat(fd, kDeepFolderName, AT_REMOVEDIR) != 0) {
                break;
            }
        }
        if (fd >= 0) {
            ::unlinkat(fd, kDeepFileName, 0);
            ::close(fd);
        }
        ::rmdir(m_root.c_str());
    }

    std::string m_root;
    int m_depth;
};

}  // namespace platform::testing
