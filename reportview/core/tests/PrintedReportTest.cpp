#include "reportview/core/PrintedReport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/tests/support/TempTree.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/tests/support/RecordingSurface.h"
#include "reportview/core/tests/support/ReportViewTestAccess.h"

namespace {

using quillet::DrawingSurface;
using quillet::FitText;
using quillet::PrintReportHeader;
using quillet::PrintReportPages;
using quillet::PrintWholeReport;
using quillet::ReportTable;
using quillet::ReportView;
using quillet::ReportViewTestAccess;
using quillet::testing::DrawnLine;
using quillet::testing::PrintedText;
using quillet::testing::RecordingSurface;

// The page of the recording surface in landscape (twips).
constexpr double W = RecordingSurface::kLongSide;
constexpr double H = RecordingSurface::kShortSide;
// The margins are a tenth of the page on each side, so the frame runs from L to R and from T to B.
// HB is the bottom of the header box on page 1, and Q is the width of one of the four summary
// columns.
constexpr double L = 0.1 * W;
constexpr double R = 0.9 * W;
constexpr double T = 0.1 * H;
constexpr double B = 0.9 * H;
constexpr double HB = 0.19 * H;
constexpr double Q = W / 4;
// The table font of the recording surface: 6 points, 60 twips per character, lines 120 high.
constexpr double kChar6 = 60;
constexpr double kLine6 = 120;
// A row height is 130 twips: one 120-twip line plus 10. Rows are placed 1.5 of these apart, which
// is 195 twips.
constexpr double rh = kLine6 + 10;

// A fixed time keeps the printed header predictable. The hour 14 also shows the 12-hour form,
// "2:07:09 PM".
const platform::DateTime kPrintedAt = platform::FromCivil({2024, 3, 5, 14, 7, 9});

// GoogleTest constructs this fixture anew for each test, so rows, captions and column widths set
// in one test do not reach the next.
class PrintedReportTest : public ::testing::Test {
  protected:
    // The conventions come first because the expected date and time text is in US English form.
    // BuildView creates the columns; the last test shows that a view without them prints no
    // heading.
    void SetUp() override {
        platform::SetConventions(platform::UsEnglishConventions());
        view.BuildView();
        ReportViewTestAccess::SetCaptions(view, "/data/docs", "Drive: disk (/)", "Folder: docs");
    }

    // Adds a report row with `name` and the given cells (from column 2 on, in order).
    void AddRow(const std::string& name, const std::vector<std::string>& cells = {}) {
        ReportTable& table = view.ReportList();
        const std::size_t row = table.AddRow("", name);
        // The name fills column 0, so cells[c] goes to column c + 1. In {"", "", "", "12 KB"} the
        // size has index 3 and lands in column 4. A list shorter than the table leaves the
        // remaining columns unset.
        for (std::size_t c = 0; c < cells.size(); ++c) {
            table.SetCell(row, c + 1, cells[c]);
        }
    }

    // The rows differ just in their name, so the printed names alone tell which rows came out and
    // in which order.
    void AddRows(int count) {
        for (int i = 0; i < count; ++i) {
            AddRow("row" + std::to_string(i), {"", "", "", "1 KB", "1 KB", "0.50 KB", "1.00%",
                                               "Text", "/data", "", "", "", "Normal"});
        }
    }

    // The order of the rows matters, because the header places them by index and not by label.
    // Drive rows 0 to 3 go down the first summary column and 4 to 6 down the second; folder rows
    // 0, 1 and 5 go down the third and 2 to 4 down the fourth.
    void FillEverythingSummary() {
        const char* drive[][2] = {{"Drive type: ", "Fixed Drive"}, {"File system: ", "ext4"},
                                  {"Serial number: ", "-123"},     {"Cluster size: ", ".5 KB"},
                                  {"Total size: ", "100 KB"},      {"Used space: ", "60 KB"},
                                  {"Free space: ", "40 KB"}};
        for (const auto& row : drive) {
            view.lvReport().SetCell(view.lvReport().AddRow("", row[0]), 1, row[1]);
        }
        const char* folder[][2] = {{"Folder count: ", "3"},      {"File count: ", "9"},
                                   {"Total size: ", "12.00 KB"}, {"Allocated size: ", "13.00 KB"},
                                   {"Lost space: ", "1.00 KB"},  {"% of drive: ", "0.01%"}};
        for (const auto& row : folder) {
            view.lvFolderReport().SetCell(view.lvFolderReport().AddRow("", row[0]), 1, row[1]);
        }
    }

    // Only the shown columns of the report, at their report positions.
    void ShowOnly(std::vector<std::size_t> shown) {
        // A width of 0 hides a column. The 1200 merely makes it visible: printed widths come from
        // the longest text, as when a five-character name gives 5 * 60 + 100 = 400 twips. Columns
        // from kShownReportColumns on keep the width they had.
        ReportTable& table = view.ReportList();
        for (std::size_t c = 0; c < quillet::kShownReportColumns; ++c) {
            bool on = false;
            for (std::size_t s : shown) {
                on = on || s == c;
            }
            table.SetColumnWidth(c, on ? 1200 : 0);
        }
    }

    static std::vector<DrawnLine> LinesOn(const RecordingSurface& printer, int page) {
        std::vector<DrawnLine> result;
        for (const DrawnLine& line : printer.lines) {
            if (line.page == page) {
                result.push_back(line);
            }
        }
        return result;
    }
    // Coordinates are sums of fractions of the page size, so they are compared within 0.01 twip.
    // The end points must come in the order they were drawn, and `box` keeps a rectangle apart
    // from a line with the same corners.
    static bool HasLine(const RecordingSurface& printer, int page, double x1, double y1, double x2,
                        double y2, bool box) {
        for (const DrawnLine& line : printer.lines) {
            if (line.page == page && line.box == box && std::abs(line.x1 - x1) < 0.01 &&
                std::abs(line.y1 - y1) < 0.01 && std::abs(line.x2 - x2) < 0.01 &&
                std::abs(line.y2 - y2) < 0.01) {
                return true;
            }
        }
        return false;
    }

    ReportView view;
};

TEST_F(PrintedReportTest, FitTextRemovesLastCharactersUntilTheTextFits) {
    RecordingSurface printer;
    printer.FontSize(6);  // 60 twips per character
    struct Case {
        const char* text;
        double width;
        const char* expected;
    };
    // The number of characters that fit is the width divided by 60, rounded down: 359 gives 5 and
    // "abcde", 59 gives 0 and an empty text. An empty text must come back empty even for a
    // negative width, where there is nothing left to remove.
    const Case cases[] = {
        {"abcdef", 360, "abcdef"},  // fits exactly
        {"abcdef", 359, "abcde"},
        {"abcdef", 60, "a"},
        {"abcdef", 59, ""},
        {"abcdef", 0, ""},
        {"", 0, ""},
        {"", -5, ""},
        {"Größe", 180, "Grö"},  // characters, not bytes
        {"日本語テキスト", 130, "日本"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitText(printer, c.text, c.width), c.expected) << c.text << " in " << c.width;
    }
}

// Ten characters fit into 600 twips. Dropping one character at a time from the end would take
// 99,990 steps here, so the limit of 40 measurements demands a search that does not walk the whole
// text.
TEST_F(PrintedReportTest, FitTextOfALongTextMeasuresFarFewerTimesThanItHasCharacters) {
    RecordingSurface printer;
    printer.FontSize(6);
    const std::string text(100000, 'x');
    EXPECT_EQ(FitText(printer, text, 600), std::string(10, 'x'));
    EXPECT_LT(printer.measurements, 40);
    // It measures about what fits, not the whole text: a hidden column (width 0) costs nothing.
    EXPECT_LT(printer.measuredCharacters, 100);
    // The counter adds up over calls, so it is cleared before the next call is judged on its own.
    printer.measuredCharacters = 0;
    EXPECT_EQ(FitText(printer, text, 0), "");
    EXPECT_LT(printer.measuredCharacters, 10);
    // A long text that fits comes back whole.
    EXPECT_EQ(FitText(printer, text, 6e6), text);
}

TEST_F(PrintedReportTest, OnePageReportHasHeaderBoxHeadingRulesFrameAndFooter) {
    FillEverythingSummary();
    ShowOnly({quillet::kNameColumn, quillet::kSizeColumn, quillet::kTypeColumn});
    // Index 3 of the cells is the size and index 7 the type, which become columns 4 and 8 of the
    // table.
    AddRow("a.txt", {"", "", "", "12 KB", "", "", "", "Text"});
    AddRow("Music", {"", "", "", "3,456 KB", "", "", "", "File Folder"});
    RecordingSurface printer;
    PrintWholeReport(printer, view, kPrintedAt);

    EXPECT_EQ(printer.Page(), 1);
    EXPECT_EQ(printer.endDocs, 1);
    EXPECT_EQ(printer.Orientation(), DrawingSurface::kLandscape);
    // Title and time, 20 point italic then 12 point upright, at L from the top of the page.
    const PrintedText* title = printer.Find("Scan Analysis Report - /data/docs");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->x, L);
    EXPECT_EQ(title->y, 0);
    EXPECT_EQ(title->size, 20);
    EXPECT_TRUE(title->italic);
    const PrintedText* time = printer.Find("Scan performed: 3/5/2024 2:07:09 PM");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->x, L);
    EXPECT_EQ(time->y, 400);  // one 20 point line below the title
    EXPECT_EQ(time->size, 12);
    EXPECT_FALSE(time->italic);
    // Captions.
    const PrintedText* drive = printer.Find("Drive: disk (/)");
    ASSERT_NE(drive, nullptr);
    EXPECT_EQ(drive->x, L + 60);
    EXPECT_EQ(drive->y, T + 60);
    EXPECT_EQ(drive->size, 10);
    const PrintedText* folder = printer.Find("Folder: docs");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->x, W / 2);
    EXPECT_EQ(folder->y, T + 60);
    // Header box, heading at HB + 60, rule under the heading, page frame.
    EXPECT_TRUE(HasLine(printer, 1, L, T, R, HB, true));
    const PrintedText* name = printer.Find("Name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->x, L + 60);
    EXPECT_EQ(name->y, HB + 60);
    EXPECT_EQ(name->size, 6);
    EXPECT_FALSE(name->italic);
    // The rule lies half a row height, 65 twips, below the bottom of the heading text. The first
    // row begins another 65 twips further down.
    EXPECT_TRUE(
        HasLine(printer, 1, L, HB + 60 + kLine6 + rh / 2, R, HB + 60 + kLine6 + rh / 2, false));
    EXPECT_TRUE(HasLine(printer, 1, L, T, R, B, true));
    // Rows below the rule, 1.5 row heights apart.
    const PrintedText* first = printer.Find("a.txt");
    const PrintedText* second = printer.Find("Music");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->y, HB + 60 + kLine6 + rh);
    EXPECT_EQ(second->y - first->y, 1.5 * rh);
    // Column rules start at HB: Name is "Music" wide (5 characters) + 100, Size "3,456 KB" + 100;
    // Type is the last shown column but not the last two columns of the table, so it has one too.
    const double nameWidth = 5 * kChar6 + 100;
    // The widest text decides the width: "3,456 KB" has 8 characters, so 8 * 60 + 100 = 580 twips,
    // and "File Folder" has 11, so 760.
    const double sizeWidth = 8 * kChar6 + 100;
    const double typeWidth = 11 * kChar6 + 100;
    // Text of the first column starts at L + 60 but rules are counted from L + 30, so a rule
    // stands 30 twips left of where the next column begins.
    EXPECT_TRUE(HasLine(printer, 1, L + 30 + nameWidth, HB, L + 30 + nameWidth, B, false));
    EXPECT_TRUE(HasLine(printer, 1, L + 30 + nameWidth + sizeWidth, HB,
                        L + 30 + nameWidth + sizeWidth, B, false));
    EXPECT_TRUE(HasLine(printer, 1, L + 30 + nameWidth + sizeWidth + typeWidth, HB,
                        L + 30 + nameWidth + sizeWidth + typeWidth, B, false));
    EXPECT_EQ(LinesOn(printer, 1).size(), 6u);  // box, rule, frame, three column rules
    // Footer.
    const PrintedText* footer =
        printer.Find("Page 1 | Analysis brought to you by Dunmere Analyst.");
    ASSERT_NE(footer, nullptr);
    EXPECT_EQ(footer->x, L);
    EXPECT_EQ(footer->y, B + 500);
    EXPECT_EQ(footer->size, 8);
    EXPECT_TRUE(footer->italic);
}

TEST_F(PrintedReportTest, SummaryBlockPlacesLabelAndValueOfEachRowInItsCell) {
    FillEverythingSummary();
    RecordingSurface printer;
    PrintReportHeader(printer, view, kPrintedAt);
    // 10 point captions at T + 60, then 8 point lines (160 twips) of label + value.
    const double line1 = T + 60 + 200;
    struct Expected {
        const char* label;
        const char* value;
        double x;
        double y;
    };
    const Expected cells[] = {
        {"Drive type: ", "Fixed Drive", L + 60, line1},
        {"Total size: ", "100 KB", Q, line1},
        {"Folder count: ", "3", 2 * Q, line1},
        {"Total size: ", "12.00 KB", 3 * Q, line1},
        {"File system: ", "ext4", L + 60, line1 + 160},
        {"Used space: ", "60 KB", Q, line1 + 160},
        {"File count: ", "9", 2 * Q, line1 + 160},
        {"Allocated size: ", "13.00 KB", 3 * Q, line1 + 160},
        {"Serial number: ", "-123", L + 60, line1 + 320},
        {"Free space: ", "40 KB", Q, line1 + 320},
        {"% of drive: ", "0.01%", 2 * Q, line1 + 320},
        {"Lost space: ", "1.00 KB", 3 * Q, line1 + 320},
        {"Cluster size: ", ".5 KB", L + 60, line1 + 480},
    };
    // The texts are kept in printing order, which lets the loop below expect a value directly
    // after its label.
    const std::vector<PrintedText> texts = printer.TextsOn(1);
    for (const Expected& cell : cells) {
        bool found = false;
        for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
            // The label alone is not enough to identify a cell, because "Total size: " occurs in
            // both the drive and the folder table. The position tells them apart.
            if (texts[i].text == cell.label && texts[i].x == cell.x && texts[i].y == cell.y) {
                found = true;
                EXPECT_EQ(texts[i].size, 8);
                EXPECT_EQ(texts[i + 1].text, cell.value);
                // The value follows its label without a gap of its own, since the label ends in a
                // space. At 8 points a character is 80 twips wide, so after the 12 characters of
                // "Drive type: " the value starts 960 twips further right.
                EXPECT_EQ(texts[i + 1].x, cell.x + 80.0 * std::string(cell.label).size());
                EXPECT_EQ(texts[i + 1].y, cell.y);
            }
        }
        EXPECT_TRUE(found) << cell.label << " at " << cell.x << ", " << cell.y;
    }
    // Title, time, two captions, 13 labels and 13 values.
    EXPECT_EQ(texts.size(), 4u + 26u);
    EXPECT_TRUE(HasLine(printer, 1, L, T, R, HB, true));
}

// Where each text printed on page 1 ends (the recording surface's characters are 10 twips a point).
double RightEnd(const PrintedText& text) {
    std::size_t characters = 0;
    for (const char c : text.text) {
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return text.x + static_cast<double>(characters) * text.size * 10;
}

TEST_F(PrintedReportTest, NoHeaderTextRunsPastTheFramesRightLine) {
    // A loaded report's labels with large values, a long folder path and long captions.
    const std::string path = "/data/" + std::string(150, 'p');
    ReportViewTestAccess::SetCaptions(view, path, "Drive: " + std::string(100, 'd'),
                                      "Folder: " + std::string(100, 'f'));
    const char* drive[][2] = {
        {"Drive type: ", "Fixed Drive"},      {"File system: ", "ext4"},
        {"Serial number: ", "-1234567890"},   {"Cluster size: ", "4 KB"},
        {"Total size: ", "1,953,514,584 KB"}, {"Used space: ", "1,234,567,890 KB"},
        {"Free space: ", "718,946,694 KB"}};
    for (const auto& row : drive) {
        view.lvReport().SetCell(view.lvReport().AddRow("", row[0]), 1, row[1]);
    }
    const char* folder[][2] = {
        {"Folder count: ", "18,346"},         {"File count: ", "151,207"},
        {"Total size: ", "10,382,714.19 KB"}, {"Allocated space: ", "10,515,104.00 KB"},
        {"Lost space: ", "132,389.81 KB"},    {"% of drive: ", "0.54%"}};
    for (const auto& row : folder) {
        view.lvFolderReport().SetCell(view.lvFolderReport().AddRow("", row[0]), 1, row[1]);
    }
    RecordingSurface printer;
    PrintReportHeader(printer, view, kPrintedAt);
    const std::vector<PrintedText> texts = printer.TextsOn(1);
    ASSERT_EQ(texts.size(), 4u + 26u);
    for (const PrintedText& text : texts) {
        EXPECT_LE(RightEnd(text), R) << text.text << " at " << text.size << " points";
    }
    // The summary block is printed smaller as a whole, each value whole beside its label.
    const PrintedText* label = printer.Find("Allocated space: ");
    ASSERT_NE(label, nullptr);
    EXPECT_LT(label->size, 8);
    EXPECT_GE(label->size, 4);
    EXPECT_NE(printer.Find("10,515,104.00 KB"), nullptr);
    EXPECT_EQ(printer.Find("Drive type: ")->size, label->size);
    EXPECT_LE(RightEnd(*printer.Find("10,515,104.00 KB")), R - 60);
    // The title and captions smaller, cut only when the smallest size is still too wide.
    EXPECT_LT(texts[0].size, 20);
    EXPECT_EQ(texts[0].y, 0);
    EXPECT_EQ(texts[1].text, "Scan performed: 3/5/2024 2:07:09 PM");
    EXPECT_EQ(texts[1].y, 400) << "one 20 point line below the title, as at its own size";
    EXPECT_TRUE(HasLine(printer, 1, L, T, R, HB, true));
}

// The time line tells when the report's scan ran, or, for a loaded report (whose file keeps no
// time of its scan), when it was loaded and that it was a load.
TEST_F(PrintedReportTest, TimeLineIsTheScansTimeOrTheLoadsAndSaysWhich) {
    dunmere::testing::TempTree tree("printed-report");
    tree.File("folder/a.txt", 2000);
    ReportView scanned;
    scanned.BuildView();
    EXPECT_EQ(quillet::ReportTimeText(scanned, kPrintedAt), "Scan performed: 3/5/2024 2:07:09 PM")
        << "no report: the time of printing";
    const platform::DateTime before = platform::Now();
    scanned.ExecuteScan(tree.Root());
    const platform::DateTime after = platform::Now();
    ASSERT_EQ(scanned.Origin(), ReportView::ReportOrigin::Scanned);
    EXPECT_GE(scanned.OriginTime(), before);
    EXPECT_LE(scanned.OriginTime(), after);
    EXPECT_EQ(quillet::ReportTimeText(scanned, kPrintedAt),
              "Scan performed: " + platform::FormatGeneralDate(scanned.OriginTime()));

    const std::string file = tree.Root() + "/report.xml";
    scanned.SaveGridToFile(file);
    ReportView loaded;
    loaded.BuildView();
    loaded.LoadFileToGrid(file);
    ASSERT_EQ(loaded.Origin(), ReportView::ReportOrigin::Loaded);
    EXPECT_GE(loaded.OriginTime(), after);
    RecordingSurface printer;
    PrintReportHeader(printer, loaded, kPrintedAt);
    EXPECT_NE(printer.Find("Report loaded: " + platform::FormatGeneralDate(loaded.OriginTime())),
              nullptr);

    loaded.Clear();
    EXPECT_EQ(loaded.Origin(), ReportView::ReportOrigin::None);
    EXPECT_EQ(quillet::ReportTimeText(loaded, kPrintedAt), "Scan performed: 3/5/2024 2:07:09 PM");
}

TEST_F(PrintedReportTest, SummaryBlockPrintsTheRowsThatExistAndNothingWhereNone) {
    RecordingSurface empty;
    PrintReportHeader(empty, view, kPrintedAt);
    EXPECT_EQ(empty.TextsOn(1).size(), 4u);  // title, time, captions
    // The header box is drawn even when both summary tables are empty.
    EXPECT_EQ(empty.lines.size(), 1u);

    // A filtered search's folder table has five rows: its sixth place stays empty.
    const char* folder[][2] = {{"File count: ", "2"},
                               {"Size in folder: ", "4.00 KB"},
                               {"Allocated size: ", "5.00 KB"},
                               {"Lost space: ", "1.00 KB"},
                               {"% of drive: ", "0.00%"}};
    for (const auto& row : folder) {
        view.lvFolderReport().SetCell(view.lvFolderReport().AddRow("", row[0]), 1, row[1]);
    }
    RecordingSurface printer;
    PrintReportHeader(printer, view, kPrintedAt);
    const double line1 = T + 60 + 200;
    // With five rows the index still decides the place: rows 0 and 1 go to the third summary
    // column, rows 2 to 4 to the fourth. "% of drive: " is now row 4, so it moves to the fourth
    // column, and the third line of the third column stays blank.
    const struct {
        const char* label;
        double x;
        double y;
    } expected[] = {{"File count: ", 2 * Q, line1},
                    {"Allocated size: ", 3 * Q, line1},
                    {"Size in folder: ", 2 * Q, line1 + 160},
                    {"Lost space: ", 3 * Q, line1 + 160},
                    {"% of drive: ", 3 * Q, line1 + 320}};
    for (const auto& cell : expected) {
        const PrintedText* text = printer.Find(cell.label);
        ASSERT_NE(text, nullptr) << cell.label;
        EXPECT_EQ(text->x, cell.x) << cell.label;
        EXPECT_EQ(text->y, cell.y) << cell.label;
    }
    EXPECT_EQ(printer.TextsOn(1).size(), 4u + 10u);
}

TEST_F(PrintedReportTest, ColumnsAreAlignedAndHiddenOnesTakeNoRoomAndGetNoRule) {
    ShowOnly({quillet::kNameColumn, quillet::kFilesColumn, quillet::kTypeColumn});
    // The sort-key column holds a text: it must never print.
    AddRow("notes.txt", {"", "", "7", "", "", "", "", "Text", "", "", "", "", "", "SORTKEY"});
    // "HIDDEN" goes to column 1, which is not shown, so neither the cell nor its heading may
    // appear. "12345" is as long as the heading "Files", so both give the same width.
    AddRow("b", {"HIDDEN", "", "12345", "", "", "", "", "Document"});
    RecordingSurface printer;
    PrintReportHeader(printer, view, kPrintedAt);
    PrintReportPages(printer, view);

    EXPECT_EQ(printer.Find("SORTKEY"), nullptr);
    EXPECT_EQ(printer.Find("HIDDEN"), nullptr);
    EXPECT_EQ(printer.Find("Alt Name"), nullptr);
    const double nameWidth = 9 * kChar6 + 100;   // "notes.txt"
    const double filesWidth = 5 * kChar6 + 100;  // "Files" and "12345"
    const double typeWidth = 8 * kChar6 + 100;   // "Document"
    const double filesLeft = L + 60 + nameWidth;
    const double typeLeft = filesLeft + filesWidth;
    // Right-aligned cells and titles end 60 twips before the column's right edge.
    for (const char* text : {"Files", "7", "12345"}) {
        const PrintedText* printed = printer.Find(text);
        ASSERT_NE(printed, nullptr) << text;
        // The column is 400 twips wide, so "7" starts 280 twips and "12345" 40 twips from its left
        // edge, and both end at 340.
        EXPECT_EQ(printed->x + kChar6 * std::string(text).size(), filesLeft + filesWidth - 60)
            << text;
    }
    // Left-aligned ones start at the column's left edge.
    for (const char* text : {"Type", "Text", "Document"}) {
        const PrintedText* printed = printer.Find(text);
        ASSERT_NE(printed, nullptr) << text;
        EXPECT_EQ(printed->x, typeLeft) << text;
    }
    // One rule per shown column, none for hidden ones.
    std::vector<double> rules;
    for (const DrawnLine& line : printer.lines) {
        // Equal x values pick out vertical lines; this leaves out the horizontal rule under the
        // heading. The result keeps drawing order, so the comparison also checks that rules are
        // drawn from left to right.
        if (!line.box && line.x1 == line.x2) {
            rules.push_back(line.x1);
        }
    }
    EXPECT_EQ(rules, (std::vector<double>{L + 30 + nameWidth, L + 30 + nameWidth + filesWidth,
                                          L + 30 + nameWidth + filesWidth + typeWidth}));
}

TEST_F(PrintedReportTest, RowsBreakOverPagesInTheTablesPresentOrderWithAFooterOnEach) {
    ShowOnly({quillet::kNameColumn, quillet::kSizeColumn});
    AddRows(120);
    // Put the rows in another order, as a column click would.
    std::vector<std::uint32_t> order;
    // A full reversal is its own inverse, so the expected order is the same whether an entry names
    // the old or the new place of a row.
    for (std::uint32_t i = 0; i < 120; ++i) {
        order.push_back(119 - i);
    }
    view.ReportList().Reorder(order);

    RecordingSurface printer;
    PrintWholeReport(printer, view, kPrintedAt);

    // Rows fit while their position + 1.5 rh stays within B.
    auto rowsFrom = [](double firstRow) {
        // Repeats the page-break condition independently of the printing code: a row counts when a
        // full step of 195 twips below its top still ends at or above B.
        int rows = 0;
        for (double y = firstRow; y + 1.5 * rh <= B; y += 1.5 * rh) {
            ++rows;
        }
        return rows;
    };
    const int page1 = rowsFrom(HB + 60 + kLine6 + rh);
    const int later = rowsFrom(T + 60 + kLine6 + rh);
    // The rows left after page 1 are divided by the later page size and rounded up. If page 1 held
    // 40 rows and later pages 45, the 80 left would give 2 + 79 / 45 = 3 pages; 91 left would give
    // 2 + 90 / 45 = 4.
    const int pages = 120 <= page1 ? 1 : 2 + (120 - page1 - 1) / later;
    ASSERT_EQ(pages, 3);  // the case is meant to span three pages
    EXPECT_EQ(printer.Page(), pages);
    EXPECT_EQ(printer.endDocs, 1);
    EXPECT_EQ(printer.orientations, (std::vector<int>{2, 2, 2}));

    std::vector<std::string> printedNames;
    // Pages count from 1, so the vector has one extra entry and index 0 stays unused.
    std::vector<int> rowsPerPage(pages + 1, 0);
    for (const PrintedText& text : printer.texts) {
        // Searching backwards from position 0 can match just at the start, which makes this a test
        // for the prefix "row".
        if (text.text.rfind("row", 0) == 0) {
            printedNames.push_back(text.text);
            ++rowsPerPage[text.page];
            EXPECT_LE(text.y + 1.5 * rh, B);
        }
    }
    std::vector<std::string> expectedNames;
    for (int i = 119; i >= 0; --i) {
        expectedNames.push_back("row" + std::to_string(i));
    }
    EXPECT_EQ(printedNames, expectedNames);
    EXPECT_EQ(rowsPerPage[1], page1);
    // Page 2 must be full because a third page follows. Page 3 holds the remainder, which the
    // comparison of all names already covers.
    EXPECT_EQ(rowsPerPage[2], later);

    // One width serves all pages. The three-digit names come first in the reversed order, yet the
    // rule must stand at the same x on later pages, so the width has to come from the whole table
    // and not from the rows of one page.
    const double nameWidth = 6 * kChar6 + 100;  // "row119"
    for (int page = 1; page <= pages; ++page) {
        // The heading and the column rules start below the header box on page 1 and at the top
        // margin on later pages, which have no such box.
        const double top = page == 1 ? HB : T;
        const PrintedText* footer = printer.Find(quillet::PageFooterText(page), page);
        ASSERT_NE(footer, nullptr) << page;
        EXPECT_EQ(footer->x, L);
        EXPECT_EQ(footer->y, B + 500);
        const PrintedText* heading = printer.Find("Name", page);
        ASSERT_NE(heading, nullptr);
        EXPECT_EQ(heading->y, top + 60);
        EXPECT_TRUE(HasLine(printer, page, L, T, R, B, true)) << page;
        EXPECT_TRUE(HasLine(printer, page, L + 30 + nameWidth, top, L + 30 + nameWidth, B, false))
            << page;
        // Page 1 alone has the header box.
        EXPECT_EQ(HasLine(printer, page, L, T, R, HB, true), page == 1);
    }
    // The loop takes its footer text from PageFooterText itself, so this literal pins the actual
    // wording and page number.
    EXPECT_EQ(printer.Find("Page 2 | Analysis brought to you by Dunmere Analyst.")->page, 2);
}

TEST_F(PrintedReportTest, LastPageRulesOfColumnsPastTheRightMarginStandAtTheMargin) {
    ShowOnly({quillet::kNameColumn, quillet::kTypeColumn, quillet::kParentColumn,
              quillet::kModifiedColumn, quillet::kAttributesColumn});
    const std::string longParent(200, 'p');  // far wider than the page
    AddRow("a", {"", "", "", "", "", "", "", "Text", longParent, "", "", "1/2/2024", "Normal"});
    RecordingSurface printer;
    PrintWholeReport(printer, view, kPrintedAt);

    const double nameWidth = 4 * kChar6 + 100;      // "Name"
    const double typeWidth = 4 * kChar6 + 100;      // "Type", "Text"
    const double modifiedWidth = 8 * kChar6 + 100;  // "Modified", "1/2/2024"
    std::vector<DrawnLine> rules;
    for (const DrawnLine& line : printer.lines) {
        if (!line.box && line.x1 == line.x2) {
            rules.push_back(line);
        }
    }
    // Five columns are shown but four rules are expected. They are indexed in drawing order, not
    // by x: the rule of Parent stands at R, to the right of the Modified rule drawn after it.
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[0].x1, L + 30 + nameWidth);
    EXPECT_EQ(rules[0].y1, HB);
    EXPECT_EQ(rules[1].x1, L + 30 + nameWidth + typeWidth);
    EXPECT_EQ(rules[1].y1, HB);
    // Parent would end past R: its rule stands at R, from T, and x stays where it was.
    EXPECT_EQ(rules[2].x1, R);
    EXPECT_EQ(rules[2].y1, T);
    // Attributes, the last shown column before the sort-key column, never gets a rule.
    EXPECT_EQ(rules[3].x1, L + 30 + nameWidth + typeWidth + modifiedWidth);
    // The Modified rule stands at L + 30 + 340 + 340 + 580, as if Parent took no room, because a
    // column that would pass R does not advance the running x. It starts at HB again, unlike the
    // rule before it.
    EXPECT_EQ(rules[3].y1, HB);
    // Text is neither clipped nor scaled: the long cell prints whole.
    EXPECT_NE(printer.Find(longParent), nullptr);
}

TEST_F(PrintedReportTest, HiddenFirstColumnPrintsEmptyRowTexts) {
    ShowOnly({quillet::kSizeColumn});
    AddRow("secret-name", {"", "", "", "5 KB"});
    RecordingSurface printer;
    PrintWholeReport(printer, view, kPrintedAt);
    EXPECT_EQ(printer.Find("secret-name"), nullptr);
    EXPECT_EQ(printer.Find("Name"), nullptr);
    // "Size" and "5 KB" both have 4 characters, so the column is 340 twips wide. Right-aligned
    // text ends 60 before its right edge, which puts the start of "5 KB" at L + 100.
    const PrintedText* size = printer.Find("5 KB");
    ASSERT_NE(size, nullptr);
    // Size is the first shown column, starting at L + 60.
    EXPECT_EQ(size->x + 4 * kChar6, L + 60 + 4 * kChar6 + 100 - 60);
}

TEST_F(PrintedReportTest, EmptyReportPrintsOnePageWithHeadingAndFooter) {
    RecordingSurface printer;
    PrintWholeReport(printer, view, kPrintedAt);
    EXPECT_EQ(printer.Page(), 1);
    EXPECT_EQ(printer.endDocs, 1);
    // With no rows, the heading texts alone are there to give the columns their widths, and the
    // page is still completed with its footer.
    EXPECT_NE(printer.Find("Name"), nullptr);
    EXPECT_NE(printer.Find(quillet::PageFooterText(1)), nullptr);

    // A control whose columns were never built prints no heading and still ends the document.
    ReportView bare;
    RecordingSurface other;
    // BuildView was not called on this view, so there are no columns to loop over. Printing must
    // still reach the footer and end the document exactly once.
    PrintWholeReport(other, bare, kPrintedAt);
    EXPECT_EQ(other.endDocs, 1);
    EXPECT_NE(other.Find(quillet::PageFooterText(1)), nullptr);
}

}  // namespace
