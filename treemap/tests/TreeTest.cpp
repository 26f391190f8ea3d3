// The tree the everything scan tells the treemap: every file and folder with the sizes the totals
// count, children largest first, kinds by name (and by a host's resolver beyond the table), a
// tree only of a scan that completed, and how little it keeps per entry.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Host.h"
#include "platform/System.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportView.h"
#include "treemap/Layout.h"
#include "treemap/tests/support/TreeEvents.h"

namespace {

using treemap::EntryId;
using treemap::FileKind;
using treemap::Tree;
using treemap::testing::TreeEvents;

// The child of `folder` named `name`.
EntryId Child(const Tree& tree, EntryId folder, std::string_view name) {
    // A folder's children have consecutive ids from FirstChild on, so an index is enough to walk
    // them. The first match wins; a name that is not there gives kNoEntry, which callers check
    // before using the result as an id.
    for (std::uint32_t i = 0; i < tree.ChildCount(folder); ++i) {
        if (tree.Name(tree.FirstChild(folder) + i) == name) {
            return tree.FirstChild(folder) + i;
        }
    }
    return treemap::kNoEntry;
}

// Runs real scans over a temporary folder, with the builder attached to the view as a scan sink.
// Each test creates its files, calls ExecuteScan and then looks at what the builder holds.
class TreeScanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host.answer = platform::mb::kOk;
        platform::SetHost(&host);
        view.BuildView();
        view.FileSearchType(quillet::SearchForEverything);
        view.AddScanSink(&builder);
    }
    void TearDown() override {
        // The view was given the builder's address, and the builder, declared last, is destroyed
        // before the view. Detaching it here keeps the view from holding a pointer to a dead
        // object; the host pointer is cleared for the same reason.
        view.RemoveScanSink(&builder);
        platform::SetHost(nullptr);
    }

    dunmere::testing::TempTree files{"dunmere-treemap"};
    dunmere::testing::RecordingHost host;
    quillet::ReportView view;
    treemap::TreeBuilder builder;
};

TEST_F(TreeScanTest, TheEverythingScanGivesTheWholeTree) {
    files.File("big.iso", 50000);
    files.File("docs/a.pdf", 3000);
    files.File("docs/deep/b.c", 700);
    files.File("docs/deep/c.png", 900);
    files.Folder("empty");
    std::filesystem::create_hard_link(platform::PathFromUtf8(files.Path("docs/a.pdf")),
                                      platform::PathFromUtf8(files.Path("docs/again.pdf")));
    view.ExecuteScan(files.Root());
    const auto tree = builder.Take();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->RootPath(), files.Root());
    // The root, three folders (docs, deep, empty) and five file names. The hard link counts as an
    // entry of its own although it adds no size.
    EXPECT_EQ(tree->EntryCount(), 9u);
    EXPECT_EQ(tree->Size(0), 50000u + 3000 + 700 + 900);  // the further name brings nothing
    // Largest first.
    EXPECT_EQ(tree->Name(tree->FirstChild(0)), "big.iso");
    const EntryId docs = Child(*tree, 0, "docs");
    ASSERT_NE(docs, treemap::kNoEntry);
    EXPECT_TRUE(tree->IsFolder(docs));
    // 3000 for one of the two names of the PDF, plus 700 and 900 from "deep": a folder's size
    // includes everything below it.
    EXPECT_EQ(tree->Size(docs), 4600u);
    const EntryId deep = Child(*tree, docs, "deep");
    ASSERT_NE(deep, treemap::kNoEntry);
    EXPECT_EQ(tree->Name(tree->FirstChild(deep)), "c.png");
    EXPECT_EQ(tree->Kind(tree->FirstChild(deep)), FileKind::Images);
    EXPECT_EQ(tree->Kind(tree->FirstChild(deep) + 1), FileKind::SourceCode);
    const EntryId empty = Child(*tree, 0, "empty");
    ASSERT_NE(empty, treemap::kNoEntry);
    EXPECT_TRUE(tree->IsFolder(empty));
    EXPECT_EQ(tree->ChildCount(empty), 0u);
    EXPECT_EQ(tree->Size(empty), 0u);
    // Allocated in whole clusters, a folder's the sum of its children's.
    EXPECT_TRUE(tree->HasAllocated());
    EXPECT_EQ(tree->Allocated(tree->FirstChild(0)) % 512, 0u);
    // Only the root's direct children are added up, since each folder among them already carries
    // the sum of its own.
    std::uint64_t allocated = 0;
    for (std::uint32_t i = 0; i < tree->ChildCount(0); ++i) {
        allocated += tree->Allocated(tree->FirstChild(0) + i);
    }
    EXPECT_EQ(tree->Allocated(0), allocated);
    // 3000 and not 6000: the second name of the PDF adds nothing to the totals by kind either.
    EXPECT_EQ(tree->KindTotals(treemap::Unit::Size)[static_cast<int>(FileKind::Documents)], 3000u);
    EXPECT_EQ(tree->KindTotals(treemap::Unit::Size)[static_cast<int>(FileKind::Archives)], 50000u);
}

TEST_F(TreeScanTest, ACancelledScanLeavesNoTree) {
    files.File("a/b.txt", 10);
    files.File("c/d.txt", 10);
    view.ExecuteScan(files.Root());
    // The tree is deliberately not taken, so the builder still holds it when the next scan begins.
    // Without this the last check could not tell a dropped tree from one that never existed.
    ASSERT_TRUE(builder.HasTree());
    // Cancelled before it starts: the builder keeps nothing of it, nor of the scan before.
    view.CancelScan(true);
    view.ExecuteScan(files.Root());
    EXPECT_FALSE(builder.HasTree());
}

TEST(TreeTest, AFolderCutShortKeepsWhatItHad) {
    treemap::TreeBuilder builder;
    builder.ScanStarted("/r");
    builder.EnterFolder("/r");
    builder.EnterFolder("/r/cut");
    quillet::ScanSinkFile file;
    file.name = "x";
    file.size = 5;
    builder.AddFile(file);
    // "cut" gets no LeaveFolder, as when its walk breaks off. This call alone has to close it,
    // with the file it already had; otherwise "next" would end up inside it.
    builder.SubFolderWalked("cut", false, {});
    // No folder is open for this one, so it must not close the root in its place.
    builder.SubFolderWalked("", false, {});  // one that was never entered
    builder.EnterFolder("/r/next");
    file.size = 7;
    builder.AddFile(file);
    builder.LeaveFolder();
    builder.SubFolderWalked("next", true, {});
    builder.LeaveFolder();
    builder.ScanEnded(true);
    const auto tree = builder.Take();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->Size(0), 12u);
    EXPECT_EQ(tree->ChildCount(0), 2u);
    // The root is entry 0 and its children follow by size: "next" with 7 comes before "cut" with
    // 5, although it was told later.
    EXPECT_EQ(tree->Name(1), "next");
    EXPECT_EQ(tree->Name(2), "cut");
}

class FixedResolver : public treemap::KindResolver {
  public:
    // Compares letter case exactly and counts its calls, so a test can see both how often it was
    // asked and whether an answer was reused for a name spelled differently.
    FileKind KindOf(std::string_view name) override {
        ++asked;
        return name.ends_with(".mystery") ? FileKind::Video : FileKind::Other;
    }
    int asked = 0;
};

TEST(TreeTest, AResolverDecidesWhatTheTableDoesNotKnowOncePerKey) {
    FixedResolver resolver;
    TreeEvents events("/r", &resolver);
    events.File("a.mystery", 3).File("b.MYSTERY", 2).File("c.png", 1).File("d.mystery", 1);
    const auto tree = events.End();
    // One question serves all three mystery files, and the PNG is settled by the table.
    // "b.MYSTERY" still becomes Video, although the resolver would answer Other for that spelling:
    // the answer for "a.mystery" is reused whatever the letter case.
    EXPECT_EQ(resolver.asked, 1);
    EXPECT_EQ(tree->Kind(1), FileKind::Video);
    EXPECT_EQ(tree->Kind(2), FileKind::Video);
    // "c.png" and "d.mystery" both have size 1; this relies on the one told first coming first.
    EXPECT_EQ(tree->Kind(3), FileKind::Images);
}

TEST(TreeTest, KindsRememberedByExtensionKeepCompressedAndVersionedNamesApart) {
    const auto tree = TreeEvents("/r")
                          .File("a.gz", 90)
                          .File("notes.pdf.gz", 80)
                          .File("libc.so", 70)
                          .File("libz.so.1", 60)
                          .File("page.1", 50)
                          .File("b.JPG", 40)
                          .File("c.jpg", 30)
                          .End();
    // The sizes fall in the order told, so entry 1 + i is the file of expected[i]. The last
    // extension alone cannot decide: "notes.pdf.gz" is a document while "a.gz" is an archive, and
    // "libz.so.1" is a program while "page.1" is of no kind.
    const FileKind expected[] = {FileKind::Archives, FileKind::Documents, FileKind::Programs,
                                 FileKind::Programs, FileKind::Other,     FileKind::Images,
                                 FileKind::Images};
    for (EntryId i = 0; i < 7; ++i) {
        EXPECT_EQ(tree->Kind(1 + i), expected[i]) << tree->Name(1 + i);
    }
}

TEST(TreeTest, FilesOfNoKindInAFolderOfProgramsArePrograms) {
    const auto tree = TreeEvents("/usr")
                          .Enter("bin")
                          .File("ls", 300)
                          .File("kubectl.1.33", 200)
                          .File("notes.txt", 100)
                          .Leave()
                          .Enter("share")
                          .File("ls", 50)
                          .Leave()
                          .End();
    // "bin" holds 600 and "share" 50, so they are entries 1 and 2; the ids below depend on it.
    ASSERT_EQ(tree->Name(1), "bin");
    const EntryId bin = tree->FirstChild(1);
    EXPECT_EQ(tree->Kind(bin), FileKind::Programs);
    EXPECT_EQ(tree->Kind(bin + 1), FileKind::Programs);
    // The folder only decides for files without a kind of their own: "notes.txt" stays a document
    // in "bin". The "ls" in "share" below stays Other, as that folder is not one of programs.
    EXPECT_EQ(tree->Kind(bin + 2), FileKind::Documents);
    EXPECT_EQ(tree->Kind(tree->FirstChild(2)), FileKind::Other);
}

TEST(TreeTest, WithoutAnEntryItsFoldersLoseItsSize) {
    const auto tree = TreeEvents("/r")
                          .File("a.png", 500)
                          .Enter("sub")
                          .File("big.mp3", 400)
                          .File("c.txt", 50)
                          .Leave()
                          .Enter("other")
                          .File("d.txt", 300)
                          .Leave()
                          .End();
    // The root's children by size: a.png, sub (450), other (300).
    const EntryId sub = Child(*tree, 0, "sub");
    const EntryId mp3 = Child(*tree, sub, "big.mp3");
    std::vector<EntryId> renumbered;
    // The entry to drop is given as the path of ids from the root down to it. `renumbered` is
    // indexed by old id and gives the new one, or kNoEntry for what is gone.
    const auto after = treemap::Without(*tree, {{0, sub, mp3}}, &renumbered);
    EXPECT_EQ(after->EntryCount(), tree->EntryCount() - 1);
    // 1250 less the 400 of the file. "sub" falls from 450 to 50 and so behind "other" with 300,
    // which is why ids of the old tree must be translated before they are used on the new one.
    EXPECT_EQ(after->Size(0), 850u);
    EXPECT_EQ(renumbered[mp3], treemap::kNoEntry);
    // "sub" is now the smallest folder: after "other".
    EXPECT_EQ(after->Name(after->FirstChild(0) + 1), "other");
    const EntryId newSub = renumbered[sub];
    EXPECT_EQ(after->Name(newSub), "sub");
    EXPECT_EQ(after->Size(newSub), 50u);
    EXPECT_EQ(after->ChildCount(newSub), 1u);
    EXPECT_EQ(after->Name(after->FirstChild(newSub)), "c.txt");
    EXPECT_EQ(after->KindTotals(treemap::Unit::Size)[static_cast<int>(FileKind::Audio)], 0u);
    // A whole folder, and the root is kept.
    const auto none = treemap::Without(*after, {{0, renumbered[Child(*tree, 0, "other")]}, {0}});
    // 850 less the 300 of "other", which takes its file along and leaves the root, a.png, "sub"
    // and c.txt. The path {0} names the root itself and removes nothing.
    EXPECT_EQ(none->Size(0), 550u);
    EXPECT_EQ(none->EntryCount(), 4u);
    EXPECT_TRUE(none->IsFolder(Child(*none, 0, "sub")));
}

TEST(TreeTest, AMillionFilesCostAtMostTwentyFourBytesEachBesideTheirNames) {
    TreeEvents events;
    for (int folder = 0; folder < 1000; ++folder) {
        events.Enter("folder" + std::to_string(folder));
        for (int i = 0; i < 1000; ++i) {
            // Sizes differ within a folder but repeat across folders, so every folder totals
            // 1499500 and the largest file in each is the last one told.
            events.File("file" + std::to_string(i) + ".dat", 1000 + i, 4096);
        }
        events.Leave();
    }
    const auto tree = events.End();
    // 1000 folders of 1000 files, the folders themselves and the root.
    ASSERT_EQ(tree->EntryCount(), 1001001u);
    const double perEntry =
        static_cast<double>(tree->StructureBytes()) / static_cast<double>(tree->EntryCount());
    EXPECT_LE(perEntry, 24.0);
    // The names: a length byte and the name's own bytes, and the arena's place every 64.
    const double namesPerEntry =
        static_cast<double>(tree->NameBytes()) / static_cast<double>(tree->EntryCount());
    // The file names average 10.89 bytes, 11.89 with the length byte, so little room is left for
    // anything more per name.
    EXPECT_LE(namesPerEntry, 14.0);
    // It does not matter which of the equal folders comes first: each begins with its file of size
    // 1999.
    EXPECT_EQ(tree->Name(tree->FirstChild(tree->FirstChild(0))), "file999.dat");
}

}  // namespace
