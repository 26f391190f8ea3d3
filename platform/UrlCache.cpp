/*
 * Keeps the installed cache as a bare global pointer, read afresh by every CurrentUrlCache call.
 */
#include "platform/UrlCache.h"

namespace platform {

namespace {
UrlCache* g_installedCache = nullptr;
}

void SetUrlCache(UrlCache* cache) noexcept {
    g_installedCache = cache;
}

UrlCache& CurrentUrlCache() {
    return g_installedCache ? *g_installedCache : SystemUrlCache();
}

}  // namespace platform
