/*
 * Builds browser profiles, cache entries and process states on the real file system for the
 * cleanup tests to work on. The profile makers create folders and small marker files, then run the
 * schema strings below through Sql; the cache writers assemble each file as a byte string and
 * store it with WriteBytes. Rows, ReadBytes and FileContents read the state back for comparison.
 * Two helpers fork children, one to hold a file lock and one to supply a process id that has
 * ended. Failed setup steps in the database, folder and lock helpers raise std::runtime_error.
 */
#include "BrowserProfiles.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixtures {

// mkdtemp replaces the six X characters in place, which is why it gets the writable buffer of the
// string; afterwards the string holds the name of the folder made.
TemporaryFolder::TemporaryFolder() {
    std::string pattern = (fs::temp_directory_path() / "cleanup-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = pattern;
}

TemporaryFolder::~TemporaryFolder() {
    // The overload taking an error code is used so that a failed removal does not throw out of the
    // destructor.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
}

// sqlite3_open creates a missing database file but not its folder, so the folder is made first.
// Statements run in order until one fails; those before it keep their effect unless the SQL opened
// a transaction.
void Sql(const fs::path& file, const std::string& sql) {
    fs::create_directories(file.parent_path());
    sqlite3* db = nullptr;
    if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) {
        // SQLite normally hands out a connection even when opening fails, and it has to be closed
        // then too.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    char* message = nullptr;
    const int result = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message);
    // Copied before sqlite3_free releases it. The pointer stays null when no error occurred, and a
    // std::string must not be built from null.
    const std::string text = message ? message : "";
    sqlite3_free(message);
    sqlite3_close(db);
    if (result != SQLITE_OK) {
        throw std::runtime_error(file.string() + ": " + text + " in " + sql);
    }
}

// Opens without the create flag, so a wrong path raises an error instead of producing an empty
// database. A row of 1, null and 'a' comes back as "1|NULL|a"; a null cell therefore looks the
// same as the text "NULL".
std::vector<std::string> Rows(const fs::path& file, const std::string& sql) {
    sqlite3* db = nullptr;
    std::vector<std::string> rows;
    // Read-write, so that closing removes the shared-memory files of a WAL database.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + file.string());
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the close.
        const std::string text = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(text);
    }
    while (sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            row += column ? "|" : "";
            const auto* text = sqlite3_column_text(statement, column);
            row += text ? reinterpret_cast<const char*>(text) : "NULL";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

namespace {

// WAL mode is stored in the database file, so later connections use it too. The unique constraint
// includes originAttributes: two cookies with the same name, host and path can coexist when that
// column differs.
constexpr const char* kFirefoxCookies = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '',
  name TEXT, value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER,
  creationTime INTEGER, isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0,
  sameSite INTEGER DEFAULT 0, rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0,
  CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));
)sql";

// The tables with a place_id column declare no foreign key to moz_places, so SQLite itself removes
// nothing from them when a page's row is deleted. A test that checks for leftovers has to query
// each of them.
constexpr const char* kFirefoxPlaces = R"sql(
PRAGMA journal_mode=WAL;
CREATE TABLE moz_origins (id INTEGER PRIMARY KEY, prefix TEXT NOT NULL, host TEXT NOT NULL,
  frecency INTEGER NOT NULL, UNIQUE (prefix, host));
CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR,
  rev_host LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL,
  typed INTEGER DEFAULT 0 NOT NULL, frecency INTEGER DEFAULT -1 NOT NULL, last_visit_date INTEGER,
  guid TEXT, foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL,
  description TEXT, preview_image_url TEXT, origin_id INTEGER REFERENCES moz_origins(id));
CREATE TABLE moz_historyvisits (id INTEGER PRIMARY KEY, from_visit INTEGER, place_id INTEGER,
  visit_date INTEGER, visit_type INTEGER, session INTEGER, source INTEGER DEFAULT 0 NOT NULL,
  triggeringPlaceId INTEGER);
CREATE TABLE moz_inputhistory (place_id INTEGER NOT NULL, input LONGVARCHAR NOT NULL,
  use_count INTEGER, PRIMARY KEY (place_id, input));
CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL,
  parent INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT,
  dateAdded INTEGER, lastModified INTEGER, guid TEXT);
CREATE TABLE moz_keywords (id INTEGER PRIMARY KEY AUTOINCREMENT, keyword TEXT UNIQUE,
  place_id INTEGER, post_data TEXT);
CREATE TABLE moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL);
CREATE TABLE moz_annos (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL,
  anno_attribute_id INTEGER, content LONGVARCHAR, flags INTEGER DEFAULT 0,
  expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0, dateAdded INTEGER DEFAULT 0,
  lastModified INTEGER DEFAULT 0);
CREATE TABLE moz_places_metadata (id INTEGER PRIMARY KEY, place_id INTEGER NOT NULL,
  referrer_place_id INTEGER, created_at INTEGER NOT NULL DEFAULT 0,
  updated_at INTEGER NOT NULL DEFAULT 0, total_view_time INTEGER NOT NULL DEFAULT 0);
CREATE INDEX moz_historyvisits_placedateindex ON moz_historyvisits (place_id, visit_date);
)sql";

// No column of the cookies table has a default and all are NOT NULL, so an INSERT must give a
// value for each one. No journal mode is set here, unlike in the Firefox schemas.
constexpr const char* kChromiumCookies = R"sql(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
INSERT INTO meta VALUES ('version', '21');
CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL,
  top_frame_site_key TEXT NOT NULL, name TEXT NOT NULL, value TEXT NOT NULL,
  encrypted_value BLOB NOT NULL, path TEXT NOT NULL, expires_utc INTEGER NOT NULL,
  is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL, last_access_utc INTEGER NOT NULL,
  has_expires INTEGER NOT NULL, is_persistent INTEGER NOT NULL, priority INTEGER NOT NULL,
  samesite INTEGER NOT NULL, source_scheme INTEGER NOT NULL, source_port INTEGER NOT NULL,
  last_update_utc INTEGER NOT NULL);
CREATE UNIQUE INDEX cookies_unique_index ON cookies(host_key, top_frame_site_key, name, path,
  source_scheme, source_port);
)sql";

// The url column of visits is an integer, while that of urls holds the address text. AUTOINCREMENT
// keeps SQLite from giving a deleted row's id to a later row in urls and visits.
constexpr const char* kChromiumHistory = R"sql(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
INSERT INTO meta VALUES ('version', '66');
CREATE TABLE urls(id INTEGER PRIMARY KEY AUTOINCREMENT, url LONGVARCHAR, title LONGVARCHAR,
  visit_count INTEGER DEFAULT 0 NOT NULL, typed_count INTEGER DEFAULT 0 NOT NULL,
  last_visit_time INTEGER NOT NULL, hidden INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE visits(id INTEGER PRIMARY KEY AUTOINCREMENT, url INTEGER NOT NULL,
  visit_time INTEGER NOT NULL, from_visit INTEGER, transition INTEGER DEFAULT 0 NOT NULL,
  segment_id INTEGER, visit_duration INTEGER DEFAULT 0 NOT NULL,
  incremented_omnibox_typed_score BOOLEAN DEFAULT FALSE NOT NULL);
CREATE TABLE visit_source(id INTEGER PRIMARY KEY, source INTEGER NOT NULL);
CREATE TABLE keyword_search_terms (keyword_id INTEGER NOT NULL, url_id INTEGER NOT NULL,
  term LONGVARCHAR NOT NULL, normalized_term LONGVARCHAR NOT NULL);
CREATE TABLE segments (id INTEGER PRIMARY KEY, name VARCHAR, url_id INTEGER NON NULL);
CREATE TABLE segment_usage (id INTEGER PRIMARY KEY, segment_id INTEGER NOT NULL,
  time_slot INTEGER NOT NULL, visit_count INTEGER DEFAULT 0 NOT NULL);
CREATE TABLE downloads (id INTEGER PRIMARY KEY, guid VARCHAR NOT NULL, current_path LONGVARCHAR
  NOT NULL, target_path LONGVARCHAR NOT NULL, tab_url VARCHAR NOT NULL);
CREATE INDEX visits_url_index ON visits (url);
)sql";

void AppendText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement and a
    // read that follows sees the text.
    std::ofstream(file, std::ios::app | std::ios::binary) << text;
}

// Highest byte first, whatever the machine's own byte order: 0x12345678 is appended as 12 34 56
// 78.
void PutBigEndian(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

// Lowest byte first: the value 5 in 4 bytes is appended as 05 00 00 00. `bytes` must not exceed 8,
// since shifting a 64-bit value by 64 is undefined.
void PutLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>(value >> (8 * i));
    }
}

}  // namespace

// Can be called repeatedly for one home with different folder names; each call adds a section to
// the same profiles.ini. A second call with the same folder name throws, because the tables
// already exist.
fs::path MakeFirefoxProfile(const fs::path& home, const std::string& name,
                            const std::string& folderName) {
    const fs::path root = home / ".mozilla" / "firefox";
    const fs::path profile = root / folderName;
    fs::create_directories(profile);
    std::size_t count = 0;
    if (fs::exists(root / "profiles.ini")) {
        std::istringstream text(ReadBytes(root / "profiles.ini"));
        for (std::string line; std::getline(text, line);) {
            // Counting the sections present gives the next free number, as they are numbered from
            // 0: with [Profile0] and [Profile1] in the file the new one is [Profile2]. [General]
            // does not match.
            count += line.starts_with("[Profile") ? 1 : 0;
        }
    } else {
        AppendText(root / "profiles.ini", "[General]\nStartWithLastProfile=1\nVersion=2\n\n");
    }
    // Path holds the bare folder name, relative to the folder of profiles.ini, which is what
    // IsRelative=1 declares.
    AppendText(root / "profiles.ini", "[Profile" + std::to_string(count) + "]\nName=" + name +
                                          "\nIsRelative=1\nPath=" + folderName + "\n\n");
    Sql(profile / "cookies.sqlite", kFirefoxCookies);
    Sql(profile / "places.sqlite", kFirefoxPlaces);
    return profile;
}

fs::path MakeChromiumProfile(const fs::path& home, const std::string& browserFolder,
                             const std::string& profileName, bool networkCookies) {
    const fs::path profile = home / ".config" / browserFolder / profileName;
    fs::create_directories(profile);
    WriteBytes(profile / "Preferences", "{}");
    // Shared by the profiles of one browser folder; a further profile rewrites it with the same
    // content.
    WriteBytes(home / ".config" / browserFolder / "Local State", "{}");
    Sql(networkCookies ? profile / "Network" / "Cookies" : profile / "Cookies", kChromiumCookies);
    Sql(profile / "History", kChromiumHistory);
    return profile;
}

// The file is laid out as the body, a hash, the chunk hashes, eight 32-bit fields, the key with a
// closing zero byte, the metadata elements and finally the offset where the metadata starts. A
// reader begins with the last four bytes, so nothing may be appended after them.
void WriteFirefoxCacheEntry(const fs::path& entries, const std::string& name,
                            const std::string& key, const std::string& body) {
    std::string file = body;
    // Taken before anything is added to the body, so it equals the body's length: 11 for the
    // default "cached data".
    const auto metadataOffset = static_cast<std::uint32_t>(file.size());
    PutBigEndian(file, 0x12345678);  // hash of the metadata
    // Rounds up to whole chunks of 256 KiB: 0 bytes give 0 chunks, 11 bytes give 1, and 262145
    // bytes give 2. The offset of the fields after the hashes depends on this count.
    const std::size_t chunks = (body.size() + 256 * 1024 - 1) / (256 * 1024);
    file.append(chunks * 2, '\x11');  // one 16-bit hash per chunk
    PutBigEndian(file, 3);            // version
    PutBigEndian(file, 1);            // fetch count
    PutBigEndian(file, 1700000000);   // last fetched
    PutBigEndian(file, 1700000000);   // last modified
    PutBigEndian(file, 100);          // frecency
    PutBigEndian(file, 0xffffffff);   // expiration
    PutBigEndian(file, static_cast<std::uint32_t>(key.size()));
    PutBigEndian(file, 0);  // flags
    file += key;
    file += '\0';
    // The length is given because the literal contains zero bytes; without it the string would end
    // after "request-method". The 19 bytes are 14 and 3 characters plus a zero byte after each.
    file += std::string("request-method\0GET\0", 19);
    PutBigEndian(file, metadataOffset);
    fs::create_directories(entries);
    WriteBytes(entries / name, file);
}

// The header takes 8 + 4 + 4 + 4 + 4 = 24 bytes, with the key's length at offset 12, and the key
// follows at offset 24 without a terminator. The length field must match the key, as nothing else
// marks where it ends.
void WriteChromiumCacheEntry(const fs::path& folder, const std::string& hash,
                             const std::string& key) {
    std::string file;
    PutLittleEndian(file, 0xfcfb6d1ba7725c30ULL, 8);
    PutLittleEndian(file, 5, 4);
    PutLittleEndian(file, key.size(), 4);
    PutLittleEndian(file, 0xabcdef01, 4);
    PutLittleEndian(file, 0, 4);
    file += key;
    file += "HTTP/1.1 200 OK";
    fs::create_directories(folder);
    WriteBytes(folder / (hash + "_0"), file);
    WriteBytes(folder / (hash + "_1"), "body of the entry");
}

std::map<std::string, std::string> FileContents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (auto it = fs::recursive_directory_iterator(folder);
         it != fs::recursive_directory_iterator(); ++it) {
        // Tested first because is_regular_file follows links: a link to a file would otherwise be
        // recorded with its target's bytes. Recording the target path also covers links that point
        // to nothing. Folders are not recorded, so an added empty folder does not show.
        if (it->is_symlink()) {
            contents[it->path().string()] = "link to " + fs::read_symlink(it->path()).string();
        } else if (it->is_regular_file()) {
            contents[it->path().string()] = ReadBytes(it->path());
        }
    }
    return contents;
}

// A file that cannot be opened gives an empty string, the same result as an empty file.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces the whole content of an existing file and makes the parent folders when missing.
void WriteBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// The lock is taken in a child because fcntl locks belong to a process and never conflict with
// that process's own requests. The child reports through `ready` and then waits on `release`, so
// the constructor returns only once the lock is held.
RunningFirefox::RunningFirefox(const fs::path& profile) {
    int ready[2];
    int release[2];
    if (::pipe(ready) != 0 || ::pipe(release) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Built before the fork, so the child need not allocate memory, which is unreliable after
    // forking a process with several threads.
    const std::string lockPath = (profile / ".parentlock").string();
    m_child = ::fork();
    // The child closes the ends it does not use. Keeping its own copy of the write end of
    // `release` would stop its read from ever seeing the end of the pipe.
    if (m_child == 0) {
        ::close(ready[0]);
        ::close(release[1]);
        const int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT, 0644);
        // The braces zero l_start and l_len; a length of 0 makes the lock cover the file from its
        // start to its end, however long it grows.
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // F_SETLK fails at once when another process holds a conflicting lock, so the child
        // answers 'n' instead of blocking.
        const char answer = (fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0) ? 'y' : 'n';
        (void)!::write(ready[1], &answer, 1);
        // The read blocks with the lock held and returns when the pipe's write end is closed. The
        // child then leaves by _exit, which skips the exit handlers and stream buffers copied from
        // the parent.
        char ignored;
        (void)!::read(release[0], &ignored, 1);  // until the parent closes its end
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    m_release = release[1];
    // Stays 'n' when the child ends without answering: the parent has closed its write end, so the
    // read returns with no data.
    char answer = 'n';
    (void)!::read(ready[0], &answer, 1);
    ::close(ready[0]);
    if (answer != 'y') {
        throw std::runtime_error("the child could not take the lock");
    }
}

// The pipe has to be closed before waiting, because the child ends only after that; in the other
// order both would wait forever. Once waitpid returns, the child is gone and its lock with it.
RunningFirefox::~RunningFirefox() {
    ::close(m_release);
    int status = 0;
    ::waitpid(m_child, &status, 0);
}

std::string HostName() {
    // Zeroed and passed as one byte shorter, so the name is terminated even if gethostname cuts it
    // off without a final zero.
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// The wait matters: an ended child that has not been reaped keeps its process id, and a check such
// as kill with signal 0 would still find it.
pid_t EndedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}  // namespace fixtures
