// The command logic alone, over a URL cache held in memory.
#include "analyst/cleanup/CleanupCommands.h"

#include <gtest/gtest.h>

#include <memory>

#include "BrowserProfiles.h"
#include "FakeUrlCache.h"
#include "RecordingHost.h"
#include "platform/Host.h"
#include "platform/posix/FileRegistry.h"

namespace {

using cleanup::CleanKind;
using fixtures::FakeUrlCache;
using fixtures::RecordingHost;
using platform::NORMAL_CACHE_ENTRY;

// Checks the choices the commands make (which entries they list, delete, count and report) against
// a fake cache whose entries, failures and notices the tests set by hand. The commands reach that
// cache, a recording host and a real file registry through the hooks set in SetUp. A test fills
// m_cache, runs a command and reads back the logs of the fake and the boxes of the host. Logs and
// entries build up within a test, so one that runs several commands clears what it compares in
// between.
class CleanupCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        m_registry = std::make_unique<platform::FileRegistry>(m_folder.Path() / "registry");
        platform::SetHost(&m_host);
        platform::SetRegistry(m_registry.get());
        platform::SetUrlCache(&m_cache);
    }
    void TearDown() override {
        platform::SetHost(nullptr);
        platform::SetRegistry(nullptr);
        platform::SetUrlCache(nullptr);
    }
    // Adds to the entries already there and does not replace them. The flag has bit 0 set, without
    // which an entry would never be listed.
    void Entries(const std::vector<std::string>& urls) {
        for (const std::string& url : urls) {
            m_cache.entries.push_back({url, NORMAL_CACHE_ENTRY});
        }
    }
    // Opens and never creates the key, so that asking whether it exists cannot change the answer.
    bool TypedUrlsExists() {
        platform::HKEY key = 0;
        const bool exists =
            m_registry->RegOpenKeyEx(platform::HKEY_CURRENT_USER, cleanup::kTypedUrlsKey,
                                     platform::KEY_READ, key) == platform::ERROR_SUCCESS;
        m_registry->RegCloseKey(key);
        return exists;
    }

    fixtures::TemporaryFolder m_folder;
    RecordingHost m_host;
    FakeUrlCache m_cache;
    std::unique_ptr<platform::FileRegistry> m_registry;
};

TEST_F(CleanupCommandsTest, TheListHoldsOnlyEntriesWithBitZeroInCacheOrder) {
    // What counts is bit 0 and not equality with one flag: 3 has it and is kept, while 0 and the
    // flags that lack it drop out. Expected are four names, one of them twice, because equal names
    // are not merged.
    m_cache.entries = {
        {"Cookie:a.example/", NORMAL_CACHE_ENTRY | platform::COOKIE_CACHE_ENTRY},
        {"Visited: https://b.example/", platform::URLHISTORY_CACHE_ENTRY},  // no bit 0
        {"https://c.example/", 0},
        {"https://d.example/", platform::STICKY_CACHE_ENTRY},
        {"https://e.example/", 3},
        {"Visited: https://f.example/", NORMAL_CACHE_ENTRY | platform::URLHISTORY_CACHE_ENTRY},
        {"Cookie:a.example/", NORMAL_CACHE_ENTRY},  // the same name again
    };
    // The list starts with an old name to show that filling replaces its contents and does not add
    // to them.
    std::vector<std::string> list = {"left over from before"};
    cleanup::FillUrlCacheList(m_cache, list);
    EXPECT_EQ(list, (std::vector<std::string>{"Cookie:a.example/", "https://e.example/",
                                              "Visited: https://f.example/", "Cookie:a.example/"}));
    EXPECT_EQ(m_cache.closes, 1);

    m_cache.entries.clear();
    cleanup::FillUrlCacheList(m_cache, list);
    EXPECT_TRUE(list.empty()) << "an empty cache empties the list";
    // The count covers both calls. It stays at 1 because a search that finds nothing gives no
    // handle.
    EXPECT_EQ(m_cache.closes, 1) << "no handle, nothing to close";
}

TEST_F(CleanupCommandsTest, EachCommandDeletesExactlyTheEntriesWithItsPrefix) {
    const std::vector<std::string> urls = {
        "Cookie:user@a.example/",
        "cookie:user@b.example/",
        "COOKIE:c/",
        "Cookies",
        "Cooki",
        "Visited: https://a.example/",
        "visited: https://b/",
        "Visited:x",
        "Visite",
        "http://a.example/",
        "https://b.example/",
        "HTTP://c.example/",
        "ftp://d.example/",
        "httpx",
        " http://e.example/",
        "",
    };
    const struct {
        CleanKind kind;
        std::vector<std::string> deleted;
    } cases[] = {
        {CleanKind::Cookies, {"Cookie:user@a.example/", "Cookies"}},
        {CleanKind::History, {"Visited: https://a.example/", "Visited:x"}},
        {CleanKind::TemporaryInternetFiles, {"http://a.example/", "https://b.example/", "httpx"}},
    };
    // The entries and both logs are emptied for each command, so the expected lists hold for that
    // command alone.
    for (const auto& c : cases) {
        m_cache.entries.clear();
        m_cache.deleted.clear();
        m_cache.insideRun.clear();
        Entries(urls);
        cleanup::RunFromMainWindow(c.kind);
        EXPECT_EQ(m_cache.deleted, c.deleted) << cleanup::CommandFor(c.kind).prefix;
        // The log has one flag for each deletion. Two deletions must give {true, true}; a deletion
        // made outside the run would show as false.
        EXPECT_EQ(m_cache.insideRun, std::vector<bool>(c.deleted.size(), true))
            << "the deletions come as one run";
    }
}

// Every entry the command listed and could not delete is counted and named: failed deletions,
// and deletions the cache undid with their store (counted; the store's notice names it).
TEST_F(CleanupCommandsTest, EntriesLeftUndeletedAreCountedAndNamed) {
    Entries({"https://a.example/", "https://b.example/", "https://c.example/"});
    m_cache.failing = {"https://a.example/", "https://b.example/"};
    cleanup::RunFromMainWindow(CleanKind::TemporaryInternetFiles);
    // The fake logs attempts, failed ones included. The third name shows that two failures do not
    // stop the command.
    EXPECT_EQ(m_cache.deleted, (std::vector<std::string>{"https://a.example/", "https://b.example/",
                                                         "https://c.example/"}));
    ASSERT_EQ(m_host.boxes.size(), 2u) << "the question, then what was left";
    EXPECT_EQ(m_host.boxes[1].style, platform::mb::kOkOnly | platform::mb::kExclamation);
    EXPECT_EQ(m_host.boxes[1].text,
              "Some browser data was left as it was:\n\n2 entries were listed and not deleted:\n"
              "https://a.example/\nhttps://b.example/");

    m_cache.failing = {"https://c.example/"};
    // Stands for deletions that seemed to succeed and were then taken back together with their
    // store.
    m_cache.undone = 4;
    m_cache.notices = {"The database d was skipped and left unchanged: disk full."};
    // Called directly, so no question is asked and the outcome itself can be examined.
    const cleanup::CleanOutcome outcome =
        cleanup::Clean(CleanKind::TemporaryInternetFiles, m_cache, *m_registry);
    // Three again, although c was deleted by the run before: the fake keeps its entries after a
    // deletion.
    EXPECT_EQ(outcome.listed, 3u);
    // One failed deletion and four undone ones make 5. Only the failed one has a name to give, so
    // the text ends with 5 - 1 = 4 more.
    EXPECT_EQ(outcome.notDeleted, 5u);
    EXPECT_EQ(outcome.notDeletedNames, std::vector<std::string>{"https://c.example/"});
    EXPECT_FALSE(outcome.Complete());
    EXPECT_EQ(cleanup::OutcomeText(outcome),
              "Some browser data was left as it was:\n\nThe database d was skipped and left "
              "unchanged: disk full.\n\n5 entries were listed and not deleted:\n"
              "https://c.example/\n... and 4 more");

    // Only the first names are kept; the rest are counted.
    m_cache.entries.clear();
    m_cache.failing.clear();
    for (int i = 0; i < 150; ++i) {
        const std::string url = "http://" + std::to_string(i) + "/";
        Entries({url});
        m_cache.failing.insert(url);
    }
    const cleanup::CleanOutcome many =
        cleanup::Clean(CleanKind::TemporaryInternetFiles, m_cache, *m_registry);
    // It is 150 and not 154: the four undone deletions belonged to the previous run and are not
    // counted again.
    EXPECT_EQ(many.notDeleted, 150u);
    EXPECT_EQ(many.notDeletedNames.size(), cleanup::kNamedLimit);
    EXPECT_EQ(many.notDeletedNames.back(), "http://99/");
    // A single entry takes its own wording, "entry was" in place of "entries were".
    EXPECT_EQ(cleanup::NotDeletedHeading(1), "1 entry was listed and not deleted:");
}

// Each command asks the cache for its own entries only, lets the host's events through between
// entries, and ignores a second command asked for meanwhile.
TEST_F(CleanupCommandsTest, ACommandAsksForItsPrefixAndKeepsTheEventsFlowing) {
    struct PumpingHost : RecordingHost {
        void DoEvents() override {
            ++events;
            // Fires once, on the second call, when the first command is still at work. The counter
            // keeps rising, so the commands run later in this test get no such click.
            if (events == 2) {
                cleanup::RunFromMainWindow(CleanKind::History);  // a click let through
            }
        }
        int events = 0;
    } host;
    platform::SetHost(&host);
    Entries({"Cookie:a/", "Visited: b", "Cookie:c/", "http://d/"});
    cleanup::RunFromMainWindow(CleanKind::Cookies);
    EXPECT_EQ(m_cache.prefixes, std::vector<std::string>{"Cookie"});
    EXPECT_EQ(m_cache.SearchPrefix(), "") << "the prefix is given back";
    EXPECT_EQ(m_cache.deleted, (std::vector<std::string>{"Cookie:a/", "Cookie:c/"}));
    // With fewer calls the click would never have happened, and the two checks below would prove
    // nothing.
    EXPECT_GE(host.events, 2);
    EXPECT_EQ(host.boxes.size(), 1u) << "the second command asked nothing";
    // Had the History click been carried out, it would have created this key.
    EXPECT_FALSE(TypedUrlsExists()) << "and did nothing";

    m_cache.prefixes.clear();
    for (CleanKind kind : {CleanKind::History, CleanKind::TemporaryInternetFiles}) {
        cleanup::RunFromMainWindow(kind);
    }
    // One prefix for each command, in the order they ran. It also shows that the guard against a
    // second command is lifted once the first has ended.
    EXPECT_EQ(m_cache.prefixes, (std::vector<std::string>{"Visited", "http"}));
    // The local host is destroyed when the test ends, so the hook is set back to the fixture's own
    // host first.
    platform::SetHost(&m_host);
}

TEST_F(CleanupCommandsTest, NoEndsTheCommandBeforeTheCacheIsRead) {
    Entries({"Cookie:a/", "Visited: b", "http://c/"});
    m_host.answer = platform::mb::kNo;
    for (CleanKind kind :
         {CleanKind::Cookies, CleanKind::History, CleanKind::TemporaryInternetFiles}) {
        cleanup::RunFromMainWindow(kind);
    }
    // The answer comes before the cache is even searched, which with large profiles is the slow
    // part.
    EXPECT_EQ(m_cache.enumerations, 0);
    EXPECT_TRUE(m_cache.deleted.empty());
    EXPECT_FALSE(TypedUrlsExists());
    EXPECT_EQ(m_host.boxes.size(), 3u);
}

TEST_F(CleanupCommandsTest, AnEmptyCacheFinishesSilentlyAndHistoryStillMakesTheKey) {
    for (CleanKind kind : {CleanKind::Cookies, CleanKind::TemporaryInternetFiles}) {
        cleanup::RunFromMainWindow(kind);
    }
    EXPECT_FALSE(TypedUrlsExists()) << "only History touches the key";
    cleanup::RunFromMainWindow(CleanKind::History);
    // The key is renewed whether or not any visited page was found, so an empty history still
    // leaves it in place.
    EXPECT_TRUE(TypedUrlsExists());
    EXPECT_EQ(m_host.boxes.size(), 3u) << "the three questions, nothing else";
    EXPECT_TRUE(m_cache.deleted.empty());
}

TEST_F(CleanupCommandsTest, NoticesAreToldInOneBoxBeforeError1001) {
    Entries({"Visited: https://a.example/"});
    m_cache.notices = {"Firefox is running with the profile \"x\".", "The database y was skipped."};
    // A file in the place of a folder keeps the registry store from being created, which makes the
    // renewal of the key fail.
    fixtures::WriteBytes(m_folder.Path() / "blocked", "a file, not a folder");
    platform::FileRegistry blocked(m_folder.Path() / "blocked" / "registry");
    platform::SetRegistry(&blocked);
    try {
        cleanup::RunFromMainWindow(CleanKind::History);
        ADD_FAILURE() << "error 1001 was not raised";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), cleanup::kUnableToCreateKey);
        // Checked against the constant and against the plain number, so changing the constant
        // unnoticed would fail here.
        EXPECT_EQ(error.Number(), 1001u);
        EXPECT_EQ(error.Description(), "Unable to create the registry key");
    }
    EXPECT_EQ(m_cache.deleted, std::vector<std::string>{"Visited: https://a.example/"});
    // The command ended with an error, yet the second box is there, so the notices were shown
    // before the error was raised.
    ASSERT_EQ(m_host.boxes.size(), 2u);
    EXPECT_EQ(m_host.boxes[1].style, platform::mb::kOkOnly | platform::mb::kExclamation);
    EXPECT_EQ(m_host.boxes[1].caption, "History Cleanup");
    // A blank line separates the notices, which keep their order. There is no paragraph about
    // entries, as the only one was deleted.
    EXPECT_EQ(m_host.boxes[1].text,
              "Some browser data was left as it was:\n\nFirefox is running with the profile "
              "\"x\".\n\nThe database y was skipped.");
}

TEST_F(CleanupCommandsTest, HistoryRenewsAnExistingKeyEmptyAndLeavesItsNeighbours) {
    // Both keys get the same value, so after the command any difference between them comes from
    // the path alone.
    for (const char* path :
         {cleanup::kTypedUrlsKey, "Software\\Microsoft\\Internet Explorer\\Main"}) {
        platform::HKEY key = 0;
        ASSERT_EQ(m_registry->RegCreateKeyEx(platform::HKEY_CURRENT_USER, path,
                                             platform::REG_OPTION_NON_VOLATILE,
                                             platform::KEY_ALL_ACCESS, key, nullptr),
                  platform::ERROR_SUCCESS);
        const platform::BYTE data[] = {'x', 0};
        ASSERT_EQ(m_registry->RegSetValueEx(key, "url1", platform::REG_SZ, data, 2),
                  platform::ERROR_SUCCESS);
        m_registry->RegCloseKey(key);
    }
    cleanup::RunFromMainWindow(CleanKind::History);
    const struct {
        const char* path;
        platform::LONG value;
    } cases[] = {
        {cleanup::kTypedUrlsKey, platform::ERROR_FILE_NOT_FOUND},
        {"Software\\Microsoft\\Internet Explorer\\Main", platform::ERROR_SUCCESS},
    };
    // Both keys must open, the renewed one included; the difference is whether "url1" is still
    // found in them. No data is asked for, only the result code.
    for (const auto& c : cases) {
        platform::HKEY key = 0;
        ASSERT_EQ(
            m_registry->RegOpenKeyEx(platform::HKEY_CURRENT_USER, c.path, platform::KEY_READ, key),
            platform::ERROR_SUCCESS);
        EXPECT_EQ(m_registry->RegQueryValueEx(key, "url1", nullptr, nullptr, nullptr), c.value)
            << c.path;
        m_registry->RegCloseKey(key);
    }
}

// A typed-address key that cannot be deleted because it has a sub-key (not the browser's; it
// stays) still loses every address.
TEST_F(CleanupCommandsTest, HistoryClearsTheAddressesOfAKeyWithASubKey) {
    platform::HKEY key = 0;
    // Creating the sub-key also creates the typed-address key above it, which is why the plain
    // open that follows succeeds.
    ASSERT_EQ(m_registry->RegCreateKeyEx(
                  platform::HKEY_CURRENT_USER, std::string(cleanup::kTypedUrlsKey) + "\\Sub",
                  platform::REG_OPTION_NON_VOLATILE, platform::KEY_ALL_ACCESS, key, nullptr),
              platform::ERROR_SUCCESS);
    m_registry->RegCloseKey(key);
    ASSERT_EQ(m_registry->RegOpenKeyEx(platform::HKEY_CURRENT_USER, cleanup::kTypedUrlsKey,
                                       platform::KEY_ALL_ACCESS, key),
              platform::ERROR_SUCCESS);
    const platform::BYTE data[] = {'x', 0};
    // More than one value is needed to catch a loop that counts upward while it deletes. After
    // url1 is removed at index 0 the others move down, index 1 is then url3, and url2 would be
    // left.
    for (const char* name : {"url1", "url2", "url3"}) {
        ASSERT_EQ(m_registry->RegSetValueEx(key, name, platform::REG_SZ, data, 2),
                  platform::ERROR_SUCCESS);
    }
    m_registry->RegCloseKey(key);

    cleanup::RunFromMainWindow(CleanKind::History);

    ASSERT_EQ(m_registry->RegOpenKeyEx(platform::HKEY_CURRENT_USER, cleanup::kTypedUrlsKey,
                                       platform::KEY_READ, key),
              platform::ERROR_SUCCESS);
    std::string name;
    // Nothing at index 0 means that the key has no values at all, whatever they were called. If
    // one is left, its name is printed.
    EXPECT_EQ(m_registry->RegEnumValue(key, 0, name), platform::ERROR_NO_MORE_ITEMS) << name;
    m_registry->RegCloseKey(key);
    EXPECT_EQ(m_registry->RegOpenKeyEx(platform::HKEY_CURRENT_USER,
                                       std::string(cleanup::kTypedUrlsKey) + "\\Sub",
                                       platform::KEY_READ, key),
              platform::ERROR_SUCCESS);
    m_registry->RegCloseKey(key);
    // Clearing the values in place counts as full success, so the user is told nothing about the
    // key that could not be deleted.
    EXPECT_EQ(m_host.boxes.size(), 1u) << "nothing was left";
}

}  // namespace
