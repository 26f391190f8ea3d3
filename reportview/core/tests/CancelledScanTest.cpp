// A scan cancelled in the middle of the walk, over a real tree whose listing the cancel cuts short:
// no cell of any search shows a figure computed from the part that was read. Each cell of the
// cancelled report is empty or what the whole scan shows for the same row; the shares of the
// rows in the folders the walk had not finished, and the sizes and counts of the folder row being
// walked, are empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "support/FakeFileSystem.h"
#include "support/Searches.h"
#include "support/TableRows.h"

namespace {

namespace fs = std::filesystem;
using quillet::ReportView;
using quillet::testing::Rows;
using quillet::testing::Search;

// Rows by their path (parent and name).
std::map<std::string, std::vector<std::string>> ByPath(const Rows& rows) {
    std::map<std::string, std::vector<std::string>> byPath;
    for (const auto& row : rows) {
        byPath[row[quillet::kParentColumn] + "/" + row[0]] = row;
    }
    return byPath;
}

class CancelledScanTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        host.answer = platform::mb::kOk;
        platform::SetHost(&host);
        // Root: ten files; f0..f9 each with ten files and a subfolder with ten more. Every name
        // occurs in every folder (the duplicate search lists them all).
        auto fill = [](const fs::path& folder) {
            fs::create_directories(folder);
            for (int i = 0; i < 10; ++i) {
                std::ofstream(folder / ("n" + std::to_string(i) + ".txt"))
                    << std::string(100 * (i + 1), 'x');
            }
        };
        fill(root);
        for (int f = 0; f < 10; ++f) {
            fill(root / ("f" + std::to_string(f)));
            fill(root / ("f" + std::to_string(f)) / "inner");
        }
    }
    void TearDown() override { platform::SetHost(nullptr); }

    ReportView& NewView(const Search& search) {
        views.push_back(std::make_unique<ReportView>());
        ReportView& view = *views.back();
        view.BuildView();
        const int threads = GetParam();
        view.SetFileSystemFactory(
            [threads] { return platform::CreateFileSystemWithThreads(threads); });
        view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        search.set(view);
        return view;
    }

    dunmere::testing::RecordingHost host;
    dunmere::testing::TempTree m_tree{"dunmere-cancel"};
    fs::path root{m_tree.Root()};
    std::vector<std::unique_ptr<ReportView>> views;
};

TEST_P(CancelledScanTest, NoCellShowsAFigureOfAPartialListing) {
    const std::string walked = (root / "f4").string();
    for (const Search& search : quillet::testing::OneSearchOfEachKind()) {
        SCOPED_TRACE(search.name);
        ReportView& whole = NewView(search);
        host.onEvents = nullptr;
        whole.ExecuteScan(root.string());
        ASSERT_FALSE(whole.StatusPanelVisible()) << whole.lblStatus();
        const auto full = ByPath(quillet::testing::ReportRows(whole));

        // Cancelled as soon as the walk is inside f4, before its subfolder is listed.
        ReportView& view = NewView(search);
        host.onEvents = [&] {
            if (view.lblStatus() == "Scanning: " + walked) {
                view.CancelScan(true);
            }
        };
        view.ExecuteScan(root.string());
        ASSERT_TRUE(view.StatusPanelVisible());
        ASSERT_NE(view.lblStatus().find("cancelled."), std::string::npos) << view.lblStatus();

        const Rows rows = quillet::testing::ReportRows(view);
        ASSERT_FALSE(rows.empty());
        for (const auto& row : rows) {
            const std::string path = row[quillet::kParentColumn] + "/" + row[0];
            SCOPED_TRACE(path);
            ASSERT_EQ(full.count(path), 1u);
            const std::vector<std::string>& expected = full.at(path);
            for (std::size_t column = 0; column < row.size(); ++column) {
                if (!row[column].empty()) {
                    EXPECT_EQ(row[column], expected[column]) << "column " << column;
                }
            }
            // The rows of the scanned folder and of the folder being walked share totals that
            // were never read whole.
            if (row[quillet::kParentColumn] == root.string() ||
                row[quillet::kParentColumn] == walked) {
                EXPECT_EQ(row[quillet::kPercentColumn], "");
            } else {
                EXPECT_EQ(row[quillet::kPercentColumn], expected[quillet::kPercentColumn]);
            }
            if (path == walked) {
                // The folder row being walked: its counts and sizes were cut short.
                for (const auto column :
                     {quillet::kFoldersColumn, quillet::kFilesColumn, quillet::kSizeColumn,
                      quillet::kAllocatedColumn, quillet::kLostColumn}) {
                    EXPECT_EQ(row[column], "") << "column " << column;
                }
            } else if (row[quillet::kTypeColumn] == platform::kFolderTypeName) {
                EXPECT_EQ(row[quillet::kSizeColumn], expected[quillet::kSizeColumn]);
            }
        }
    }
}

// A cancel at any of the last events of a scan (the last folders of the walk, the folder table's
// own events, after the walk's last check), sent from another thread as a host's own thread or
// signal handler sends it: the scan is either complete, or it ends with the search's cancel text.
TEST_P(CancelledScanTest, ALateCancelEndsCompleteOrWithTheCancelText) {
    for (const Search& search : quillet::testing::OneSearchOfEachKind()) {
        SCOPED_TRACE(search.name);
        // The events of a whole scan, and the cancel text of the search.
        std::atomic<int> whole{0};
        host.onEvents = [&] { ++whole; };
        ReportView& complete = NewView(search);
        complete.ExecuteScan(root.string());
        ASSERT_FALSE(complete.StatusPanelVisible()) << complete.lblStatus();
        ReportView& first = NewView(search);
        host.onEvents = [&] { first.CancelScan(true); };
        first.ExecuteScan(root.string());
        const std::string cancelText = first.lblStatus();
        ASSERT_NE(cancelText.find("cancelled."), std::string::npos) << cancelText;

        for (int at = std::max(1, whole.load() - 12); at <= whole.load(); ++at) {
            SCOPED_TRACE("cancelled at event " + std::to_string(at) + " of " +
                         std::to_string(whole.load()));
            ReportView& view = NewView(search);
            std::atomic<int> events{0};
            host.onEvents = [&] {
                if (++events == at) {
                    std::thread([&] { view.CancelScan(true); }).join();
                }
            };
            view.ExecuteScan(root.string());
            if (view.StatusPanelVisible()) {
                EXPECT_EQ(view.lblStatus(), cancelText);
            } else {
                EXPECT_EQ(quillet::testing::PairRows(view.lvFolderReport()),
                          quillet::testing::PairRows(complete.lvFolderReport()));
            }
        }
        host.onEvents = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(OneThreadAndReadAhead, CancelledScanTest, ::testing::Values(1, 2),
                         [](const auto& info) { return "threads" + std::to_string(info.param); });

}  // namespace
