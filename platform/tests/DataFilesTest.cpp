/*
 * Checks that the data folder comes from DUNMERE_DATA_DIR when that is set, and otherwise from the
 * program's own location.
 */
#include "platform/DataFiles.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/FileSystem.h"
#include "platform/System.h"

namespace {

TEST(DataFilesTest, EnvironmentNamesTheFolderWithoutTrailingSeparators) {
    // Two separators at the end, so taking off just one would still fail.
    platform::SetEnvironmentValue("DUNMERE_DATA_DIR", "/opt/dunmere/share//");
    EXPECT_EQ(platform::DataFolder(), "/opt/dunmere/share");
    EXPECT_EQ(platform::DataFilePath("16.bmp"),
              std::string("/opt/dunmere/share") + platform::PathSeparator() + "16.bmp");
    // The environment is shared by the whole process, so a value left here would reach later
    // tests.
    platform::SetEnvironmentValue("DUNMERE_DATA_DIR", std::nullopt);
}

TEST(DataFilesTest, WithoutEnvironmentTheFolderIsBesideTheProgram) {
    platform::SetEnvironmentValue("DUNMERE_DATA_DIR", std::nullopt);
    const std::string program = platform::ProgramFolder();
    ASSERT_FALSE(program.empty());
    const std::string folder = platform::DataFolder();
    const std::string shared = platform::BuildPath(
        platform::BuildPath(platform::BuildPath(program, ".."), "share"), "dunmere-analyst");
    // Either layout passes: program/../share/dunmere-analyst, or the program's folder itself.
    EXPECT_TRUE(folder == shared || folder == program) << folder;
}

}  // namespace
