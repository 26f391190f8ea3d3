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
// part must be a regular file.
enum class FileCheck { Missing, Link, Regular, Other };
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
            return S_ISREG(facts.st_mode) ? FileCheck::Regular : FileCheck::Other;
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

struct Item {
    std::size_t store;
    std::string url;
    std::uint32_t flags;
    std::int64_t id = 0;  // row id of a cookie, id of a page
    std::string host;     // cookie host, or the page's URL
    std::string path;     // cookie path
    std::string file;     // cache: the entry's file name (Chromium: its hash, without "_0")
    bool deleted = false;
    bool pending = false;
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

// ---- the snapshot and the cache ---------------------------------------------------------------

struct BrowserUrlCache::State {
    BrowserFolders folders;
    std::vector<Profile> profiles;
    std::vector<Store> stores;
    std::vector<Item> items;
    std::multimap<std::string, std::size_t> byUrl;
    bool haveSnapshot = false;
    std::map<Handle, std::size_t> enumerations;  // handle -> next item
    Handle nextHandle = 1;
    int batchDepth = 0;
    std::vector<std::string> notices;

    void Notice(std::string text) { notices.push_back(std::move(text)); }

    std::string RunningNotice(const Profile& profile) const {
        return profile.browser + " is running with the profile \"" + profile.name + "\" (" +
               profile.folder.string() + "). Close " + profile.browser +
               " and run the command again; that profile was skipped and left unchanged.";
    }

    bool IsRunning(const Profile& profile) const {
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

    // Adds the cache folder `relative` below `base` when it is there.
    void AddCache(StoreKind kind, std::size_t profile, const fs::path& base,
                  const fs::path& relative, std::set<fs::path>& seen) {
        const std::optional<fs::path> root = RealFolder(base);
        if (!root) {
            return;
        }
        struct stat facts {};
        if (::lstat((*root / relative).c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode)) {
            return;
        }
        if (!seen.insert(*root / relative).second) {
            return;
        }
        stores.push_back({kind, profile, *root, relative});
    }

    void AddDatabase(StoreKind kind, std::size_t profile, const fs::path& relative) {
        const fs::path& root = profiles[profile].folder;
        switch (CheckFileBelow(root, relative)) {
            case FileCheck::Missing:
                return;
            case FileCheck::Regular:
                stores.push_back({kind, profile, root, relative});
                return;
            case FileCheck::Link:
            case FileCheck::Other:
                Notice("The database " + (root / relative).string() +
                       " is not a plain file inside its profile folder (a symbolic link, say); "
                       "it was skipped and left unchanged.");
                return;
        }
    }

    void FindProfiles() {
        std::set<fs::path> seenProfiles;
        std::set<fs::path> seenCaches;
        for (const FirefoxRoot& root : FirefoxRoots()) {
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
                if (IsRunning(profile)) {
                    Notice(RunningNotice(profile));
                    continue;
                }
                profiles.push_back(profile);
                const std::size_t index = profiles.size() - 1;
                AddDatabase(StoreKind::FirefoxCookies, index, "cookies.sqlite");
                AddDatabase(StoreKind::FirefoxPlaces, index, "places.sqlite");
                AddCache(StoreKind::FirefoxCache, index, *folder, "cache2/entries", seenCaches);
                if (entry.relative) {
                    AddCache(StoreKind::FirefoxCache, index, root.cache / entry.path,
                             "cache2/entries", seenCaches);
                }
            }
        }
        for (const ChromiumRoot& root : ChromiumRoots()) {
            const std::optional<fs::path> userData = RealFolder(root.userData);
            if (!userData) {
                continue;
            }
            Descriptor folder(::open(userData->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!folder.Valid()) {
                continue;
            }
            bool running = false;
            bool told = false;
            for (const std::string& name : FolderNames(folder.Get())) {
                struct stat facts {};
                if (::fstatat(folder.Get(), name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0 ||
                    !S_ISDIR(facts.st_mode)) {
                    continue;  // a link to a profile elsewhere is not followed
                }
                const fs::path profileFolder = *userData / name;
                const bool looksLikeProfile =
                    CheckFileBelow(profileFolder, "Preferences") == FileCheck::Regular ||
                    CheckFileBelow(profileFolder, "History") != FileCheck::Missing ||
                    CheckFileBelow(profileFolder, "Cookies") != FileCheck::Missing ||
                    CheckFileBelow(profileFolder, "Network/Cookies") != FileCheck::Missing;
                if (!looksLikeProfile || !seenProfiles.insert(profileFolder).second) {
                    continue;
                }
                Profile profile;
                profile.browser = root.browser;
                profile.name = name;
                profile.folder = profileFolder;
                profile.lockFolder = *userData;
                if (!told) {
                    running = IsRunning(profile);
                    told = true;
                }
                if (running) {
                    Notice(RunningNotice(profile));
                    continue;
                }
                profiles.push_back(profile);
                const std::size_t index = profiles.size() - 1;
                if (CheckFileBelow(profileFolder, "Network/Cookies") != FileCheck::Missing) {
                    AddDatabase(StoreKind::ChromiumCookies, index, "Network/Cookies");
                }
                AddDatabase(StoreKind::ChromiumCookies, index, "Cookies");
                AddDatabase(StoreKind::ChromiumHistory, index, "History");
                // Cache_Data since 2021; the entries lay directly in Cache before.
                for (const char* cache : {"Cache/Cache_Data", "Cache"}) {
                    AddCache(StoreKind::ChromiumCache, index, profileFolder, cache, seenCaches);
                    AddCache(StoreKind::ChromiumCache, index, root.cache / name, cache, seenCaches);
                }
            }
        }
    }

    // Opens a database of the snapshot after checking, again, that nothing on its way is a
    // link; its journal files must not be links either. Returns the reason on failure.
    std::optional<std::string> OpenStore(const Store& store, Database& db, bool writable) {
        const fs::path file = store.root / store.relative;
        if (CheckFileBelow(store.root, store.relative) != FileCheck::Regular) {
            return "it is no longer a plain file inside its profile folder";
        }
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            struct stat facts {};
            const fs::path companion = fs::path(file.string() + suffix);
            if (::lstat(companion.c_str(), &facts) == 0 && !S_ISREG(facts.st_mode)) {
                return "its companion file " + companion.filename().string() +
                       " is not a plain file";
            }
        }
        if (db.Open(file, writable) != SQLITE_OK) {
            return db.Message();
        }
        return std::nullopt;
    }

    std::string SkipNotice(const Store& store, const std::string& reason) const {
        return "The database " + (store.root / store.relative).string() +
               " was skipped and left unchanged: " + reason + ".";
    }

    // Why the database cannot be used as it is: damaged, locked or of an unknown layout.
    std::optional<std::string> CheckLayout(const Store& store, Database& db) {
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

    void ReadDatabase(std::size_t storeIndex) {
        const Store& store = stores[storeIndex];
        // Opened for writing but only read (query_only): a reading connection of its own would
        // leave the shared-memory and log files of a WAL database behind in the profile, where
        // the last writing connection removes them when it closes.
        Database db;
        if (const std::optional<std::string> reason = OpenStore(store, db, true)) {
            Notice(SkipNotice(store, *reason));
            return;
        }
        db.Execute("PRAGMA query_only = 1");
        if (const std::optional<std::string> reason = CheckLayout(store, db)) {
            Notice(SkipNotice(store, *reason));
            return;
        }
        const char* sql = nullptr;
        switch (store.kind) {
            case StoreKind::FirefoxCookies:
                sql = "SELECT id, host, path FROM moz_cookies ORDER BY id";
                break;
            case StoreKind::ChromiumCookies:
                sql = "SELECT rowid, host_key, path FROM cookies ORDER BY rowid";
                break;
            case StoreKind::FirefoxPlaces:
                sql =
                    "SELECT p.id, p.url FROM moz_places p WHERE EXISTS "
                    "(SELECT 1 FROM moz_historyvisits v WHERE v.place_id = p.id) ORDER BY p.id";
                break;
            case StoreKind::ChromiumHistory:
                sql =
                    "SELECT u.id, u.url FROM urls u WHERE EXISTS "
                    "(SELECT 1 FROM visits v WHERE v.url = u.id) ORDER BY u.id";
                break;
            default:
                return;
        }
        const bool cookies =
            store.kind == StoreKind::FirefoxCookies || store.kind == StoreKind::ChromiumCookies;
        std::vector<Item> found;
        Statement query(db.Get(), sql);
        int result = SQLITE_ERROR;
        while ((result = query.Step()) == SQLITE_ROW) {
            Item item;
            item.store = storeIndex;
            item.id = query.Int(0);
            if (cookies) {
                item.host = query.Text(1);
                item.path = query.Text(2);
                item.url = "Cookie:" + item.host + item.path;
                item.flags = kCookieFlags;
            } else {
                if (query.IsNull(1)) {
                    continue;
                }
                item.host = query.Text(1);
                item.url = "Visited: " + item.host;
                item.flags = kHistoryFlags;
            }
            found.push_back(std::move(item));
        }
        if (result != SQLITE_DONE) {
            Notice(SkipNotice(store, ErrorReason(db, result)));
            return;
        }
        for (Item& item : found) {
            items.push_back(std::move(item));
        }
    }

    void ReadCache(std::size_t storeIndex) {
        const Store& store = stores[storeIndex];
        Descriptor root(::open(store.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.Valid()) {
            return;
        }
        Descriptor folder = OpenFolderBelow(root.Get(), store.relative);
        if (!folder.Valid()) {
            return;
        }
        for (const std::string& name : FolderNames(folder.Get())) {
            Item item;
            item.store = storeIndex;
            item.flags = kCacheFlags;
            if (store.kind == StoreKind::FirefoxCache) {
                const std::optional<std::string> key = FirefoxEntryKey(folder.Get(), name.c_str());
                if (!key) {
                    continue;
                }
                item.url = browsercache::UrlFromFirefoxKey(*key);
                item.file = name;
            } else {
                if (!IsChromiumEntryName(name)) {
                    continue;
                }
                const std::optional<std::string> key = ChromiumEntryKey(folder.Get(), name.c_str());
                if (!key) {
                    continue;
                }
                item.url = browsercache::UrlFromChromiumKey(*key);
                item.file = name.substr(0, 16);
            }
            if (!item.url.empty()) {
                items.push_back(std::move(item));
            }
        }
    }

    void TakeSnapshot() {
        profiles.clear();
        stores.clear();
        items.clear();
        byUrl.clear();
        FindProfiles();
        for (std::size_t index = 0; index < stores.size(); ++index) {
            if (IsDatabase(stores[index].kind)) {
                ReadDatabase(index);
            } else {
                ReadCache(index);
            }
        }
        for (std::size_t index = 0; index < items.size(); ++index) {
            byUrl.emplace(items[index].url, index);
        }
        haveSnapshot = true;
    }

    // ---- applying deletions -------------------------------------------------------------------

    // Runs one of our constant statements with ?1 = `id` and, where it has one, ?2 = `text`;
    // gives SQLITE_DONE (or SQLITE_ROW for a query, `*answer` set from its first column) or an
    // error.
    static int Run(Database& db, const char* sql, std::int64_t id, const std::string& text = {},
                   const std::string& more = {}, std::int64_t* answer = nullptr) {
        Statement& statement = db.Prepared(sql);
        if (!statement.Valid()) {
            return sqlite3_errcode(db.Get());
        }
        Bind(statement, id, text, more);
        const int result = statement.Step();
        if (result == SQLITE_ROW && answer) {
            *answer = statement.Int(0);
        }
        statement.Reset();
        return result;
    }

    static void Bind(Statement& statement, std::int64_t id, const std::string& text,
                     const std::string& more) {
        const int count = statement.ParameterCount();
        statement.Bind(1, id);
        if (count >= 2) {
            statement.Bind(2, text);
        }
        if (count >= 3) {
            statement.Bind(3, more);
        }
    }

    static bool Failed(int result) { return result != SQLITE_DONE && result != SQLITE_ROW; }

    // Whether a query of ours finds a row (`*found`); false on an error.
    static int Exists(Database& db, const char* sql, std::int64_t id, const std::string& text,
                      bool& found) {
        std::int64_t answer = 0;
        const int result = Run(db, sql, id, text, {}, &answer);
        found = result == SQLITE_ROW && answer != 0;
        return result;
    }

    // Deletes a page of Firefox's history: its visits, then the page unless a bookmark, keyword
    // or annotation refers to it (then it stays, with no visits counted).
    static int DeleteFirefoxPage(Database& db, const Item& item) {
        bool present = false;
        int result =
            Exists(db, "SELECT EXISTS (SELECT 1 FROM moz_places WHERE id = ?1 AND url = ?2)",
                   item.id, item.host, present);
        if (Failed(result) || !present) {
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
                result = Exists(db, reference.query, item.id, {}, referred);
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
                         {}, {}, &origin);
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
    static int DeleteChromiumPage(Database& db, const Item& item) {
        bool present = false;
        int result = Exists(db, "SELECT EXISTS (SELECT 1 FROM urls WHERE id = ?1 AND url = ?2)",
                            item.id, item.host, present);
        if (Failed(result) || !present) {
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

    static int DeleteRow(Database& db, StoreKind kind, const Item& item) {
        switch (kind) {
            case StoreKind::FirefoxCookies:
                return Run(db, "DELETE FROM moz_cookies WHERE id = ?1 AND host = ?2 AND path = ?3",
                           item.id, item.host, item.path);
            case StoreKind::ChromiumCookies:
                return Run(db,
                           "DELETE FROM cookies WHERE rowid = ?1 AND host_key = ?2 AND path = ?3",
                           item.id, item.host, item.path);
            case StoreKind::FirefoxPlaces:
                return DeleteFirefoxPage(db, item);
            case StoreKind::ChromiumHistory:
                return DeleteChromiumPage(db, item);
            default:
                return SQLITE_MISUSE;
        }
    }

    // Changes one database in one transaction: all its pending deletions or none.
    void ApplyDatabase(std::size_t storeIndex, const std::vector<std::size_t>& pending) {
        const Store& store = stores[storeIndex];
        Database db;
        if (const std::optional<std::string> reason = OpenStore(store, db, true)) {
            Notice(SkipNotice(store, *reason));
            return;
        }
        // Room for the pages a large history changes, so the transaction does not spill (and
        // sync its journal) before it commits.
        db.Execute("PRAGMA cache_size = -65536");
        int result = db.Execute("BEGIN IMMEDIATE");
        if (result != SQLITE_OK) {
            Notice(SkipNotice(store, ErrorReason(db, result)));
            return;
        }
        std::optional<std::string> problem;
        {
            Statement check(db.Get(), "PRAGMA quick_check");
            result = check.Step();
            if (result != SQLITE_ROW) {
                problem = ErrorReason(db, result);
            } else if (check.Text(0) != "ok") {
                problem = "it is damaged (" + check.Text(0) + ")";
            }
        }
        if (!problem) {
            problem = CheckLayout(store, db);
        }
        for (std::size_t index = 0; !problem && index < pending.size(); ++index) {
            result = DeleteRow(db, store.kind, items[pending[index]]);
            if (Failed(result)) {
                problem = ErrorReason(db, result);
            }
        }
        if (!problem) {
            result = db.Execute("COMMIT");
            if (result != SQLITE_OK) {
                problem = ErrorReason(db, result);
            }
        }
        if (problem) {
            db.Execute("ROLLBACK");
            Notice(SkipNotice(store, *problem));
            return;
        }
        for (std::size_t index : pending) {
            items[index].deleted = true;
        }
    }

    // Removes the files of cache entries, each on its own; one that cannot be removed stays.
    void ApplyCache(std::size_t storeIndex, const std::vector<std::size_t>& pending) {
        const Store& store = stores[storeIndex];
        Descriptor root(::open(store.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.Valid()) {
            return;
        }
        Descriptor folder = OpenFolderBelow(root.Get(), store.relative);
        if (!folder.Valid()) {
            return;
        }
        for (std::size_t index : pending) {
            Item& item = items[index];
            if (store.kind == StoreKind::FirefoxCache) {
                item.deleted = ::unlinkat(folder.Get(), item.file.c_str(), 0) == 0;
            } else {
                item.deleted = ::unlinkat(folder.Get(), (item.file + "_0").c_str(), 0) == 0;
                if (item.deleted) {
                    ::unlinkat(folder.Get(), (item.file + "_1").c_str(), 0);
                    ::unlinkat(folder.Get(), (item.file + "_s").c_str(), 0);
                }
            }
        }
    }

    // Applies every pending deletion; returns whether any entry was deleted.
    bool Apply() {
        std::map<std::size_t, std::vector<std::size_t>> byStore;
        for (std::size_t index = 0; index < items.size(); ++index) {
            if (items[index].pending) {
                items[index].pending = false;
                byStore[items[index].store].push_back(index);
            }
        }
        std::set<std::size_t> running;
        std::set<std::size_t> checked;
        bool deleted = false;
        for (const auto& [storeIndex, pending] : byStore) {
            const std::size_t profile = stores[storeIndex].profile;
            if (checked.insert(profile).second && IsRunning(profiles[profile])) {
                running.insert(profile);
                Notice(RunningNotice(profiles[profile]));
            }
            if (running.contains(profile)) {
                continue;
            }
            if (IsDatabase(stores[storeIndex].kind)) {
                ApplyDatabase(storeIndex, pending);
            } else {
                ApplyCache(storeIndex, pending);
            }
            for (std::size_t index : pending) {
                deleted = deleted || items[index].deleted;
            }
        }
        return deleted;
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
    state.TakeSnapshot();
    if (state.items.empty()) {
        return 0;
    }
    const Handle handle = state.nextHandle++;
    state.enumerations[handle] = 1;
    entry = {state.items[0].url, state.items[0].flags};
    return handle;
}

bool BrowserUrlCache::FindNextUrlCacheEntry(Handle handle, UrlCacheEntry& entry) {
    State& state = *m_state;
    const auto found = state.enumerations.find(handle);
    if (found == state.enumerations.end() || found->second >= state.items.size()) {
        return false;
    }
    const Item& item = state.items[found->second++];
    entry = {item.url, item.flags};
    return true;
}

bool BrowserUrlCache::FindCloseUrlCache(Handle handle) {
    return m_state->enumerations.erase(handle) == 1;
}

bool BrowserUrlCache::DeleteUrlCacheEntry(const std::string& sourceUrl) {
    State& state = *m_state;
    if (!state.haveSnapshot && !state.folders.home.empty()) {
        state.TakeSnapshot();
    }
    bool any = false;
    const auto [first, last] = state.byUrl.equal_range(sourceUrl);
    for (auto it = first; it != last; ++it) {
        Item& item = state.items[it->second];
        if (!item.deleted && !item.pending) {
            item.pending = true;
            any = true;
        }
    }
    if (!any || state.batchDepth > 0) {
        return any;
    }
    return state.Apply();
}

void BrowserUrlCache::BeginDeletions() {
    ++m_state->batchDepth;
}

void BrowserUrlCache::EndDeletions() {
    if (m_state->batchDepth > 0 && --m_state->batchDepth == 0) {
        m_state->Apply();
    }
}

std::vector<std::string> BrowserUrlCache::TakeNotices() {
    std::vector<std::string> notices;
    notices.swap(m_state->notices);
    return notices;
}

UrlCache& SystemUrlCache() {
    static BrowserUrlCache cache(BrowserFolders::FromEnvironment());
    return cache;
}

}  // namespace platform
