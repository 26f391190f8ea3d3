// Every search reports a tree 100,000 folders deep whole (paths far beyond PATH_MAX), run on a
// thread whose stack is small and with the open descriptors watched: the walks and the access
// object keep the folders they are in on stacks of their own, and at most a bounded number of
// folders open at once.
#include <dirent.h>
#include <pthread.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <functional>

#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/DeepTree.h"
#include "platform/tests/support/RecordingHost.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "support/FakeFileSystem.h"
#include "support/Searches.h"
#include "support/TableRows.h"

namespace {

using quillet::ReportView;
using quillet::testing::Search;

constexpr int kDepth = 100000;
// Far less than a recursion 100,000 levels deep needs, however small its frames.
constexpr std::size_t kScanStack = 1024 * 1024;
// The access object keeps at most 64 folders open, and a worker each one more.
constexpr int kDescriptorAllowance = 100;

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

// Runs `work` on a thread with a stack of `bytes`.
void RunWithStack(std::size_t bytes, const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, bytes), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// The filtered searches list one row per file of the tree; the everything search the top
// folder's rows.
bool ListsFiles(const Search& search) {
    return std::string(search.name) != "everything";
}

class DeepTreeTest : public ::testing::TestWithParam<int> {
  protected:
    static void SetUpTestSuite() {
        s_tree =
            new platform::testing::DeepTree((std::filesystem::temp_directory_path() /
                                             ("dunmere-deep-tree-" + std::to_string(::getpid())))
                                                .string(),
                                            kDepth);
    }
    static void TearDownTestSuite() {
        delete s_tree;
        s_tree = nullptr;
    }
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        // Counts the open descriptors now and then while a scan lets events through, every
        // millisecond (at every safe point, the scan would stand still half a million times).
        host.answer = platform::mb::kOk;
        host.interval = 1;
        host.onEvents = [this] {
            if (host.events % 10 == 0) {
                mostOpen = std::max(mostOpen, OpenDescriptors());
            }
        };
        platform::SetHost(&host);
    }
    void TearDown() override { platform::SetHost(nullptr); }

    static platform::testing::DeepTree* s_tree;
    dunmere::testing::RecordingHost host;
    int mostOpen = 0;
};

platform::testing::DeepTree* DeepTreeTest::s_tree = nullptr;

TEST_P(DeepTreeTest, EverySearchReportsTheWholeTree) {
    const int threads = GetParam();
    const platform::testing::DeepTree& tree = *s_tree;
    const std::string deepest = tree.DeepestPath();
    ASSERT_GT(deepest.size(), 4u * PATH_MAX);
    const int openBefore = OpenDescriptors();
    for (const Search& search : quillet::testing::OneSearchOfEachKind()) {
        SCOPED_TRACE(search.name);
        ReportView view;
        view.BuildView();
        view.SetFileSystemFactory(
            [threads] { return platform::CreateFileSystemWithThreads(threads); });
        view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        search.set(view);
        mostOpen = 0;
        RunWithStack(kScanStack, [&] { view.ExecuteScan(tree.Root()); });

        EXPECT_FALSE(view.StatusPanelVisible()) << view.lblStatus();
        EXPECT_TRUE(view.UnreadableFolders().empty());
        EXPECT_LT(mostOpen, openBefore + kDescriptorAllowance);
        const quillet::testing::Rows rows = quillet::testing::ReportRows(view);
        const quillet::testing::Rows folderTable =
            quillet::testing::PairRows(view.lvFolderReport());
        if (ListsFiles(search)) {
            ASSERT_EQ(rows.size(), static_cast<std::size_t>(tree.FileCount()));
            EXPECT_EQ(rows.back()[quillet::kParentColumn], deepest);
            EXPECT_EQ(rows.back()[0], platform::testing::kDeepFileName);
            EXPECT_EQ(folderTable[0],
                      (std::vector<std::string>{"File count: ", std::to_string(tree.FileCount())}));
        } else {
            // The file at the top, and the one folder holding everything else.
            ASSERT_EQ(rows.size(), 2u);
            EXPECT_EQ(rows[1][0], platform::testing::kDeepFolderName);
            EXPECT_EQ(rows[1][quillet::kFoldersColumn], std::to_string(tree.Depth() - 1));
            EXPECT_EQ(rows[1][quillet::kFilesColumn], std::to_string(tree.FileCount() - 1));
            EXPECT_EQ(folderTable[0],
                      (std::vector<std::string>{"Folder count: ", std::to_string(tree.Depth())}));
            EXPECT_EQ(folderTable[1],
                      (std::vector<std::string>{"File count: ", std::to_string(tree.FileCount())}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(OneThreadAndReadAhead, DeepTreeTest, ::testing::Values(1, 2),
                         [](const auto& info) { return "threads" + std::to_string(info.param); });

}  // namespace
