// What deleting an item would free: the tally's arithmetic on its own, then the walk on real file
// systems made by the test, its figures checked against find's sums and against the free space
// that really comes back when the item is deleted; a tree deeper than any path, the host's events
// and a cancel, folders that cannot be read, mounts below the item, and failures of the extent map
// injected through the system-call table.
#include "platform/FreedSpace.h"

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Host.h"
#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/LoopVolume.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/RecordingHost.h"

namespace {

namespace fs = std::filesystem;
using platform::FreedQualifier;
using platform::FreedSpace;
using platform::FreedTally;
using platform::MeasureFreedSpace;

// --- the tally ---

FreedTally::Inode Inode(std::uint64_t number, std::uint64_t links, std::uint64_t disk,
                        bool regular = true) {
    // Bytes is set to half of the disk figure, so a test that took one for the other would fail: a
    // disk of 4096 gives a size of 2048.
    FreedTally::Inode inode;
    inode.number = number;
    inode.links = links;
    inode.bytes = disk / 2;
    inode.diskBytes = disk;
    inode.regularFile = regular;
    return inode;
}

// Each case hands the tally one entry for every name met, and names of one inode share its number.
// Inode(3, 3, 8192) added twice gives two of three links: its 4096 bytes count once in the size,
// nothing is freed, and linkedOutside is 1. Inodes that are not regular files add to neither size
// nor size on disk, but follow the same rule for links.
TEST(FreedTallyTest, EachInodeCountsOnceAndIsFreedOnlyWhenEveryLinkWasFound) {
    struct Case {
        const char* what;
        std::vector<FreedTally::Inode> names;
        std::uint64_t size, sizeOnDisk, freed, linkedOutside;
    };
    const Case cases[] = {
        {"one link", {Inode(1, 1, 4096)}, 2048, 4096, 4096, 0},
        {"both names inside", {Inode(2, 2, 8192), Inode(2, 2, 8192)}, 4096, 8192, 8192, 0},
        {"a name outside", {Inode(3, 3, 8192), Inode(3, 3, 8192)}, 4096, 8192, 0, 1},
        {"a folder is no file but is freed", {Inode(4, 1, 4096, false)}, 0, 0, 4096, 0},
        {"a symbolic link linked elsewhere", {Inode(5, 2, 0, false)}, 0, 0, 0, 1},
    };
    for (const Case& test : cases) {
        FreedTally tally;
        for (const FreedTally::Inode& name : test.names) {
            tally.Add(name);
        }
        FreedSpace space;
        tally.Finish(space);
        EXPECT_EQ(space.size, test.size) << test.what;
        EXPECT_EQ(space.sizeOnDisk, test.sizeOnDisk) << test.what;
        EXPECT_EQ(space.freed, test.freed) << test.what;
        EXPECT_EQ(space.linkedOutside, test.linkedOutside) << test.what;
        // A file kept by a name outside is known to free nothing, so linkedOutside lowers the
        // figure without making it uncertain.
        EXPECT_EQ(platform::QualifierOf(space), FreedQualifier::Exact) << test.what;
    }
}

// Shared bytes come off what an inode frees, while an inode whose map is unknown is counted whole;
// the two errors point in opposite directions, and the qualifier has to tell which one applies.
TEST(FreedTallyTest, SharedExtentsAreNotFreedAndMakeItALowerBoundUnknownMapsAnUpperOne) {
    FreedTally tally;
    FreedTally::Inode shared = Inode(1, 1, 8192);
    shared.sharedBytes = 4096;
    FreedTally::Inode overShared = Inode(2, 1, 4096);
    overShared.sharedBytes = 1 << 20;  // the logical length of compressed extents
    tally.Add(shared);
    tally.Add(overShared);
    FreedSpace space;
    tally.Finish(space);
    // The first inode frees 8192 - 4096 = 4096. The second shares more than it occupies, so its
    // share is capped at its 4096 bytes and it frees 0; uncapped, the unsigned subtraction would
    // wrap. The capped amounts add up to 4096 + 4096 = 8192 shared bytes.
    EXPECT_EQ(space.freed, 4096u);
    EXPECT_EQ(space.sharedBytes, 8192u);
    EXPECT_EQ(platform::QualifierOf(space), FreedQualifier::AtLeast);

    // The tally accepts more inodes after Finish, and a second Finish sets the figures again
    // instead of adding to them: 4096 from before and 4096 from this inode give 8192, not 12288.
    FreedTally::Inode unknown = Inode(3, 1, 4096);
    unknown.extentMapUnknown = true;
    tally.Add(unknown);
    tally.Finish(space);
    EXPECT_EQ(space.freed, 8192u);
    // Shared bytes make the figure a lower bound and the unknown map makes it an upper one; with
    // both no direction is left, so it is About. Clearing sharedBytes by hand leaves only the
    // upper bound, which shows that QualifierOf works from the fields alone.
    EXPECT_EQ(platform::QualifierOf(space), FreedQualifier::About);
    space.sharedBytes = 0;
    EXPECT_EQ(platform::QualifierOf(space), FreedQualifier::AtMost);
}

// A file of `disk` bytes whose attributes are in the block at `address` (4096 bytes of it).
FreedTally::Inode WithAttributeBlock(std::uint64_t number, std::uint64_t links, std::uint64_t disk,
                                     std::uint64_t address) {
    // The disk figure includes the attribute block, so a file with 4096 has no data blocks beside
    // it and one with 8192 has 4096 bytes of data. attributeHolders keeps its default, which the
    // tally takes as a number of holders that is not known.
    FreedTally::Inode inode = Inode(number, links, disk);
    inode.attributeBlock = true;
    inode.attributeAddress = address;
    inode.attributeBytes = 4096;
    return inode;
}

// Takes a copy and returns it changed, so that it can be wrapped around WithAttributeBlock inside
// a table of cases.
FreedTally::Inode Holders(FreedTally::Inode inode, std::uint64_t holders) {
    inode.attributeHolders = holders;
    return inode;
}

// Here the disk figure is what the file system reports and the stored figure is what the file
// really holds; the tally frees the second in place of the first. With a disk figure of 0 nothing
// is freed and the file is not counted among the inline ones.
FreedTally::Inode Inline(std::uint64_t number, std::uint64_t disk, std::uint64_t stored) {
    FreedTally::Inode inode = Inode(number, 1, disk);
    inode.dataInline = true;
    inode.inlineBytes = stored;
    return inode;
}

TEST(FreedTallyTest, AttributeBlocksCountOnceAndInlineDataAtItsBytes) {
    // Since it is not known where the attribute block is, it cannot be taken out of the 8192 bytes
    // or matched with another file's, so the whole figure counts and is an upper bound.
    FreedTally::Inode unknown = Inode(9, 1, 8192);
    unknown.attributesUnknown = true;
    struct Case {
        const char* what;
        std::vector<FreedTally::Inode> names;
        std::uint64_t freed, attributeBlocks, attributeBlocksKept, inlineFiles;
        FreedQualifier qualifier;
    };
    // Three files at address 800: less the block each leaves 0, 0 and 4096, and the block is added
    // once, giving 8192. If one holder has a name outside, only the other's 4096 bytes of data are
    // freed and the block goes to attributeBlocksKept. With known holders the doubt goes: 3 met of
    // 3 frees the block, 2 met of 5 keeps it, and both are Exact. attributeBlocks therefore counts
    // only freed blocks whose holders are unknown.
    const Case cases[] = {
        {"three files share one block",
         {WithAttributeBlock(1, 1, 4096, 800), WithAttributeBlock(2, 1, 4096, 800),
          WithAttributeBlock(3, 1, 8192, 800)},
         4096 + 4096,
         1,
         0,
         0,
         FreedQualifier::AtMost},
        {"two blocks",
         {WithAttributeBlock(1, 1, 4096, 800), WithAttributeBlock(2, 1, 4096, 900)},
         8192,
         2,
         0,
         0,
         FreedQualifier::AtMost},
        {"a holder with a name outside keeps the block",
         {WithAttributeBlock(1, 1, 8192, 800), WithAttributeBlock(2, 2, 8192, 800)},
         4096,
         0,
         1,
         0,
         FreedQualifier::Exact},
        {"a holder with both names inside",
         {WithAttributeBlock(2, 2, 8192, 800), WithAttributeBlock(2, 2, 8192, 800)},
         8192,
         1,
         0,
         0,
         FreedQualifier::AtMost},
        {"the block says its three holders were all met",
         {Holders(WithAttributeBlock(1, 1, 4096, 800), 3),
          Holders(WithAttributeBlock(2, 1, 4096, 800), 3),
          Holders(WithAttributeBlock(3, 1, 4096, 800), 3)},
         4096,
         0,
         0,
         0,
         FreedQualifier::Exact},
        {"the block says it has holders that were not met",
         {Holders(WithAttributeBlock(1, 1, 4096, 800), 5),
          Holders(WithAttributeBlock(2, 1, 4096, 800), 5)},
         0,
         0,
         1,
         0,
         FreedQualifier::Exact},
        {"an attribute block that could not be located",
         {unknown},
         8192,
         0,
         0,
         0,
         FreedQualifier::AtMost},
        {"inline data at the bytes it holds",
         {Inline(1, 4096, 100), Inline(2, 4096, 3000)},
         3100,
         0,
         0,
         2,
         FreedQualifier::About},
        {"inline data that takes no block", {Inline(1, 0, 100)}, 0, 0, 0, 0, FreedQualifier::Exact},
    };
    for (const Case& test : cases) {
        // A new tally for each case is necessary: the cases reuse inode numbers and the address
        // 800, and entries carried over would be taken for further names of the same files or
        // holders of the same block.
        FreedTally tally;
        for (const FreedTally::Inode& name : test.names) {
            tally.Add(name);
        }
        FreedSpace space;
        tally.Finish(space);
        EXPECT_EQ(space.freed, test.freed) << test.what;
        EXPECT_EQ(space.attributeBlocks, test.attributeBlocks) << test.what;
        EXPECT_EQ(space.attributeBlocksKept, test.attributeBlocksKept) << test.what;
        EXPECT_EQ(space.inlineFiles, test.inlineFiles) << test.what;
        EXPECT_EQ(platform::QualifierOf(space), test.qualifier) << test.what;
    }
}

// The fields are filled by hand, without a walk, so that many reasons appear at once. The lists
// are compared whole, which fixes the order of the clauses too; other tests rely on it when they
// look only at the first or the last reason.
TEST(FreedTallyTest, ReasonsSayWhyInOneClauseEach) {
    FreedSpace space;
    EXPECT_TRUE(platform::FreedReasons(space).empty());
    space.sharedBytes = 1;
    space.unreadableFolders = {{"/a", "Permission denied"}, {"/b", "Permission denied"}};
    space.filesWithoutExtentMap = 3;
    // While this is set, one clause about the file system replaces the count of files without a
    // map, so the 3 above does not appear in the first list.
    space.noExtentMap = true;
    space.compressedFiles = 1;
    space.linkedOutside = 2;
    space.mountsBelow = 1;
    EXPECT_EQ(
        platform::FreedReasons(space),
        (std::vector<std::string>{
            "blocks it shares with other files (copies, snapshots) are not counted",
            "2 folders could not be read", "the file system does not tell which blocks are shared",
            "1 compressed file counts at its uncompressed size",
            "2 files have hard links outside it and would not be freed",
            "1 mounted file system below it is not counted: a mounted file system cannot "
            "be deleted"}));
    // With the flag cleared, the count of 3 files takes the same place in the list, index 2, after
    // the shared blocks and the unreadable folders.
    space.noExtentMap = false;
    space.compressedFiles = 2;
    const auto reasons = platform::FreedReasons(space);
    EXPECT_EQ(reasons[2], "the shared blocks of 3 files could not be read");
    EXPECT_EQ(reasons[3], "2 compressed files count at their uncompressed size");

    // A second record covers the remaining clauses. Its counts mix 1 and 2, because noun and verb
    // both change with the number. The fields are set in another order than the clauses come out,
    // so the order is that of FreedReasons.
    FreedSpace blocks;
    blocks.mountRoot = true;
    blocks.attributeBlocks = 2;
    blocks.attributesUnknown = 1;
    blocks.inlineFiles = 1;
    blocks.attributeBlocksKept = 1;
    blocks.subvolumesBelow = 2;
    EXPECT_EQ(platform::FreedReasons(blocks),
              (std::vector<std::string>{
                  "the top of a mounted file system: its own folder stays",
                  "2 extended-attribute blocks are counted, which files outside it may share",
                  "the extended-attribute blocks of 1 file could not be located",
                  "1 small file is kept among the file system's records and counted at the bytes "
                  "it holds",
                  "1 extended-attribute block shared with files that stay is not counted",
                  "2 subvolumes below it are counted: deleting the folders deletes them"}));
}

// --- the walk on a real file system ---

void WriteFile(const std::string& path, std::size_t bytes, char fill = 'x') {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    const std::string chunk(64 * 1024, fill);
    // Writes in pieces of at most 64 KiB, so a large file needs no buffer of its own size: 100000
    // bytes go out as 65536 and 34464. With 0 bytes the loop is not entered and the file is just
    // created empty.
    for (std::size_t left = bytes; left > 0;) {
        const std::size_t part = std::min(left, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(part));
        left -= part;
    }
}

// A sparse file: `length` long with `data` bytes written at its start and in its middle.
void WriteSparse(const std::string& path, std::size_t length, std::size_t data) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    const std::string chunk(data, 's');
    ASSERT_EQ(::pwrite(fd, chunk.data(), data, 0), static_cast<ssize_t>(data));
    // For a length of 64 MiB and 8192 bytes of data, the pieces lie at 0 and at 32 MiB, with a
    // hole between them. The data must fit into the second half, or the ftruncate below would cut
    // it off.
    ASSERT_EQ(::pwrite(fd, chunk.data(), data, static_cast<off_t>(length / 2)),
              static_cast<ssize_t>(data));
    // Extends the file to its full length without writing, which leaves a second hole after the
    // middle piece; the size is then far above the size on disk.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(length)), 0);
    ::close(fd);
}

// The tree of the measuring tests, under `root`: small files, a sparse file, hard links within
// the item and across its folders, one file also linked from outside it, a symbolic link.
void MakeTree(const std::string& root) {
    const std::string item = root + "/item";
    for (int i = 0; i < 10; ++i) {
        // The sizes run from 1 to 334 bytes in steps of 37, all well below a block, so that size
        // and size on disk differ for these files.
        WriteFile(item + "/small/s" + std::to_string(i), static_cast<std::size_t>(i * 37 + 1));
    }
    WriteFile(item + "/big.bin", 1 << 20);
    WriteSparse(item + "/sparse.img", 64 << 20, 8192);
    WriteFile(item + "/links/inner_a", 512 << 10);
    fs::create_hard_link(item + "/links/inner_a", item + "/links/inner_b");
    fs::create_directories(item + "/sub/deeper");
    // Names big.bin from another folder, so the two names are met in different parts of the walk;
    // counting each inode once must work across folders and not just within one.
    fs::create_hard_link(item + "/big.bin", item + "/sub/deeper/link-to-big");
    WriteFile(item + "/shared.bin", 2 << 20);
    fs::create_directories(root + "/outside");
    fs::create_hard_link(item + "/shared.bin", root + "/outside/shared-link");
    WriteFile(item + "/empty", 0);
    fs::create_symlink("big.bin", item + "/symlink");
}

// Where the measuring tests build their trees: a fresh ext4 image when the test may mount one
// (nothing else changes its free space), else the folder for temporary files.
struct Place {
    dunmere::testing::LoopVolume volume{"ext4", 96, ""};
    dunmere::testing::TempFolder temp;
    // Both members are built in either case, and the choice is made here alone, so the test works
    // the same on the image and in the temporary folder.
    std::string Root() const { return volume.Mounted() ? volume.Root() : temp.Path(); }
};

// Each case is checked twice: against the sums of find while the item is there, then against the
// growth of the free space once it is deleted. The sums and the measurement therefore have to come
// before remove_all.
TEST(FreedSpaceTest, FiguresEqualFindsSumsAndTheFreeSpaceThatComesBackOnDeleting) {
    Place place;
    if (!place.volume.Mounted()) {
        std::cout << "measured in /tmp: " << place.volume.Reason() << '\n';
    }
    struct Case {
        const char* item;
        std::uint64_t linkedOutside;
    };
    // Each case on a fresh tree of its own, deleted after it was measured.
    const Case cases[] = {
        {"item", 1},             // the whole item: shared.bin is also linked outside
        {"item/links", 0},       // two names of one file, both inside
        {"item/sub", 1},         // a name of big.bin, whose other name is outside it
        {"item/sparse.img", 0},  // one sparse file
        {"item/big.bin", 1},     // one file with another name
        {"outside", 1},          // only a second name of shared.bin
        {"", 0},                 // everything
    };
    int number = 0;
    for (const Case& test : cases) {
        const std::string root = place.Root() + "/case" + std::to_string(number++);
        MakeTree(root);
        // An empty item means the case's own folder, which holds both "item" and "outside"; then
        // every name of every file is inside and linkedOutside is 0.
        const std::string path = test.item[0] == '\0' ? root : root + "/" + test.item;
        const dunmere::testing::FindSums sums = dunmere::testing::SumWithFind(path);
        const FreedSpace space = MeasureFreedSpace(path);
        EXPECT_FALSE(space.cancelled);
        EXPECT_EQ(space.size, sums.bytes) << test.item;
        EXPECT_EQ(space.sizeOnDisk, sums.diskBytes) << test.item;
        EXPECT_EQ(space.linkedOutside, test.linkedOutside) << test.item;
        EXPECT_TRUE(space.unreadableFolders.empty());
        EXPECT_EQ(space.mountsBelow, 0u);

        // Read only after the measuring is done, so that just the deletion lies between the two
        // readings.
        const std::uint64_t before = dunmere::testing::FreeBytes(place.Root());
        fs::remove_all(path);
        const std::uint64_t after = dunmere::testing::FreeBytes(place.Root());
        // Taken as signed floating-point numbers, because free space may also fall when others
        // write to the same file system, and an unsigned difference would then wrap to a huge
        // value.
        const auto change = static_cast<double>(after) - static_cast<double>(before);
        // Allows one block for each inode of the item: with blocks of 4096 bytes, 10 inodes give
        // 40,960 bytes either way.
        const auto tolerance =
            static_cast<double>(sums.inodes * dunmere::testing::BlockBytes(place.Root()));
        EXPECT_NEAR(static_cast<double>(space.freed), change, tolerance) << test.item;
        // A failure prints the first reason as a hint; the list is tested for being empty first,
        // because front() of an empty vector is undefined.
        EXPECT_EQ(platform::QualifierOf(space), FreedQualifier::Exact)
            << test.item << ": "
            << (platform::FreedReasons(space).empty() ? "" : platform::FreedReasons(space).front());
        // Removes what deleting the item left, such as the names outside it, so the space is there
        // again for the next case. Where the item was the root itself, remove_all finds nothing
        // and raises no error.
        fs::remove_all(root);
    }
}

TEST(FreedSpaceTest, ASymbolicLinkIsMeasuredItselfAndNotFollowed) {
    dunmere::testing::TempFolder temp;
    WriteFile(temp.Path() + "/target", 100000);
    fs::create_symlink(temp.Path() + "/target", temp.Path() + "/link");
    const FreedSpace space = MeasureFreedSpace(temp.Path() + "/link");
    EXPECT_EQ(space.size, 0u);
    EXPECT_EQ(space.sizeOnDisk, 0u);
    // Only a bound, since a link may or may not take a block of its own; following it would have
    // brought in the target's 100000 bytes.
    EXPECT_LT(space.freed, 100000u);
}

TEST(FreedSpaceTest, AnItemThatIsNotThereRaisesNotFoundWithItsPath) {
    dunmere::testing::TempFolder temp;
    // Both paths fail with the same system error, as the descriptions show, so the number and the
    // opening words have to come from a further distinction: whether the last name or a folder
    // before it is missing.
    const struct {
        std::string path;
        std::uint32_t number;
        const char* words;
    } cases[] = {
        {temp.Path() + "/missing", 53, "File not found: "},
        {temp.Path() + "/no/such", 76, "Path not found: "},  // a folder on the way is missing
    };
    for (const auto& test : cases) {
        try {
            MeasureFreedSpace(test.path);
            // Reached only when nothing was thrown; without it, a call that returned normally
            // would pass the test unnoticed.
            ADD_FAILURE() << "no error for " << test.path;
        } catch (const platform::Error& error) {
            EXPECT_EQ(error.Number(), test.number);
            EXPECT_EQ(error.Source(), "MeasureFreedSpace");
            EXPECT_EQ(error.Description(), test.words + test.path + " (No such file or directory)");
        }
    }
}

// Makes `levels` nested folders "d" under `root`, with a 5-byte file at the bottom; and takes them
// away again. Both relative to each level's descriptor: no path reaches the bottom.
void MakeChain(const std::string& root, int levels) {
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    for (int level = 0; level < levels; ++level) {
        ASSERT_EQ(::mkdirat(at, "d", 0755), 0);
        // The child is opened through its parent's descriptor, so the parent can be closed only
        // afterwards. At most two descriptors are open at any moment, however deep the chain gets.
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = next;
        ASSERT_GE(at, 0);
    }
    const int file = ::openat(at, "file", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(::write(file, "12345", 5), 5);
    ::close(file);
    ::close(at);
}

void RemoveChain(const std::string& root, int levels) {
    // Goes down to the bottom as MakeChain did and then climbs back, since a folder can be removed
    // only once it is empty.
    int at = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < levels && at >= 0; ++level) {
        const int next = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
        ::close(at);
        // A failed openat makes this -1, which ends this loop and keeps the one that climbs back
        // from starting.
        at = next;
    }
    ::unlinkat(at, "file", 0);
    for (int level = 0; level < levels && at >= 0; ++level) {
        // The parent has to be opened through ".." while the child's descriptor is still open; the
        // child is then closed and removed by its name in the parent.
        const int up = ::openat(at, "..", O_RDONLY | O_DIRECTORY);
        ::close(at);
        ::unlinkat(up, "d", AT_REMOVEDIR);
        at = up;
    }
    ::close(at);
}

// Descriptors the walk holds, counted through the system-call table.
int g_open = 0;
// The highest value that g_open reached. Both counters are globals because the replacement calls
// below capture nothing.
int g_mostOpen = 0;

TEST(FreedSpaceTest, ATreeDeeperThanAnyPathIsMeasuredWholeWithFewDescriptors) {
    // 100,000 levels on a memory file system of its own where the test may mount one: a disk's
    // file system takes minutes to delete so deep a tree. Elsewhere 5,000 levels (paths of
    // 10,000 bytes) under /tmp.
    dunmere::testing::TempFolder temp;
    std::string root = temp.Path();
    int levels = 5000;
    bool mounted = false;
    if (::geteuid() == 0) {
        root += "/mnt";
        fs::create_directory(root);
        // Being root does not guarantee that mounting is allowed, for example in a container, so
        // the result of the call decides the number of levels and the folder used, not the user
        // id.
        mounted = ::mount("tmpfs", root.c_str(), "tmpfs", 0, "size=16m") == 0;
        levels = mounted ? 100000 : levels;
        root = mounted ? root : temp.Path();
    }
    MakeChain(root, levels);
    platform::posix::SystemCalls counting = platform::posix::RealSystemCalls();
    counting.openat = [](int dirfd, const char* path, int flags, mode_t mode) {
        const int fd = platform::posix::RealSystemCalls().openat(dirfd, path, flags, mode);
        // A failed open gives no descriptor to close later, so counting it would leave g_open
        // above zero at the end.
        if (fd >= 0) {
            g_mostOpen = std::max(g_mostOpen, ++g_open);
        }
        return fd;
    };
    counting.close = [](int fd) {
        --g_open;
        return platform::posix::RealSystemCalls().close(fd);
    };
    FreedSpace space;
    {
        // The counting table is in force only inside this block. MakeChain and RemoveChain call
        // the system directly, so their descriptors do not enter the counts.
        const platform::posix::ScopedSystemCalls scoped(counting);
        space = MeasureFreedSpace(root);
    }
    if (mounted) {
        ::umount2(root.c_str(), MNT_DETACH);
    } else {
        RemoveChain(root, levels);
    }
    // These 5 bytes lie in the only file, at the very bottom, so the size is right only if the
    // walk got through every level.
    EXPECT_EQ(space.size, 5u);
    // Folders count in what is freed but not in the size on disk, so the first can only be equal
    // or larger here.
    EXPECT_GE(space.freed, space.sizeOnDisk);
    EXPECT_TRUE(space.unreadableFolders.empty());
    EXPECT_EQ(g_open, 0) << "every descriptor is closed again";
    // The limit is the same for 5,000 and 100,000 levels; a walk that kept a descriptor open for
    // each level would go far beyond it.
    EXPECT_LE(g_mostOpen, 40);
}

TEST(FreedSpaceTest, TheHostGetsItsEventsAndACancelGivesNoFigures) {
    dunmere::testing::TempFolder temp;
    for (int i = 0; i < 30; ++i) {
        WriteFile(temp.Path() + "/f" + std::to_string(i), 10);
        WriteFile(temp.Path() + "/sub" + std::to_string(i) + "/g", 10);
    }
    // The host asks for a cancel at its `cancelAt`th event.
    dunmere::testing::RecordingHost host;
    // With 0 the comparison below does not match once an event has been counted, so the first
    // measurement runs to its end. The later value of 40 falls in the middle of a walk with at
    // least 120 events.
    int cancelAt = 0;
    bool cancel = false;
    // The flag is true only from the chosen event until the next one, which sets it back; the walk
    // has to ask for a cancel in between or it would miss it.
    host.onEvents = [&] { cancel = host.events == cancelAt; };
    platform::SetHost(&host);
    const FreedSpace whole = MeasureFreedSpace(temp.Path(), [&] { return cancel; });
    EXPECT_GE(host.events, 120) << "once for every entry at least";
    EXPECT_FALSE(whole.cancelled);
    // 60 files of 10 bytes each: 30 directly in the folder and one in each of the 30 subfolders.
    EXPECT_EQ(whole.size, 600u);

    // The same host serves both measurements, so its count has to start again for cancelAt to mean
    // the 40th event of the second one.
    host.events = 0;
    cancelAt = 40;
    const FreedSpace cancelled = MeasureFreedSpace(temp.Path(), [&] { return cancel; });
    // The host is a local variable, so it is taken out before the test ends and nothing can call
    // it afterwards.
    platform::SetHost(nullptr);
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.size, 0u);
    EXPECT_EQ(cancelled.sizeOnDisk, 0u);
    EXPECT_EQ(cancelled.freed, 0u);
    EXPECT_EQ(host.events, 40) << "nothing more is read after the cancel";
}

TEST(FreedSpaceTest, AFolderThatCannotBeReadMakesFreedALowerBoundAndIsNamed) {
    dunmere::testing::TempFolder temp;
    WriteFile(temp.Path() + "/ok/file", 100);
    WriteFile(temp.Path() + "/locked/file", 100);
    ::chmod(temp.Path().c_str(), 0755);
    // Ownership is handed over while the folders can still be entered, and only then does "locked"
    // lose its mode. Mode 0 shuts out even the owner but not root, which is why the measuring
    // below runs as the ordinary user.
    dunmere::testing::GiveToOrdinaryUser(temp.Path());
    ::chmod((temp.Path() + "/locked").c_str(), 0);
    dunmere::testing::AsOrdinaryUser([&] {
        const FreedSpace space = MeasureFreedSpace(temp.Path());
        EXPECT_EQ(space.size, 100u);
        EXPECT_EQ(space.unreadableFolders, (std::vector<platform::UnreadableFolder>{
                                               {temp.Path() + "/locked", "Permission denied"}}));
        // What "locked" holds is missing from the sum, so deleting may free more than the figure
        // says.
        EXPECT_EQ(platform::QualifierOf(space), FreedQualifier::AtLeast);
    });
    ::chmod((temp.Path() + "/locked").c_str(), 0755);
}

TEST(FreedSpaceTest, AFileSystemMountedBelowIsNotCountedAndIsNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting needs root";
    }
    dunmere::testing::TempFolder temp;
    WriteFile(temp.Path() + "/file", 1000);
    fs::create_directories(temp.Path() + "/mnt");
    ASSERT_EQ(::mount("tmpfs", (temp.Path() + "/mnt").c_str(), "tmpfs", 0, "size=1m"), 0)
        << std::strerror(errno);
    // Written after the mount, so the file lands in the mounted file system and not in the folder
    // beneath it.
    WriteFile(temp.Path() + "/mnt/inside", 5000);
    const FreedSpace space = MeasureFreedSpace(temp.Path());
    ::umount2((temp.Path() + "/mnt").c_str(), MNT_DETACH);
    // Only the file beside the mount counts; entering the mount would have given 6000.
    EXPECT_EQ(space.size, 1000u);
    EXPECT_EQ(space.mountsBelow, 1u);
    EXPECT_EQ(platform::FreedReasons(space).back(),
              "1 mounted file system below it is not counted: a mounted file system cannot be "
              "deleted");
}

TEST(FreedSpaceTest, AKernelInterfaceIsNotEntered) {
    if (!fs::exists("/proc/self/status")) {
        GTEST_SKIP() << "no /proc here";
    }
    // On Linux /proc/self is itself a symbolic link kept by the kernel, so the item lies on the
    // interface even when the link is not followed.
    const FreedSpace space = MeasureFreedSpace("/proc/self");
    EXPECT_TRUE(space.pseudoFileSystem);
    EXPECT_EQ(space.size, 0u);
    EXPECT_EQ(space.freed, 0u);
    EXPECT_EQ(platform::FreedReasons(space).front(),
              "a kernel interface, nothing of it is stored on disk");
}

// --- the extent map, its answers injected ---

int g_ioctlError = 0;
// These globals are the answer that InjectedIoctl gives and the number of times it was asked; each
// case sets all of them before it measures.
std::uint32_t g_extentFlags = 0;
int g_ioctls = 0;

// Only the map of the data is injected: where attributes are kept is asked of the file system.
int InjectedIoctl(int fd, unsigned long request, void* argument) {
    // The request is compared first because the argument points to a fiemap only for this one; for
    // other requests the cast must not be evaluated.
    if (request != FS_IOC_FIEMAP ||
        (static_cast<struct fiemap*>(argument)->fm_flags & FIEMAP_FLAG_XATTR) != 0) {
        return platform::posix::RealSystemCalls().ioctl(fd, request, argument);
    }
    ++g_ioctls;
    if (g_ioctlError != 0) {
        errno = g_ioctlError;
        return -1;
    }
    // One extent of 4096 bytes with the flags under test, the last one.
    auto* map = static_cast<struct fiemap*>(argument);
    map->fm_mapped_extents = 1;
    // Clears the whole entry before two fields are set, so nothing left in the caller's buffer is
    // read as part of the answer. The caller must have provided room for at least one extent.
    map->fm_extents[0] = {};
    map->fm_extents[0].fe_length = 4096;
    // The last-extent flag tells the caller that the map is complete, so one call for each file is
    // enough, which the expected counts rely on.
    map->fm_extents[0].fe_flags = g_extentFlags | FIEMAP_EXTENT_LAST;
    return 0;
}

TEST(FreedSpaceTest, TheExtentMapDecidesWhatIsSharedAndHowExactTheFigureIs) {
    dunmere::testing::TempFolder temp;
    if (dunmere::testing::Run("test \"$(stat -f -c %T " + temp.Path() + ")\" = tmpfs")) {
        GTEST_SKIP() << "/tmp is a memory file system, which never shares blocks";
    }
    WriteFile(temp.Path() + "/a", 8192);
    WriteFile(temp.Path() + "/b", 8192);
    // The figure without injection is the base for every case. It has to be Exact, or a qualifier
    // seen later could not be put down to the injected answer.
    const FreedSpace plain = MeasureFreedSpace(temp.Path());
    ASSERT_EQ(platform::QualifierOf(plain), FreedQualifier::Exact);

    struct Case {
        const char* what;
        int error;
        std::uint32_t flags;
        std::uint64_t lessFreed;
        FreedQualifier qualifier;
        std::string reason;
        int ioctls;
    };
    // Each of the two files answers with one extent of 4096 bytes, so the shared case frees 2 *
    // 4096 = 8192 less; the other cases change the qualifier but not the figure. EOPNOTSUPP holds
    // for the file system as a whole, so one call settles it, whereas EIO concerns a single file
    // and the second file is still asked.
    const Case cases[] = {
        {"shared", 0, FIEMAP_EXTENT_SHARED, 8192, FreedQualifier::AtLeast,
         "blocks it shares with other files (copies, snapshots) are not counted", 2},
        {"compressed", 0, FIEMAP_EXTENT_ENCODED, 0, FreedQualifier::AtMost,
         "2 compressed files count at their uncompressed size", 2},
        {"no extent map", EOPNOTSUPP, 0, 0, FreedQualifier::AtMost,
         "the file system does not tell which blocks are shared", 1},
        {"the map could not be read", EIO, 0, 0, FreedQualifier::AtMost,
         "the shared blocks of 2 files could not be read", 2},
    };
    for (const Case& test : cases) {
        g_ioctlError = test.error;
        g_extentFlags = test.flags;
        g_ioctls = 0;
        platform::posix::SystemCalls injected = platform::posix::RealSystemCalls();
        injected.ioctl = InjectedIoctl;
        // Lives for one turn of the loop, so the real calls are back before the next case copies
        // its table.
        const platform::posix::ScopedSystemCalls scoped(injected);
        const FreedSpace space = MeasureFreedSpace(temp.Path());
        EXPECT_EQ(space.freed, plain.freed - test.lessFreed) << test.what;
        EXPECT_EQ(space.size, plain.size) << test.what;
        EXPECT_EQ(platform::QualifierOf(space), test.qualifier) << test.what;
        const auto reasons = platform::FreedReasons(space);
        ASSERT_FALSE(reasons.empty()) << test.what;
        EXPECT_EQ(reasons.front(), test.reason) << test.what;
        EXPECT_EQ(g_ioctls, test.ioctls) << test.what << ": once unsupported, never asked again";
    }
}

}  // namespace
