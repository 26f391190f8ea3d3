#include "cli/TextReport.h"

#include <algorithm>
#include <numeric>
#include <optional>

#include "cli/ReportPrinter.h"
#include "cli/ScanOptions.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/SizeDisplay.h"

namespace dunmere::cli {

namespace {

// A text column is never shortened below this many characters (or its title, when shorter).
constexpr std::size_t kNarrowestText = 10;
constexpr std::string_view kEllipsis = "…";

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

void Pad(std::ostream& out, std::string_view text, std::size_t width, bool right) {
    const std::size_t fill = width - std::min(width, DisplayWidth(text));
    if (right) {
        out << std::string(fill, ' ') << text;
    } else {
        out << text << std::string(fill, ' ');
    }
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return lower;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// A value as shown: a KB text in readable units when asked for, control characters visible.
std::string Shown(std::string_view cell, bool sizeCell, bool readableSizes) {
    if (sizeCell && readableSizes) {
        if (std::optional<std::string> readable = quillet::ReadableSizeCell(cell)) {
            return *readable;
        }
    }
    return VisibleText(cell);
}

void PrintAlignedPairs(std::ostream& out, const quillet::ReportTable& table, bool readableSizes) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t labelWidth = 0;
    std::size_t valueWidth = 0;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        // Every KB value of the drive and folder tables is a size.
        pairs.emplace_back(VisibleText(table.Cell(row, 0)),
                           Shown(table.Cell(row, 1), true, readableSizes));
        labelWidth = std::max(labelWidth, DisplayWidth(pairs.back().first));
        valueWidth = std::max(valueWidth, DisplayWidth(pairs.back().second));
    }
    for (const auto& [label, value] : pairs) {
        out << "  ";
        Pad(out, label, labelWidth, false);
        Pad(out, value, valueWidth, true);
        out << '\n';
    }
}

// One column of the text output: its width and how narrow it may become. Its cells are made
// twice, for the width and for the line, rather than kept: a report may have a million rows.
struct TextColumn {
    std::size_t position = 0;  // in the report table
    std::string title;
    std::size_t width = 0;
    std::size_t floor = 0;    // text columns: the narrowest they are shortened to
    bool shrinkable = false;  // a text column (left-aligned); numbers and dates are right-aligned
};

// The width of a line; `nameRoom` > 0: with every text column at its floor, the name at most
// that wide.
std::size_t LineWidth(const std::vector<TextColumn>& columns, std::size_t nameRoom = 0) {
    std::size_t total = columns.empty() ? 0 : 2 * (columns.size() - 1);
    for (const TextColumn& column : columns) {
        if (nameRoom == 0 || !column.shrinkable) {
            total += column.width;
        } else if (column.position == quillet::kNameColumn) {
            total += std::min(column.width, std::max(column.floor, nameRoom));
        } else {
            total += column.floor;
        }
    }
    return total;
}

// When the report's own columns are too wide for the line even with every text column at its
// narrowest, the columns a reader misses least leave, one at a time, until the rest fit:
// Attributes, Accessed, Created, Lost, Allocated, Type, Modified, % of Folder. Name and Size stay.
void DropColumnsToFit(std::vector<TextColumn>& columns, std::size_t limit) {
    // The name may give way down to this many characters before a column leaves for it.
    constexpr std::size_t kNameRoom = 30;
    using namespace quillet;
    static constexpr std::size_t kLeastMissed[] = {
        kAttributesColumn, kAccessedColumn, kCreatedColumn,  kLostColumn,
        kAllocatedColumn,  kTypeColumn,     kModifiedColumn, kPercentColumn};
    for (std::size_t leaving : kLeastMissed) {
        if (LineWidth(columns, kNameRoom) <= limit) {
            return;
        }
        std::erase_if(columns, [&](const TextColumn& c) { return c.position == leaving; });
    }
}

// Narrows the text columns until the line fits in `limit`, the widest first, none below its
// floor.
void FitWidths(std::vector<TextColumn>& columns, std::size_t limit) {
    std::size_t total = LineWidth(columns);
    while (total > limit) {
        TextColumn* widest = nullptr;
        for (TextColumn& column : columns) {
            if (column.shrinkable && column.width > column.floor &&
                (!widest || column.width > widest->width)) {
                widest = &column;
            }
        }
        if (!widest) {
            return;  // numbers and dates only: the lines stay long
        }
        // Down to the next widest text column's width at once, or just enough.
        std::size_t target = widest->floor;
        for (const TextColumn& column : columns) {
            if (&column != widest && column.shrinkable && column.width < widest->width) {
                target = std::max(target, column.width);
            }
        }
        const std::size_t cut =
            std::max<std::size_t>(1, std::min(widest->width - target, total - limit));
        widest->width -= cut;
        total -= cut;
    }
}

}  // namespace

std::size_t DisplayWidth(std::string_view text) {
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuationByte(c); }));
}

std::string ShortenMiddle(std::string_view text, std::size_t width) {
    if (DisplayWidth(text) <= width) {
        return std::string(text);
    }
    if (width == 0) {
        return {};
    }
    const std::size_t keep = width - 1;
    const std::size_t headCount = (keep + 1) / 2;
    const std::size_t tailCount = keep - headCount;
    // The end of the first headCount characters, and the start of the last tailCount.
    std::size_t head = 0;
    for (std::size_t seen = 0; head < text.size(); ++head) {
        if (!IsContinuationByte(text[head]) && seen++ == headCount) {
            break;
        }
    }
    std::size_t tail = text.size();
    for (std::size_t seen = 0; seen < tailCount && tail > head;) {
        --tail;
        if (!IsContinuationByte(text[tail])) {
            ++seen;
        }
    }
    std::string shortened(text.substr(0, head));
    shortened += kEllipsis;
    shortened += text.substr(tail);
    return shortened;
}

std::vector<int> ParseColumnList(std::string_view list) {
    static constexpr std::string_view kTitles[] = {
        "name",        "alt name", "folders", "files",   "size",     "allocated", "lost",
        "% of folder", "type",     "parent",  "created", "accessed", "modified",  "attributes"};
    std::vector<int> columns;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string item(Trim(list.substr(start, comma - start)));
        int column = 0;
        if (!item.empty() &&
            std::all_of(item.begin(), item.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            column = item.size() <= 2 ? std::stoi(item) : 0;
        } else {
            const auto title = std::find(std::begin(kTitles), std::end(kTitles), Lower(item));
            column = title == std::end(kTitles) ? 0 : static_cast<int>(title - kTitles) + 1;
        }
        if (column < 1 || column > 14) {
            throw UsageError("--columns takes report column numbers 1-14 or titles, not '" + item +
                             "'");
        }
        columns.push_back(column);
        start = comma + 1;
    }
    return columns;
}

void PrintText(std::ostream& out, const quillet::ReportView& view, const TextLayout& layout) {
    const quillet::ReportTable& files = view.ReportList();
    std::vector<std::size_t> columns;  // 0-based positions
    for (int column : layout.columns) {
        columns.push_back(static_cast<std::size_t>(column - 1));
    }
    if (columns.empty()) {
        for (std::size_t c = 0; c < std::min(quillet::kShownReportColumns, files.ColumnCount());
             ++c) {
            if (files.Column(c).width != 0) {
                columns.push_back(c);
            }
        }
    }
    std::erase_if(columns, [&](std::size_t c) { return c >= files.ColumnCount(); });

    std::vector<std::size_t> rows(files.RowCount());
    std::iota(rows.begin(), rows.end(), std::size_t{0});
    if (layout.largestFirst) {
        std::vector<double> sizes(files.RowCount(), -1);
        for (std::size_t row = 0; row < files.RowCount(); ++row) {
            sizes[row] = quillet::SizeCellBytes(files.Cell(row, quillet::kSizeColumn)).value_or(-1);
        }
        std::stable_sort(rows.begin(), rows.end(),
                         [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    }

    // The widths need every cell as shown before the first line is printed.
    std::vector<TextColumn> shown;
    for (std::size_t position : columns) {
        TextColumn column;
        column.position = position;
        column.title = VisibleText(files.Column(position).title);
        column.width = DisplayWidth(column.title);
        column.shrinkable = files.Column(position).alignment != quillet::Alignment::Right;
        column.floor = std::max(kNarrowestText, column.width);
        for (std::size_t row = 0; row < files.RowCount(); ++row) {
            const std::string cell = Shown(files.Cell(row, position),
                                           quillet::IsSizeColumn(position), layout.readableSizes);
            column.width = std::max(column.width, DisplayWidth(cell));
        }
        column.floor = std::min(column.floor, column.width);
        shown.push_back(std::move(column));
    }
    if (layout.width > 0) {
        if (layout.columns.empty()) {
            DropColumnsToFit(shown, layout.width);
        }
        // Other text columns give way first; the name, what a reader looks for, last.
        const auto name = std::find_if(shown.begin(), shown.end(), [](const TextColumn& column) {
            return column.position == quillet::kNameColumn && column.shrinkable;
        });
        if (name != shown.end()) {
            name->shrinkable = false;
            FitWidths(shown, layout.width);
            name->shrinkable = true;
        }
        FitWidths(shown, layout.width);
    }

    auto printLine = [&](const auto& cellOf) {
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const TextColumn& column = shown[i];
            if (i) {
                out << "  ";
            }
            const std::string cell = cellOf(column);
            const std::string text = column.shrinkable ? ShortenMiddle(cell, column.width) : cell;
            // The last column is not padded on the right: no trailing blanks.
            const bool last = i + 1 == shown.size();
            Pad(out, text, last && column.shrinkable ? 0 : column.width, !column.shrinkable);
        }
        out << '\n';
    };
    printLine([](const TextColumn& column) { return column.title; });
    for (std::size_t row : rows) {
        printLine([&](const TextColumn& column) {
            return Shown(files.Cell(row, column.position), quillet::IsSizeColumn(column.position),
                         layout.readableSizes);
        });
    }
    out << '\n' << VisibleText(view.lblDrive()) << '\n';
    PrintAlignedPairs(out, view.lvReport(), layout.readableSizes);
    out << '\n' << VisibleText(view.lblFolder()) << '\n';
    PrintAlignedPairs(out, view.lvFolderReport(), layout.readableSizes);
    if (view.StatusPanelVisible()) {
        out << '\n' << VisibleText(view.lblStatus()) << '\n';
    }
}

}  // namespace dunmere::cli
