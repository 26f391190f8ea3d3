// The cleanup commands over real browser profiles built in a temporary home folder.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "BrowserProfiles.h"
#include "RecordingHost.h"
#include "analyst/cleanup/CleanupCommands.h"
#include "platform/Host.h"
#include "platform/Registry.h"
#include "platform/UrlCache.h"
#include "platform/posix/BrowserUrlCache.h"
#include "platform/posix/FileRegistry.h"

namespace {

using namespace fixtures;
using cleanup::CleanKind;
using platform::BrowserFolders;
using platform::BrowserUrlCache;

// Builds Firefox and Chromium profiles as real SQLite databases and cache files under a temporary
// home, runs a cleanup command there and compares the disk before and after. SetUp points the
// host, registry and URL cache that the commands use at the fixture's own objects, and TearDown
// takes them away again. A test first makes the profiles it needs, then takes its snapshots, then
// calls RunFromMainWindow; a snapshot taken earlier would count the setup itself as a change. The
// recording host keeps the message boxes, where box 0 is the command's question and later boxes
// tell what was left alone.
bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Each file's bytes, without SQLite's passing companion files.
std::map<std::string, std::string> Files(const fs::path& folder) {
    std::map<std::string, std::string> files = FileContents(folder);
    // Opening a database in WAL mode can create these two files without any change to the data, so
    // comparing them would report false differences. A -journal file is not filtered and would
    // show up as a new file.
    std::erase_if(files, [](const auto& entry) {
        return entry.first.ends_with("-shm") || entry.first.ends_with("-wal");
    });
    return files;
}

// Whether two sets of files (or two files' bytes) are the same; on a difference it names the
// files that differ instead of printing their bytes.
::testing::AssertionResult Same(const std::map<std::string, std::string>& after,
                                const std::map<std::string, std::string>& before) {
    // Names are gathered with a leading space: if file a was lost and file b appeared, the failure
    // reads "changed: a new:b".
    std::string differing;
    for (const auto& [file, bytes] : before) {
        // A file that is gone and a file whose bytes changed are reported alike, by name.
        const auto found = after.find(file);
        if (found == after.end() || found->second != bytes) {
            differing += " " + file;
        }
    }
    // The first loop walks only the old files, so it cannot see one that was added; this second
    // pass looks the other way round.
    for (const auto& [file, bytes] : after) {
        if (!before.contains(file)) {
            differing += " new:" + file;
        }
    }
    if (differing.empty()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "changed:" << differing;
}

::testing::AssertionResult Same(const std::string& after, const std::string& before) {
    if (after == before) {
        return ::testing::AssertionSuccess();
    }
    // Only the sizes are printed, because database pages are binary and would flood the test log.
    return ::testing::AssertionFailure()
           << "the bytes differ (" << after.size() << " against " << before.size() << " bytes)";
}

class CleanupBrowserTest : public ::testing::Test {
  protected:
    // The order matters: m_home must be set before ForHome takes it. The registry store lies
    // beside the home folder and not in it, so a snapshot of m_home never shows a registry change;
    // TypedUrls covers that side.
    void SetUp() override {
        m_home = m_folder.Path() / "home";
        fs::create_directories(m_home);
        m_registry = std::make_unique<platform::FileRegistry>(m_folder.Path() / "registry");
        // The cache is made while the home is still empty. The tests add their profiles afterwards
        // and expect them to be found all the same.
        m_cache = std::make_unique<BrowserUrlCache>(BrowserFolders::ForHome(m_home));
        platform::SetHost(&m_host);
        platform::SetRegistry(m_registry.get());
        platform::SetUrlCache(m_cache.get());
    }
    // The hooks hold plain addresses of this fixture's members. GoogleTest calls TearDown before
    // it destroys the fixture, so they are cleared while those objects still exist and the next
    // test cannot reach a dead one.
    void TearDown() override {
        platform::SetHost(nullptr);
        platform::SetRegistry(nullptr);
        platform::SetUrlCache(nullptr);
    }

    // Firefox profile with cookies, history and cached files.
    void MakeFirefox() {
        m_firefox = MakeFirefoxProfile(m_home, "default-release", "abcd1234.default-release");
        // Cookies 1 and 2 share name, host and path and differ only in originAttributes, as when
        // the same site is open in a container tab. Both therefore have the one cache name
        // "Cookie:.example.com/", and deleting that name has to remove both rows.
        Sql(m_firefox / "cookies.sqlite", R"sql(
            INSERT INTO moz_cookies (id, originAttributes, name, value, host, path) VALUES
              (1, '', 'sid', '1', '.example.com', '/'),
              (2, '^userContextId=1', 'sid', '2', '.example.com', '/'),
              (3, '', 'pref', 'x', 'shop.example.org', '/cart');
        )sql");
        // Each page stands for one case of the history rules. Pages 1 and 4 were visited and
        // nothing refers to them, so they go. Pages 2 and 5 were visited too, but a bookmark and a
        // keyword refer to them (foreign_count 1), so they stay as unvisited pages. Page 3 is
        // bookmarked and was never visited. Origin 3 is used by page 4 alone and must go with it.
        Sql(m_firefox / "places.sqlite", R"sql(
            INSERT INTO moz_origins VALUES (1, 'https://', 'example.com', 10),
              (2, 'https://', 'mozilla.org', 5), (3, 'http://', 'gone.example', 1);
            INSERT INTO moz_places (id, url, title, visit_count, last_visit_date, foreign_count,
                                    origin_id) VALUES
              (1, 'https://example.com/a', 'A', 2, 1700000000000000, 0, 1),
              (2, 'https://example.com/b', 'B', 1, 1700000000000000, 1, 1),
              (3, 'https://mozilla.org/', 'Bookmarked, never visited', 0, NULL, 1, 2),
              (4, 'http://gone.example/', 'Gone', 1, 1700000000000000, 0, 3),
              (5, 'https://example.com/search?q=%s', 'Keyword', 1, 1700000000000000, 1, 1);
            INSERT INTO moz_historyvisits (id, from_visit, place_id, visit_date, visit_type) VALUES
              (1, 0, 1, 1700000000000000, 1), (2, 1, 1, 1700000000000001, 1),
              (3, 0, 2, 1700000000000002, 2), (4, 0, 4, 1700000000000003, 1),
              (5, 0, 5, 1700000000000004, 1);
            INSERT INTO moz_keywords (keyword, place_id) VALUES ('s', 5);
            INSERT INTO moz_inputhistory VALUES (1, 'exa', 1);
            INSERT INTO moz_bookmarks (id, type, fk, parent, position, title) VALUES
              (1, 2, NULL, 0, 0, ''), (2, 1, 2, 1, 0, 'B'), (3, 1, 3, 1, 1, 'Mozilla');
            INSERT INTO moz_places_metadata (id, place_id) VALUES (1, 1), (2, 2);
        )sql");
        // Cached files live under .cache in a folder named like the profile, apart from the
        // databases. A snapshot of m_firefox does not include them, so tests that need both take
        // two.
        m_firefoxCache = m_home / ".cache/mozilla/firefox/abcd1234.default-release/cache2";
        // A Firefox key is a list of tags, a colon and then the URL. Here the tag part is "a,";
        // the next entry has no tags and starts with the colon.
        WriteFirefoxCacheEntry(m_firefoxCache / "entries", "0A1B", "a,:https://example.com/app.js");
        // More than 256 KiB of data needs a second chunk hash in front of the metadata header. The
        // header then starts at 307200 + 4 + 2 * 2 = 307208, so a reader that assumes a single
        // hash would miss it.
        WriteFirefoxCacheEntry(m_firefoxCache / "entries", "0C2D", ":http://example.com/logo.png",
                               std::string(300 * 1024, 'x'));  // two chunks of data
        // This entry is well formed and gets listed, but its scheme does not begin with "http", so
        // the command for temporary files must pass it by.
        WriteFirefoxCacheEntry(m_firefoxCache / "entries", "0E3F",
                               "O^userContextId=1,a,:moz-extension://abc/icon.png");
        // Neither this file nor the index below can be read as an entry, and both must outlive a
        // cleanup of their folder.
        WriteBytes(m_firefoxCache / "entries" / "0F4A", "not a cache entry");
        WriteBytes(m_firefoxCache / "index", "index of the cache");
    }

    // Chromium profile with cookies, history and cached files.
    void MakeChromium() {
        m_chromium = MakeChromiumProfile(m_home, "chromium", "Default");
        // The rows are given without column names, so the values must follow the column order of
        // the table that MakeChromiumProfile creates. A column added there needs a value here as
        // well.
        Sql(m_chromium / "Network" / "Cookies", R"sql(
            INSERT INTO cookies VALUES
              (1, '.example.com', '', 'sid', 'v', x'', '/', 0, 1, 1, 0, 1, 1, 1, 0, 2, 443, 0),
              (2, 'accounts.example.net', '', 'tok', 'v', x'', '/login', 0, 1, 1, 0, 1, 1, 1, 0, 2,
               443, 0);
        )sql");
        // Pages 1 and 2 have visits and must go, along with the rows of the other tables that
        // point at them or at their visits. Page 3 has no visit and stays. The download comes from
        // the same site as page 1 but is not part of the visit history, so it shows whether the
        // command reaches too far.
        Sql(m_chromium / "History", R"sql(
            INSERT INTO urls VALUES (1, 'https://example.com/a', 'A', 2, 0, 13300000000000000, 0),
              (2, 'https://news.example/', 'News', 1, 1, 13300000000000000, 0),
              (3, 'https://never.example/', 'Never visited', 0, 0, 0, 0);
            INSERT INTO visits (id, url, visit_time, from_visit, transition) VALUES
              (1, 1, 13300000000000000, 0, 0), (2, 1, 13300000000000001, 1, 0),
              (3, 2, 13300000000000002, 0, 1);
            INSERT INTO visit_source VALUES (1, 0), (3, 0);
            INSERT INTO keyword_search_terms VALUES (1, 2, 'News', 'news');
            INSERT INTO segments VALUES (1, 'http://example.com/', 1);
            INSERT INTO segment_usage VALUES (1, 1, 13300000000000000, 2);
            INSERT INTO downloads VALUES (1, 'guid', '/tmp/a', '/tmp/a', 'https://example.com/');
        )sql");
        m_chromiumCache = m_home / ".cache/chromium/Default/Cache/Cache_Data";
        WriteChromiumCacheEntry(m_chromiumCache, "0123456789abcdef",
                                "1/0/_dk_https://example.com https://example.com "
                                "https://example.com/app.js");
        WriteChromiumCacheEntry(m_chromiumCache, "fedcba9876543210", "http://example.com/x.css");
        // A page of the browser itself: it is listed like the others but does not match the "http"
        // prefix, so both of its files stay.
        WriteChromiumCacheEntry(m_chromiumCache, "00000000aaaaaaaa",
                                "chrome://settings/strings.js");
        // The index files lie among the entries without being entries, one of them a folder
        // deeper.
        WriteBytes(m_chromiumCache / "index", "fake index");
        WriteBytes(m_chromiumCache / "index-dir" / "the-real-index", "real index");
        // An older profile keeps its entries directly in Cache.
        WriteChromiumCacheEntry(m_chromiumCache.parent_path(), "aaaaaaaaaaaaaaaa",
                                "https://example.com/old.js");
    }

    // Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and
    // the calling test would go on without the value.
    void SetTypedUrls() {
        platform::HKEY key = 0;
        ASSERT_EQ(m_registry->RegCreateKeyEx(platform::HKEY_CURRENT_USER, cleanup::kTypedUrlsKey,
                                             platform::REG_OPTION_NON_VOLATILE,
                                             platform::KEY_ALL_ACCESS, key, nullptr),
                  platform::ERROR_SUCCESS);
        const std::string url = "https://typed.example/";
        // The stored size counts the ending zero: the address has 22 characters, so 23 bytes are
        // written. The test for the answer No looks for exactly this 23.
        ASSERT_EQ(m_registry->RegSetValueEx(key, "url1", platform::REG_SZ,
                                            reinterpret_cast<const platform::BYTE*>(url.c_str()),
                                            static_cast<platform::DWORD>(url.size() + 1)),
                  platform::ERROR_SUCCESS);
        m_registry->RegCloseKey(key);
    }

    // Whether the typed-address key exists, and how many bytes its value "url1" has (-1: none).
    std::pair<bool, long> TypedUrls() {
        platform::HKEY key = 0;
        // Opens the key and never creates it, so asking cannot bring it into being. The pair tells
        // three states apart: no key is {false, -1}, a key without the value is {true, -1}, and a
        // key with the value is {true, size}.
        if (m_registry->RegOpenKeyEx(platform::HKEY_CURRENT_USER, cleanup::kTypedUrlsKey,
                                     platform::KEY_READ, key) != platform::ERROR_SUCCESS) {
            return {false, -1};
        }
        platform::DWORD size = 0;
        // With no buffer given, the call only reports the size of the data.
        const platform::LONG result =
            m_registry->RegQueryValueEx(key, "url1", nullptr, nullptr, &size);
        m_registry->RegCloseKey(key);
        // A stored size cannot be negative, so -1 is free to mean that there is no value; an empty
        // value would give 0.
        return {true, result == platform::ERROR_SUCCESS ? static_cast<long>(size) : -1};
    }

    // Starts at 1 to leave out the question, which a command asks first. This holds for a single
    // command, so a test that runs several clears the boxes between them. With no box recorded the
    // loop does not run and the list is empty.
    std::vector<std::string> Notices() const {
        std::vector<std::string> notices;
        for (std::size_t index = 1; index < m_host.boxes.size(); ++index) {
            notices.push_back(m_host.boxes[index].text);
        }
        return notices;
    }

    // Declared first and so destroyed last, after the registry and the cache that work on paths
    // inside it.
    TemporaryFolder m_folder;
    fs::path m_home;
    // The profile and cache paths stay empty until MakeFirefox or MakeChromium sets them, so a
    // test may use them only after that call.
    fs::path m_firefox;
    fs::path m_firefoxCache;
    fs::path m_chromium;
    fs::path m_chromiumCache;
    // Tests that set no answer rely on this host agreeing to the question.
    RecordingHost m_host;
    std::unique_ptr<platform::FileRegistry> m_registry;
    std::unique_ptr<BrowserUrlCache> m_cache;
};

TEST_F(CleanupBrowserTest, CookiesDeletesEveryCookieRowAndNothingElse) {
    MakeFirefox();
    MakeChromium();
    // These snapshots cover what a cookie cleanup has no business with: the other database of each
    // browser and both caches.
    const auto firefoxPlaces = ReadBytes(m_firefox / "places.sqlite");
    const auto chromiumHistory = ReadBytes(m_chromium / "History");
    const auto caches = Files(m_home / ".cache");

    cleanup::RunFromMainWindow(CleanKind::Cookies);

    EXPECT_EQ(Rows(m_firefox / "cookies.sqlite", "SELECT count(*) FROM moz_cookies"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Rows(m_chromium / "Network/Cookies", "SELECT count(*) FROM cookies"),
              std::vector<std::string>{"0"});
    // The meta table sits in the same database as the cookies and carries its layout version,
    // which a browser reads on opening. Only the cookie rows may go.
    EXPECT_EQ(Rows(m_chromium / "Network/Cookies", "SELECT key, value FROM meta"),
              std::vector<std::string>{"version|21"});
    EXPECT_TRUE(Same(ReadBytes(m_firefox / "places.sqlite"), firefoxPlaces));
    EXPECT_TRUE(Same(ReadBytes(m_chromium / "History"), chromiumHistory));
    EXPECT_TRUE(Same(Files(m_home / ".cache"), caches));
    // One box is the question alone. A second one would mean that some data was reported as left.
    ASSERT_EQ(m_host.boxes.size(), 1u) << "no message about the outcome";
    // FileContents is used here and not Files, because the companion files that Files hides are
    // the very thing looked for.
    for (const auto& [file, bytes] : FileContents(m_home)) {
        EXPECT_FALSE(file.ends_with("-shm") || file.ends_with("-wal") || file.ends_with("-journal"))
            << file << " left behind";
    }
}

TEST_F(CleanupBrowserTest, HistoryDeletesVisitsAndUnreferencedPagesAndRenewsTypedAddresses) {
    MakeFirefox();
    MakeChromium();
    SetTypedUrls();
    // The History command works on places.sqlite, in the same profile folder, so the cookie
    // database must come through byte for byte.
    const auto cookies = ReadBytes(m_firefox / "cookies.sqlite");
    const auto caches = Files(m_home / ".cache");

    cleanup::RunFromMainWindow(CleanKind::History);

    const fs::path places = m_firefox / "places.sqlite";
    EXPECT_EQ(Rows(places, "SELECT count(*) FROM moz_historyvisits"),
              std::vector<std::string>{"0"});
    // The bookmarked page stays, no longer visited; the page never visited stays as it was.
    EXPECT_EQ(
        Rows(places, "SELECT id, url, visit_count, last_visit_date FROM moz_places ORDER BY id"),
        (std::vector<std::string>{"2|https://example.com/b|0|NULL", "3|https://mozilla.org/|0|NULL",
                                  "5|https://example.com/search?q=%s|0|NULL"}));
    EXPECT_EQ(Rows(places, "SELECT id, fk, title FROM moz_bookmarks ORDER BY id"),
              (std::vector<std::string>{"1|NULL|", "2|2|B", "3|3|Mozilla"}));
    // The one typed-input row belonged to page 1, which is gone, so it may not stay behind
    // pointing at a missing page.
    EXPECT_EQ(Rows(places, "SELECT count(*) FROM moz_inputhistory"), std::vector<std::string>{"0"});
    // The metadata row of page 1 went with its page; that of page 2 stays because its bookmarked
    // page stays.
    EXPECT_EQ(Rows(places, "SELECT place_id FROM moz_places_metadata"),
              std::vector<std::string>{"2"});
    // Origin 1 still has pages 2 and 5, and origin 2 has page 3. Origin 3 lost its only page and
    // went too.
    EXPECT_EQ(Rows(places, "SELECT id FROM moz_origins ORDER BY id"),
              (std::vector<std::string>{"1", "2"}));

    const fs::path history = m_chromium / "History";
    // Pages are removed because of their visits, so the page without any is the one left.
    EXPECT_EQ(Rows(history, "SELECT id, url FROM urls"),
              std::vector<std::string>{"3|https://never.example/"});
    // These rows refer to visits or pages by number. Any left over would point at nothing, or at
    // an unrelated row once a number is used again.
    for (const char* table :
         {"visits", "visit_source", "keyword_search_terms", "segments", "segment_usage"}) {
        EXPECT_EQ(Rows(history, std::string("SELECT count(*) FROM ") + table),
                  std::vector<std::string>{"0"})
            << table;
    }
    EXPECT_EQ(Rows(history, "SELECT count(*) FROM downloads"), std::vector<std::string>{"1"});

    EXPECT_TRUE(Same(ReadBytes(m_firefox / "cookies.sqlite"), cookies));
    EXPECT_TRUE(Same(Files(m_home / ".cache"), caches));
    // The size -1 beside a true shows that the key exists and its value is gone. A key merely
    // deleted would give false, an untouched one 23.
    EXPECT_EQ(TypedUrls(), std::make_pair(true, -1L)) << "the key is there again, empty";
    EXPECT_EQ(m_host.boxes.size(), 1u);
}

TEST_F(CleanupBrowserTest, TemporaryInternetFilesDeletesTheWebEntriesOfBothCaches) {
    MakeFirefox();
    MakeChromium();
    const auto cookies = ReadBytes(m_chromium / "Network/Cookies");

    cleanup::RunFromMainWindow(CleanKind::TemporaryInternetFiles);

    const fs::path entries = m_firefoxCache / "entries";
    // The keys of these two differ in their tags and in the number of data chunks, so both ways of
    // finding the URL are covered.
    EXPECT_FALSE(fs::exists(entries / "0A1B"));
    EXPECT_FALSE(fs::exists(entries / "0C2D"));
    EXPECT_TRUE(fs::exists(entries / "0E3F")) << "another scheme stays";
    EXPECT_TRUE(fs::exists(entries / "0F4A")) << "a file that is no entry stays";
    EXPECT_TRUE(fs::exists(m_firefoxCache / "index"));
    // Both files of an entry have to go together. The names that begin with ../ lie one folder up,
    // in Cache itself, where older profiles keep their entries.
    for (const char* gone :
         {"0123456789abcdef_0", "0123456789abcdef_1", "fedcba9876543210_0", "fedcba9876543210_1",
          "../aaaaaaaaaaaaaaaa_0", "../aaaaaaaaaaaaaaaa_1"}) {
        EXPECT_FALSE(fs::exists(m_chromiumCache / gone)) << gone;
    }
    for (const char* kept :
         {"00000000aaaaaaaa_0", "00000000aaaaaaaa_1", "index", "index-dir/the-real-index"}) {
        EXPECT_TRUE(fs::exists(m_chromiumCache / kept)) << kept;
    }
    EXPECT_TRUE(Same(ReadBytes(m_chromium / "Network/Cookies"), cookies));
    // All five visits made by MakeFirefox are still there: deleting a cached file of a site does
    // not touch the history of it.
    EXPECT_EQ(Rows(m_firefox / "places.sqlite", "SELECT count(*) FROM moz_historyvisits"),
              std::vector<std::string>{"5"});
    EXPECT_EQ(m_host.boxes.size(), 1u);
}

TEST_F(CleanupBrowserTest, NoDeletesNothingAndAsksTheCommandsQuestion) {
    MakeFirefox();
    MakeChromium();
    SetTypedUrls();
    // One snapshot serves all three commands, because none of them may change anything.
    const auto before = Files(m_home);
    const struct {
        CleanKind kind;
        const char* question;
    } cases[] = {
        {CleanKind::Cookies, "Are you sure you want to delete your cookies?"},
        {CleanKind::History, "Are you sure you want to delete your history of visited web sites?"},
        {CleanKind::TemporaryInternetFiles,
         "Are you sure you want to delete your Temporary Internet Files?"},
    };
    for (const auto& c : cases) {
        // Without this the boxes of the earlier commands would remain, and boxes[0] would be the
        // question of the first one each time.
        m_host.boxes.clear();
        m_host.answer = platform::mb::kNo;
        cleanup::RunFromMainWindow(c.kind);
        // After No there is no second box either, since nothing was attempted and so nothing can
        // have been left.
        ASSERT_EQ(m_host.boxes.size(), 1u);
        EXPECT_EQ(m_host.boxes[0].text, c.question);
        EXPECT_EQ(m_host.boxes[0].style, platform::mb::kYesNo | platform::mb::kQuestion);
        EXPECT_EQ(m_host.boxes[0].caption, "History Cleanup");
        // The new side is read with FileContents, while the old one left out SQLite's companion
        // files. A -wal or -shm file that appeared because a database was opened would therefore
        // be reported as new.
        EXPECT_TRUE(Same(FileContents(m_home), before));
        EXPECT_EQ(TypedUrls(), std::make_pair(true, 23L));
    }
}

TEST_F(CleanupBrowserTest, ARunningFirefoxProfileIsSkippedUntouchedAndNamed) {
    MakeFirefox();
    MakeChromium();
    for (CleanKind kind :
         {CleanKind::Cookies, CleanKind::History, CleanKind::TemporaryInternetFiles}) {
        // Made anew in each pass and let go at its end. It comes before the snapshots, so that
        // anything it puts into the profile to hold it counts as the state before the command.
        RunningFirefox running(m_firefox);
        const auto profile = FileContents(m_firefox);
        const auto cache = FileContents(m_firefoxCache);
        m_host.boxes.clear();
        cleanup::RunFromMainWindow(kind);
        // Companion files are compared too, so a skipped profile may not even gain the files that
        // opening a database can leave.
        EXPECT_TRUE(Same(FileContents(m_firefox), profile));
        EXPECT_TRUE(Same(FileContents(m_firefoxCache), cache));
        const std::vector<std::string> notices = Notices();
        // The notices are read by index below, so the test has to stop here if there is none.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_TRUE(Contains(notices[0], "Firefox is running")) << notices[0];
        EXPECT_TRUE(Contains(notices[0], "\"default-release\"")) << notices[0];
        EXPECT_TRUE(Contains(notices[0], "Close Firefox")) << notices[0];
        EXPECT_EQ(m_host.boxes[1].style, platform::mb::kOkOnly | platform::mb::kExclamation);
    }
    // The other browser was cleaned meanwhile.
    EXPECT_EQ(Rows(m_chromium / "Network/Cookies", "SELECT count(*) FROM cookies"),
              std::vector<std::string>{"0"});
    EXPECT_EQ(Rows(m_chromium / "History", "SELECT count(*) FROM visits"),
              std::vector<std::string>{"0"});
    EXPECT_FALSE(fs::exists(m_chromiumCache / "0123456789abcdef_0"));
}

TEST_F(CleanupBrowserTest, AChromiumLockOfALiveProcessSkipsTheBrowserAStaleOneDoesNot) {
    MakeFirefox();
    MakeChromium();
    const fs::path lock = m_home / ".config/chromium/SingletonLock";
    // Chromium's lock is a symbolic link whose target is not a path but the text "host-process".
    // This test's own process number names a process that is certainly alive.
    fs::create_symlink(HostName() + "-" + std::to_string(::getpid()), lock);
    const auto chromium = FileContents(m_home / ".config/chromium");

    cleanup::RunFromMainWindow(CleanKind::Cookies);

    EXPECT_TRUE(Same(FileContents(m_home / ".config/chromium"), chromium));
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_TRUE(Contains(Notices()[0], "Close Chromium")) << Notices()[0];
    // The lock holds back Chromium only; the Firefox cookies are deleted in the same run.
    EXPECT_EQ(Rows(m_firefox / "cookies.sqlite", "SELECT count(*) FROM moz_cookies"),
              std::vector<std::string>{"0"});

    // A lock of another computer holds the profile too: that browser may be using it over the
    // network.
    fs::remove(lock);
    // The process of this number has ended, so only the foreign host name can make the lock count
    // as held. A process number says nothing about another computer.
    fs::create_symlink("another-computer-" + std::to_string(EndedProcess()), lock);
    const auto held = FileContents(m_home / ".config/chromium");
    m_host.boxes.clear();
    cleanup::RunFromMainWindow(CleanKind::History);
    EXPECT_TRUE(Same(FileContents(m_home / ".config/chromium"), held));
    ASSERT_EQ(Notices().size(), 1u);

    // A lock left behind by a browser that has ended does not hold the profile.
    fs::remove(lock);
    // Now the host is this one and the process has ended: the only one of the three locks that may
    // be ignored.
    fs::create_symlink(HostName() + "-" + std::to_string(EndedProcess()), lock);
    m_host.boxes.clear();
    cleanup::RunFromMainWindow(CleanKind::Cookies);
    EXPECT_TRUE(Notices().empty());
    // The cookies were still there to delete, because the first run had skipped them.
    EXPECT_EQ(Rows(m_chromium / "Network/Cookies", "SELECT count(*) FROM cookies"),
              std::vector<std::string>{"0"});
}

TEST_F(CleanupBrowserTest, ADamagedOrUnknownDatabaseIsSkippedUnchangedWithItsName) {
    MakeFirefox();
    MakeChromium();
    // This does not begin with the SQLite file header, so it cannot be opened as a database at
    // all.
    WriteBytes(m_firefox / "cookies.sqlite", std::string(4096, 'Z'));
    // A sound database with one unexpected column name. This is the second reason to skip, told
    // apart from damage by the word "layout" in the notice.
    Sql(m_chromium / "Network/Cookies", "ALTER TABLE cookies RENAME COLUMN path TO route;");
    // Taken after the damage and the renaming, as it is these bytes that must survive.
    const auto damaged = ReadBytes(m_firefox / "cookies.sqlite");
    const auto unknown = ReadBytes(m_chromium / "Network/Cookies");
    // A third profile with nothing wrong shows that two skipped databases do not end the run. With
    // false as the last argument its Cookies file lies directly in the profile and not under
    // Network.
    MakeChromiumProfile(m_home, "google-chrome", "Profile 1", false);
    Sql(m_home / ".config/google-chrome/Profile 1/Cookies",
        "INSERT INTO cookies VALUES (1, '.example.com', '', 'a', 'v', x'', '/', 0, 1, 1, 0, 1, 1, "
        "1, 0, 2, 443, 0);");

    cleanup::RunFromMainWindow(CleanKind::Cookies);

    EXPECT_TRUE(Same(ReadBytes(m_firefox / "cookies.sqlite"), damaged));
    EXPECT_TRUE(Same(ReadBytes(m_chromium / "Network/Cookies"), unknown));
    EXPECT_EQ(
        Rows(m_home / ".config/google-chrome/Profile 1/Cookies", "SELECT count(*) FROM cookies"),
        std::vector<std::string>{"0"});
    // Both skipped databases are told in one box after the question, not in a box each.
    ASSERT_EQ(m_host.boxes.size(), 2u);
    const std::string& notice = m_host.boxes[1].text;
    EXPECT_TRUE(Contains(notice, (m_firefox / "cookies.sqlite").string() + " was skipped"))
        << notice;
    EXPECT_TRUE(Contains(notice, "damaged")) << notice;
    EXPECT_TRUE(Contains(notice, (m_chromium / "Network/Cookies").string() + " was skipped"))
        << notice;
    EXPECT_TRUE(Contains(notice, "layout")) << notice;
}

TEST_F(CleanupBrowserTest, ALockedDatabaseIsSkippedUnchanged) {
    MakeChromium();
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((m_chromium / "History").c_str(), &other), SQLITE_OK);
    // EXCLUSIVE takes the lock at once. A plain BEGIN would lock nothing until its first
    // statement, and the command would find the database free.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto history = ReadBytes(m_chromium / "History");

    cleanup::RunFromMainWindow(CleanKind::History);

    // The lock is released before the checks, because a failing ASSERT below would leave the test
    // with the connection still open.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_TRUE(Same(ReadBytes(m_chromium / "History"), history));
    ASSERT_EQ(Notices().size(), 1u);
    EXPECT_TRUE(Contains(Notices()[0], "locked")) << Notices()[0];
}

TEST_F(CleanupBrowserTest, NoSymbolicLinkLeadsOutOfAProfile) {
    MakeFirefox();
    // A database and a cache elsewhere, reached by links from inside the profile.
    const fs::path elsewhere = m_folder.Path() / "elsewhere";
    // The linked database holds a cookie row and the linked cache an https entry, so following
    // either link would delete something and show in the snapshot of this folder.
    Sql(elsewhere / "cookies.sqlite",
        "CREATE TABLE moz_cookies (id INTEGER PRIMARY KEY, host TEXT, path TEXT);"
        "INSERT INTO moz_cookies VALUES (1, '.example.com', '/');");
    fs::remove(m_firefox / "cookies.sqlite");
    fs::create_symlink(elsewhere / "cookies.sqlite", m_firefox / "cookies.sqlite");
    WriteFirefoxCacheEntry(elsewhere / "entries", "AAAA", ":https://example.com/outside.js");
    // Two kinds of link are tried: a single entry linked into the real cache folder, and further
    // down a whole entries folder linked into the profile.
    fs::create_symlink(elsewhere / "entries" / "AAAA", m_firefoxCache / "entries" / "LINK");
    fs::create_directories(m_firefox / "cache2");
    fs::create_symlink(elsewhere / "entries", m_firefox / "cache2" / "entries");
    const auto outside = FileContents(elsewhere);

    cleanup::RunFromMainWindow(CleanKind::Cookies);
    cleanup::RunFromMainWindow(CleanKind::TemporaryInternetFiles);

    EXPECT_TRUE(Same(FileContents(elsewhere), outside));
    // The link itself stays as well; it is neither followed nor removed.
    EXPECT_TRUE(fs::is_symlink(m_firefoxCache / "entries" / "LINK"));
    EXPECT_FALSE(fs::exists(m_firefoxCache / "entries" / "0A1B")) << "the real cache is cleaned";
    // Both commands add to the same list of boxes. Box 0 is the question about cookies and box 1
    // its notice, which names the linked database; the question of the second command comes later.
    ASSERT_GE(m_host.boxes.size(), 2u);
    EXPECT_TRUE(Contains(m_host.boxes[1].text, (m_firefox / "cookies.sqlite").string()))
        << m_host.boxes[1].text;
}

TEST_F(CleanupBrowserTest, WithoutBrowsersEveryCommandFinishesSilently) {
    for (CleanKind kind :
         {CleanKind::Cookies, CleanKind::History, CleanKind::TemporaryInternetFiles}) {
        m_host.boxes.clear();
        cleanup::RunFromMainWindow(kind);
        // A browser that is not installed is no reason for a notice, so only the question appears.
        EXPECT_EQ(m_host.boxes.size(), 1u);
    }
    EXPECT_EQ(TypedUrls(), std::make_pair(true, -1L)) << "History made the missing key";
}

TEST_F(CleanupBrowserTest, AStoreThatCannotBeWrittenRaises1001AfterCleaning) {
    MakeFirefox();
    // A plain file stands where a folder is needed, so no store can be created below it, whatever
    // rights the test runs with.
    WriteBytes(m_folder.Path() / "blocked", "a file where the store's folder should be");
    platform::FileRegistry blocked(m_folder.Path() / "blocked" / "registry");
    platform::SetRegistry(&blocked);
    try {
        cleanup::RunFromMainWindow(CleanKind::History);
        // Reached only if the command returns normally, which would otherwise let the test pass
        // without checking the error.
        ADD_FAILURE() << "no error raised";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), 1001u);
        EXPECT_EQ(error.Description(), "Unable to create the registry key");
    }
    // The visits are already gone when the error is raised: the browser data is cleaned first and
    // the registry key renewed afterwards.
    EXPECT_EQ(Rows(m_firefox / "places.sqlite", "SELECT count(*) FROM moz_historyvisits"),
              std::vector<std::string>{"0"});
}

TEST_F(CleanupBrowserTest, EveryCookieOfAHostAndPathGoesInEveryProfile) {
    MakeFirefox();
    const fs::path second = MakeFirefoxProfile(m_home, "work", "efgh5678.work");
    // Two cookies with different names but the same host and path, in a second profile that shares
    // them with the first.
    Sql(second / "cookies.sqlite",
        "INSERT INTO moz_cookies (id, name, value, host, path) VALUES "
        "(7, 'sid', '3', '.example.com', '/'), (8, 'other', '4', '.example.com', '/');");
    platform::UrlCache& cache = *m_cache;
    std::vector<std::string> list;
    cleanup::FillUrlCacheList(cache, list);
    // An entry is named by host and path without the cookie's name, so equal names repeat: two
    // from the first profile and two from the second.
    EXPECT_EQ(std::count(list.begin(), list.end(), "Cookie:.example.com/"), 4);
    // Page 1 has two visits but is listed once, since the history gives one entry for a page and
    // not one for a visit.
    EXPECT_EQ(std::count(list.begin(), list.end(), "Visited: https://example.com/a"), 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), "https://example.com/app.js"), 1);
    EXPECT_EQ(std::count(list.begin(), list.end(), "moz-extension://abc/icon.png"), 1);
    // One call removes all four rows across both profiles, which is why the second call finds
    // nothing and returns false.
    EXPECT_TRUE(cache.DeleteUrlCacheEntry("Cookie:.example.com/"));
    EXPECT_FALSE(cache.DeleteUrlCacheEntry("Cookie:.example.com/")) << "nothing left to delete";
    EXPECT_EQ(Rows(m_firefox / "cookies.sqlite", "SELECT host, path FROM moz_cookies"),
              std::vector<std::string>{"shop.example.org|/cart"});
    EXPECT_EQ(Rows(second / "cookies.sqlite", "SELECT count(*) FROM moz_cookies"),
              std::vector<std::string>{"0"});
    // Finding nothing to delete is told by the return value alone and leaves no notice.
    EXPECT_TRUE(cache.TakeNotices().empty());
}

TEST(BrowserCacheKeyTest, FindsTheUrlInEachBrowsersKey) {
    // Both functions are given every key, the other browser's form included, so the table also
    // fixes what each makes of a key it does not understand.
    const struct {
        std::string_view key;
        std::string firefox;
        std::string chromium;
    } cases[] = {
        {":https://a.example/x", "https://a.example/x", ":https://a.example/x"},
        {"a,:http://a.example/", "http://a.example/", "a,:http://a.example/"},
        {"O^userContextId=1,,2,a,:https://b.example/", "https://b.example/",
         "O^userContextId=1,,2,a,:https://b.example/"},
        {"a,~1600000000,:https://c.example/?q=a,b", "https://c.example/?q=a,b",
         "a,~1600000000,:https://c.example/?q=a,b"},
        {"no url here", "", "here"},
        {"1/0/_dk_https://a.example https://a.example https://a.example/app.js", "",
         "https://a.example/app.js"},
        {"1/0/https://d.example/", "", "https://d.example/"},
        {"https://e.example/", "", "https://e.example/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::browsercache::UrlFromFirefoxKey(c.key), c.firefox) << c.key;
        EXPECT_EQ(platform::browsercache::UrlFromChromiumKey(c.key), c.chromium) << c.key;
    }
}

}  // namespace

namespace {

// Firefox stores the numbers of its cache files with the highest byte first. The braces build the
// string from four separate characters, so zero bytes are kept: 4 becomes 0, 0, 0, 4.
std::string BigEndian(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

TEST_F(CleanupBrowserTest, MalformedCacheFilesAreNeitherListedNorDeleted) {
    MakeFirefox();
    MakeChromium();
    const fs::path entries = m_firefoxCache / "entries";
    // A valid entry to take apart: data "cached data" (11 bytes), metadata from offset 11.
    const std::string valid = ReadBytes(entries / "0A1B");
    const std::size_t header = 11 + 4 + 2;  // data, metadata hash, one chunk hash
    // The last four bytes of an entry say where its metadata starts. One case points far past the
    // end, and one points to 4, where that number itself begins, so no metadata is left.
    // BAD-VERSION replaces the first header field, at 17. KEY-TOO-LONG replaces the key length at
    // 17 + 24 = 41. TRUNCATED keeps a valid offset of 11, but half the file is missing behind it.
    const struct {
        const char* name;
        std::string bytes;
    } firefox[] = {
        {"EMPTY", ""},
        {"SHORT", "abc"},
        {"OFFSET-PAST-END", "https://x/" + BigEndian(0xfffffff0)},
        {"OFFSET-AT-END", "0123" + BigEndian(4)},
        {"BAD-VERSION", valid.substr(0, header) + BigEndian(99) + valid.substr(header + 4)},
        {"KEY-TOO-LONG",
         valid.substr(0, header + 24) + BigEndian(0x7fffffff) + valid.substr(header + 28)},
        {"TRUNCATED", valid.substr(0, valid.size() / 2) + valid.substr(valid.size() - 4)},
    };
    for (const auto& f : firefox) {
        WriteBytes(entries / f.name, f.bytes);
    }
    const std::string chromiumValid = ReadBytes(m_chromiumCache / "fedcba9876543210_0");
    // Offset 12 of a Chromium entry holds the key length, lowest byte first, so these four bytes
    // read as 0x7fffffff. The last case has valid contents and fails by its name alone, which is
    // not sixteen hexadecimal digits.
    const struct {
        const char* name;
        std::string bytes;
    } chromium[] = {
        {"1111111111111111_0", ""},
        {"2222222222222222_0", "X" + chromiumValid.substr(1)},  // wrong magic
        {"3333333333333333_0", chromiumValid.substr(0, 12) + std::string("\xff\xff\xff\x7f", 4) +
                                   chromiumValid.substr(16)},
        {"not-an-entry_0", chromiumValid},
    };
    for (const auto& c : chromium) {
        WriteBytes(m_chromiumCache / c.name, c.bytes);
    }

    std::vector<std::string> list;
    cleanup::FillUrlCacheList(*m_cache, list);
    std::vector<std::string> cached;
    // The list also holds the cookies and visited pages of both profiles; what remains after
    // leaving them out comes from the cache folders.
    std::copy_if(list.begin(), list.end(), std::back_inserter(cached), [](const std::string& url) {
        return !url.starts_with("Cookie:") && !url.starts_with("Visited: ");
    });
    // Folders are read in no fixed order, so the names are sorted before the comparison.
    std::sort(cached.begin(), cached.end());
    // app.js appears twice because each browser has cached it. x.css appears once although
    // "not-an-entry_0" holds a full copy of that entry, so a badly named file is not listed.
    EXPECT_EQ(cached, (std::vector<std::string>{
                          "chrome://settings/strings.js", "http://example.com/logo.png",
                          "http://example.com/x.css", "https://example.com/app.js",
                          "https://example.com/app.js", "https://example.com/old.js",
                          "moz-extension://abc/icon.png"}));
    cleanup::RunFromMainWindow(CleanKind::TemporaryInternetFiles);
    // Several of these files still contain an http address in their bytes. They stay because they
    // cannot be read as entries, not because no address is in them.
    for (const auto& f : firefox) {
        EXPECT_TRUE(fs::exists(entries / f.name)) << f.name;
    }
    for (const auto& c : chromium) {
        EXPECT_TRUE(fs::exists(m_chromiumCache / c.name)) << c.name;
    }
}

}  // namespace
