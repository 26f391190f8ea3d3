// The access object over Windows. It remembers, for its own lifetime, every folder it has listed:
// one record per folder and, until a walk releases them, one record per file (Win32FileSystem.h).
// A tree is listed depth first as the walks ask for its folders (Win32Listing.cpp), each folder by
// one directory read of its handle that gives every entry's name, 8.3 name, size, allocation,
// times, attributes and file index at once, so no file is looked at on its own; a folder's total
// size is then summed from the records (a file with several names once, by the first name the
// listing keeps), and the walks read a file's facts from its record.
//
// Paths reach the system in the "\\?\" form (no length limit). Reparse points that stand for
// another name (symbolic links, junctions, mount points) are never followed: such a folder is
// listed as a file with the Alias attribute, as a link is on every platform, so a walk never
// leaves the volume it started on nor meets a folder twice. Only the folder a walk starts from,
// named to GetFolder, is reached the way the caller named it.
//
// A folder that cannot be opened or listed lists as empty and is noted with the system's reason
// (UnreadableFolders); totals count what could be read. The host's poll is called for every entry
// and folder, and a cancel stops the listing at once.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include "platform/win32/Win32FileSystem.h"

#include <algorithm>
#include <atomic>

#include "platform/win32/Win32Errors.h"
#include "platform/win32/Win32Text.h"

namespace platform::win32 {

namespace {

constexpr FileTicks kTicksPerSecond = 10000000;
// 1601-01-01 to 1970-01-01 in seconds.
constexpr std::int64_t kEpochDifference = 11644473600LL;

FileTicks TicksOf(const FILETIME& time) {
    return static_cast<FileTicks>((static_cast<std::uint64_t>(time.dwHighDateTime) << 32) |
                                  time.dwLowDateTime);
}

std::uint64_t Join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

// A handle closed when it goes.
struct Handle {
    HANDLE value = INVALID_HANDLE_VALUE;
    explicit Handle(HANDLE h) : value(h) {}
    ~Handle() {
        if (value != INVALID_HANDLE_VALUE) {
            ::CloseHandle(value);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool Valid() const { return value != INVALID_HANDLE_VALUE; }
};

// One look at the item at `path`, following a reparse point or not.
DWORD LookAt(const std::string& path, bool follow, BY_HANDLE_FILE_INFORMATION& info,
             std::uint64_t* allocated = nullptr) {
    const Handle handle(::CreateFileW(
        SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
    if (!handle.Valid()) {
        return ::GetLastError();
    }
    if (!::GetFileInformationByHandle(handle.value, &info)) {
        return ::GetLastError();
    }
    if (allocated != nullptr) {
        FILE_STANDARD_INFO standard{};
        *allocated = ::GetFileInformationByHandleEx(handle.value, FileStandardInfo, &standard,
                                                    sizeof standard)
                         ? static_cast<std::uint64_t>(standard.AllocationSize.QuadPart)
                         : 0;
    }
    return ERROR_SUCCESS;
}

ItemFacts FactsOf(const BY_HANDLE_FILE_INFORMATION& info) {
    ItemFacts facts;
    const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.size = folder ? 0.0 : static_cast<double>(Join(info.nFileSizeHigh, info.nFileSizeLow));
    facts.created = DateFromTicks(TicksOf(info.ftCreationTime));
    facts.accessed = DateFromTicks(TicksOf(info.ftLastAccessTime));
    facts.modified = DateFromTicks(TicksOf(info.ftLastWriteTime));
    facts.attributes = AttributeWord(info.dwFileAttributes);
    return facts;
}

int DriveTypeCode(UINT type) {
    switch (type) {
        case DRIVE_REMOVABLE:
            return drivetype::kRemovable;
        case DRIVE_FIXED:
            return drivetype::kFixed;
        case DRIVE_REMOTE:
            return drivetype::kRemote;
        case DRIVE_CDROM:
            return drivetype::kCdRom;
        case DRIVE_RAMDISK:
            return drivetype::kRamDisk;
        default:
            return drivetype::kUnknown;
    }
}

// The root of a drive name as the volume calls take it: "C:\", "\\server\share\".
std::wstring VolumeRoot(const std::string& name) {
    std::wstring root = Wide(NormalPath(name));
    if (root.empty() || root.back() != L'\\') {
        root.push_back(L'\\');
    }
    return root;
}

}  // namespace

std::uint16_t AttributeWord(std::uint32_t attributes) {
    constexpr std::uint32_t kShown = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | 0x8 /* volume label */ |
                                     FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_COMPRESSED;
    static_assert(
        FILE_ATTRIBUTE_READONLY == attr::kReadOnly && FILE_ATTRIBUTE_HIDDEN == attr::kHidden &&
        FILE_ATTRIBUTE_SYSTEM == attr::kSystem && FILE_ATTRIBUTE_DIRECTORY == attr::kDirectory &&
        FILE_ATTRIBUTE_ARCHIVE == attr::kArchive && FILE_ATTRIBUTE_REPARSE_POINT == attr::kAlias &&
        FILE_ATTRIBUTE_COMPRESSED == attr::kCompressed);
    return static_cast<std::uint16_t>(attributes & kShown);
}

DateTime DateFromTicks(FileTicks ticks) {
    if (ticks <= 0) {
        return kNoDate;
    }
    const std::int64_t seconds = ticks / kTicksPerSecond - kEpochDifference;
    const std::int64_t nanoseconds = (ticks % kTicksPerSecond) * 100;
    return FromUnixTime(seconds, nanoseconds);
}

std::int64_t UnixSecondsFromTicks(FileTicks ticks) {
    return ticks / kTicksPerSecond - kEpochDifference;
}

Win32FileSystem::~Win32FileSystem() = default;

FolderRecord& Win32FileSystem::Record(FolderId folder) {
    if (folder >= m_folders.size()) {
        throw RuntimeError(errnum::kInvalidArgument, "FileSystem");
    }
    return m_folders[folder];
}

FolderId Win32FileSystem::GetFolder(const std::string& path) {
    if (path.empty()) {
        throw Error(errnum::kPathNotFound, "GetFolder", "Path not found: (empty)");
    }
    std::string normal = NormalPath(path);
    if (const auto found = m_byPath.find(normal); found != m_byPath.end()) {
        return found->second;
    }
    FolderId folder = Descend(normal);
    if (folder == kNoFolder) {
        BY_HANDLE_FILE_INFORMATION info{};
        if (const DWORD code = LookAt(normal, true, info); code != ERROR_SUCCESS) {
            throw ErrorFromWin32(code, "GetFolder", normal, errnum::kPathNotFound);
        }
        if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            throw Error(errnum::kPathNotFound, "GetFolder", "Path not found: " + normal);
        }
        FolderRecord record;
        record.top = true;
        record.name = normal;
        record.created = TicksOf(info.ftCreationTime);
        record.accessed = TicksOf(info.ftLastAccessTime);
        record.modified = TicksOf(info.ftLastWriteTime);
        record.attributes = info.dwFileAttributes;
        folder = static_cast<FolderId>(m_folders.size());
        m_folders.push_back(std::move(record));
    }
    m_byPath.emplace(std::move(normal), folder);
    return folder;
}

// Finds `path` among the records below a folder already listed, so asking again for a folder of
// a listed tree costs no system call. kNoFolder when the path leads outside what is known.
FolderId Win32FileSystem::Descend(const std::string& path) {
    std::string ancestor = ParentOf(path);
    while (!ancestor.empty() && m_byPath.find(ancestor) == m_byPath.end()) {
        ancestor = ParentOf(ancestor);
    }
    if (ancestor.empty()) {
        return kNoFolder;
    }
    FolderId folder = m_byPath.at(ancestor);
    std::string_view rest = std::string_view(path).substr(ancestor.size());
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == '\\') {
            rest.remove_prefix(1);
        }
        const std::size_t separator = rest.find('\\');
        const std::string_view component = rest.substr(0, separator);
        rest = separator == std::string_view::npos ? std::string_view() : rest.substr(separator);
        if (component.empty()) {
            continue;
        }
        if (m_folders[folder].listing == Listing::NotListed && !m_stack.empty() &&
            InListing(folder)) {
            ListUntil(folder);  // a folder of the tree in progress the listing has not reached
        }
        const FolderRecord& record = m_folders[folder];
        if (record.listing != Listing::Listed || component == "." || component == "..") {
            return kNoFolder;
        }
        FolderId child = kNoFolder;
        for (std::uint32_t i = 0; i < record.subCount; ++i) {
            if (SameName(component, m_folders[record.firstSub + i].name)) {
                child = record.firstSub + i;
                break;
            }
        }
        if (child == kNoFolder) {
            return kNoFolder;
        }
        folder = child;
    }
    return folder;
}

std::string Win32FileSystem::FolderPath(FolderId folder) {
    std::vector<FolderId> chain;
    FolderId at = folder;
    while (!Record(at).top) {
        chain.push_back(at);
        at = m_folders[at].parent;
    }
    std::string path = m_folders[at].name;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (path.back() != '\\') {
            path.push_back('\\');
        }
        path.append(m_folders[*it].name);
    }
    return path;
}

std::string Win32FileSystem::FolderName(FolderId folder) {
    const FolderRecord& record = Record(folder);
    return record.top ? std::string(NameOf(record.name)) : record.name;
}

std::string Win32FileSystem::FolderShortName(FolderId folder) {
    const FolderRecord& record = Record(folder);
    return record.top || record.shortName.empty() ? FolderName(folder) : record.shortName;
}

std::string Win32FileSystem::ParentPath(FolderId folder) {
    const FolderRecord& record = Record(folder);
    return record.top ? ParentOf(record.name) : FolderPath(record.parent);
}

ItemFacts Win32FileSystem::FolderFacts(FolderId folder) {
    const FolderRecord& record = Record(folder);
    ItemFacts facts;
    facts.created = DateFromTicks(record.created);
    facts.accessed = DateFromTicks(record.accessed);
    facts.modified = DateFromTicks(record.modified);
    facts.attributes = AttributeWord(record.attributes);
    return facts;
}

void Win32FileSystem::MarkUnreadable(FolderId folder, unsigned long code) {
    FolderRecord& record = m_folders[folder];
    record.listing = Listing::Unreadable;
    record.error = code;
    record.files.clear();
    record.fileCount = 0;
    record.subCount = 0;
    record.directBytes = 0;
    m_unreadable.push_back({FolderPath(folder), SystemReason(code)});
}

bool Win32FileSystem::KeepGoing() {
    if (!m_cancelled && m_poll && !m_poll()) {
        m_cancelled = true;
    }
    return !m_cancelled;
}

const FolderRecord& Win32FileSystem::Listed(FolderId folder) {
    if (Record(folder).listing == Listing::NotListed) {
        ListUntil(folder);
    }
    return m_folders[folder];
}

const FileRecord& Win32FileSystem::File(FolderId folder, std::size_t index) {
    const FolderRecord& record = Listed(folder);
    if (index >= record.fileCount || record.filesReleased) {
        throw RuntimeError(errnum::kInvalidArgument, "Files");
    }
    return record.files[index];
}

std::string_view Win32FileSystem::FileName(FolderId folder, std::size_t index) {
    return File(folder, index).name;
}

std::string_view Win32FileSystem::FileShortName(FolderId folder, std::size_t index) {
    const FileRecord& file = File(folder, index);
    return file.shortName.empty() ? std::string_view(file.name) : std::string_view(file.shortName);
}

double Win32FileSystem::FileSize(FolderId folder, std::size_t index) {
    return static_cast<double>(File(folder, index).size);
}

ItemFacts Win32FileSystem::FileFacts(FolderId folder, std::size_t index) {
    const FileRecord& file = File(folder, index);
    ItemFacts facts;
    facts.size = static_cast<double>(file.size);
    facts.created = DateFromTicks(file.created);
    facts.accessed = DateFromTicks(file.accessed);
    facts.modified = DateFromTicks(file.modified);
    facts.attributes = AttributeWord(file.attributes);
    facts.stored = static_cast<double>(file.stored);
    return facts;
}

FileStorage Win32FileSystem::FileStorageOf(FolderId folder, std::size_t index) {
    const FileRecord& file = File(folder, index);
    return {static_cast<double>(file.stored), file.counted};
}

FileIdentity Win32FileSystem::FileIdentityOf(FolderId folder, std::size_t index) {
    const FileRecord& file = File(folder, index);
    FileIdentity identity;
    identity.modified = UnixSecondsFromTicks(file.modified);
    identity.device = m_folders[folder].volumeSerial;
    identity.inode = file.fileId;
    return identity;
}

FileIdentity Win32FileSystem::FolderIdentityOf(FolderId folder) {
    const FolderRecord& record = Record(folder);
    if (record.fileId == 0) {
        return FileSystem::FolderIdentityOf(folder);  // never opened: its facts as listed
    }
    FileIdentity identity;
    identity.device = record.volumeSerial;
    identity.inode = record.fileId;
    identity.modified = UnixSecondsFromTicks(record.modified);
    return identity;
}

FolderId Win32FileSystem::SubFolder(FolderId folder, std::size_t index) {
    const FolderRecord& record = Listed(folder);
    if (index >= record.subCount) {
        throw RuntimeError(errnum::kInvalidArgument, "SubFolders");
    }
    return record.firstSub + static_cast<FolderId>(index);
}

std::vector<std::string> Win32FileSystem::ListFiles(FolderId folder, std::string_view pattern) {
    const FolderRecord& record = Listed(folder);
    if (record.filesReleased) {
        throw RuntimeError(errnum::kInvalidArgument, "ListFiles");
    }
    std::vector<std::string> names;
    for (const FileRecord& file : record.files) {
        if (MatchesPattern(file.name, pattern)) {
            names.push_back(file.name);
        }
    }
    return names;
}

void Win32FileSystem::ReleaseFiles(FolderId folder) {
    FolderRecord& record = Record(folder);
    if (record.listing != Listing::Listed || record.filesReleased) {
        return;
    }
    record.filesReleased = true;
    record.files = {};
}

double Win32FileSystem::FolderSize(FolderId folder) {
    Listed(folder);
    // Post-order over the records, without recursion (trees may be deep). Folders that could not
    // be read, and those a cancel left unlisted, count as empty.
    std::vector<std::pair<FolderId, bool>> stack{{folder, false}};
    while (!stack.empty()) {
        auto [at, expanded] = stack.back();
        FolderRecord& record = m_folders[at];
        if (record.total != Total::Unknown) {
            stack.pop_back();
            continue;
        }
        if (record.listing == Listing::NotListed && !m_cancelled) {
            ListUntil(at);
            continue;
        }
        if (record.listing != Listing::Listed) {
            record.total = Total::Known;
            record.totalBytes = 0;
            stack.pop_back();
            continue;
        }
        if (!expanded) {
            stack.back().second = true;
            const std::uint32_t first = record.firstSub;
            const std::uint32_t count = record.subCount;
            for (std::uint32_t i = 0; i < count; ++i) {
                if (m_folders[first + i].total == Total::Unknown) {
                    stack.emplace_back(first + i, false);
                }
            }
            continue;
        }
        std::uint64_t total = record.directBytes;
        for (std::uint32_t i = 0; i < record.subCount; ++i) {
            total += m_folders[record.firstSub + i].totalBytes;
        }
        FolderRecord& done = m_folders[at];
        done.totalBytes = total;
        done.total = Total::Known;
        stack.pop_back();
    }
    return static_cast<double>(m_folders[folder].totalBytes);
}

ItemFacts Win32FileSystem::GetFile(const std::string& path) {
    const std::string normal = NormalPath(path);
    BY_HANDLE_FILE_INFORMATION info{};
    std::uint64_t allocated = 0;
    if (const DWORD code = LookAt(normal, false, info, &allocated); code != ERROR_SUCCESS) {
        throw ErrorFromWin32(code, "GetFile", normal, errnum::kFileNotFound);
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        throw Error(errnum::kFileNotFound, "GetFile", "File not found: " + normal);
    }
    ItemFacts facts = FactsOf(info);
    facts.stored = static_cast<double>(allocated);
    return facts;
}

std::string Win32FileSystem::GetDriveName(const std::string& path) {
    const std::wstring system = SystemPath(NormalPath(path));
    std::wstring volume(system.size() + 2, L'\0');
    if (::GetVolumePathNameW(system.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        volume.resize(volume.find(L'\0'));
        return NormalPath(ShownPath(volume));
    }
    const std::string normal = NormalPath(path);
    return normal.size() >= 3 && normal[1] == ':' ? normal.substr(0, 3) : normal;
}

DriveFacts Win32FileSystem::GetDrive(const std::string& name) {
    const std::string normal = NormalPath(name);
    if (const auto known = m_drives.find(normal); known != m_drives.end()) {
        return known->second;
    }
    const std::wstring root = VolumeRoot(normal);
    const UINT type = ::GetDriveTypeW(root.c_str());
    if (type == DRIVE_NO_ROOT_DIR || normal.empty()) {
        throw Error(errnum::kNoSuchDrive, "GetDrive", "Device unavailable: " + name);
    }
    DriveFacts facts;
    facts.path = normal;
    facts.driveType = DriveTypeCode(type);
    wchar_t label[MAX_PATH + 1] = {};
    wchar_t fileSystem[MAX_PATH + 1] = {};
    DWORD serial = 0;
    DWORD longestName = 0;
    DWORD flags = 0;
    if (!::GetVolumeInformationW(root.c_str(), label, MAX_PATH + 1, &serial, &longestName, &flags,
                                 fileSystem, MAX_PATH + 1)) {
        throw LastError("GetDrive", normal, errnum::kDeviceUnavailable);
    }
    facts.volumeName = Utf8(label);
    facts.fileSystem = Utf8(fileSystem);
    facts.serialNumber = static_cast<std::int32_t>(serial);
    ULARGE_INTEGER available{};
    ULARGE_INTEGER total{};
    ULARGE_INTEGER free{};
    if (!::GetDiskFreeSpaceExW(root.c_str(), &available, &total, &free)) {
        throw LastError("GetDrive", normal, errnum::kDeviceUnavailable);
    }
    facts.totalSize = static_cast<double>(total.QuadPart);
    facts.freeSpace = static_cast<double>(available.QuadPart);
    // What quotas keep from this user is free, but not the user's to write.
    facts.reservedSpace = free.QuadPart > available.QuadPart
                              ? static_cast<double>(free.QuadPart - available.QuadPart)
                              : 0.0;
    m_drives.emplace(normal, facts);
    return facts;
}

int Win32FileSystem::DriveType(const std::string& name) {
    if (name.empty()) {
        return drivetype::kUnknown;
    }
    return DriveTypeCode(::GetDriveTypeW(VolumeRoot(name).c_str()));
}

}  // namespace platform::win32

namespace platform {

namespace {
std::atomic<int> g_readAheadThreads{0};
}  // namespace

// One listing thread on Windows: the worker count is kept for the hosts that set it, and every
// access object lists on the thread that asks.
std::unique_ptr<FileSystem> CreateFileSystemWithThreads(int threads) {
    (void)threads;
    return std::make_unique<win32::Win32FileSystem>();
}

std::unique_ptr<FileSystem> CreateFileSystem() {
    return CreateFileSystemWithThreads(g_readAheadThreads.load());
}

void SetReadAheadThreads(int threads) {
    g_readAheadThreads.store(std::max(threads, 0));
}

int ReadAheadThreads() {
    return g_readAheadThreads.load();
}

}  // namespace platform
