// How failed Windows calls become the error object (Win32Errors.h).
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include "platform/win32/Win32Errors.h"

#include <cerrno>
#include <cstring>

#include "platform/FileSystem.h"
#include "platform/win32/Win32Text.h"

namespace platform::win32 {

namespace {

// Not in every SDK's headers.
constexpr unsigned long kDiskQuotaExceeded = 1295;

enum class Kind { Unavailable, NotFound, Denied, Full, Access, Memory, Other };

Kind KindOf(unsigned long code) {
    switch (code) {
        case ERROR_NOT_READY:
        case ERROR_NO_MEDIA_IN_DRIVE:
        case ERROR_DEV_NOT_EXIST:
        case ERROR_NETNAME_DELETED:
        case ERROR_UNEXP_NET_ERR:
        case ERROR_BAD_NET_RESP:
        case ERROR_SEM_TIMEOUT:
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_HOST_UNREACHABLE:
        case ERROR_CONNECTION_ABORTED:
        case ERROR_VC_DISCONNECTED:
            return Kind::Unavailable;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_PATHNAME:
        case ERROR_DIRECTORY:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_FILENAME_EXCED_RANGE:
        case ERROR_CANT_RESOLVE_FILENAME:
            return Kind::NotFound;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_NETWORK_ACCESS_DENIED:
            return Kind::Denied;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
        case kDiskQuotaExceeded:
            return Kind::Full;
        case ERROR_WRITE_PROTECT:
        case ERROR_FILE_READ_ONLY:
        case ERROR_CURRENT_DIRECTORY:
        case ERROR_DIR_NOT_EMPTY:
            return Kind::Access;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return Kind::Memory;
        default:
            return Kind::Other;
    }
}

}  // namespace

std::uint32_t ErrorNumberOf(unsigned long code, std::uint32_t notFound) {
    switch (KindOf(code)) {
        case Kind::Unavailable:
            return errnum::kDeviceUnavailable;
        case Kind::NotFound:
            return notFound;
        case Kind::Denied:
            return errnum::kPermissionDenied;
        case Kind::Full:
            return errnum::kDiskFull;
        case Kind::Access:
            return errnum::kPathFileAccess;
        case Kind::Memory:
            return errnum::kOutOfMemory;
        case Kind::Other:
            break;
    }
    return errnum::kDeviceIoError;
}

int ErrnoOf(unsigned long code) {
    switch (KindOf(code)) {
        case Kind::Unavailable:
            return ENODEV;
        case Kind::NotFound:
            return ENOENT;
        case Kind::Denied:
            return EACCES;
        case Kind::Full:
            return ENOSPC;
        case Kind::Access:
            return code == ERROR_DIR_NOT_EMPTY ? ENOTEMPTY : EROFS;
        case Kind::Memory:
            return ENOMEM;
        case Kind::Other:
            break;
    }
    return EIO;
}

std::uint32_t ErrorNumberOfErrno(int err, std::uint32_t notFound) {
    switch (err) {
        case ENODEV:
        case ENOTCONN:
        case ETIMEDOUT:
            return errnum::kDeviceUnavailable;
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return notFound;
        case EACCES:
        case EPERM:
            return errnum::kPermissionDenied;
        case ENOSPC:
            return errnum::kDiskFull;
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case ENOTEMPTY:
            return errnum::kPathFileAccess;
        case ENOMEM:
            return errnum::kOutOfMemory;
        default:
            return errnum::kDeviceIoError;
    }
}

std::string ErrorWords(std::uint32_t number) {
    switch (number) {
        case errnum::kFileNotFound:
            return "File not found";
        case errnum::kPathNotFound:
            return "Path not found";
        case errnum::kPermissionDenied:
            return "Permission denied";
        case errnum::kDiskFull:
            return "Disk full";
        case errnum::kPathFileAccess:
            return "Path/File access error";
        case errnum::kDeviceIoError:
            return "Device I/O error";
        default:
            return RuntimeDescription(number);
    }
}

std::string SystemReason(unsigned long code) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (length > 0 && text != nullptr) {
        reason = Utf8(std::wstring_view(text, length));
    }
    if (text != nullptr) {
        ::LocalFree(text);
    }
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        reason = "Windows error " + std::to_string(code);
    }
    return reason;
}

Error ErrorFromWin32(unsigned long code, std::string source, const std::string& path,
                     std::uint32_t notFound) {
    const std::uint32_t number = ErrorNumberOf(code, notFound);
    std::string description = ErrorWords(number);
    description += ": " + path + " (" + SystemReason(code) + ")";
    return Error(number, std::move(source), std::move(description));
}

Error LastError(std::string source, const std::string& path, std::uint32_t notFound) {
    return ErrorFromWin32(::GetLastError(), std::move(source), path, notFound);
}

}  // namespace platform::win32
