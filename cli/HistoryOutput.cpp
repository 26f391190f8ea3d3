/*
 * Prints the snapshot list and the comparison, each as tsv or as aligned text. The tsv branch of
 * both functions writes byte counts straight to the stream and returns early. The text branch
 * turns each entry into a row of finished strings, measures the rows by display width and then
 * pads them, so names have to be made visible before they are measured. The list keeps its rows in
 * memory, while the changes are walked twice with one shared set of widths.
 */
#include "cli/HistoryOutput.h"

#include <algorithm>
#include <string>

#include "cli/ReportPrinter.h"
#include "cli/TextReport.h"
#include "platform/Formats.h"
#include "reportview/core/SizeDisplay.h"

namespace dunmere::cli {

namespace {

// The KB form divides as a double and leaves the grouping to the format, so 1048576 bytes become
// "1,024 KB".
std::string Size(double bytes, bool readable) {
    if (readable) {
        return quillet::ReadableSize(bytes);
    }
    return platform::FormatNumber(bytes / 1024, "###,##0 KB");
}

// The sign is put on after the amount is formatted, so both size forms see a magnitude only: -2048
// gives "-2 KB", 2048 gives "+2 KB" and 0 has no sign.
std::string SignedSize(std::int64_t bytes, bool readable) {
    const std::string size = Size(static_cast<double>(bytes < 0 ? -bytes : bytes), readable);
    return (bytes < 0 ? "-" : bytes > 0 ? "+" : "") + size;
}

// Widens `widths` to the cells of `row`.
void Widen(std::vector<std::size_t>& widths, const std::vector<std::string>& row) {
    // `widths` is indexed and not grown, so it needs at least as many entries as the row has
    // cells.
    for (std::size_t c = 0; c < row.size(); ++c) {
        widths[c] = std::max(widths[c], DisplayWidth(row[c]));
    }
}

// Prints rows of cells aligned to `widths`: columns listed in `right` are aligned right.
void PrintAligned(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                  const std::vector<bool>& right, const std::vector<std::size_t>& widths) {
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // The subtraction is unsigned, so `widths` must already cover this cell: a width of 3
            // for a cell of 5 would wrap to a huge fill. Callers widen with the same rows they
            // print.
            const std::size_t fill = widths[c] - DisplayWidth(row[c]);
            if (c) {
                line += "  ";
            }
            if (right[c]) {
                line.append(fill, ' ');
            }
            line += row[c];
            if (!right[c] && c + 1 < row.size()) {
                line.append(fill, ' ');
            }
        }
        // An empty last cell would otherwise leave the column gap at the end of the line.
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << '\n';
    }
}

// Measures before printing, so it needs all rows at once. The size of `right` sets the number of
// columns, and no row may have more cells than that.
void PrintAligned(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                  const std::vector<bool>& right) {
    std::vector<std::size_t> widths(right.size(), 0);
    for (const auto& row : rows) {
        Widen(widths, row);
    }
    PrintAligned(out, rows, right, widths);
}

}  // namespace

void PrintSnapshotList(std::ostream& out, const std::vector<quillet::SnapshotInfo>& snapshots,
                       OutputFormat format, bool readableSizes) {
    if (format == OutputFormat::Tsv) {
        out << "Recorded\tTotal size\tFolders\tFiles\tSnapshot\n";
        for (const quillet::SnapshotInfo& info : snapshots) {
            out << TsvCell(
                       platform::FormatGeneralDate(platform::FromUnixTime(info.header.recorded)))
                << '\t' << info.header.totalSize << '\t' << info.header.folderCount << '\t'
                << info.header.fileCount << '\t' << TsvCell(info.file) << '\n';
        }
        return;
    }
    std::vector<std::vector<std::string>> rows = {
        {"Recorded", "Total size", "Folders", "Files", "Snapshot"}};
    // VisibleText runs before the rows are measured, since an escape it writes, such as "\t",
    // takes more columns than the character it stands for.
    for (const quillet::SnapshotInfo& info : snapshots) {
        rows.push_back(
            {platform::FormatGeneralDate(platform::FromUnixTime(info.header.recorded)),
             Size(static_cast<double>(info.header.totalSize), readableSizes),
             platform::FormatNumber(static_cast<double>(info.header.folderCount), "###,##0"),
             platform::FormatNumber(static_cast<double>(info.header.fileCount), "###,##0"),
             VisibleText(info.file)});
    }
    PrintAligned(out, rows, {true, true, true, true, false});
}

void PrintChanges(std::ostream& out, quillet::SortedChanges& changes,
                  const quillet::CompareTotals& totals, OutputFormat format, bool readableSizes) {
    // Both totals are made signed before the subtraction, so a folder that went from 5000 to 3000
    // bytes gives -2000.
    const std::int64_t change =
        static_cast<std::int64_t>(totals.newTotal) - static_cast<std::int64_t>(totals.oldTotal);
    if (format == OutputFormat::Tsv) {
        out << "# total\n" << totals.oldTotal << '\t' << totals.newTotal << '\t' << change << '\n';
        out << "# changes\nChange\tKind\tPath\tOld size\tNew size\tFrom\n";
        changes.ForEach([&](const quillet::PathChange& c) {
            // The "/" of a folder is added after TsvCell has escaped the path. An empty fromPath
            // still gets its cell, so a line has six cells either way.
            out << c.Delta() << '\t' << quillet::ChangeKindText(c.kind) << '\t' << TsvCell(c.path)
                << (c.entryKind == quillet::EntryKind::Folder ? "/" : "") << '\t' << c.oldSize
                << '\t' << c.newSize << '\t' << TsvCell(c.fromPath) << '\n';
        });
        return;
    }
    out << "Total: " << Size(static_cast<double>(totals.oldTotal), readableSizes) << " -> "
        << Size(static_cast<double>(totals.newTotal), readableSizes) << " ("
        << SignedSize(change, readableSizes) << "), " << changes.Count()
        << (changes.Count() == 1 ? " change" : " changes") << "\n\n";
    // The path column last in the line, so long paths do not push the sizes away.
    auto row = [&](const quillet::PathChange& c) {
        // Both passes build their cells here, so what is measured is what gets printed.
        std::string path = VisibleText(c.path);
        if (c.entryKind == quillet::EntryKind::Folder) {
            path += "/";
        }
        if (!c.fromPath.empty()) {
            path += " (from " + VisibleText(c.fromPath) + ")";
        }
        return std::vector<std::string>{
            SignedSize(c.Delta(), readableSizes), std::string(quillet::ChangeKindText(c.kind)),
            Size(static_cast<double>(c.oldSize), readableSizes),
            Size(static_cast<double>(c.newSize), readableSizes), std::move(path)};
    };
    const std::vector<bool> right = {true, false, true, true, false};
    const std::vector<std::string> heading = {"Change", "Kind", "Old size", "New size", "Path"};
    // Two passes over the changes: the widths of the columns, then the lines.
    std::vector<std::size_t> widths(right.size(), 0);
    // The heading counts as a row: "Old size" needs 8 columns even when the sizes below it are
    // shorter.
    Widen(widths, heading);
    // Rows are built again in the second pass instead of being kept, so memory does not grow by a
    // row for each change. Both passes must see the same changes, because PrintAligned relies on
    // widths that cover its cells.
    changes.ForEach([&](const quillet::PathChange& c) { Widen(widths, row(c)); });
    PrintAligned(out, {heading}, right, widths);
    changes.ForEach(
        [&](const quillet::PathChange& c) { PrintAligned(out, {row(c)}, right, widths); });
}

}  // namespace dunmere::cli
