// The tree export's own rules, told the walk's events directly: the exact text of each format (the
// escapes of names, a device only where it changes, hard links, kinds, unreadable, not entered
// and excluded folders), the compressed cache file, and that a walk cut short or an output that
// fails leaves the export incomplete.
#include <zlib.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "reportview/core/TreeExport.h"

namespace {

using platform::FileIdentity;
using platform::FileKind;
using platform::FolderListing;
using quillet::ExportFormat;
using quillet::ScanSinkFile;
using quillet::TreeExport;

FolderListing Listed(std::uint64_t size, double stored, std::uint64_t device) {
    FolderListing listing;
    listing.size = size;
    listing.stored = stored;
    listing.device = device;
    return listing;
}

// The bytes of a gzip file of one or more members.
std::string Gunzip(const std::string& packed, std::size_t most) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    std::string plain(most, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    stream.next_out = reinterpret_cast<Bytef*>(plain.data());
    stream.avail_out = static_cast<uInt>(plain.size());
    int result = Z_OK;
    while ((result = inflate(&stream, Z_NO_FLUSH)) == Z_STREAM_END && stream.avail_in > 0) {
        inflateReset(&stream);  // the next member
    }
    EXPECT_EQ(result, Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u);
    plain.resize(plain.size() - stream.avail_out);
    inflateEnd(&stream);
    return plain;
}

ScanSinkFile File(std::string_view name, std::uint64_t size, std::uint64_t stored,
                  std::int64_t modified) {
    ScanSinkFile file;
    file.name = name;
    file.size = size;
    file.ownSize = size;
    file.stored = stored;
    file.storedKnown = true;
    file.identity.modified = modified;
    return file;
}

// The walk of one tree: /data with odd names, a hard link, a link and a FIFO, a subfolder on
// another device with an excluded name, one that could not be read and one not entered.
void Walk(TreeExport& out) {
    out.ScanStarted("/data");
    out.EnterFolder("/data");
    out.FolderListed(Listed(4096, 4096, 2049), FileIdentity{1000, 0, 0});
    const std::string odd("a\"b\\c\nd\te\x01\x7f\xff\xfe %z", 16);
    out.AddFile(File(odd, 3, 4096, 1100));
    ScanSinkFile linked = File("hard", 5000, 8192, 1200);
    linked.links = 2;
    linked.identity.inode = 77;
    out.AddFile(linked);
    ScanSinkFile again = linked;
    again.name = "hard-again";
    again.size = 0;
    again.counted = false;
    out.AddFile(again);
    ScanSinkFile link = File("link", 4, 0, 1300);
    link.kind = FileKind::Link;
    out.AddFile(link);
    ScanSinkFile pipe = File("pipe", 0, 0, 1400);
    pipe.kind = FileKind::Fifo;
    out.AddFile(pipe);
    ScanSinkFile sparse = File("sparse", 1048576, 4096, 1500);
    out.AddFile(sparse);

    out.EnterFolder("/data/usb");
    FolderListing usb = Listed(8192, 8192, 2065);
    usb.excluded = {"x.tmp", "y.tmp"};
    out.FolderListed(usb, FileIdentity{1600, 0, 0});
    out.AddFile(File("photo.jpg", 100, 512, 1700));
    out.LeaveFolder();
    out.SubFolderWalked("usb", true, {});

    out.EnterFolder("/data/locked");
    FolderListing locked = Listed(4096, 4096, 2049);
    locked.state = FolderListing::State::Unreadable;
    locked.reason = "Permission denied";
    out.FolderListed(locked, FileIdentity{1800, 0, 0});
    out.LeaveFolder();
    out.SubFolderWalked("locked", true, {});

    out.EnterFolder("/data/proc");
    FolderListing proc = Listed(0, 0, 5);
    proc.state = FolderListing::State::KernelFileSystem;
    out.FolderListed(proc, FileIdentity{1900, 0, 0});
    out.LeaveFolder();
    out.SubFolderWalked("proc", true, {});
    out.LeaveFolder();
}

std::string Written(ExportFormat format, bool completed = true) {
    TreeExport out(format, "dunmere-scan", "1.2.3", 1234567890);
    std::string bytes;
    out.Output([&bytes](std::string_view piece) { bytes.append(piece); });
    Walk(out);
    out.ScanEnded(completed);
    EXPECT_EQ(out.Complete(), completed);
    return bytes;
}

TEST(TreeExportTest, WritesNcdusJsonExport) {
    EXPECT_EQ(
        Written(ExportFormat::NcduJson),
        "[1,2,{\"progname\":\"dunmere-scan\",\"progver\":\"1.2.3\",\"timestamp\":1234567890},\n"
        "[{\"name\":\"/data\",\"asize\":4096,\"dsize\":4096,\"dev\":2049,\"mtime\":1000},\n"
        "{\"name\":\"a\\\"b\\\\c\\nd\\te\\u0001\\u007f\xff\xfe %z\",\"asize\":3,\"dsize\":4096,"
        "\"mtime\":1100},\n"
        "{\"name\":\"hard\",\"asize\":5000,\"dsize\":8192,\"ino\":77,\"hlnkc\":true,\"nlink\":2,"
        "\"mtime\":1200},\n"
        "{\"name\":\"hard-again\",\"asize\":5000,\"dsize\":8192,\"ino\":77,\"hlnkc\":true,"
        "\"nlink\":2,\"mtime\":1200},\n"
        "{\"name\":\"link\",\"asize\":4,\"mtime\":1300,\"notreg\":true},\n"
        "{\"name\":\"pipe\",\"mtime\":1400,\"notreg\":true},\n"
        "{\"name\":\"sparse\",\"asize\":1048576,\"dsize\":4096,\"mtime\":1500},\n"
        "[{\"name\":\"usb\",\"asize\":8192,\"dsize\":8192,\"dev\":2065,\"mtime\":1600},\n"
        "{\"name\":\"x.tmp\",\"excluded\":\"pattern\"},\n"
        "{\"name\":\"y.tmp\",\"excluded\":\"pattern\"},\n"
        "{\"name\":\"photo.jpg\",\"asize\":100,\"dsize\":512,\"mtime\":1700}],\n"
        "[{\"name\":\"locked\",\"asize\":4096,\"dsize\":4096,\"mtime\":1800,"
        "\"read_error\":true}],\n"
        "[{\"name\":\"proc\",\"dev\":5,\"excluded\":\"kernfs\"}]]]\n");
}

const char* const kCacheFile =
    "[qdirstat 1.0 cache file]\n"
    "# Generated by dunmere-scan 1.2.3\n"
    "# Do not edit!\n"
    "#\n"
    "# Type  path            size    mtime           <optional fields>\n"
    "\n"
    "\n"
    "D /data\t4096\t0x3e8\n"
    "F\ta\"b\\c%0Ad%09e%01\x7f\xff\xfe%20%25z\t3\t0x44c\n"
    "F\thard\t5000\t0x4b0\tlinks: 2\n"
    "F\thard-again\t5000\t0x4b0\tlinks: 2\n"
    "L\tlink\t4\t0x514\n"
    "FIFO\tpipe\t0\t0x578\n"
    "F\tsparse\t1048576\t0x5dc\tblocks: 8\n"
    "D /data/usb\t8192\t0x640\n"
    "F\tphoto.jpg\t100\t0x6a4\n"
    "# Can't open /data/locked: Permission denied\n\n"
    "D /data/proc\t0\t0x76c\n"
    "# Kernel interface not read at /data/proc\n\n";

TEST(TreeExportTest, WritesTheCacheFileAsTheCacheWriterDoes) {
    EXPECT_EQ(Written(ExportFormat::CacheFile), kCacheFile);
}

TEST(TreeExportTest, TheCompressedCacheFileIsTheSameFileInGzip) {
    const std::string packed = Written(ExportFormat::CacheFileGzip);
    ASSERT_GE(packed.size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0x8b);
    const std::string plain = Gunzip(packed, 1 << 16);
    EXPECT_EQ(plain, kCacheFile);
}

TEST(TreeExportTest, AScanThatDidNotCompleteOrAFolderCutShortIsNoExport) {
    EXPECT_EQ(Written(ExportFormat::NcduJson, false).find("]]"), std::string::npos);

    TreeExport out(ExportFormat::NcduJson, "p", "v", 0);
    out.Output([](std::string_view) {});
    out.ScanStarted("/data");
    out.EnterFolder("/data");
    out.EnterFolder("/data/a");
    out.SubFolderWalked("a", false, {});  // ended early: not left
    out.LeaveFolder();
    out.ScanEnded(true);
    EXPECT_FALSE(out.Complete());
}

class FailingOutputTest : public ::testing::TestWithParam<ExportFormat> {};

TEST_P(FailingOutputTest, EndsTheWritingAndIsRaisedAgain) {
    TreeExport out(GetParam(), "p", "v", 0);
    int calls = 0;
    out.Output([&calls](std::string_view) {
        ++calls;
        throw std::runtime_error("disk full");
    });
    out.ScanStarted("/data");
    out.EnterFolder("/data");
    const std::string name(1000, 'n');
    for (int i = 0; i < 1000; ++i) {
        out.AddFile(File(name, 1, 1, 1));  // more than one piece of output
    }
    out.LeaveFolder();
    out.ScanEnded(true);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(out.Complete());
    EXPECT_THROW(out.RethrowFailure(), std::runtime_error);
}

INSTANTIATE_TEST_SUITE_P(Formats, FailingOutputTest,
                         ::testing::Values(ExportFormat::NcduJson, ExportFormat::CacheFileGzip));

// The compressed file of a tree many pieces long, deflated beside the walk into a member per
// piece, is the plain one.
TEST(TreeExportTest, ALongCompressedFileIsThePlainOne) {
    std::string plain;
    std::string packed;
    for (const ExportFormat format : {ExportFormat::CacheFile, ExportFormat::CacheFileGzip}) {
        std::string& bytes = format == ExportFormat::CacheFile ? plain : packed;
        TreeExport out(format, "p", "v", 0);
        out.Output([&bytes](std::string_view piece) { bytes.append(piece); });
        out.ScanStarted("/data");
        out.EnterFolder("/data");
        out.FolderListed(Listed(4096, 4096, 1), {});
        for (int i = 0; i < 200000; ++i) {
            out.AddFile(File("file number " + std::to_string(i * 7919 % 100003), i, i, i));
        }
        out.LeaveFolder();
        out.ScanEnded(true);
        EXPECT_TRUE(out.Complete());
    }
    ASSERT_GT(plain.size(), 20u * 256 * 1024);
    const std::string unpacked = Gunzip(packed, plain.size() + 1);
    EXPECT_TRUE(unpacked == plain);
}

TEST(TreeExportTest, TheFormatFollowsTheFileName) {
    EXPECT_EQ(quillet::ExportFormatFor("scan.json"), ExportFormat::NcduJson);
    EXPECT_EQ(quillet::ExportFormatFor("/x/scan.cache"), ExportFormat::CacheFile);
    EXPECT_EQ(quillet::ExportFormatFor("scan.cache.gz"), ExportFormat::CacheFileGzip);
    EXPECT_EQ(quillet::ExportFormatFor("scan.gz"), std::nullopt);
    EXPECT_EQ(quillet::ExportFormatFor("scan.xml"), std::nullopt);
}

}  // namespace
