// Deleting one entry's row from a browser database (BrowserRowDeletion.h).
#include "platform/posix/BrowserRowDeletion.h"

#include <string>
#include <string_view>

namespace platform::browsercache {

bool Failed(int result) {
    return result != SQLITE_DONE && result != SQLITE_ROW;
}

namespace {

// Runs one of our constant statements with ?1 = `id` and, where it has one, ?2 = `text`;
// gives SQLITE_DONE (or SQLITE_ROW for a query, `*answer` set from its first column) or an
// error. `changes`, when given, receives how many rows the statement changed.
int Run(Database& db, const char* sql, std::int64_t id, const std::string& text = {},
        std::int64_t* answer = nullptr, int* changes = nullptr) {
    Statement& statement = db.Prepared(sql);
    if (!statement.Valid()) {
        return sqlite3_errcode(db.Get());
    }
    statement.Bind(1, id);
    if (statement.ParameterCount() >= 2) {
        statement.Bind(2, text);
    }
    const int result = statement.Step();
    if (result == SQLITE_ROW && answer) {
        *answer = statement.Int(0);
    }
    if (changes) {
        *changes = sqlite3_changes(db.Get());
    }
    statement.Reset();
    return result;
}

// Whether a query of ours finds a row (`*found`); false on an error.
int Exists(Database& db, const char* sql, std::int64_t id, bool& found) {
    std::int64_t answer = 0;
    const int result = Run(db, sql, id, {}, &answer);
    found = result == SQLITE_ROW && answer != 0;
    return result;
}

// Deletes a page of Firefox's history: its visits, then the page unless a bookmark, keyword
// or annotation refers to it (then it stays, with no visits counted).
int DeleteFirefoxPage(Database& db, std::int64_t id, bool& gone) {
    int result = Exists(db, "SELECT EXISTS (SELECT 1 FROM moz_places WHERE id = ?1)", id, gone);
    if (Failed(result) || !gone) {
        return Failed(result) ? result : SQLITE_DONE;
    }
    if (db.HasColumns("moz_historyvisits_extra", {"visit_id"})) {
        result = Run(db,
                     "DELETE FROM moz_historyvisits_extra WHERE visit_id IN "
                     "(SELECT id FROM moz_historyvisits WHERE place_id = ?1)",
                     id);
        if (Failed(result)) {
            return result;
        }
    }
    result = Run(db, "DELETE FROM moz_historyvisits WHERE place_id = ?1", id);
    if (Failed(result)) {
        return result;
    }
    struct Reference {
        const char* table;
        const char* column;
        const char* query;
    };
    static const Reference kKeeping[] = {
        {"moz_places", "foreign_count",
         "SELECT EXISTS (SELECT 1 FROM moz_places WHERE id = ?1 AND foreign_count > 0)"},
        {"moz_bookmarks", "fk", "SELECT EXISTS (SELECT 1 FROM moz_bookmarks WHERE fk = ?1)"},
        {"moz_keywords", "place_id",
         "SELECT EXISTS (SELECT 1 FROM moz_keywords WHERE place_id = ?1)"},
        {"moz_annos", "place_id", "SELECT EXISTS (SELECT 1 FROM moz_annos WHERE place_id = ?1)"},
    };
    bool referred = false;
    for (const Reference& reference : kKeeping) {
        if (!referred && db.HasColumns(reference.table, {reference.column})) {
            result = Exists(db, reference.query, id, referred);
            if (Failed(result)) {
                return result;
            }
        }
    }
    if (referred) {
        if (db.HasColumns("moz_places", {"visit_count"})) {
            result = Run(db, "UPDATE moz_places SET visit_count = 0 WHERE id = ?1", id);
        }
        if (!Failed(result) && db.HasColumns("moz_places", {"last_visit_date"})) {
            result = Run(db, "UPDATE moz_places SET last_visit_date = NULL WHERE id = ?1", id);
        }
        return result;
    }
    // Records derived from the page go with it.
    static const Reference kDerived[] = {
        {"moz_inputhistory", "place_id", "DELETE FROM moz_inputhistory WHERE place_id = ?1"},
        {"moz_places_metadata", "place_id", "DELETE FROM moz_places_metadata WHERE place_id = ?1"},
        {"moz_places_extra", "place_id", "DELETE FROM moz_places_extra WHERE place_id = ?1"},
    };
    for (const Reference& derived : kDerived) {
        if (db.HasColumns(derived.table, {derived.column})) {
            result = Run(db, derived.query, id);
            if (Failed(result)) {
                return result;
            }
        }
    }
    std::int64_t origin = 0;
    const bool origins =
        db.HasColumns("moz_places", {"origin_id"}) && db.HasColumns("moz_origins", {"id"});
    if (origins) {
        result =
            Run(db, "SELECT coalesce(origin_id, 0) FROM moz_places WHERE id = ?1", id, {}, &origin);
        if (Failed(result)) {
            return result;
        }
    }
    result = Run(db, "DELETE FROM moz_places WHERE id = ?1", id);
    if (Failed(result) || !origins || origin == 0) {
        return result;
    }
    // The page's site goes when no other page of it is left.
    return Run(db,
               "DELETE FROM moz_origins WHERE id = ?1 AND NOT EXISTS "
               "(SELECT 1 FROM moz_places WHERE origin_id = ?1)",
               origin);
}

// Deletes a page of a Chromium history: its visits with what hangs on them, the search terms
// and most-visited records of the page, then the page.
int DeleteChromiumPage(Database& db, std::int64_t id, bool& gone) {
    int result = Exists(db, "SELECT EXISTS (SELECT 1 FROM urls WHERE id = ?1)", id, gone);
    if (Failed(result) || !gone) {
        return Failed(result) ? result : SQLITE_DONE;
    }
    struct Dependent {
        const char* table;
        const char* column;
        const char* sql;
    };
    static const Dependent kDependents[] = {
        {"visit_source", "id",
         "DELETE FROM visit_source WHERE id IN (SELECT id FROM visits WHERE url = ?1)"},
        {"content_annotations", "visit_id",
         "DELETE FROM content_annotations WHERE visit_id IN "
         "(SELECT id FROM visits WHERE url = ?1)"},
        {"context_annotations", "visit_id",
         "DELETE FROM context_annotations WHERE visit_id IN "
         "(SELECT id FROM visits WHERE url = ?1)"},
        {"clusters_and_visits", "visit_id",
         "DELETE FROM clusters_and_visits WHERE visit_id IN "
         "(SELECT id FROM visits WHERE url = ?1)"},
        {"visits", "url", "DELETE FROM visits WHERE url = ?1"},
        {"keyword_search_terms", "url_id", "DELETE FROM keyword_search_terms WHERE url_id = ?1"},
        {"segment_usage", "segment_id",
         "DELETE FROM segment_usage WHERE segment_id IN "
         "(SELECT id FROM segments WHERE url_id = ?1)"},
        {"segments", "url_id", "DELETE FROM segments WHERE url_id = ?1"},
    };
    for (const Dependent& dependent : kDependents) {
        if (std::string_view(dependent.table) == "segment_usage" &&
            !db.HasColumns("segments", {"id", "url_id"})) {
            continue;
        }
        if (db.HasColumns(dependent.table, {dependent.column})) {
            result = Run(db, dependent.sql, id);
            if (Failed(result)) {
                return result;
            }
        }
    }
    return Run(db,
               "DELETE FROM urls WHERE id = ?1 AND NOT EXISTS "
               "(SELECT 1 FROM visits WHERE url = ?1)",
               id);
}

}  // namespace

// Deletes the entry's row (a page with what hangs on it); `gone` tells whether it was there.
int DeleteRow(Database& db, StoreKind kind, std::int64_t id, bool& gone) {
    int changes = 0;
    int result = SQLITE_MISUSE;
    switch (kind) {
        case StoreKind::FirefoxCookies:
            result = Run(db, "DELETE FROM moz_cookies WHERE id = ?1", id, {}, nullptr, &changes);
            gone = changes == 1;
            return result;
        case StoreKind::ChromiumCookies:
            result = Run(db, "DELETE FROM cookies WHERE rowid = ?1", id, {}, nullptr, &changes);
            gone = changes == 1;
            return result;
        case StoreKind::FirefoxPlaces:
            return DeleteFirefoxPage(db, id, gone);
        case StoreKind::ChromiumHistory:
            return DeleteChromiumPage(db, id, gone);
        default:
            return result;
    }
}

}  // namespace platform::browsercache
