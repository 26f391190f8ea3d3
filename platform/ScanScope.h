#pragma once
// What a scan takes in beyond the folder it starts from: whether it stays on the file system of
// that folder (as du -x), and which names it leaves out. The access object applies it while it
// lists, so every walk over it (the everything search, the filtered searches, the duplicate
// search, the folder report's totals) sees the same tree: an excluded file or folder is neither
// listed nor counted, and a folder on another file system lists as empty.
//
// Exclude patterns are matched against an entry's own name (never its path), as shell globs:
// "*" any run of characters, "?" one character (one UTF-8 sequence), "[abc]", "[a-z]" and
// "[!abc]" (also "[^abc]") one character of a set, "\" takes the next character as it stands.
// Case counts, as in the file system's names and in du's and find's patterns; a leading "." needs
// no match of its own ("*" matches ".cache").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tarnwellcom_export.h"

namespace platform {

// Why `pattern` cannot be used as an exclude pattern ("" is none), or nothing when it can: empty,
// holding a "/" (a name never does), an unclosed "[", or a "\" at its end.
TARNWELLCOM_EXPORT std::optional<std::string> ExcludePatternProblem(std::string_view pattern);

// Whether `name` matches the exclude pattern `pattern` (one ExcludePatternProblem accepts).
TARNWELLCOM_EXPORT bool MatchesExcludePattern(std::string_view name, std::string_view pattern);

struct TARNWELLCOM_EXPORT ScanScope {
    // Folders on another device than the scan's starting folder are not entered.
    bool oneFileSystem = false;
    // Names to leave out (see above).
    std::vector<std::string> excluded;

    // Whether the entry `name` is left out.
    bool Excludes(std::string_view name) const {
        if (excluded.empty()) {
            return false;  // the common case costs one test per entry
        }
        for (const std::string& pattern : excluded) {
            if (MatchesExcludePattern(name, pattern)) {
                return true;
            }
        }
        return false;
    }
    bool operator==(const ScanScope&) const = default;
};

}  // namespace platform
