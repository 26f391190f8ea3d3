// The temporary trees of the tests (TempTree.h).
#include "platform/tests/support/TempTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fs = std::filesystem;

namespace dunmere::testing {

TempTree::TempTree(std::string_view prefix) {
    // mkdtemp overwrites the six X's in this buffer, so the pattern has to be a writable string
    // and holds the real folder path once the call succeeds.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        // Raised, not only recorded: every later step would write to an unknown place.
        throw std::system_error(errno, std::generic_category(),
                                "cannot make the temporary folder " + pattern);
    }
    m_root = pattern;
}

TempTree::~TempTree() {
    std::error_code ignored;
    // The iterator enters a folder only on the next increment, after the loop body has restored
    // its mode, so locked folders nested in one another open up level by level.
    for (auto it = fs::recursive_directory_iterator(
             m_root, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory and chmod both follow links; without the symlink test, a link to a folder
        // outside the tree would have that folder's mode changed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            ::chmod(it->path().c_str(), 0755);
        }
    }
    ::chmod(m_root.c_str(), 0755);
    fs::remove_all(m_root, ignored);
}

std::string TempTree::Path(std::string_view relative) const {
    if (relative.empty()) {
        return m_root;
    }
    // Joined as plain text, so "/a" still lands below the root, whereas operator/ would yield "/a"
    // itself.
    return m_root + "/" + std::string(relative);
}

std::vector<std::string> TempTree::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_root)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string TempTree::Folder(std::string_view relative) const {
    const std::string path = Path(relative);
    // A folder that already exists is no error here.
    fs::create_directories(path);
    return path;
}

std::string TempTree::File(std::string_view relative, std::uintmax_t size) const {
    const std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    // The temporary stream closes at the end of this statement, so the byte is on file before
    // truncate sets the length: size 5 leaves "x" and four zero bytes, size 0 an empty file.
    std::ofstream(path, std::ios::binary).put('x');
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
    return path;
}

std::string TempTree::WriteFile(std::string_view relative, std::string_view contents) const {
    const std::string path = Path(relative);
    fs::create_directories(fs::path(path).parent_path());
    WriteBytes(path, contents);
    return path;
}

// Takes a full path, such as File returns, not one relative to the root. Adding entries to a
// folder later updates its modification time again, so set folder times last.
void TempTree::SetTimes(const std::string& path, std::int64_t accessed, std::int64_t modified) {
    const timespec times[2] = {{static_cast<time_t>(accessed), 0},
                               {static_cast<time_t>(modified), 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Stream-buffer iterators skip no whitespace, and on a file that failed to open they are at
    // the end immediately.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    // Opening creates the file but not its parent folders, hence WriteFile makes those first.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace dunmere::testing
