// dunmere-clean: its arguments, its question on the terminal, what it tells and its exit status.
#include "analyst/cleanup/CleanupTerminal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "BrowserProfiles.h"
#include "FakeUrlCache.h"
#include "platform/posix/FileRegistry.h"

namespace {

using fixtures::FakeUrlCache;

// Runs the command in-process against a cache held in memory and a registry kept in a temporary
// folder, so a test sees the exit status, both output streams and the deletions asked for. The
// cache lasts for a whole test, so what one run records is still there in the next.
class CleanupTerminalTest : public ::testing::Test {
  protected:
    CleanupTerminalTest() : m_registry(m_folder.Path() / "registry") {
        // One entry for each command, told apart by the prefix of its URL: a run that deletes more
        // than its own kind shows up as an extra name in the deleted list.
        m_cache.entries = {{"Cookie:a.example/", platform::NORMAL_CACHE_ENTRY},
                           {"Visited: https://a.example/", platform::NORMAL_CACHE_ENTRY},
                           {"https://a.example/x.js", platform::NORMAL_CACHE_ENTRY}};
    }
    // Both streams are emptied first, so they hold the text of the latest run alone. Without typed
    // text the input is at its end from the start, which counts as a no.
    int Run(const std::vector<std::string>& arguments, const std::string& typed = "") {
        std::istringstream answers(typed);
        m_output.str("");
        m_errors.str("");
        return cleanup::RunTerminal(arguments, answers, m_output, m_errors, m_cache, m_registry);
    }

    // Must stay declared before m_registry: members are initialised in declaration order, and the
    // registry's path is taken from this folder.
    fixtures::TemporaryFolder m_folder;
    FakeUrlCache m_cache;
    platform::FileRegistry m_registry;
    std::ostringstream m_output;
    std::ostringstream m_errors;
};

TEST_F(CleanupTerminalTest, AUsageErrorChangesNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {}, {"--yes"}, {"biscuits"}, {"cookies", "history"}, {"cookies", "--force"}, {"Cookies"},
    };
    for (const auto& arguments : cases) {
        EXPECT_EQ(Run(arguments), 2) << ::testing::PrintToString(arguments);
        EXPECT_TRUE(m_errors.str().find(
                        "usage: dunmere-clean cookies|history|temporary-internet-files [--yes]") !=
                    std::string::npos)
            << m_errors.str();
    }
    // The count covers all the runs above, so zero shows that bad arguments are turned down before
    // the cache is even listed.
    EXPECT_EQ(m_cache.enumerations, 0);
    EXPECT_EQ(Run({"--help"}), 0);
    EXPECT_EQ(m_output.str(),
              "usage: dunmere-clean cookies|history|temporary-internet-files [--yes]\n");
}

TEST_F(CleanupTerminalTest, AsksTheQuestionAndActsOnlyOnYes) {
    const struct {
        // Case and surrounding blanks don't matter and "YES" needs no line end, but "yep" shows
        // that a leading y is not enough. The empty string stands for input that ends without an
        // answer.
        std::string typed;
        int status;
        bool deleted;
    } cases[] = {
        {"y\n", 0, true},  {"yes\n", 0, true}, {" Y \n", 0, true}, {"YES", 0, true},
        {"n\n", 1, false}, {"\n", 1, false},   {"", 1, false},     {"yep\n", 1, false},
    };
    for (const auto& c : cases) {
        // The fake only appends here, so the deletion from "y" would otherwise still be present
        // when "n" is checked. Its entries stay listed after a deletion, which lets each case find
        // the cookie again.
        m_cache.deleted.clear();
        EXPECT_EQ(Run({"cookies"}, c.typed), c.status) << c.typed;
        EXPECT_TRUE(
            m_errors.str().starts_with("Are you sure you want to delete your cookies? [y/N] "))
            << m_errors.str();
        EXPECT_EQ(m_cache.deleted.empty(), !c.deleted) << c.typed;
    }
}

TEST_F(CleanupTerminalTest, YesRunsEachCommandWithoutAQuestion) {
    const struct {
        std::vector<std::string> arguments;
        std::string deleted;
    } cases[] = {
        {{"cookies", "--yes"}, "Cookie:a.example/"},
        {{"--yes", "history"}, "Visited: https://a.example/"},
        {{"temporary-internet-files", "-y"}, "https://a.example/x.js"},
    };
    for (const auto& c : cases) {
        m_cache.deleted.clear();
        EXPECT_EQ(Run(c.arguments), 0);
        EXPECT_EQ(m_errors.str(), "");
        EXPECT_EQ(m_output.str(), "");
        EXPECT_EQ(m_cache.deleted, std::vector<std::string>{c.deleted});
    }
}

TEST_F(CleanupTerminalTest, TellsWhatWasSkippedAndError1001OnStandardError) {
    // A notice alone turns the status to 1, even though the cookie's deletion succeeds. The fake
    // hands notices out once, so the history run below starts without any.
    m_cache.notices = {"Firefox is running with the profile \"x\"."};
    EXPECT_EQ(Run({"cookies", "--yes"}), 1);
    EXPECT_EQ(m_errors.str(), "dunmere-clean: Firefox is running with the profile \"x\".\n");

    // A plain file where a parent folder is needed makes creating the registry fail whatever the
    // user's rights, even for root.
    fixtures::WriteBytes(m_folder.Path() / "blocked", "a file, not a folder");
    platform::FileRegistry blocked(m_folder.Path() / "blocked" / "registry");
    std::istringstream none;
    std::ostringstream output;
    std::ostringstream errors;
    EXPECT_EQ(cleanup::RunTerminal({"history", "--yes"}, none, output, errors, m_cache, blocked),
              1);
    EXPECT_EQ(errors.str(),
              "dunmere-clean: error 1001 (CreateRegistryKey): Unable to create the registry key\n");
}

// Names and paths from the browsers' files reach the terminal with their control characters shown
// visibly, and entries left undeleted are named with exit status 1.
TEST_F(CleanupTerminalTest, NamesAndPathsAreShownEscapedAndWhatStayedIsNamed) {
    m_cache.notices = {
        "The database /home/u/.mozilla/firefox/\x1b]0;owned\x07/cookies.sqlite was "
        "skipped and left unchanged: it is damaged."};
    m_cache.entries.push_back({"Cookie:evil\n.example/\x1b[2J", platform::NORMAL_CACHE_ENTRY});
    // The fake records a request before refusing it, so this name also appears in the deleted list
    // below, in its raw form: escaping applies to the shown text only.
    m_cache.failing = {"Cookie:evil\n.example/\x1b[2J"};
    EXPECT_EQ(Run({"cookies", "--yes"}), 1);
    EXPECT_EQ(m_errors.str(),
              "dunmere-clean: The database /home/u/.mozilla/firefox/\\e]0;owned\\a/cookies.sqlite "
              "was skipped and left unchanged: it is damaged.\n"
              "dunmere-clean: 1 entry was listed and not deleted:\n"
              "  Cookie:evil\\n.example/\\e[2J\n");
    EXPECT_EQ(m_cache.deleted,
              (std::vector<std::string>{"Cookie:a.example/", "Cookie:evil\n.example/\x1b[2J"}));

    m_cache.failing.clear();
    // Undone deletions come as a number without names. History lists one entry here and its
    // deletion succeeds, so the 2 comes wholly from this count and the message has no name to show
    // before "... and 2 more".
    m_cache.undone = 2;
    EXPECT_EQ(Run({"history", "--yes"}), 1) << "deletions undone with their store count too";
    EXPECT_EQ(m_errors.str(),
              "dunmere-clean: 2 entries were listed and not deleted:\n  ... and 2 more\n");
}

// The installed program over a home folder of its own.
TEST(DunmereCleanProgramTest, CleansTheProfilesOfTheHomeFolderItIsGiven) {
    fixtures::TemporaryFolder folder;
    const std::filesystem::path home = folder.Path() / "home";
    const std::filesystem::path profile =
        fixtures::MakeFirefoxProfile(home, "default", "x.default");
    fixtures::Sql(
        profile / "cookies.sqlite",
        "INSERT INTO moz_cookies (id, name, host, path) VALUES (1, 'a', '.example.com', '/');");
    // The XDG variables are unset so that the tester's own settings can't lead the program away
    // from this home folder.
    const std::string environment = "env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME HOME='" +
                                    home.string() + "' DUNMERE_REGISTRY_DIR='" +
                                    (folder.Path() / "registry").string() + "' ";
    const std::string program = std::string("'") + DUNMERE_CLEAN_BINARY + "'";
    const std::string quiet = " 2>'" + (folder.Path() / "errors").string() + "'";

    // The pipe sits inside sh -c so that the environment reaches the program; outside it, env
    // would apply to echo alone. A pipeline's status is that of its last command, here the
    // program.
    int status =
        std::system((environment + "sh -c \"echo n | " + program + " cookies\"" + quiet).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(fixtures::Rows(profile / "cookies.sqlite", "SELECT count(*) FROM moz_cookies"),
              std::vector<std::string>{"1"});

    // With no input to read, an unexpected question would end as a no and fail the test instead of
    // waiting for an answer.
    status = std::system((environment + program + " cookies --yes </dev/null" + quiet).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << fixtures::ReadBytes(folder.Path() / "errors");
    EXPECT_EQ(fixtures::Rows(profile / "cookies.sqlite", "SELECT count(*) FROM moz_cookies"),
              std::vector<std::string>{"0"});

    status = std::system((environment + program + " history --yes </dev/null" + quiet).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "registry" / "registry.txt"));
}

}  // namespace
