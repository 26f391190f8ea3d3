#pragma once
// Where the URL cache (BrowserUrlCache.h) finds the stores it reads and changes: the browsers'
// profiles (Firefox's profiles.ini, the profile folders of the Chromium family), whether their
// browser is running, and each profile's databases and cache folders. A profile folder reached
// through a link or ".." is taken only while it stays inside the home folder or the browser's own
// folder; the profile of a running browser, a profile leading elsewhere and a database that is a
// link or has a second name are left out, each with a notice.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/posix/BrowserUrlCache.h"

namespace platform::browsercache {

namespace fs = std::filesystem;

enum class StoreKind {
    FirefoxCookies,
    FirefoxPlaces,
    ChromiumCookies,
    ChromiumHistory,
    FirefoxCache,
    ChromiumCache
};

struct Profile {
    std::string browser;  // "Firefox", "Google Chrome" ...
    std::string name;     // the profile's name as the browser shows it, or its folder's name
    fs::path folder;      // the profile folder, symbolic links above it resolved
    bool firefox = false;
    fs::path lockFolder;  // where the browser's running lock lives
};

struct Store {
    StoreKind kind;
    std::size_t profile;  // index into the profiles found with it
    fs::path root;        // the folder nothing below which is followed through a link
    fs::path relative;    // the database file, or the cache folder, below root
};

inline bool IsDatabase(StoreKind kind) {
    return kind != StoreKind::FirefoxCache && kind != StoreKind::ChromiumCache;
}

// What the steps of the cache tell the user, and how many deletions they undid with their store.
struct PassLog {
    std::vector<std::string> notices;
    std::uint64_t undone = 0;

    void Notice(std::string text) { notices.push_back(std::move(text)); }
};

// The profiles found and the stores of the profiles whose browser is not running.
struct Discovery {
    std::vector<Profile> profiles;
    std::vector<Store> stores;  // each names its profile by its index in `profiles`
};

// The stores below `folders` that may hold entries beginning with `prefix` ("" for all): a
// database's entries all begin with their kind's text ("Cookie:", "Visited: "), a cache folder's
// are the web's resources (http, https). What was left out, and why, goes to `log`.
Discovery FindStores(const BrowserFolders& folders, std::string_view prefix, PassLog& log);

// Whether the profile's browser is running (Firefox's lock held, Chromium's SingletonLock naming
// a live process or another computer), and the notice that says so.
bool IsRunning(const Profile& profile);
std::string RunningNotice(const Profile& profile);

}  // namespace platform::browsercache
