// The system facilities of System.h, the same on every system: UTF-8 paths, calendar times,
// the environment, processes, unique folders and the console's state.
#include "platform/System.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "platform/Error.h"
#include "platform/tests/support/TempTree.h"

namespace fs = std::filesystem;

namespace {

// A UTF-8 name that is no name in any one ANSI code page: Latin, Greek, CJK and an emoji.
constexpr const char* kWideName = "caf\xC3\xA9 \xCE\xB1\xCE\xB2 \xE4\xB8\xAD \xF0\x9F\x93\x81.txt";

TEST(SystemTest, UtfEightPathsNameTheFileTheTextNames) {
    dunmere::testing::TempTree tree("dunmere-system");
    const fs::path folder = platform::PathFromUtf8(tree.Root());
    const fs::path file = folder / platform::PathFromUtf8(kWideName);
    std::ofstream(file) << "x";
    ASSERT_TRUE(fs::exists(file));
    // The name read back from the folder is the same UTF-8 text.
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(platform::Utf8FromPath(entry.path().filename()));
    }
    EXPECT_EQ(names, std::set<std::string>{kWideName});
    EXPECT_EQ(platform::Utf8FromPath(platform::PathFromUtf8(kWideName)), kWideName);
}

TEST(SystemTest, CalendarTimesInTheZoneAndInUtc) {
    // The tests run with TZ=UTC: both give the same fields.
    std::tm utc{};
    std::tm local{};
    ASSERT_TRUE(platform::UtcCalendarTime(1600000000, utc));  // 2020-09-13 12:26:40 UTC
    ASSERT_TRUE(platform::LocalCalendarTime(1600000000, local));
    EXPECT_EQ(utc.tm_year, 120);
    EXPECT_EQ(utc.tm_mon, 8);
    EXPECT_EQ(utc.tm_mday, 13);
    EXPECT_EQ(utc.tm_hour, 12);
    EXPECT_EQ(utc.tm_min, 26);
    EXPECT_EQ(utc.tm_sec, 40);
    EXPECT_EQ(local.tm_hour, utc.tm_hour);
    EXPECT_EQ(local.tm_mday, utc.tm_mday);
}

TEST(SystemTest, EnvironmentValuesAreSetAndRemoved) {
    const std::string name = "DUNMERE_SYSTEM_TEST_VALUE";
    platform::SetEnvironmentValue(name, std::string(kWideName));
    EXPECT_EQ(platform::EnvironmentValue(name), std::string(kWideName));
    platform::SetEnvironmentValue(name, std::nullopt);
    EXPECT_EQ(platform::EnvironmentValue(name), std::nullopt);
}

TEST(SystemTest, ThisProcessRunsAndItsIdIsKnown) {
    EXPECT_NE(platform::CurrentProcessId(), 0u);
    EXPECT_FALSE(platform::ProcessHasEnded(platform::CurrentProcessId()));
    EXPECT_FALSE(platform::ProcessHasEnded(0));  // no process can be told by it
}

TEST(SystemTest, UniqueFoldersAreNewAndTheUsersOwn) {
    dunmere::testing::TempTree tree("dunmere-system");
    const fs::path parent = platform::PathFromUtf8(tree.Root());
    const fs::path first = platform::MakeUniqueFolder(parent, "run-");
    const fs::path second = platform::MakeUniqueFolder(parent, "run-");
    EXPECT_NE(first, second);
    for (const fs::path& folder : {first, second}) {
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_EQ(platform::Utf8FromPath(folder.filename()).rfind("run-", 0), 0u);
        EXPECT_TRUE(platform::IsOwnFolder(folder));
        EXPECT_TRUE(platform::ModifiedTime(folder).has_value());
    }
    EXPECT_FALSE(platform::IsOwnFolder(parent / "missing"));
    EXPECT_FALSE(platform::ModifiedTime(parent / "missing").has_value());
    // A folder that cannot be made is the error object, not a path.
    try {
        platform::MakeUniqueFolder(parent / "missing" / "deeper", "run-");
        ADD_FAILURE() << "a folder was made below a missing one";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), 75u);
    }
}

TEST(SystemTest, OnlyAbsoluteRunnableFilesArePrograms) {
    dunmere::testing::TempTree tree("dunmere-system");
    const std::string plain = tree.WriteFile("notes.txt", "x");
    EXPECT_FALSE(platform::IsRunnableProgram(plain));
    EXPECT_FALSE(platform::IsRunnableProgram("notes.txt"));
    EXPECT_FALSE(platform::IsRunnableProgram(tree.Root()));
    EXPECT_FALSE(platform::IsRunnableProgram(""));
    // Runnable on both systems: execute permission (POSIX) and a program's extension (Windows).
    const std::string tool = tree.WriteFile("tool.exe", "x");
    fs::permissions(platform::PathFromUtf8(tool), fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(platform::IsRunnableProgram(tool));
}

}  // namespace
