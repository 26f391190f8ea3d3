#pragma once
// The keys of the browsers' cache entry files, for the URL cache (BrowserUrlCache.h): a Firefox
// cache2 entry keeps its key in the metadata at its end, a Chromium simple-cache entry in the
// header of its "<hash>_0" file. Files are read below their open folder without following a link,
// and only as far as the key; a file that is not such an entry gives no key. The URL in a key is
// found by UrlFromFirefoxKey and UrlFromChromiumKey (BrowserUrlCache.h).

#include <optional>
#include <string>
#include <string_view>

namespace platform::browsercache {

// The key of the Firefox cache entry file `name` in the open folder `folder`.
std::optional<std::string> FirefoxEntryKey(int folder, const char* name);
// The key of the Chromium simple-cache entry file `name` ("<hash>_0") in the open folder `folder`.
std::optional<std::string> ChromiumEntryKey(int folder, const char* name);
// Whether `name` is that of a Chromium simple-cache entry's first file: 16 hex digits and "_0".
bool IsChromiumEntryName(std::string_view name);

}  // namespace platform::browsercache
