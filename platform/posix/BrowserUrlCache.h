#pragma once
// The URL cache of a system without one: the stores the user's web browsers keep, read and
// changed in place.
//
// Browsers: Firefox (every profile listed in profiles.ini under ~/.mozilla/firefox, and the
// snap and flatpak copies of that folder) and the Chromium family (Chromium, Google Chrome, Brave,
// Vivaldi, Microsoft Edge: every profile folder of their folder under ~/.config). Entries:
//   - every cookie as "Cookie:" + host + path (Firefox cookies.sqlite, table moz_cookies;
//     Chromium Cookies or Network/Cookies, table cookies), flags NORMAL | COOKIE;
//   - every page with visits as "Visited: " + its URL (Firefox places.sqlite, moz_places with
//     moz_historyvisits; Chromium History, urls with visits), flags NORMAL | URLHISTORY;
//   - every cached resource as its URL (Firefox cache2/entries, the URL from the entry's key;
//     Chromium simple-cache entries in Cache/Cache_Data), flags NORMAL; the caches are looked
//     for in the profile folder and in the user's cache folder (~/.cache).
// Deleting removes that cookie row; that page's visits, and the page record when nothing else
// (a bookmark, a keyword, an annotation) refers to it; or that cache entry's files.
//
// Safety: a profile whose browser is running (Firefox's lock held, Chromium's SingletonLock
// naming a live process) is neither read nor changed, and a notice says which browser to close.
// A profile folder is followed through symbolic links (profiles.ini's Path=, a link in a Chromium
// folder) only while it stays inside the user's home or the browser's own folder; one that leads
// elsewhere is skipped with a notice. No path below a profile folder (or its cache folder) is
// followed through a symbolic link, and a database with more than one name (a hard link) is
// skipped with a notice. Each database is changed in one transaction, after a busy timeout, an
// integrity check and a check of its layout; one that is damaged, locked or of a layout we do not
// know is skipped with a notice naming it and nothing in it changes. SQL text is constant; every
// value travels as a bound parameter.
//
// Streaming: each enumeration finds the profiles afresh and opens only the stores that can hold
// entries of its search prefix (cookies: the cookie databases; history: the history databases;
// cached files: the cache folders), one at a time. A database is opened for writing with its
// write lock taken before its rows are read, and its rows are read one by one as the enumeration
// goes on, so nothing of it is held in memory and an entry deleted while it is the enumeration's
// current one is deleted by its row id, in the store's transaction, committed when the
// enumeration leaves the store. A cache entry's files are removed at once.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/tarnwellcom_export.h"
#include "platform/UrlCache.h"

namespace platform {

// Where the browsers keep their folders.
struct TARNWELLCOM_EXPORT BrowserFolders {
    std::filesystem::path home;        // the user's home folder
    std::filesystem::path configHome;  // $XDG_CONFIG_HOME, else home/.config
    std::filesystem::path cacheHome;   // $XDG_CACHE_HOME, else home/.cache

    // From HOME (else the password database), XDG_CONFIG_HOME and XDG_CACHE_HOME; the XDG
    // variables count only when they hold absolute paths.
    static BrowserFolders FromEnvironment();
    // Everything below `home` in its standard places.
    static BrowserFolders ForHome(const std::filesystem::path& home);
};

class TARNWELLCOM_EXPORT BrowserUrlCache final : public UrlCache {
  public:
    explicit BrowserUrlCache(BrowserFolders folders);
    ~BrowserUrlCache() override;
    BrowserUrlCache(const BrowserUrlCache&) = delete;
    BrowserUrlCache& operator=(const BrowserUrlCache&) = delete;

    Handle FindFirstUrlCacheEntry(UrlCacheEntry& entry) override;
    bool FindNextUrlCacheEntry(Handle handle, UrlCacheEntry& entry) override;
    bool FindCloseUrlCache(Handle handle) override;
    bool DeleteUrlCacheEntry(const std::string& sourceUrl) override;
    std::vector<std::string> TakeNotices() override;
    std::uint64_t TakeUndoneDeletions() override;

  private:
    struct State;
    std::unique_ptr<State> m_state;
};

namespace browsercache {
// The URL in a Firefox cache entry's key ("a,:https://host/x", "O^userContextId=1,:http://..."),
// or "" when the key holds none.
TARNWELLCOM_EXPORT std::string UrlFromFirefoxKey(std::string_view key);
// The URL in a Chromium cache entry's key ("1/0/_dk_https://a.example https://a.example
// https://a.example/x.js", or a bare URL).
TARNWELLCOM_EXPORT std::string UrlFromChromiumKey(std::string_view key);
}  // namespace browsercache

}  // namespace platform
