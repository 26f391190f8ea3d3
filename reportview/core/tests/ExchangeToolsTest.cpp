// Files written by the tools people have (ncdu -o, gdu -o, qdirstat-cache-writer) of a tree with
// odd names, hard links, a sparse file, an unreadable folder, an excluded name and a mount, loaded
// here:
// at every folder the report of the loaded tree holds the same rows and totals as our own scan
// of the tree. So do the exports our own scan writes (TreeExport.h). The tools come from the
// distribution's packages (scripts/setup installs them).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ExchangeFiles.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/TreeExport.h"
#include "support/FakeFileSystem.h"
#include "support/TableRows.h"

namespace {

using quillet::testing::Rows;

// The shell's quoting of `text`.
std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

class ExchangeToolsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        host.answer = platform::mb::kYes;
        platform::SetHost(&host);
        for (const char* tool : {"ncdu", "gdu", "qdirstat-cache-writer"}) {
            ASSERT_EQ(std::system(("command -v " + std::string(tool) + " >/dev/null").c_str()), 0)
                << tool << " is not installed (scripts/setup installs it)";
        }
        root = files.Folder("tree");
        files.WriteFile("tree/a.txt", "hello");
        files.File("tree/sparse", 10 << 20);  // one block of data, then a hole
        for (const std::string& name : std::vector<std::string>{
                 "new\nline", "tab\there", "q\"uote", "back\\slash", std::string(255, 'n')}) {
            files.WriteFile("tree/" + name, std::string(name.size(), 'x'));
        }
        files.WriteFile(
            "tree/odd/\xff\xfe"
            "bytes",
            "12345678");
        files.WriteFile("tree/links/one", std::string(3000, 'l'));
        ASSERT_EQ(
            ::link(files.Path("tree/links/one").c_str(), files.Path("tree/links/two").c_str()), 0);
        files.WriteFile("tree/sub/b.bin", std::string(5000, 'b'));
        files.Folder("tree/sub/deep");
        ASSERT_EQ(
            ::link(files.Path("tree/sub/b.bin").c_str(), files.Path("tree/sub/deep/hard").c_str()),
            0);
        files.WriteFile("tree/sub/deep/own", std::string(700, 'o'));
        files.WriteFile("tree/excl/hidden", std::string(9000, 'e'));
        files.WriteFile("tree/locked/inside", std::string(4000, 's'));
        files.Folder("tree/empty");
        // A mount below the tree (root only: CI runs as root), which the scans that stay on one
        // file system list as an empty folder; compared from above, not at the mount point.
        if (dunmere::testing::RunningAsRoot()) {
            mountPoint = files.Folder("tree/mnt");
            mounted = std::system(
                          ("mount -t tmpfs -o size=1m none " + Quoted(mountPoint) + " 2>/dev/null")
                              .c_str()) == 0;
            if (mounted) {
                files.WriteFile("tree/mnt/inside", std::string(6000, 'm'));
            }
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory() && name != "excl" && entry.path().string() != mountPoint &&
                entry.path().parent_path().string() != mountPoint) {
                folders.push_back(entry.path().string());
            }
        }
        folders.push_back(root);
        ::chmod(files.Root().c_str(), 0755);
        dunmere::testing::GiveToOrdinaryUser(files.Root());
        ::chmod(files.Path("tree/locked").c_str(), 0);
    }
    void TearDown() override {
        if (mounted) {
            EXPECT_EQ(std::system(("umount " + Quoted(mountPoint)).c_str()), 0);
        }
        ::chmod(files.Path("tree/locked").c_str(), 0755);
        platform::SetHost(nullptr);
    }

    // The report of `folder` and its folder table, without what a file cannot tell (the times
    // but the modified one, the attributes, the share of the drive), rows in name order.
    struct Report {
        Rows rows;
        Rows folderTable;
        std::vector<std::string> unreadable;
    };
    Report Scan(quillet::ReportView& view, const std::string& folder, bool names) {
        view.ExecuteScan(folder);
        EXPECT_FALSE(view.LastScanError()) << view.LastScanError()->what();
        Report report;
        for (std::vector<std::string> row : quillet::testing::ReportRows(view)) {
            std::vector<std::string> kept;
            for (const int column : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12}) {
                if (names || column > 1) {
                    kept.push_back(row[column]);
                }
            }
            report.rows.push_back(kept);
        }
        std::sort(report.rows.begin(), report.rows.end());
        for (const auto& pair : quillet::testing::PairRows(view.lvFolderReport())) {
            if (pair[0] != "% of drive: ") {
                report.folderTable.push_back(pair);
            }
        }
        for (const auto& unreadable : view.UnreadableFolders()) {
            report.unreadable.push_back(unreadable.path);
        }
        return report;
    }
    void Prepare(quillet::ReportView& view, bool oneFileSystem) {
        view.BuildView();
        view.SetTypeProvider(types);
        view.ExcludePatterns({"excl"});
        view.OneFileSystem(oneFileSystem);
    }
    // Loads `file` and compares its report with our scan (staying on one file system as the
    // writer did, or not) at every folder but `skipped`. `unreadableKnown`: the file names the
    // folders its writer could not read.
    void ExpectSameReports(const std::string& file, bool oneFileSystem, bool names,
                           bool unreadableKnown, const std::set<std::string>& skipped = {}) {
        SCOPED_TRACE(file);
        quillet::ReportView disk;
        Prepare(disk, oneFileSystem);
        disk.SetFileSystemFactory([] { return platform::CreateFileSystemWithThreads(1); });
        quillet::ReportView loaded;
        Prepare(loaded, oneFileSystem);
        loaded.SetFileSystemFactory(quillet::LoadedTreeFactory(quillet::LoadExchangeFile(file)));
        for (const std::string& folder : folders) {
            if (skipped.count(folder) != 0) {
                continue;
            }
            SCOPED_TRACE(folder);
            Report expected = Scan(disk, folder, names);
            for (auto& row : expected.rows) {
                if (timeUnknown.count(row[0]) != 0) {
                    row.back().clear();
                }
            }
            std::sort(expected.rows.begin(), expected.rows.end());
            const Report actual = Scan(loaded, folder, names);
            EXPECT_EQ(actual.rows, expected.rows);
            EXPECT_EQ(actual.folderTable, expected.folderTable);
            if (unreadableKnown) {
                EXPECT_EQ(actual.unreadable, expected.unreadable);
            }
        }
    }
    void Run(const std::string& command) {
        const std::string line = "HOME=" + Quoted(files.Root()) + " " + command + " >/dev/null";
        ASSERT_EQ(std::system(line.c_str()), 0) << line;
    }

    // The folders whose time the file does not give (a folder its writer could not open, or did
    // not enter).
    std::set<std::string> timeUnknown;
    std::string mountPoint;
    bool mounted = false;
    dunmere::testing::RecordingHost host;
    std::shared_ptr<quillet::testing::FakeTypeProvider> types =
        std::make_shared<quillet::testing::FakeTypeProvider>();
    dunmere::testing::TempTree files{"dunmere-tools"};
    std::string root;
    std::vector<std::string> folders;
};

TEST_F(ExchangeToolsTest, NcduExportsLoadWithTheTotalsOfOurScan) {
    dunmere::testing::AsOrdinaryUser([&] {
        const std::string file = files.Path("ncdu.json");
        Run("ncdu -0 -e -x --exclude excl -o " + Quoted(file) + " " + Quoted(root));
        ExpectSameReports(file, true, true, true);
        // Without the extended information the times are not known; sizes and counts still are.
        const std::string plain = files.Path("ncdu-plain.json");
        Run("ncdu -0 -x --exclude excl -o " + Quoted(plain) + " " + Quoted(root));
        quillet::ReportView view;
        Prepare(view, true);
        view.SetFileSystemFactory(quillet::LoadedTreeFactory(quillet::LoadExchangeFile(plain)));
        quillet::ReportView disk;
        Prepare(disk, true);
        disk.SetFileSystemFactory([] { return platform::CreateFileSystemWithThreads(1); });
        EXPECT_EQ(Scan(view, root, true).folderTable, Scan(disk, root, true).folderTable);
    });
}

TEST_F(ExchangeToolsTest, GduExportsLoadWithTheTotalsOfOurScan) {
    dunmere::testing::AsOrdinaryUser([&] {
        const std::string file = files.Path("gdu.json");
        Run("gdu -n -p -i " + Quoted(files.Path("tree/excl")) + " -o " + Quoted(file) + " " +
            Quoted(root));
        // gdu writes names that are no UTF-8 with replacement characters, so rows are compared
        // without names; it notes no folder it could not read; and it marks only the names of a
        // hard-linked file after the one it counted, which for names in different folders is the
        // one its parallel walk met first: which of sub/b.bin and sub/deep/hard holds the bytes
        // may differ from our walk's choice, so those two folders are left out (every folder
        // above them has both names and the same totals). With -x it leaves a mount out
        // altogether, so it is compared crossing into the mount, as our scan then does.
        ExpectSameReports(file, false, false, false,
                          {files.Path("tree/sub"), files.Path("tree/sub/deep")});
    });
}

TEST_F(ExchangeToolsTest, QdirstatCacheFilesLoadWithTheTotalsOfOurScan) {
    dunmere::testing::AsOrdinaryUser([&] {
        // The cache writer names a folder it could not open, but gives nothing else of it; it
        // stays on one file system.
        timeUnknown = {"locked"};
        const std::string file = files.Path("tree.cache.gz");
        Run("qdirstat-cache-writer " + Quoted(root) + " " + Quoted(file));
        ExpectSameReports(file, true, true, true);
        const std::string longFormat = files.Path("long.cache");
        Run("qdirstat-cache-writer -l " + Quoted(root) + " " + Quoted(longFormat));
        ExpectSameReports(longFormat, true, true, true);
    });
}

// Our own exports of the tree, written while our scan walks it, load with the rows and totals
// of that scan at every folder, names byte for byte.
TEST_F(ExchangeToolsTest, OurExportsLoadWithTheTotalsOfOurScan) {
    dunmere::testing::AsOrdinaryUser([&] {
        for (const std::string name : {"ours.json", "ours.cache", "ours.cache.gz"}) {
            SCOPED_TRACE(name);
            quillet::TreeExport exporter(*quillet::ExportFormatFor(name), "test", "1", 0);
            std::string bytes;
            exporter.Output([&bytes](std::string_view piece) { bytes.append(piece); });
            quillet::ReportView view;
            Prepare(view, true);
            view.AddScanSink(&exporter);
            view.ExecuteScan(root);
            view.RemoveScanSink(&exporter);
            ASSERT_TRUE(exporter.Complete());
            const std::string file = files.Path(name);
            dunmere::testing::WriteBytes(file, bytes);
            // A cache file names a folder that could not be read, as the cache writer does, and
            // gives nothing else of it.
            timeUnknown = {name == "ours.json" ? "mnt" : "locked"};
            ExpectSameReports(file, true, true, true);
        }
    });
}

}  // namespace
