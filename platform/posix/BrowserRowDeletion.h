#pragma once
// Deleting one entry's row from a browser database, for the URL cache (BrowserUrlCache.h): a
// cookie by its row id; a page of a history with its visits and what hangs on them (Firefox keeps
// a page that a bookmark, keyword or annotation refers to, with no visits counted). Every
// statement is one of ours, constant, with the id as a bound parameter; tables and columns a
// browser version lacks are left out.

#include <cstdint>

#include "platform/posix/BrowserDiscovery.h"
#include "platform/posix/BrowserSqlite.h"

namespace platform::browsercache {

// Deletes the row `id` of a database of `kind` (in the caller's transaction); `gone` tells whether
// it was there. Gives SQLITE_DONE or SQLITE_ROW, or the error.
int DeleteRow(Database& db, StoreKind kind, std::int64_t id, bool& gone);

// Whether a result of DeleteRow is an error.
bool Failed(int result);

}  // namespace platform::browsercache
