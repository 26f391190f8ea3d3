// What the access object tells of a folder itself and of a file's links and kind, for an export of
// the tree: the folder's own size, stored bytes and device, the names the exclude patterns left
// out, a folder that could not be read; the same with the one-thread listing and the read-ahead.
#include "platform/FileSystem.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ScanScope.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/TempTree.h"

namespace {

using dunmere::testing::TempTree;
using platform::FileKind;
using platform::FolderId;
using platform::FolderListing;

// Looks only at direct subfolders. A miss records a non-fatal failure and returns the parent
// itself, so the test goes on with a valid id, but its later checks then describe the wrong
// folder.
FolderId SubFolderNamed(platform::FileSystem& fs, FolderId folder, const std::string& name) {
    for (std::size_t i = 0; i < fs.SubFolderCount(folder); ++i) {
        const FolderId sub = fs.SubFolder(folder, i);
        if (fs.FolderName(sub) == name) {
            return sub;
        }
    }
    ADD_FAILURE() << "no folder " << name;
    return folder;
}

// The index returned counts within this folder's file list, so pass it on only with the same
// folder. A miss adds a failure and yields 0, which is an index in range only if the folder has a
// file.
std::size_t FileNamed(platform::FileSystem& fs, FolderId folder, const std::string& name) {
    for (std::size_t i = 0; i < fs.FileCount(folder); ++i) {
        if (fs.FileName(folder, i) == name) {
            return i;
        }
    }
    ADD_FAILURE() << "no file " << name;
    return 0;
}

// The parameter is the thread count handed to CreateFileSystemWithThreads.
class FolderListingTest : public ::testing::TestWithParam<int> {};

TEST_P(FolderListingTest, TellsTheFolderItselfAndTheNamesLeftOut) {
    TempTree tree("dunmere-listing");
    tree.File("keep.txt", 10);
    tree.File("a.tmp", 1);
    tree.File("b.tmp", 2);
    tree.File("sub/inner.txt", 3);
    tree.File("sub/c.tmp", 4);
    tree.Folder("sub/skipped.tmp");
    for (int i = 0; i < 40; ++i) {
        tree.File("many/f" + std::to_string(i) + "/x.txt", 1);  // work for the read-ahead
    }
    tree.File("locked/hidden", 5);
    // A second name for the same inode: the link count must read 2 from either folder, and the new
    // name does not match "*.tmp".
    ASSERT_EQ(::link(tree.Path("keep.txt").c_str(), tree.Path("sub/keep-again.txt").c_str()), 0);
    ASSERT_EQ(::symlink("keep.txt", tree.Path("link").c_str()), 0);
    ASSERT_EQ(::mkfifo(tree.Path("pipe").c_str(), 0644), 0);
    // Comes after locked/hidden is created, since mode 0 would keep an ordinary user from adding
    // it.
    ASSERT_EQ(::chmod(tree.Path("locked").c_str(), 0), 0);
    struct stat top {};
    // Taken once the root's entries all exist, because adding entries can change a directory's
    // size and blocks.
    ASSERT_EQ(::stat(tree.Root().c_str(), &top), 0);
    dunmere::testing::GiveToOrdinaryUser(tree.Root());
    // Permission bits do not stop root, for whom "locked" would open and the Unreadable check
    // would fail.
    dunmere::testing::AsOrdinaryUser([&] {
        auto fs = platform::CreateFileSystemWithThreads(GetParam());
        fs->SetScope(platform::ScanScope(false, {"*.tmp"}));
        const FolderId root = fs->GetFolder(tree.Root());
        const FolderListing listing = fs->FolderListingOf(root);
        EXPECT_EQ(listing.state, FolderListing::State::Listed);
        EXPECT_EQ(listing.size, static_cast<std::uint64_t>(top.st_size));
        // st_blocks counts units of 512 bytes, whatever the file system's block size: 8 blocks are
        // 4096 bytes.
        EXPECT_EQ(listing.stored, static_cast<double>(top.st_blocks) * 512);
        EXPECT_EQ(listing.device, static_cast<std::uint64_t>(top.st_dev));
        std::vector<std::string> excluded = listing.excluded;
        // Sorted so that the check does not depend on the order in which the directory yields its
        // names.
        std::sort(excluded.begin(), excluded.end());
        EXPECT_EQ(excluded, (std::vector<std::string>{"a.tmp", "b.tmp"}));

        const FolderId sub = SubFolderNamed(*fs, root, "sub");
        excluded = fs->FolderListingOf(sub).excluded;
        std::sort(excluded.begin(), excluded.end());
        // The pattern leaves out folders as well as files, and each name is told by the folder
        // directly holding it: c.tmp is missing from the root's list above.
        EXPECT_EQ(excluded, (std::vector<std::string>{"c.tmp", "skipped.tmp"}));
        EXPECT_EQ(fs->FileStorageOf(sub, FileNamed(*fs, sub, "keep-again.txt")).links, 2u);

        const FolderListing locked = fs->FolderListingOf(SubFolderNamed(*fs, root, "locked"));
        EXPECT_EQ(locked.state, FolderListing::State::Unreadable);
        EXPECT_GT(locked.size, 0u);  // looked at, though it could not be opened
        EXPECT_EQ(locked.device, static_cast<std::uint64_t>(top.st_dev));

        EXPECT_EQ(fs->FileStorageOf(root, FileNamed(*fs, root, "keep.txt")).links, 2u);
        EXPECT_EQ(fs->FileStorageOf(root, FileNamed(*fs, root, "keep.txt")).kind,
                  FileKind::Regular);
        // The link points to a regular file, so Link shows that it was not followed.
        EXPECT_EQ(fs->FileStorageOf(root, FileNamed(*fs, root, "link")).kind, FileKind::Link);
        EXPECT_EQ(fs->FileStorageOf(root, FileNamed(*fs, root, "pipe")).kind, FileKind::Fifo);

        // The names left out go with the folder's files.
        fs->ReleaseFiles(root);
        EXPECT_TRUE(fs->FolderListingOf(root).excluded.empty());
    });
    ::chmod(tree.Path("locked").c_str(), 0755);
}

INSTANTIATE_TEST_SUITE_P(Workers, FolderListingTest, ::testing::Values(1, 4));

}  // namespace
