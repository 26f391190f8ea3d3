// What deleting an item frees on Windows: each file once however many of its names lie below the
// item, nothing for a file with a name outside it, a cancel gives no figures.
#include "platform/FreedSpace.h"

#include "platform/win32/Win32Handles.h"

#include <gtest/gtest.h>

#include "platform/Error.h"
#include "platform/tests/support/TempTree.h"
#include "platform/win32/Win32Text.h"

namespace {

using dunmere::testing::TempTree;
using platform::win32::SystemPath;

std::uint64_t Allocation(const std::string& path) {
    platform::win32::ScopedHandle file(::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                                     FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                                     nullptr));
    FILE_STANDARD_INFO info{};
    EXPECT_TRUE(::GetFileInformationByHandleEx(file.Get(), FileStandardInfo, &info, sizeof info));
    return static_cast<std::uint64_t>(info.AllocationSize.QuadPart);
}

TEST(Win32FreedSpaceTest, EachFileCountsOnceAndOneWithANameOutsideFreesNothing) {
    TempTree tree;
    const std::string shared = tree.WriteFile("top/a/shared.bin", std::string(20000, 's'));
    const std::string own = tree.WriteFile("top/b/own.bin", std::string(3000, 'o'));
    tree.Folder("outside");
    ASSERT_TRUE(::CreateHardLinkW(SystemPath(tree.Path("top/b/again.bin")).c_str(),
                                  SystemPath(shared).c_str(), nullptr));
    const platform::FreedSpace whole = platform::MeasureFreedSpace(tree.Path("top"));
    EXPECT_FALSE(whole.cancelled);
    EXPECT_EQ(whole.size, 20000u + 3000u);
    EXPECT_EQ(whole.sizeOnDisk, Allocation(shared) + Allocation(own));
    EXPECT_GE(whole.freed, whole.sizeOnDisk);  // the folders' own clusters, where they have any
    EXPECT_EQ(whole.linkedOutside, 0u);
    EXPECT_TRUE(whole.unreadableFolders.empty());

    // Below "b" the shared file has one of its two names: deleting "b" frees only own.bin.
    const platform::FreedSpace part = platform::MeasureFreedSpace(tree.Path("top/b"));
    EXPECT_EQ(part.size, 20000u + 3000u);
    EXPECT_EQ(part.linkedOutside, 1u);
    EXPECT_LT(part.freed, Allocation(shared));
    EXPECT_GE(part.freed, Allocation(own));

    const platform::FreedSpace file = platform::MeasureFreedSpace(own);
    EXPECT_EQ(file.size, 3000u);
    EXPECT_EQ(file.freed, Allocation(own));
}

TEST(Win32FreedSpaceTest, AMissingItemRaisesAndACancelGivesNoFigures) {
    TempTree tree;
    tree.WriteFile("x/y.bin", "bytes");
    try {
        platform::MeasureFreedSpace(tree.Path("none"));
        ADD_FAILURE();
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kFileNotFound);
    }
    const platform::FreedSpace stopped =
        platform::MeasureFreedSpace(tree.Root(), [] { return true; });
    EXPECT_TRUE(stopped.cancelled);
    EXPECT_EQ(stopped.size, 0u);
}

}  // namespace
