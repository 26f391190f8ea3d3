// The folder table: counts and totals of the scanned folder, by the kind of scan.
#include <algorithm>
#include <optional>

#include "platform/Host.h"
#include "reportview/core/ReportView.h"

namespace quillet {

namespace {

void AddPair(ReportTable& table, std::string_view label, std::string_view value) {
    const std::size_t row = table.AddRow({}, label);
    if (table.ColumnCount() > 1) {
        table.SetCell(row, 1, value);
    }
}

std::string Kilobytes(double bytes) {
    return platform::FormatNumber(bytes / 1024, "###,##0.00 KB");
}

// A share of the drive: the space the folder takes on it (its allocated bytes, so sparse files
// count what they store and the share never passes 100 %), or "" where the drive reports no size
// to share or the allocated space is not known. A tree that reaches into other file systems may
// take more than this drive holds: it takes all of it.
std::string ShareOfDrive(std::optional<double> allocated, double driveTotal) {
    return allocated && driveTotal > 0
               ? platform::FormatNumber(std::min(*allocated, driveTotal) / driveTotal, "0.00%")
               : std::string();
}

}  // namespace

void ReportView::BuildFolderReport(const std::string& path, std::string_view kind) {
    YieldToHost();
    // The scan's own access object serves its folder report too: what the walk read is not read
    // again. A folder report outside a scan gets a new one.
    if (!m_oFileSystem) {
        NewFileSystem();
    }
    m_szCurrentPath = path;
    m_szRootPath = path;
    platform::FileSystem& fs = *m_oFileSystem;
    const platform::DriveFacts drive = fs.GetDrive(fs.GetDriveName(path));
    const platform::FolderId folder = fs.GetFolder(path);
    m_szFolderCaption = "Folder: " + fs.FolderName(folder);

    // Without a cluster size (0 or less) there is no allocated space, unless it is taken as
    // stored: its values stay empty.
    const bool allocation = HasAllocation();
    if (kind != "Folder") {
        AddPair(m_lvFolderReport, "File count: ", std::to_string(m_oTotals.m_lFileCount));
        AddPair(m_lvFolderReport, "Size in folder: ", Kilobytes(m_oTotals.m_dblMatchedSize));
        AddPair(m_lvFolderReport, "Allocated size: ",
                allocation ? Kilobytes(m_oTotals.m_dblMatchedAllocated) : std::string());
        AddPair(m_lvFolderReport, "Lost space: ",
                allocation ? Kilobytes(LostSpace(m_oTotals.m_dblMatchedAllocated,
                                                 m_oTotals.m_dblMatchedSize))
                           : std::string());
        AddPair(
            m_lvFolderReport, "% of drive: ",
            ShareOfDrive(allocation ? std::optional(m_oTotals.m_dblMatchedAllocated) : std::nullopt,
                         drive.totalSize));
    } else {
        m_oTotals.m_lFolderCount += static_cast<std::int32_t>(fs.SubFolderCount(folder));
        m_oTotals.m_lFileCount += static_cast<std::int32_t>(fs.FileCount(folder));
        // A total that cannot be determined (a folder below cannot be read) leaves its values
        // empty; the report is still completed.
        std::optional<double> total;
        try {
            total = fs.FolderSize(folder);
        } catch (const platform::Error&) {
        }
        AddPair(m_lvFolderReport, "Folder count: ", std::to_string(m_oTotals.m_lFolderCount));
        AddPair(m_lvFolderReport, "File count: ", std::to_string(m_oTotals.m_lFileCount));
        m_oTotals.m_dblTreeSize = total.value_or(0);
        AddPair(m_lvFolderReport, "Total size: ", total ? Kilobytes(*total) : std::string());
        AddPair(m_lvFolderReport, "Allocated size: ",
                allocation ? Kilobytes(m_oTotals.m_dblTreeAllocated) : std::string());
        AddPair(m_lvFolderReport, "Lost space: ",
                total && allocation ? Kilobytes(LostSpace(m_oTotals.m_dblTreeAllocated, *total))
                                    : std::string());
        AddPair(m_lvFolderReport, "% of drive: ",
                total && allocation ? ShareOfDrive(m_oTotals.m_dblTreeAllocated, drive.totalSize)
                                    : std::string());
    }
    m_szFolderIconPath = path;
}

}  // namespace quillet
