// The URL cache over the browsers' profiles (BrowserUrlCache.h): enumerations and deletions as
// passes over the stores (browsercache::Pass), which find the profiles afresh each time.
//
// The parts, each in a file of its own:
//   BrowserFiles      paths inside profile folders, without following links
//   BrowserSqlite     the SQLite wrappers
//   BrowserDiscovery  profiles, running browsers, the stores of each profile
//   BrowserCacheKeys  the keys of the browsers' cache entry files
//   BrowserPass       one pass over the stores: reading, deleting, committing
//   BrowserRowDeletion  deleting one entry's row
#include "platform/posix/BrowserUrlCache.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <utility>

#include "platform/posix/BrowserDiscovery.h"
#include "platform/posix/BrowserPass.h"
#include "platform/posix/HomeFolder.h"

namespace platform {

namespace fs = std::filesystem;
using browsercache::Pass;

struct BrowserUrlCache::State {
    BrowserFolders folders;
    std::map<Handle, std::unique_ptr<Pass>> enumerations;
    Handle nextHandle = 1;
    browsercache::PassLog log;

    ~State() {
        for (auto& [handle, pass] : enumerations) {
            browsercache::LeaveStore(*pass, log);
        }
    }

    // A new pass over the stores that may hold entries beginning with `prefix`.
    std::unique_ptr<Pass> BeginPass(std::string_view prefix) {
        return browsercache::BeginPass(browsercache::FindStores(folders, prefix, log), prefix);
    }
    bool Next(Pass& pass) { return browsercache::NextEntry(pass, log); }
    bool DeleteCurrent(Pass& pass) { return browsercache::DeleteCurrent(pass, log); }
    void LeaveStore(Pass& pass) { browsercache::LeaveStore(pass, log); }
};

BrowserFolders BrowserFolders::ForHome(const fs::path& home) {
    return {home, home / ".config", home / ".cache"};
}

BrowserFolders BrowserFolders::FromEnvironment() {
    BrowserFolders folders = ForHome(HomeFolder());
    if (const char* value = std::getenv("XDG_CONFIG_HOME"); value && value[0] == '/') {
        folders.configHome = value;
    }
    if (const char* value = std::getenv("XDG_CACHE_HOME"); value && value[0] == '/') {
        folders.cacheHome = value;
    }
    return folders;
}

BrowserUrlCache::BrowserUrlCache(BrowserFolders folders) : m_state(std::make_unique<State>()) {
    m_state->folders = std::move(folders);
}

BrowserUrlCache::~BrowserUrlCache() = default;

UrlCache::Handle BrowserUrlCache::FindFirstUrlCacheEntry(UrlCacheEntry& entry) {
    State& state = *m_state;
    if (state.folders.home.empty()) {
        return 0;  // no home folder: no browser profiles
    }
    std::unique_ptr<Pass> pass = state.BeginPass(SearchPrefix());
    if (!state.Next(*pass)) {
        return 0;
    }
    entry = {pass->current.url, pass->current.flags};
    const Handle handle = state.nextHandle++;
    state.enumerations.emplace(handle, std::move(pass));
    return handle;
}

bool BrowserUrlCache::FindNextUrlCacheEntry(Handle handle, UrlCacheEntry& entry) {
    State& state = *m_state;
    const auto found = state.enumerations.find(handle);
    if (found == state.enumerations.end() || !state.Next(*found->second)) {
        return false;
    }
    entry = {found->second->current.url, found->second->current.flags};
    return true;
}

bool BrowserUrlCache::FindCloseUrlCache(Handle handle) {
    State& state = *m_state;
    const auto found = state.enumerations.find(handle);
    if (found == state.enumerations.end()) {
        return false;
    }
    state.LeaveStore(*found->second);
    state.enumerations.erase(found);
    return true;
}

bool BrowserUrlCache::DeleteUrlCacheEntry(const std::string& sourceUrl) {
    State& state = *m_state;
    for (auto& [handle, pass] : state.enumerations) {
        if (pass->haveCurrent && pass->current.url == sourceUrl) {
            return state.DeleteCurrent(*pass);
        }
    }
    if (state.folders.home.empty()) {
        return false;
    }
    // Not the entry an enumeration stands on: every entry under that URL, in a pass of its own.
    std::unique_ptr<Pass> pass = state.BeginPass(sourceUrl);
    bool any = false;
    while (state.Next(*pass)) {
        if (pass->current.url == sourceUrl) {
            any = state.DeleteCurrent(*pass) || any;
        }
    }
    return any;
}

std::vector<std::string> BrowserUrlCache::TakeNotices() {
    std::vector<std::string> notices;
    notices.swap(m_state->log.notices);
    return notices;
}

std::uint64_t BrowserUrlCache::TakeUndoneDeletions() {
    return std::exchange(m_state->log.undone, 0);
}

UrlCache& SystemUrlCache() {
    static BrowserUrlCache cache(BrowserFolders::FromEnvironment());
    return cache;
}

}  // namespace platform