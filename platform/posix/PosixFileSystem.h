#pragma once
// The access object over POSIX (see PosixFileSystem.cpp for what it keeps and how it lists). Only
// the factory in PosixFileSystem.cpp makes one; its members live in two files: PosixFileSystem.cpp
// (folders, files, totals, drives) and PosixListing.cpp (the listing in progress, on one thread or
// with the read-ahead).
struct dirent64;

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Volume.h"
#include "platform/posix/ListingRecords.h"
#include "platform/posix/ReadAhead.h"

namespace platform::posix {

class PosixFileSystem final : public FileSystem {
  public:
    explicit PosixFileSystem(int threads) : m_threads(threads) {}
    // With `mounts` standing in for the system's mount table (tests).
    PosixFileSystem(int threads, std::vector<MountEntry> mounts) : m_threads(threads) {
        m_volumes.emplace(std::move(mounts));
    }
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
    double FileSize(FolderId folder, std::size_t index) override;
    ItemFacts FileFacts(FolderId folder, std::size_t index) override;
    FileIdentity FileIdentityOf(FolderId folder, std::size_t index) override;
    FileStorage FileStorageOf(FolderId folder, std::size_t index) override;
    FileIdentity FolderIdentityOf(FolderId folder) override;
    FolderListing FolderListingOf(FolderId folder) override;
    FolderId SubFolder(FolderId folder, std::size_t index) override;
    double FolderSize(FolderId folder) override;
    std::vector<std::string> ListFiles(FolderId folder, std::string_view pattern) override;
    ItemFacts GetFile(const std::string& path) override;
    std::string GetDriveName(const std::string& path) override;
    DriveFacts GetDrive(const std::string& name) override;
    int DriveType(const std::string& name) override;

    void ReleaseFiles(FolderId folder) override;
    void StopReading() override {
        m_serial.reset();
        m_ahead.reset();
    }
    std::vector<UnreadableFolder> UnreadableFolders() override { return m_unreadable; }
    void SetPoll(std::function<bool()> poll) override { m_poll = std::move(poll); }
    void SetScope(ScanScope scope) override {
        m_scope = std::move(scope);
        m_scope.Compile();  // the patterns are read once, for every listing and worker
    }

  private:
    struct Frame {
        FolderId folder;
        int fd;  // -1 while given up (too many open) or when it could not be opened again
        dev_t device;
        ino_t inode;
        std::uint32_t next;
        int reopenError;  // why the folder could not be opened again: its children fail with it
    };
    // What the listing needs to know of a device: whether a walk crosses into it at all (a kernel
    // interface, or what is mounted at /proc, /sys, /dev or /run, is not).
    struct DeviceKind {
        bool pseudo = false;
    };

    FolderRecord& Record(FolderId folder);
    const char* FolderNameAt(std::uint32_t offset) const { return m_folderNames.at(offset); }
    const char* FileNameAt(std::uint32_t offset) const { return m_fileNames.at(offset); }
    const FolderRecord& Listed(FolderId folder);
    FolderId Descend(const std::string& path);
    // The listing in progress (see "the listing in progress" below).
    void ListUntil(FolderId target);
    // Whether a folder not listed yet belongs to the tree being listed.
    bool InListing(FolderId folder) const;
    void StartListing(FolderId root);
    bool ListingActive() const noexcept { return m_serial || m_ahead; }
    bool ListingStep();
    bool NextStepClimbs() const;
    void MarkListedEmpty(FolderId folder);
    int ListOpened(FolderId folder, int fd, bool top, dev_t parentDevice, dev_t& device,
                   ino_t& inode);
    void StartSerial(FolderId root);
    bool SerialStep();
    void StartAhead(FolderId root, int workers);
    bool AheadStep();
    int WorkersFor(FolderId root);

    // Takes a listing into the records as ListOne would have read it.
    bool TakeListing(ReadAhead& ahead, FolderId folder, AheadTask& task);

    // The one-thread listing in progress: the folders of its path, the deepest with descriptors.
    struct SerialListing {
        std::vector<Frame> stack;
        std::size_t openCount = 0;
        std::size_t lowestOpen = 0;
        SerialListing() = default;
        SerialListing(const SerialListing&) = delete;
        SerialListing& operator=(const SerialListing&) = delete;
        ~SerialListing();
    };
    // The listing with read-ahead in progress: the read-ahead, and the path of folders whose
    // subfolders are still to take.
    struct AheadFrame {
        FolderId folder;
        AheadTask* task;
        std::uint32_t next;
    };
    struct AheadListing {
        std::unique_ptr<ReadAhead> ahead;
        std::vector<AheadFrame> stack;
    };
    struct NamesMark {
        std::uint32_t files;
        std::uint32_t folders;
    };
    bool KeepRecords(FolderId folder, std::size_t firstFile, NamesMark namesMark,
                     std::uint64_t directBytes, int failure, bool stopped);
    // Opens a folder of the records from its top folder, name by name (no path length limit).
    int OpenFromTop(FolderId folder, int flags);
    bool ListOne(FolderId folder, int fd);
    bool ListEntry(int fd, const dirent64& entry, std::uint64_t& directBytes, int& failure);
    void MarkUnreadable(FolderId folder, int error);
    // The owner's poll (SetPoll); false once a cancel has come (and for the rest of this object's
    // life).
    bool KeepGoing();
    const DeviceKind& KindOf(dev_t device);
    // Whether a folder on `device` is listed: the top folder always; one below it when it is on
    // its parent's device, or (not staying on one file system) on one that is no pseudo file
    // system. [any thread]
    bool Enters(dev_t device, bool top, dev_t parentDevice);
    // Why a folder on `device` that Enters refused was not entered.
    FolderListing::State NotEnteredReason(dev_t device);
    const VolumeTable& Volumes();
    std::size_t FileIndex(FolderId folder, std::size_t index);

    std::vector<FolderRecord> m_folders;
    std::vector<std::string> m_topPaths;
    // Folder names stay for the object's lifetime; file names go when their folder's files are
    // released.
    NameArena m_folderNames;
    NameArena m_fileNames;
    FileRecords m_files;
    // Times of files (by index in m_files) outside what a packed time holds: created, accessed,
    // modified, each set only where the record says kFarTime.
    std::unordered_map<std::size_t, std::array<DateTime, 3>> m_farTimes;
    // The files with several hard links counted so far (device and inode): a further name of one
    // is not counted again (KeepRecords).
    struct LinkKey {
        std::uint64_t inode;
        std::uint32_t device;
        bool operator==(const LinkKey&) const = default;
    };
    struct LinkKeyHash {
        std::size_t operator()(const LinkKey& key) const noexcept {
            return std::hash<std::uint64_t>()(key.inode ^ (std::uint64_t{key.device} << 40));
        }
    };
    std::unordered_set<LinkKey, LinkKeyHash> m_countedLinks;
    std::unordered_map<std::string, FolderId> m_byPath;
    std::vector<std::uint32_t> m_childNames;  // reused while listing one folder
    std::vector<std::string> m_excludedHere;  // the same for the names the scope leaves out
    // The names the scope left out of each folder listed, until its files are released.
    std::unordered_map<FolderId, std::vector<std::string>> m_excludedNames;
    std::unique_ptr<char[]> m_direntBuffer;  // reused by every directory read
    std::optional<VolumeTable> m_volumes;
    std::unordered_map<dev_t, DeviceKind> m_devices;
    std::unordered_map<std::string, DriveFacts> m_drives;
    std::vector<UnreadableFolder> m_unreadable;
    std::function<bool()> m_poll;
    ScanScope m_scope;  // read by the read-ahead's workers; set before any listing
    std::atomic<std::uint64_t> m_scanDevice{0};  // the device of the last top folder listed
    bool m_cancelled = false;
    int m_threads = 0;
    std::mutex m_kindLock;  // KindOf from the workers
    // Per device: the workers a listing starts with and those it may grow to (WorkersFor).
    std::unordered_map<dev_t, std::pair<int, int>> m_workersByDevice;
    int m_growTo = 0;  // of the listing being started
    // Last, so its workers stop before anything they use goes.
    FolderId m_listingRoot = kNoFolder;
    FolderId m_listingFirst = kNoFolder;  // the first record the listing in progress made
    std::unique_ptr<SerialListing> m_serial;
    std::unique_ptr<AheadListing> m_ahead;
};

}  // namespace platform::posix
