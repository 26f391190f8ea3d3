// Allocated and Lost by the rules of the report: whole clusters of a file's size, or of its stored
// blocks when it stores fewer (sparse); as stored on disk with AllocationAsStored; a further name
// of a hard-linked file adding nothing to its folder's totals; Lost never negative. Exact cells on
// an in-memory tree, and the "as stored" cluster text through a report file and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "support/FakeFileSystem.h"
#include "support/TableRows.h"

namespace {

using quillet::ReportView;
using quillet::testing::FakeFile;
using quillet::testing::PairRows;
using quillet::testing::Rows;

class AllocationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        platform::SetHost(&host);
        // /data: plain.txt 5000 (blocks not known), sparse.img 5,000,000 with 8 KB stored,
        // small 100 in 4 KB; docs/ with a (1000 in 4 KB) and b, a further name of a.
        tree.AddFile(tree.kRoot, "plain.txt", 5000);
        tree.AddFile(tree.kRoot, Stored("sparse.img", 5000000, 8192));
        tree.AddFile(tree.kRoot, Stored("small", 100, 4096));
        const int docs = tree.AddFolder(tree.kRoot, "docs");
        tree.AddFile(docs, Stored("a", 1000, 4096));
        FakeFile link = Stored("b", 1000, 4096);
        link.furtherLink = true;
        tree.AddFile(docs, link);
        tree.drive.path = "/";
        tree.drive.totalSize = 1024.0 * 1024 * 1024;
    }
    void TearDown() override { platform::SetHost(nullptr); }

    static FakeFile Stored(const std::string& name, double size, double stored) {
        FakeFile file{name, size, {}};
        file.facts.size = size;
        file.facts.stored = stored;
        return file;
    }

    void Scan(ReportView& view, std::int32_t cluster, bool asStored) {
        view.BuildView();
        view.SetFileSystemFactory(tree.Factory());
        view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        view.ClusterSize(cluster);
        view.AllocationAsStored(asStored);
        view.ExecuteScan("/data");
        ASSERT_FALSE(view.StatusPanelVisible()) << view.lblStatus();
    }

    // Name, Files, Size, Allocated and Lost of every report row, in name order.
    static Rows Figures(const ReportView& view) {
        Rows rows;
        for (const auto& cells : quillet::testing::ReportRows(view)) {
            rows.push_back({cells[quillet::kNameColumn], cells[quillet::kFilesColumn],
                            cells[quillet::kSizeColumn], cells[quillet::kAllocatedColumn],
                            cells[quillet::kLostColumn]});
        }
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    dunmere::testing::RecordingHost host;
    quillet::testing::FakeTree tree{"/data"};
};

TEST_F(AllocationTest, ClustersOfStoredBlocksOrAsStoredWithLinksOnce) {
    const struct {
        const char* name;
        std::int32_t cluster;
        bool asStored;
        Rows rows;
        Rows folder;
        std::string clusterText;
    } cases[] = {
        {"4 KB clusters",
         4096,
         false,
         {{"docs", "2", "1 KB", "4 KB", "3.02 KB"},
          {"plain.txt", "0", "5 KB", "8 KB", "3.12 KB"},
          {"small", "0", "0 KB", "4 KB", "3.90 KB"},
          {"sparse.img", "0", "4,883 KB", "8 KB", "0.00 KB"}},
         {{"Folder count: ", "1"},
          {"File count: ", "5"},
          {"Total size: ", "4,888.77 KB"},
          {"Allocated size: ", "24.00 KB"},
          {"Lost space: ", "0.00 KB"},
          {"% of drive: ", "0.00%"}},
         "4 KB"},
        {"as stored",
         4096,
         true,
         {{"docs", "2", "1 KB", "4 KB", "3.02 KB"},
          {"plain.txt", "0", "5 KB", "5 KB", "0.00 KB"},
          {"small", "0", "0 KB", "4 KB", "3.90 KB"},
          {"sparse.img", "0", "4,883 KB", "8 KB", "0.00 KB"}},
         {{"Folder count: ", "1"},
          {"File count: ", "5"},
          {"Total size: ", "4,888.77 KB"},
          {"Allocated size: ", "20.88 KB"},
          {"Lost space: ", "0.00 KB"},
          {"% of drive: ", "0.00%"}},
         "as stored"},
        // As stored needs no cluster size: 0 leaves the figures as they are.
        {"as stored without a cluster size",
         0,
         true,
         {{"docs", "2", "1 KB", "4 KB", "3.02 KB"},
          {"plain.txt", "0", "5 KB", "5 KB", "0.00 KB"},
          {"small", "0", "0 KB", "4 KB", "3.90 KB"},
          {"sparse.img", "0", "4,883 KB", "8 KB", "0.00 KB"}},
         {{"Folder count: ", "1"},
          {"File count: ", "5"},
          {"Total size: ", "4,888.77 KB"},
          {"Allocated size: ", "20.88 KB"},
          {"Lost space: ", "0.00 KB"},
          {"% of drive: ", "0.00%"}},
         "as stored"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportView view;
        Scan(view, c.cluster, c.asStored);
        EXPECT_EQ(Figures(view), c.rows);
        EXPECT_EQ(PairRows(view.lvFolderReport()), c.folder);
        EXPECT_EQ(PairRows(view.lvReport())[3],
                  (std::vector<std::string>{"Cluster size: ", c.clusterText}));
    }
}

// The share of the drive is the space the folder takes on it: a sparse file counts what it
// stores, so a tree far longer than the drive is small never passes 100 %.
TEST_F(AllocationTest, ShareOfDriveIsTheAllocatedSpaceNeverTheLength) {
    tree.drive.totalSize = 96.0 * 1024;  // the tree's length is 50 times the drive
    const struct {
        const char* name;
        std::int32_t cluster;
        bool asStored;
        const char* share;
    } cases[] = {
        {"4 KB clusters: 24 KB of 96 KB", 4096, false, "25.00%"},
        {"as stored: 20.88 KB of 96 KB", 4096, true, "21.75%"},
        {"no allocated space known", 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReportView view;
        Scan(view, c.cluster, c.asStored);
        EXPECT_EQ(PairRows(view.lvFolderReport()).back(),
                  (std::vector<std::string>{"% of drive: ", c.share}));
        // A filtered search of the same tree shares its matched allocated space alike.
        view.FileSearchType(quillet::SearchByType);
        view.FileExtension("*.img");
        view.ExecuteScan("/data");
        EXPECT_EQ(
            PairRows(view.lvFolderReport()).back(),
            (std::vector<std::string>{"% of drive: ", c.cluster > 0 || c.asStored ? "8.33%" : ""}));
    }
}

// A filtered search counts a further name as a file, but not its size or allocated space.
TEST_F(AllocationTest, FilteredTotalsCountAFurtherNameAsAFileOnly) {
    ReportView view;
    view.FileSearchType(quillet::SearchByType);
    view.FileExtension("?");
    Scan(view, 512, true);
    EXPECT_EQ(quillet::testing::ListedPaths(view),
              (std::vector<std::string>{"/data/docs/a", "/data/docs/b"}));
    EXPECT_EQ(PairRows(view.lvFolderReport()), (Rows{{"File count: ", "2"},
                                                     {"Size in folder: ", "0.98 KB"},
                                                     {"Allocated size: ", "4.00 KB"},
                                                     {"Lost space: ", "3.02 KB"},
                                                     {"% of drive: ", "0.00%"}}));
}

// The cluster element of a report file carries "as stored", and a loaded report shows it again;
// a report of a cluster size loads as it always did.
TEST_F(AllocationTest, AsStoredGoesThroughAReportFile) {
    dunmere::testing::TempTree folder("dunmere-allocation");
    for (const bool asStored : {true, false}) {
        SCOPED_TRACE(asStored ? "as stored" : ".5 KB");
        const std::string text = asStored ? "as stored" : ".5 KB";
        ReportView scanned;
        Scan(scanned, 512, asStored);
        const std::string file = folder.Path(asStored ? "stored.xml" : "clusters.xml");
        scanned.SaveGridToFile(file);
        EXPECT_NE(dunmere::testing::ReadBytes(file).find("<cluster>" + text + "</cluster>"),
                  std::string::npos);
        ReportView loaded;
        loaded.BuildView();
        loaded.LoadFileToGrid(file);
        EXPECT_EQ(PairRows(loaded.lvReport())[3],
                  (std::vector<std::string>{"Cluster size: ", text}));
        EXPECT_EQ(PairRows(loaded.lvFolderReport())[3][1],
                  PairRows(scanned.lvFolderReport())[3][1]);
    }
}

}  // namespace
