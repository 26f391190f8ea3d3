// Delete to the Recycle Bin: the item leaves its place and the bin holds it, and a bin that
// deletes for good what it cannot keep, yet says it is done, is reported as the failure it is.
#include "platform/Trash.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "platform/tests/support/TempTree.h"
#include "platform/win32/Win32Text.h"
#include "platform/win32/Win32Trash.h"

namespace {

using dunmere::testing::TempTree;
namespace fs = std::filesystem;

std::optional<std::string> Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Under Wine the Recycle Bin is the freedesktop trash below $XDG_DATA_HOME (the system's own
// path, reached through the Z: drive): a test may take that folder away for a moment.
std::optional<fs::path> WineTrashHome() {
    const std::optional<std::string> home = Variable("XDG_DATA_HOME");
    if (!home || home->empty() || home->front() != '/' || !Variable("WINEPREFIX")) {
        return std::nullopt;
    }
    std::string path = "Z:" + *home;
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return fs::path(std::u8string(path.begin(), path.end()));
}

TEST(Win32TrashTest, AFileAndAFolderGoIntoTheRecycleBin) {
    TempTree tree;
    const std::string file = tree.WriteFile("gone \xE2\x82\xAC.txt", "contents");  // "gone €.txt"
    tree.File("folder/inner.bin", 100);
    const long long before = platform::win32::RecycleBinItems(file);
    ASSERT_GE(before, 0) << "the shell tells nothing of its Recycle Bin";
    std::string bin;
    ASSERT_EQ(platform::MoveToTrash(file, &bin), 0);
    EXPECT_FALSE(platform::PathExists(file));
    EXPECT_FALSE(bin.empty());
    EXPECT_EQ(platform::MoveToTrash(tree.Path("folder")), 0);
    EXPECT_FALSE(platform::PathExists(tree.Path("folder")));
    EXPECT_GE(platform::win32::RecycleBinItems(file), before + 2);
}

TEST(Win32TrashTest, AnItemThatIsNotThereStaysAFailure) {
    TempTree tree;
    EXPECT_EQ(platform::MoveToTrash(tree.Path("none.txt")), ENOENT);
}

TEST(Win32TrashTest, ABinThatDeletesForGoodIsNoMoveToTheBin) {
    const std::optional<fs::path> home = WineTrashHome();
    if (!home) {
        GTEST_SKIP() << "only Wine's Recycle Bin can be taken away by a test ($XDG_DATA_HOME)";
    }
    TempTree tree;
    const std::string file = tree.WriteFile("lost.txt", "contents");
    fs::path away = *home;
    away += ".away";
    std::error_code error;
    fs::rename(*home, away, error);
    ASSERT_FALSE(error) << error.message();
    const int result = platform::MoveToTrash(file);
    fs::rename(away, *home, error);
    EXPECT_EQ(result, platform::kNotInTrash);
    EXPECT_FALSE(platform::PathExists(file));  // gone: the shell deleted it for good
}

}  // namespace
