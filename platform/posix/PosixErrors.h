#pragma once
// How a failed system call on a file, folder or volume becomes the error object: the numbers the
// scan engine tells apart (not found, access denied, volume not answering) and the rest.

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

// `notFound` is the number for a missing item: 53 for files, 76 for folders.
inline Error ErrorFromErrno(int err, std::string source, const std::string& path,
                            std::uint32_t notFound) {
    std::uint32_t number = errnum::kDeviceIoError;
    std::string description;
    if (IsVolumeUnavailable(err)) {
        number = errnum::kDeviceUnavailable;
        description = RuntimeDescription(number);
    } else if (err == ENOENT || err == ENOTDIR || err == ELOOP || err == ENAMETOOLONG) {
        number = notFound;
        description = notFound == errnum::kFileNotFound ? "File not found" : "Path not found";
    } else if (err == EACCES || err == EPERM) {
        number = errnum::kPermissionDenied;
        description = "Permission denied";
    } else {
        description = "Device I/O error";
    }
    description += ": " + path + " (" + std::strerror(err) + ")";
    return Error(number, std::move(source), std::move(description));
}

}  // namespace platform::posix
