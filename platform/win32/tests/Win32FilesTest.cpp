// The files of bytes on Windows: the safe replacement of a file (attributes kept, what is not a
// file refused, nothing left behind), reading a file whole, the unnamed scratch file, and the
// program's private folder with its temporary names.
#include "platform/BinaryFiles.h"
#include "platform/FileReplace.h"
#include "platform/PrivateFolder.h"

#include "platform/win32/Win32Handles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "platform/FileSystem.h"
#include "platform/tests/support/TempTree.h"
#include "platform/win32/Win32Text.h"

#undef ReplaceFile  // the interface's, not the Windows header's macro

namespace {

using dunmere::testing::TempTree;
using platform::win32::SystemPath;

// Reads through InputFile's error-number form, so a file that cannot be opened is recorded as a
// failure with its path and yields an empty string. EXPECT is used because ASSERT needs a function
// returning void.
std::string Contents(const std::string& path) {
    int error = 0;
    platform::InputFile file(path, "test", error);
    EXPECT_EQ(error, 0) << path;
    std::string bytes;
    char buffer[256];
    // The test of error comes first, so Read is never called on a file that did not open; a read
    // of zero bytes ends the loop.
    for (std::size_t got; error == 0 && (got = file.Read(buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, got);
    }
    return bytes;
}

// Sends the whole text in one sink call and hands back ReplaceFile's result: 0 on success,
// otherwise an error number the tests compare.
int Replace(const std::string& path, const std::string& text,
            const platform::ReplaceOptions& options = {}) {
    return platform::ReplaceFile(
        path, [&text](const platform::ByteSink& sink) { sink(text); }, options);
}

TEST(Win32FilesTest, ReplaceFileWritesANewFileOrReplacesOneKeepingItsAttributes) {
    TempTree tree;
    const std::string path = tree.Path("report \xC3\xA9.xml");
    ASSERT_EQ(Replace(path, "first"), 0);
    EXPECT_EQ(Contents(path), "first");
    ASSERT_TRUE(::SetFileAttributesW(SystemPath(path).c_str(), FILE_ATTRIBUTE_HIDDEN));
    std::string resolved;
    // Two sink calls build one content: 8 bytes, then 6 more after them. The file now exists and
    // is hidden, so this takes the replacing path, not the creating one.
    ASSERT_EQ(platform::ReplaceFile(
                  path, [](const platform::ByteSink& sink) { sink("second, "), sink("longer"); },
                  {}, &resolved),
              0);
    EXPECT_EQ(resolved, path);
    EXPECT_EQ(Contents(path), "second, longer");
    // Only the hidden bit is masked out, since the system may set others, such as archive, by
    // itself.
    EXPECT_NE(::GetFileAttributesW(SystemPath(path).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(tree.Entries().size(), 1u);  // no temporary file left
}

TEST(Win32FilesTest, ReplaceFileRefusesWhatIsNoFileAndLeavesNothingBehindAFailure) {
    TempTree tree;
    tree.Folder("folder");
    EXPECT_EQ(Replace(tree.Path("folder"), "x"), platform::kNotARegularFile);
    const std::string locked = tree.WriteFile("locked.xml", "old");
    ASSERT_TRUE(::SetFileAttributesW(SystemPath(locked).c_str(), FILE_ATTRIBUTE_READONLY));
    platform::ReplaceOptions honour;
    honour.honourReadOnly = true;
    EXPECT_EQ(Replace(locked, "new", honour), platform::kReadOnlyFile);
    EXPECT_EQ(Contents(locked), "old");
    ::SetFileAttributesW(SystemPath(locked).c_str(), FILE_ATTRIBUTE_NORMAL);
    // The read-only attribute is cleared beforehand so that it plays no part here. The producer
    // throws after part of its output was sent; its exception must reach the caller, not become an
    // error number, and the old text must survive.
    EXPECT_THROW(platform::ReplaceFile(locked,
                                       [](const platform::ByteSink& sink) {
                                           sink("half");
                                           throw std::runtime_error("produce failed");
                                       }),
                 std::runtime_error);
    EXPECT_EQ(Contents(locked), "old");
    // ReplaceFile does not make the missing parent folder.
    EXPECT_EQ(Replace(tree.Path("missing/x.xml"), "x"), ENOENT);
    EXPECT_EQ(tree.Entries(), (std::vector<std::string>{"folder", "locked.xml"}));
}

TEST(Win32FilesTest, InputFileReadsAFileWholeAndRefusesAFolder) {
    TempTree tree;
    // Far more than the 256-byte buffer in Contents, so the loop there has to join at least 391
    // reads.
    const std::string path = tree.WriteFile("data.bin", std::string(100000, 'z'));
    platform::InputFile file(path);
    EXPECT_EQ(file.Size(), 100000u);
    EXPECT_EQ(Contents(path), std::string(100000, 'z'));
    int error = 0;
    platform::InputFile folder(tree.Root(), "test", error);
    EXPECT_EQ(error, platform::kNotARegularFile);
    // Reuses error, which still holds the folder's number; the constructor must overwrite it with
    // ENOENT.
    platform::InputFile missing(tree.Path("none"), "test", error);
    EXPECT_EQ(error, ENOENT);
    try {
        // Without an error argument the constructor throws, and the same missing file is reported
        // as an errnum value instead of ENOENT.
        platform::InputFile raises(tree.Path("none"));
        ADD_FAILURE();
    } catch (const platform::Error& failure) {
        EXPECT_EQ(failure.Number(), platform::errnum::kFileNotFound);
    }
}

TEST(Win32FilesTest, AScratchFileHoldsItsBytesAndGoesWithTheObject) {
    TempTree tree;
    {
        // The inner block ends the object's life before the folder is checked for leftovers.
        platform::ScratchFile scratch(tree.Root());
        EXPECT_EQ(scratch.Append("hello "), 0u);
        // Append returns the offset where its bytes begin: "hello " fills 0 to 5, so "world"
        // starts at 6.
        EXPECT_EQ(scratch.Append("world"), 6u);
        std::string out;
        scratch.ReadAt(6, 5, out);
        EXPECT_EQ(out, "world");
        // ReadAt replaces what out held: the "world" read before does not stay in front.
        scratch.ReadAt(0, 11, out);
        EXPECT_EQ(out, "hello world");
        EXPECT_EQ(scratch.Size(), 11u);
    }
    EXPECT_TRUE(tree.Entries().empty());
}

TEST(Win32FilesTest, APrivateFolderClaimsNamesOnlyWhenFreeAndRemovesStaleTemporaries) {
    TempTree tree;
    const std::string path = tree.Path("history/inner");
    // Must come before the creating constructor below, while neither "history" nor "inner" exists;
    // passing false leaves them unmade.
    platform::PrivateFolder missing(path, false);
    EXPECT_FALSE(missing.Exists());
    platform::PrivateFolder folder(path, true);
    ASSERT_TRUE(folder.Exists());
    {
        platform::PrivateFolder::NewFile first(folder);
        // These 12 bytes are the figure RemoveStaleTemporaries returns below for temporaries still
        // in use.
        first.Write("snapshot one");
        EXPECT_TRUE(platform::PrivateFolder::IsTemporaryName(first.TemporaryName()));
        // While it is written nobody else may remove it: it counts as live.
        EXPECT_EQ(folder.RemoveStaleTemporaries(), 12u);
        // Once claimed, the file outlives its NewFile object, as the listing further down shows.
        EXPECT_TRUE(first.Claim("one.snap"));
    }
    {
        platform::PrivateFolder::NewFile second(folder);
        second.Write("one");
        // The lengths differ, 3 bytes against 12, but "snapshot one" ends in "one", so the tails
        // match.
        EXPECT_TRUE(second.SameTail("one.snap", 0));
        // A refused claim leaves the existing file as it was; its contents are checked again
        // below.
        EXPECT_FALSE(second.Claim("one.snap"));  // taken
    }
    // The unclaimed file went with its object; a temporary nobody holds goes too.
    tree.WriteFile("history/inner/.dm4242.abcdefgh", "left by a crash");
    // Zero because no temporary is live now: the 15 bytes of the stale file are removed, not
    // counted.
    EXPECT_EQ(folder.RemoveStaleTemporaries(), 0u);
    const std::vector<platform::PrivateFolder::Entry> files = folder.Files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, "one.snap");
    EXPECT_EQ(files[0].size, 12u);
    EXPECT_EQ(Contents(tree.Path("history/inner/one.snap")), "snapshot one");
    EXPECT_TRUE(folder.Remove("one.snap"));
    EXPECT_FALSE(folder.Remove("one.snap"));
    // A file where the folder should be is refused.
    tree.WriteFile("file", "x");
    try {
        platform::PrivateFolder refused(tree.Path("file"), true);
        ADD_FAILURE();
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kPathFileAccess);
    }
}

TEST(Win32FilesTest, MakeFoldersMakesEveryMissingFolderAndTheDataFolderIsTheUsers) {
    TempTree tree;
    platform::MakeFolders(tree.Path("a/b/c"));
    EXPECT_TRUE(platform::PathExists(tree.Path("a/b/c")));
    tree.WriteFile("f", "x");
    // "f" is a file, so no folder can be made below it.
    EXPECT_THROW(platform::MakeFolders(tree.Path("f/g")), platform::Error);
    const std::string data = platform::UserDataFolder();
    // Searches for a part of the path, as what precedes it depends on the user's account.
    EXPECT_NE(data.find("\\Tarnwell\\Dunmere Analyst"), std::string::npos) << data;
}

}  // namespace
