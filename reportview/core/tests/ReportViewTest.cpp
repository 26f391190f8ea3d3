// The control's settings, tables and the computations every row shares.
#include "reportview/core/ReportView.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/Formats.h"
#include "reportview/core/ReportColumns.h"
#include "support/FakeFileSystem.h"
#include "support/ReportViewTestAccess.h"

namespace {

using quillet::ReportView;

// A view just constructed, before BuildView or a scan has touched it. The filter settings start
// neutral and both panels start visible.
TEST(ReportViewTest, DefaultsAtCreation) {
    ReportView view;
    EXPECT_EQ(view.FileSearchType(), quillet::SearchForEverything);
    EXPECT_EQ(view.FileExtension(), "");
    EXPECT_EQ(view.FileSize(), 0);
    EXPECT_FALSE(view.FileSizeGreaterThan());
    EXPECT_EQ(view.FromFileDate(), 0);
    EXPECT_EQ(view.ToFileDate(), 0);
    EXPECT_EQ(view.FileDateType(), quillet::CreatedDate);
    EXPECT_EQ(view.FileDateParam(), quillet::LastMonths);
    EXPECT_EQ(view.FileDateValue(), 0);
    EXPECT_EQ(view.FileSizePercent(), 0);
    EXPECT_EQ(view.ClusterSize(), 512);
    EXPECT_FALSE(view.CancelScan());
    EXPECT_FALSE(view.RescanRequired());
    EXPECT_TRUE(view.StatusPanelVisible());
    EXPECT_TRUE(view.DriveReportVisible());
    // Construction adds no columns. They come from BuildView, so a view needs that call before
    // rows are added to it.
    EXPECT_EQ(view.ReportList().ColumnCount(), 0u);
}

TEST(ReportViewTest, SixteenBitSettingsRaiseOverflowAndKeepTheirValue) {
    ReportView view;
    // Gives two settings a known value that a refused call must leave alone. -32768 is the lowest
    // 16-bit value, so it also shows that the lower bound itself is accepted.
    view.FileSearchType(7);
    view.FileDateValue(-32768);
    using Setter = void (ReportView::*)(std::int64_t);
    // Getter and setter share one name, so each cast picks the overload that takes a value. A
    // braced list could not deduce its element type from the bare names.
    for (Setter setter : {static_cast<Setter>(&ReportView::FileSearchType),
                          static_cast<Setter>(&ReportView::FileDateType),
                          static_cast<Setter>(&ReportView::FileDateParam),
                          static_cast<Setter>(&ReportView::FileDateValue)}) {
        // The first value beyond each end of the 16-bit range, 32767 and -32768.
        for (std::int64_t value : {32768LL, -32769LL}) {
            try {
                (view.*setter)(value);
                // Reached only when the setter did not throw. Without this line a setter that
                // silently took the value would pass the loop.
                ADD_FAILURE() << value;
            } catch (const platform::Error& error) {
                EXPECT_EQ(error.Number(), platform::errnum::kOverflow);
                EXPECT_EQ(error.Description(), "Overflow");
            }
        }
    }
    EXPECT_EQ(view.FileSearchType(), 7);
    EXPECT_EQ(view.FileDateValue(), -32768);
    // This setting was never given a valid value here, so it still holds the one from creation.
    EXPECT_EQ(view.FileDateType(), 0);
}

// The setters take 64 bits, so a value too large arrives whole and can be refused. With a 16-bit
// parameter the call itself would turn 32768 into -32768 before any check could see it.
TEST(ReportViewTest, EachSixteenBitSettingTakesItsRangeAndNamesItselfWhenRefusing) {
    using Setter = void (ReportView::*)(std::int64_t);
    using Getter = std::int16_t (ReportView::*)() const noexcept;
    // The types of the two member pointers choose the right overload from the shared name, so the
    // table below needs no casts.
    const struct {
        Setter set;
        Getter get;
        const char* name;
    } settings[] = {
        {&ReportView::FileSearchType, &ReportView::FileSearchType, "FileSearchType"},
        {&ReportView::FileDateType, &ReportView::FileDateType, "FileDateType"},
        {&ReportView::FileDateParam, &ReportView::FileDateParam, "FileDateParam"},
        {&ReportView::FileDateValue, &ReportView::FileDateValue, "FileDateValue"},
    };
    for (const auto& setting : settings) {
        // A fresh view for each setting, so that no value stored through one setter can hide a
        // fault in the next.
        ReportView view;
        // Stored as given, with no check of the enumeration: only the 16-bit range counts.
        for (std::int64_t value :
             std::initializer_list<std::int64_t>{32767, -32768, 99, -1, 1234}) {
            (view.*setting.set)(value);
            EXPECT_EQ((view.*setting.get)(), value) << setting.name;
        }
        // Values whose low 16 bits look harmless are included: cut down to 16 bits, 65536 would
        // become 0 and INT64_MAX would become -1. A check made after narrowing would let both
        // through.
        for (std::int64_t value :
             std::initializer_list<std::int64_t>{32768, -32769, 65536, INT64_MAX, INT64_MIN}) {
            try {
                (view.*setting.set)(value);
                ADD_FAILURE() << setting.name << " took " << value;
            } catch (const platform::Error& error) {
                EXPECT_EQ(error.Number(), 6u);
                // The error's source is the name of the setting, which tells a caller that sets
                // several in a row which one was refused.
                EXPECT_EQ(error.Source(), setting.name);
                EXPECT_EQ(error.Description(), "Overflow");
            }
            // 1234 is the last value of the accepted list above, so it must survive each refusal.
            EXPECT_EQ((view.*setting.get)(), 1234) << setting.name;
        }
    }
}

TEST(ReportViewTest, BuildViewCreatesTheColumnsAndSortSettings) {
    ReportView view;
    view.BuildView();
    const quillet::ReportTable& files = view.ReportList();
    // Fourteen titled columns with the keys Col1 to Col14, and a fifteenth with no title, no key
    // and no width.
    ASSERT_EQ(files.ColumnCount(), 15u);
    const char* titles[] = {"Name",      "Alt Name", "Folders",     "Files",      "Size",
                            "Allocated", "Lost",     "% of Folder", "Type",       "Parent",
                            "Created",   "Accessed", "Modified",    "Attributes", ""};
    // Width 0 hides a column but does not drop it: Alt Name, Folders, Files and Parent still hold
    // text, which the row tests below read by position. Removing one would shift the index of each
    // column after it.
    const int widths[] = {quillet::kDefaultWidth,
                          0,
                          0,
                          0,
                          1200,
                          1200,
                          1200,
                          quillet::kDefaultWidth,
                          1200,
                          0,
                          quillet::kDefaultWidth,
                          quillet::kDefaultWidth,
                          quillet::kDefaultWidth,
                          1200,
                          0};
    for (std::size_t i = 0; i < 15; ++i) {
        EXPECT_EQ(files.Column(i).title, titles[i]);
        EXPECT_EQ(files.Column(i).key, i < 14 ? "Col" + std::to_string(i + 1) : "");
        EXPECT_EQ(files.Column(i).width, widths[i]) << i;
        // Zero-based positions: 2 to 7 are the counts, sizes and share, 10 to 12 the three times.
        // The rest is text and stays left.
        const bool right = (i >= 2 && i <= 7) || (i >= 10 && i <= 12);
        EXPECT_EQ(files.Column(i).alignment,
                  right ? quillet::Alignment::Right : quillet::Alignment::Left)
            << i;
    }
    EXPECT_EQ(files.SortKey(), 8);
    EXPECT_EQ(files.Order(), quillet::SortOrder::Ascending);
    EXPECT_TRUE(files.Sorted());
    EXPECT_TRUE(files.GridLines());
    // The drive and folder summaries get their two columns from the same BuildView call.
    for (const quillet::ReportTable* table : {&view.lvReport(), &view.lvFolderReport()}) {
        ASSERT_EQ(table->ColumnCount(), 2u);
        EXPECT_EQ(table->Column(0).width, 900);
        EXPECT_EQ(table->Column(1).width, 1000);
        EXPECT_EQ(table->Column(1).alignment, quillet::Alignment::Right);
    }
    view.BuildView();  // a second call appends a second set
    // 15 + 15 = 30. BuildView does not check for columns already there, so it should run once per
    // view.
    EXPECT_EQ(view.ReportList().ColumnCount(), 30u);
}

TEST(ReportViewTest, ClearResetAndToggle) {
    quillet::testing::FakeTree tree("/data");
    tree.AddFile(tree.kRoot, "a.txt", 10);
    ReportView view;
    view.BuildView();
    // The factory has to be in place before ExecuteScan, so that the scan reads the fake tree.
    view.SetFileSystemFactory(tree.Factory());
    view.ExecuteScan("/data");
    ASSERT_EQ(view.ReportList().RowCount(), 1u);
    // The scan took the status panel away. This is checked first because Reset is expected to
    // bring it back, which would prove nothing if it had never gone.
    ASSERT_FALSE(view.StatusPanelVisible());

    view.Reset();  // covers the report; rows stay
    EXPECT_TRUE(view.StatusPanelVisible());
    EXPECT_EQ(view.lblStatus(), "");
    EXPECT_EQ(view.ReportList().RowCount(), 1u);

    // Run after Reset on purpose: the row was still there a moment ago, so it is Clear that
    // removes it.
    view.Clear();  // empties the tables; captions stay
    EXPECT_EQ(view.ReportList().RowCount(), 0u);
    EXPECT_EQ(view.lvReport().RowCount(), 0u);
    EXPECT_EQ(view.lvFolderReport().RowCount(), 0u);
    // The captions set by the scan: the folder by its last path part, the drive by its name and
    // mount point.
    EXPECT_EQ(view.lblFolder(), "Folder: data");
    EXPECT_EQ(view.lblDrive(), "Drive: disk1 (/)");

    view.ToggleDriveReport();
    EXPECT_FALSE(view.DriveReportVisible());
    view.ToggleDriveReport();
    EXPECT_TRUE(view.DriveReportVisible());
}

TEST(ReportViewTest, AllocatedSizeRoundsEachFileUpToWholeClusters) {
    struct {
        double size;
        std::int32_t cluster;
        double allocated;
    } const cases[] = {
        {0, 512, 0},           {1, 512, 512},
        {512, 512, 512},       {513, 512, 1024},
        {5000, 4096, 8192},    {513, 4096, 4096},
        {32768, 32768, 32768}, {5368709121.0, 2048, 5368711168.0},
    };
    // The size is divided by the cluster, rounded up and multiplied back: 513 at 512 takes 2
    // clusters, or 1024. An empty file takes none. The last case is 5 GiB plus one byte, 2621440
    // full clusters of 2048 and one more, and shows that sizes beyond 32 bits keep their
    // precision.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ReportView::AllocatedSize(c.size, c.cluster), c.allocated)
            << c.size << " at " << c.cluster;
    }
}

TEST(ReportViewTest, PercentOfRoundsTiesToEvenAndHasAFloor) {
    struct {
        double part;
        double whole;
        double percent;
    } const cases[] = {
        {1, 800, 0.12},  // 0.125 -> the even digit
        {3, 800, 0.38},  // 0.375 -> the even digit
        {1, 3, 33.33},     {2, 3, 66.67},
        {5, 5, 100},       {1, 1000000, 0.0001},  // one millionth: not above the floor
        {2, 1000000, 0.0},                        // just above: 0.0002 rounds to 0.00
        {0, 0, 0.0001},    {0, 10, 0.0001},
    };
    // The floor is tested before rounding. 1 of 1000000 is 0.0001 percent, not above the floor, so
    // 0.0001 comes back; 2 of 1000000 is 0.0002, above it, and rounds to 0. A part of 0 also gives
    // the floor, even when the whole is 0.
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(ReportView::PercentOf(c.part, c.whole), c.percent)
            << c.part << " of " << c.whole;
    }
    try {
        // A zero whole raises the error when the part is not zero; 0 of 0 in the table above
        // returns the floor instead. The row builder's empty share cell for a root with nothing
        // used matches this case.
        ReportView::PercentOf(1, 0);
        ADD_FAILURE();
    } catch (const platform::Error& error) {
        EXPECT_EQ(error.Number(), 11u);
        EXPECT_EQ(error.Description(), "Division by zero");
    }
}

TEST(ReportViewTest, AttributeTextDriveTypeNamesAndClusterLabels) {
    struct {
        std::uint16_t word;
        const char* text;
    } const words[] = {
        {0, "Normal"},
        {38, "Hidden System Archive "},
        {48, "Directory Archive "},
        {1, "Read-Only "},
        {8, "Volume "},
        {1024 | 2048, "Alias Compressed "},
        {16 | 1 | 2 | 4 | 8 | 32 | 1024 | 2048,
         "Directory Read-Only Hidden System Volume Archive Alias Compressed "},
        {64 | 128 | 4096, ""},
    };
    // Each known bit that is set adds its name and a space, so the text ends in a space. 38 is 32
    // + 4 + 2, which gives Hidden, System, Archive. Directory, bit 16, comes before the lower
    // bits. Only the word 0 is Normal: a word holding nothing but unnamed bits gives an empty
    // text.
    for (const auto& w : words) {
        EXPECT_EQ(ReportView::AttributeText(w.word), w.text) << w.word;
    }
    const char* types[] = {"Unknown Drive", "Removable Drive", "Fixed Drive",  "Remote Drive",
                           "CD ROM",        "RAM Drive",       "Unknown Drive"};
    // Codes 1 to 5 have names of their own. 0 and 6, just outside them, must fall back to the
    // unknown name.
    for (std::int16_t code = 0; code <= 6; ++code) {
        EXPECT_EQ(ReportView::DriveTypeName(code), types[code]);
    }
    // A negative code takes the same fallback and must not be used as an index.
    EXPECT_EQ(ReportView::DriveTypeName(-1), "Unknown Drive");
    const std::pair<std::int32_t, const char*> labels[] = {
        {512, ".5 KB"},   {2048, "2 KB"},   {4096, "4 KB"}, {8192, "8 KB"},
        {16384, "16 KB"}, {32768, "32 KB"}, {1024, ""},     {0, ""},
    };
    // Sizes without a label, such as 1024 and 0, give an empty text and no error.
    for (const auto& [size, label] : labels) {
        EXPECT_EQ(ReportView::ClusterSizeLabel(size), label);
    }
}

// Adds report rows one at a time through the test access, without a scan, and reads back the
// finished cells. Members are destroyed in reverse order, so the view goes before the type
// provider and the tree it was given.
class ReportRowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected cells spell out dates and decimals in the US style, so the conventions are
        // fixed here and do not depend on the machine.
        platform::SetConventions(platform::UsEnglishConventions());
        view.BuildView();
        view.SetFileSystemFactory(tree.Factory());
        view.SetTypeProvider(types);
        // Comes after the factory and the provider are set. Tests that swap either of them call it
        // again before they add rows.
        quillet::ReportViewTestAccess::NewFileSystem(view);
    }
    std::vector<std::string> Row(std::size_t row) {
        std::vector<std::string> cells;
        for (std::size_t c = 0; c < 15; ++c) {
            cells.emplace_back(view.ReportList().Cell(row, c));
        }
        return cells;
    }
    quillet::testing::FakeTree tree{"/data"};
    std::shared_ptr<quillet::testing::FakeTypeProvider> types =
        std::make_shared<quillet::testing::FakeTypeProvider>();
    ReportView view;
};

TEST_F(ReportRowTest, FileRowCellsAtTwoClusterSizes) {
    quillet::testing::FakeFile file;
    file.name = "b.txt";
    file.size = 513;
    file.facts.created = platform::FromCivil({2020, 1, 2, 3, 4, 5});
    file.facts.accessed = platform::FromCivil({2021, 12, 31, 0, 0, 0});
    file.facts.modified = platform::FromCivil({2022, 6, 7, 13, 14, 15});
    file.facts.attributes = platform::attr::kReadOnly | platform::attr::kHidden;
    tree.AddFile(tree.kRoot, file);
    // Brings the folder to 1048576 bytes, so the 513 bytes of the other file are 0.049 percent of
    // it, shown as 0.05%.
    tree.AddFile(tree.kRoot, "rest", 1024 * 1024 - 513);  // the folder holds 1 MiB

    quillet::ReportItem item;
    item.name = "b.txt";
    item.parentPath = "/data";
    quillet::ReportViewTestAccess::AddReportRow(view, item);
    // At 512-byte clusters 513 bytes take 1024, which leaves 511 lost, or 0.50 KB. The size
    // itself, 0.501 KB, shows as 1 KB. The access time is midnight, so its cell holds the date
    // alone.
    EXPECT_EQ(Row(0), (std::vector<std::string>{"b.txt", "b.txt", "0", "0", "1 KB", "1 KB",
                                                "0.50 KB", "0.05%", "txt type", "/data",
                                                "1/2/2020 3:04:05 AM", "12/31/2021",
                                                "6/7/2022 1:14:15 PM", "Read-Only Hidden ", ""}));
    // The key is the full path followed by the name once more.
    EXPECT_EQ(view.ReportList().Key(0), "/data/b.txt/b.txt");
    EXPECT_EQ(view.ReportList().Icon(0), 5);
    // The share needs the size of the parent folder, and the status names the parent while that is
    // worked out.
    EXPECT_EQ(view.lblStatus(), "Determining the size of /data...");

    view.ClusterSize(4096);
    // The item keeps its key, so it could not be added again while the old row is there. At 4096
    // the same file loses 4096 - 513 = 3583 bytes, or 3.50 KB.
    view.ReportList().ClearRows();
    quillet::ReportViewTestAccess::AddReportRow(view, item);
    EXPECT_EQ(view.ReportList().Cell(0, 5), "4 KB");
    EXPECT_EQ(view.ReportList().Cell(0, 6), "3.50 KB");

    // The same key again adds no row.
    quillet::ReportViewTestAccess::AddReportRow(view, item);
    EXPECT_EQ(view.ReportList().RowCount(), 1u);
}

// A provider whose answers depend on more than the extension ("lib.so.1" is no manual page like
// "ls.1"): the row builder asks once per type key the provider gives, not once per extension.
TEST_F(ReportRowTest, TypesAreAskedOncePerTypeKeyOfTheProvider) {
    class WholeNameTypes final : public platform::TypeProvider {
      public:
        std::string TypeName(std::string_view fileName) override {
            ++calls;
            return std::string(TypeKey(fileName)) + " type";
        }
        int IconIndex(std::string_view, bool isFolder) override { return isFolder ? 1 : 2; }
        // Names containing ".so." share one key whatever their extension; other names use the
        // extension as their key.
        std::string TypeKey(std::string_view fileName) override {
            return fileName.find(".so.") != std::string_view::npos
                       ? std::string("shared")
                       : std::string(platform::ExtensionOf(fileName));
        }
        int calls = 0;
    };
    // Hides the fixture's provider of the same name, so the call count read at the end belongs to
    // this one.
    auto types = std::make_shared<WholeNameTypes>();
    view.SetTypeProvider(types);
    quillet::ReportViewTestAccess::NewFileSystem(view);
    // All four end in ".1". Answers remembered by extension would give the libraries the type of
    // the manual pages, and the alternating order would show it.
    const char* names[] = {"ls.1", "libLLVM-15.so.1", "cat.1", "libz.so.1"};
    for (const char* name : names) {
        tree.AddFile(tree.kRoot, name, 10);
    }
    for (const char* name : names) {
        quillet::ReportItem item;
        item.name = name;
        item.parentPath = "/data";
        quillet::ReportViewTestAccess::AddReportRow(view, item);
    }
    ASSERT_EQ(view.ReportList().RowCount(), 4u);
    EXPECT_EQ(view.ReportList().Cell(0, quillet::kTypeColumn), "1 type");
    EXPECT_EQ(view.ReportList().Cell(1, quillet::kTypeColumn), "shared type");
    EXPECT_EQ(view.ReportList().Cell(2, quillet::kTypeColumn), "1 type");
    EXPECT_EQ(view.ReportList().Cell(3, quillet::kTypeColumn), "shared type");
    // Four rows but two keys, "1" and "shared". One question per row would make 4 calls, one per
    // extension only 1.
    EXPECT_EQ(types->calls, 2);
}

TEST_F(ReportRowTest, FolderRowTakesTheBranchTotalsAndItsTreeSize) {
    const int docs = tree.AddFolder(tree.kRoot, "docs");
    tree.AddFile(docs, "x", 3000);
    tree.AddFile(tree.kRoot, "y", 1000);
    // Sets the branch totals that the row shows as 4 folders, 17 files and 4 KB allocated. The
    // tree has just one file in this folder, so the counts cannot have come from there.
    quillet::ReportViewTestAccess::SetBranch(view, 4, 17, 4096);
    quillet::ReportItem item;
    item.isFolder = true;
    item.name = "docs";
    item.parentPath = "/data";
    item.folder = static_cast<platform::FolderId>(docs);
    quillet::ReportViewTestAccess::AddReportRow(view, item);
    // The size does come from the tree: 3000 bytes show as 3 KB, 4096 - 3000 = 1096 lost bytes as
    // 1.07 KB, and 3000 of the parent's 4000 as 75.00%. The fake folder was given no times, and
    // its cells show a bare midnight.
    EXPECT_EQ(Row(0),
              (std::vector<std::string>{"docs", "docs", "4", "17", "3 KB", "4 KB", "1.07 KB",
                                        "75.00%", "File Folder", "/data", "12:00:00 AM",
                                        "12:00:00 AM", "12:00:00 AM", "Directory ", ""}));
    EXPECT_EQ(view.ReportList().Icon(0), 1);
}

TEST_F(ReportRowTest, ItemsInTheDriveRootShareTheDrivesUsedSpace) {
    quillet::testing::FakeTree rootTree("/");
    rootTree.AddFile(rootTree.kRoot, "x.bin", 6291456);  // 6 MiB of 6000 MiB used
    view.SetFileSystemFactory(rootTree.Factory());
    quillet::ReportViewTestAccess::NewFileSystem(view);
    quillet::ReportItem item;
    item.name = "x.bin";
    item.parentPath = "/";
    quillet::ReportViewTestAccess::AddReportRow(view, item);
    EXPECT_EQ(view.ReportList().Cell(0, 7), "0.10%");
    EXPECT_EQ(view.ReportList().Key(0), "/x.bin/x.bin");
    EXPECT_EQ(view.ReportList().Cell(0, 9), "/");
    // For an item in the root the whole is the used space of the drive, so no folder has to be
    // walked to find its size.
    EXPECT_EQ(rootTree.folderSizeCalls, 0);
    EXPECT_EQ(view.lblStatus(), "");  // no folder size was determined
}

TEST_F(ReportRowTest, FactsThatCannotBeReadLeaveTheirCellsEmpty) {
    const int docs = tree.AddFolder(tree.kRoot, "docs");
    const int locked = tree.AddFolder(docs, "locked");
    tree.Folder(locked).unreadable = true;
    tree.AddFile(tree.kRoot, "a.txt", 10);

    quillet::ReportItem folder;
    folder.isFolder = true;
    folder.name = "docs";
    folder.parentPath = "/data";
    folder.folder = static_cast<platform::FolderId>(docs);
    quillet::ReportViewTestAccess::AddReportRow(view, folder);
    // An unreadable folder below counts as empty: the size is what could be read.
    EXPECT_EQ(view.ReportList().Cell(0, 4), "0 KB");  // size
    EXPECT_EQ(view.ReportList().Cell(0, 5), "0 KB");
    EXPECT_EQ(view.ReportList().Cell(0, 6), "0.00 KB");  // lost
    // 0 of the parent's 10 bytes gives the floor of PercentOf, 0.0001, which two decimals show as
    // 0.00%.
    EXPECT_EQ(view.ReportList().Cell(0, 7), "0.00%");    // share

    quillet::ReportItem gone;
    gone.name = "gone.txt";  // vanished: no size, no times
    gone.parentPath = "/data";
    quillet::ReportViewTestAccess::AddReportRow(view, gone);
    // The row is still added, with what the name and parent alone can tell. Size, allocated, lost,
    // share, times and attributes stay empty, so a file that could not be read is not mistaken for
    // one of 0 KB.
    EXPECT_EQ(Row(1), (std::vector<std::string>{"gone.txt", "gone.txt", "0", "0", "", "", "", "",
                                                "txt type", "/data", "", "", "", "", ""}));

    quillet::ReportItem file;
    file.name = "a.txt";
    file.parentPath = "/data";
    quillet::ReportViewTestAccess::AddReportRow(view, file);
    EXPECT_EQ(view.ReportList().Cell(2, 4), "0 KB");
    // The file holds all 10 bytes of the folder, and the vanished item before it adds nothing to
    // the total.
    EXPECT_EQ(view.ReportList().Cell(2, 7), "100.00%");
}

// Items in the root take their share of what is used, as df counts it: the blocks the file system
// keeps back for root are free, not used.
TEST_F(ReportRowTest, ItemsInTheRootTakeTheirShareOfTheUsedSpaceWithoutReservedBlocks) {
    quillet::testing::FakeTree rootTree("/");
    rootTree.drive.totalSize = 1000;
    rootTree.drive.freeSpace = 100;
    rootTree.drive.reservedSpace = 700;  // used: 200
    rootTree.AddFile(rootTree.kRoot, "a", 50);
    view.SetFileSystemFactory(rootTree.Factory());
    quillet::ReportViewTestAccess::NewFileSystem(view);
    quillet::ReportItem item;
    item.name = "a";
    item.parentPath = "/";
    quillet::ReportViewTestAccess::AddReportRow(view, item);
    // 1000 - 100 - 700 leaves 200 used, and 50 of 200 is 25%. Counting the reserved blocks as used
    // would give 50 of 900, or 5.56%.
    EXPECT_EQ(view.ReportList().Cell(0, 7), "25.00%");
}

TEST_F(ReportRowTest, ShareOfAnEmptyParentStaysEmptyWhenTheItemHasBytes) {
    quillet::testing::FakeTree rootTree("/");
    rootTree.drive.totalSize = 1000;
    rootTree.drive.freeSpace = 1000;  // nothing used
    rootTree.AddFile(rootTree.kRoot, "a", 10);
    rootTree.AddFile(rootTree.kRoot, "b", 0);
    view.SetFileSystemFactory(rootTree.Factory());
    quillet::ReportViewTestAccess::NewFileSystem(view);
    for (const char* name : {"a", "b"}) {
        quillet::ReportItem item;
        item.name = name;
        item.parentPath = "/";
        quillet::ReportViewTestAccess::AddReportRow(view, item);
    }
    // 10 bytes of a whole of 0 have no share, so the cell stays empty while the row itself is
    // kept.
    EXPECT_EQ(view.ReportList().Cell(0, 7), "");
    // 0 of 0 is the floor value and not an error, so this cell is filled.
    EXPECT_EQ(view.ReportList().Cell(1, 7), "0.00%");
}

}  // namespace
