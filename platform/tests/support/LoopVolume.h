#pragma once
// File systems made by a test: an image file formatted and loop-mounted (root only), so that what
// a test deletes is the only change in free space there; and the independent figures a test
// compares with: a sum over `find -type f -printf '%i %b %s'` and the free blocks of statvfs.

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

namespace dunmere::testing {

// Runs `command` in the shell; true when it ends with status 0.
inline bool Run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A folder of its own under /tmp, removed with what it holds.
class TempFolder {
  public:
    explicit TempFolder(const char* prefix = "dunmere-freed") {
        std::string pattern = std::string("/tmp/") + prefix + "-XXXXXX";
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return m_path; }

  private:
    std::string m_path;
};

// A file system of `type` (mkfs.`type`, given `format` as further options) in a sparse image of
// `megabytes`, mounted with `options` at a folder of its own. Mounted() is false, with Reason(),
// where that cannot be done here.
class LoopVolume {
  public:
    LoopVolume(const std::string& type, int megabytes, const std::string& options,
               const std::string& format = "") {
        if (::geteuid() != 0) {
            m_reason = "mounting a loop image needs root";
            return;
        }
        if (!Run("command -v mkfs." + type)) {
            m_reason = "mkfs." + type + " is not installed";
            return;
        }
        const std::string image = m_folder.Path() + "/image";
        m_mountPoint = m_folder.Path() + "/mnt";
        std::filesystem::create_directory(m_mountPoint);
        if (!Run("truncate -s " + std::to_string(megabytes) + "M " + image) ||
            !Run("mkfs." + type + " -q " + (type == "btrfs" ? "-f " : "-F ") +
                 (format.empty() ? "" : format + " ") + image)) {
            m_reason = "mkfs." + type + " failed";
            return;
        }
        if (!Run("mount -o loop" + (options.empty() ? "" : "," + options) + " " + image + " " +
                 m_mountPoint)) {
            m_reason = "the kernel would not mount a " + type + " loop image";
            return;
        }
        m_mounted = true;
    }
    ~LoopVolume() {
        if (m_mounted) {
            ::umount2(m_mountPoint.c_str(), MNT_DETACH);
        }
    }
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;
    bool Mounted() const { return m_mounted; }
    const std::string& Reason() const { return m_reason; }
    const std::string& Root() const { return m_mountPoint; }

  private:
    TempFolder m_folder{"dunmere-volume"};
    std::string m_mountPoint;
    std::string m_reason;
    bool m_mounted = false;
};

// What `find PATH -type f -printf '%i %b %s'` counts, each inode once.
struct FindSums {
    std::uint64_t bytes = 0;
    std::uint64_t diskBytes = 0;
    std::uint64_t inodes = 0;  // of every type, each once, PATH included: files the delete frees
};

inline FindSums SumWithFind(const std::string& path) {
    FindSums sums;
    std::set<std::string> seen;
    FILE* pipe = ::popen(("find '" + path + "' -type f -printf '%i %b %s\\n'").c_str(), "r");
    char line[256];
    while (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        std::istringstream fields(line);
        std::string inode;
        std::uint64_t blocks = 0;
        std::uint64_t size = 0;
        fields >> inode >> blocks >> size;
        if (seen.insert(inode).second) {
            sums.bytes += size;
            sums.diskBytes += blocks * 512;
        }
    }
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    pipe = ::popen(("find '" + path + "' -printf '%i\\n' | sort -u | wc -l").c_str(), "r");
    if (pipe != nullptr && std::fgets(line, sizeof line, pipe) != nullptr) {
        sums.inodes = std::strtoull(line, nullptr, 10);
    }
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    return sums;
}

// The free bytes of the file system that holds `path` (f_bfree x f_frsize: free to root too).
inline std::uint64_t FreeBytes(const std::string& path) {
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(volume.f_bfree) * volume.f_frsize;
}

inline std::uint64_t BlockBytes(const std::string& path) {
    struct statvfs volume {};
    return ::statvfs(path.c_str(), &volume) == 0 ? volume.f_frsize : 4096;
}

}  // namespace dunmere::testing
