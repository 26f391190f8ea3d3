#include "platform/FileSystem.h"

#include <algorithm>

#include "platform/CaseFold.h"
#include "platform/CodePage.h"
#include "platform/Error.h"
#include "platform/Formats.h"

namespace platform {

FileIdentity FileSystem::FileIdentityOf(FolderId folder, std::size_t index) {
    FileIdentity identity;
    identity.modified = ToUnixSeconds(FileFacts(folder, index).modified);
    return identity;
}

FileStorage FileSystem::FileStorageOf(FolderId folder, std::size_t index) {
    (void)folder;
    (void)index;
    return {};
}

FileIdentity FileSystem::FolderIdentityOf(FolderId folder) {
    FileIdentity identity;
    identity.modified = ToUnixSeconds(FolderFacts(folder).modified);
    return identity;
}

FolderListing FileSystem::FolderListingOf(FolderId folder) {
    (void)folder;
    return {};
}

namespace {

bool IsDriveLetter(char c) noexcept {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// `path` without trailing separators; a root keeps its own.
std::string_view TrimmedPath(std::string_view path, PathStyle style) noexcept {
    const std::size_t keep = std::max<std::size_t>(1, RootLength(path, style));
    while (path.size() > keep && IsPathSeparator(path.back(), style)) {
        path.remove_suffix(1);
    }
    return path;
}

// The position of the last separator of `path` after its first `from` characters, or npos.
std::size_t LastSeparator(std::string_view path, std::size_t from, PathStyle style) noexcept {
    for (std::size_t i = path.size(); i > from; --i) {
        if (IsPathSeparator(path[i - 1], style)) {
            return i - 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::size_t RootLength(std::string_view path, PathStyle style) noexcept {
    if (style == PathStyle::Posix) {
        return !path.empty() && path.front() == '/' ? 1 : 0;
    }
    if (path.size() >= 2 && IsDriveLetter(path[0]) && path[1] == ':') {
        return path.size() >= 3 && IsPathSeparator(path[2], style) ? 3 : 2;
    }
    if (path.size() >= 3 && IsPathSeparator(path[0], style) && IsPathSeparator(path[1], style) &&
        !IsPathSeparator(path[2], style)) {
        // "\\server\share": the server's name, a separator, the share's name.
        std::size_t end = 2;
        while (end < path.size() && !IsPathSeparator(path[end], style)) {
            ++end;
        }
        if (end < path.size()) {
            ++end;
            while (end < path.size() && !IsPathSeparator(path[end], style)) {
                ++end;
            }
        }
        return end;
    }
    return !path.empty() && IsPathSeparator(path.front(), style) ? 1 : 0;
}

bool IsRootPath(std::string_view path, PathStyle style) noexcept {
    if (style == PathStyle::Posix) {
        return path == "/";
    }
    const std::size_t root = RootLength(path, style);
    return root > 0 &&
           (path.size() == root || (path.size() == root + 1 && IsPathSeparator(path[root], style)));
}

std::string DriveRootOf(std::string_view path, PathStyle style) {
    const std::size_t root = RootLength(path, style);
    if (root == 0) {
        return {};
    }
    if (style == PathStyle::Windows && root <= 3 && path.size() >= 2 && path[1] == ':') {
        return std::string{path[0], ':', PathSeparator(style)};
    }
    if (root == 1) {
        return std::string(1, PathSeparator(style));
    }
    std::string share(path.substr(0, root));
    for (char& c : share) {
        if (IsPathSeparator(c, style)) {
            c = PathSeparator(style);
        }
    }
    return share;
}

std::string BuildPath(std::string_view path, std::string_view name, PathStyle style) {
    std::string joined;
    joined.reserve(path.size() + 1 + name.size());
    AppendPath(joined, path, name, style);
    return joined;
}

void AppendPath(std::string& out, std::string_view path, std::string_view name, PathStyle style) {
    while (!name.empty() && IsPathSeparator(name.front(), style)) {
        name.remove_prefix(1);
    }
    out.append(path);
    if (path.empty() || !IsPathSeparator(path.back(), style)) {
        out.push_back(PathSeparator(style));
    }
    out.append(name);
}

std::string WithoutTrailingSeparators(std::string_view path, PathStyle style) {
    return std::string(TrimmedPath(path, style));
}

std::string_view WithoutTrailingSeparatorsView(std::string_view path, PathStyle style) noexcept {
    return TrimmedPath(path, style);
}

bool IsSingleComponent(std::string_view name, PathStyle style) noexcept {
    const std::string_view forbidden =
        style == PathStyle::Windows ? std::string_view("/\\:\0", 4) : std::string_view("/\0", 2);
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(forbidden) == std::string_view::npos;
}

std::string_view NameOfPath(std::string_view path, PathStyle style) {
    path = TrimmedPath(path, style);
    if (IsRootPath(path, style)) {
        return {};
    }
    const std::size_t root = RootLength(path, style);
    const std::size_t slash = LastSeparator(path, root, style);
    return slash == std::string_view::npos ? path.substr(root) : path.substr(slash + 1);
}

std::string ParentOfPath(std::string_view path, PathStyle style) {
    path = TrimmedPath(path, style);
    if (path.empty() || IsRootPath(path, style)) {
        return {};
    }
    const std::size_t root = RootLength(path, style);
    const std::size_t slash = LastSeparator(path, 0, style);
    if (slash == std::string_view::npos) {
        // "C:x" is in the current folder of drive C:, which "C:" names.
        return root > 0 ? std::string(path.substr(0, root)) : std::string();
    }
    if (slash + 1 <= root) {
        return std::string(path.substr(0, root));
    }
    return WithoutTrailingSeparators(path.substr(0, slash), style);
}

namespace {

char Fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Length of the character at `text[at]`: its valid UTF-8 sequence, or 1 for a byte that starts
// none (a stray byte is one character, as in the exclude patterns).
std::size_t CharacterLength(std::string_view text, std::size_t at) {
    if (static_cast<unsigned char>(text[at]) < 0x80) {
        return 1;
    }
    return std::max<std::size_t>(1, ValidUtf8SequenceLength(text, at));
}

// Whether the character at `name[n]` is the one at `pattern[p]` (A-Z folded); when it is, both
// step over it. A stray byte equals only the same stray byte, never part of a sequence.
bool SameCharacter(std::string_view name, std::size_t& n, std::string_view pattern,
                   std::size_t& p) {
    if (Fold(pattern[p]) != Fold(name[n])) {
        return false;
    }
    if (static_cast<unsigned char>(name[n]) < 0x80) {
        ++n;
        ++p;
        return true;
    }
    const std::size_t length = CharacterLength(name, n);
    if (CharacterLength(pattern, p) != length ||
        name.substr(n, length) != pattern.substr(p, length)) {
        return false;
    }
    n += length;
    p += length;
    return true;
}

// "*" followed by plain characters (the usual "*.ext"): compared at the end of the name instead of
// trying every start. The general loop below lets "*" take whole characters only, so the plain
// part must also start where its stepping arrives; then both give the same answer.
bool StarThenPlain(std::string_view name, std::string_view plain) {
    if (plain.size() > name.size()) {
        return false;
    }
    const std::size_t start = name.size() - plain.size();
    for (std::size_t i = 0; i < plain.size(); ++i) {
        if (Fold(plain[i]) != Fold(name[start + i])) {
            return false;
        }
    }
    std::size_t at = 0;
    while (at < start) {
        at += CharacterLength(name, at);
    }
    return at == start;
}

bool Glob(std::string_view name, std::string_view pattern) {
    if (pattern.size() > 1 && pattern.front() == '*' &&
        pattern.find_first_of("*?", 1) == std::string_view::npos) {
        return StarThenPlain(name, pattern.substr(1));
    }
    // Iterative matching with one backtrack point for the last "*": linear in practice.
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            n += CharacterLength(name, n);
            ++p;
        } else if (p < pattern.size() && SameCharacter(name, n, pattern, p)) {
            // (SameCharacter stepped both)
        } else if (starP != std::string_view::npos) {
            p = starP + 1;
            starN += CharacterLength(name, starN);
            n = starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace

namespace {

bool IsAscii(std::string_view text) noexcept {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

bool MatchesFolded(std::string_view name, std::string_view pattern) {
    if (Glob(name, pattern)) {
        return true;
    }
    // "name.*" also stands for a name without any extension.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
        name.find('.') == std::string_view::npos) {
        return Glob(name, pattern.substr(0, pattern.size() - 2));
    }
    return false;
}

}  // namespace

double FileSystem::DirectSize(FolderId folder) {
    double total = 0;
    const std::size_t count = FileCount(folder);
    for (std::size_t i = 0; i < count; ++i) {
        try {
            total += FileSize(folder, i);
        } catch (const Error&) {
            // A file that cannot be read adds nothing, as in the totals.
        }
    }
    return total;
}

bool MatchesPattern(std::string_view name, std::string_view pattern) {
    // Letters beyond ASCII are folded first ("É" and "é" both become "é"); names and patterns in
    // ASCII, the most common, are compared as they stand (the glob folds A-Z itself).
    if (IsAscii(name) && IsAscii(pattern)) {
        return MatchesFolded(name, pattern);
    }
    // Buffers kept per thread: the pattern listing asks for every file of a folder.
    thread_local std::string foldedName;
    thread_local std::string foldedPattern;
    foldedName.clear();
    foldedPattern.clear();
    AppendCaseFolded(foldedName, name);
    AppendCaseFolded(foldedPattern, pattern);
    return MatchesFolded(foldedName, foldedPattern);
}

}  // namespace platform
