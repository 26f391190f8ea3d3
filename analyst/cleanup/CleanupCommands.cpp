#include "analyst/cleanup/CleanupCommands.h"

#include "platform/Host.h"

namespace cleanup {

const CleanCommand& CommandFor(CleanKind kind) {
    static const CleanCommand kCookies{"Are you sure you want to delete your cookies?", "Cookie",
                                       false};
    static const CleanCommand kHistory{
        "Are you sure you want to delete your history of visited web sites?", "Visited", true};
    static const CleanCommand kTemporary{
        "Are you sure you want to delete your Temporary Internet Files?", "http", false};
    switch (kind) {
        case CleanKind::Cookies:
            return kCookies;
        case CleanKind::History:
            return kHistory;
        case CleanKind::TemporaryInternetFiles:
            break;
    }
    return kTemporary;
}

void FillUrlCacheList(platform::UrlCache& cache, std::vector<std::string>& list) {
    list.clear();
    platform::UrlCacheEntry entry{};
    const platform::UrlCache::Handle handle = cache.FindFirstUrlCacheEntry(entry);
    if (handle == 0) {
        return;
    }
    do {
        if ((entry.cacheEntryType & platform::NORMAL_CACHE_ENTRY) != 0) {
            list.push_back(entry.sourceUrl);
        }
    } while (cache.FindNextUrlCacheEntry(handle, entry));
    cache.FindCloseUrlCache(handle);
}

bool HasPrefix(std::string_view entry, std::string_view prefix) {
    return entry.substr(0, prefix.size()) == prefix;
}

void DeleteMatchingEntries(platform::UrlCache& cache, const std::vector<std::string>& list,
                           std::string_view prefix) {
    cache.BeginDeletions();
    for (const std::string& entry : list) {
        if (HasPrefix(entry, prefix)) {
            cache.DeleteUrlCacheEntry(entry);  // a failure is skipped silently
        }
    }
    cache.EndDeletions();
}

platform::LONG DeleteRegistryKey(platform::RegistryBackend& registry, platform::HKEY root,
                                 const std::string& path) {
    return registry.RegDeleteKey(root, path);
}

void CreateRegistryKey(platform::RegistryBackend& registry, platform::HKEY root,
                       const std::string& path) {
    platform::HKEY key = 0;
    const platform::LONG result =
        registry.RegCreateKeyEx(root, path, platform::REG_OPTION_NON_VOLATILE, 0, key, nullptr);
    if (result != platform::ERROR_SUCCESS) {
        throw platform::Error(kUnableToCreateKey, "CreateRegistryKey", kUnableToCreateKeyText);
    }
    registry.RegCloseKey(key);
}

CleanOutcome Clean(CleanKind kind, platform::UrlCache& cache, platform::RegistryBackend& registry,
                   std::vector<std::string>& list) {
    const CleanCommand& command = CommandFor(kind);
    CleanOutcome outcome;
    FillUrlCacheList(cache, list);
    DeleteMatchingEntries(cache, list, command.prefix);
    outcome.notices = cache.TakeNotices();
    if (command.clearsTypedUrls) {
        DeleteRegistryKey(registry, platform::HKEY_CURRENT_USER, kTypedUrlsKey);  // may be missing
        try {
            CreateRegistryKey(registry, platform::HKEY_CURRENT_USER, kTypedUrlsKey);
        } catch (const platform::Error& error) {
            outcome.error = error;
        }
    }
    return outcome;
}

std::string NoticeText(const std::vector<std::string>& notices) {
    std::string text = "Some browser data was left as it was:";
    for (const std::string& notice : notices) {
        text += "\n\n";
        text += notice;
    }
    return text;
}

void RunFromMainWindow(CleanKind kind) {
    const CleanCommand& command = CommandFor(kind);
    const int answer =
        platform::MessageBox(std::string(command.confirmation),
                             platform::mb::kYesNo | platform::mb::kQuestion, kConfirmationTitle);
    if (answer != platform::mb::kYes) {
        return;
    }
    std::vector<std::string> list;  // the window's hidden entry list
    CleanOutcome outcome =
        Clean(kind, platform::CurrentUrlCache(), platform::CurrentRegistry(), list);
    if (!outcome.notices.empty()) {
        platform::MessageBox(NoticeText(outcome.notices),
                             platform::mb::kOkOnly | platform::mb::kExclamation,
                             kConfirmationTitle);
    }
    if (outcome.error) {
        throw *outcome.error;
    }
}

}  // namespace cleanup
