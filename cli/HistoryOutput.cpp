/*
 * Formats snapshot lists and comparison results, either as exact tab-separated values or as
 * aligned text. The text form first builds all its rows as strings, heading included, and passes
 * them to PrintAligned, which needs the complete set to find the column widths. The tsv form
 * writes straight to the stream and ignores the readable-size choice. Names pass through TsvCell
 * or VisibleText, so that a control character in one cannot break a line.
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

// Without readable units the bytes are divided as a floating-point number and the pattern does the
// rounding: 1048576 bytes become 1024, written as "1,024 KB".
std::string Size(double bytes, bool readable) {
    if (readable) {
        return quillet::ReadableSize(bytes);
    }
    return platform::FormatNumber(bytes / 1024, "###,##0 KB");
}

// The sign is put in front by hand and Size gets the magnitude, so -2048 is formatted as 2048 with
// "-" before it. Zero gets no sign.
std::string SignedSize(std::int64_t bytes, bool readable) {
    const std::string size = Size(static_cast<double>(bytes < 0 ? -bytes : bytes), readable);
    return (bytes < 0 ? "-" : bytes > 0 ? "+" : "") + size;
}

// Prints rows of cells aligned: columns listed in `right` are aligned right.
void PrintAligned(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                  const std::vector<bool>& right) {
    // `right` also sets the number of columns: a row may have fewer cells, but not more, since
    // widths and right are indexed by cell without a check.
    std::vector<std::size_t> widths(right.size(), 0);
    for (const auto& row : rows) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Widths are measured as displayed, not in bytes, so names with multi-byte characters
            // still line up.
            widths[c] = std::max(widths[c], DisplayWidth(row[c]));
        }
    }
    for (const auto& row : rows) {
        std::string line;
        for (std::size_t c = 0; c < row.size(); ++c) {
            // Cannot wrap below zero, because the first pass made each width at least that of its
            // widest cell.
            const std::size_t fill = widths[c] - DisplayWidth(row[c]);
            if (c) {
                line += "  ";
            }
            if (right[c]) {
                line.append(fill, ' ');
            }
            line += row[c];
            // A left-aligned last cell gets no padding, so one long path does not fill the other
            // lines with blanks.
            if (!right[c] && c + 1 < row.size()) {
                line.append(fill, ' ');
            }
        }
        while (!line.empty() && line.back() == ' ') {
            line.pop_back();
        }
        out << line << '\n';
    }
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
    // The headings are an ordinary row, so they take part in the widths and appear even when there
    // are no snapshots.
    std::vector<std::vector<std::string>> rows = {
        {"Recorded", "Total size", "Folders", "Files", "Snapshot"}};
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

void PrintChanges(std::ostream& out, std::vector<quillet::PathChange> changes,
                  const quillet::CompareTotals& totals, OutputFormat format, bool readableSizes,
                  std::size_t depth) {
    // Filtering touches the list alone: the totals still cover the whole folder, while the count
    // printed below is of the changes left.
    if (depth > 0) {
        std::erase_if(changes, [&](const quillet::PathChange& change) {
            return quillet::PathDepth(change.path) > depth;
        });
    }
    std::sort(changes.begin(), changes.end(),
              [](const quillet::PathChange& a, const quillet::PathChange& b) {
                  // Orders by magnitude, so a loss of 5000 comes before a gain of 3000. Equal
                  // sizes fall back to the path, which keeps the output the same from run to run.
                  const std::int64_t x = a.Delta() < 0 ? -a.Delta() : a.Delta();
                  const std::int64_t y = b.Delta() < 0 ? -b.Delta() : b.Delta();
                  return x != y ? x > y : a.path < b.path;
              });
    // Each total is made signed before subtracting, so a folder that shrank from 5000 to 3000
    // gives -2000 and not a wrapped value.
    const std::int64_t change =
        static_cast<std::int64_t>(totals.newTotal) - static_cast<std::int64_t>(totals.oldTotal);
    if (format == OutputFormat::Tsv) {
        out << "# total\n" << totals.oldTotal << '\t' << totals.newTotal << '\t' << change << '\n';
        // The former path has a column of its own here; the text form folds it into the path cell
        // instead.
        out << "# changes\nChange\tKind\tPath\tOld size\tNew size\tFrom\n";
        for (const quillet::PathChange& c : changes) {
            out << c.Delta() << '\t' << quillet::ChangeKindText(c.kind) << '\t' << TsvCell(c.path)
                << (c.entryKind == quillet::EntryKind::Folder ? "/" : "") << '\t' << c.oldSize
                << '\t' << c.newSize << '\t' << TsvCell(c.fromPath) << '\n';
        }
        return;
    }
    out << "Total: " << Size(static_cast<double>(totals.oldTotal), readableSizes) << " -> "
        << Size(static_cast<double>(totals.newTotal), readableSizes) << " ("
        << SignedSize(change, readableSizes) << "), " << changes.size()
        << (changes.size() == 1 ? " change" : " changes") << "\n\n";
    std::vector<std::vector<std::string>> rows = {
        {"Change", "Kind", "Path", "Old size", "New size"}};
    for (const quillet::PathChange& c : changes) {
        std::string path = VisibleText(c.path);
        if (c.entryKind == quillet::EntryKind::Folder) {
            path += "/";
        }
        if (!c.fromPath.empty()) {
            path += " (from " + VisibleText(c.fromPath) + ")";
        }
        rows.push_back({SignedSize(c.Delta(), readableSizes),
                        std::string(quillet::ChangeKindText(c.kind)), path,
                        Size(static_cast<double>(c.oldSize), readableSizes),
                        Size(static_cast<double>(c.newSize), readableSizes)});
    }
    // The path column last in the line, so long paths do not push the sizes away.
    for (auto& row : rows) {
        // Rotates the last three cells left by one: Path, Old size, New size become Old size, New
        // size, Path. The heading row is rotated too.
        std::rotate(row.begin() + 2, row.begin() + 3, row.end());
    }
    // The alignment flags follow the rotated order, with Path as the fifth column.
    PrintAligned(out, rows, {true, false, true, true, false});
}

}  // namespace dunmere::cli
