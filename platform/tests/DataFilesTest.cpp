/*
 * Checks that the data folder comes from DUNMERE_DATA_DIR when that is set, and otherwise from the
 * program's own location.
 */
#include "platform/DataFiles.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace {

TEST(DataFilesTest, EnvironmentNamesTheFolderWithoutTrailingSeparators) {
    ::setenv("DUNMERE_DATA_DIR", "/opt/dunmere/share//", 1);
    EXPECT_EQ(platform::DataFolder(), "/opt/dunmere/share");
    EXPECT_EQ(platform::DataFilePath("16.bmp"), "/opt/dunmere/share/16.bmp");
    ::unsetenv("DUNMERE_DATA_DIR");
}

TEST(DataFilesTest, WithoutEnvironmentTheFolderIsBesideTheProgram) {
    ::unsetenv("DUNMERE_DATA_DIR");
    const std::string program = platform::ProgramFolder();
    ASSERT_FALSE(program.empty());
    const std::string folder = platform::DataFolder();
    // Both layouts pass: the share folder next to the program's folder, or the program's folder
    // itself.
    EXPECT_TRUE(folder == program + "/../share/dunmere-analyst" || folder == program) << folder;
}

}  // namespace
