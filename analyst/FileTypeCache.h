#pragma once
// The file-type list kept between runs. Making it asks the MIME database for the type name of
// every extension it knows, and the database reads one XML file per type for that: about 200 ms,
// paid at every start. The list is therefore kept in a small text file in the user's cache
// folder, under a key that changes whenever the list could: the database's index files (path,
// size, time), the Qt version and the user-interface languages. A cache that is missing, stale or
// damaged is made again; one that cannot be written only costs the time.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace analyst {

// "$XDG_CACHE_HOME/dunmere-analyst/file-types" (or the platform's cache folder).
QString DefaultFileTypeCachePath();

// What the kept list must have been made under to be used now.
QString CurrentFileTypeCacheKey();

// FileTypeEntries(), from `cacheFile` when its key is `key`, else made afresh and written there.
QStringList CachedFileTypeEntries(const QString& cacheFile = DefaultFileTypeCachePath(),
                                  const QString& key = CurrentFileTypeCacheKey());

}  // namespace analyst
