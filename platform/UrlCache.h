#pragma once
// The URL cache: the store of web-browsing traces (cookies, visited pages, cached resources) that
// the history cleanup enumerates and deletes, with the operations and entry type flags of the
// system facility it stands for. Each entry is named by its source URL: a cookie as "Cookie:" +
// host + path, a visited page as "Visited: " + its URL, a cached resource as its own URL.
//
// Enumeration hands out a handle that the caller gives back with FindCloseUrlCache; entries come
// in the cache's own order. A search prefix (SetSearchPrefix) narrows every later enumeration to
// the entries that begin with it, and a cache need not open a store that holds none of them.
//
// Deletion is by source URL. Asked during an enumeration for the URL of the entry it handed out
// last, it deletes that entry (the way the cleanup deletes, entry by entry as it lists, with no
// list of the whole cache kept); otherwise it deletes every entry of the cache under that URL. A
// store that cannot be reached (a browser that is running, a database that is damaged, locked or
// of an unknown layout) is left alone and described in a notice the caller collects with
// TakeNotices, so the user learns what was skipped and why.
//
// A cache may change a store in one step that either completes or leaves it as it was: it then
// holds a store's deletions back until the enumeration leaves that store (or until EndDeletions,
// for deletions between BeginDeletions and EndDeletions), and a deletion it reported done may be
// undone with its store when that step fails; TakeUndoneDeletions counts those and a notice names
// the store. One thread at a time.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/tarnwellcom_export.h"

// Its names are the Windows headers' macros too (WindowsMacrosHidden.h).
#include "platform/WindowsMacrosHidden.h"

namespace platform {

// Entry type flags (CacheEntryType).
inline constexpr std::uint32_t NORMAL_CACHE_ENTRY = 0x00000001;
inline constexpr std::uint32_t STICKY_CACHE_ENTRY = 0x00000004;
inline constexpr std::uint32_t SPARSE_CACHE_ENTRY = 0x00010000;
inline constexpr std::uint32_t COOKIE_CACHE_ENTRY = 0x00100000;
inline constexpr std::uint32_t URLHISTORY_CACHE_ENTRY = 0x00200000;

struct UrlCacheEntry {
    std::string sourceUrl;         // the entry's name, UTF-8
    std::uint32_t cacheEntryType;  // the *_CACHE_ENTRY flags
};

class TARNWELLCOM_EXPORT UrlCache {
  public:
    using Handle = std::uintptr_t;  // 0 is no handle

    virtual ~UrlCache() = default;

    // Starts an enumeration of every entry. Returns its handle with the first entry in `entry`,
    // or 0 when there is no entry (or the cache cannot be enumerated).
    virtual Handle FindFirstUrlCacheEntry(UrlCacheEntry& entry) = 0;
    // The next entry of the enumeration `handle`; false when there is none.
    virtual bool FindNextUrlCacheEntry(Handle handle, UrlCacheEntry& entry) = 0;
    // Ends an enumeration; false for a handle that is not open.
    virtual bool FindCloseUrlCache(Handle handle) = 0;
    // Deletes the entries enumerated under `sourceUrl`; false when there was none to delete or
    // the deletion failed.
    virtual bool DeleteUrlCacheEntry(const std::string& sourceUrl) = 0;

    // Brackets a run of deletions (see above). Unbalanced calls are harmless: EndDeletions
    // without BeginDeletions does nothing.
    virtual void BeginDeletions() {}
    virtual void EndDeletions() {}

    // Narrows the enumerations that follow to entries whose source URL begins with `prefix`
    // (letter case counts); "" gives every entry again.
    virtual void SetSearchPrefix(std::string_view prefix) { m_searchPrefix = prefix; }
    const std::string& SearchPrefix() const { return m_searchPrefix; }

    // The notices gathered since the last call, oldest first, each a sentence for the user
    // ("Firefox is running ... close Firefox ..."); the list is then empty again.
    virtual std::vector<std::string> TakeNotices() { return {}; }

    // How many deletions reported done since the last call were undone afterwards with their
    // store; the count is then 0 again.
    virtual std::uint64_t TakeUndoneDeletions() { return 0; }

  private:
    std::string m_searchPrefix;
};

// The cache every caller uses: the one installed with SetUrlCache, else this platform's
// (SystemUrlCache). The installed cache is not owned and must outlive its installation; nullptr
// goes back to the system's.
TARNWELLCOM_EXPORT void SetUrlCache(UrlCache* cache) noexcept;
TARNWELLCOM_EXPORT UrlCache& CurrentUrlCache();

// This platform's URL cache: on POSIX systems the profiles of the user's web browsers
// (posix/BrowserUrlCache.h), found afresh by every enumeration.
TARNWELLCOM_EXPORT UrlCache& SystemUrlCache();

}  // namespace platform

#include "platform/WindowsMacrosRestored.h"
