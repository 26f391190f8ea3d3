// The URL cache on Windows (platform/UrlCache.h): the system's own, WinINet's, which keeps the
// cookies ("Cookie:user@host/path"), the visited pages ("Visited: user@url") and the cached
// resources of the browsers and programs that use it. Entries come in the cache's order; a search
// prefix skips the others; a deletion removes the entry of that name.
#include "platform/UrlCache.h"

#include "platform/win32/Win32Handles.h"

#include <wininet.h>

#include <map>
#include <vector>

#include "platform/win32/Win32Text.h"

// The interface's member names are WinINet's macros for its A and W functions; this file calls
// the W functions by their own names.
#undef FindFirstUrlCacheEntry
#undef FindNextUrlCacheEntry
#undef DeleteUrlCacheEntry

namespace platform {

namespace {

class WinInetUrlCache final : public UrlCache {
  public:
    ~WinInetUrlCache() override {
        for (const auto& [handle, search] : m_searches) {
            ::FindCloseUrlCache(search);
        }
    }

    Handle FindFirstUrlCacheEntry(UrlCacheEntry& entry) override {
        std::vector<std::uint64_t> buffer(512);
        DWORD size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
        HANDLE search = ::FindFirstUrlCacheEntryW(nullptr, Info(buffer), &size);
        while (search == nullptr && ::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
            buffer.resize(size / sizeof(std::uint64_t) + 1);
            size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
            search = ::FindFirstUrlCacheEntryW(nullptr, Info(buffer), &size);
        }
        if (search == nullptr) {
            return 0;
        }
        const Handle handle = m_next++;
        m_searches.emplace(handle, search);
        if (Matches(*Info(buffer))) {
            Take(*Info(buffer), entry);
            return handle;
        }
        if (FindNextUrlCacheEntry(handle, entry)) {
            return handle;
        }
        FindCloseUrlCache(handle);
        return 0;
    }

    bool FindNextUrlCacheEntry(Handle handle, UrlCacheEntry& entry) override {
        const auto found = m_searches.find(handle);
        if (found == m_searches.end()) {
            return false;
        }
        std::vector<std::uint64_t> buffer(512);
        for (;;) {
            DWORD size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
            if (!::FindNextUrlCacheEntryW(found->second, Info(buffer), &size)) {
                if (::GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
                    buffer.resize(size / sizeof(std::uint64_t) + 1);
                    continue;
                }
                return false;
            }
            if (Matches(*Info(buffer))) {
                Take(*Info(buffer), entry);
                return true;
            }
        }
    }

    bool FindCloseUrlCache(Handle handle) override {
        const auto found = m_searches.find(handle);
        if (found == m_searches.end()) {
            return false;
        }
        ::FindCloseUrlCache(found->second);
        m_searches.erase(found);
        return true;
    }

    bool DeleteUrlCacheEntry(const std::string& sourceUrl) override {
        return ::DeleteUrlCacheEntryW(win32::Wide(sourceUrl).c_str()) != FALSE;
    }

  private:
    static INTERNET_CACHE_ENTRY_INFOW* Info(std::vector<std::uint64_t>& buffer) {
        return reinterpret_cast<INTERNET_CACHE_ENTRY_INFOW*>(buffer.data());
    }

    bool Matches(const INTERNET_CACHE_ENTRY_INFOW& info) const {
        if (SearchPrefix().empty()) {
            return true;
        }
        const std::string url =
            info.lpszSourceUrlName ? win32::Utf8(info.lpszSourceUrlName) : std::string();
        return url.compare(0, SearchPrefix().size(), SearchPrefix()) == 0;
    }

    static void Take(const INTERNET_CACHE_ENTRY_INFOW& info, UrlCacheEntry& entry) {
        entry.sourceUrl =
            info.lpszSourceUrlName ? win32::Utf8(info.lpszSourceUrlName) : std::string();
        entry.cacheEntryType = info.CacheEntryType;
    }

    std::map<Handle, HANDLE> m_searches;
    Handle m_next = 1;
};

}  // namespace

UrlCache& SystemUrlCache() {
    static WinInetUrlCache cache;
    return cache;
}

}  // namespace platform
