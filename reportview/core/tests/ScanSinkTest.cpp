// What a host's receivers of the tree hear of the everything scan: the walk's events in
// depth-first order between ScanStarted and ScanEnded, a hard link's further name without bytes,
// how a cancelled scan ends for them, and that other searches and listing the report again tell
// them nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/Formats.h"
#include "platform/Host.h"
#include "platform/tests/support/RecordingHost.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/ScanSink.h"
#include "reportview/core/tests/support/TableRows.h"
#include "support/FakeFileSystem.h"

namespace {

using quillet::ReportView;
using quillet::ScanSinkFile;
using quillet::testing::FakeFile;
using quillet::testing::FakeTree;

// Writes each event as a line.
class RecordingSink : public quillet::ScanSink {
  public:
    // Each handler copies its text into a string of its own, so the record does not depend on how
    // long the caller's views stay valid.
    void ScanStarted(std::string_view root) override {
        events.push_back("started " + std::string(root));
    }
    void EnterFolder(std::string_view path) override {
        events.push_back("enter " + quillet::testing::WithSlashes(path));
    }
    // Two sizes are written, the one given for adding up and the file's own. They differ for a
    // further link: 0/7 says that it adds nothing though the file holds 7 bytes.
    void AddFile(const ScanSinkFile& file) override {
        events.push_back("file " + std::string(file.name) + " " + std::to_string(file.size) + "/" +
                         std::to_string(file.ownSize) + (file.counted ? "" : " further"));
    }
    // The event carries no name; which folder is left follows from the nesting, being the last one
    // entered and not yet left.
    void LeaveFolder() override { events.push_back("leave"); }
    // The name is the folder's bare name, not its path. The identity is left out of the line, so
    // these tests say nothing about it.
    void SubFolderWalked(std::string_view name, bool whole,
                         const platform::FileIdentity&) override {
        events.push_back("walked " + std::string(name) + (whole ? "" : " cut short"));
    }
    void ScanEnded(bool completed) override {
        events.push_back(completed ? "ended" : "ended early");
    }

    std::vector<std::string> events;
};

// Holds an in-memory tree under /data, a host that records, and one receiver that is already
// registered when each test begins. The tests drive the view and then compare the recorded lines.
class ScanSinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        host.answer = platform::mb::kOk;
        // The host is set for the whole program while the object belongs to this one test, so
        // TearDown must take it back before the fixture is destroyed.
        platform::SetHost(&host);
        view.BuildView();
        // From here on scans read the in-memory tree, so /data need not exist on the machine.
        view.SetFileSystemFactory(tree.Factory());
        view.SetTypeProvider(std::make_shared<quillet::testing::FakeTypeProvider>());
        view.FileSearchType(quillet::SearchForEverything);
        const int docs = tree.AddFolder(tree.kRoot, "docs");
        const int deep = tree.AddFolder(docs, "deep");
        tree.AddFolder(tree.kRoot, "empty");
        // Added after the folders on purpose or not, this file is still heard before them: in each
        // folder the walk reports files first.
        tree.AddFile(tree.kRoot, "top.txt", 10);
        tree.AddFile(docs, "a", 1000);
        tree.AddFile(deep, "b", 7);
        FakeFile link;
        link.name = "b-again";
        link.size = 7;
        // Marks the entry as another name of a file already counted; its size stays 7, the same as
        // b's.
        link.furtherLink = true;
        tree.AddFile(deep, link);
        view.AddScanSink(&sink);
    }
    void TearDown() override { platform::SetHost(nullptr); }

    FakeTree tree{"/data"};
    dunmere::testing::RecordingHost host;
    ReportView view;
    RecordingSink sink;
};

TEST_F(ScanSinkTest, HearsTheWholeTreeDepthFirstBetweenStartAndEnd) {
    view.ExecuteScan("/data");
    // Each subfolder closes with two lines, "leave" and then "walked" with its name, and the
    // second comes once its whole subtree is done: deep before docs. The root has a "leave" but no
    // "walked", since it is nobody's subfolder.
    EXPECT_EQ(sink.events, (std::vector<std::string>{
                               "started /data",
                               "enter /data",
                               "file top.txt 10/10",
                               "enter /data/docs",
                               "file a 1000/1000",
                               "enter /data/docs/deep",
                               "file b 7/7",
                               "file b-again 0/7 further",
                               "leave",
                               "walked deep",
                               "leave",
                               "walked docs",
                               "enter /data/empty",
                               "leave",
                               "walked empty",
                               "leave",
                               "ended",
                           }));
    // Added twice, a receiver still hears each event once; removed, it hears nothing more.
    sink.events.clear();
    view.AddScanSink(&sink);
    view.ExecuteScan("/data");
    // One "enter /data" is enough to tell: a receiver registered twice would have heard two.
    EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "enter /data"), 1);
    view.RemoveScanSink(&sink);
    sink.events.clear();
    view.ExecuteScan("/data");
    EXPECT_TRUE(sink.events.empty());
}

TEST_F(ScanSinkTest, ACancelledScanEndsEarlyForTheReceivers) {
    // Cancels at the first chance for events after docs was entered, when its subfolder deep is
    // still ahead. The check for an empty record comes first because back() needs an element.
    host.onEvents = [this] {
        if (!sink.events.empty() && sink.events.back() == "enter /data/docs") {
            view.CancelScan(true);
        }
    };
    view.ExecuteScan("/data");
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.front(), "started /data");
    // A cancelled scan still sends its closing event, so a receiver can finish what it began at
    // "started" and learn that the tree is incomplete.
    EXPECT_EQ(sink.events.back(), "ended early");
    EXPECT_EQ(std::count(sink.events.begin(), sink.events.end(), "enter /data/docs/deep"), 0);
}

TEST_F(ScanSinkTest, AFolderThatCannotBeOpenedEndsWithNoTree) {
    view.ExecuteScan("/elsewhere");
    // Nothing was entered, so there is no "enter" or "leave" between the two. A receiver must cope
    // with an end that follows the start directly.
    EXPECT_EQ(sink.events, (std::vector<std::string>{"started /elsewhere", "ended early"}));
}

TEST_F(ScanSinkTest, OtherSearchesAndListingTheReportAgainTellNothing) {
    view.FileSearchType(quillet::SearchByType);
    view.FileExtension("*.*");
    view.ExecuteScan("/data");
    EXPECT_TRUE(sink.events.empty());
    view.FileSearchType(quillet::SearchForEverything);
    // A finished everything scan gives ScanCurrentFolder a folder to list again. Its own events
    // are cleared next, so whatever is recorded afterwards would come from the listing alone.
    view.ExecuteScan("/data");
    sink.events.clear();
    view.ScanCurrentFolder();
    EXPECT_TRUE(sink.events.empty());
}

}  // namespace
