// One pass of the URL cache over its stores (BrowserPass.h).
#include "platform/posix/BrowserPass.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/posix/BrowserCacheKeys.h"
#include "platform/posix/BrowserRowDeletion.h"

namespace platform::browsercache {

namespace {

// The tables and columns each database must have before we read or change it.
struct Layout {
    const char* table;
    std::vector<const char*> columns;
};

std::vector<Layout> RequiredLayout(StoreKind kind) {
    switch (kind) {
        case StoreKind::FirefoxCookies:
            return {{"moz_cookies", {"id", "host", "path"}}};
        case StoreKind::FirefoxPlaces:
            return {{"moz_places", {"id", "url"}}, {"moz_historyvisits", {"id", "place_id"}}};
        case StoreKind::ChromiumCookies:
            return {{"cookies", {"host_key", "path"}}};
        case StoreKind::ChromiumHistory:
            return {{"urls", {"id", "url"}}, {"visits", {"id", "url"}}};
        default:
            return {};
    }
}

std::string DescribeLayout(StoreKind kind) {
    std::string text;
    for (const Layout& layout : RequiredLayout(kind)) {
        text += text.empty() ? "" : " and ";
        text += "a table ";
        text += layout.table;
        text += " with the columns ";
        std::string columns;
        for (const char* column : layout.columns) {
            columns += columns.empty() ? "" : ", ";
            columns += column;
        }
        text += columns;
    }
    return text;
}

// The steps of a pass, telling what they skip in the log.
class Steps {
  public:
    explicit Steps(PassLog& log) : log(log) {}

    // Opens a database of the pass after checking, again, that nothing on its way is a link and
    // that it has one name; its journal files must not be links either. Returns the reason on
    // failure.
    static std::optional<std::string> OpenStore(const Store& store, Database& db) {
        const fs::path file = store.root / store.relative;
        switch (CheckFileBelow(store.root, store.relative)) {
            case FileCheck::Regular:
                break;
            case FileCheck::Linked:
                return "it has more than one name (a hard link)";
            default:
                return "it is no longer a plain file inside its profile folder";
        }
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            struct stat facts {};
            const fs::path companion = fs::path(file.string() + suffix);
            if (::lstat(companion.c_str(), &facts) == 0 &&
                (!S_ISREG(facts.st_mode) || facts.st_nlink > 1)) {
                return "its companion file " + companion.filename().string() +
                       " is not a plain file with one name";
            }
        }
        if (db.Open(file, true) != SQLITE_OK) {
            return db.Message();
        }
        return std::nullopt;
    }

    static std::string SkipNotice(const Store& store, const std::string& reason) {
        return "The database " + (store.root / store.relative).string() +
               " was skipped and left unchanged: " + reason + ".";
    }

    // Why the database cannot be used as it is: damaged, locked or of an unknown layout.
    static std::optional<std::string> CheckLayout(const Store& store, Database& db) {
        Statement probe(db.Get(), "SELECT count(*) FROM sqlite_schema");
        const int result = probe.Step();
        if (result != SQLITE_ROW) {
            return ErrorReason(db, result);
        }
        for (const Layout& layout : RequiredLayout(store.kind)) {
            const std::set<std::string> columns = db.Columns(layout.table);
            for (const char* column : layout.columns) {
                if (!columns.contains(column)) {
                    return "its layout is not one this program knows (it needs " +
                           DescribeLayout(store.kind) + ")";
                }
            }
        }
        return std::nullopt;
    }

    static std::string ErrorReason(Database& db, int result) {
        int primary = result & 0xff;
        if (primary == SQLITE_ERROR && db.Get() != nullptr) {
            primary = sqlite3_errcode(db.Get()) & 0xff;  // a statement that could not be prepared
        }
        if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED) {
            return "it is locked by another program";
        }
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) {
            return "it is damaged (" + db.Message() + ")";
        }
        return db.Message();
    }

    static const char* RowsQuery(StoreKind kind) {
        switch (kind) {
            case StoreKind::FirefoxCookies:
                return "SELECT id, host, path FROM moz_cookies ORDER BY id";
            case StoreKind::ChromiumCookies:
                return "SELECT rowid, host_key, path FROM cookies ORDER BY rowid";
            case StoreKind::FirefoxPlaces:
                return "SELECT p.id, p.url FROM moz_places p WHERE EXISTS "
                       "(SELECT 1 FROM moz_historyvisits v WHERE v.place_id = p.id) ORDER BY p.id";
            case StoreKind::ChromiumHistory:
                return "SELECT u.id, u.url FROM urls u WHERE EXISTS "
                       "(SELECT 1 FROM visits v WHERE v.url = u.id) ORDER BY u.id";
            default:
                return nullptr;
        }
    }

    // Opens the database and takes its write lock, checks it and starts reading its rows.
    bool OpenDatabase(Pass& pass, std::size_t index) {
        const Store& store = pass.stores[index];
        auto db = std::make_unique<Database>();
        if (const std::optional<std::string> reason = OpenStore(store, *db)) {
            Notice(SkipNotice(store, *reason));
            return false;
        }
        // Room for the pages a large history changes, so the transaction does not spill (and
        // sync its journal) before it commits.
        db->Execute("PRAGMA cache_size = -65536");
        const int result = db->Execute("BEGIN IMMEDIATE");
        if (result != SQLITE_OK) {
            Notice(SkipNotice(store, ErrorReason(*db, result)));
            return false;
        }
        std::optional<std::string> problem;
        {
            Statement check(db->Get(), "PRAGMA quick_check");
            const int checked = check.Step();
            if (checked != SQLITE_ROW) {
                problem = ErrorReason(*db, checked);
            } else if (check.Text(0) != "ok") {
                problem = "it is damaged (" + check.Text(0) + ")";
            }
        }
        if (!problem) {
            problem = CheckLayout(store, *db);
        }
        if (problem) {
            db->Execute("ROLLBACK");
            Notice(SkipNotice(store, *problem));
            return false;
        }
        pass.rows = std::make_unique<Statement>(db->Get(), RowsQuery(store.kind));
        pass.db = std::move(db);
        return true;
    }

    bool OpenCache(Pass& pass, std::size_t index) {
        const Store& store = pass.stores[index];
        Descriptor root(::open(store.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.Valid()) {
            return false;
        }
        pass.folder = OpenFolderBelow(root.Get(), store.relative);
        if (!pass.folder.Valid()) {
            return false;
        }
        pass.names = FolderNames(pass.folder.Get());
        pass.nextName = 0;
        return true;
    }

    // Opens the next store of the pass that can be opened; false when none is left.
    bool OpenNextStore(Pass& pass) {
        while (pass.nextStore < pass.stores.size()) {
            const std::size_t index = pass.nextStore++;
            pass.deletedHere = 0;
            pass.filesKept = 0;
            pass.firstError = 0;
            const bool opened = IsDatabase(pass.stores[index].kind) ? OpenDatabase(pass, index)
                                                                    : OpenCache(pass, index);
            if (opened) {
                pass.open = index;
                return true;
            }
        }
        return false;
    }

    // ---- reading ------------------------------------------------------------------------------

    // The next row of the open database as an entry; false at its end or on an error (told).
    bool NextRow(Pass& pass, Item& item) {
        const Store& store = pass.stores[*pass.open];
        const bool cookies =
            store.kind == StoreKind::FirefoxCookies || store.kind == StoreKind::ChromiumCookies;
        int result = SQLITE_ERROR;
        while ((result = pass.rows->Step()) == SQLITE_ROW) {
            item = Item{};
            item.store = *pass.open;
            item.id = pass.rows->Int(0);
            if (cookies) {
                // A host or path that is NULL or a BLOB reads as its bytes: the row is listed
                // and deleted by its row id like any other.
                item.url = "Cookie:" + pass.rows->Text(1) + pass.rows->Text(2);
                item.flags = kCookieFlags;
            } else {
                item.url = "Visited: " + pass.rows->Text(1);
                item.flags = kHistoryFlags;
            }
            if (item.url.starts_with(pass.prefix)) {
                return true;
            }
        }
        if (result != SQLITE_DONE) {
            FailDatabase(pass, ErrorReason(*pass.db, result));
        }
        return false;
    }

    // The next entry file of the open cache folder; false at its end.
    bool NextCacheEntry(Pass& pass, Item& item) {
        const Store& store = pass.stores[*pass.open];
        while (pass.nextName < pass.names.size()) {
            const std::string& name = pass.names[pass.nextName++];
            item = Item{};
            item.store = *pass.open;
            item.flags = kCacheFlags;
            if (store.kind == StoreKind::FirefoxCache) {
                const std::optional<std::string> key =
                    FirefoxEntryKey(pass.folder.Get(), name.c_str());
                if (!key) {
                    continue;
                }
                item.url = browsercache::UrlFromFirefoxKey(*key);
                item.file = name;
            } else {
                if (!IsChromiumEntryName(name)) {
                    continue;
                }
                const std::optional<std::string> key =
                    ChromiumEntryKey(pass.folder.Get(), name.c_str());
                if (!key) {
                    continue;
                }
                item.url = browsercache::UrlFromChromiumKey(*key);
                item.file = name.substr(0, 16);
            }
            if (!item.url.empty() && item.url.starts_with(pass.prefix)) {
                return true;
            }
        }
        return false;
    }

    // The next entry of the pass, opening and leaving its stores on the way; false at its end.
    bool Next(Pass& pass) {
        pass.haveCurrent = false;
        while (true) {
            if (!pass.open && !OpenNextStore(pass)) {
                return false;
            }
            const bool found = IsDatabase(pass.stores[*pass.open].kind)
                                   ? pass.rows && NextRow(pass, pass.current)
                                   : NextCacheEntry(pass, pass.current);
            if (found) {
                pass.haveCurrent = true;
                return true;
            }
            LeaveStore(pass);
        }
    }

    // ---- deleting -----------------------------------------------------------------------------

    // Gives up the open database's changes: its deletions so far are undone and told.
    void FailDatabase(Pass& pass, const std::string& reason) {
        const Store& store = pass.stores[*pass.open];
        pass.rows.reset();
        pass.db->Execute("ROLLBACK");
        std::string text = SkipNotice(store, reason);
        if (pass.deletedHere > 0) {
            text += " The " + std::to_string(pass.deletedHere) +
                    " entries deleted from it before were put back.";
            log.undone += pass.deletedHere;
            pass.deletedHere = 0;
        }
        Notice(text);
        pass.db.reset();  // the rest of the store is neither read nor changed
    }

    // Deletes the entry the pass handed out last; whether it is gone (or will be when its store
    // is committed).
    bool DeleteCurrent(Pass& pass) {
        Item& item = pass.current;
        if (!pass.haveCurrent || item.deleted || !pass.open) {
            return false;
        }
        const Store& store = pass.stores[*pass.open];
        if (!IsDatabase(store.kind)) {
            const std::string file =
                store.kind == StoreKind::FirefoxCache ? item.file : item.file + "_0";
            if (::unlinkat(pass.folder.Get(), file.c_str(), 0) != 0) {
                ++pass.filesKept;
                pass.firstError = pass.firstError ? pass.firstError : errno;
                return false;
            }
            if (store.kind == StoreKind::ChromiumCache) {
                ::unlinkat(pass.folder.Get(), (item.file + "_1").c_str(), 0);
                ::unlinkat(pass.folder.Get(), (item.file + "_s").c_str(), 0);
            }
            item.deleted = true;
            return true;
        }
        if (!pass.db) {
            return false;  // the store failed and was given up
        }
        bool gone = false;
        const int result = DeleteRow(*pass.db, store.kind, item.id, gone);
        if (Failed(result)) {
            FailDatabase(pass, ErrorReason(*pass.db, result));
            return false;
        }
        if (gone) {
            item.deleted = true;
            ++pass.deletedHere;
        }
        return gone;
    }

    // Leaves the open store: a database's deletions are committed (unless its browser started
    // meanwhile), a cache folder's kept files are told.
    void LeaveStore(Pass& pass) {
        if (!pass.open) {
            return;
        }
        const Store& store = pass.stores[*pass.open];
        if (pass.db) {
            pass.rows.reset();  // no statement runs while the transaction ends
            const Profile& profile = pass.profiles[store.profile];
            if (pass.deletedHere == 0) {
                pass.db->Execute("ROLLBACK");
            } else if (IsRunning(profile)) {
                if (pass.toldRunning.insert(store.profile).second) {
                    Notice(RunningNotice(profile));
                }
                FailDatabase(pass, "its browser started while it was being cleaned");
            } else if (const int result = pass.db->Execute("COMMIT"); result != SQLITE_OK) {
                FailDatabase(pass, ErrorReason(*pass.db, result));
            }
        }
        if (pass.filesKept > 0) {
            Notice(std::to_string(pass.filesKept) + " cached " +
                   (pass.filesKept == 1 ? "entry" : "entries") + " in " +
                   (store.root / store.relative).string() + " could not be removed (" +
                   std::strerror(pass.firstError) + ").");
        }
        pass.db.reset();
        pass.rows.reset();
        pass.folder = Descriptor();
        pass.names.clear();
        pass.open.reset();
        pass.haveCurrent = false;
        pass.deletedHere = 0;
        pass.filesKept = 0;
    }

  private:
    void Notice(std::string text) { log.Notice(std::move(text)); }

    PassLog& log;
};

}  // namespace

std::unique_ptr<Pass> BeginPass(Discovery found, std::string_view prefix) {
    auto pass = std::make_unique<Pass>();
    pass->prefix = prefix;
    pass->profiles = std::move(found.profiles);
    pass->stores = std::move(found.stores);
    return pass;
}

bool NextEntry(Pass& pass, PassLog& log) {
    return Steps(log).Next(pass);
}

bool DeleteCurrent(Pass& pass, PassLog& log) {
    return Steps(log).DeleteCurrent(pass);
}

void LeaveStore(Pass& pass, PassLog& log) {
    Steps(log).LeaveStore(pass);
}

}  // namespace platform::browsercache
