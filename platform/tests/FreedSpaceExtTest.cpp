// What deleting would free on ext4, where the blocks are not all the files' own: an extended-
// attribute block that files with the same attributes share, attributes in the inode that hide
// such a block, and the folder at the top of a mounted file system, which stays. Each case on an
// ext4 image of its own, its figure checked against the free space that really comes back when the
// item is deleted; measured as root, who can read how many files hold a block, and as an ordinary
// user, who cannot. Needs root and mkfs.ext4; skipped with the reason otherwise.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/FreedSpace.h"
#include "platform/tests/support/LoopVolume.h"
#include "platform/tests/support/OrdinaryUser.h"

namespace {

namespace fs = std::filesystem;
using platform::FreedQualifier;
using platform::FreedSpace;

void WriteFile(const std::string& path, std::size_t bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

void SetAttribute(const std::string& path, const char* name, std::size_t bytes) {
    const std::string value(bytes, 'v');
    ASSERT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
        << path << ": " << std::strerror(errno);
}

// `count` files of `bytes` each in `folder`, each with the same attribute of `attribute` bytes.
void FilesWithAttribute(const std::string& folder, int count, std::size_t bytes,
                        std::size_t attribute) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i) {
        const std::string path = folder + "/f" + std::to_string(i);
        WriteFile(path, bytes);
        SetAttribute(path, "user.tag", attribute);
    }
}

void Commit(const std::string& root) {
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    ::syncfs(fd);
    ::close(fd);
}

// The three figures of `path` measured as an ordinary user (in a child process that gave up root),
// where `check` looks at the rest.
struct Figures {
    std::uint64_t size = 0, sizeOnDisk = 0, freed = 0;
};

Figures MeasureAs(bool ordinaryUser, const std::string& path,
                  const std::function<void(const FreedSpace&)>& check) {
    Figures figures;
    if (!ordinaryUser) {
        const FreedSpace space = platform::MeasureFreedSpace(path);
        check(space);
        return {space.size, space.sizeOnDisk, space.freed};
    }
    int channel[2] = {-1, -1};
    EXPECT_EQ(::pipe(channel), 0);
    dunmere::testing::AsOrdinaryUser([&] {
        const FreedSpace space = platform::MeasureFreedSpace(path);
        check(space);
        const Figures measured{space.size, space.sizeOnDisk, space.freed};
        EXPECT_EQ(::write(channel[1], &measured, sizeof measured),
                  static_cast<ssize_t>(sizeof measured));
    });
    ::close(channel[1]);
    EXPECT_EQ(::read(channel[0], &figures, sizeof figures), static_cast<ssize_t>(sizeof figures));
    ::close(channel[0]);
    return figures;
}

TEST(FreedSpaceExtTest, AttributeBlocksCountOnceAndTheTopOfAMountIsNoFolderToFree) {
    struct Case {
        const char* what;
        const char* format;  // mkfs.ext4 options
        std::function<void(const std::string& root)> make;
        const char* item;   // below the image's root; "" is the root itself
        bool ordinaryUser;  // who cannot read the device, so not how many files hold a block
        FreedQualifier qualifier;
        // The figure equals what comes back (else it is above: a bound, "at most").
        bool equal;
        std::string reason;  // the first reason given
    };
    const auto fifty = [](const std::string& root) { FilesWithAttribute(root + "/d", 50, 0, 200); };
    const std::string mayShare =
        "1 extended-attribute block is counted, which files outside it may share";
    const std::string stays =
        "1 extended-attribute block shared with files that stay is not counted";
    const Case cases[] = {
        // Attributes too large for the inode: all 50 files share one block.
        {"one of 50 files sharing a block", "-b 4096", fifty, "d/f0", false, FreedQualifier::Exact,
         true, stays},
        {"one of 50 files sharing a block, as a user", "-b 4096", fifty, "d/f0", true,
         FreedQualifier::AtMost, false, mayShare},
        {"all 50 files sharing a block", "-b 4096", fifty, "d", false, FreedQualifier::Exact, true,
         ""},
        {"all 50 files sharing a block, as a user", "-b 4096", fifty, "d", true,
         FreedQualifier::AtMost, true, mayShare},
        // Inodes of 128 bytes keep no attribute at all: every file needs the shared block.
        {"100 files with a small attribute, small inodes", "-b 4096 -I 128",
         [](const std::string& root) { FilesWithAttribute(root + "/d", 100, 100, 13); }, "d", false,
         FreedQualifier::Exact, true, ""},
        // The block is still held by a file that has a name outside.
        {"a holder of the block stays", "-b 4096",
         [](const std::string& root) {
             FilesWithAttribute(root + "/d", 10, 0, 200);
             fs::create_hard_link(root + "/d/f3", root + "/f3-elsewhere");
         },
         "d", true, FreedQualifier::Exact, true,
         "1 file has hard links outside it and would not be freed"},
        // Folders share attribute blocks too.
        {"one of 20 folders sharing a block", "-b 4096",
         [](const std::string& root) {
             for (int i = 0; i < 20; ++i) {
                 const std::string folder = root + "/d/sub" + std::to_string(i);
                 fs::create_directories(folder);
                 SetAttribute(folder, "user.tag", 200);
             }
         },
         "d/sub0", false, FreedQualifier::Exact, true, stays},
        // A small attribute in the inode, a large one in a block: the map tells only the first.
        {"attributes in the inode hide a shared block", "-b 4096",
         [](const std::string& root) {
             for (int i = 0; i < 2; ++i) {
                 const std::string path = root + "/d/f" + std::to_string(i);
                 WriteFile(path, 1000);
                 SetAttribute(path, "user.small", 4);
                 SetAttribute(path, "user.large", 300);
             }
         },
         "d/f0", false, FreedQualifier::AtMost, false,
         "the extended-attribute blocks of 1 file could not be located"},
        // The root folder of the image stays when what it holds is deleted.
        {"the top of a mounted file system", "-b 4096",
         [](const std::string& root) { WriteFile(root + "/d/file", 10000); }, "", false,
         FreedQualifier::Exact, true, "the top of a mounted file system: its own folder stays"},
    };
    for (const Case& test : cases) {
        dunmere::testing::LoopVolume volume("ext4", 64, "", test.format);
        if (!volume.Mounted()) {
            GTEST_SKIP() << volume.Reason();
        }
        const std::string root = volume.Root();
        ::chmod(fs::path(root).parent_path().c_str(), 0755);  // an ordinary user may come in
        test.make(root);
        Commit(root);
        const std::string path = test.item[0] == '\0' ? root : root + "/" + test.item;
        const Figures space = MeasureAs(test.ordinaryUser, path, [&](const FreedSpace& measured) {
            EXPECT_EQ(platform::QualifierOf(measured), test.qualifier) << test.what;
            const auto reasons = platform::FreedReasons(measured);
            EXPECT_EQ(reasons.empty() ? std::string() : reasons.front(), test.reason) << test.what;
        });
        const dunmere::testing::FindSums sums = dunmere::testing::SumWithFind(path);
        EXPECT_EQ(space.size, sums.bytes) << test.what;
        EXPECT_EQ(space.sizeOnDisk, sums.diskBytes) << test.what;

        const std::uint64_t before = dunmere::testing::FreeBytes(root);
        if (test.item[0] == '\0') {
            for (const auto& entry : fs::directory_iterator(root)) {
                fs::remove_all(entry.path());
            }
        } else {
            fs::remove_all(path);
        }
        Commit(root);
        const std::uint64_t after = dunmere::testing::FreeBytes(root);
        ASSERT_GE(after, before) << test.what;
        const std::uint64_t freed = after - before;
        std::cout << test.what << ": " << space.freed << " counted, " << freed << " freed\n";
        if (test.equal) {
            EXPECT_EQ(space.freed, freed) << test.what;
        } else {
            EXPECT_GT(space.freed, freed) << test.what << ": the case shows a bound";
        }
    }
}

}  // namespace
