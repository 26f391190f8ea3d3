// What deleting would free on a file system that shares and compresses blocks: a Btrfs image
// mounted with compress=zstd, with reflinked copies inside and outside the item; and on a plain
// one, a subvolume below the item (no mount: deleting the folder deletes it), a read-only snapshot
// below it (which deleting leaves), and small files whose data is kept inline among the file
// system's records. Needs root, the kernel's Btrfs and mkfs.btrfs (and the btrfs command for the
// subvolumes); skipped with the reason otherwise.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "platform/FreedSpace.h"
#include "platform/tests/support/LoopVolume.h"

namespace {

namespace fs = std::filesystem;
using platform::FreedQualifier;
using platform::FreedSpace;

void WriteRandom(const std::string& path, std::size_t bytes, unsigned seed) {
    fs::create_directories(fs::path(path).parent_path());
    std::mt19937_64 random(seed);
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i + 8 <= bytes; i += 8) {
        const std::uint64_t word = random();
        std::memcpy(&data[i], &word, 8);
    }
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(bytes));
}

void WriteText(const std::string& path, std::size_t bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'a');
}

// Commits what was written or deleted, so that st_blocks and the free blocks show it.
void Commit(const std::string& root) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(fd);
    ::close(fd);
}

bool Reflink(const std::string& from, const std::string& to) {
    return dunmere::testing::Run("cp --reflink=always '" + from + "' '" + to + "'");
}

TEST(FreedSpaceBtrfsTest, SharedAndCompressedExtentsBoundWhatDeletingFrees) {
    dunmere::testing::LoopVolume volume("btrfs", 256, "compress=zstd");
    if (!volume.Mounted()) {
        GTEST_SKIP() << volume.Reason();
    }
    const std::string root = volume.Root();
    // Copied out: the copy outside keeps the item's extents, so none of them is freed.
    WriteRandom(root + "/copied-out/orig.bin", 4 << 20, 1);
    WriteRandom(root + "/copied-out/plain.bin", 1 << 20, 2);
    fs::create_directories(root + "/elsewhere");
    // Copied within: both copies go, the extents too; sharing makes the figure a lower bound.
    WriteRandom(root + "/copied-in/a.bin", 2 << 20, 3);
    // Compressible: st_blocks counts it uncompressed, the disk frees less.
    WriteText(root + "/compressed/text.txt", 4 << 20);
    WriteRandom(root + "/compressed/noise.bin", 256 << 10, 4);
    Commit(root);
    ASSERT_TRUE(Reflink(root + "/copied-out/orig.bin", root + "/elsewhere/copy.bin"));
    ASSERT_TRUE(Reflink(root + "/copied-in/a.bin", root + "/copied-in/a-copy.bin"));
    Commit(root);

    struct Case {
        const char* item;
        FreedQualifier qualifier;
        std::uint64_t sharedBytes;
    };
    const Case cases[] = {
        {"copied-out", FreedQualifier::AtLeast, 4 << 20},
        {"copied-in", FreedQualifier::AtLeast, 4 << 20},
        {"compressed", FreedQualifier::AtMost, 0},
    };
    const std::uint64_t block = dunmere::testing::BlockBytes(root);
    for (const Case& test : cases) {
        const std::string path = root + "/" + test.item;
        const dunmere::testing::FindSums sums = dunmere::testing::SumWithFind(path);
        const FreedSpace space = platform::MeasureFreedSpace(path);
        EXPECT_EQ(space.size, sums.bytes) << test.item;
        EXPECT_EQ(space.sizeOnDisk, sums.diskBytes) << test.item;
        EXPECT_EQ(space.sharedBytes, test.sharedBytes) << test.item;
        EXPECT_EQ(platform::QualifierOf(space), test.qualifier) << test.item;

        const std::uint64_t before = dunmere::testing::FreeBytes(root);
        fs::remove_all(path);
        Commit(root);
        const std::uint64_t after = dunmere::testing::FreeBytes(root);
        const auto change = static_cast<double>(after) - static_cast<double>(before);
        const auto freed = static_cast<double>(space.freed);
        const auto tolerance = static_cast<double>(sums.inodes * block);
        std::cout << test.item << ": freed " << space.freed << ", free space grew by " << change
                  << '\n';
        if (test.qualifier == FreedQualifier::AtLeast) {
            EXPECT_LE(freed, change + tolerance) << test.item;
        } else {
            EXPECT_GE(freed + tolerance, change) << test.item;
        }
        if (std::string(test.item) == "copied-out") {
            // Nothing shared was counted and nothing shared came back: the figure is exact here.
            EXPECT_NEAR(freed, change, tolerance) << test.item;
        }
        if (std::string(test.item) == "copied-in") {
            // The shared extents came back as well: deleting freed more than the lower bound.
            EXPECT_GE(change + tolerance, freed + (2 << 20)) << test.item;
        }
    }
}

// Deletes `path` and gives the growth of the free space, once the deletion of subvolumes (done
// by the file system later) is over.
double FreedByDeleting(const std::string& root, const std::string& path) {
    Commit(root);
    const std::uint64_t before = dunmere::testing::FreeBytes(root);
    // As rm does: on past what cannot be deleted.
    dunmere::testing::Run("rm -rf '" + path + "'");
    // Commits and wakes the cleaner that deletes a subvolume, then waits for it.
    dunmere::testing::Run("btrfs filesystem sync '" + root + "'");
    dunmere::testing::Run("btrfs subvolume sync '" + root + "'");
    Commit(root);
    const std::uint64_t after = dunmere::testing::FreeBytes(root);
    return static_cast<double>(after) - static_cast<double>(before);
}

TEST(FreedSpaceBtrfsTest, ASubvolumeBelowIsCountedUnlessReadOnlyAndInlineDataAtItsBytes) {
    if (!dunmere::testing::Run("command -v btrfs")) {
        GTEST_SKIP() << "the btrfs command is not installed";
    }
    dunmere::testing::LoopVolume volume("btrfs", 256, "");
    if (!volume.Mounted()) {
        GTEST_SKIP() << volume.Reason();
    }
    const std::string root = volume.Root();
    // A folder holding a subvolume with 8 MB in it, and a read-only snapshot of another one that
    // is gone since, which alone holds its 1 MB now.
    fs::create_directories(root + "/holder");
    ASSERT_TRUE(dunmere::testing::Run("btrfs subvolume create '" + root + "/holder/sub'"));
    WriteRandom(root + "/holder/sub/big.bin", 8 << 20, 5);
    ASSERT_TRUE(dunmere::testing::Run("btrfs subvolume create '" + root + "/source'"));
    WriteRandom(root + "/source/kept.bin", 1 << 20, 6);
    ASSERT_TRUE(dunmere::testing::Run("btrfs subvolume snapshot -r '" + root + "/source' '" + root +
                                      "/holder/snapshot'"));
    ASSERT_TRUE(dunmere::testing::Run("btrfs subvolume delete '" + root + "/source'"));
    Commit(root);
    const FreedSpace holder = platform::MeasureFreedSpace(root + "/holder");
    EXPECT_EQ(holder.mountsBelow, 0u);
    EXPECT_EQ(holder.subvolumesBelow, 1u);
    EXPECT_EQ(holder.readOnlySubvolumesBelow, 1u);
    EXPECT_EQ(holder.size, 8u << 20);
    EXPECT_EQ(holder.freed, 8u << 20);
    EXPECT_EQ(platform::QualifierOf(holder), FreedQualifier::Exact);
    EXPECT_EQ(platform::FreedReasons(holder),
              (std::vector<std::string>{
                  "1 read-only subvolume below it is not counted: the files of a read-only "
                  "subvolume cannot be deleted",
                  "1 subvolume below it is counted: deleting the folders deletes them"}));
    const double holderFreed = FreedByDeleting(root, root + "/holder");
    std::cout << "holder: freed " << holder.freed << ", free space grew by " << holderFreed << '\n';
    EXPECT_TRUE(fs::exists(root + "/holder/snapshot/kept.bin")) << "the snapshot stays";
    // The subvolume's own records come back with it: at most a few nodes more.
    EXPECT_NEAR(static_cast<double>(holder.freed), holderFreed, 256 << 10);
    ASSERT_TRUE(dunmere::testing::Run("btrfs subvolume delete '" + root + "/holder/snapshot'"));
    FreedByDeleting(root, root + "/holder");  // and waits until the snapshot is gone

    // 300 files of 100 bytes, just written: each is kept inline, which st_blocks rounds up to a
    // whole block.
    for (int i = 0; i < 300; ++i) {
        WriteRandom(root + "/small/f" + std::to_string(i), 100, 100 + static_cast<unsigned>(i));
    }
    const FreedSpace small = platform::MeasureFreedSpace(root + "/small");
    EXPECT_EQ(small.size, 30000u);
    EXPECT_EQ(small.inlineFiles, 300u);
    EXPECT_EQ(small.freed, 30000u) << "the bytes they hold (a folder has no blocks here)";
    EXPECT_EQ(platform::QualifierOf(small), FreedQualifier::About);
    EXPECT_EQ(platform::FreedReasons(small).front(),
              "300 small files are kept among the file system's records and counted at the bytes "
              "they hold");
    const double smallFreed = FreedByDeleting(root, root + "/small");
    std::cout << "small: freed " << small.freed << ", free space grew by " << smallFreed
              << ", size on disk " << small.sizeOnDisk << '\n';
    // The records they leave free whole nodes of the file system, not a block for each file.
    EXPECT_LT(smallFreed, static_cast<double>(small.sizeOnDisk));
}

}  // namespace
