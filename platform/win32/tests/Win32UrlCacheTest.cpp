// The URL cache over WinINet: an entry the system's cache holds is enumerated by its source URL
// (narrowed by the search prefix) and deleted by it.
#include "platform/UrlCache.h"

#include "platform/win32/Win32Handles.h"

#include <wininet.h>

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/win32/Win32Text.h"

#undef FindFirstUrlCacheEntry
#undef FindNextUrlCacheEntry
#undef DeleteUrlCacheEntry

namespace {

// Puts an entry for `url` into the system's cache; false when the cache takes none.
bool AddEntry(const std::string& url) {
    const std::wstring wide = platform::win32::Wide(url);
    wchar_t file[MAX_PATH + 1] = {};
    if (!::CreateUrlCacheEntryW(wide.c_str(), 0, L"txt", file, 0)) {
        return false;
    }
    {
        platform::win32::ScopedHandle handle(::CreateFileW(
            file, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (!handle.Valid() || !::WriteFile(handle.Get(), "x", 1, &written, nullptr)) {
            return false;
        }
    }
    const FILETIME never{};
    return ::CommitUrlCacheEntryW(wide.c_str(), file, never, never, NORMAL_CACHE_ENTRY, nullptr, 0,
                                  nullptr, nullptr) != FALSE;
}

TEST(Win32UrlCacheTest, EntriesAreEnumeratedByThePrefixAndDeletedByTheirUrl) {
    const std::string prefix =
        "http://dunmere-" + std::to_string(std::random_device{}() % 1000000) + ".example/";
    const std::string url = prefix + "page.html";
    if (!AddEntry(url)) {
        GTEST_SKIP() << "this system's cache takes no entries for this user (error "
                     << ::GetLastError() << ")";
    }
    platform::UrlCache& cache = platform::SystemUrlCache();
    cache.SetSearchPrefix(prefix);
    platform::UrlCacheEntry entry{};
    const platform::UrlCache::Handle handle = cache.FindFirstUrlCacheEntry(entry);
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(entry.sourceUrl, url);
    EXPECT_NE(entry.cacheEntryType & NORMAL_CACHE_ENTRY,
              0u);  // the system's flag, as the interface's
    EXPECT_FALSE(cache.FindNextUrlCacheEntry(handle, entry));
    EXPECT_TRUE(cache.DeleteUrlCacheEntry(url));
    EXPECT_TRUE(cache.FindCloseUrlCache(handle));
    EXPECT_FALSE(cache.FindCloseUrlCache(handle));
    EXPECT_EQ(cache.FindFirstUrlCacheEntry(entry), 0u);
    EXPECT_FALSE(cache.DeleteUrlCacheEntry(url));
    cache.SetSearchPrefix("");
}

}  // namespace
