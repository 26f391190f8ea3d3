// The safe replacement of a file on Windows (platform/FileReplace.h): the new content goes to a
// temporary file with a short name in the target's folder, is flushed, and is then moved over the
// target in one step (MoveFileExW with MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), so the
// target is at every moment the old file or the complete new one. A symbolic link at the target
// is followed to the file it names, so that file is replaced and the link stays.
#include "platform/FileReplace.h"

#include "platform/win32/Win32Handles.h"

#include <winioctl.h>

#include <cerrno>
#include <vector>

#include "platform/win32/Win32Errors.h"
#include "platform/win32/Win32Text.h"

// The interface's name is the Windows header's macro for ReplaceFileW, which is not used here.
#undef ReplaceFile

namespace platform {

namespace {

constexpr int kMaxLinks = 40;

// The part of a symbolic link's reparse data that names its target (the SDK keeps the structure
// in the driver headers).
struct SymbolicLinkData {
    DWORD tag;
    WORD dataLength;
    WORD reserved;
    WORD substituteOffset;
    WORD substituteLength;
    WORD printOffset;
    WORD printLength;
    ULONG flags;
    wchar_t pathBuffer[1];
};
constexpr ULONG kRelativeLink = 1;

// What a symbolic link at `path` names; false when `path` is no symbolic link (or nothing).
// `error` is set when it is one that cannot be read.
bool ReadLink(const std::string& path, std::string& target, int& error) {
    const DWORD attributes = ::GetFileAttributesW(win32::SystemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
        return false;
    }
    win32::ScopedHandle handle(::CreateFileW(
        win32::SystemPath(path).c_str(), FILE_READ_ATTRIBUTES,
        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.Valid()) {
        error = win32::ErrnoOf(::GetLastError());
        return true;
    }
    std::vector<char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD got = 0;
    if (!::DeviceIoControl(handle.Get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                           static_cast<DWORD>(buffer.size()), &got, nullptr) ||
        got < sizeof(SymbolicLinkData)) {
        return false;  // a reparse point of another kind: a file to write to
    }
    const auto* link = reinterpret_cast<const SymbolicLinkData*>(buffer.data());
    if (link->tag != IO_REPARSE_TAG_SYMLINK) {
        return false;
    }
    const wchar_t* names = link->pathBuffer;
    std::wstring name =
        link->printLength > 0
            ? std::wstring(names + link->printOffset / 2, link->printLength / 2)
            : std::wstring(names + link->substituteOffset / 2, link->substituteLength / 2);
    if (name.rfind(L"\\??\\", 0) == 0) {
        name.erase(0, 4);
    }
    if (name.empty()) {
        error = ENOENT;
        return true;
    }
    target = win32::Utf8(name);
    if ((link->flags & kRelativeLink) != 0) {
        target = win32::NormalPath(win32::JoinPath(win32::ParentOf(path), target));
    }
    return true;
}

// Creates a new file with a short name (".dm" and six random letters) in `folder`.
HANDLE CreateTemporary(const std::string& folder, std::string& path, DWORD attributes) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        path = win32::JoinPath(folder, ".dm" + win32::RandomLetters(6));
        const HANDLE handle = ::CreateFileW(win32::SystemPath(path).c_str(), GENERIC_WRITE, 0,
                                            nullptr, CREATE_NEW, attributes, nullptr);
        if (handle != INVALID_HANDLE_VALUE ||
            (::GetLastError() != ERROR_FILE_EXISTS && ::GetLastError() != ERROR_ALREADY_EXISTS)) {
            return handle;
        }
    }
    ::SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

}  // namespace

int FollowLinks(const std::string& path, std::string& target) {
    target = win32::NormalPath(path);
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        std::string next;
        int error = 0;
        if (!ReadLink(target, next, error)) {
            return 0;  // a file, or nothing yet: this is where the write goes
        }
        if (error != 0) {
            return error;
        }
        target = win32::NormalPath(next);
    }
    return ELOOP;
}

int ReplaceFile(const std::string& path, const std::function<void(const ByteSink&)>& produce,
                const ReplaceOptions& options, std::string* resolved) {
    std::string target;
    if (const int error = FollowLinks(path, target); error != 0) {
        return error;
    }
    if (resolved != nullptr) {
        *resolved = target;
    }
    const std::string_view name = win32::NameOf(target);
    if (name.empty() || name == "." || name == "..") {
        return ENOENT;
    }
    std::string folder = win32::ParentOf(target);
    if (folder.empty()) {
        folder = ".";
    }
    // What is there now: a file keeps its attributes (hidden, system ...); anything else is
    // refused untouched.
    DWORD attributes = FILE_ATTRIBUTE_NORMAL;
    const DWORD existing = ::GetFileAttributesW(win32::SystemPath(target).c_str());
    if (existing != INVALID_FILE_ATTRIBUTES) {
        if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return kNotARegularFile;
        }
        win32::ScopedHandle look(
            ::CreateFileW(win32::SystemPath(target).c_str(), FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, 0, nullptr));
        if (look.Valid() && ::GetFileType(look.Get()) != FILE_TYPE_DISK) {
            return kNotARegularFile;
        }
        if (options.honourReadOnly && (existing & FILE_ATTRIBUTE_READONLY) != 0) {
            return kReadOnlyFile;
        }
        if (options.keepMode) {
            attributes = existing & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                     FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
            if (attributes == 0) {
                attributes = FILE_ATTRIBUTE_NORMAL;
            }
        }
    } else if (::GetLastError() != ERROR_FILE_NOT_FOUND) {
        return win32::ErrnoOf(::GetLastError());
    }
    std::string temporary;
    win32::ScopedHandle file(CreateTemporary(folder, temporary, attributes));
    if (!file.Valid()) {
        return win32::ErrnoOf(::GetLastError());
    }
    const std::wstring temporaryPath = win32::SystemPath(temporary);
    DWORD failure = ERROR_SUCCESS;
    try {
        produce([&](std::string_view piece) {
            if (failure == ERROR_SUCCESS) {
                failure = win32::WriteAllTo(file.Get(), piece.data(), piece.size());
            }
        });
    } catch (...) {
        file.Reset();
        ::DeleteFileW(temporaryPath.c_str());
        throw;
    }
    if (failure == ERROR_SUCCESS && options.flush && !::FlushFileBuffers(file.Get())) {
        failure = ::GetLastError();
    }
    file.Reset();
    if (failure == ERROR_SUCCESS &&
        !::MoveFileExW(
            temporaryPath.c_str(), win32::SystemPath(target).c_str(),
            MOVEFILE_REPLACE_EXISTING | (options.flush ? MOVEFILE_WRITE_THROUGH : DWORD{0}))) {
        failure = ::GetLastError();
    }
    if (failure != ERROR_SUCCESS) {
        ::DeleteFileW(temporaryPath.c_str());
        return win32::ErrnoOf(failure);
    }
    // A new file without write permission for its owner is made read-only, as on every platform.
    if (existing == INVALID_FILE_ATTRIBUTES && (options.newMode & 0200) == 0) {
        ::SetFileAttributesW(win32::SystemPath(target).c_str(), FILE_ATTRIBUTE_READONLY);
    }
    return 0;
}

}  // namespace platform
