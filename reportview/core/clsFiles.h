#pragma once
// The record of one row of a saved report: the row's cells plus the drive and folder report values
// that were on screen when the report was saved (every record of a report file repeats them). The
// record writes itself as the text of one `node` element of a report file (ToXML) and fills itself
// from a `node` element the XML library has read (FromXML). Records are plain values owned by the
// report-file code, which makes them while a file is written or read and drops them afterwards.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Formats.h"
#include "reportview/core/quillet_export.h"

namespace lattamer {
class CXmlElement;
}

namespace quillet {

class QUILLET_EXPORT clsFiles {
  public:
    // Alternate is a fixed text of this many characters.
    static constexpr std::size_t kAlternateLength = 14;
    // The number of fields, each written as one element.
    static constexpr std::size_t kFieldCount = 31;

    // The record as one `node` element on one line, without a line end: "<node>", TAB, each of
    // the 31 fields as "<name>value</name>" followed by TAB, "</node>", TAB. In texts "&", "<"
    // and ">" are written as "&amp;", "&lt;" and "&gt;"; a text that is not UTF-8 (a file name
    // in another encoding) as "<name enc='bytes'>value</name>" (AppendFieldText); counts in plain
    // decimal; dates in the general date form of the conventions in force, a date that is not
    // known (platform::kNoDate) as an empty element.
    std::string ToXML() const;
    // Appends what ToXML returns to `out` (the report-file writer builds one buffer).
    void AppendXML(std::string& out) const;

    // Assigns the fields named by the child elements of `p_objElement`, in document order: names
    // compare exactly, unknown names are skipped, a repeated name is assigned again. A text
    // element with enc='bytes' gives back the exact bytes that were written. An empty date
    // element is a date that is not known (platform::kNoDate). A count or date whose body does not
    // convert (an empty count included) raises 13 (type mismatch), a count beyond 32 bits raises
    // 6 (overflow); the children before it stay assigned.
    void FromXML(const lattamer::CXmlElement& p_objElement);

    void FileName(std::string p_szFileName) { m_szFileName = std::move(p_szFileName); }
    const std::string& FileName() const noexcept { return m_szFileName; }
    // Keeps the first 14 characters of a longer value and pads a shorter one with blanks.
    void Alternate(std::string_view p_szAlternate);
    const std::string& Alternate() const noexcept { return m_szAlternate; }
    void Files(std::int32_t p_lFiles) noexcept { m_lFiles = p_lFiles; }
    std::int32_t Files() const noexcept { return m_lFiles; }
    void Folders(std::int32_t p_lFolders) noexcept { m_lFolders = p_lFolders; }
    std::int32_t Folders() const noexcept { return m_lFolders; }
    void FileSize(std::string p_szFileSize) { m_szFileSize = std::move(p_szFileSize); }
    const std::string& FileSize() const noexcept { return m_szFileSize; }
    void FileSizeAllocated(std::string p_szFileSizeAllocated) {
        m_szFileSizeAllocated = std::move(p_szFileSizeAllocated);
    }
    const std::string& FileSizeAllocated() const noexcept { return m_szFileSizeAllocated; }
    void FileSizeLost(std::string p_szFileSizeLost) {
        m_szFileSizeLost = std::move(p_szFileSizeLost);
    }
    const std::string& FileSizeLost() const noexcept { return m_szFileSizeLost; }
    void FileSizePercent(std::string p_szFileSizePercent) {
        m_szFileSizePercent = std::move(p_szFileSizePercent);
    }
    const std::string& FileSizePercent() const noexcept { return m_szFileSizePercent; }
    void FileType(std::string p_szFileType) { m_szFileType = std::move(p_szFileType); }
    const std::string& FileType() const noexcept { return m_szFileType; }
    void Parent(std::string p_szParent) { m_szParent = std::move(p_szParent); }
    const std::string& Parent() const noexcept { return m_szParent; }
    void CreationTime(platform::DateTime p_ftCreationTime) noexcept {
        m_ftCreationTime = p_ftCreationTime;
    }
    platform::DateTime CreationTime() const noexcept { return m_ftCreationTime; }
    void LastAccessTime(platform::DateTime p_ftLastAccessTime) noexcept {
        m_ftLastAccessTime = p_ftLastAccessTime;
    }
    platform::DateTime LastAccessTime() const noexcept { return m_ftLastAccessTime; }
    void LastWriteTime(platform::DateTime p_ftLastWriteTime) noexcept {
        m_ftLastWriteTime = p_ftLastWriteTime;
    }
    platform::DateTime LastWriteTime() const noexcept { return m_ftLastWriteTime; }
    void Attributes(std::string p_szAttributes) { m_szAttributes = std::move(p_szAttributes); }
    const std::string& Attributes() const noexcept { return m_szAttributes; }
    void Icon(std::int32_t p_lIcon) noexcept { m_lIcon = p_lIcon; }
    std::int32_t Icon() const noexcept { return m_lIcon; }
    void DeviceName(std::string p_szDeviceName) { m_szDeviceName = std::move(p_szDeviceName); }
    const std::string& DeviceName() const noexcept { return m_szDeviceName; }
    void DeviceType(std::string p_szDeviceType) { m_szDeviceType = std::move(p_szDeviceType); }
    const std::string& DeviceType() const noexcept { return m_szDeviceType; }
    void FileSystem(std::string p_szFileSystem) { m_szFileSystem = std::move(p_szFileSystem); }
    const std::string& FileSystem() const noexcept { return m_szFileSystem; }
    void SerialNumber(std::string p_szSerialNumber) {
        m_szSerialNumber = std::move(p_szSerialNumber);
    }
    const std::string& SerialNumber() const noexcept { return m_szSerialNumber; }
    void TotalSize(std::string p_szTotalSize) { m_szTotalSize = std::move(p_szTotalSize); }
    const std::string& TotalSize() const noexcept { return m_szTotalSize; }
    void UsedSpace(std::string p_szUsedSpace) { m_szUsedSpace = std::move(p_szUsedSpace); }
    const std::string& UsedSpace() const noexcept { return m_szUsedSpace; }
    void FreeSpace(std::string p_szFreeSpace) { m_szFreeSpace = std::move(p_szFreeSpace); }
    const std::string& FreeSpace() const noexcept { return m_szFreeSpace; }
    void ShareName(std::string p_szShareName) { m_szShareName = std::move(p_szShareName); }
    const std::string& ShareName() const noexcept { return m_szShareName; }
    void Cluster(std::string p_szCluster) { m_szCluster = std::move(p_szCluster); }
    const std::string& Cluster() const noexcept { return m_szCluster; }
    void FolderName(std::string p_szFolderName) { m_szFolderName = std::move(p_szFolderName); }
    const std::string& FolderName() const noexcept { return m_szFolderName; }
    void FolderCount(std::int32_t p_lFolderCount) noexcept { m_lFolderCount = p_lFolderCount; }
    std::int32_t FolderCount() const noexcept { return m_lFolderCount; }
    void FileCount(std::int32_t p_lFileCount) noexcept { m_lFileCount = p_lFileCount; }
    std::int32_t FileCount() const noexcept { return m_lFileCount; }
    void PercentofDrive(std::string p_szPercentofDrive) {
        m_szPercentofDrive = std::move(p_szPercentofDrive);
    }
    const std::string& PercentofDrive() const noexcept { return m_szPercentofDrive; }
    void FolderTotalSize(std::string p_szFolderTotalSize) {
        m_szFolderTotalSize = std::move(p_szFolderTotalSize);
    }
    const std::string& FolderTotalSize() const noexcept { return m_szFolderTotalSize; }
    void FolderAllocatedSpace(std::string p_szFolderAllocatedSpace) {
        m_szFolderAllocatedSpace = std::move(p_szFolderAllocatedSpace);
    }
    const std::string& FolderAllocatedSpace() const noexcept { return m_szFolderAllocatedSpace; }
    void FolderLostSpace(std::string p_szFolderLostSpace) {
        m_szFolderLostSpace = std::move(p_szFolderLostSpace);
    }
    const std::string& FolderLostSpace() const noexcept { return m_szFolderLostSpace; }

    // The element name of field `index` (0-based, in field order).
    static std::string_view ElementName(std::size_t index);
    // Whether field `index` holds text (written with AppendFieldText), not a count or a date.
    static bool IsTextField(std::size_t index);

    friend bool operator==(const clsFiles&, const clsFiles&) = default;

  private:
    struct Field;
    static const Field kFields[kFieldCount];
    // The field whose element is named `name`, or kFieldCount. `hint` is tried first: in files
    // this program wrote, the children come in field order.
    static std::size_t FieldIndex(std::string_view name, std::size_t hint) noexcept;

    std::string m_szFileName;
    std::string m_szAlternate = std::string(kAlternateLength, '\0');
    std::int32_t m_lFiles = 0;
    std::int32_t m_lFolders = 0;
    std::string m_szFileSize;
    std::string m_szFileSizeAllocated;
    std::string m_szFileSizeLost;
    std::string m_szFileSizePercent;
    std::string m_szFileType;
    std::string m_szParent;
    platform::DateTime m_ftCreationTime = 0;
    platform::DateTime m_ftLastAccessTime = 0;
    platform::DateTime m_ftLastWriteTime = 0;
    std::string m_szAttributes;
    std::int32_t m_lIcon = 0;
    std::string m_szDeviceName;
    std::string m_szDeviceType;
    std::string m_szFileSystem;
    std::string m_szSerialNumber;
    std::string m_szTotalSize;
    std::string m_szUsedSpace;
    std::string m_szFreeSpace;
    std::string m_szShareName;
    std::string m_szCluster;
    std::string m_szFolderName;
    std::int32_t m_lFolderCount = 0;
    std::int32_t m_lFileCount = 0;
    std::string m_szPercentofDrive;
    std::string m_szFolderTotalSize;
    std::string m_szFolderAllocatedSpace;
    std::string m_szFolderLostSpace;
};

// A count text as a 32-bit integer, as the report reads counts back: decimal digits with an
// optional sign, or any number the conventions in force can read (digit grouping, decimals
// rounded half to even). Raises 13 (type mismatch) for other text, 6 (overflow) outside 32 bits;
// `source` names the routine in the error.
std::int32_t CountFromText(std::string_view text, const char* source);

// Appends `text` as element text: "&", "<" and ">" as "&amp;", "&lt;" and "&gt;"; blanks (space,
// TAB, CR, LF) at either end as numeric references ("&#32;", "&#9;", "&#13;", "&#10;"), which the
// reader decodes after trimming, so they survive a round trip; every other byte as it is. ToXML
// writes texts this way; the report-file writer shares it.
QUILLET_EXPORT void AppendEscaped(std::string& out, std::string_view text);

// The rest of a text field's element after its name, up to its end tag: ">" and the text as
// AppendEscaped writes it when the text is UTF-8; otherwise " enc='bytes'>" and the text with
// every byte that is not part of a valid UTF-8 sequence, and every "%", written as "%" and two
// upper-case hexadecimal digits ("caf\xE9" as "caf%E9"), so the element is UTF-8 like the rest of
// the file and the exact bytes come back (FieldText). Files without the attribute read as before.
QUILLET_EXPORT void AppendFieldText(std::string& out, std::string_view text);
// The text of a text field's element: its body, decoded when it carries enc='bytes'.
QUILLET_EXPORT std::string FieldText(const lattamer::CXmlElement& element);

// A date text as a date-time in the general date form of the conventions in force; raises 13
// (type mismatch) for other text, the empty text included.
QUILLET_EXPORT platform::DateTime DateFromText(std::string_view text, const char* source);

}  // namespace quillet
