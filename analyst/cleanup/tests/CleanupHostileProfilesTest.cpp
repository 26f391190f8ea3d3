// The cleanup over profiles set up as a hostile or careless user might: profile folders reached
// through links or "..", cookies whose host or path is no text, databases with a second name, a
// cache the user may not change, and stores a command has no business opening.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BrowserProfiles.h"
#include "RecordingHost.h"
#include "analyst/cleanup/CleanupCommands.h"
#include "platform/Host.h"
#include "platform/posix/BrowserUrlCache.h"
#include "platform/posix/FileRegistry.h"
#include "platform/tests/support/OrdinaryUser.h"

namespace {

using namespace fixtures;
using cleanup::CleanKind;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class CleanupHostileProfilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_home = m_folder.Path() / "home";
        fs::create_directories(m_home);
        m_registry = std::make_unique<platform::FileRegistry>(m_folder.Path() / "registry");
        m_cache =
            std::make_unique<platform::BrowserUrlCache>(platform::BrowserFolders::ForHome(m_home));
    }

    cleanup::CleanOutcome Clean(CleanKind kind) {
        return cleanup::Clean(kind, *m_cache, *m_registry);
    }
    std::string Notices(const cleanup::CleanOutcome& outcome) const {
        std::string text;
        for (const std::string& notice : outcome.notices) {
            text += notice + "\n";
        }
        return text;
    }
    static std::string Count(const fs::path& database, const std::string& table) {
        return Rows(database, "SELECT count(*) FROM " + table).at(0);
    }
    static void AddCookie(const fs::path& chromiumCookies, const std::string& host) {
        Sql(chromiumCookies,
            "INSERT INTO cookies VALUES (1, '" + host +
                "', '', 'sid', 'v', x'', '/', 0, 1, 1, 0, 1, 1, 1, 0, 2, 443, 0);");
    }

    TemporaryFolder m_folder;
    fs::path m_home;
    std::unique_ptr<platform::FileRegistry> m_registry;
    std::unique_ptr<platform::BrowserUrlCache> m_cache;
};

// A profile folder reached through a symbolic link, or through ".." in profiles.ini, is followed
// while it stays inside the home folder, for every browser alike; one leading elsewhere is skipped
// with a notice that names it, and nothing there changes.
TEST_F(CleanupHostileProfilesTest, LinkedProfilesAreFollowedOnlyInsideTheHome) {
    // Chromium: a profile kept elsewhere in the home, and one outside it, both linked in.
    const fs::path inside = MakeChromiumProfile(m_home / "kept", "chromium", "Default");
    AddCookie(inside / "Network/Cookies", ".inside.example");
    const fs::path outside = MakeChromiumProfile(m_folder.Path() / "other", "chromium", "Default");
    AddCookie(outside / "Network/Cookies", ".outside.example");
    const fs::path userData = m_home / ".config/chromium";
    fs::create_directories(userData);
    fs::create_directory_symlink(inside, userData / "Profile 2");
    fs::create_directory_symlink(outside, userData / "Profile 3");
    // Firefox: a profile linked from elsewhere in the home, one whose Path= climbs out of the
    // home, and an absolute one outside it.
    const fs::path firefoxRoot = m_home / ".mozilla/firefox";
    const fs::path linkedTarget = MakeFirefoxProfile(m_home / "spare", "spare", "s.spare");
    Sql(linkedTarget / "cookies.sqlite",
        "INSERT INTO moz_cookies (id, host, path) VALUES (1, '.linked.example', '/');");
    MakeFirefoxProfile(m_home, "linked", "l.linked");
    fs::remove_all(firefoxRoot / "l.linked");
    fs::create_directory_symlink(linkedTarget, firefoxRoot / "l.linked");
    const fs::path escaped = MakeFirefoxProfile(m_folder.Path(), "escaped", "e.escaped");
    Sql(escaped / "cookies.sqlite",
        "INSERT INTO moz_cookies (id, host, path) VALUES (1, '.escaped.example', '/');");
    std::ofstream(firefoxRoot / "profiles.ini", std::ios::app)
        << "[Profile7]\nName=climbing\nIsRelative=1\nPath=../../../.mozilla/firefox/e.escaped\n\n"
        << "[Profile8]\nName=absolute\nIsRelative=0\nPath=" << escaped.string() << "\n\n";
    const auto outsideBefore = FileContents(m_folder.Path() / "other");
    const auto escapedBefore = ReadBytes(escaped / "cookies.sqlite");

    const cleanup::CleanOutcome outcome = Clean(CleanKind::Cookies);

    EXPECT_EQ(Count(inside / "Network/Cookies", "cookies"), "0");
    EXPECT_EQ(Count(linkedTarget / "cookies.sqlite", "moz_cookies"), "0");
    EXPECT_EQ(FileContents(m_folder.Path() / "other"), outsideBefore);
    EXPECT_EQ(ReadBytes(escaped / "cookies.sqlite"), escapedBefore);
    const std::string notices = Notices(outcome);
    EXPECT_TRUE(Contains(notices, "The Chromium profile \"Profile 3\" (" +
                                      (userData / "Profile 3").string() +
                                      ") leads outside the home folder, to " + outside.string() +
                                      "; it was skipped and left unchanged."))
        << notices;
    EXPECT_TRUE(
        Contains(notices, "The Firefox profile \"climbing\" (" +
                              (firefoxRoot / "../../../.mozilla/firefox/e.escaped").string() +
                              ") leads outside the home folder"))
        << notices;
    EXPECT_EQ(outcome.notices.size(), 2u) << notices << "the absolute one is the same folder";
    EXPECT_EQ(outcome.notDeleted, 0u);
}

// Cookies whose host or path is NULL or a BLOB are listed and deleted like any other.
TEST_F(CleanupHostileProfilesTest, CookiesWithoutTextHostOrPathAreDeleted) {
    const fs::path firefox = MakeFirefoxProfile(m_home, "default", "d.default");
    Sql(firefox / "cookies.sqlite", R"sql(
        INSERT INTO moz_cookies (id, name, host, path) VALUES
          (1, 'a', NULL, '/'), (2, 'b', '.example.com', NULL), (3, 'c', x'2e0061ff', x'2f00'),
          (4, 'd', NULL, NULL), (5, 'e', '.example.com', '/');
    )sql");
    const fs::path chromium = MakeChromiumProfile(m_home, "chromium", "Default");
    Sql(chromium / "Network/Cookies", R"sql(
        INSERT INTO cookies VALUES
          (1, x'2e62696e', '', 'a', 'v', x'', x'2f', 0, 1, 1, 0, 1, 1, 1, 0, 2, 443, 0),
          (2, '.example.com', '', 'b', 'v', x'', '/', 0, 1, 1, 0, 1, 1, 1, 0, 2, 443, 0);
    )sql");

    const cleanup::CleanOutcome outcome = Clean(CleanKind::Cookies);

    EXPECT_EQ(Count(firefox / "cookies.sqlite", "moz_cookies"), "0");
    EXPECT_EQ(Count(chromium / "Network/Cookies", "cookies"), "0");
    EXPECT_EQ(outcome.listed, 7u);
    EXPECT_TRUE(outcome.Complete()) << Notices(outcome);
}

// Cookies opens the cookie databases and nothing else: a history database in WAL mode keeps its
// bytes and its log, and a damaged one is no concern of it.
TEST_F(CleanupHostileProfilesTest, CookiesLeavesTheHistoryDatabasesUnopened) {
    const fs::path firefox = MakeFirefoxProfile(m_home, "default", "d.default");
    Sql(firefox / "cookies.sqlite",
        "INSERT INTO moz_cookies (id, host, path) VALUES (1, '.example.com', '/');");
    // A writer that ends without closing leaves its log and shared memory behind, as a browser
    // that was killed does.
    std::fflush(nullptr);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        sqlite3* db = nullptr;
        sqlite3_open((firefox / "places.sqlite").c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA wal_autocheckpoint = 0; INSERT INTO moz_places (id, url) VALUES "
                     "(1, 'https://example.com/'); INSERT INTO moz_historyvisits (place_id) "
                     "VALUES (1);",
                     nullptr, nullptr, nullptr);
        std::_Exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ASSERT_TRUE(fs::exists(firefox / "places.sqlite-wal"));
    const fs::path chromium = MakeChromiumProfile(m_home, "chromium", "Default");
    WriteBytes(chromium / "History", std::string(8192, 'Z'));
    const auto history = FileContents(firefox);

    const cleanup::CleanOutcome outcome = Clean(CleanKind::Cookies);

    EXPECT_TRUE(outcome.Complete()) << Notices(outcome);
    EXPECT_EQ(outcome.listed, 1u);
    const auto after = FileContents(firefox);
    for (const char* name : {"places.sqlite", "places.sqlite-wal", "places.sqlite-shm"}) {
        const std::string key = (firefox / name).string();
        ASSERT_TRUE(after.contains(key)) << name << " vanished";
        EXPECT_TRUE(after.at(key) == history.at(key)) << name << " changed";
    }
    EXPECT_EQ(Count(firefox / "cookies.sqlite", "moz_cookies"), "0");
}

// A database with a second name (a hard link, possibly to a file outside the profile) is not
// changed; the notice says why.
TEST_F(CleanupHostileProfilesTest, ADatabaseWithASecondNameIsRefused) {
    const fs::path firefox = MakeFirefoxProfile(m_home, "default", "d.default");
    Sql(firefox / "cookies.sqlite",
        "INSERT INTO moz_cookies (id, host, path) VALUES (1, '.example.com', '/');");
    const fs::path precious = m_folder.Path() / "precious.sqlite";
    fs::create_hard_link(firefox / "cookies.sqlite", precious);
    const std::string before = ReadBytes(precious);

    const cleanup::CleanOutcome outcome = Clean(CleanKind::Cookies);

    EXPECT_EQ(ReadBytes(precious), before);
    ASSERT_EQ(outcome.notices.size(), 1u);
    EXPECT_EQ(outcome.notices[0], "The database " + (firefox / "cookies.sqlite").string() +
                                      " has more than one name (a hard link), so a change would "
                                      "reach files outside its profile folder; it was skipped "
                                      "and left unchanged.");
}

// Cached files the user may not remove are counted and named, and the command is not complete.
TEST_F(CleanupHostileProfilesTest, ACacheThatCannotBeChangedNamesWhatStayed) {
    const fs::path firefox = MakeFirefoxProfile(m_home, "default", "d.default");
    const fs::path entries = m_home / ".cache/mozilla/firefox/d.default/cache2/entries";
    WriteFirefoxCacheEntry(entries, "0A1B", "a,:https://example.com/app.js");
    WriteFirefoxCacheEntry(entries, "0C2D", ":http://example.com/logo.png");
    WriteFirefoxCacheEntry(entries, "0E3F", ":chrome://not/web.css");
    dunmere::testing::GiveToOrdinaryUser(m_folder.Path());
    ::chmod(entries.c_str(), 0555);

    dunmere::testing::AsOrdinaryUser([&] {
        platform::BrowserUrlCache cache(platform::BrowserFolders::ForHome(m_home));
        platform::FileRegistry registry(m_folder.Path() / "registry");
        const cleanup::CleanOutcome outcome =
            cleanup::Clean(CleanKind::TemporaryInternetFiles, cache, registry);
        EXPECT_EQ(outcome.listed, 2u);
        EXPECT_EQ(outcome.notDeleted, 2u);
        EXPECT_EQ(outcome.notDeletedNames,
                  (std::vector<std::string>{"https://example.com/app.js",
                                            "http://example.com/logo.png"}));
        ASSERT_EQ(outcome.notices.size(), 1u);
        EXPECT_EQ(outcome.notices[0], "2 cached entries in " + entries.string() +
                                          " could not be removed (Permission denied).");
        EXPECT_FALSE(outcome.Complete());
    });
    ::chmod(entries.c_str(), 0755);
    EXPECT_TRUE(fs::exists(entries / "0A1B"));
    EXPECT_TRUE(fs::exists(entries / "0C2D"));
}

}  // namespace
