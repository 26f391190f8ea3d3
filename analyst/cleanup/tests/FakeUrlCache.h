#pragma once
// A URL cache held in memory for the tests of the command logic: the entries it enumerates (those
// of the search prefix), the deletions it was asked for (and whether they came inside a run of
// deletions), the deletions it refuses, the deletions it says it undid and the notices it hands
// out.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/UrlCache.h"

namespace fixtures {

class FakeUrlCache : public platform::UrlCache {
  public:
    static constexpr Handle kHandle = 42;

    Handle FindFirstUrlCacheEntry(platform::UrlCacheEntry& entry) override {
        ++enumerations;
        prefixes.push_back(SearchPrefix());
        m_next = 0;
        return FindNextUrlCacheEntry(kHandle, entry) ? kHandle : 0;
    }
    bool FindNextUrlCacheEntry(Handle handle, platform::UrlCacheEntry& entry) override {
        while (handle == kHandle && m_next < entries.size()) {
            entry = entries[m_next++];
            if (entry.sourceUrl.starts_with(SearchPrefix())) {
                return true;
            }
        }
        return false;
    }
    bool FindCloseUrlCache(Handle handle) override {
        ++closes;
        return handle == kHandle;
    }
    bool DeleteUrlCacheEntry(const std::string& sourceUrl) override {
        deleted.push_back(sourceUrl);
        insideRun.push_back(m_depth > 0);
        return !failing.contains(sourceUrl);
    }
    void BeginDeletions() override { ++m_depth; }
    void EndDeletions() override { --m_depth; }
    std::vector<std::string> TakeNotices() override {
        std::vector<std::string> taken;
        taken.swap(notices);
        return taken;
    }
    std::uint64_t TakeUndoneDeletions() override { return std::exchange(undone, 0); }

    std::vector<platform::UrlCacheEntry> entries;
    std::set<std::string> failing;
    std::vector<std::string> notices;
    std::vector<std::string> deleted;
    std::vector<bool> insideRun;
    std::vector<std::string> prefixes;  // the search prefix of each enumeration
    std::uint64_t undone = 0;
    int enumerations = 0;
    int closes = 0;

  private:
    std::size_t m_next = 0;
    int m_depth = 0;
};

}  // namespace fixtures
