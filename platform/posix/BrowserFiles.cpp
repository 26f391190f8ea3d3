// Paths inside browser profiles (BrowserFiles.h).
#include "platform/posix/BrowserFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

namespace platform::browsercache {

std::optional<fs::path> RealFolder(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    if (error || !fs::is_directory(real, error)) {
        return std::nullopt;
    }
    return real;
}

bool IsInside(const fs::path& path, const fs::path& folder) {
    const std::string text = path.string();
    const std::string base = folder.string();
    return text == base || base == "/" ||
           (text.size() > base.size() && text.starts_with(base) && text[base.size()] == '/');
}

Descriptor OpenFolderBelow(int root, const fs::path& relative) {
    Descriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const fs::path& part : relative) {
        if (!current.Valid()) {
            break;
        }
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            return Descriptor();
        }
        current = Descriptor(
            ::openat(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

FileCheck CheckFileBelow(const fs::path& root, const fs::path& relative) {
    fs::path current = root;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        if (*part == "..") {
            return FileCheck::Other;
        }
        current /= *part;
        struct stat facts {};
        if (::lstat(current.c_str(), &facts) != 0) {
            return FileCheck::Missing;
        }
        if (S_ISLNK(facts.st_mode)) {
            return FileCheck::Link;
        }
        const bool last = std::next(part) == relative.end();
        if (last) {
            if (!S_ISREG(facts.st_mode)) {
                return FileCheck::Other;
            }
            return facts.st_nlink > 1 ? FileCheck::Linked : FileCheck::Regular;
        }
        if (!S_ISDIR(facts.st_mode)) {
            return FileCheck::Other;
        }
    }
    return FileCheck::Other;
}

std::vector<std::string> FolderNames(int folder) {
    std::vector<std::string> names;
    Descriptor copy(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!copy.Valid()) {
        return names;
    }
    DIR* stream = ::fdopendir(copy.Get());
    if (stream == nullptr) {
        return names;
    }
    copy.Release();  // the stream owns it now
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace platform::browsercache
