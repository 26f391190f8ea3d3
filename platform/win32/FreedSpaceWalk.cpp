// What deleting an item would free on Windows (platform/FreedSpace.h): a walk of its own over the
// item, one directory read per folder (names, sizes, allocations, attributes and file indexes at
// once), reparse points (links, junctions, mount points) not followed: such an entry frees only
// itself. Each file counts by its volume serial and file index, so a file with several names below
// the item counts once, and one with a name outside it (more links than names found) frees
// nothing. On a volume with hard links the link count is asked of each file (it is in no
// directory read). A compressed or sparse file frees the clusters it holds, as the system says.
// NTFS and FAT volumes share no clusters between files; ReFS may (block clones), and keeps no map
// of that here, so its figure is at most what is freed. The host's DoEvents runs and `cancelled`
// is asked for every entry.
#include "platform/FreedSpace.h"

#include "platform/win32/Win32Handles.h"

#include <vector>

#include "platform/Host.h"
#include "platform/win32/Win32Errors.h"
#include "platform/win32/Win32Text.h"

namespace platform {

namespace {

// FILE_SUPPORTS_BLOCK_REFCOUNTING, which not every SDK names: the volume shares clusters.
constexpr DWORD kBlockRefcounting = 0x08000000;

std::uint64_t Join(DWORD high, DWORD low) {
    return (static_cast<std::uint64_t>(high) << 32) | low;
}

class FreedSpaceWalk {
  public:
    FreedSpaceWalk(std::string path, const std::function<bool()>& cancelled)
        : m_path(win32::NormalPath(path)), m_cancelled(cancelled) {}

    FreedSpace Run() {
        win32::ScopedHandle top(Open(m_path, false));
        if (!top.Valid()) {
            throw win32::LastError("MeasureFreedSpace", m_path, errnum::kFileNotFound);
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(top.Get(), &info)) {
            throw win32::LastError("MeasureFreedSpace", m_path, errnum::kFileNotFound);
        }
        m_serial = info.dwVolumeSerialNumber;
        wchar_t fileSystem[MAX_PATH + 1] = {};
        DWORD flags = 0;
        if (::GetVolumeInformationByHandleW(top.Get(), nullptr, 0, nullptr, nullptr, &flags,
                                            fileSystem, MAX_PATH + 1)) {
            const std::wstring_view name(fileSystem);
            m_links = (flags & FILE_SUPPORTS_HARD_LINKS) != 0 || name == L"NTFS";
            m_space.noExtentMap = (flags & kBlockRefcounting) != 0 || name == L"ReFS";
        }
        FILE_STANDARD_INFO standard{};
        const bool sized =
            ::GetFileInformationByHandleEx(top.Get(), FileStandardInfo, &standard, sizeof standard);
        const auto allocation = static_cast<std::uint64_t>(standard.AllocationSize.QuadPart);
        FreedTally::Inode self = InodeOf(info, sized ? &allocation : nullptr, m_path);
        const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
                            (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
        top.Reset();
        if (!folder) {
            m_tally.Add(self);
            m_tally.Finish(m_space);
            return m_space;
        }
        // A drive's root stays when what it holds is deleted.
        m_space.mountRoot = win32::IsRootPath(m_path);
        if (!m_space.mountRoot) {
            m_tally.Add(self);
        }
        std::vector<std::string> pending{m_path};
        while (!pending.empty()) {
            const std::string at = std::move(pending.back());
            pending.pop_back();
            if (!List(at, pending)) {
                FreedSpace stopped;
                stopped.cancelled = true;
                return stopped;
            }
        }
        m_tally.Finish(m_space);
        return m_space;
    }

  private:
    static HANDLE Open(const std::string& path, bool listing) {
        return ::CreateFileW(
            win32::SystemPath(path).c_str(), listing ? FILE_LIST_DIRECTORY : FILE_READ_ATTRIBUTES,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    }

    bool Poll() {
        DoEvents();
        return !(m_cancelled && m_cancelled());
    }

    // The tally's record of an item from what a look at it gave; `allocation` is the listing's
    // (null: asked here).
    FreedTally::Inode InodeOf(const BY_HANDLE_FILE_INFORMATION& info,
                              const std::uint64_t* allocation, const std::string& path) const {
        FreedTally::Inode inode;
        inode.device = info.dwVolumeSerialNumber;
        inode.number = Join(info.nFileIndexHigh, info.nFileIndexLow);
        inode.links = info.nNumberOfLinks > 0 ? info.nNumberOfLinks : 1;
        const bool folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool reparse = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        inode.regularFile = !folder && !reparse;
        inode.bytes = inode.regularFile ? Join(info.nFileSizeHigh, info.nFileSizeLow) : 0;
        inode.extentMapUnknown = m_space.noExtentMap && inode.regularFile;
        if (allocation != nullptr) {
            inode.diskBytes = *allocation;
        } else if (inode.regularFile) {
            DWORD high = 0;
            const DWORD low = ::GetCompressedFileSizeW(win32::SystemPath(path).c_str(), &high);
            inode.diskBytes = low != INVALID_FILE_SIZE || ::GetLastError() == NO_ERROR
                                  ? Join(high, low)
                                  : inode.bytes;
        }
        if (inode.regularFile &&
            (info.dwFileAttributes & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE))) {
            DWORD high = 0;
            const DWORD low = ::GetCompressedFileSizeW(win32::SystemPath(path).c_str(), &high);
            if (low != INVALID_FILE_SIZE || ::GetLastError() == NO_ERROR) {
                inode.diskBytes = Join(high, low);
            }
        }
        return inode;
    }

    // Reads the folder `path`: its files into the tally, its subfolders onto `pending`. False
    // when the measure is cancelled.
    bool List(const std::string& path, std::vector<std::string>& pending) {
        win32::ScopedHandle folder(Open(path, true));
        if (!folder.Valid()) {
            m_space.unreadableFolders.push_back({path, win32::SystemReason(::GetLastError())});
            return true;
        }
        std::vector<std::uint64_t> buffer(8192);
        FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;
        std::vector<std::string> subfolders;
        for (;;) {
            if (!::GetFileInformationByHandleEx(folder.Get(), kind, buffer.data(),
                                                static_cast<DWORD>(buffer.size() * 8))) {
                const DWORD code = ::GetLastError();
                if (code != ERROR_NO_MORE_FILES &&
                    !(code == ERROR_FILE_NOT_FOUND && kind == FileIdBothDirectoryRestartInfo)) {
                    m_space.unreadableFolders.push_back({path, win32::SystemReason(code)});
                }
                break;
            }
            kind = FileIdBothDirectoryInfo;
            const char* bytes = reinterpret_cast<const char*>(buffer.data());
            for (std::size_t offset = 0;;) {
                const auto& entry = *reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(bytes + offset);
                const std::wstring_view wide(entry.FileName, entry.FileNameLength / 2);
                if (wide != L"." && wide != L"..") {
                    if (!Poll()) {
                        return false;
                    }
                    const std::string child = win32::JoinPath(path, win32::Utf8(wide));
                    Take(entry, child, subfolders);
                }
                if (entry.NextEntryOffset == 0) {
                    break;
                }
                offset += entry.NextEntryOffset;
            }
        }
        // Depth first, in listing order.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
        return true;
    }

    void Take(const FILE_ID_BOTH_DIR_INFO& entry, const std::string& path,
              std::vector<std::string>& subfolders) {
        BY_HANDLE_FILE_INFORMATION info{};
        info.dwFileAttributes = entry.FileAttributes;
        info.dwVolumeSerialNumber = m_serial;
        const auto id = static_cast<std::uint64_t>(entry.FileId.QuadPart);
        info.nFileIndexHigh = static_cast<DWORD>(id >> 32);
        info.nFileIndexLow = static_cast<DWORD>(id);
        info.nFileSizeHigh =
            static_cast<DWORD>(static_cast<std::uint64_t>(entry.EndOfFile.QuadPart) >> 32);
        info.nFileSizeLow = static_cast<DWORD>(entry.EndOfFile.QuadPart);
        info.nNumberOfLinks = 1;
        const bool folder = (entry.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool reparse = (entry.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (!folder && !reparse && m_links) {
            // The link count is in no directory read: asked of the file itself.
            win32::ScopedHandle file(Open(path, false));
            BY_HANDLE_FILE_INFORMATION own{};
            if (file.Valid() && ::GetFileInformationByHandle(file.Get(), &own)) {
                info.nNumberOfLinks = own.nNumberOfLinks;
            }
        }
        const auto allocation = static_cast<std::uint64_t>(entry.AllocationSize.QuadPart);
        m_tally.Add(InodeOf(info, &allocation, path));
        if (folder && !reparse) {
            subfolders.push_back(path);
        }
    }

    std::string m_path;
    const std::function<bool()>& m_cancelled;
    FreedTally m_tally;
    FreedSpace m_space;
    std::uint32_t m_serial = 0;
    bool m_links = false;
};

}  // namespace

FreedSpace MeasureFreedSpace(const std::string& path, const std::function<bool()>& cancelled) {
    return FreedSpaceWalk(path, cancelled).Run();
}

}  // namespace platform
