// The readers of ncdu JSON exports and QDirStat cache files, and the access object over the tree
// they read: what each key and field means, names kept byte for byte, hard links counted once,
// compressed files, and refusals of files that are damaged, cut short or hostile.
#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ExchangeFiles.h"
#include "reportview/core/LoadedTree.h"
#include "reportview/core/ReportView.h"

namespace {

using dunmere::testing::TempTree;
using quillet::LoadedFileSystem;

class ExchangeReadTest : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, std::string_view bytes) {
        const std::string path = temp.Path(name);
        dunmere::testing::WriteBytes(path, bytes);
        return path;
    }
    std::shared_ptr<const quillet::LoadedTree> Load(std::string_view bytes) {
        return quillet::LoadExchangeFile(Write("input", bytes));
    }
    // The error number and description a load of `bytes` raises ("" when it loads).
    std::string Refusal(std::string_view bytes) {
        try {
            Load(bytes);
        } catch (const platform::Error& error) {
            return std::to_string(error.Number()) + " " + error.Description();
        }
        return "";
    }
    TempTree temp{"dunmere-exchange"};
};

// A path below a top folder "/srv/data" as the access object gives it: its names joined with the
// system's separator.
std::string Native(std::string_view path) {
    const std::size_t top = std::string_view("/srv/data").size();
    std::string native(path.substr(0, top));
    for (std::size_t at = top; at < path.size(); ++at) {
        native.push_back(path[at] == '/' ? platform::PathSeparator() : path[at]);
    }
    return native;
}

// The names and sizes of a folder's files, "name=size" in listing order, then its subfolders'.
std::vector<std::string> Listing(LoadedFileSystem& fs, const std::string& path) {
    std::vector<std::string> out;
    const platform::FolderId folder = fs.GetFolder(path);
    for (std::size_t i = 0; i < fs.FileCount(folder); ++i) {
        out.push_back(std::string(fs.FileName(folder, i)) + "=" +
                      std::to_string(static_cast<long long>(fs.FileSize(folder, i))));
    }
    for (std::size_t i = 0; i < fs.SubFolderCount(folder); ++i) {
        out.push_back(fs.FolderName(fs.SubFolder(folder, i)) + "/");
    }
    return out;
}

constexpr std::string_view kNcdu =
    R"([1,2,{"progname":"n\\c\/du","progver":"1.18","timestamp":1700000000,"extra":{"a":[1,{"b":null}]}},
[{"name":"/srv/data","asize":4096,"dsize":4096,"dev":7,"mtime":1600000000,"mode":16877},
{"name":"a.txt","asize":5,"dsize":4096,"mtime":1600000001,"mode":33188,"future":[true,false,-1.5e3]},
{"name":"new\nline\ttab\"q\u00e9\ud83d\ude00","asize":1},
{"name":"raw)"
    "\xff\xfe"
    R"(bytes","asize":2,"dsize":512},
{"name":"ro","asize":3,"mode":33060},
{"name":"link","asize":5,"notreg":true,"mode":41471},
{"name":"skipped","asize":99,"excluded":"pattern"},
[{"name":"skipped-dir","excluded":"pattern"},{"name":"inner","asize":1000}],
{"name":"mnt","excluded":"otherfs","dev":9},
[{"name":"sub","dev":8},
 {"name":"h1","asize":100,"dsize":4096,"ino":42,"hlnkc":true,"nlink":2},
 [{"name":"deep"},{"name":"h2","asize":100,"dsize":4096,"ino":42,"hlnkc":true,"nlink":2}]],
[{"name":"locked","read_error":true}],
{"name":"h3","asize":100,"dev":8,"ino":42,"hlnkc":true}
]])";

TEST_F(ExchangeReadTest, NcduExportHoldsEveryKeyOfTheFormat) {
    const auto tree = Load(kNcdu);
    EXPECT_EQ(tree->Format(), "ncdu JSON export");
    EXPECT_EQ(tree->Writer(), "n\\c/du 1.18");  // escapes decoded
    EXPECT_EQ(tree->RootPath(), "/srv/data");
    LoadedFileSystem fs(tree);
    // Names byte for byte (escapes decoded, bytes that are no UTF-8 kept), the excluded names
    // left out, a folder on another file system listed as an empty folder.
    EXPECT_EQ(Listing(fs, "/srv/data"),
              (std::vector<std::string>{"a.txt=5", "new\nline\ttab\"q\xc3\xa9\xf0\x9f\x98\x80=1",
                                        "raw\xff\xfe"
                                        "bytes=2",
                                        "ro=3", "link=5", "h3=100", "mnt/", "sub/", "locked/"}));
    EXPECT_EQ(Listing(fs, "/srv/data/mnt"), std::vector<std::string>{});
    EXPECT_EQ(Listing(fs, "/srv/data/sub/"), (std::vector<std::string>{"h1=100", "deep/"}));
    const platform::FolderId top = fs.GetFolder("/srv/data");
    // The extended information: times and modes; absent sizes are 0 and blocks absent none.
    const platform::ItemFacts a = fs.FileFacts(top, 0);
    EXPECT_EQ(a.modified, platform::FromUnixTime(1600000001));
    EXPECT_FALSE(platform::IsKnownDate(a.created));
    EXPECT_EQ(a.stored, 4096);
    EXPECT_EQ(a.attributes, platform::attr::kNormal);
    EXPECT_FALSE(platform::IsKnownDate(fs.FileFacts(top, 1).modified));
    EXPECT_EQ(fs.FileFacts(top, 1).stored, 0);
    EXPECT_EQ(fs.FileFacts(top, 3).attributes, platform::attr::kReadOnly);
    EXPECT_EQ(fs.FileFacts(top, 4).attributes, platform::attr::kAlias);
    EXPECT_EQ(fs.FolderFacts(top).modified, platform::FromUnixTime(1600000000));
    // One file of three hard links counts once, by the first name the walk meets (the top
    // folder's files before its subfolders).
    EXPECT_TRUE(fs.FileStorageOf(top, 5).counted);
    EXPECT_EQ(fs.FolderSize(top), 5 + 1 + 2 + 3 + 5 + 100);
    const platform::FolderId sub = fs.GetFolder("/srv/data/sub");
    EXPECT_FALSE(fs.FileStorageOf(sub, 0).counted);
    EXPECT_EQ(fs.FolderSize(sub), 0);
    EXPECT_EQ(fs.FileIdentityOf(sub, 0).inode, 42u);
    // The folder the writer could not read.
    EXPECT_EQ(fs.UnreadableFolders(),
              (std::vector<platform::UnreadableFolder>{
                  {Native("/srv/data/locked"), "not read when the file was written"}}));
    // A walk that starts below counts the first name it meets there.
    LoadedFileSystem below(tree);
    EXPECT_EQ(below.FolderSize(below.GetFolder("/srv/data/sub")), 100);
    EXPECT_EQ(below.FolderSize(below.GetFolder("/srv/data/sub/deep")), 0);
    EXPECT_TRUE(below.UnreadableFolders().empty());
    // Paths outside the tree are no folders of it.
    try {
        fs.GetFolder("/srv");
        ADD_FAILURE() << "a folder above the tree";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kPathNotFound);
    }
    EXPECT_EQ(fs.GetFile("/srv/data/sub/deep/h2").size, 100);
}

TEST_F(ExchangeReadTest, TheScopeLeavesNamesOutAndOtherDevicesEmpty) {
    const auto tree = Load(kNcdu);
    LoadedFileSystem fs(tree);
    fs.SetScope(platform::ScanScope(true, {"*.txt", "deep"}));
    EXPECT_EQ(Listing(fs, "/srv/data").front(), "new\nline\ttab\"q\xc3\xa9\xf0\x9f\x98\x80=1");
    // "sub" has another device than the top folder: listed as empty.
    EXPECT_EQ(Listing(fs, "/srv/data/sub"), std::vector<std::string>{});
    EXPECT_EQ(fs.FolderSize(fs.GetFolder("/srv/data")), 1 + 2 + 3 + 5 + 100);
}

TEST_F(ExchangeReadTest, CompressedFilesReadAsTheirText) {
    const std::string text(kNcdu);
    std::string zstd(ZSTD_compressBound(text.size()), '\0');
    zstd.resize(ZSTD_compress(zstd.data(), zstd.size(), text.data(), text.size(), 3));
    const std::string zstdPath = Write("export.json.zst", zstd);
    const std::string gzipPath = temp.Path("export.json.gz");
    gzFile gz = gzopen(gzipPath.c_str(), "wb");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, text.data(), static_cast<unsigned>(text.size()));
    gzclose(gz);
    for (const std::string& path : {zstdPath, gzipPath}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(quillet::DetectExchangeFormat(path), quillet::ExchangeFormat::NcduJson);
        LoadedFileSystem fs(quillet::LoadExchangeFile(path));
        EXPECT_EQ(fs.FolderSize(fs.GetFolder("/srv/data")), 116);
    }
    // Cut short, the compressed data says so.
    const std::string cut = Write("cut.zst", zstd.substr(0, zstd.size() / 2));
    try {
        quillet::LoadExchangeFile(cut);
        ADD_FAILURE() << "a cut zstd file loaded";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kInvalidFileFormat);
        EXPECT_NE(error.Description().find("cut short"), std::string::npos) << error.what();
    }
}

TEST_F(ExchangeReadTest, QdirstatCacheHoldsEveryFieldOfTheFormat) {
    const std::string cache =
        "[qdirstat 1.0 cache file]\n"
        "# Do not edit!\n"
        "\n"
        "D /srv/data\t4096\t0x5f5e1000\n"
        "# Device: /dev/sda1\n"
        "F\ta.txt\t5\t0x5f5e1001\n"
        "F\tnew%0Aline%09tab%25%20sp\t2K\t1600000002\n"
        "L\tlink\t5\t0x5f5e1000\n"
        "FIFO\tpipe\t0\t0x5f5e1000\n"
        "F\tsparse\t1G\t0x5f5e1000\tblocks: 8\n"
        "F\th1\t100\t0x5f5e1000\tlinks: 2\n"
        "D /srv/data/sub\t4096\t0x5f5e1000\n"
        "F /srv/data/sub/h2\t100\t0x5f5e1000\tLINKS: 2\n"
        "F\t\xff\xfe\t3\t0x5f5e1000\n"
        "# Can't open /srv/data/sub/locked: Permission denied\n"
        "\n"
        "# Could not be read: /srv/data/sub/shut%20tight\n"
        "D /srv/data/sub/shut%20tight\t4096\t0x5f5e1000\n"
        "D /srv/data/z\t4096\t0x5f5e1000\n"
        "F\tbig\t3M\t0x5f5e1000\n"
        "# Elapsed time: 0:00:00\n";
    const auto tree = Load(cache);
    EXPECT_EQ(tree->Format(), "QDirStat cache file");
    EXPECT_EQ(tree->Writer(), "qdirstat 1.0");
    LoadedFileSystem fs(tree);
    EXPECT_EQ(Listing(fs, "/srv/data"),
              (std::vector<std::string>{"a.txt=5", "new\nline\ttab% sp=2048", "link=5", "pipe=0",
                                        "sparse=1073741824", "h1=100", "sub/", "z/"}));
    EXPECT_EQ(Listing(fs, "/srv/data/sub"),
              (std::vector<std::string>{"h2=100", "\xff\xfe=3", "locked/", "shut tight/"}));
    EXPECT_EQ(Listing(fs, "/srv/data/z"), std::vector<std::string>{"big=3145728"});
    const platform::FolderId top = fs.GetFolder("/srv/data");
    EXPECT_EQ(fs.FileFacts(top, 0).modified, platform::FromUnixTime(0x5f5e1001));
    EXPECT_EQ(fs.FileFacts(top, 1).modified, platform::FromUnixTime(1600000002));
    EXPECT_EQ(fs.FileFacts(top, 0).stored, platform::kStoredUnknown);
    EXPECT_EQ(fs.FileFacts(top, 4).stored, 8 * 512);
    EXPECT_EQ(fs.FileFacts(top, 2).attributes, platform::attr::kAlias);
    EXPECT_EQ(fs.FileFacts(top, 3).attributes, platform::attr::kSystem);
    // The two names of the linked file (same size, time and link count) count once.
    EXPECT_EQ(fs.FolderSize(fs.GetFolder("/srv/data/sub")), 3);
    EXPECT_EQ(fs.FolderSize(top), 5 + 2048 + 5 + 0 + 1073741824.0 + 100 + 3 + 3145728);
    EXPECT_EQ(fs.UnreadableFolders(),
              (std::vector<platform::UnreadableFolder>{
                  {Native("/srv/data/sub/locked"), "not read when the file was written"},
                  {Native("/srv/data/sub/shut tight"), "not read when the file was written"}}));
}

TEST_F(ExchangeReadTest, QdirstatCacheOfVersionTwoHoldsOwnersAndPermissions) {
    const std::string cache =
        "[qdirstat 2.0 cache file]\n"
        "# Type path size uid gid perm. mtime <optional fields>\n"
        "D /srv/data\t4096\t0\t0\t0755\t0x5f5e1000\n"
        "F\tmine\t2K\t1000\t100\t0644\t0x5f5e1001\tlinks: 2\n"
        "F\tfixed\t10\t1000\t100\t0444\t1600000002\tblocks: 1\n"
        "L\tlink\t4\t0\t0\t0777\t0x5f5e1000\n";
    const auto tree = Load(cache);
    EXPECT_EQ(tree->Writer(), "qdirstat 2.0");
    LoadedFileSystem fs(tree);
    EXPECT_EQ(Listing(fs, "/srv/data"),
              (std::vector<std::string>{"mine=2048", "fixed=10", "link=4"}));
    const platform::FolderId top = fs.GetFolder("/srv/data");
    EXPECT_EQ(fs.FileFacts(top, 0).modified, platform::FromUnixTime(0x5f5e1001));
    EXPECT_EQ(fs.FileFacts(top, 0).attributes, platform::attr::kNormal);
    EXPECT_EQ(fs.FileFacts(top, 1).attributes, platform::attr::kReadOnly);
    EXPECT_EQ(fs.FileFacts(top, 1).modified, platform::FromUnixTime(1600000002));
    EXPECT_EQ(fs.FileFacts(top, 1).stored, 512);
    EXPECT_EQ(fs.FileFacts(top, 2).attributes, platform::attr::kAlias);
    // Version 2's fields where version 1 has the time are not read as a time.
    EXPECT_NE(Refusal("[qdirstat 2.0 cache file]\nD /r\t0\t0x5f5e1000\n")
                  .find("a line of fewer than seven fields"),
              std::string::npos);
    EXPECT_NE(Refusal("[qdirstat 2.0 cache file]\nD /r\t0\t0\t0\t0x755\t0\n")
                  .find("a permission field that is no octal mode"),
              std::string::npos);
}

TEST_F(ExchangeReadTest, DeepTreesReadWithoutRecursion) {
    constexpr int kDepth = 100000;
    std::string json = R"([1,0,{},[{"name":"/deep"})";
    for (int i = 0; i < kDepth; ++i) {
        json += R"(,[{"name":"d"})";
    }
    json += R"(,{"name":"f","asize":7})";
    json.append(kDepth + 1, ']');
    json += "]";
    const auto tree = Load(json);
    LoadedFileSystem fs(tree);
    EXPECT_EQ(fs.FolderSize(fs.GetFolder("/deep")), 7);
    EXPECT_EQ(fs.FolderPath(kDepth).size(), 5 + 2 * static_cast<std::size_t>(kDepth));
    // The report of the whole tree and a search of it, as of a disk that deep.
    quillet::ReportView view;
    view.BuildView();
    view.SetFileSystemFactory(quillet::LoadedTreeFactory(tree));
    for (const std::int64_t search : {quillet::SearchForEverything, quillet::SearchByType}) {
        view.FileSearchType(search);
        view.FileExtension("f");
        view.ExecuteScan("/deep");
        ASSERT_FALSE(view.LastScanError());
        if (search == quillet::SearchForEverything) {
            ASSERT_EQ(view.lvFolderReport().Text(0), "Folder count: ");
            EXPECT_EQ(view.lvFolderReport().Cell(0, 1), "100000");
        }
        ASSERT_EQ(view.ReportList().RowCount(), 1u);
        EXPECT_EQ(view.ReportList().Text(0), search == quillet::SearchForEverything ? "d" : "f");
    }
    // A value of a key it does not know, as deep, is skipped as deep.
    const std::string skipped = R"([1,2,{},[{"name":"/r","x":)" + std::string(kDepth, '[') +
                                std::string(kDepth, ']') + R"(},{"name":"f","asize":3}]])";
    LoadedFileSystem skipping(Load(skipped));
    EXPECT_EQ(skipping.FolderSize(0), 3);
    // Cut short at its deepest, it is refused, not read as a smaller tree.
    json.resize(json.size() - 10);
    EXPECT_NE(Refusal(json).find("ends inside a folder"), std::string::npos) << Refusal(json);

    constexpr int kCacheDepth = 2000;
    std::string cache = "[qdirstat 1.0 cache file]\n";
    std::string path = "/deep";
    for (int i = 0; i <= kCacheDepth; ++i) {
        cache += "D " + path + "\t4096\t0\n";
        path += "/d";
    }
    cache += "F\tf\t7\t0\n";
    LoadedFileSystem cached(Load(cache));
    EXPECT_EQ(cached.FolderSize(cached.GetFolder("/deep")), 7);
}

TEST_F(ExchangeReadTest, DamagedAndHostileFilesAreRefusedWithTheirReason) {
    const std::string start = R"([1,2,{},[{"name":"/r"})";
    const struct {
        std::string bytes;
        std::string reason;
    } cases[] = {
        {"", "neither an ncdu JSON export nor a QDirStat cache file"},
        {"<grid/>", "neither an ncdu JSON export nor a QDirStat cache file"},
        {R"([2,0,{},[{"name":"/r"}]])", "not of major version 1"},
        {R"([1,0,{1:2},[{"name":"/r"}]])", "expected a key in the metadata"},
        {R"([1,0,{"a":1 "b":2},[{"name":"/r"}]])", "expected , or } in the metadata"},
        {start, "ends inside a folder"},
        {start + R"(,{"name":"f","asize":-1}]])", "\"asize\" is no whole number from 0 to"},
        {start + R"(,{"name":"f","asize":1.5}]])", "\"asize\" is no whole number"},
        {start + R"(,{"name":"f","asize":99999999999999999999999}]])", "\"asize\" is no whole"},
        {start + R"(,{"name":"f","asize":9223372036854775807},{"name":"g","asize":1}]])",
         "add up to more bytes than any disk holds"},
        {start + R"(,{"name":"f","mtime":1e400}]])", "\"mtime\" is no whole number of seconds"},
        {start + R"(,{"name":"f","mtime":99999999999999}]])", "\"mtime\" is no whole number"},
        {start + R"(,{"name":"a/b"}]])", "a name that is no name of a folder entry"},
        {start + R"(,{"name":".."}]])", "a name that is no name of a folder entry"},
        {start + R"(,{"name":"nul\u0000"}]])", "a NUL character in a string"},
        {start + R"(,{"asize":1}]])", "an entry without a name"},
        {start + R"(,{"name":"f","hlnkc":1}]])", "\"hlnkc\" is not true or false"},
        {start + R"(,{"name":"f\x"}]])", "a bad escape in a string"},
        {start + R"(,{"name":"f\u12"}]])", "a \\u escape without four hex digits"},
        {start + R"(,{"name":"f","x":[}]])", "brackets that do not match"},
        {start + R"(,{"name":"f","x":[,]}]])", "a value that is no JSON value"},
        {start + R"(,{"name":"f","x":[1}]])", "brackets that do not match"},
        {start + R"(,7]])", "neither a file nor a folder"},
        {start + R"(],[]])", "more than one top entry"},
        {start + R"(]] x)", "more after its end"},
        {R"([1,2,{},{"name":"/r"}])", "its top entry is no folder"},
        {R"([1,2,{},[{"name":""}]])", "the top folder's path is empty"},
        {start + R"(,{"name":")" + std::string(5000, 'n') + R"("}]])",
         "a string longer than 4096 bytes"},
        {"[qdirstat 3.0 cache file]\nD /r 0 0\n", "version 3.0 is no version 1 or 2"},
        {"[qdirstat 1.0 cache file]\nF\tf\t1\t0\n", "a file before the first folder"},
        {"[qdirstat 1.0 cache file]\nD /r 0 0\nD /elsewhere 0 0\n",
         "an entry outside the top folder"},
        {"[qdirstat 1.0 cache file]\nD /r 0 0\nF\tf\t1x\t0\n", "a size that is no whole number"},
        {"[qdirstat 1.0 cache file]\nD /r 0 0\nF\tf\t9999999999T\t0\n", "a size that is no"},
        {"[qdirstat 1.0 cache file]\nD /r 0 0\nF\tf\t1\t0xfffffffffffffff\n",
         "a modified time that is no time"},
        {"[qdirstat 1.0 cache file]\nD /r 0 0\nF\tf\t1\n", "a line of fewer than four fields"},
        {"[qdirstat 1.0 cache file]\nD /r 0 0\nF\ta%2Fb\t1\t0\n", "no name of a folder entry"},
        {"[qdirstat 1.0 cache file]\n", "no folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.substr(0, 200));
        const std::string refusal = Refusal(c.bytes);
        EXPECT_EQ(refusal.substr(0, 4), "321 ") << refusal;
        EXPECT_NE(refusal.find(c.reason), std::string::npos) << refusal;
        EXPECT_NE(refusal.find(temp.Path("input")), std::string::npos) << refusal;
    }
    // A file that would expand beyond any export's compression is refused as it grows.
    const std::string blanks = start + std::string(std::size_t{64} << 20, ' ');
    std::string bomb(ZSTD_compressBound(blanks.size()), '\0');
    bomb.resize(ZSTD_compress(bomb.data(), bomb.size(), blanks.data(), blanks.size(), 19));
    EXPECT_NE(Refusal(bomb).find("expands to more than 1000 times its size"), std::string::npos)
        << Refusal(bomb);
}

TEST_F(ExchangeReadTest, ReadingStopsWhenCancelled) {
    std::string json = R"([1,2,{},[{"name":"/r"})";
    for (int i = 0; i < 10000; ++i) {
        json += R"(,{"name":"f)" + std::to_string(i) + R"("})";
    }
    json += "]]";
    quillet::ExchangeReadOptions options;
    options.cancelled = [] { return true; };
    try {
        quillet::LoadExchangeFile(Write("many", json), options);
        ADD_FAILURE() << "not cancelled";
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), platform::errnum::kUserInterrupt);
    }
}

}  // namespace
