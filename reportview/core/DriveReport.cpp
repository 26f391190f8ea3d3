// The drive table: the seven facts of the volume that holds the scanned folder, and its caption.
#include "reportview/core/ReportView.h"

namespace quillet {

// A code outside the five cases still gets a text, so the drive type row is never blank.
std::string ReportView::DriveTypeName(std::int16_t code) {
    switch (code) {
        case platform::drivetype::kRemovable:
            return "Removable Drive";
        case platform::drivetype::kFixed:
            return "Fixed Drive";
        case platform::drivetype::kRemote:
            return "Remote Drive";
        case platform::drivetype::kCdRom:
            return "CD ROM";
        case platform::drivetype::kRamDisk:
            return "RAM Drive";
        default:
            return "Unknown Drive";
    }
}

// Only the six listed sizes match; any other value gives an empty text, and the cluster size row
// then shows its label with a blank value.
std::string ReportView::ClusterSizeLabel(std::int32_t clusterSize) {
    switch (clusterSize) {
        case c512b:
            return ".5 KB";
        case c2k:
            return "2 KB";
        case c4k:
            return "4 KB";
        case c8k:
            return "8 KB";
        case c16k:
            return "16 KB";
        case c32k:
            return "32 KB";
        default:
            return "";
    }
}

// The flag wins over the size: when it is set, clusterSize is not looked at.
std::string ReportView::ClusterText(std::int32_t clusterSize, bool asStored) {
    return asStored ? std::string("as stored") : ClusterSizeLabel(clusterSize);
}

// Needs m_oFileSystem to exist already. In a scan BuildFolderReport runs first and creates one if
// there is none. Rows are appended, so the table has to be emptied beforehand or the seven facts
// appear twice.
void ReportView::BuildDriveReport() {
    platform::FileSystem& fs = *m_oFileSystem;
    const platform::DriveFacts drive = fs.GetDrive(fs.GetDriveName(m_szCurrentPath));
    // Every folder, the drive's root folder too, reads "File Folder".
    const std::string caption =
        drive.volumeName.empty() ? std::string(platform::kFolderTypeName) : drive.volumeName;
    m_szDriveCaption = "Drive: " + caption + " (" + drive.path + ")";

    // Paired with values by index: a label added, removed or moved here needs the same change
    // there, since the loop below takes its length from this array alone.
    static constexpr const char* kLabels[] = {
        "Drive type: ", "File system: ", "Serial number: ", "Cluster size: ",
        "Total size: ", "Used space: ",  "Free space: ",
    };
    // Sizes are divided from bytes to kilobytes before formatting: 2,048,000 bytes reads "2,000
    // KB".
    const std::string values[] = {
        DriveTypeName(static_cast<std::int16_t>(drive.driveType)),
        drive.fileSystem,
        std::to_string(drive.serialNumber),
        ClusterText(m_lClusterSize, m_bAllocationAsStored),
        platform::FormatNumber(drive.totalSize / 1024, "###,##0 KB"),
        platform::FormatNumber(drive.UsedSpace() / 1024, "###,##0 KB"),
        platform::FormatNumber(drive.freeSpace / 1024, "###,##0 KB"),
    };
    for (std::size_t i = 0; i < std::size(kLabels); ++i) {
        const std::size_t row = m_lvReport.AddRow({}, kLabels[i]);
        // A table with a single column has no cell 1 to write, so it gets the labels only.
        if (m_lvReport.ColumnCount() > 1) {
            m_lvReport.SetCell(row, 1, values[i]);
        }
    }
    m_szDriveIconPath = drive.path;
}

}  // namespace quillet
