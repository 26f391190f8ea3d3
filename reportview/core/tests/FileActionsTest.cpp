// Delete of the report table's selected rows on a real temporary tree: protected rows refused with
// their message, one hand-over of the other paths, and only rows whose files are gone removed.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "support/TableRows.h"

namespace {

namespace fs = std::filesystem;

// Drives DeleteSelectedFiles on real files in a temporary folder and checks what the view then
// shows against what is left on disk. The fixture scans the folder in SetUp; a test selects rows
// by name and passes a callback that plays the trash, so the callback alone decides which files
// go. The totals tests further down do without the fixture: each case builds its own tree, deletes
// through one view and compares it with a second view that scans the same folder afresh. The
// message host is registered globally by pointer, so it is set before the first scan and cleared
// before the host object ends.
class FileActionsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        host.answer = platform::mb::kOk;
        platform::SetHost(&host);
        // Four files and the empty folder below make the five rows that later row counts start
        // from.
        for (const char* name : {"a.txt", "b.txt", ".hidden", "kept.txt"}) {
            m_tree.WriteFile(name, name);
        }
        m_tree.Folder("sub");
        view.BuildView();
        view.ExecuteScan(root);
    }
    // Runs before the fixture's members are destroyed, so the global pointer does not outlive
    // `host`.
    void TearDown() override { platform::SetHost(nullptr); }
    // Looks for an exact name from the top. A missing name is recorded as a failure but does not
    // stop the test, which then goes on with row 0.
    std::size_t RowOf(const std::string& name) const {
        for (std::size_t row = 0; row < view.ReportList().RowCount(); ++row) {
            if (view.ReportList().Text(row) == name)
                return row;
        }
        ADD_FAILURE() << "no row " << name;
        return 0;
    }
    // Sorted, so that expectations do not depend on the order in which the folder was listed.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (std::size_t row = 0; row < view.ReportList().RowCount(); ++row)
            names.emplace_back(view.ReportList().Text(row));
        std::sort(names.begin(), names.end());
        return names;
    }
    // Clears first, so the selection ends up as exactly `names`; each must have a row in the
    // table.
    void Select(std::initializer_list<const char*> names) {
        view.ReportList().ClearSelection();
        for (const char* name : names)
            view.ReportList().Selected(RowOf(name), true);
    }

    dunmere::testing::TempTree m_tree{"dunmere-actions"};
    // Initialized from `m_tree`, so it has to stay declared after it.
    std::string root{m_tree.Root()};
    dunmere::testing::RecordingHost host;
    quillet::ReportView view;
};

TEST_F(FileActionsTest, ProtectedRowsAreRefusedAndOnlyGoneFilesLeaveTheTable) {
    Select({"a.txt", ".hidden", "kept.txt", "sub"});
    std::vector<std::string> handed;
    // The callback runs inside the call, so `handed` is filled by the time it returns. The
    // returned list is what was handed over, not what was deleted: kept.txt is in it although its
    // file stays.
    const std::vector<std::string> paths =
        view.DeleteSelectedFiles([&](const std::vector<std::string>& list) {
            handed = list;
            fs::remove(root + "/a.txt");  // the trash took a.txt and sub; kept.txt failed
            // fs::remove takes a folder only when it is empty, as sub is here.
            fs::remove(root + "/sub");
        });
    EXPECT_EQ(paths, handed);
    std::sort(handed.begin(), handed.end());  // in table order, which is the listing's
    EXPECT_EQ(handed, (std::vector<std::string>{platform::BuildPath(root, "a.txt"),
                                                platform::BuildPath(root, "kept.txt"),
                                                platform::BuildPath(root, "sub")}));
    EXPECT_EQ(
        host.Lines(),
        (std::vector<std::string>{
            "Quillet|.hidden is a system file and cannot be deleted through Dunmere Pro.|64"}));
    // Of five rows a.txt and sub leave. The refused .hidden, the failed kept.txt and the
    // unselected b.txt stay.
    EXPECT_EQ(Names(), (std::vector<std::string>{".hidden", "b.txt", "kept.txt"}));
}

// The callback is called even when every selected row was refused, so a callback must cope with an
// empty list.
TEST_F(FileActionsTest, OnlyProtectedRowsHandOverAnEmptyListAndKeepTheirRows) {
    Select({".hidden"});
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
    // Beside the scanned folder, not in it, so the report is no entry of the tree. It is removed
    // once loaded, as the rows are then in the table.
    const std::string report = root + ".xml";
    view.SaveGridToFile(report);
    view.LoadFileToGrid(report);
    fs::remove(report);
    Select({"a.txt", "b.txt"});
    view.DeleteSelectedFiles([&](const std::vector<std::string>& list) {
        for (const std::string& path : list)
            fs::remove(path);
    });
    EXPECT_FALSE(fs::exists(root + "/a.txt"));
    // Both files are gone, yet all five rows remain; after a scan the same Delete would have left
    // three.
    EXPECT_EQ(view.ReportList().RowCount(), 5u);
}

}  // namespace

namespace {

// After a Delete the folder table and the rows' shares count what remains: the same figures a new
// scan of what is left gives, in an everything report and in a filtered one.
TEST(FileActionsTotalsTest, TheFolderTableAndSharesFollowTheRowsThatRemain) {
    platform::SetConventions(platform::UsEnglishConventions());
    dunmere::testing::RecordingHost host;
    host.answer = platform::mb::kOk;
    platform::SetHost(&host);
    const struct {
        const char* name;
        std::int16_t search;
        const char* pattern;
        std::vector<std::string> deleted;
    } cases[] = {
        {"everything", quillet::SearchForEverything, "", {"a.txt", "sub"}},
        {"by type", quillet::SearchByType, "*.txt", {"a.txt", "c.txt"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dunmere::testing::TempTree tree{"dunmere-delete-totals"};
        const std::string root = tree.Root();
        tree.WriteFile("a.txt", std::string(30000, 'a'));
        tree.WriteFile("b.txt", std::string(5000, 'b'));
        tree.WriteFile("kept.dat", std::string(2000, 'k'));
        tree.WriteFile("sub/c.txt", std::string(7000, 'c'));
        tree.WriteFile("sub/d.dat", std::string(1000, 'd'));
        // Both views are set up through this one function, before their scan, so their figures can
        // differ only through what is on disk.
        const auto scan = [&](quillet::ReportView& view) {
            view.BuildView();
            view.ClusterSize(quillet::c4k);
            view.FileSearchType(c.search);
            view.FileExtension(c.pattern);
            view.ExecuteScan(root);
        };
        quillet::ReportView view;
        scan(view);
        quillet::ReportTable& list = view.ReportList();
        for (std::size_t row = 0; row < list.RowCount(); ++row) {
            const std::string name(list.Text(row));
            // Written for every row, true or false, so no earlier selection survives. Matching by
            // bare name works because no two entries of the tree share one.
            list.Selected(row,
                          std::find(c.deleted.begin(), c.deleted.end(), name) != c.deleted.end());
        }
        view.DeleteSelectedFiles([&](const std::vector<std::string>& paths) {
            for (const std::string& path : paths) {
                // sub still holds c.txt and d.dat, and fs::remove would throw on a folder that is
                // not empty.
                fs::remove_all(path);
            }
        });
        // Everything lists the top level: a.txt, b.txt, kept.dat and sub, less two, leaves 2. The
        // type search also reaches into sub: a.txt, b.txt and c.txt, less two, leaves 1.
        ASSERT_EQ(list.RowCount(), c.search == quillet::SearchForEverything ? 2u : 1u);

        quillet::ReportView fresh;
        scan(fresh);
        EXPECT_EQ(quillet::testing::PairRows(view.lvFolderReport()),
                  quillet::testing::PairRows(fresh.lvFolderReport()));
        // The shares as a new scan gives them.
        std::map<std::string, double> freshShares;
        for (std::size_t row = 0; row < fresh.ReportList().RowCount(); ++row) {
            std::string cell(fresh.ReportList().Cell(row, quillet::kPercentColumn));
            // pop_back on an empty string is undefined, so an empty cell ends the test here.
            ASSERT_FALSE(cell.empty());
            cell.pop_back();  // the "%"
            freshShares[std::string(fresh.ReportList().Text(row))] =
                platform::ParseNumber(cell).value_or(-1);
        }
        // Needed before the lookups below: operator[] would quietly supply 0 for a name the new
        // scan does not have.
        ASSERT_EQ(freshShares.size(), list.RowCount());
        for (std::size_t row = 0; row < list.RowCount(); ++row) {
            const std::string name(list.Text(row));
            std::string cell(list.Cell(row, quillet::kPercentColumn));
            ASSERT_FALSE(cell.empty()) << name;
            cell.pop_back();  // the "%"
            EXPECT_NEAR(platform::ParseNumber(cell).value_or(-1), freshShares[name], 1e-9) << name;
        }
    }
    platform::SetHost(nullptr);
}

}  // namespace

namespace {

// A file with several hard links counts its bytes once, under the first of its names the walk
// meets. Deleting names, one by one or together, while others remain, leaves the folder table as a
// new scan of what is left shows it; deleting all takes the bytes away once.
TEST(FileActionsTotalsTest, DeletingOneNameOfAHardLinkedFileKeepsItsBytesWhileAnotherRemains) {
    platform::SetConventions(platform::UsEnglishConventions());
    dunmere::testing::RecordingHost host;
    host.answer = platform::mb::kOk;
    platform::SetHost(&host);
    using Names = std::vector<std::string>;
    const struct {
        const char* name;
        std::int16_t search;
        const char* pattern;
        Names others;                // the other names of a.txt, beside it or in the subfolder
        // Matched against the name a row shows, without its folder: the link made as sub/b.txt is
        // deleted as b.txt. An everything report has no row for it, so only the type searches
        // delete the name below.
        std::vector<Names> deletes;  // one Delete after the other
    } cases[] = {
        {"everything, beside, a", quillet::SearchForEverything, "", {"b.txt"}, {{"a.txt"}}},
        {"everything, beside, b", quillet::SearchForEverything, "", {"b.txt"}, {{"b.txt"}}},
        {"everything, beside, both",
         quillet::SearchForEverything,
         "",
         {"b.txt"},
         {{"a.txt", "b.txt"}}},
        {"everything, below", quillet::SearchForEverything, "", {"sub/b.txt"}, {{"a.txt"}}},
        {"everything, three names",
         quillet::SearchForEverything,
         "",
         {"b.txt", "c.txt"},
         {{"b.txt"}, {"a.txt"}, {"c.txt"}}},
        {"by type, beside, a", quillet::SearchByType, "*.txt", {"b.txt"}, {{"a.txt"}}},
        {"by type, beside, b", quillet::SearchByType, "*.txt", {"b.txt"}, {{"b.txt"}}},
        {"by type, beside, both", quillet::SearchByType, "*.txt", {"b.txt"}, {{"a.txt", "b.txt"}}},
        {"by type, below, a", quillet::SearchByType, "*.txt", {"sub/b.txt"}, {{"a.txt"}}},
        {"by type, below, b", quillet::SearchByType, "*.txt", {"sub/b.txt"}, {{"b.txt"}}},
        {"by type, three names",
         quillet::SearchByType,
         "*.txt",
         {"b.txt", "sub/c.txt"},
         {{"a.txt"}, {"b.txt"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dunmere::testing::TempTree tree{"dunmere-delete-links"};
        const std::string root = tree.Root();
        tree.WriteFile("a.txt", std::string(30000, 'a'));
        tree.WriteFile("kept.txt", std::string(2000, 'k'));
        tree.WriteFile("sub/d.dat", std::string(1000, 'd'));
        for (const std::string& other : c.others) {
            // Needs sub to exist already, which writing sub/d.dat above saw to; creating a link
            // makes no folders.
            fs::create_hard_link(root + "/a.txt", root + "/" + other);
        }
        const auto scan = [&](quillet::ReportView& view) {
            view.BuildView();
            view.ClusterSize(quillet::c4k);
            view.FileSearchType(c.search);
            view.FileExtension(c.pattern);
            view.ExecuteScan(root);
        };
        // Kept through all deletes of the case, so each round starts from the totals the previous
        // one left.
        quillet::ReportView view;
        scan(view);
        quillet::ReportTable& list = view.ReportList();
        // With three names deleted as b.txt, a.txt, c.txt, the 30000 bytes must still be counted
        // after the first two rounds and leave only with the third.
        for (const Names& deleted : c.deletes) {
            SCOPED_TRACE("deleting " + deleted.front());
            for (std::size_t row = 0; row < list.RowCount(); ++row) {
                const std::string name(list.Text(row));
                list.Selected(row,
                              std::find(deleted.begin(), deleted.end(), name) != deleted.end());
            }
            // Each name must have matched one row. Otherwise a misspelled name would delete
            // nothing and the comparison below would still hold.
            ASSERT_EQ(list.SelectedRows().size(), deleted.size());
            view.DeleteSelectedFiles([&](const std::vector<std::string>& paths) {
                for (const std::string& path : paths) {
                    // Removes one name only; the data stays on disk while another link to it
                    // exists.
                    fs::remove(path);
                }
            });

            // A new view each round, so the expected figures carry nothing over from earlier
            // deletes.
            quillet::ReportView fresh;
            scan(fresh);
            EXPECT_EQ(quillet::testing::PairRows(view.lvFolderReport()),
                      quillet::testing::PairRows(fresh.lvFolderReport()));
        }
    }
    platform::SetHost(nullptr);
}

}  // namespace
