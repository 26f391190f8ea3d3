// The row builder of the report table and the computations behind every allocated, lost and
// percentage figure. Each cell of a row is filled by itself: a fact that cannot be read leaves its
// cell (and the cells computed from it) empty, and the row is still added.
#include <cmath>
#include <optional>

#include "platform/Formats.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportView.h"

namespace quillet {

namespace {

constexpr std::uint32_t kDivisionByZero = 11;

// Runs `step`; a failure of the platform leaves the step's result unset.
template <typename Step>
auto Try(Step&& step) -> std::optional<decltype(step())> {
    try {
        return step();
    } catch (const platform::Error&) {
        return std::nullopt;
    }
}

}  // namespace

double ReportView::AllocatedSize(double size, std::int32_t clusterSize) {
    if (clusterSize <= 0) {
        throw platform::RuntimeError(platform::errnum::kInvalidArgument, "AllocatedSize");
    }
    const auto bytes = static_cast<std::uint64_t>(size);
    const std::uint64_t remainder = bytes % static_cast<std::uint64_t>(clusterSize);
    return remainder == 0 ? size : size + static_cast<double>(clusterSize - remainder);
}

double ReportView::FileAllocated(double size, double stored) const {
    if (m_bAllocationAsStored) {
        // A file system that does not tell its blocks: the size is the best figure there is.
        return stored >= 0 ? stored : size;
    }
    // A sparse file needs clusters for the blocks it stores, not for its length.
    const double bytes = stored >= 0 && stored < size ? stored : size;
    return AllocatedSize(bytes, m_lClusterSize);
}

double ReportView::PercentOf(double part, double whole) {
    if (part > whole * 0.000001) {
        if (whole == 0) {
            throw platform::Error(kDivisionByZero, "PercentOf", "Division by zero");
        }
        // Two decimals, ties to the even digit (the default rounding mode of nearbyint).
        return std::nearbyint(part / whole * 100 * 100) / 100;
    }
    return 0.0001;
}

std::string ReportView::AttributeText(std::uint16_t attributes) {
    if (attributes == 0) {
        return "Normal";
    }
    static constexpr std::pair<std::uint16_t, const char*> kWords[] = {
        {platform::attr::kDirectory, "Directory "}, {platform::attr::kReadOnly, "Read-Only "},
        {platform::attr::kHidden, "Hidden "},       {platform::attr::kSystem, "System "},
        {platform::attr::kVolume, "Volume "},       {platform::attr::kArchive, "Archive "},
        {platform::attr::kAlias, "Alias "},         {platform::attr::kCompressed, "Compressed "},
    };
    std::string text;
    for (const auto& [bit, word] : kWords) {
        if (attributes & bit) {
            text += word;
        }
    }
    return text;
}

const std::pair<std::string, int>& ReportView::FileType(std::string_view name) {
    std::string key = m_typeProvider->TypeKey(name);
    auto found = m_fileTypes.find(key);
    if (found == m_fileTypes.end()) {
        found = m_fileTypes
                    .emplace(std::move(key), std::make_pair(m_typeProvider->TypeName(name),
                                                            m_typeProvider->IconIndex(name, false)))
                    .first;
    }
    return found->second;
}

int ReportView::FolderIcon() {
    if (!m_folderIcon) {
        m_folderIcon = m_typeProvider->IconIndex("", true);
    }
    return *m_folderIcon;
}

void ReportView::FillShares(platform::FolderId folder) {
    // The folder's rows are the last ones waiting; they are filled top down, so a share equal to
    // the one above shares its text.
    std::size_t first = m_pendingShares.size();
    while (first > 0 && m_pendingShares[first - 1].folder == folder) {
        --first;
    }
    if (first == m_pendingShares.size()) {
        return;
    }
    // After a cancel the folder's listing may have been cut short: its total would be a part, so
    // the shares stay empty.
    const std::optional<double> whole =
        IsScanCancelled() ? std::nullopt : Try([&] { return m_oFileSystem->FolderSize(folder); });
    for (std::size_t i = first; whole && i < m_pendingShares.size(); ++i) {
        const PendingShare& pending = m_pendingShares[i];
        if (const auto share = Try([&] { return PercentOf(pending.size, *whole); })) {
            m_cellText.clear();
            m_shareWriter.Append(m_cellText, *share);
            m_cellText.push_back('%');
            m_lvFiles.SetCell(pending.row, kPercentColumn, m_cellText);
        }
    }
    m_pendingShares.resize(first);
}

void ReportView::FillAllShares() {
    while (!m_pendingShares.empty()) {
        FillShares(m_pendingShares.back().folder);
    }
}

void ReportView::AddReportRow(const ReportItem& item) {
    platform::FileSystem& fs = *m_oFileSystem;
    // The row's path, key and cell texts are built in buffers kept from row to row: a report of
    // a million rows would otherwise allocate several million short-lived strings.
    std::string& path = m_rowPath;
    path.clear();
    platform::AppendPath(path, item.parentPath, item.name);

    // 1. Items directly in the root take their share of the drive's used space.
    std::optional<double> driveUsed;
    if (platform::IsRootPath(item.parentPath)) {
        driveUsed = Try([&] {
            const platform::DriveFacts drive = fs.GetDrive(fs.GetDriveName(item.parentPath));
            return drive.UsedSpace();
        });
    }
    // 2-3. The row itself; a key already in the table adds nothing.
    // A file's type entry gives its icon here and its type cell below (one lookup for both).
    std::optional<const std::pair<std::string, int>*> fileType;
    std::optional<int> icon;
    if (item.isFolder) {
        icon = Try([&] { return FolderIcon(); });
    } else if ((fileType = Try([&] { return &FileType(item.name); }))) {
        icon = (*fileType)->second;
    }
    std::size_t row = 0;
    try {
        std::string& key = m_rowKey;
        key.clear();
        key.append(path).append(1, platform::PathSeparator()).append(item.name);
        row = m_lvFiles.AddRow(key, item.name, icon.value_or(0));
    } catch (const platform::Error&) {
        return;
    }
    // Until its last cell is set the row is not shown (PublishSettledRows).
    struct RowOpen {
        bool& open;
        explicit RowOpen(bool& flag) : open(flag) { open = true; }
        ~RowOpen() { open = false; }
        RowOpen(const RowOpen&) = delete;
        RowOpen& operator=(const RowOpen&) = delete;
    } rowOpen(m_bRowOpen);
    auto set = [&](ReportColumnPosition column, std::string_view text) {
        if (column < m_lvFiles.ColumnCount()) {
            m_lvFiles.SetCell(row, column, text);
        }
    };
    // A number by the column's writer, with `suffix` after it.
    auto setNumber = [&](ReportColumnPosition column, double value, platform::NumberWriter& writer,
                         std::string_view suffix = {}) {
        if (column < m_lvFiles.ColumnCount()) {
            m_cellText.clear();
            writer.Append(m_cellText, value);
            m_cellText.append(suffix);
            m_lvFiles.SetCell(row, column, m_cellText);
        }
    };
    auto setDate = [&](ReportColumnPosition column, platform::DateTime value) {
        if (column < m_lvFiles.ColumnCount()) {
            m_cellText.clear();
            m_dateWriter.Append(m_cellText, value);
            m_lvFiles.SetCell(row, column, m_cellText);
        }
    };
    // After a cancel the folder the walk is in was not read whole: a figure that needs its whole
    // subtree (a folder row's counts and sizes, a share of the folder's total) stays empty.
    const bool partial = IsScanCancelled();
    // 4. The short (8.3) name where the file system keeps one, else the item's own name.
    set(kAltNameColumn, item.shortName.empty() ? item.name : item.shortName);
    // 5.
    if (item.isFolder) {
        if (!partial) {
            set(kFoldersColumn, std::to_string(m_oTotals.m_lBranchFolders));
            set(kFilesColumn, std::to_string(m_oTotals.m_lBranchFiles));
        }
    } else {
        set(kFoldersColumn, "0");
        set(kFilesColumn, "0");
    }
    // 6.
    std::optional<platform::ItemFacts> facts = item.facts;
    std::optional<double> size;
    if (item.isFolder) {
        if (!partial) {
            size = Try([&] { return fs.FolderSize(item.folder); });
        }
    } else if (item.size) {
        size = item.size;
    } else {
        if (!facts) {
            facts = Try([&] { return fs.GetFile(path); });
        }
        if (facts) {
            size = facts->size;
        }
    }
    if (size) {
        setNumber(kSizeColumn, *size / 1024, m_sizeWriter);
    }
    // 7-8.
    std::optional<double> allocated;
    if (item.isFolder) {
        if (HasAllocation() && !partial) {
            allocated = m_oTotals.m_dblBranchAllocated;
        }
    } else if (size && HasAllocation()) {
        allocated = FileAllocated(*size, facts ? facts->stored : platform::kStoredUnknown);
    }
    if (allocated) {
        setNumber(kAllocatedColumn, *allocated / 1024, m_allocatedWriter);
        if (size) {
            setNumber(kLostColumn, LostSpace(*allocated, *size) / 1024, m_lostWriter);
        }
    }
    // 9.
    if (size) {
        std::optional<double> whole = driveUsed;
        if (!driveUsed && !partial) {
            // Assigned in place: the status keeps its buffer from row to row.
            m_szStatus.assign("Determining the size of ").append(item.parentPath).append("...");
            if (item.parentFolder && kPercentColumn < m_lvFiles.ColumnCount()) {
                // The walk is still inside the folder: its total is known once it leaves it.
                m_pendingShares.push_back({row, *size, *item.parentFolder});
            } else {
                whole = Try([&] { return fs.FolderSize(fs.GetFolder(item.parentPath)); });
            }
        }
        if (whole) {
            if (const auto share = Try([&] { return PercentOf(*size, *whole); })) {
                setNumber(kPercentColumn, *share, m_shareWriter, "%");
            }
        }
    }
    // 10-11.
    if (item.isFolder) {
        set(kTypeColumn, platform::kFolderTypeName);
    } else if (fileType) {
        set(kTypeColumn, (*fileType)->first);
    } else if (const auto type = Try([&] { return &FileType(item.name); })) {
        set(kTypeColumn, (*type)->first);
    }
    set(kParentColumn, item.parentPath);
    // 12-13.
    if (!facts) {
        facts = item.isFolder ? Try([&] { return fs.FolderFacts(item.folder); })
                              : Try([&] { return fs.GetFile(path); });
    }
    if (facts) {
        setDate(kCreatedColumn, facts->created);
        setDate(kAccessedColumn, facts->accessed);
        setDate(kModifiedColumn, facts->modified);
        set(kAttributesColumn, AttributeText(facts->attributes));
    }
    // 14.
    set(kSortKeyColumn, "");
}

}  // namespace quillet
