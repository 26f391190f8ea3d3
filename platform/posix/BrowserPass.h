#pragma once
// One pass of the URL cache (BrowserUrlCache.h) over the stores it found: an enumeration, or a
// deletion by URL outside one. It opens one store at a time and hands out its entries one by one,
// so nothing of a table is held in memory. A database is opened for writing with its write lock
// taken before its rows are read (after a busy timeout, an integrity check and a check of its
// layout), so its rows cannot change between being read and being deleted; an entry deleted while
// it is the pass's current one is deleted by its row id in the store's transaction, committed when
// the pass leaves the store (unless its browser started meanwhile); a failure undoes the store's
// deletions and is told. A cache folder is read one entry file at a time, and an entry's files go
// at once; files that could not be removed are told per folder.

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UrlCache.h"
#include "platform/posix/BrowserDiscovery.h"
#include "platform/posix/BrowserFiles.h"
#include "platform/posix/BrowserSqlite.h"

namespace platform::browsercache {

namespace fs = std::filesystem;

// An entry of the cache as a pass hands it out.
struct Item {
    std::size_t store = 0;
    std::string url;
    std::uint32_t flags = 0;
    std::int64_t id = 0;  // row id of a cookie, id of a page
    std::string file;     // cache: the entry's file name (Chromium: its hash, without "_0")
    bool deleted = false;
};

constexpr std::uint32_t kCookieFlags = NORMAL_CACHE_ENTRY | COOKIE_CACHE_ENTRY;
constexpr std::uint32_t kHistoryFlags = NORMAL_CACHE_ENTRY | URLHISTORY_CACHE_ENTRY;
constexpr std::uint32_t kCacheFlags = NORMAL_CACHE_ENTRY;

// The stores a pass goes through and the one it has open.
struct Pass {
    std::string prefix;  // the entries the pass lists begin with it
    std::vector<Profile> profiles;
    std::vector<Store> stores;
    std::size_t nextStore = 0;
    std::set<std::size_t> toldRunning;  // profiles whose running browser was told

    // The store open now.
    std::optional<std::size_t> open;
    std::unique_ptr<Database> db;
    std::unique_ptr<Statement> rows;
    Descriptor folder;
    std::vector<std::string> names;  // of the cache folder: file names, not entries
    std::size_t nextName = 0;
    std::uint64_t deletedHere = 0;  // deletions in the open database, not yet committed
    std::uint64_t filesKept = 0;    // cache entries whose files could not be removed
    int firstError = 0;

    Item current;  // the entry handed out last
    bool haveCurrent = false;
};

// Opens a pass over the stores of `found` that hand out entries beginning with `prefix`.
std::unique_ptr<Pass> BeginPass(Discovery found, std::string_view prefix);
// The pass's next entry (in `pass.current`), opening and leaving its stores on the way; false at
// its end.
bool NextEntry(Pass& pass, PassLog& log);
// Deletes the entry the pass handed out last; whether it is gone (or will be when its store is
// committed).
bool DeleteCurrent(Pass& pass, PassLog& log);
// Leaves the open store: a database's deletions are committed, a cache folder's kept files told.
void LeaveStore(Pass& pass, PassLog& log);

}  // namespace platform::browsercache
