// Delete of the report table's selected rows on a real temporary tree: protected rows refused with
// their message, one hand-over of the other paths, and only rows whose files are gone removed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportView.h"

namespace {

namespace fs = std::filesystem;

// Exercises DeleteSelectedFiles, which collects the paths of the selected rows, shows a message
// for a protected one, hands the rest to a callback and afterwards drops rows whose file no longer
// exists. Each test starts with a temporary folder scanned into a view, selects rows by name, and
// lets the callback stand in for the trash by removing files itself.
class FileActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        host.answer = platform::mb::kOk;
        platform::SetHost(&host);
        for (const char* name : {"a.txt", "b.txt", ".hidden", "kept.txt"}) {
            m_tree.WriteFile(name, name);
        }
        m_tree.Folder("sub");
        view.BuildView();
        // No search type is set, so the scan lists the folder's direct entries, four files and
        // sub: five rows.
        view.ExecuteScan(root);
    }
    void TearDown() override { platform::SetHost(nullptr); }
    std::size_t RowOf(const std::string& name) const {
        for (std::size_t row = 0; row < view.ReportList().RowCount(); ++row) {
            if (view.ReportList().Text(row) == name)
                return row;
        }
        // Not fatal: the test is marked as failed but goes on with row 0.
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (std::size_t row = 0; row < view.ReportList().RowCount(); ++row)
            names.emplace_back(view.ReportList().Text(row));
        // Sorted because the table keeps the disk's listing order, which is not fixed.
        std::sort(names.begin(), names.end());
        return names;
    }
    void Select(std::initializer_list<const char*> names) {
        view.ReportList().ClearSelection();
        for (const char* name : names)
            view.ReportList().Selected(RowOf(name), true);
    }

    // Declared before root, which is initialised from it.
    dunmere::testing::TempTree m_tree{"dunmere-actions"};
    std::string root{m_tree.Root()};
    dunmere::testing::RecordingHost host;
    quillet::ReportView view;
};

TEST_F(FileActionsTest, ProtectedRowsAreRefusedAndOnlyGoneFilesLeaveTheTable) {
    Select({"a.txt", ".hidden", "kept.txt", "sub"});
    std::vector<std::string> handed;
    const std::vector<std::string> paths =
        view.DeleteSelectedFiles([&](const std::vector<std::string>& list) {
            handed = list;
            fs::remove(root + "/a.txt");  // the trash took a.txt and sub; kept.txt failed
            fs::remove(root + "/sub");
        });
    EXPECT_EQ(paths, handed);
    std::sort(handed.begin(), handed.end());  // in table order, which is the listing's
    EXPECT_EQ(handed,
              (std::vector<std::string>{root + "/a.txt", root + "/kept.txt", root + "/sub"}));
    EXPECT_EQ(
        host.Lines(),
        (std::vector<std::string>{
            "Quillet|.hidden is a system file and cannot be deleted through Dunmere Pro.|64"}));
    // .hidden was refused and kept.txt still exists on disk, so both rows stay although they were
    // selected.
    EXPECT_EQ(Names(), (std::vector<std::string>{".hidden", "b.txt", "kept.txt"}));
}

TEST_F(FileActionsTest, OnlyProtectedRowsHandOverAnEmptyListAndKeepTheirRows) {
    Select({".hidden"});
    // Shows that the callback ran at all; if it did not, the check inside it would be skipped
    // unnoticed.
    bool called = false;
    view.DeleteSelectedFiles([&](const std::vector<std::string>& list) {
        called = true;
        EXPECT_TRUE(list.empty());
    });
    EXPECT_TRUE(called);
    EXPECT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(view.ReportList().RowCount(), 5u);
}

TEST_F(FileActionsTest, RowsOfALoadedReportStayEvenWhenTheirFilesAreGone) {
    // Beside the scanned folder, not in it, so the test removes it itself once it is loaded.
    const std::string report = root + ".xml";
    view.SaveGridToFile(report);
    view.LoadFileToGrid(report);
    fs::remove(report);
    Select({"a.txt", "b.txt"});
    view.DeleteSelectedFiles([&](const std::vector<std::string>& list) {
        for (const std::string& path : list)
            fs::remove(path);
    });
    // The loaded rows still lead to the real files, so the callback got their paths; only the
    // removal of rows is off for a loaded report.
    EXPECT_FALSE(fs::exists(root + "/a.txt"));
    EXPECT_EQ(view.ReportList().RowCount(), 5u);
}

}  // namespace
