#pragma once
// The three commands of Tools > Clean Files: Cookies, History and Temporary Internet Files. Each
// asks its confirmation, lists the entries of the URL cache (FillUrlCacheList), deletes those
// whose source URL begins with the command's prefix (letter case counts; failed deletions are
// skipped without a word) and, for History, clears the browser's list of typed addresses by
// deleting its registry key and creating it again, empty. No message reports the outcome; the
// cache's notices (a profile skipped because its browser runs, a damaged database) are told.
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

// Deletes every entry of `list` that has `prefix`, in list order, as one run of deletions;
// deletions that fail are skipped silently.
void DeleteMatchingEntries(platform::UrlCache& cache, const std::vector<std::string>& list,
                           std::string_view prefix);

// Deletes the key `path` (it must have no sub-keys) below `root`; the result is the registry's.
platform::LONG DeleteRegistryKey(platform::RegistryBackend& registry, platform::HKEY root,
                                 const std::string& path);
// Creates the key `path` below `root` as an empty non-volatile key, asking for no access rights,
// and closes it again. Raises error 1001 "Unable to create the registry key" when that fails.
void CreateRegistryKey(platform::RegistryBackend& registry, platform::HKEY root,
                       const std::string& path);

// What a command did besides deleting.
struct CleanOutcome {
    std::vector<std::string> notices;      // what the cache skipped and why
    std::optional<platform::Error> error;  // error 1001 of the typed-address list
};

// Everything after the confirmation: fills `list`, deletes the matching entries and, for
// History, clears the typed-address key. The 1001 error comes back in the outcome (after the
// deletions, which stand) so the caller can tell the notices first.
CleanOutcome Clean(CleanKind kind, platform::UrlCache& cache, platform::RegistryBackend& registry,
                   std::vector<std::string>& list);

// The command as the main window runs it: the confirmation "History Cleanup" (question icon,
// Yes and No) through platform::MessageBox, then Clean over the current URL cache and registry;
// the notices in one exclamation message box; then error 1001, if any, raised to the caller.
void RunFromMainWindow(CleanKind kind);

// One text telling the notices, for a message box.
std::string NoticeText(const std::vector<std::string>& notices);

}  // namespace cleanup
