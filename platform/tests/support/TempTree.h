#pragma once
// A temporary tree for tests that need real files: a folder made below the system's temporary
// folder for one test and removed with everything in it when the object goes (folders whose
// permissions a test took away get them back first). Files are made with the sizes and times a
// test asks for. Part of the test-support library every test executable links.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dunmere::testing {

class TempTree {
  public:
    // A new empty folder "<temp>/<prefix>-XXXXXX"; a failure to make it fails the test at once.
    explicit TempTree(std::string_view prefix = "dunmere-test");
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // The folder's own path (no trailing separator).
    const std::string& Root() const noexcept { return m_root; }
    // The path of `relative` below the folder ("" gives the folder itself).
    std::string Path(std::string_view relative) const;
    // The same as a path, for tests that compose paths with "/".
    std::filesystem::path operator/(std::string_view relative) const {
        return std::filesystem::path(m_root) / relative;
    }
    // The names in the folder itself, sorted.
    std::vector<std::string> Entries() const;
    // Makes folder `relative` and its parents; returns its path.
    std::string Folder(std::string_view relative) const;
    // A file of `size` bytes at `relative` (parents made): an "x" and then a hole, so large sizes
    // cost no disk. Returns its path.
    std::string File(std::string_view relative, std::uintmax_t size) const;
    // A file at `relative` (parents made) holding `contents` exactly. Returns its path.
    std::string WriteFile(std::string_view relative, std::string_view contents) const;

    // Sets the access and modification times of `path` (seconds since the Unix epoch), without
    // following a link.
    static void SetTimes(const std::string& path, std::int64_t accessed, std::int64_t modified);

  private:
    std::string m_root;
};

// The whole contents of the file at `path` ("" when it cannot be read).
std::string ReadBytes(const std::filesystem::path& path);
// Replaces the contents of the file at `path` (made when missing) with `bytes`.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace dunmere::testing
