// The printed report: header, ruled table pages and footers over a DrawingSurface.
#include "reportview/core/PrintedReport.h"

#include <algorithm>
#include <array>
#include <optional>

namespace quillet {

namespace {

constexpr double kTableFontSize = 6;
constexpr double kFooterFontSize = 8;
constexpr double kSummaryFontSize = 8;
constexpr double kSmallestSummaryFontSize = 4;

// A column the table shows: the host hides columns by a width of 0; our tables mark the list's
// own default width with kDefaultWidth, which is shown.
bool IsShown(const ReportColumn& column) {
    return column.width > 0 || column.width == kDefaultWidth;
}

// Byte length of the UTF-8 prefix made of the first `count` code points of `text`.
std::size_t CodePointStart(std::string_view text, std::size_t count) {
    std::size_t position = 0;
    while (count > 0 && position < text.size()) {
        ++position;
        while (position < text.size() &&
               (static_cast<unsigned char>(text[position]) & 0xC0) == 0x80) {
            ++position;
        }
        --count;
    }
    return position;
}

std::size_t CodePointCount(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return count;
}

// Label and value of row `row` (from 1) of a two-column table, when the table has that row.
std::optional<std::pair<std::string_view, std::string_view>> SummaryCell(const ReportTable& table,
                                                                         std::size_t row) {
    if (row < 1 || row > table.RowCount() || table.ColumnCount() < 2) {
        return std::nullopt;
    }
    return std::make_pair(table.Cell(row - 1, 0), table.Cell(row - 1, 1));
}

// Step 3 of the pages: the table heading at `y`, ended by a line end.
void PrintHeading(DrawingSurface& printer, const ReportTable& table,
                  const std::vector<float>& widths, const PageGeometry& g, double y) {
    double x = g.L + 60;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        if (widths[c] <= 0) {
            continue;
        }
        const std::string title = FitText(printer, table.Column(c).title, widths[c]);
        if (table.Column(c).alignment == Alignment::Left) {
            printer.CurrentX(x);
        } else {
            printer.CurrentX(x + widths[c] - printer.TextWidth(title) - 60);
        }
        printer.CurrentY(y);
        printer.Print(title, false);
        x += widths[c];
    }
    printer.Print("", true);
}

// Step 4: the rule under the heading and the page frame. Returns the row height; `y` becomes the
// position of the first row.
double RuleUnderHeading(DrawingSurface& printer, const PageGeometry& g, double& y) {
    const double rh = printer.TextHeight("X") + 10;
    y = printer.CurrentY() + rh / 2;
    printer.Line(g.L, y, g.R, y);
    y += rh / 2;
    printer.Line(g.L, g.T, g.R, g.B, true);
    return rh;
}

// The rules between the shown columns of a page that is followed by another (they stand where
// the columns end, also beyond R).
void ColumnRules(DrawingSurface& printer, const std::vector<float>& widths, const PageGeometry& g,
                 double top) {
    double x = g.L + 30;
    for (std::size_t c = 0; c + 2 < widths.size(); ++c) {
        if (widths[c] > 0) {
            x += widths[c];
            printer.Line(x, top, x, g.B);
        }
    }
}

// The rules of the last page: a column that would end past R gets its rule at R instead.
void LastPageColumnRules(DrawingSurface& printer, const std::vector<float>& widths,
                         const PageGeometry& g, double top) {
    double x = g.L + 30;
    for (std::size_t c = 0; c + 2 < widths.size(); ++c) {
        if (widths[c] <= 0) {
            continue;
        }
        if (x + widths[c] > g.R) {
            printer.Line(g.R, g.T, g.R, g.B);
        } else {
            x += widths[c];
            printer.Line(x, top, x, g.B);
        }
    }
}

void PrintFooter(DrawingSurface& printer, const PageGeometry& g) {
    printer.CurrentX(g.L);
    printer.CurrentY(g.B + 500);
    printer.FontSize(kFooterFontSize);
    printer.FontItalic(true);
    printer.Print(PageFooterText(printer.Page()), true);
}

// The largest size from `size` down to `smallest`, in half points, at which every one of `texts`
// is at most its width; `smallest` when none is. Leaves the printer at that size.
double SizeToFit(DrawingSurface& printer, const std::vector<std::pair<std::string, double>>& texts,
                 double size, double smallest) {
    for (; size > smallest; size -= 0.5) {
        printer.FontSize(size);
        bool fits = true;
        for (const auto& [text, width] : texts) {
            fits = fits && printer.TextWidth(text) <= width;
        }
        if (fits) {
            return size;
        }
    }
    printer.FontSize(smallest);
    return smallest;
}

// `text` at the size of `size` down to `smallest` that fits `width`, and cut to `width` when
// even the smallest does not.
void PrintFitted(DrawingSurface& printer, const std::string& text, double width, double size,
                 double smallest, bool endLine) {
    SizeToFit(printer, {{text, width}}, size, smallest);
    printer.Print(FitText(printer, text, width), endLine);
}

void TableFont(DrawingSurface& printer) {
    printer.FontSize(kTableFontSize);
    printer.FontItalic(false);
}

}  // namespace

PageGeometry ComputePageGeometry(const DrawingSurface& printer) {
    PageGeometry g;
    g.W = printer.ScaleWidth();
    g.H = printer.ScaleHeight();
    g.L = 0.1 * g.W;
    g.R = 0.9 * g.W;
    g.T = 0.1 * g.H;
    g.B = 0.9 * g.H;
    g.HB = 0.19 * g.H;
    g.Q = g.W / 4;
    return g;
}

std::string FitText(const DrawingSurface& printer, std::string_view text, double width) {
    // Removing last characters until the text fits gives the longest prefix that fits, since a
    // prefix is never wider than a longer one. A short text is measured whole first: it usually
    // fits. Otherwise the prefix lengths 1, 2, 4, ... are tried until one is too wide, then the
    // last step is halved: a long text in a narrow column (a hidden first column gets width 0)
    // costs measurements of about the length that fits, not one per character of the text.
    constexpr std::size_t kShortText = 256;
    const std::size_t characters = CodePointCount(text);
    auto prefix = [&text](std::size_t count) {
        return text.substr(0, CodePointStart(text, count));
    };
    if (text.size() <= kShortText && printer.TextWidth(text) <= width) {
        return std::string(text);
    }
    std::size_t fits = 0;                  // prefixes of this many characters fit
    std::size_t tooWide = characters + 1;  // ... and of this many do not
    for (std::size_t step = 1; step <= characters; step *= 2) {
        if (printer.TextWidth(prefix(step)) <= width) {
            fits = step;
        } else {
            tooWide = step;
            break;
        }
    }
    if (tooWide > characters) {
        // Every power of two fitted: the whole text may fit too.
        if (printer.TextWidth(text) <= width) {
            return std::string(text);
        }
        tooWide = characters;
    }
    while (tooWide - fits > 1) {
        const std::size_t middle = fits + (tooWide - fits) / 2;
        if (printer.TextWidth(prefix(middle)) <= width) {
            fits = middle;
        } else {
            tooWide = middle;
        }
    }
    return std::string(prefix(fits));
}

std::vector<float> PrintColumnWidths(const DrawingSurface& printer, const ReportTable& table) {
    std::vector<float> widths(table.ColumnCount(), 0.0F);
    for (std::size_t c = 0; c < table.ColumnCount(); ++c) {
        const ReportColumn& column = table.Column(c);
        if (!IsShown(column)) {
            continue;
        }
        double widest = printer.TextWidth(column.title);
        std::string_view previous;
        bool measured = false;
        for (std::size_t row = 0; row < table.RowCount(); ++row) {
            const std::string_view cell = table.Cell(row, c);
            // A cell equal to the one above shares its bytes in the table: same text, same width.
            if (measured && cell.data() == previous.data() && cell.size() == previous.size()) {
                continue;
            }
            widest = std::max(widest, printer.TextWidth(cell));
            previous = cell;
            measured = true;
        }
        widths[c] = static_cast<float>(widest + 100);
    }
    return widths;
}

std::string ReportTimeText(const ReportView& view, platform::DateTime printedAt) {
    switch (view.Origin()) {
        case ReportView::ReportOrigin::Scanned:
            return "Scan performed: " + platform::FormatGeneralDate(view.OriginTime());
        case ReportView::ReportOrigin::Loaded:
            // A report file keeps no time of its scan: the time it was loaded, called so.
            return "Report loaded: " + platform::FormatGeneralDate(view.OriginTime());
        case ReportView::ReportOrigin::None:
            break;
    }
    return "Scan performed: " + platform::FormatGeneralDate(printedAt);
}

std::string PageFooterText(int page) {
    return "Page " + std::to_string(page) + " | Analysis brought to you by Dunmere Analyst.";
}

void PrintReportHeader(DrawingSurface& printer, const ReportView& view,
                       platform::DateTime printedAt) {
    printer.Orientation(DrawingSurface::kLandscape);
    const PageGeometry g = ComputePageGeometry(printer);

    // Every text stays inside the frame's width: a long path or a large number is printed
    // smaller (and cut only when even the smallest size is too wide).
    printer.CurrentX(g.L);
    printer.CurrentY(0);
    printer.FontItalic(true);
    PrintFitted(printer, "Scan Analysis Report - " + view.CurrentPath(), g.R - g.L, 20, 10, true);
    // Line height of the title's described size, whatever size it was printed at.
    printer.FontSize(20);
    printer.CurrentY(printer.TextHeight("X"));

    printer.CurrentX(g.L);
    printer.FontSize(12);
    printer.FontItalic(false);
    printer.Print(ReportTimeText(view, printedAt), true);

    printer.CurrentX(g.L + 60);
    printer.CurrentY(g.T + 60);
    PrintFitted(printer, view.lblDrive(), g.W / 2 - (g.L + 60) - 60, 10, 6, false);
    printer.CurrentX(g.W / 2);
    printer.CurrentY(g.T + 60);
    PrintFitted(printer, view.lblFolder(), g.R - 60 - g.W / 2, 10, 6, false);
    printer.FontSize(10);
    printer.CurrentY(g.T + 60);
    printer.Print("", true);

    // The summary block: which row of which table stands in each cell of its lines.
    struct Cell {
        bool drive;
        std::size_t row;
    };
    using Line = std::array<Cell, 4>;
    static constexpr std::array<Line, 3> kLines = {{
        {{{true, 1}, {true, 5}, {false, 1}, {false, 3}}},
        {{{true, 2}, {true, 6}, {false, 2}, {false, 4}}},
        {{{true, 3}, {true, 7}, {false, 6}, {false, 5}}},
    }};
    const std::array<double, 4> columnX = {g.L + 60, g.Q, 2 * g.Q, 3 * g.Q};
    // Each cell ends 60 twips before the next cell, the last one 60 before the frame's right
    // line; the block takes the largest size up to the described one at which all cells fit.
    const std::array<double, 4> columnWidth = {g.Q - columnX[0] - 60, g.Q - 60, g.Q - 60,
                                               g.R - 60 - columnX[3]};
    auto entryOf = [&](const Cell& cell) {
        return SummaryCell(cell.drive ? view.lvReport() : view.lvFolderReport(), cell.row);
    };
    std::vector<std::pair<std::string, double>> cells;
    for (const Line& line : kLines) {
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (const auto entry = entryOf(line[i])) {
                cells.emplace_back(std::string(entry->first) + std::string(entry->second),
                                   columnWidth[i]);
            }
        }
    }
    if (const auto entry = entryOf({true, 4})) {
        cells.emplace_back(std::string(entry->first) + std::string(entry->second), columnWidth[0]);
    }
    SizeToFit(printer, cells, kSummaryFontSize, kSmallestSummaryFontSize);
    auto printCell = [&](const Cell& cell, std::size_t column, double y) {
        const auto entry = entryOf(cell);
        if (!entry) {
            return;
        }
        printer.CurrentX(columnX[column]);
        printer.CurrentY(y);
        const std::string label = FitText(printer, entry->first, columnWidth[column]);
        printer.Print(label, false);
        printer.Print(
            FitText(printer, entry->second, columnWidth[column] - printer.TextWidth(label)), false);
    };
    for (const Line& line : kLines) {
        const double y = printer.CurrentY();
        for (std::size_t i = 0; i < line.size(); ++i) {
            printCell(line[i], i, y);
        }
        printer.CurrentY(y);
        printer.Print("", true);
    }
    const double y = printer.CurrentY();
    printCell({true, 4}, 0, y);
    printer.CurrentY(y);
    printer.Print("", true);
    printer.Print("", true);

    printer.Line(g.L, g.T, g.R, g.HB, true);
}

void PrintReportPages(DrawingSurface& printer, const ReportView& view) {
    const ReportTable& table = view.ReportList();
    TableFont(printer);
    const PageGeometry g = ComputePageGeometry(printer);
    const std::vector<float> widths = PrintColumnWidths(printer, table);

    double top = g.HB;  // where the column rules of the page start
    PrintHeading(printer, table, widths, g, g.HB + 60);
    double y = 0;
    double rh = RuleUnderHeading(printer, g, y);

    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        if (y + 1.5 * rh > g.B) {
            ColumnRules(printer, widths, g, top);
            PrintFooter(printer, g);
            printer.NewPage();
            printer.Orientation(DrawingSurface::kLandscape);
            TableFont(printer);
            top = g.T;
            PrintHeading(printer, table, widths, g, g.T + 60);
            rh = RuleUnderHeading(printer, g, y);
        }
        const float firstWidth = widths.empty() ? 0.0F : widths[0];
        printer.CurrentX(g.L + 60);
        printer.CurrentY(y);
        printer.Print(FitText(printer, table.Text(row), firstWidth), false);
        double x = g.L + 60 + firstWidth;
        for (std::size_t c = 1; c < widths.size(); ++c) {
            if (widths[c] <= 0) {
                continue;
            }
            const std::string text = FitText(printer, table.Cell(row, c), widths[c]);
            if (table.Column(c).alignment == Alignment::Left) {
                printer.CurrentX(x);
            } else {
                printer.CurrentX(x + widths[c] - printer.TextWidth(text) - 60);
            }
            printer.CurrentY(y);
            printer.Print(text, false);
            x += widths[c];
        }
        y += 1.5 * rh;
    }

    LastPageColumnRules(printer, widths, g, top);
    PrintFooter(printer, g);
    printer.EndDoc();
}

void PrintWholeReport(DrawingSurface& printer, const ReportView& view,
                      platform::DateTime printedAt) {
    PrintReportHeader(printer, view, printedAt);
    PrintReportPages(printer, view);
}

}  // namespace quillet
