#pragma once
// How a failed Windows call on a file, folder or volume becomes the error object, with the same
// numbers as on every platform (the table of posix/PosixErrors.h), by Win32 error code:
//
//   ERROR_NOT_READY ERROR_NO_MEDIA_IN_DRIVE ERROR_DEV_NOT_EXIST ERROR_NETNAME_DELETED
//   ERROR_UNEXP_NET_ERR ERROR_BAD_NET_RESP ERROR_SEM_TIMEOUT ERROR_NETWORK_UNREACHABLE
//   ERROR_HOST_UNREACHABLE ERROR_CONNECTION_ABORTED ERROR_VC_DISCONNECTED    71 Disk not ready
//   ERROR_FILE_NOT_FOUND ERROR_PATH_NOT_FOUND ERROR_INVALID_NAME ERROR_BAD_PATHNAME
//   ERROR_DIRECTORY ERROR_INVALID_DRIVE ERROR_BAD_NETPATH ERROR_BAD_NET_NAME
//   ERROR_FILENAME_EXCED_RANGE ERROR_CANT_RESOLVE_FILENAME                53 File / 76 Path not
//   found ERROR_ACCESS_DENIED ERROR_SHARING_VIOLATION ERROR_LOCK_VIOLATION ERROR_PRIVILEGE_NOT_HELD
//   ERROR_NETWORK_ACCESS_DENIED                  70 Permission denied ERROR_DISK_FULL
//   ERROR_HANDLE_DISK_FULL ERROR_DISK_QUOTA_EXCEEDED       61 Disk full ERROR_WRITE_PROTECT
//   ERROR_FILE_READ_ONLY ERROR_CURRENT_DIRECTORY ERROR_DIR_NOT_EMPTY 75 Path/File access error
//   ERROR_NOT_ENOUGH_MEMORY ERROR_OUTOFMEMORY                             7  Out of memory
//   anything else (ERROR_CRC, ERROR_IO_DEVICE ...)                        57 Device I/O error
//
// Interfaces that hand a failure on as an errno value (ReplaceFile, InputFile, the Recycle Bin)
// get the errno value of the same row (ENODEV, ENOENT, EACCES, ENOSPC, EROFS, ENOMEM, EIO), so
// their callers word it as they do everywhere. The description names the path and the system's
// own reason ("Access is denied").

#include <cstdint>
#include <string>

#include "platform/Error.h"

namespace platform::win32 {

// The error number of the Win32 code `code`; `notFound` is the number for a missing item: 53 for
// files, 76 for folders.
std::uint32_t ErrorNumberOf(unsigned long code, std::uint32_t notFound);
// The errno value of the Win32 code `code` (see above).
int ErrnoOf(unsigned long code);
// The error number of the errno value `err` (the table of posix/PosixErrors.h).
std::uint32_t ErrorNumberOfErrno(int err, std::uint32_t notFound);
// The words for an error number of the table ("Permission denied").
std::string ErrorWords(std::uint32_t number);
// The system's own text for `code`, without its closing full stop and line break.
std::string SystemReason(unsigned long code);

Error ErrorFromWin32(unsigned long code, std::string source, const std::string& path,
                     std::uint32_t notFound);

// The error object for the calling thread's last Win32 error.
Error LastError(std::string source, const std::string& path, std::uint32_t notFound);

}  // namespace platform::win32
