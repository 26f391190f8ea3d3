#pragma once
// The access object over Windows (see Win32FileSystem.cpp for what it keeps and how it lists).
// Only the factory in Win32FileSystem.cpp makes one; its members live in two files:
// Win32FileSystem.cpp (folders, files, totals, drives) and Win32Listing.cpp (the listing in
// progress). No Windows header here: handles and structures stay in the .cpp files.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/FileSystem.h"

namespace platform::win32 {

inline constexpr FolderId kNoFolder = 0xFFFFFFFFu;

enum class Listing : std::uint8_t { NotListed, Listed, Unreadable };
enum class Total : std::uint8_t { Unknown, Known };

// A file time as the listing reads it: 100-nanosecond ticks since 1601-01-01 UTC (0: the file
// system does not keep it). It becomes a local DateTime only when a walk asks for the facts.
using FileTicks = std::int64_t;

// What the listing keeps of one file until the walk releases its folder's files.
struct FileRecord {
    std::string name;
    std::string shortName;  // the 8.3 name; empty when the name is one already (or none is kept)
    std::uint64_t size = 0;
    std::uint64_t stored = 0;  // the bytes the volume allocates to it
    FileTicks created = 0;
    FileTicks accessed = 0;
    FileTicks modified = 0;
    std::uint64_t fileId = 0;      // the volume's file index (0 where the volume has none)
    std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits as listed
    bool counted = true;           // a further name of a file counted before: false
};

struct FolderRecord {
    FolderId parent = kNoFolder;
    std::string name;  // for a top record, its whole path
    std::string shortName;
    std::vector<FileRecord> files;  // emptied when released
    std::uint32_t fileCount = 0;
    std::uint32_t firstSub = 0;
    std::uint32_t subCount = 0;
    std::uint64_t directBytes = 0;
    std::uint64_t totalBytes = 0;
    // The folder's own facts as its parent's listing gave them (top folders are looked at).
    FileTicks created = 0;
    FileTicks accessed = 0;
    FileTicks modified = 0;
    std::uint32_t attributes = 0;
    // What the opened folder told of itself, for the scan history (0 if not opened).
    std::uint64_t fileId = 0;
    std::uint32_t volumeSerial = 0;
    unsigned long error = 0;  // Win32 code of a failed listing
    Listing listing = Listing::NotListed;
    Total total = Total::Unknown;
    bool top = false;
    bool filesReleased = false;
};

// The file indexes of one volume met so far: a set of 64-bit numbers (never 0) in one array with
// open addressing, kept at most half full, so it takes 16 bytes or less per file where a node set
// takes some 40. Every file of a volume with hard links enters it (the directory read tells no
// link count), so it is as large as the scan.
class FileIndexSet {
  public:
    // Adds `index`; false when it was there already.
    bool Insert(std::uint64_t index);
    std::size_t Size() const noexcept { return m_count; }

  private:
    void Grow();
    std::vector<std::uint64_t> m_slots;
    std::size_t m_count = 0;
};

class Win32FileSystem final : public FileSystem {
  public:
    Win32FileSystem() = default;
    ~Win32FileSystem() override;
    FolderId GetFolder(const std::string& path) override;
    std::string FolderPath(FolderId folder) override;
    std::string FolderName(FolderId folder) override;
    std::string ParentPath(FolderId folder) override;
    ItemFacts FolderFacts(FolderId folder) override;
    std::size_t FileCount(FolderId folder) override { return Listed(folder).fileCount; }
    std::size_t SubFolderCount(FolderId folder) override { return Listed(folder).subCount; }
    double DirectSize(FolderId folder) override {
        return static_cast<double>(Listed(folder).directBytes);
    }
    std::string_view FileName(FolderId folder, std::size_t index) override;
    std::string_view FileShortName(FolderId folder, std::size_t index) override;
    std::string FolderShortName(FolderId folder) override;
    double FileSize(FolderId folder, std::size_t index) override;
    ItemFacts FileFacts(FolderId folder, std::size_t index) override;
    FileIdentity FileIdentityOf(FolderId folder, std::size_t index) override;
    FileStorage FileStorageOf(FolderId folder, std::size_t index) override;
    FileIdentity FolderIdentityOf(FolderId folder) override;
    FolderId SubFolder(FolderId folder, std::size_t index) override;
    double FolderSize(FolderId folder) override;
    std::vector<std::string> ListFiles(FolderId folder, std::string_view pattern) override;
    ItemFacts GetFile(const std::string& path) override;
    std::string GetDriveName(const std::string& path) override;
    DriveFacts GetDrive(const std::string& name) override;
    int DriveType(const std::string& name) override;

    void ReleaseFiles(FolderId folder) override;
    void StopReading() override { m_stack.clear(); }
    std::vector<UnreadableFolder> UnreadableFolders() override { return m_unreadable; }
    void SetPoll(std::function<bool()> poll) override { m_poll = std::move(poll); }
    void SetScope(ScanScope scope) override {
        m_scope = std::move(scope);
        m_scope.Compile();
    }

  private:
    // One folder of the listing's path: the folder, its next subfolder to list, and the length
    // of the system path (m_listingPath) that names it.
    struct Frame {
        FolderId folder;
        std::uint32_t next;
        std::size_t pathLength;
    };

    FolderRecord& Record(FolderId folder);
    const FolderRecord& Listed(FolderId folder);
    const FileRecord& File(FolderId folder, std::size_t index);
    FolderId Descend(const std::string& path);
    void MarkUnreadable(FolderId folder, unsigned long code);
    bool KeepGoing();

    // The listing in progress (Win32Listing.cpp).
    void ListUntil(FolderId target);
    bool InListing(FolderId folder) const;
    void StartListing(FolderId root);
    bool ListingStep();
    bool NextStepClimbs() const;
    // Reads the folder at the system path `path` into the records; false when it has no
    // subfolders to go on with (failed, stopped, or none).
    bool ListOne(FolderId folder, const std::wstring& path);
    // Whether files of the volume `serial` can have several names (then each file's index is
    // remembered, so a further name is not counted again).
    bool HasHardLinks(void* handle, std::uint32_t serial);

    std::vector<FolderRecord> m_folders;
    std::unordered_map<std::string, FolderId> m_byPath;  // by normal path, upper case
    // The files counted so far, by volume serial and file index, on volumes with hard links.
    std::unordered_map<std::uint32_t, FileIndexSet> m_countedFiles;
    std::unordered_map<std::uint32_t, bool> m_linkVolumes;
    std::unordered_map<std::string, DriveFacts> m_drives;
    std::vector<UnreadableFolder> m_unreadable;
    std::vector<char> m_buffer;  // reused by every directory read
    std::function<bool()> m_poll;
    ScanScope m_scope;
    bool m_cancelled = false;
    FolderId m_listingRoot = kNoFolder;
    FolderId m_listingFirst = kNoFolder;
    std::vector<Frame> m_stack;
    std::wstring m_listingPath;
};

// The Windows attribute bits as the report's attribute word reads them: the word's bits are the
// system's own (Read-Only 1, Hidden 2, System 4, Volume 8, Directory 16, Archive 32, Alias 1024 for
// a reparse point, Compressed 2048); the others (Normal, Temporary, Sparse, Offline ...) are left
// out.
std::uint16_t AttributeWord(std::uint32_t attributes);

// A file time from 100-nanosecond ticks since 1601 (0: not kept, kNoDate) to a local DateTime.
DateTime DateFromTicks(FileTicks ticks);
std::int64_t UnixSecondsFromTicks(FileTicks ticks);

}  // namespace platform::win32
