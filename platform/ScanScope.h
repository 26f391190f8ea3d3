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
// no match of its own ("*" matches ".cache"). Pattern and name are read as UTF-8; a byte that is
// not part of a valid UTF-8 sequence (in either) is one character that matches only the same
// byte, so "café" never matches a name whose "é" is the single byte 0xE9. A range takes the
// characters between its ends when both are characters or both such bytes, else only its ends.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/tarnwellcom_export.h"

namespace platform {

// Why `pattern` cannot be used as an exclude pattern ("" is none), or nothing when it can: empty,
// holding a "/" (a name never does), an unclosed "[", or a "\" at its end.
TARNWELLCOM_EXPORT std::optional<std::string> ExcludePatternProblem(std::string_view pattern);

// A list of exclude patterns read once into a form that matches a name in time linear in the
// name's length times the pattern's (each "*" splits the pattern into parts, each found at its
// first place; a set is looked up, not read again; a part the name lacks is mostly known by one
// look at which pairs of characters the name holds), and tried only against the patterns that
// can end as the name does. Nothing changes it after it is made, so the
// read-ahead's workers share one.
class TARNWELLCOM_EXPORT ExcludeSet {
  public:
    ExcludeSet();
    explicit ExcludeSet(const std::vector<std::string>& patterns);
    ~ExcludeSet();
    ExcludeSet(ExcludeSet&&) noexcept;
    ExcludeSet& operator=(ExcludeSet&&) noexcept;

    // Whether `name` matches one of the patterns.
    bool Matches(std::string_view name) const;
    bool Empty() const noexcept;

    struct Pattern;

  private:
    std::vector<Pattern> m_patterns;
    // The patterns that end in a plain character, by that character (sorted), and the others: a
    // name is tried only against those that end as it does, and the others.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> m_byLast;
    std::vector<std::uint32_t> m_anyLast;
    bool m_usesPairs = false;  // whether a pattern looks up the pairs of characters a name holds
};

// Whether `name` matches the exclude pattern `pattern` (one ExcludePatternProblem accepts).
TARNWELLCOM_EXPORT bool MatchesExcludePattern(std::string_view name, std::string_view pattern);

struct TARNWELLCOM_EXPORT ScanScope {
    ScanScope() = default;
    ScanScope(bool oneFileSystem, std::vector<std::string> excluded)
        : oneFileSystem(oneFileSystem), excluded(std::move(excluded)) {}

    // Folders on another device than the scan's starting folder are not entered.
    bool oneFileSystem = false;
    // Names to leave out (see above).
    std::vector<std::string> excluded;

    // Reads `excluded` once for Excludes (the access object does it when it takes the scope);
    // again after `excluded` changes.
    void Compile() { m_compiled = std::make_shared<const ExcludeSet>(excluded); }

    // Whether the entry `name` is left out.
    bool Excludes(std::string_view name) const {
        if (excluded.empty()) {
            return false;  // the common case costs one test per entry
        }
        if (m_compiled != nullptr) {
            return m_compiled->Matches(name);
        }
        return ExcludeSet(excluded).Matches(name);  // not compiled: read for this name only
    }
    bool operator==(const ScanScope& other) const {
        return oneFileSystem == other.oneFileSystem && excluded == other.excluded;
    }

  private:
    std::shared_ptr<const ExcludeSet> m_compiled;
};

}  // namespace platform
