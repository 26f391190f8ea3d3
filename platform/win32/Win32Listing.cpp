// The listing in progress of the access object over Windows: a tree is listed as the walks ask
// for its folders, depth first on the calling thread, with the records, order, unreadable folders
// and polls of the listing on every platform. (There is no read-ahead here: each folder is one
// directory read of a few large batches, and the walks wait for one folder at a time.)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include "platform/win32/Win32FileSystem.h"
#include "platform/win32/Win32Text.h"

namespace platform::win32 {

namespace {

// The buffer of one directory read: a batch of entries.
constexpr std::size_t kDirectoryBuffer = 64 * 1024;

FileTicks Ticks(const LARGE_INTEGER& value) {
    return static_cast<FileTicks>(value.QuadPart);
}

bool IsDotOrDotDot(const wchar_t* name, std::size_t length) {
    return (length == 1 && name[0] == L'.') || (length == 2 && name[0] == L'.' && name[1] == L'.');
}

// Whether an entry is a reparse point that stands for another name (a symbolic link, a junction,
// a mount point): never entered. The directory read gives its tag in place of the size of its
// extended attributes.
bool IsNameSurrogate(const FILE_ID_BOTH_DIR_INFO& entry) {
    return (entry.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsReparseTagNameSurrogate(entry.EaSize);
}

struct FolderHandle {
    HANDLE value;
    explicit FolderHandle(HANDLE h) : value(h) {}
    ~FolderHandle() {
        if (value != INVALID_HANDLE_VALUE) {
            ::CloseHandle(value);
        }
    }
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
};

}  // namespace

bool FileIndexSet::Insert(std::uint64_t index) {
    if ((m_count + 1) * 2 > m_slots.size()) {
        Grow();
    }
    const std::size_t mask = m_slots.size() - 1;
    for (std::size_t at = static_cast<std::size_t>((index * 0x9E3779B97F4A7C15ULL) >> 17) & mask;;
         at = (at + 1) & mask) {
        if (m_slots[at] == index) {
            return false;
        }
        if (m_slots[at] == 0) {
            m_slots[at] = index;
            ++m_count;
            return true;
        }
    }
}

void FileIndexSet::Grow() {
    std::vector<std::uint64_t> old = std::move(m_slots);
    m_slots.assign(old.empty() ? 1024 : old.size() * 2, 0);
    m_count = 0;
    for (const std::uint64_t index : old) {
        if (index != 0) {
            Insert(index);
        }
    }
}

bool Win32FileSystem::HasHardLinks(void* handle, std::uint32_t serial) {
    if (const auto known = m_linkVolumes.find(serial); known != m_linkVolumes.end()) {
        return known->second;
    }
    wchar_t fileSystem[MAX_PATH + 1] = {};
    DWORD flags = 0;
    bool links = true;  // when the volume does not say, a file index seen twice is one file
    if (::GetVolumeInformationByHandleW(static_cast<HANDLE>(handle), nullptr, 0, nullptr, nullptr,
                                        &flags, fileSystem, MAX_PATH + 1)) {
        // Some systems leave the flag out for NTFS, which always has hard links.
        links = (flags & FILE_SUPPORTS_HARD_LINKS) != 0 || std::wstring_view(fileSystem) == L"NTFS";
    }
    m_linkVolumes.emplace(serial, links);
    return links;
}

// Reads one folder's entries into the records: files with their facts and subfolder records, both
// in the order the file system returns them. On failure nothing of the folder is kept and it is
// marked unreadable; a cancel leaves it unlisted.
bool Win32FileSystem::ListOne(FolderId folder, const std::wstring& path) {
    const bool top = m_folders[folder].top;
    // A top folder is reached the way the caller named it; folders found by listing are never
    // reparse points that stand for another name, and are opened as they are.
    const FolderHandle handle(::CreateFileW(
        path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_BACKUP_SEMANTICS | (top ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
    if (handle.value == INVALID_HANDLE_VALUE) {
        MarkUnreadable(folder, ::GetLastError());
        return false;
    }
    BY_HANDLE_FILE_INFORMATION self{};
    std::uint32_t serial = 0;
    if (::GetFileInformationByHandle(handle.value, &self)) {
        serial = self.dwVolumeSerialNumber;
        m_folders[folder].volumeSerial = serial;
        m_folders[folder].fileId =
            (static_cast<std::uint64_t>(self.nFileIndexHigh) << 32) | self.nFileIndexLow;
    }
    if (!top) {
        // A folder that is a reparse point standing for another name now (made so since its
        // parent was listed, or listed without its reparse bit, as some emulations list links)
        // is not entered: it lists as empty, with the attribute word the system gives it.
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(handle.value, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
            IsReparseTagNameSurrogate(tag.ReparseTag)) {
            FolderRecord& record = m_folders[folder];
            record.attributes |= tag.FileAttributes;
            record.listing = Listing::Listed;
            record.firstSub = static_cast<std::uint32_t>(m_folders.size());
            return false;
        }
    }
    if (m_buffer.size() < kDirectoryBuffer) {
        m_buffer.resize(kDirectoryBuffer);
    }
    std::vector<FileRecord> files;
    std::vector<FolderRecord> children;
    std::uint64_t directBytes = 0;
    DWORD failure = ERROR_SUCCESS;
    bool stopped = false;
    FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
    while (!stopped && failure == ERROR_SUCCESS) {
        if (!::GetFileInformationByHandleEx(handle.value, kind, m_buffer.data(),
                                            static_cast<DWORD>(m_buffer.size()))) {
            const DWORD code = ::GetLastError();
            // The end; a drive's root without "." and ".." may say so as "no file" at once.
            if (code != ERROR_NO_MORE_FILES &&
                !(code == ERROR_FILE_NOT_FOUND && kind == FileIdBothDirectoryRestartInfo)) {
                failure = code;
            }
            break;
        }
        kind = FileIdBothDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto& entry =
                *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(m_buffer.data() + offset);
            const std::size_t length = entry.FileNameLength / sizeof(wchar_t);
            if (!IsDotOrDotDot(entry.FileName, length)) {
                // The host gets its events between any two entries, and a cancel stops here.
                if (!KeepGoing()) {
                    stopped = true;
                    break;
                }
                std::string name = Utf8(std::wstring_view(entry.FileName, length));
                if (!m_scope.Excludes(name)) {
                    std::string shortName =
                        Utf8(std::wstring_view(entry.ShortName, entry.ShortNameLength / 2));
                    if ((entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                        !IsNameSurrogate(entry)) {
                        FolderRecord child;
                        child.parent = folder;
                        child.name = std::move(name);
                        child.shortName = std::move(shortName);
                        child.created = Ticks(entry.CreationTime);
                        child.accessed = Ticks(entry.LastAccessTime);
                        child.modified = Ticks(entry.LastWriteTime);
                        child.attributes = entry.FileAttributes;
                        children.push_back(std::move(child));
                    } else {
                        FileRecord file;
                        file.name = std::move(name);
                        file.shortName = std::move(shortName);
                        file.size = (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0
                                        ? 0
                                        : static_cast<std::uint64_t>(entry.EndOfFile.QuadPart);
                        file.stored = static_cast<std::uint64_t>(entry.AllocationSize.QuadPart);
                        file.created = Ticks(entry.CreationTime);
                        file.accessed = Ticks(entry.LastAccessTime);
                        file.modified = Ticks(entry.LastWriteTime);
                        file.fileId = static_cast<std::uint64_t>(entry.FileId.QuadPart);
                        file.attributes = entry.FileAttributes;
                        if ((entry.FileAttributes &
                             (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) != 0) {
                            // The allocation of a compressed or sparse file is what it would
                            // take whole: the clusters it really holds are asked for, for these
                            // files only.
                            std::wstring filePath = path;
                            if (filePath.back() != L'\\') {
                                filePath.push_back(L'\\');
                            }
                            filePath.append(entry.FileName, length);
                            DWORD high = 0;
                            const DWORD low = ::GetCompressedFileSizeW(filePath.c_str(), &high);
                            if (low != INVALID_FILE_SIZE || ::GetLastError() == NO_ERROR) {
                                file.stored = (static_cast<std::uint64_t>(high) << 32) | low;
                            }
                        }
                        directBytes += file.size;
                        files.push_back(std::move(file));
                    }
                }
            }
            if (entry.NextEntryOffset == 0) {
                break;
            }
            offset += entry.NextEntryOffset;
        }
    }
    if (stopped) {
        return false;  // half a folder is no listing: it stays unlisted and lists as empty
    }
    if (failure != ERROR_SUCCESS) {
        MarkUnreadable(folder, failure);
        return false;
    }
    // A file with several names counts toward the totals by the first of its names kept here;
    // the listing keeps its folders in the walks' order, so that is the walks' first name.
    if (!files.empty() && serial != 0 && HasHardLinks(handle.value, serial)) {
        auto& counted = m_countedFiles[serial];
        for (FileRecord& file : files) {
            if (file.fileId != 0 && !counted.Insert(file.fileId)) {
                file.counted = false;
                directBytes -= file.size;
            }
        }
    }
    FolderRecord& record = m_folders[folder];
    record.fileCount = static_cast<std::uint32_t>(files.size());
    record.files = std::move(files);
    record.firstSub = static_cast<std::uint32_t>(m_folders.size());
    record.subCount = static_cast<std::uint32_t>(children.size());
    record.directBytes = directBytes;
    record.listing = Listing::Listed;
    for (FolderRecord& child : children) {
        child.volumeSerial = serial;
        m_folders.push_back(std::move(child));
    }
    return m_folders[folder].subCount > 0;
}

// --- the listing in progress ---
//
// A tree is listed as the walks need it, in their order (depth first, each folder's subfolders in
// listing order): asking for a folder that is not listed yet carries the listing on until that
// folder is. A folder outside the tree in progress finishes that tree first and starts its own.

void Win32FileSystem::ListUntil(FolderId target) {
    if (m_folders[target].listing != Listing::NotListed) {
        return;
    }
    if (!m_stack.empty() && !InListing(target)) {
        while (ListingStep()) {
        }
    }
    if (m_stack.empty()) {
        if (!KeepGoing()) {
            return;  // cancelled: what is not listed lists as empty
        }
        StartListing(target);
    }
    while (m_folders[target].listing == Listing::NotListed && ListingStep()) {
    }
    while (!m_stack.empty() && NextStepClimbs()) {
        ListingStep();
    }
}

bool Win32FileSystem::NextStepClimbs() const {
    return m_stack.empty() || m_stack.back().next >= m_folders[m_stack.back().folder].subCount;
}

// A listing starts at a folder not listed yet, so the records below it are those it makes after
// it started, except the top ones that GetFolder adds meanwhile.
bool Win32FileSystem::InListing(FolderId folder) const {
    return folder == m_listingRoot || (!m_folders[folder].top && folder >= m_listingFirst);
}

void Win32FileSystem::StartListing(FolderId root) {
    m_listingRoot = root;
    m_listingFirst = static_cast<FolderId>(m_folders.size());
    m_listingPath = SystemPath(FolderPath(root));
    if (ListOne(root, m_listingPath)) {
        m_stack.push_back({root, 0, m_listingPath.size()});
    }
}

// One step of the listing: a folder listed, or one climbed out of. False once the tree is done or
// a cancel came.
bool Win32FileSystem::ListingStep() {
    if (m_stack.empty() || m_cancelled) {
        m_stack.clear();
        return false;
    }
    Frame& frame = m_stack.back();
    const FolderRecord& record = m_folders[frame.folder];
    if (frame.next >= record.subCount) {
        m_stack.pop_back();
        return true;
    }
    const FolderId child = record.firstSub + frame.next++;
    const std::size_t length = frame.pathLength;
    if (!KeepGoing()) {
        m_stack.clear();
        return false;
    }
    m_listingPath.resize(length);
    if (m_listingPath.back() != L'\\') {
        m_listingPath.push_back(L'\\');
    }
    m_listingPath += Wide(m_folders[child].name);
    if (ListOne(child, m_listingPath)) {
        m_stack.push_back({child, 0, m_listingPath.size()});
    }
    return true;
}

}  // namespace platform::win32
