#include "platform/posix/BrowserUrlCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "platform/Host.h"
#include "platform/posix/HomeFolder.h"

namespace platform {

namespace fs = std::filesystem;

// ---- keys of cache entries --------------------------------------------------------------------

namespace browsercache {

std::string UrlFromFirefoxKey(std::string_view key) {
    // Tags, each a letter with a value up to a "," (",," stands for a comma in the value), then
    // ":" and the URL, which runs to the end.
    std::size_t pos = 0;
    while (pos < key.size()) {
        if (key[pos] == ':') {
            return std::string(key.substr(pos + 1));
        }
        std::size_t comma = pos + 1;
        while (true) {
            comma = key.find(',', comma);
            if (comma == std::string_view::npos) {
                return {};
            }
            if (comma + 1 < key.size() && key[comma + 1] == ',') {
                comma += 2;
                continue;
            }
            break;
        }
        pos = comma + 1;
    }
    return {};
}

std::string UrlFromChromiumKey(std::string_view key) {
    // The isolation key comes first, the URL last, separated by blanks; a bare key may still carry
    // the "<upload id>/<flags>/" prefix.
    if (const std::size_t blank = key.rfind(' '); blank != std::string_view::npos) {
        key.remove_prefix(blank + 1);
    }
    while (!key.empty()) {
        std::size_t digits = 0;
        while (digits < key.size() && key[digits] >= '0' && key[digits] <= '9') {
            ++digits;
        }
        if (digits == 0 || digits >= key.size() || key[digits] != '/') {
            break;
        }
        key.remove_prefix(digits + 1);
    }
    return std::string(key);
}

}  // namespace browsercache

namespace {

// ---- small POSIX helpers ----------------------------------------------------------------------

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    int Get() const { return m_fd; }
    bool Valid() const { return m_fd >= 0; }
    // Hands the descriptor over to a new owner.
    int Release() { return std::exchange(m_fd, -1); }

  private:
    int m_fd;
};

// The folder `path` as a real folder with every symbolic link on the way resolved; nullopt when
// it does not exist or is no folder.
std::optional<fs::path> RealFolder(const fs::path& path) {
    std::error_code error;
    fs::path real = fs::canonical(path, error);
    if (error || !fs::is_directory(real, error)) {
        return std::nullopt;
    }
    return real;
}

// Whether the real path `path` is `folder` or lies below it.
bool IsInside(const fs::path& path, const fs::path& folder) {
    const std::string text = path.string();
    const std::string base = folder.string();
    return text == base || base == "/" ||
           (text.size() > base.size() && text.starts_with(base) && text[base.size()] == '/');
}

// Opens the folder `relative` (parts separated by "/") below the open folder `root` without
// following any symbolic link on the way.
Descriptor OpenFolderBelow(int root, const fs::path& relative) {
    Descriptor current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (const fs::path& part : relative) {
        if (!current.Valid()) {
            break;
        }
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            return Descriptor();
        }
        current = Descriptor(
            ::openat(current.Get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return current;
}

// Whether every part of `relative` below `root` exists and none is a symbolic link; the last
// part must be a regular file with one name (Linked: a file with more names, whose other names
// may lie outside the profile and must not change with it).
enum class FileCheck { Missing, Link, Regular, Linked, Other };
FileCheck CheckFileBelow(const fs::path& root, const fs::path& relative) {
    fs::path current = root;
    for (auto part = relative.begin(); part != relative.end(); ++part) {
        if (*part == "..") {
            return FileCheck::Other;
        }
        current /= *part;
        struct stat facts {};
        if (::lstat(current.c_str(), &facts) != 0) {
            return FileCheck::Missing;
        }
        if (S_ISLNK(facts.st_mode)) {
            return FileCheck::Link;
        }
        const bool last = std::next(part) == relative.end();
        if (last) {
            if (!S_ISREG(facts.st_mode)) {
                return FileCheck::Other;
            }
            return facts.st_nlink > 1 ? FileCheck::Linked : FileCheck::Regular;
        }
        if (!S_ISDIR(facts.st_mode)) {
            return FileCheck::Other;
        }
    }
    return FileCheck::Other;
}

bool ProcessIsAlive(long pid) {
    if (pid <= 0) {
        return false;
    }
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

std::optional<std::string> ReadLink(const fs::path& path) {
    char buffer[4096];
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer);
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer) {
        return std::nullopt;
    }
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::optional<long> ParsePid(std::string_view text) {
    if (text.empty() || text.size() > 10) {
        return std::nullopt;
    }
    long pid = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        pid = pid * 10 + (c - '0');
    }
    return pid;
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) {
        return {};
    }
    return name;
}

// Firefox holds a write lock on ".parentlock" while it runs and keeps the symbolic link "lock"
// naming "<address>:+<pid>".
bool FirefoxIsRunning(const fs::path& profile) {
    Descriptor lockFile(
        ::open((profile / ".parentlock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (lockFile.Valid()) {
        struct flock question {};
        question.l_type = F_WRLCK;
        question.l_whence = SEEK_SET;
        if (::fcntl(lockFile.Get(), F_GETLK, &question) == 0 && question.l_type != F_UNLCK) {
            return true;
        }
    }
    if (const std::optional<std::string> target = ReadLink(profile / "lock")) {
        const std::size_t plus = target->rfind(":+");
        if (plus != std::string::npos) {
            const std::optional<long> pid = ParsePid(std::string_view(*target).substr(plus + 2));
            return pid && ProcessIsAlive(*pid);
        }
    }
    return false;
}

// Chromium keeps the symbolic link "SingletonLock" naming "<host name>-<pid>" in its user-data
// folder while it runs. A lock of another computer counts as running: that browser may be using
// the folder over the network.
bool ChromiumIsRunning(const fs::path& userData) {
    const std::optional<std::string> target = ReadLink(userData / "SingletonLock");
    if (!target) {
        return false;
    }
    const std::size_t dash = target->rfind('-');
    if (dash == std::string::npos) {
        return true;
    }
    const std::optional<long> pid = ParsePid(std::string_view(*target).substr(dash + 1));
    if (!pid) {
        return true;
    }
    if (target->substr(0, dash) != HostName()) {
        return true;
    }
    return ProcessIsAlive(*pid);
}

// ---- SQLite -----------------------------------------------------------------------------------

class Statement {
  public:
    Statement(sqlite3* db, const char* sql) {
        if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
            m_statement = nullptr;
        }
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_statement); }
    bool Valid() const { return m_statement != nullptr; }
    int ParameterCount() const { return sqlite3_bind_parameter_count(m_statement); }
    void Bind(int index, std::int64_t value) { sqlite3_bind_int64(m_statement, index, value); }
    void Bind(int index, const std::string& value) {
        sqlite3_bind_text(m_statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_statement ? sqlite3_step(m_statement) : SQLITE_ERROR; }
    void Reset() {
        if (m_statement) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    std::int64_t Int(int column) const { return sqlite3_column_int64(m_statement, column); }
    std::string Text(int column) const {
        const auto* text = sqlite3_column_text(m_statement, column);
        const int size = sqlite3_column_bytes(m_statement, column);
        return text ? std::string(reinterpret_cast<const char*>(text),
                                  static_cast<std::size_t>(size))
                    : std::string();
    }
    bool IsNull(int column) const {
        return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
    }

  private:
    sqlite3_stmt* m_statement = nullptr;
};

class Database {
  public:
    Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    ~Database() {
        m_prepared.clear();  // every statement is finalized before the connection closes
        sqlite3_close_v2(m_db);
    }

    // Opens an existing database without creating anything and without following a symbolic
    // link at its last part; the callers check the parts above.
    int Open(const fs::path& path, bool writable) {
        const int flags = (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) |
                          SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_PRIVATECACHE | SQLITE_OPEN_NOMUTEX;
        const int result = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
        if (result == SQLITE_OK) {
            sqlite3_busy_timeout(m_db, 3000);
            sqlite3_extended_result_codes(m_db, 1);
            // The host's events go on while a long step runs (the check of a large history): the
            // main window stays painted. The hook must not use this connection, and does not.
            sqlite3_progress_handler(
                m_db, 100000,
                [](void*) {
                    DoEvents();
                    return 0;
                },
                nullptr);
        }
        return result;
    }
    sqlite3* Get() const { return m_db; }
    std::string Message() const { return m_db ? sqlite3_errmsg(m_db) : "out of memory"; }
    int Execute(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr); }

    // The columns of `table`; empty when there is no such table. Remembered for the life of
    // the connection, which changes no layout.
    const std::set<std::string>& Columns(const std::string& table) {
        const auto known = m_columns.find(table);
        if (known != m_columns.end()) {
            return known->second;
        }
        std::set<std::string> columns;
        Statement query(m_db, "SELECT name FROM pragma_table_info(?1)");
        query.Bind(1, table);
        while (query.Step() == SQLITE_ROW) {
            columns.insert(query.Text(0));
        }
        return m_columns.emplace(table, std::move(columns)).first->second;
    }
    bool HasColumns(const std::string& table, std::initializer_list<const char*> names) {
        const std::set<std::string>& columns = Columns(table);
        return std::all_of(names.begin(), names.end(),
                           [&](const char* name) { return columns.contains(name); });
    }

    // One of our constant statements, prepared once per connection and reset for reuse.
    Statement& Prepared(const char* sql) {
        std::unique_ptr<Statement>& statement = m_prepared[sql];
        if (!statement) {
            statement = std::make_unique<Statement>(m_db, sql);
        }
        statement->Reset();
        return *statement;
    }

  private:
    sqlite3* m_db = nullptr;
    std::map<std::string, std::set<std::string>> m_columns;
    std::map<const char*, std::unique_ptr<Statement>> m_prepared;
};

// ---- what a snapshot holds --------------------------------------------------------------------

enum class StoreKind {
    FirefoxCookies,
    FirefoxPlaces,
    ChromiumCookies,
    ChromiumHistory,
    FirefoxCache,
    ChromiumCache
};

struct Profile {
    std::string browser;  // "Firefox", "Google Chrome" ...
    std::string name;     // the profile's name as the browser shows it, or its folder's name
    fs::path folder;      // the profile folder, symbolic links above it resolved
    bool firefox = false;
    fs::path lockFolder;  // where the browser's running lock lives
};

struct Store {
    StoreKind kind;
    std::size_t profile;  // index into the snapshot's profiles
    fs::path root;        // the folder nothing below which is followed through a link
    fs::path relative;    // the database file, or the cache folder, below root
};

// An entry of the cache as a pass hands it out.
struct Item {
    std::size_t store = 0;
    std::string url;
    std::uint32_t flags = 0;
    std::int64_t id = 0;  // row id of a cookie, id of a page
    std::string file;     // cache: the entry's file name (Chromium: its hash, without "_0")
    bool deleted = false;
};

constexpr std::uint32_t kCookieFlags = NORMAL_CACHE_ENTRY | COOKIE_CACHE_ENTRY;
constexpr std::uint32_t kHistoryFlags = NORMAL_CACHE_ENTRY | URLHISTORY_CACHE_ENTRY;
constexpr std::uint32_t kCacheFlags = NORMAL_CACHE_ENTRY;

bool IsDatabase(StoreKind kind) {
    return kind != StoreKind::FirefoxCache && kind != StoreKind::ChromiumCache;
}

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

// A cache entry file opened below its folder without following a link; its size in `size`.
Descriptor OpenEntryFile(int folder, const char* name, std::uint64_t& size) {
    Descriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat facts {};
    if (!fd.Valid() || ::fstat(fd.Get(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
        return Descriptor();
    }
    size = static_cast<std::uint64_t>(facts.st_size);
    return fd;
}

// `length` bytes of the open file from `offset`; nullopt when they are not all there.
std::optional<std::string> ReadAt(int fd, std::uint64_t offset, std::uint64_t length) {
    std::string data(static_cast<std::size_t>(length), '\0');
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t count =
            ::pread(fd, data.data() + done, data.size() - done, static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return std::nullopt;
        }
        done += static_cast<std::size_t>(count);
    }
    return data;
}

std::uint32_t BigEndian32(const std::string& data, std::size_t at) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(data[at + 3]));
}

std::uint64_t LittleEndian(const std::string& data, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | static_cast<unsigned char>(data[at + static_cast<std::size_t>(i)]);
    }
    return value;
}

// Metadata and keys larger than this are not the browsers' and are not read.
constexpr std::uint64_t kMetadataLimit = 4 * 1024 * 1024;

// The key of a Firefox cache2 entry: the data, then the metadata (a hash, one 16-bit hash per
// 256 KiB chunk of data, the header, the key and its zero byte, the elements), then the offset
// of the metadata as the last 32-bit big-endian word. Only the metadata is read.
std::optional<std::string> FirefoxEntryKey(int folder, const char* name) {
    std::uint64_t size = 0;
    const Descriptor fd = OpenEntryFile(folder, name, size);
    if (!fd.Valid() || size < 8) {
        return std::nullopt;
    }
    const std::uint64_t end = size - 4;
    const std::optional<std::string> tail = ReadAt(fd.Get(), end, 4);
    if (!tail) {
        return std::nullopt;
    }
    const std::uint64_t metadata = BigEndian32(*tail, 0);
    if (metadata >= end || end - metadata > kMetadataLimit) {
        return std::nullopt;
    }
    const std::optional<std::string> block = ReadAt(fd.Get(), metadata, end - metadata);
    if (!block) {
        return std::nullopt;
    }
    const std::uint64_t chunks = (metadata + 256 * 1024 - 1) / (256 * 1024);
    const std::uint64_t header = 4 + chunks * 2;
    if (header + 4 > block->size()) {
        return std::nullopt;
    }
    const std::uint32_t version = BigEndian32(*block, header);
    const std::uint64_t headerSize = version == 1 ? 28 : (version == 2 || version == 3) ? 32 : 0;
    if (headerSize == 0 || header + headerSize > block->size()) {
        return std::nullopt;
    }
    const std::uint64_t keySize = BigEndian32(*block, header + 24);
    const std::uint64_t key = header + headerSize;
    if (key + keySize + 1 > block->size() || (*block)[key + keySize] != '\0') {
        return std::nullopt;
    }
    return block->substr(key, keySize);
}

constexpr std::uint64_t kSimpleMagic = 0xfcfb6d1ba7725c30ULL;

// The key of a Chromium simple-cache entry file "<hash>_0": a 24-byte header (magic, version,
// key length, key hash, padding) followed by the key.
std::optional<std::string> ChromiumEntryKey(int folder, const char* name) {
    std::uint64_t size = 0;
    const Descriptor fd = OpenEntryFile(folder, name, size);
    if (!fd.Valid() || size < 24) {
        return std::nullopt;
    }
    const std::optional<std::string> header = ReadAt(fd.Get(), 0, 24);
    if (!header || LittleEndian(*header, 0, 8) != kSimpleMagic) {
        return std::nullopt;
    }
    const std::uint64_t keyLength = LittleEndian(*header, 12, 4);
    if (keyLength > kMetadataLimit || 24 + keyLength > size) {
        return std::nullopt;
    }
    return ReadAt(fd.Get(), 24, keyLength);
}

bool IsChromiumEntryName(std::string_view name) {
    if (name.size() != 18 || !name.ends_with("_0")) {
        return false;
    }
    return std::all_of(name.begin(), name.begin() + 16,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::vector<std::string> FolderNames(int folder) {
    std::vector<std::string> names;
    Descriptor copy(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!copy.Valid()) {
        return names;
    }
    DIR* stream = ::fdopendir(copy.Get());
    if (stream == nullptr) {
        return names;
    }
    copy.Release();  // the stream owns it now
    while (const dirent* entry = ::readdir(stream)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    ::closedir(stream);
    std::sort(names.begin(), names.end());
    return names;
}

// Firefox's profiles.ini: the [Profile<n>] sections with their Name, IsRelative and Path.
struct IniProfile {
    std::string name;
    std::string path;
    bool relative = true;
};

std::vector<IniProfile> ReadProfilesIni(const fs::path& file) {
    std::vector<IniProfile> profiles;
    std::ifstream in(file);
    std::string line;
    bool inProfile = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.starts_with('[')) {
            inProfile = line.starts_with("[Profile");
            if (inProfile) {
                profiles.emplace_back();
            }
            continue;
        }
        if (!inProfile) {
            continue;
        }
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "Name") {
            profiles.back().name = value;
        } else if (key == "Path") {
            profiles.back().path = value;
        } else if (key == "IsRelative") {
            profiles.back().relative = value != "0";
        }
    }
    std::erase_if(profiles, [](const IniProfile& p) { return p.path.empty(); });
    return profiles;
}

struct FirefoxRoot {
    fs::path profiles;  // the folder of profiles.ini
    fs::path cache;     // where the caches of relative profiles live
};

struct ChromiumRoot {
    std::string browser;
    fs::path userData;
    fs::path cache;
};

}  // namespace

// ---- passes over the stores and the cache -----------------------------------------------------

// One pass over the stores (an enumeration, or a deletion by URL outside one): the profiles and
// stores found when it began, and the one store it has open. A database is opened for writing and
// its write lock taken before its rows are read, so the rows cannot change between being read and
// being deleted, and its deletions are committed together when the pass leaves it; a cache folder
// is read one entry file at a time, and an entry's files go at once.
struct Pass {
    std::string prefix;  // the entries the pass lists begin with it
    std::vector<Profile> profiles;
    std::vector<Store> stores;
    std::size_t nextStore = 0;
    std::set<std::size_t> toldRunning;  // profiles whose running browser was told

    // The store open now.
    std::optional<std::size_t> open;
    std::unique_ptr<Database> db;
    std::unique_ptr<Statement> rows;
    Descriptor folder;
    std::vector<std::string> names;  // of the cache folder: file names, not entries
    std::size_t nextName = 0;
    std::uint64_t deletedHere = 0;  // deletions in the open database, not yet committed
    std::uint64_t filesKept = 0;    // cache entries whose files could not be removed
    int firstError = 0;

    Item current;  // the entry handed out last
    bool haveCurrent = false;
};

struct BrowserUrlCache::State {
    BrowserFolders folders;
    std::map<Handle, std::unique_ptr<Pass>> enumerations;
    Handle nextHandle = 1;
    std::vector<std::string> notices;
    std::uint64_t undone = 0;

    ~State() {
        for (auto& [handle, pass] : enumerations) {
            LeaveStore(*pass);
        }
    }

    void Notice(std::string text) { notices.push_back(std::move(text)); }

    static std::string RunningNotice(const Profile& profile) {
        return profile.browser + " is running with the profile \"" + profile.name + "\" (" +
               profile.folder.string() + "). Close " + profile.browser +
               " and run the command again; that profile was skipped and left unchanged.";
    }

    static bool IsRunning(const Profile& profile) {
        return profile.firefox ? FirefoxIsRunning(profile.lockFolder)
                               : ChromiumIsRunning(profile.lockFolder);
    }

    std::vector<FirefoxRoot> FirefoxRoots() const {
        const fs::path& home = folders.home;
        return {
            {home / ".mozilla" / "firefox", folders.cacheHome / "mozilla" / "firefox"},
            {home / "snap" / "firefox" / "common" / ".mozilla" / "firefox",
             home / "snap" / "firefox" / "common" / ".cache" / "mozilla" / "firefox"},
            {home / ".var" / "app" / "org.mozilla.firefox" / ".mozilla" / "firefox",
             home / ".var" / "app" / "org.mozilla.firefox" / "cache" / "mozilla" / "firefox"},
        };
    }

    std::vector<ChromiumRoot> ChromiumRoots() const {
        static const std::pair<const char*, const char*> kFamily[] = {
            {"Chromium", "chromium"},
            {"Google Chrome", "google-chrome"},
            {"Google Chrome Beta", "google-chrome-beta"},
            {"Google Chrome Dev", "google-chrome-unstable"},
            {"Brave", "BraveSoftware/Brave-Browser"},
            {"Vivaldi", "vivaldi"},
            {"Vivaldi Snapshot", "vivaldi-snapshot"},
            {"Microsoft Edge", "microsoft-edge"},
            {"Microsoft Edge Beta", "microsoft-edge-beta"},
            {"Microsoft Edge Dev", "microsoft-edge-dev"},
        };
        std::vector<ChromiumRoot> roots;
        for (const auto& [browser, folder] : kFamily) {
            roots.push_back({browser, folders.configHome / folder, folders.cacheHome / folder});
        }
        roots.push_back({"Chromium", folders.home / "snap" / "chromium" / "common" / "chromium",
                         folders.home / "snap" / "chromium" / "common" / ".cache" / "chromium"});
        return roots;
    }

    // ---- finding the profiles and their stores ------------------------------------------------

    // Whether the real folder `folder` lies in the user's home or in `browserFolder` (the real
    // folder the browser keeps its profiles in, which may be elsewhere through the XDG folders).
    bool InsideAllowed(const fs::path& folder, const std::optional<fs::path>& browserFolder) const {
        const std::optional<fs::path> home = RealFolder(folders.home);
        return (home && IsInside(folder, *home)) ||
               (browserFolder && IsInside(folder, *browserFolder));
    }

    void OutsideNotice(const std::string& browser, const std::string& name, const fs::path& given,
                       const fs::path& real) {
        Notice("The " + browser + " profile \"" + name + "\" (" + given.string() +
               ") leads outside the home folder, to " + real.string() +
               "; it was skipped and left unchanged.");
    }

    // Adds the cache folder `relative` below `base` when it is there and inside the allowed
    // folders.
    void AddCache(Pass& pass, StoreKind kind, std::size_t profile, const fs::path& base,
                  const fs::path& relative, const std::optional<fs::path>& cacheFolder,
                  std::set<fs::path>& seen) const {
        const std::optional<fs::path> root = RealFolder(base);
        if (!root || !InsideAllowed(*root, cacheFolder)) {
            return;
        }
        struct stat facts {};
        if (::lstat((*root / relative).c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
            return;
        }
        if (!seen.insert(*root / relative).second) {
            return;
        }
        pass.stores.push_back({kind, profile, *root, relative});
    }

    void AddDatabase(Pass& pass, StoreKind kind, std::size_t profile, const fs::path& relative) {
        const fs::path& root = pass.profiles[profile].folder;
        switch (CheckFileBelow(root, relative)) {
            case FileCheck::Missing:
                return;
            case FileCheck::Regular:
                pass.stores.push_back({kind, profile, root, relative});
                return;
            case FileCheck::Linked:
                Notice("The database " + (root / relative).string() +
                       " has more than one name (a hard link), so a change would reach files "
                       "outside its profile folder; it was skipped and left unchanged.");
                return;
            case FileCheck::Link:
            case FileCheck::Other:
                Notice("The database " + (root / relative).string() +
                       " is not a plain file inside its profile folder (a symbolic link, say); "
                       "it was skipped and left unchanged.");
                return;
        }
    }

    // Whether a store of `kind` can hold entries beginning with `prefix`: a database's entries
    // all begin with their kind's text, a cache folder's are the web's resources (http, https).
    static bool MayHold(StoreKind kind, std::string_view prefix) {
        std::string_view start = "http";
        switch (kind) {
            case StoreKind::FirefoxCookies:
            case StoreKind::ChromiumCookies:
                start = "Cookie:";
                break;
            case StoreKind::FirefoxPlaces:
            case StoreKind::ChromiumHistory:
                start = "Visited: ";
                break;
            default:
                break;
        }
        return start.starts_with(prefix) || prefix.starts_with(start);
    }

    void FindFirefoxProfiles(Pass& pass, std::set<fs::path>& seenProfiles,
                             std::set<fs::path>& seenCaches) {
        for (const FirefoxRoot& root : FirefoxRoots()) {
            const std::optional<fs::path> browserFolder = RealFolder(root.profiles);
            if (!browserFolder) {
                continue;
            }
            const std::optional<fs::path> cacheFolder = RealFolder(root.cache);
            for (const IniProfile& entry : ReadProfilesIni(root.profiles / "profiles.ini")) {
                const fs::path given =
                    entry.relative ? root.profiles / entry.path : fs::path(entry.path);
                const std::optional<fs::path> folder = RealFolder(given);
                if (!folder || !seenProfiles.insert(*folder).second) {
                    continue;
                }
                Profile profile;
                profile.browser = "Firefox";
                profile.name = entry.name.empty() ? folder->filename().string() : entry.name;
                profile.folder = *folder;
                profile.firefox = true;
                profile.lockFolder = *folder;
                if (!InsideAllowed(*folder, browserFolder)) {
                    OutsideNotice(profile.browser, profile.name, given, *folder);
                    continue;
                }
                if (IsRunning(profile)) {
                    Notice(RunningNotice(profile));
                    continue;
                }
                pass.profiles.push_back(profile);
                const std::size_t index = pass.profiles.size() - 1;
                AddDatabase(pass, StoreKind::FirefoxCookies, index, "cookies.sqlite");
                AddDatabase(pass, StoreKind::FirefoxPlaces, index, "places.sqlite");
                AddCache(pass, StoreKind::FirefoxCache, index, *folder, "cache2/entries",
                         browserFolder, seenCaches);
                if (entry.relative) {
                    AddCache(pass, StoreKind::FirefoxCache, index, root.cache / entry.path,
                             "cache2/entries", cacheFolder, seenCaches);
                }
            }
        }
    }

    void FindChromiumProfiles(Pass& pass, std::set<fs::path>& seenProfiles,
                              std::set<fs::path>& seenCaches) {
        for (const ChromiumRoot& root : ChromiumRoots()) {
            const std::optional<fs::path> userData = RealFolder(root.userData);
            if (!userData) {
                continue;
            }
            const std::optional<fs::path> cacheFolder = RealFolder(root.cache);
            Descriptor folder(::open(userData->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folder.Valid()) {
                continue;
            }
            std::optional<bool> running;
            for (const std::string& name : FolderNames(folder.Get())) {
                struct stat facts {};
                if (::fstatat(folder.Get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0) {
                    continue;
                }
                // A profile folder reached through a symbolic link counts as for Firefox: where
                // the link leads is checked below. Links to anything but a folder (the browser's
                // own lock, socket and cookie links) are no profiles.
                const std::optional<fs::path> profileFolder =
                    S_ISLNK(facts.st_mode)   ? RealFolder(*userData / name)
                    : S_ISDIR(facts.st_mode) ? std::optional<fs::path>(*userData / name)
                                             : std::nullopt;
                if (!profileFolder) {
                    continue;
                }
                const bool looksLikeProfile =
                    CheckFileBelow(*profileFolder, "Preferences") == FileCheck::Regular ||
                    CheckFileBelow(*profileFolder, "History") != FileCheck::Missing ||
                    CheckFileBelow(*profileFolder, "Cookies") != FileCheck::Missing ||
                    CheckFileBelow(*profileFolder, "Network/Cookies") != FileCheck::Missing;
                if (!looksLikeProfile || !seenProfiles.insert(*profileFolder).second) {
                    continue;
                }
                Profile profile;
                profile.browser = root.browser;
                profile.name = name;
                profile.folder = *profileFolder;
                profile.lockFolder = *userData;
                if (!InsideAllowed(*profileFolder, userData)) {
                    OutsideNotice(profile.browser, profile.name, *userData / name, *profileFolder);
                    continue;
                }
                if (!running) {
                    running = IsRunning(profile);
                }
                if (*running) {
                    Notice(RunningNotice(profile));
                    continue;
                }
                pass.profiles.push_back(profile);
                const std::size_t index = pass.profiles.size() - 1;
                if (CheckFileBelow(*profileFolder, "Network/Cookies") != FileCheck::Missing) {
                    AddDatabase(pass, StoreKind::ChromiumCookies, index, "Network/Cookies");
                }
                AddDatabase(pass, StoreKind::ChromiumCookies, index, "Cookies");
                AddDatabase(pass, StoreKind::ChromiumHistory, index, "History");
                // Cache_Data since 2021; the entries lay directly in Cache before.
                for (const char* cache : {"Cache/Cache_Data", "Cache"}) {
                    AddCache(pass, StoreKind::ChromiumCache, index, *profileFolder, cache, userData,
                             seenCaches);
                    AddCache(pass, StoreKind::ChromiumCache, index, root.cache / name, cache,
                             cacheFolder, seenCaches);
                }
            }
        }
    }

    // A new pass over the stores that may hold entries beginning with `prefix`.
    std::unique_ptr<Pass> BeginPass(std::string_view prefix) {
        auto pass = std::make_unique<Pass>();
        pass->prefix = prefix;
        std::set<fs::path> seenProfiles;
        std::set<fs::path> seenCaches;
        FindFirefoxProfiles(*pass, seenProfiles, seenCaches);
        FindChromiumProfiles(*pass, seenProfiles, seenCaches);
        std::erase_if(pass->stores,
                      [&](const Store& store) { return !MayHold(store.kind, prefix); });
        return pass;
    }

    // ---- opening a store ----------------------------------------------------------------------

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
            undone += pass.deletedHere;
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
        const int result = DeleteRow(*pass.db, store.kind, item, gone);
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

    // Runs one of our constant statements with ?1 = `id` and, where it has one, ?2 = `text`;
    // gives SQLITE_DONE (or SQLITE_ROW for a query, `*answer` set from its first column) or an
    // error. `changes`, when given, receives how many rows the statement changed.
    static int Run(Database& db, const char* sql, std::int64_t id, const std::string& text = {},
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

    static bool Failed(int result) { return result != SQLITE_DONE && result != SQLITE_ROW; }

    // Whether a query of ours finds a row (`*found`); false on an error.
    static int Exists(Database& db, const char* sql, std::int64_t id, bool& found) {
        std::int64_t answer = 0;
        const int result = Run(db, sql, id, {}, &answer);
        found = result == SQLITE_ROW && answer != 0;
        return result;
    }

    // Deletes a page of Firefox's history: its visits, then the page unless a bookmark, keyword
    // or annotation refers to it (then it stays, with no visits counted).
    static int DeleteFirefoxPage(Database& db, const Item& item, bool& gone) {
        int result =
            Exists(db, "SELECT EXISTS (SELECT 1 FROM moz_places WHERE id = ?1)", item.id, gone);
        if (Failed(result) || !gone) {
            return Failed(result) ? result : SQLITE_DONE;
        }
        if (db.HasColumns("moz_historyvisits_extra", {"visit_id"})) {
            result = Run(db,
                         "DELETE FROM moz_historyvisits_extra WHERE visit_id IN "
                         "(SELECT id FROM moz_historyvisits WHERE place_id = ?1)",
                         item.id);
            if (Failed(result)) {
                return result;
            }
        }
        result = Run(db, "DELETE FROM moz_historyvisits WHERE place_id = ?1", item.id);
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
            {"moz_annos", "place_id",
             "SELECT EXISTS (SELECT 1 FROM moz_annos WHERE place_id = ?1)"},
        };
        bool referred = false;
        for (const Reference& reference : kKeeping) {
            if (!referred && db.HasColumns(reference.table, {reference.column})) {
                result = Exists(db, reference.query, item.id, referred);
                if (Failed(result)) {
                    return result;
                }
            }
        }
        if (referred) {
            if (db.HasColumns("moz_places", {"visit_count"})) {
                result = Run(db, "UPDATE moz_places SET visit_count = 0 WHERE id = ?1", item.id);
            }
            if (!Failed(result) && db.HasColumns("moz_places", {"last_visit_date"})) {
                result =
                    Run(db, "UPDATE moz_places SET last_visit_date = NULL WHERE id = ?1", item.id);
            }
            return result;
        }
        // Records derived from the page go with it.
        static const Reference kDerived[] = {
            {"moz_inputhistory", "place_id", "DELETE FROM moz_inputhistory WHERE place_id = ?1"},
            {"moz_places_metadata", "place_id",
             "DELETE FROM moz_places_metadata WHERE place_id = ?1"},
            {"moz_places_extra", "place_id", "DELETE FROM moz_places_extra WHERE place_id = ?1"},
        };
        for (const Reference& derived : kDerived) {
            if (db.HasColumns(derived.table, {derived.column})) {
                result = Run(db, derived.query, item.id);
                if (Failed(result)) {
                    return result;
                }
            }
        }
        std::int64_t origin = 0;
        const bool origins =
            db.HasColumns("moz_places", {"origin_id"}) && db.HasColumns("moz_origins", {"id"});
        if (origins) {
            result = Run(db, "SELECT coalesce(origin_id, 0) FROM moz_places WHERE id = ?1", item.id,
                         {}, &origin);
            if (Failed(result)) {
                return result;
            }
        }
        result = Run(db, "DELETE FROM moz_places WHERE id = ?1", item.id);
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
    static int DeleteChromiumPage(Database& db, const Item& item, bool& gone) {
        int result = Exists(db, "SELECT EXISTS (SELECT 1 FROM urls WHERE id = ?1)", item.id, gone);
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
            {"keyword_search_terms", "url_id",
             "DELETE FROM keyword_search_terms WHERE url_id = ?1"},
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
                result = Run(db, dependent.sql, item.id);
                if (Failed(result)) {
                    return result;
                }
            }
        }
        return Run(db,
                   "DELETE FROM urls WHERE id = ?1 AND NOT EXISTS "
                   "(SELECT 1 FROM visits WHERE url = ?1)",
                   item.id);
    }

    // Deletes the entry's row (a page with what hangs on it); `gone` tells whether it was there.
    static int DeleteRow(Database& db, StoreKind kind, const Item& item, bool& gone) {
        int changes = 0;
        int result = SQLITE_MISUSE;
        switch (kind) {
            case StoreKind::FirefoxCookies:
                result = Run(db, "DELETE FROM moz_cookies WHERE id = ?1", item.id, {}, nullptr,
                             &changes);
                gone = changes == 1;
                return result;
            case StoreKind::ChromiumCookies:
                result =
                    Run(db, "DELETE FROM cookies WHERE rowid = ?1", item.id, {}, nullptr, &changes);
                gone = changes == 1;
                return result;
            case StoreKind::FirefoxPlaces:
                return DeleteFirefoxPage(db, item, gone);
            case StoreKind::ChromiumHistory:
                return DeleteChromiumPage(db, item, gone);
            default:
                return result;
        }
    }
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
    notices.swap(m_state->notices);
    return notices;
}

std::uint64_t BrowserUrlCache::TakeUndoneDeletions() {
    return std::exchange(m_state->undone, 0);
}

UrlCache& SystemUrlCache() {
    static BrowserUrlCache cache(BrowserFolders::FromEnvironment());
    return cache;
}

}  // namespace platform
