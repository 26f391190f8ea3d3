#pragma once
// A URL cache held in memory for the tests of the command logic: the entries it enumerates,
// the deletions it was asked for (and whether they came inside a run of deletions), the
// deletions it refuses and the notices it hands out.

#include <set>
#include <string>
#include <vector>

#include "platform/UrlCache.h"

namespace fixtures {

class FakeUrlCache : public platform::UrlCache {
  public:
    static constexpr Handle kHandle = 42;

    Handle FindFirstUrlCacheEntry(platform::UrlCacheEntry& entry) override {
        ++enumerations;
        if (entries.empty()) {
            return 0;
        }
        m_next = 1;
        entry = entries[0];
        return kHandle;
    }
    bool FindNextUrlCacheEntry(Handle handle, platform::UrlCacheEntry& entry) override {
        if (handle != kHandle || m_next >= entries.size()) {
            return false;
        }
        entry = entries[m_next++];
        return true;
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

    std::vector<platform::UrlCacheEntry> entries;
    std::set<std::string> failing;
    std::vector<std::string> notices;
    std::vector<std::string> deleted;
    std::vector<bool> insideRun;
    int enumerations = 0;
    int closes = 0;

  private:
    std::size_t m_next = 0;
    int m_depth = 0;
};

}  // namespace fixtures
