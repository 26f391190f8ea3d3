// The temporary trees of the tests (TempTree.h).
#include "platform/tests/support/TempTree.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace dunmere::testing {

namespace {

// A path as the tests hold it (UTF-8) for the standard library, which on Windows would read a
// narrow string in the ANSI code page.
fs::path Native(std::string_view utf8) {
    // The char8_t string is what tells fs::path that the bytes are UTF-8.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

// The inverse of Native: u8string gives char8_t text, whose bytes are copied unchanged into a
// narrow string.
std::string Utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

TempTree::TempTree(std::string_view prefix) {
#ifdef _WIN32
    // No mkdtemp: random names until one is new (create_directory says whether it made it).
    std::mt19937_64 random(std::random_device{}());
    for (int attempt = 0; attempt < 100 && m_root.empty(); ++attempt) {
        const fs::path candidate =
            fs::temp_directory_path() /
            Native(std::string(prefix) + "-" + std::to_string(random() % 1000000000));
        std::error_code error;
        // False without an error means the name is already taken, so the loop draws another; a
        // real error, such as a missing parent, ends it at once.
        if (fs::create_directory(candidate, error)) {
            m_root = Utf8(candidate);
        } else if (error) {
            throw std::system_error(error, "cannot make the temporary folder " + Utf8(candidate));
        }
    }
    // Reached with an empty root only when all 100 names were taken.
    if (m_root.empty()) {
        throw std::system_error(EEXIST, std::generic_category(), "cannot make a temporary folder");
    }
#else
    // mkdtemp replaces the six X characters in place, so the pattern has to be a writable string;
    // afterwards it holds the path of the new folder.
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        // Raised, not only recorded: every later step would write to an unknown place.
        throw std::system_error(errno, std::generic_category(),
                                "cannot make the temporary folder " + pattern);
    }
    m_root = pattern;
#endif
}

TempTree::~TempTree() {
    std::error_code ignored;
#ifdef _WIN32
    // Read-only files are made writable first: Windows deletes none.
    for (auto it = fs::recursive_directory_iterator(
             Native(m_root), fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ignored);
    }
    fs::remove_all(Native(m_root), ignored);
#else
    // A folder gets its permissions back while the iterator stands on it, before the increment
    // tries to open it. Done later, a folder with mode 0 would be skipped and its contents would
    // stay.
    for (auto it = fs::recursive_directory_iterator(
             m_root, fs::directory_options::skip_permission_denied, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored)) {
        // is_directory follows links, so the second test keeps chmod from changing a folder
        // outside the tree that a link points to.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            ::chmod(it->path().c_str(), 0755);
        }
    }
    ::chmod(m_root.c_str(), 0755);
    fs::remove_all(m_root, ignored);
#endif
}

std::string TempTree::Path(std::string_view relative) const {
    if (relative.empty()) {
        return m_root;
    }
#ifdef _WIN32
    // On Windows "a/b" becomes the root followed by "\a\b", so tests can write "/" on either
    // system.
    std::string path = m_root + "\\" + std::string(relative);
    std::replace(path.begin(), path.end(), '/', '\\');
    return path;
#else
    return m_root + "/" + std::string(relative);
#endif
}

std::vector<std::string> TempTree::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Native(m_root))) {
        names.push_back(Utf8(entry.path().filename()));
    }
    // Directory iteration has no set order; sorting makes the list comparable with a fixed one.
    std::sort(names.begin(), names.end());
    return names;
}

std::string TempTree::Folder(std::string_view relative) const {
    const std::string path = Path(relative);
    // A folder that already exists is no error here, so tests may ask for the same one twice.
    fs::create_directories(Native(path));
    return path;
}

std::string TempTree::File(std::string_view relative, std::uintmax_t size) const {
    const std::string path = Path(relative);
    fs::create_directories(Native(path).parent_path());
    // The temporary stream closes at the end of this statement, so the byte is in the file before
    // the size is set. Size 5 then leaves "x" and four zero bytes, size 1 just the "x", and size 0
    // an empty file.
    std::ofstream(Native(path), std::ios::binary).put('x');
#ifdef _WIN32
    std::error_code error;
    fs::resize_file(Native(path), size, error);
    EXPECT_FALSE(error) << path << ": " << error.message();
#else
    // A failure is recorded in the running test, yet the path is still returned and the test goes
    // on.
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0) << path;
#endif
    return path;
}

std::string TempTree::WriteFile(std::string_view relative, std::string_view contents) const {
    const std::string path = Path(relative);
    fs::create_directories(Native(path).parent_path());
    WriteBytes(Native(path), contents);
    return path;
}

void TempTree::SetTimes(const std::string& path, std::int64_t accessed, std::int64_t modified) {
#ifdef _WIN32
    // The standard library sets the modification time only; the access time stays.
    (void)accessed;
    // The file clock may count from another epoch than the Unix one, so the seconds are converted
    // through the system clock.
    const auto time = std::chrono::file_clock::from_sys(
        std::chrono::system_clock::time_point(std::chrono::seconds(modified)));
    std::error_code error;
    fs::last_write_time(Native(path), time, error);
    EXPECT_FALSE(error) << path << ": " << error.message();
#else
    // utimensat takes the access time first and the modification time second; the nanoseconds are
    // zero, so times are whole seconds.
    const timespec times[2] = {{static_cast<time_t>(accessed), 0},
                               {static_cast<time_t>(modified), 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
#endif
}

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A stream that did not open yields the end iterator at once, so a missing file and an empty
    // one both give "".
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    // Makes the file but not its parent folders, which is why WriteFile creates them first; binary
    // mode keeps line ends as given.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace dunmere::testing
