#pragma once
// Files of bytes for stores the program keeps for itself (the scan history) and the report files
// the report control reads: a file read from start to end, a scratch file without a name that holds
// data too large to keep in memory while it is being put in order, and the per-user data folder
// such stores live in. Failures raise the error object with the path and the system's reason (53
// not found, 70 permission denied, 61 disk full, 75 not a regular file, 57 the rest).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/tarnwellcom_export.h"
#include "platform/Error.h"

namespace platform {

// A regular file opened for reading, read in order. Owns its descriptor.
class TARNWELLCOM_EXPORT InputFile {
  public:
    // Opens `path`; a folder, device, FIFO or socket is refused (75) without blocking on it.
    explicit InputFile(const std::string& path);
    // Opens `path` for a caller that words its own refusals: nothing is raised; `error` is 0 (the
    // file is open), the system's errno value, or kNotARegularFile (FileReplace.h) for a folder,
    // device, FIFO or socket. A read that fails later raises the error object with `source`.
    InputFile(const std::string& path, std::string source, int& error);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Reads up to `size` bytes into `buffer`; 0 at the end of the file.
    std::size_t Read(char* buffer, std::size_t size);
    // The file's size when it was opened.
    std::uint64_t Size() const noexcept { return m_size; }
    const std::string& Path() const noexcept { return m_path; }

  private:
    // Opens m_path: 0, an errno value or kNotARegularFile; the descriptor is closed on failure.
    int Open();

    std::string m_path;
    std::string m_source = "InputFile";  // of the errors a read raises
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// A temporary file in `folder` that has no name (it is gone when the object is, also after a
// crash), written at its end and read anywhere. Owns its descriptor.
class TARNWELLCOM_EXPORT ScratchFile {
  public:
    explicit ScratchFile(const std::string& folder);
    ~ScratchFile();
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    // Writes `bytes` at the end; returns the offset they start at.
    std::uint64_t Append(std::string_view bytes);
    // Replaces `out` with the `size` bytes at `offset` (written before by Append).
    void ReadAt(std::uint64_t offset, std::size_t size, std::string& out) const;
    std::uint64_t Size() const noexcept { return m_size; }

  private:
    std::string m_folder;
    int m_fd = -1;
    std::uint64_t m_size = 0;
};

// The error object for a failed step on the file `path`: `err` is an errno value, or
// kNotARegularFile (FileReplace.h) for a target that is not a regular file (75). A missing file
// or folder on the way raises `notFound` (53 File not found unless the caller says 76).
TARNWELLCOM_EXPORT Error FileError(int err, std::string source, const std::string& path,
                                   std::uint32_t notFound = errnum::kFileNotFound);

// The user's folder for data the program keeps: $XDG_DATA_HOME/dunmere-analyst, or
// ~/.local/share/dunmere-analyst when XDG_DATA_HOME is unset, empty or not absolute; on Windows
// %LOCALAPPDATA%\Tarnwell\Dunmere Analyst (the user's local application data).
TARNWELLCOM_EXPORT std::string UserDataFolder();

// Makes `folder` and its missing parents (mode 0700 for the ones made); raises the error object
// when it cannot.
TARNWELLCOM_EXPORT void MakeFolders(const std::string& folder);

}  // namespace platform
