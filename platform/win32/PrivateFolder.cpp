// The program's own folder on Windows (platform/PrivateFolder.h). It lives in the user's profile,
// which only the user (and the administrators) may change; it is refused when it is a reparse
// point (a link or junction to somewhere else) or not a folder. A new file is written under a
// temporary name (".dm", the writer's process id, a dot and random letters) through a handle that
// shares neither writing nor deleting, so while its writer holds it nobody else can change or
// remove it, and it is then renamed through that same handle, never over a name that exists.
#include "platform/PrivateFolder.h"

#include "platform/win32/Win32Handles.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/BinaryFiles.h"
#include "platform/FileSystem.h"
#include "platform/win32/Win32Errors.h"
#include "platform/win32/Win32Text.h"

namespace platform {

namespace {

constexpr std::string_view kTemporaryStart = ".dm";

std::int64_t UnixSeconds(const FILETIME& time) {
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    return ticks / 10000000 - 11644473600LL;
}

}  // namespace

PrivateFolder::PrivateFolder(const std::string& path, bool create)
    : m_path(win32::NormalPath(path)) {
    const std::wstring system = win32::SystemPath(m_path);
    if (create) {
        // The nearest part of the path that exists must be a folder.
        for (std::string at = m_path; !at.empty(); at = win32::ParentOf(at)) {
            const DWORD found = ::GetFileAttributesW(win32::SystemPath(at).c_str());
            if (found == INVALID_FILE_ATTRIBUTES) {
                continue;
            }
            if ((found & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                Refuse(at == m_path ? "is not a folder"
                                    : "cannot be made: " + at + " is not a folder");
            }
            break;
        }
        MakeFolders(m_path);
    }
    const DWORD attributes = ::GetFileAttributesW(system.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = ::GetLastError();
        if ((code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) && !create) {
            return;
        }
        throw win32::ErrorFromWin32(code, "PrivateFolder", m_path, errnum::kFileNotFound);
    }
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
        Refuse("is a symbolic link or junction");
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        Refuse("is not a folder");
    }
    // Held open (sharing everything but its deletion) so it stays this folder while it is used.
    const HANDLE handle = ::CreateFileW(
        system.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        throw win32::LastError("PrivateFolder", m_path, errnum::kFileNotFound);
    }
    m_fd = win32::DescriptorOf(handle, _O_RDONLY);
    if (m_fd < 0) {
        throw Error(errnum::kPathFileAccess, "PrivateFolder", m_path + " cannot be opened");
    }
}

PrivateFolder::~PrivateFolder() {
    if (m_fd >= 0) {
        ::_close(m_fd);
    }
}

void PrivateFolder::Refuse(const std::string& why) const {
    throw Error(errnum::kPathFileAccess, "PrivateFolder",
                m_path + " " + why +
                    ": only a folder of the user's own that no other user can write is used");
}

std::vector<PrivateFolder::Entry> PrivateFolder::Files() const {
    std::vector<Entry> files;
    if (m_fd < 0) {
        return files;
    }
    WIN32_FIND_DATAW found{};
    const std::wstring pattern = win32::SystemPath(win32::JoinPath(m_path, "*"));
    const HANDLE search =
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                           FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) {
            return files;
        }
        throw win32::ErrorFromWin32(code, "PrivateFolder", m_path, errnum::kFileNotFound);
    }
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                       FILE_ATTRIBUTE_DEVICE)) != 0) {
            continue;
        }
        files.push_back({win32::Utf8(found.cFileName),
                         (std::uint64_t{found.nFileSizeHigh} << 32) | found.nFileSizeLow,
                         UnixSeconds(found.ftLastWriteTime)});
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    return files;
}

bool PrivateFolder::Remove(const std::string& name) const {
    return m_fd >= 0 && IsSingleComponent(name) && name.find('\\') == std::string::npos &&
           ::DeleteFileW(win32::SystemPath(win32::JoinPath(m_path, name)).c_str()) != 0;
}

bool PrivateFolder::IsTemporaryName(std::string_view name) noexcept {
    return name.size() > kTemporaryStart.size() &&
           name.compare(0, kTemporaryStart.size(), kTemporaryStart) == 0;
}

std::uint64_t PrivateFolder::RemoveStaleTemporaries() const {
    std::uint64_t live = 0;
    for (const Entry& entry : Files()) {
        if (!IsTemporaryName(entry.name)) {
            continue;
        }
        // A writer holds its file without sharing its deletion: the delete fails while it
        // writes, and succeeds once it has ended (however it ended: the system closed its handle).
        const std::wstring path = win32::SystemPath(win32::JoinPath(m_path, entry.name));
        if (!::DeleteFileW(path.c_str()) && ::GetLastError() != ERROR_FILE_NOT_FOUND) {
            live += entry.size;
        }
    }
    return live;
}

PrivateFolder::NewFile::NewFile(const PrivateFolder& folder) : m_folder(folder) {
    DWORD code = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temporary = std::string(kTemporaryStart) + std::to_string(::GetCurrentProcessId()) + "." +
                      win32::RandomLetters(8);
        const HANDLE handle =
            ::CreateFileW(win32::SystemPath(win32::JoinPath(folder.m_path, m_temporary)).c_str(),
                          GENERIC_READ | GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr,
                          CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            code = ::GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) {
                continue;
            }
            break;
        }
        m_fd = win32::DescriptorOf(handle, _O_RDWR | _O_BINARY);
    }
    if (m_fd < 0) {
        throw win32::ErrorFromWin32(code == ERROR_SUCCESS ? ERROR_TOO_MANY_OPEN_FILES : code,
                                    "PrivateFolder", folder.m_path, errnum::kFileNotFound);
    }
}

PrivateFolder::NewFile::~NewFile() {
    if (!m_claimed) {
        // Deleted through the handle itself, which is the only one that may.
        FILE_DISPOSITION_INFO disposition{};
        disposition.DeleteFile = TRUE;
        ::SetFileInformationByHandle(win32::HandleOf(m_fd), FileDispositionInfo, &disposition,
                                     sizeof disposition);
    }
    ::_close(m_fd);
}

void PrivateFolder::NewFile::Write(std::string_view bytes) {
    if (const DWORD code = win32::WriteAllTo(win32::HandleOf(m_fd), bytes.data(), bytes.size());
        code != ERROR_SUCCESS) {
        throw win32::ErrorFromWin32(code, "PrivateFolder",
                                    win32::JoinPath(m_folder.m_path, m_temporary),
                                    errnum::kFileNotFound);
    }
    m_size += bytes.size();
}

bool PrivateFolder::NewFile::Claim(const std::string& name) {
    const std::wstring target = win32::SystemPath(win32::JoinPath(m_folder.m_path, name));
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, target.data(), target.size() * sizeof(wchar_t));
    if (::SetFileInformationByHandle(win32::HandleOf(m_fd), FileRenameInfo, rename,
                                     static_cast<DWORD>(buffer.size()))) {
        m_claimed = true;
        return true;
    }
    const DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        return false;
    }
    throw win32::ErrorFromWin32(code, "PrivateFolder", win32::JoinPath(m_folder.m_path, name),
                                errnum::kFileNotFound);
}

bool PrivateFolder::NewFile::SameTail(const std::string& other, std::uint64_t from) const {
    if (from > m_size) {
        return false;
    }
    win32::ScopedHandle file(
        ::CreateFileW(win32::SystemPath(win32::JoinPath(m_folder.m_path, other)).c_str(),
                      GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.Valid()) {
        return false;
    }
    LARGE_INTEGER size{};
    const std::uint64_t length = m_size - from;
    bool same = ::GetFileType(file.Get()) == FILE_TYPE_DISK && ::GetFileSizeEx(file.Get(), &size) &&
                static_cast<std::uint64_t>(size.QuadPart) >= length;
    const std::uint64_t otherFrom = same ? static_cast<std::uint64_t>(size.QuadPart) - length : 0;
    std::string mine(std::size_t{1} << 16, '\0');
    std::string theirs(mine.size(), '\0');
    for (std::uint64_t done = 0; same && done < length;) {
        const std::size_t step =
            static_cast<std::size_t>(std::min<std::uint64_t>(mine.size(), length - done));
        std::size_t a = 0;
        std::size_t b = 0;
        DWORD code = 0;
        same = win32::ReadAt(win32::HandleOf(m_fd), from + done, mine.data(), step, a, code) &&
               win32::ReadAt(file.Get(), otherFrom + done, theirs.data(), step, b, code) && a > 0 &&
               a == b && std::memcmp(mine.data(), theirs.data(), a) == 0;
        done += a;
    }
    return same;
}

}  // namespace platform
