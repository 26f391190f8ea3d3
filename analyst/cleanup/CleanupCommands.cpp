/*
 * Deletes one kind of browser data at the user's request: cookies, visited sites or temporary
 * files. RunFromMainWindow asks for confirmation, has Clean do the work, then shows what could not
 * be deleted. CommandFor supplies the question and the address prefix that select the entries, and
 * Clean walks the URL cache with that prefix and, for the history, also empties a registry key.
 * Failures are gathered in a CleanOutcome instead of stopping the run, and OutcomeText turns them
 * into one message.
 */
#include "analyst/cleanup/CleanupCommands.h"

#include "platform/Host.h"

namespace cleanup {

// The commands are static, so the returned reference stays valid after the call.
const CleanCommand& CommandFor(CleanKind kind) {
    static const CleanCommand kCookies{"Are you sure you want to delete your cookies?", "Cookie",
                                       false};
    static const CleanCommand kHistory{
        "Are you sure you want to delete your history of visited web sites?", "Visited", true};
    static const CleanCommand kTemporary{
        "Are you sure you want to delete your Temporary Internet Files?", "http", false};
    switch (kind) {
        case CleanKind::Cookies:
            return kCookies;
        case CleanKind::History:
            return kHistory;
        case CleanKind::TemporaryInternetFiles:
            // Leaves the switch for the return below, which also serves a value outside the
            // enumeration.
            break;
    }
    return kTemporary;
}

// Old contents of the list go first, so a cache with no entries leaves it empty. No search prefix
// is set here.
void FillUrlCacheList(platform::UrlCache& cache, std::vector<std::string>& list) {
    list.clear();
    platform::UrlCacheEntry entry{};
    const platform::UrlCache::Handle handle = cache.FindFirstUrlCacheEntry(entry);
    // A zero handle means the search found nothing and there is nothing to close.
    if (handle == 0) {
        return;
    }
    do {
        if ((entry.cacheEntryType & platform::NORMAL_CACHE_ENTRY) != 0) {
            list.push_back(entry.sourceUrl);
        }
    } while (cache.FindNextUrlCacheEntry(handle, entry));
    cache.FindCloseUrlCache(handle);
}

// substr() shortens its count to the text there is, so an entry shorter than the prefix compares
// unequal and does not fail. Case matters.
bool HasPrefix(std::string_view entry, std::string_view prefix) {
    return entry.substr(0, prefix.size()) == prefix;
}

platform::LONG DeleteRegistryKey(platform::RegistryBackend& registry, platform::HKEY root,
                                 const std::string& path) {
    return registry.RegDeleteKey(root, path);
}

void CreateRegistryKey(platform::RegistryBackend& registry, platform::HKEY root,
                       const std::string& path) {
    platform::HKEY key = 0;
    const platform::LONG result =
        registry.RegCreateKeyEx(root, path, platform::REG_OPTION_NON_VOLATILE, 0, key, nullptr);
    if (result != platform::ERROR_SUCCESS) {
        throw platform::Error(kUnableToCreateKey, "CreateRegistryKey", kUnableToCreateKeyText);
    }
    registry.RegCloseKey(key);
}

// Deletes values one at a time and returns the names of those that refused. The index moves only
// past a refusal, because a deletion shifts the later values down. With A, B and C where B
// refuses, A goes at index 0, B is kept at 0, and C goes at 1.
std::vector<std::string> ClearRegistryValues(platform::RegistryBackend& registry,
                                             platform::HKEY root, const std::string& path) {
    std::vector<std::string> kept;
    platform::HKEY key = 0;
    if (registry.RegOpenKeyEx(root, path, platform::KEY_ALL_ACCESS, key) !=
        platform::ERROR_SUCCESS) {
        return kept;
    }
    platform::DWORD index = 0;
    std::string name;
    while (registry.RegEnumValue(key, index, name) == platform::ERROR_SUCCESS) {
        if (registry.RegDeleteValue(key, name) != platform::ERROR_SUCCESS) {
            kept.push_back(name);
            ++index;  // it stays where it is: the next value is one further on
        }
    }
    registry.RegCloseKey(key);
    return kept;
}

namespace {

void CountNotDeleted(CleanOutcome& outcome, const std::string& name) {
    // The count goes on past the limit while the names stop, which keeps the message short and its
    // total right.
    ++outcome.notDeleted;
    if (outcome.notDeletedNames.size() < kNamedLimit) {
        outcome.notDeletedNames.push_back(name);
    }
}

// Asks the cache for the entries of `prefix` only while it lives.
class SearchPrefix {
  public:
    SearchPrefix(platform::UrlCache& cache, std::string_view prefix) : m_cache(cache) {
        m_cache.SetSearchPrefix(prefix);
    }
    // An empty prefix lifts the restriction on every way out of the scope, exceptions included, so
    // later searches of the same cache see all entries again.
    ~SearchPrefix() { m_cache.SetSearchPrefix({}); }
    SearchPrefix(const SearchPrefix&) = delete;
    SearchPrefix& operator=(const SearchPrefix&) = delete;

  private:
    platform::UrlCache& m_cache;
};

}  // namespace

CleanOutcome Clean(CleanKind kind, platform::UrlCache& cache, platform::RegistryBackend& registry) {
    const CleanCommand& command = CommandFor(kind);
    CleanOutcome outcome;
    {
        const SearchPrefix search(cache, command.prefix);
        cache.BeginDeletions();
        platform::UrlCacheEntry entry{};
        const platform::UrlCache::Handle handle = cache.FindFirstUrlCacheEntry(entry);
        if (handle != 0) {
            do {
                // Keeps the windows responding during a long run. It also lets new clicks through,
                // which is why RunFromMainWindow holds a flag.
                platform::DoEvents();
                // The prefix is tested again on the entry itself, so nothing outside the chosen
                // kind is deleted even if the search returns more. `continue` in a do loop goes to
                // the condition, which fetches the next entry.
                if ((entry.cacheEntryType & platform::NORMAL_CACHE_ENTRY) == 0 ||
                    !HasPrefix(entry.sourceUrl, command.prefix)) {
                    continue;
                }
                ++outcome.listed;
                if (!cache.DeleteUrlCacheEntry(entry.sourceUrl)) {
                    CountNotDeleted(outcome, entry.sourceUrl);
                }
            } while (cache.FindNextUrlCacheEntry(handle, entry));
            cache.FindCloseUrlCache(handle);
        }
        cache.EndDeletions();
    }
    // Deletions the cache took back with their store (a change it could not commit): its notice
    // names the store.
    outcome.notDeleted += cache.TakeUndoneDeletions();
    outcome.notices = cache.TakeNotices();
    if (command.clearsTypedUrls) {
        const platform::LONG deleted =
            DeleteRegistryKey(registry, platform::HKEY_CURRENT_USER, kTypedUrlsKey);
        try {
            CreateRegistryKey(registry, platform::HKEY_CURRENT_USER, kTypedUrlsKey);
        } catch (const platform::Error& error) {
            // Kept for the caller instead of thrown, so the steps below still run and the rest of
            // the outcome is not lost.
            outcome.error = error;
        }
        // A missing key had nothing to delete and is no failure. After any other failure the old
        // values may remain, so they are removed singly and the stubborn ones reported.
        if (deleted != platform::ERROR_SUCCESS && deleted != platform::ERROR_FILE_NOT_FOUND) {
            for (const std::string& value :
                 ClearRegistryValues(registry, platform::HKEY_CURRENT_USER, kTypedUrlsKey)) {
                CountNotDeleted(outcome, std::string("HKEY_CURRENT_USER\\") + kTypedUrlsKey +
                                             " value \"" + value + "\"");
            }
        }
    }
    return outcome;
}

std::string NoticeText(const std::vector<std::string>& notices) {
    std::string text = "Some browser data was left as it was:";
    for (const std::string& notice : notices) {
        text += "\n\n";
        text += notice;
    }
    return text;
}

std::string NotDeletedHeading(std::uint64_t count) {
    return std::to_string(count) + (count == 1 ? " entry was" : " entries were") +
           " listed and not deleted:";
}

// Empty text means there is nothing to tell, and the caller then shows no message.
std::string OutcomeText(const CleanOutcome& outcome) {
    if (outcome.notDeleted == 0 && outcome.notices.empty()) {
        return {};
    }
    std::string text = NoticeText(outcome.notices);
    if (outcome.notDeleted > 0) {
        text += "\n\n" + NotDeletedHeading(outcome.notDeleted);
        for (const std::string& name : outcome.notDeletedNames) {
            text += "\n" + name;
        }
        // With 30 failures and 20 names kept, the last line reads "... and 10 more".
        if (outcome.notDeleted > outcome.notDeletedNames.size()) {
            text += "\n... and " +
                    std::to_string(outcome.notDeleted - outcome.notDeletedNames.size()) + " more";
        }
    }
    return text;
}

namespace {
bool g_cleaning = false;  // a command of the main window is running
}

void RunFromMainWindow(CleanKind kind) {
    if (g_cleaning) {
        return;  // asked for again while one runs: its DoEvents let the click through
    }
    const CleanCommand& command = CommandFor(kind);
    const int answer =
        platform::MessageBox(std::string(command.confirmation),
                             platform::mb::kYesNo | platform::mb::kQuestion, kConfirmationTitle);
    if (answer != platform::mb::kYes) {
        return;
    }
    // Set only after the user has said yes, so a refusal leaves nothing to reset.
    g_cleaning = true;
    CleanOutcome outcome;
    try {
        outcome = Clean(kind, platform::CurrentUrlCache(), platform::CurrentRegistry());
    } catch (...) {
        // Without this reset, one exception would block the command until the program ends.
        g_cleaning = false;
        throw;
    }
    g_cleaning = false;
    if (const std::string text = OutcomeText(outcome); !text.empty()) {
        platform::MessageBox(text, platform::mb::kOkOnly | platform::mb::kExclamation,
                             kConfirmationTitle);
    }
    // Thrown last, so the user sees the list of what was left before the error reaches the caller.
    if (outcome.error) {
        throw *outcome.error;
    }
}

}  // namespace cleanup
