// The report's sizes and allocated space against what the disk holds, on file systems the test
// builds: an ext4 loop image when the test runs as root (else the machine's own temporary folder)
// with sparse files, hard links inside and across folders and small files, and a Btrfs image
// mounted with compress=zstd holding reflinked copies. A hard-linked file counts once (by its
// first name in the walk's order), a sparse file is allocated the clusters its stored blocks need,
// and "as stored on disk" gives for every folder what du counts for its files; the expected
// figures come from `find -type f -printf '%i %b %s'` and from du itself.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/LoopVolume.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "support/FakeFileSystem.h"
#include "support/TableRows.h"

namespace {

using quillet::ReportView;
using quillet::testing::PairRows;
using quillet::testing::Rows;

struct QuietHost : platform::Host {
    void DoEvents() override {}
    int MessageBox(const std::string&, int, const std::string&) override {
        return platform::mb::kOk;
    }
};

// The standard output of a shell command.
std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[4096];
    std::size_t got = 0;
    while (pipe != nullptr && (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        text.append(buffer, got);
    }
    if (pipe != nullptr) {
        ::pclose(pipe);
    }
    return text;
}

std::uint64_t Number(const std::string& command) {
    return std::strtoull(Output(command).c_str(), nullptr, 10);
}

std::string Quote(const std::string& path) {
    return "'" + path + "'";
}

// What the report should count for some files: their bytes, their stored blocks, and their
// allocation in whole clusters of the stored blocks where those are fewer than the size.
struct Usage {
    std::uint64_t names = 0;
    std::uint64_t bytes = 0;
    std::uint64_t stored = 0;
    std::uint64_t clustered = 0;
};

// The files `find ARGS -type f` lists, each inode once over every call that shares `seen`: called
// in the walk's order, it counts a hard-linked file where the walk counts it.
Usage SumFiles(const std::string& findArguments, std::set<std::string>& seen,
               std::uint64_t cluster) {
    Usage usage;
    std::istringstream lines(Output("find " + findArguments + " -type f -printf '%D:%i %b %s\\n'"));
    std::string inode;
    std::uint64_t blocks = 0;
    std::uint64_t size = 0;
    while (lines >> inode >> blocks >> size) {
        ++usage.names;
        if (!seen.insert(inode).second) {
            continue;
        }
        usage.bytes += size;
        usage.stored += blocks * 512;
        const std::uint64_t allocatable = blocks * 512 < size ? blocks * 512 : size;
        usage.clustered += (allocatable + cluster - 1) / cluster * cluster;
    }
    return usage;
}

std::string Kb(double bytes) {
    return platform::FormatNumber(bytes / 1024, "###,##0 KB");
}
std::string LostKb(double bytes) {
    return platform::FormatNumber(bytes / 1024, "###,##0.00 KB");
}
std::string TableKb(double bytes) {
    return platform::FormatNumber(bytes / 1024, "###,##0.00 KB");
}

// Writes `size` bytes of `fill` at `offset` of the file at `path` (made when missing).
void WriteAt(const std::string& path, std::uint64_t offset, std::uint64_t size, char fill) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path;
    const std::string data(size, fill);
    ASSERT_EQ(::pwrite(fd, data.data(), data.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(data.size()));
    ::close(fd);
}

void Truncate(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
    ::close(fd);
}

void Link(const std::string& from, const std::string& to) {
    ASSERT_EQ(::link(from.c_str(), to.c_str()), 0) << from << " -> " << to;
}

// A place to build the tree: an ext4 loop image when the test may mount one, else the machine's
// own temporary folder.
class Place {
  public:
    Place() {
        if (m_volume.Mounted()) {
            m_root = m_volume.Root();
        } else {
            m_tree = std::make_unique<dunmere::testing::TempTree>("dunmere-usage");
            m_root = m_tree->Root();
        }
    }
    const std::string& Root() const { return m_root; }
    std::string Where() const {
        return m_volume.Mounted() ? "an ext4 loop image"
                                  : "the temporary folder (" + m_volume.Reason() + ")";
    }

  private:
    dunmere::testing::LoopVolume m_volume{"ext4", 64, ""};
    std::unique_ptr<dunmere::testing::TempTree> m_tree;
    std::string m_root;
};

// Sparse files, small files and hard links inside one folder, across folders and with a name
// directly in the scanned folder (walked before every folder).
void BuildLinkedTree(const std::string& root) {
    namespace fs = std::filesystem;
    for (const char* folder : {"a", "a/sub", "b", "c", "d"}) {
        fs::create_directories(root + "/" + folder);
    }
    WriteAt(root + "/rootfile", 0, 3000, 'r');
    WriteAt(root + "/a/small1", 0, 100, 's');
    WriteAt(root + "/a/small2", 0, 1, 't');
    WriteAt(root + "/a/data", 0, 10000, 'd');
    // 5,000,000 bytes of which 8 KB are stored, at 1 MB.
    WriteAt(root + "/a/sparse", 1 << 20, 8192, 'p');
    Truncate(root + "/a/sparse", 5000000);
    WriteAt(root + "/a/inner1", 0, 7000, 'i');
    Link(root + "/a/inner1", root + "/a/sub/inner2");
    Link(root + "/a/data", root + "/b/cross");
    WriteAt(root + "/b/own", 0, 4097, 'o');
    Link(root + "/rootfile", root + "/b/rootlink");
    // Only a hole: 1 GB long, nothing stored.
    Truncate(root + "/c/hole", 1u << 30);
    WriteAt(root + "/c/x1", 0, 20000, 'x');
    Link(root + "/c/x1", root + "/c/x2");
    Link(root + "/c/x1", root + "/d/x3");
    WriteAt(root + "/d/own", 0, 512, 'q');
}

// The row named `name`, in the report table.
std::optional<std::size_t> RowOf(const ReportView& view, const std::string& name) {
    const quillet::ReportTable& table = view.ReportList();
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        if (table.Cell(r, quillet::kNameColumn) == name) {
            return r;
        }
    }
    return std::nullopt;
}

std::string Cell(const ReportView& view, std::size_t row, quillet::ReportColumnPosition column) {
    return std::string(view.ReportList().Cell(row, column));
}

std::string Value(const quillet::ReportTable& table, const std::string& label) {
    for (const auto& pair : PairRows(table)) {
        if (pair[0] == label) {
            return pair[1];
        }
    }
    return "(no row " + label + ")";
}

class DiskUsageTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        platform::SetHost(&host);
    }
    void TearDown() override { platform::SetHost(nullptr); }

    // An everything scan of `root` with the access object reading ahead with `threads` workers.
    void Scan(ReportView& view, const std::string& root) {
        const int threads = GetParam();
        view.BuildView();
        view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        view.SetFileSystemFactory(
            [threads] { return platform::CreateFileSystemWithThreads(threads); });
        view.ExecuteScan(root);
        ASSERT_FALSE(view.LastScanError().has_value()) << view.LastScanError()->Description();
    }

    // Checks every folder row of a scan of `root` against the files find lists below it, counted
    // in the order of the rows (the walk's order) after the scanned folder's own files; `asStored`
    // compares Allocated with the stored blocks, else with the clusters of `cluster` bytes.
    void ExpectFolderRows(const ReportView& view, const std::string& root, bool asStored,
                          std::uint64_t cluster, Usage& whole) {
        std::set<std::string> seen;
        whole = SumFiles(Quote(root) + " -maxdepth 1", seen, cluster);
        const quillet::ReportTable& table = view.ReportList();
        int folders = 0;
        for (std::size_t r = 0; r < table.RowCount(); ++r) {
            const std::string name = Cell(view, r, quillet::kNameColumn);
            if (Cell(view, r, quillet::kTypeColumn) != platform::kFolderTypeName) {
                continue;
            }
            ++folders;
            const Usage usage = SumFiles(Quote(root + "/" + name), seen, cluster);
            const double allocated = static_cast<double>(asStored ? usage.stored : usage.clustered);
            const double lost = allocated > usage.bytes ? allocated - usage.bytes : 0;
            SCOPED_TRACE(name);
            EXPECT_EQ(Cell(view, r, quillet::kFilesColumn), std::to_string(usage.names));
            EXPECT_EQ(Cell(view, r, quillet::kSizeColumn), Kb(usage.bytes));
            EXPECT_EQ(Cell(view, r, quillet::kAllocatedColumn), Kb(allocated));
            EXPECT_EQ(Cell(view, r, quillet::kLostColumn), LostKb(lost));
            whole.names += usage.names;
            whole.bytes += usage.bytes;
            whole.stored += usage.stored;
            whole.clustered += usage.clustered;
        }
        EXPECT_GE(folders, 4);
    }

    QuietHost host;
};

// As stored on disk: every folder's Size and Allocated are du's figures for its files, each file
// once; the folder table holds du's figures for the whole tree less the folders' own entries.
TEST_P(DiskUsageTest, AsStoredEqualsWhatDuCounts) {
    Place place;
    SCOPED_TRACE(place.Where());
    const std::string root = place.Root();
    BuildLinkedTree(root);
    ReportView view;
    view.AllocationAsStored(true);
    Scan(view, root);

    Usage whole;
    ExpectFolderRows(view, root, true, 512, whole);
    // du counts each inode once over the whole tree, and the folders' own blocks and sizes too.
    const std::uint64_t duStored = Number("du -s -B1 " + Quote(root)) -
                                   Number("find " + Quote(root) +
                                          " -type d -printf '%b\\n' | awk '{s+=$1*512} END "
                                          "{printf \"%d\", s}'");
    const std::uint64_t duBytes =
        Number("du -s -b " + Quote(root)) - Number("find " + Quote(root) +
                                                   " -type d -printf '%s\\n' | awk '{s+=$1} END "
                                                   "{printf \"%d\", s}'");
    EXPECT_EQ(whole.stored, duStored);
    EXPECT_EQ(whole.bytes, duBytes);
    const quillet::ReportTable& folder = view.lvFolderReport();
    EXPECT_EQ(Value(folder, "File count: "), std::to_string(whole.names));
    EXPECT_EQ(Value(folder, "Total size: "), TableKb(duBytes));
    EXPECT_EQ(Value(folder, "Allocated size: "), TableKb(duStored));
    EXPECT_EQ(Value(folder, "Lost space: "), TableKb(duStored > duBytes ? duStored - duBytes : 0));
    EXPECT_EQ(Value(view.lvReport(), "Cluster size: "), "as stored");

    // Each name is still a row of its own where the report lists files: the scanned folder's
    // own file shows its own figures.
    const auto rootFile = RowOf(view, "rootfile");
    ASSERT_TRUE(rootFile.has_value());
    struct stat status {};
    ASSERT_EQ(::stat((root + "/rootfile").c_str(), &status), 0);
    EXPECT_EQ(Cell(view, *rootFile, quillet::kSizeColumn), Kb(3000));
    EXPECT_EQ(Cell(view, *rootFile, quillet::kAllocatedColumn),
              Kb(static_cast<double>(status.st_blocks) * 512));
}

// With a cluster size: hard links once, a sparse file allocated the clusters of its stored
// blocks, Lost never negative (the folder of a 1 GB hole allocates nothing and loses nothing).
TEST_P(DiskUsageTest, ClustersCountLinksOnceAndSparseFilesAsStored) {
    Place place;
    SCOPED_TRACE(place.Where());
    const std::string root = place.Root();
    BuildLinkedTree(root);
    for (const std::int32_t cluster : {512, 4096, 32768}) {
        SCOPED_TRACE(cluster);
        ReportView view;
        view.ClusterSize(cluster);
        Scan(view, root);
        Usage whole;
        ExpectFolderRows(view, root, false, static_cast<std::uint64_t>(cluster), whole);
        const quillet::ReportTable& folder = view.lvFolderReport();
        EXPECT_EQ(Value(folder, "Total size: "), TableKb(whole.bytes));
        EXPECT_EQ(Value(folder, "Allocated size: "), TableKb(whole.clustered));
        EXPECT_EQ(Value(folder, "Lost space: "),
                  TableKb(whole.clustered > whole.bytes ? whole.clustered - whole.bytes : 0));
        EXPECT_EQ(Value(folder, "File count: "), std::to_string(whole.names));
        const auto hole = RowOf(view, "c");
        ASSERT_TRUE(hole.has_value());
        EXPECT_EQ(Cell(view, *hole, quillet::kLostColumn), LostKb(0));
        // A plain file (one link, not sparse) keeps the whole clusters of its size.
        const auto rootFile = RowOf(view, "rootfile");
        ASSERT_TRUE(rootFile.has_value());
        EXPECT_EQ(Cell(view, *rootFile, quillet::kAllocatedColumn),
                  Kb(ReportView::AllocatedSize(3000, cluster)));
        EXPECT_EQ(Value(view.lvReport(), "Cluster size: "), ReportView::ClusterSizeLabel(cluster));
    }
}

// A search that lists files lists every name and counts each in "File count: ", but the sizes
// and allocated space of a hard-linked file once.
TEST_P(DiskUsageTest, FilteredSearchListsEveryNameAndCountsEachFileOnce) {
    Place place;
    SCOPED_TRACE(place.Where());
    const std::string root = place.Root();
    BuildLinkedTree(root);
    ReportView view;
    view.AllocationAsStored(true);
    view.FileSearchType(quillet::SearchByType);
    view.FileExtension("*");
    Scan(view, root);
    std::set<std::string> seen;
    const Usage usage = SumFiles(Quote(root), seen, 512);
    EXPECT_EQ(view.ReportList().RowCount(), usage.names);
    const quillet::ReportTable& folder = view.lvFolderReport();
    EXPECT_EQ(Value(folder, "File count: "), std::to_string(usage.names));
    EXPECT_EQ(Value(folder, "Size in folder: "), TableKb(usage.bytes));
    EXPECT_EQ(Value(folder, "Allocated size: "), TableKb(usage.stored));
    for (const char* name : {"inner1", "inner2", "x1", "x2", "x3", "cross", "rootlink"}) {
        EXPECT_TRUE(RowOf(view, name).has_value()) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Threads, DiskUsageTest, ::testing::Values(1, 4),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return info.param == 1 ? std::string("OneThread")
                                                    : std::string("ReadAhead");
                         });

// Btrfs with compress=zstd, reflinked copies (each counts its blocks, as du counts them), a small
// file kept inline and a hard link: as stored, every folder's Allocated is what du counts, whatever
// the file system reports for compressed and shared extents.
TEST(DiskUsageBtrfsTest, AsStoredOnACompressedVolumeWithReflinks) {
    dunmere::testing::LoopVolume volume("btrfs", 256, "compress=zstd");
    if (!volume.Mounted()) {
        GTEST_SKIP() << "no Btrfs volume here: " << volume.Reason();
    }
    QuietHost host;
    platform::SetConventions(platform::UsEnglishConventions());
    platform::SetHost(&host);
    const std::string root = volume.Root();
    namespace fs = std::filesystem;
    fs::create_directories(root + "/text");
    fs::create_directories(root + "/copies");
    fs::create_directories(root + "/small");
    // 1 MB of repeated text compresses well; a second file of the same data is written apart.
    std::string text;
    while (text.size() < (1u << 20)) {
        text += "The quick brown fox jumps over the lazy dog. ";
    }
    dunmere::testing::WriteBytes(root + "/text/a.txt", text);
    dunmere::testing::WriteBytes(root + "/text/b.txt", text.substr(0, 300000));
    ASSERT_TRUE(dunmere::testing::Run("cp --reflink=always " + Quote(root + "/text/a.txt") + " " +
                                      Quote(root + "/copies/a-copy.txt")));
    dunmere::testing::WriteBytes(root + "/small/tiny", "tiny");
    Link(root + "/small/tiny", root + "/copies/tiny-link");
    ASSERT_TRUE(dunmere::testing::Run("sync"));

    ReportView view;
    view.AllocationAsStored(true);
    view.BuildView();
    view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
    view.ExecuteScan(root);
    ASSERT_FALSE(view.LastScanError().has_value());

    std::set<std::string> seen;
    Usage whole = SumFiles(Quote(root) + " -maxdepth 1", seen, 512);
    const quillet::ReportTable& table = view.ReportList();
    for (std::size_t r = 0; r < table.RowCount(); ++r) {
        const std::string name(table.Cell(r, quillet::kNameColumn));
        const Usage usage = SumFiles(Quote(root + "/" + name), seen, 512);
        SCOPED_TRACE(name);
        EXPECT_EQ(table.Cell(r, quillet::kSizeColumn), Kb(usage.bytes));
        EXPECT_EQ(table.Cell(r, quillet::kAllocatedColumn), Kb(usage.stored));
        whole.stored += usage.stored;
    }
    const std::uint64_t duStored = Number("du -s -B1 " + Quote(root)) -
                                   Number("find " + Quote(root) +
                                          " -type d -printf '%b\\n' | awk '{s+=$1*512} END "
                                          "{printf \"%d\", s}'");
    EXPECT_EQ(whole.stored, duStored);
    EXPECT_EQ(Value(view.lvFolderReport(), "Allocated size: "), TableKb(duStored));
    platform::SetHost(nullptr);
}

}  // namespace
