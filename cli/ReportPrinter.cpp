#include "cli/ReportPrinter.h"

#include <algorithm>
#include <string>
#include <vector>

namespace dunmere::cli {

namespace {

// The report table's 14 visible columns (its last column holds only sort keys).
constexpr std::size_t kReportColumns = 14;

void PrintPairs(std::ostream& out, const quillet::ReportTable& table) {
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        out << table.Cell(row, 0) << '\t' << table.Cell(row, 1) << '\n';
    }
}

// Characters on screen: UTF-8 continuation bytes take no place of their own.
std::size_t DisplayWidth(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

void Pad(std::ostream& out, std::string_view text, std::size_t width, bool right) {
    const std::size_t fill = width - std::min(width, DisplayWidth(text));
    if (right) {
        out << std::string(fill, ' ') << text;
    } else {
        out << text << std::string(fill, ' ');
    }
}

void PrintAlignedPairs(std::ostream& out, const quillet::ReportTable& table) {
    std::size_t labelWidth = 0;
    std::size_t valueWidth = 0;
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        labelWidth = std::max(labelWidth, DisplayWidth(table.Cell(row, 0)));
        valueWidth = std::max(valueWidth, DisplayWidth(table.Cell(row, 1)));
    }
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        out << "  ";
        Pad(out, table.Cell(row, 0), labelWidth, false);
        Pad(out, table.Cell(row, 1), valueWidth, true);
        out << '\n';
    }
}

std::size_t VisibleColumns(const quillet::ReportTable& table) {
    return std::min(kReportColumns, table.ColumnCount());
}

}  // namespace

void PrintTsv(std::ostream& out, const quillet::ReportView& view) {
    const quillet::ReportTable& files = view.ReportList();
    const std::size_t columns = VisibleColumns(files);
    out << "# report\n";
    for (std::size_t c = 0; c < columns; ++c) {
        out << (c ? "\t" : "") << files.Column(c).title;
    }
    out << '\n';
    for (std::size_t row = 0; row < files.RowCount(); ++row) {
        for (std::size_t c = 0; c < columns; ++c) {
            out << (c ? "\t" : "") << files.Cell(row, c);
        }
        out << '\n';
    }
    out << "# drive\n" << view.lblDrive() << '\n';
    PrintPairs(out, view.lvReport());
    out << "# folder\n" << view.lblFolder() << '\n';
    PrintPairs(out, view.lvFolderReport());
    out << "# status\n";
    if (view.StatusPanelVisible()) {
        out << view.lblStatus() << '\n';
    }
}

void PrintText(std::ostream& out, const quillet::ReportView& view) {
    const quillet::ReportTable& files = view.ReportList();
    const std::size_t columns = VisibleColumns(files);
    std::vector<std::size_t> widths(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        widths[c] = DisplayWidth(files.Column(c).title);
        for (std::size_t row = 0; row < files.RowCount(); ++row) {
            widths[c] = std::max(widths[c], DisplayWidth(files.Cell(row, c)));
        }
    }
    auto printRow = [&](auto cellOf) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (c) {
                out << "  ";
            }
            const bool right = files.Column(c).alignment == quillet::Alignment::Right;
            // The last column is not padded on the right: no trailing blanks.
            Pad(out, cellOf(c), c + 1 == columns && !right ? 0 : widths[c], right);
        }
        out << '\n';
    };
    printRow([&](std::size_t c) -> std::string_view { return files.Column(c).title; });
    for (std::size_t row = 0; row < files.RowCount(); ++row) {
        printRow([&](std::size_t c) { return files.Cell(row, c); });
    }
    out << '\n' << view.lblDrive() << '\n';
    PrintAlignedPairs(out, view.lvReport());
    out << '\n' << view.lblFolder() << '\n';
    PrintAlignedPairs(out, view.lvFolderReport());
    if (view.StatusPanelVisible()) {
        out << '\n' << view.lblStatus() << '\n';
    }
}

}  // namespace dunmere::cli
