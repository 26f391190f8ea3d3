// The file actions' Delete on the report table: refuse the protected rows, hand the other paths to
// the host's trash in one request, and take out of the table only the rows whose files are gone.
#include <algorithm>
#include <memory>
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

void ReportView::NoteFurtherName(platform::FileSystem& fs, platform::FolderId folder,
                                 std::size_t index, const std::string& parentPath) {
    const platform::FileIdentity identity = fs.FileIdentityOf(folder, index);
    if (identity.device == 0 && identity.inode == 0) {
        return;  // the access object does not tell the file apart
    }
    std::string path = parentPath;
    if (path.empty() || !platform::IsPathSeparator(path.back())) {
        path.push_back(platform::PathSeparator());
    }
    path.append(fs.FileName(folder, index));
    const LinkedFile file{identity.device, identity.inode};
    m_furtherNames[file].push_back(path);
    m_furtherNameFiles.emplace(std::move(path), file);
}

std::optional<ReportView::LinkedFile> ReportView::LinkedFileOfRow(std::size_t row,
                                                                  LinkedFilesByFolder& listed) {
    if (!m_fileSystemFactory || m_lvFiles.ColumnCount() <= kParentColumn) {
        return std::nullopt;
    }
    const std::string parent(m_lvFiles.Cell(row, kParentColumn));
    auto folderFiles = listed.find(parent);
    if (folderFiles == listed.end()) {
        // The scan's access object has let go of its files: the row's folder is listed anew, once.
        folderFiles = listed.emplace(parent, std::unordered_map<std::string, LinkedFile>()).first;
        try {
            const std::unique_ptr<platform::FileSystem> fs = m_fileSystemFactory();
            const platform::FolderId folder = fs->GetFolder(parent);
            const std::size_t count = fs->FileCount(folder);
            for (std::size_t index = 0; index < count; ++index) {
                const platform::FileIdentity identity = fs->FileIdentityOf(folder, index);
                if (identity.device != 0 || identity.inode != 0) {
                    folderFiles->second.emplace(std::string(fs->FileName(folder, index)),
                                                LinkedFile{identity.device, identity.inode});
                }
            }
        } catch (const platform::Error&) {
            // What could be listed is known; the rest counts as not linked.
        }
    }
    const auto file = folderFiles->second.find(std::string(m_lvFiles.Text(row)));
    if (file == folderFiles->second.end()) {
        return std::nullopt;
    }
    return file->second;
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
             parent = platform::IsRootPath(parent) ? std::string()
                                                   : platform::ParentOfPath(parent)) {
            m_oTotals.m_deletedBelow[parent] += bytes;
        }
    }
    std::unordered_map<std::string, std::optional<double>> wholes;  // by folder, as scanned
    for (std::size_t row = 0; row < m_lvFiles.RowCount(); ++row) {
        std::string_view cell = m_lvFiles.Cell(row, kPercentColumn);
        const std::string parent(m_lvFiles.Cell(row, kParentColumn));
        if (cell.empty() || platform::IsRootPath(parent) ||
            !m_oTotals.m_deletedBelow.count(parent)) {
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
    // The hard-linked files among the file rows: a further name of one, or the name that holds
    // its bytes.
    struct LinkedRow {
        LinkedFile file;
        bool further = false;  // a further name, or the one that holds the bytes
    };
    std::unordered_map<std::size_t, LinkedRow> linked;
    if (!m_furtherNames.empty()) {
        LinkedFilesByFolder listed;
        for (std::size_t row : m_lvFiles.SelectedRows()) {
            if (m_lvFiles.Key(row).empty() || IsFolderRow(m_lvFiles, row)) {
                continue;
            }
            const auto further = m_furtherNameFiles.find(RowFullPath(m_lvFiles, row));
            if (further != m_furtherNameFiles.end()) {
                linked.emplace(row, LinkedRow{further->second, true});
            } else if (const std::optional<LinkedFile> file = LinkedFileOfRow(row, listed);
                       file && m_furtherNames.count(*file) != 0) {
                linked.emplace(row, LinkedRow{*file, false});
            }
        }
    }
    if (deleteFiles) {
        deleteFiles(paths);
    }
    // Only rows whose files are gone now leave the table: a refused row, a file the user kept or
    // one the trash could not take stays. Rows of a loaded report have no key and always stay.
    // The folder table and the shares then count only the rows that remain.
    std::vector<std::size_t> gone;
    for (std::size_t row : m_lvFiles.SelectedRows()) {
        if (m_lvFiles.Key(row).empty()) {
            continue;
        }
        const std::string path = RowFullPath(m_lvFiles, row);
        if (!path.empty() && !platform::PathExists(path)) {
            gone.push_back(row);
        }
    }
    // A hard-linked file's bytes leave the totals with the last of its names in the tree, as a
    // new scan counts them: a further name that goes took none; when the name that held them
    // goes, the next remaining name in the walk's order holds them now.
    const auto takesNoBytes = [&](std::size_t row) {
        if (const auto known = figures.find(row); known != figures.end()) {
            known->second.size = 0;
            known->second.allocated = 0;
        }
    };
    for (const bool holder : {false, true}) {
        for (std::size_t row : gone) {
            const auto entry = linked.find(row);
            if (entry == linked.end() || entry->second.further == holder) {
                continue;
            }
            const LinkedFile file = entry->second.file;
            std::vector<std::string>& names = m_furtherNames[file];
            if (!holder) {
                const std::string path = RowFullPath(m_lvFiles, row);
                takesNoBytes(row);
                std::erase(names, path);
                m_furtherNameFiles.erase(path);
            } else {
                std::erase_if(names, [&](const std::string& name) {
                    if (platform::PathExists(name)) {
                        return false;
                    }
                    m_furtherNameFiles.erase(name);
                    return true;
                });
                if (!names.empty()) {
                    takesNoBytes(row);
                    m_furtherNameFiles.erase(names.front());
                    names.erase(names.begin());
                }
            }
            if (names.empty()) {
                m_furtherNames.erase(file);
            }
        }
    }
    RowFigures goneFigures;
    std::vector<std::pair<std::string, double>> removed;
    for (std::size_t row : gone) {
        {
            const std::string path = RowFullPath(m_lvFiles, row);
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
