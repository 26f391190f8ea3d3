#pragma once
// The URL cache: the store of web-browsing traces (cookies, visited pages, cached resources) that
// the history cleanup enumerates and deletes, with the operations and entry type flags of the
// system facility it stands for. Each entry is named by its source URL: a cookie as "Cookie:" +
// host + path, a visited page as "Visited: " + its URL, a cached resource as its own URL.
//
// Enumeration hands out a handle that the caller gives back with FindCloseUrlCache; entries come
// in the cache's own order. Deletion is by source URL and removes every entry that the cache
// enumerated under that URL and has not deleted yet. A store that cannot be reached (a browser
// that is running, a database that is damaged, locked or of an unknown layout) is left alone and
// described in a notice the caller collects with TakeNotices, so the user learns what was skipped
// and why.
//
// Deletions between BeginDeletions and EndDeletions may be held back and applied together at
// EndDeletions, so that a store is changed in one step that either completes or leaves it as it
// was; outside such a bracket each deletion is applied at once. One thread at a time.

#include <cstdint>
#include <string>
#include <vector>

#include "common/tarnwellcom_export.h"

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

    // The notices gathered since the last call, oldest first, each a sentence for the user
    // ("Firefox is running ... close Firefox ..."); the list is then empty again.
    virtual std::vector<std::string> TakeNotices() { return {}; }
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
