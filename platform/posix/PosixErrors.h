#pragma once
// How a failed system call on a file, folder or volume becomes the error object: the numbers the
// scan engine and the report files tell apart, and the rest. The table, by errno:
//
//   ENOMEDIUM ENOTCONN ESTALE EHOSTDOWN ETIMEDOUT ENODEV   71 Disk not ready (volume not answering)
//   ENOENT ENOTDIR ELOOP ENAMETOOLONG                      53 File not found / 76 Path not found
//   EACCES EPERM                                           70 Permission denied
//   ENOSPC EDQUOT                                          61 Disk full
//   EROFS EISDIR ETXTBSY                                   75 Path/File access error
//   ENOMEM                                                 7  Out of memory
//   anything else (EIO ...)                                57 Device I/O error
//
// The description names the path and the system's own reason.

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Error.h"
#include "platform/FileSystem.h"

namespace platform::posix {

// True for the failures that mean the volume itself does not answer (error 71).
inline bool IsVolumeUnavailable(int err) {
    return err == ENOMEDIUM || err == ENOTCONN || err == ESTALE || err == EHOSTDOWN ||
           err == ETIMEDOUT || err == ENODEV;
}

// The error number of `err`; `notFound` is the number for a missing item: 53 for files, 76 for
// folders.
inline std::uint32_t ErrorNumberOf(int err, std::uint32_t notFound) {
    if (IsVolumeUnavailable(err)) {
        return errnum::kDeviceUnavailable;
    }
    switch (err) {
        case ENOENT:
        case ENOTDIR:
        case ELOOP:
        case ENAMETOOLONG:
            return notFound;
        case EACCES:
        case EPERM:
            return errnum::kPermissionDenied;
        case ENOSPC:
        case EDQUOT:
            return errnum::kDiskFull;
        case EROFS:
        case EISDIR:
        case ETXTBSY:
            return errnum::kPathFileAccess;
        case ENOMEM:
            return errnum::kOutOfMemory;
        default:
            return errnum::kDeviceIoError;
    }
}

// The words for an error number of the table.
inline std::string ErrorWords(std::uint32_t number) {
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

inline Error ErrorFromErrno(int err, std::string source, const std::string& path,
                            std::uint32_t notFound) {
    const std::uint32_t number = ErrorNumberOf(err, notFound);
    std::string description = ErrorWords(number);
    description += ": " + path + " (" + std::strerror(err) + ")";
    return Error(number, std::move(source), std::move(description));
}

}  // namespace platform::posix
