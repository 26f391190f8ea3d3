#pragma once
// The three commands of Tools > Clean Files: Cookies, History and Temporary Internet Files. Each
// asks its confirmation, goes through the entries of the URL cache and deletes those whose source
// URL begins with the command's prefix (letter case counts) and, for History, clears the browser's
// list of typed addresses by deleting its registry key and creating it again, empty.
//
// A command never says it is done when it is not: every entry it listed and could not delete is
// counted and named (the first kNamedLimit of them by name), with the cache's notices (a profile
// skipped because its browser runs, a damaged database); a command that deleted all it listed
// says nothing. The entries are deleted as they are listed, so no list of the whole cache is kept
// (a history of a million pages costs no memory per page), and the cache is asked for the entries
// of the command's prefix only, so that stores holding none (the history, for Cookies) are not
// opened at all. Between two entries the host's DoEvents runs: the main window stays painted.
//
// Qt-free: the main window and dunmere-clean both run the commands through this library.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.h"
#include "platform/Registry.h"
#include "platform/UrlCache.h"

namespace cleanup {

enum class CleanKind { Cookies, History, TemporaryInternetFiles };

struct CleanCommand {
    std::string_view confirmation;  // the question asked first
    std::string_view prefix;        // entries beginning with it are deleted
    bool clearsTypedUrls;           // History also clears the typed-address list
};

const CleanCommand& CommandFor(CleanKind kind);

inline constexpr const char* kConfirmationTitle = "History Cleanup";
inline constexpr std::uint32_t kUnableToCreateKey = 1001;
inline constexpr const char* kUnableToCreateKeyText = "Unable to create the registry key";
// Below HKEY_CURRENT_USER: the web browser's list of addresses typed by hand.
inline constexpr const char* kTypedUrlsKey = "Software\\Microsoft\\Internet Explorer\\TypedURLs";

// Empties `list` and fills it with the source URLs of the cache's entries whose type flags have
// bit 0 (NORMAL_CACHE_ENTRY) set, in the order the cache gives them. A cache that cannot be
// enumerated leaves the list empty.
void FillUrlCacheList(platform::UrlCache& cache, std::vector<std::string>& list);

// Whether `entry` begins with exactly the characters of `prefix` (letter case counts).
bool HasPrefix(std::string_view entry, std::string_view prefix);

// Deletes the key `path` (it must have no sub-keys) below `root`; the result is the registry's.
platform::LONG DeleteRegistryKey(platform::RegistryBackend& registry, platform::HKEY root,
                                 const std::string& path);
// Creates the key `path` below `root` as an empty non-volatile key, asking for no access rights,
// and closes it again. Raises error 1001 "Unable to create the registry key" when that fails.
void CreateRegistryKey(platform::RegistryBackend& registry, platform::HKEY root,
                       const std::string& path);

// Clears the values of the key `path` below `root` one by one, for a key that could not be
// deleted (it has sub-keys, which are not the browser's and stay). Returns the names of the values
// that could not be deleted.
std::vector<std::string> ClearRegistryValues(platform::RegistryBackend& registry,
                                             platform::HKEY root, const std::string& path);

// How many names of entries left undeleted an outcome keeps; the rest are counted.
inline constexpr std::size_t kNamedLimit = 100;

// What a command did besides deleting.
struct CleanOutcome {
    std::uint64_t listed = 0;                  // entries with the command's prefix
    std::uint64_t notDeleted = 0;              // of those (and typed addresses), not deleted
    std::vector<std::string> notDeletedNames;  // the first kNamedLimit of them
    std::vector<std::string> notices;          // what the cache skipped and why
    std::optional<platform::Error> error;      // error 1001 of the typed-address list

    // Whether the command did all it was asked to.
    bool Complete() const { return notDeleted == 0 && notices.empty() && !error; }
};

// Everything after the confirmation: deletes the entries with the command's prefix as the cache
// lists them and, for History, clears the typed-address key. The 1001 error comes back in the
// outcome (after the deletions, which stand) so the caller can tell the notices first.
CleanOutcome Clean(CleanKind kind, platform::UrlCache& cache, platform::RegistryBackend& registry);

// The command as the main window runs it: the confirmation "History Cleanup" (question icon,
// Yes and No) through platform::MessageBox, then Clean over the current URL cache and registry;
// what was left undeleted and the notices in one exclamation message box; then error 1001, if
// any, raised to the caller. A command asked for while one runs (from the events DoEvents lets
// through) is ignored.
void RunFromMainWindow(CleanKind kind);

// One text telling the notices, for a message box.
std::string NoticeText(const std::vector<std::string>& notices);
// One text telling the notices and the entries left undeleted ("" when the command was complete).
std::string OutcomeText(const CleanOutcome& outcome);
// "3 entries were listed and not deleted:" or "1 entry was listed and not deleted:".
std::string NotDeletedHeading(std::uint64_t count);

}  // namespace cleanup
