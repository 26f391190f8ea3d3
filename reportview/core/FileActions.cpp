// The file actions' Delete on the report table: refuse the protected rows, hand the other paths to
// the host's trash in one request, and take out of the table only the rows whose files are gone.
#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Formats.h"
#include "platform/Host.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportRowPath.h"
#include "reportview/core/ReportView.h"
#include "reportview/core/SizeDisplay.h"

namespace quillet {

namespace {

// Message boxes of the control library's own carry its title.
constexpr const char* kLibraryTitle = "Quillet";

// The attribute words that make a row protected, as they begin in an "Attributes" cell.
bool IsProtected(std::string_view attributes) {
    for (const char* word : {"Hid", "Sys", "Ali", "Vol"}) {
        if (attributes.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

// The folder table's value of `label`, or nothing when it has no such row or the value is empty.
std::optional<std::size_t> PairRow(const ReportTable& table, std::string_view label) {
    for (std::size_t row = 0; row < table.RowCount(); ++row) {
        if (table.Text(row) == label && table.ColumnCount() > 1 && !table.Cell(row, 1).empty()) {
            return row;
        }
    }
    return std::nullopt;
}

std::string Kilobytes(double bytes) {
    return platform::FormatNumber(bytes / 1024, "###,##0.00 KB");
}

}  // namespace

ReportView::RowFigures ReportView::FiguresOfRow(std::size_t row) const {
    RowFigures figures;
    figures.folder = IsFolderRow(m_lvFiles, row);
    const auto count = [&](std::size_t column) -> std::int64_t {
        if (column >= m_lvFiles.ColumnCount()) {
            return 0;
        }
        return static_cast<std::int64_t>(
            platform::ParseNumber(m_lvFiles.Cell(row, column)).value_or(0));
    };
    figures.folders = figures.folder ? count(kFoldersColumn) + 1 : 0;
    figures.files = figures.folder ? count(kFilesColumn) : 1;
    figures.size = SizeCellBytes(m_lvFiles.Cell(row, kSizeColumn)).value_or(0);
    figures.allocated = SizeCellBytes(m_lvFiles.Cell(row, kAllocatedColumn)).value_or(0);
    // The exact bytes where the scan's access object still has them (the cells are whole KB).
    if (m_oFileSystem) {
        const std::string path = RowFullPath(m_lvFiles, row);
        try {
            if (figures.folder) {
                figures.size = m_oFileSystem->FolderSize(m_oFileSystem->GetFolder(path));
            } else {
                const platform::ItemFacts facts = m_oFileSystem->GetFile(path);
                figures.size = facts.size;
                if (HasAllocation()) {
                    figures.allocated = FileAllocated(facts.size, facts.stored);
                }
            }
        } catch (const platform::Error&) {
        }
    }
    return figures;
}

void ReportView::FollowDeletedRows(const RowFigures& gone,
                                   const std::vector<std::pair<std::string, double>>& removed) {
    ReportTable& folder = m_lvFolderReport;
    const bool everything = PairRow(folder, "Folder count: ").has_value();
    const auto setValue = [&](std::string_view label, const std::string& value) {
        if (const std::optional<std::size_t> row = PairRow(folder, label)) {
            folder.SetCell(*row, 1, value);
        }
    };
    const auto less = [](auto& figure, auto by) {
        figure = std::max<decltype(figure + by)>(0, figure - by);
    };
    double size = 0;
    double allocated = 0;
    if (everything) {
        less(m_oTotals.m_lFolderCount, static_cast<std::int32_t>(gone.folders));
        less(m_oTotals.m_dblTreeSize, gone.size);
        less(m_oTotals.m_dblTreeAllocated, gone.allocated);
        setValue("Folder count: ", std::to_string(m_oTotals.m_lFolderCount));
        setValue("Total size: ", Kilobytes(m_oTotals.m_dblTreeSize));
        size = m_oTotals.m_dblTreeSize;
        allocated = m_oTotals.m_dblTreeAllocated;
    } else {
        less(m_oTotals.m_dblMatchedSize, gone.size);
        less(m_oTotals.m_dblMatchedAllocated, gone.allocated);
        setValue("Size in folder: ", Kilobytes(m_oTotals.m_dblMatchedSize));
        size = m_oTotals.m_dblMatchedSize;
        allocated = m_oTotals.m_dblMatchedAllocated;
    }
    less(m_oTotals.m_lFileCount, static_cast<std::int32_t>(gone.files));
    setValue("File count: ", std::to_string(m_oTotals.m_lFileCount));
    if (PairRow(folder, "Allocated size: ") && m_oFileSystem) {
        setValue("Allocated size: ", Kilobytes(allocated));
        setValue("Lost space: ", Kilobytes(LostSpace(allocated, size)));
        try {
            const platform::DriveFacts drive =
                m_oFileSystem->GetDrive(m_oFileSystem->GetDriveName(m_szCurrentPath));
            if (drive.totalSize > 0) {
                setValue("% of drive: ",
                         platform::FormatNumber(
                             std::min(allocated, drive.totalSize) / drive.totalSize, "0.00%"));
            }
        } catch (const platform::Error&) {
        }
    }

    // A row's share is of the folder it lies in (the drive's used space for items directly in
    // the root, which a Delete does not change): the rows that remain share what is left there.
    if (!m_oFileSystem || kPercentColumn >= m_lvFiles.ColumnCount()) {
        return;
    }
    std::unordered_map<std::string, double> before = m_oTotals.m_deletedBelow;
    for (const auto& [path, bytes] : removed) {
        for (std::string parent = platform::ParentOfPath(path); !parent.empty();
             parent = parent == "/" ? std::string() : platform::ParentOfPath(parent)) {
            m_oTotals.m_deletedBelow[parent] += bytes;
        }
    }
    std::unordered_map<std::string, std::optional<double>> wholes;  // by folder, as scanned
    for (std::size_t row = 0; row < m_lvFiles.RowCount(); ++row) {
        std::string_view cell = m_lvFiles.Cell(row, kPercentColumn);
        const std::string parent(m_lvFiles.Cell(row, kParentColumn));
        if (cell.empty() || parent == "/" || !m_oTotals.m_deletedBelow.count(parent)) {
            continue;
        }
        if (cell.back() == '%') {
            cell.remove_suffix(1);
        }
        const std::optional<double> share = platform::ParseNumber(cell);
        auto whole = wholes.find(parent);
        if (whole == wholes.end()) {
            std::optional<double> scanned;
            try {
                scanned = m_oFileSystem->FolderSize(m_oFileSystem->GetFolder(parent));
            } catch (const platform::Error&) {
            }
            whole = wholes.emplace(parent, scanned).first;
        }
        if (!share || !whole->second) {
            continue;
        }
        const double oldWhole = std::max(0.0, *whole->second - before[parent]);
        const double newWhole = std::max(0.0, *whole->second - m_oTotals.m_deletedBelow[parent]);
        std::string text;
        if (newWhole > 0) {
            // The row's bytes as the scan counted them (a look at the file); its share of the old
            // total where it cannot be looked at.
            const RowFigures figures = FiguresOfRow(row);
            const double part = std::min(
                figures.size > 0 || *share <= 0.0001 ? figures.size : *share / 100 * oldWhole,
                newWhole);
            m_shareWriter.Append(text, PercentOf(part, newWhole));
            text.push_back('%');
        }
        m_lvFiles.SetCell(row, kPercentColumn, text);
    }
}

std::vector<std::string> ReportView::DeleteSelectedFiles(
    const std::function<void(const std::vector<std::string>&)>& deleteFiles) {
    if (m_bScanning) {
        return {};
    }
    std::vector<std::string> paths;
    for (std::size_t row : m_lvFiles.SelectedRows()) {
        std::string path = RowFullPath(m_lvFiles, row);
        if (path.empty()) {
            continue;  // no file of its own (an empty name): nothing to act on
        }
        const std::string name(m_lvFiles.Text(row));
        if (m_lvFiles.ColumnCount() > kAttributesColumn &&
            IsProtected(m_lvFiles.Cell(row, kAttributesColumn))) {
            platform::MessageBox(
                name + " is a system file and cannot be deleted through Dunmere Pro.",
                platform::mb::kOkOnly | platform::mb::kInformation, kLibraryTitle);
            continue;
        }
        paths.push_back(std::move(path));
    }
    // What each row counts, read while its file is still there.
    std::unordered_map<std::size_t, RowFigures> figures;
    for (std::size_t row : m_lvFiles.SelectedRows()) {
        if (!m_lvFiles.Key(row).empty()) {
            figures.emplace(row, FiguresOfRow(row));
        }
    }
    if (deleteFiles) {
        deleteFiles(paths);
    }
    // Only rows whose files are gone now leave the table: a refused row, a file the user kept or
    // one the trash could not take stays. Rows of a loaded report have no key and always stay.
    // The folder table and the shares then count only the rows that remain.
    std::vector<std::size_t> gone;
    RowFigures goneFigures;
    std::vector<std::pair<std::string, double>> removed;
    for (std::size_t row : m_lvFiles.SelectedRows()) {
        if (m_lvFiles.Key(row).empty()) {
            continue;
        }
        const std::string path = RowFullPath(m_lvFiles, row);
        if (!path.empty() && !platform::PathExists(path)) {
            gone.push_back(row);
            const auto known = figures.find(row);
            if (known != figures.end()) {
                goneFigures.size += known->second.size;
                goneFigures.allocated += known->second.allocated;
                goneFigures.folders += known->second.folders;
                goneFigures.files += known->second.files;
                removed.emplace_back(path, known->second.size);
            }
        }
    }
    if (gone.empty()) {
        return paths;
    }
    m_lvFiles.RemoveRows(std::move(gone));
    FollowDeletedRows(goneFigures, removed);
    return paths;
}

}  // namespace quillet
