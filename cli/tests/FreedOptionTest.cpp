// dunmere-scan --freed PATH end to end: the three figures as text and as tsv, checked against
// find's sums and the measure itself; a name outside the item, a missing item, and the options
// that cannot go with --freed; and on ext4 images of their own, an attribute block that files share
// counted once, or not at all when files that stay hold it, and the top of a mount printed with the
// note that it stays.
#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/ScanOptions.h"
#include "cli/tests/support/ScanRunner.h"
#include "platform/Formats.h"
#include "platform/FreedSpace.h"
#include "platform/tests/support/LoopVolume.h"
#include "reportview/core/FreedSpaceText.h"

namespace {

namespace fs = std::filesystem;

using dunmere::testing::Quote;
using Result = dunmere::testing::RunResult;

// Runs the dunmere-scan binary with --freed and holds its output and exit status against figures
// gathered separately: find's sums, a direct call of platform::MeasureFreedSpace, and the free
// bytes of a mounted image before and after a real deletion. The fixture builds a small tree with
// one hard link that stays inside the measured folder and one that leads out of it, so counted
// size and freed space differ. The mount test uses that fixture just to run the binary and builds
// its own ext4 images. The last test also calls the option parser directly.
class FreedOptionTest : public ::testing::Test {
  protected:
    // US English conventions are set first because the expected text comes partly from
    // quillet::BytesWithUnits in this process and is compared with literals such as "3,000 bytes".
    // In the tree, b.bin has both its names under item, so deleting item frees it; linked.bin
    // keeps a second name under elsewhere, so deleting either folder alone does not.
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        root = m_temp.Path() + "/tree";
        Write("item/a.txt", 3000);
        Write("item/sub/b.bin", 70000);
        fs::create_hard_link(root + "/item/sub/b.bin", root + "/item/b-again.bin");
        Write("item/linked.bin", 50000);
        fs::create_directories(root + "/elsewhere");
        fs::create_hard_link(root + "/item/linked.bin", root + "/elsewhere/linked.bin");
    }

    // The stream is a temporary, closed at the end of the statement, so the bytes are written out
    // before a link is made to the file or its size is measured.
    void Write(const std::string& relative, std::size_t bytes) {
        const std::string path = root + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'q');
    }

    // The arguments join the command line as they are, so callers must pass paths through Quote.
    Result Run(const std::string& arguments) {
        return dunmere::testing::RunCaught(std::string(DUNMERE_SCAN_BINARY) + " " + arguments,
                                           m_temp.Path());
    }

    // Filled in SetUp rather than by an initializer: m_temp is declared after it and would not be
    // built yet.
    std::string root;

  private:
    dunmere::testing::TempFolder m_temp{"dunmere-cli-freed"};
};

TEST_F(FreedOptionTest, TsvGivesExactBytesAndTheBoundWithItsReasons) {
    const std::string item = root + "/item";
    const dunmere::testing::FindSums sums = dunmere::testing::SumWithFind(item);
    const platform::FreedSpace space = platform::MeasureFreedSpace(item);
    // b.bin counts once although item holds two names for it; linked.bin counts in full although
    // it would not be freed. That makes 123,000 bytes.
    ASSERT_EQ(space.size, 3000u + 70000 + 50000);
    const Result result = Run("--format tsv --freed " + Quote(item));
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    // In tsv the freed row carries two more cells than the others: the word "exact" and the reason
    // why files are left out.
    EXPECT_EQ(result.out, "Size\t" + std::to_string(sums.bytes) + "\nSize on disk\t" +
                              std::to_string(sums.diskBytes) + "\nFreed if deleted\t" +
                              std::to_string(space.freed) +
                              "\texact\t1 file has hard links outside it and would not be freed\n");
    // The file linked from outside frees nothing: less than its blocks came back.
    EXPECT_LT(space.freed, sums.diskBytes);
}

TEST_F(FreedOptionTest, TextAlignsTheLabelsAndGivesReadableUnits) {
    const std::string file = root + "/item/a.txt";
    const platform::FreedSpace space = platform::MeasureFreedSpace(file);
    const Result result = Run("--freed " + Quote(file));
    EXPECT_EQ(result.status, 0) << result.err;
    // Labels are padded to 19 columns, so the three values start in the same place. 3,000 / 1,024
    // gives the 2.93 KiB.
    EXPECT_EQ(result.out,
              "Size:              3,000 bytes (2.93 KiB)\n"
              "Size on disk:      " +
                  quillet::BytesWithUnits(space.sizeOnDisk) +
                  "\n"
                  "Freed if deleted:  " +
                  quillet::BytesWithUnits(space.freed) + "\n");
    // a.txt has a single name, so deleting it gives back what it occupies, and no note line
    // follows.
    EXPECT_EQ(space.freed, space.sizeOnDisk);

    // Seen from elsewhere, the outside link is the one in item. The size is still the full 50,000
    // bytes, and the reason stands on a line of its own, indented to the value column.
    const Result linked = Run("--freed " + Quote(root + "/elsewhere"));
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_NE(linked.out.find("Size:              50,000 bytes (48.8 KiB)\n"), std::string::npos)
        << linked.out;
    EXPECT_NE(linked.out.find("\n                   (1 file has hard links outside it and would "
                              "not be freed)\n"),
              std::string::npos)
        << linked.out;
}

// Each case checks the same claim twice: what the program prints before the deletion, and how far
// the free space of the image really rises after it. With 4,096-byte blocks, 8,192 is one
// attribute block plus one folder block.
TEST_F(FreedOptionTest, AttributeBlocksAndTheTopOfAMountAreSaidAsTheyComeBack) {
    struct Case {
        const char* what;
        const char* item;     // below the image's root
        // Differs from item in the mount case, where the root of a mounted file system cannot
        // itself be removed, so the folder below it goes instead.
        const char* deleted;  // what the test deletes then, below the image's root
        std::string value;
        // Given without its indentation; empty means that no note line may be printed.
        std::string note;
        std::uint64_t freed;
    };
    // 50 empty files whose attribute is too large for the inode share one block.
    const Case cases[] = {
        // The block and the folder's block come back.
        {"all the files that share a block", "d", "d", "8,192 bytes (8.00 KiB)", "", 8192},
        // Nothing comes back: the others hold the block still.
        {"one of them", "d/f0", "d/f0", "0 bytes (0 B)",
         "(1 extended-attribute block shared with files that stay is not counted)", 0},
        // The image's root folder stays: only the folder below it and the block go.
        {"the top of a mount", "", "d", "8,192 bytes (8.00 KiB)",
         "(the top of a mounted file system: its own folder stays)", 8192},
    };
    // Flushes pending changes of the file system that holds root, so that block counts are settled
    // before they are read. syncfs takes a descriptor, hence the opened folder.
    const auto commit = [](const std::string& root) {
        const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        ::syncfs(fd);
        ::close(fd);
    };
    for (const Case& test : cases) {
        // A new image for each case, since the deletion at the end of one would spoil the next.
        // The block size is fixed because the expected figures are multiples of 4,096.
        dunmere::testing::LoopVolume volume("ext4", 64, "", "-b 4096");
        if (!volume.Mounted()) {
            // GTEST_SKIP returns from the whole test, so the cases after this one do not run
            // either.
            GTEST_SKIP() << volume.Reason();
        }
        const std::string folder = volume.Root() + "/d";
        // The folder mkfs makes would otherwise add its own blocks to the figure for the top of
        // the mount.
        fs::remove_all(volume.Root() + "/lost+found");
        fs::create_directories(folder);
        // The same value goes to each file; blocks can be shared only where the attributes are
        // identical.
        const std::string value(200, 'v');
        for (int i = 0; i < 50; ++i) {
            const std::string path = folder + "/f" + std::to_string(i);
            // Braces matter here: with parentheses the statement would declare a variable named
            // path instead of creating an empty file.
            std::ofstream{path};
            ASSERT_EQ(::setxattr(path.c_str(), "user.tag", value.data(), value.size(), 0), 0);
        }
        commit(volume.Root());
        const std::string item =
            test.item[0] == '\0' ? volume.Root() : volume.Root() + "/" + test.item;
        const Result result = Run("--freed " + Quote(item));
        EXPECT_EQ(result.status, 0) << result.err;
        // Just the end of the output is compared, as the size lines above it are not at issue
        // here. Because the output must stop there, a note that should not appear also fails the
        // case.
        const std::string tail =
            "Freed if deleted:  " + test.value + "\n" +
            (test.note.empty() ? "" : "                   " + test.note + "\n");
        // The length is checked first: on shorter output the unsigned subtraction would wrap and
        // compare would throw.
        EXPECT_TRUE(result.out.size() >= tail.size() &&
                    result.out.compare(result.out.size() - tail.size(), tail.size(), tail) == 0)
            << test.what << ":\n"
            << result.out;
        const std::uint64_t before = dunmere::testing::FreeBytes(volume.Root());
        fs::remove_all(volume.Root() + "/" + test.deleted);
        commit(volume.Root());
        // For the single file the rise must be 0: the folder keeps its block and the other 49
        // files keep the attribute block.
        EXPECT_EQ(dunmere::testing::FreeBytes(volume.Root()) - before, test.freed) << test.what;
    }
}

TEST_F(FreedOptionTest, AMissingItemIsAnErrorAndExitsWithOne) {
    const std::string missing = root + "/missing";
    const Result result = Run("--freed " + Quote(missing));
    // Status 1 stands for a measurement that failed; the refused command lines in the next test
    // exit with 2.
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "error 53 (MeasureFreedSpace): File not found: " + missing +
                              " (No such file or directory)\n");
}

// Options are refused whether they come before or after --freed, as the --everything case shows. A
// missing value and an empty one get different messages.
TEST_F(FreedOptionTest, FreedTakesOnlyFormatAndQuiet) {
    const struct {
        std::string arguments;
        std::string message;
    } cases[] = {
        {"--freed " + Quote(root) + " --type '*.txt'",
         "--freed PATH measures one item and takes only --format and --quiet, not --type"},
        {"--everything --freed " + Quote(root),
         "--freed PATH measures one item and takes only --format and --quiet, not --everything"},
        {"--freed " + Quote(root) + " --save x.xml",
         "--freed PATH measures one item and takes only --format and --quiet, not --save"},
        {"--freed " + Quote(root) + " " + Quote(root),
         "--freed PATH measures one item, not a scan of '" + root + "'"},
        {"--freed a --freed b", "--freed measures one item, not '"},
        {"--freed", "--freed needs a value"},
        {"--freed ''", "--freed needs a file or folder"},
    };
    for (const auto& c : cases) {
        const Result result = Run(c.arguments);
        EXPECT_EQ(result.status, 2) << c.arguments;
        EXPECT_EQ(result.out, "");
        // rfind from position 0 tests for a prefix, so a message may stop early, as the one for a
        // repeated --freed does before the path.
        EXPECT_EQ(result.err.rfind("dunmere-scan: " + c.message, 0), 0u) << result.err;
    }
    // No FOLDER is given, and the parser accepts that with --freed. The relative path is made
    // absolute from the current folder, "rel/.." cancels out and the trailing slash goes.
    const dunmere::cli::ScanOptions options =
        dunmere::cli::ParseOptions({"--quiet", "--freed", "rel/../dir/", "--format", "tsv"});
    EXPECT_EQ(options.freedPath, fs::current_path().string() + "/dir");
    EXPECT_EQ(options.format, dunmere::cli::OutputFormat::Tsv);
}

}  // namespace
