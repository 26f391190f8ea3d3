// Files of bytes on Windows (platform/BinaryFiles.h): a file read from start to end, an unnamed
// scratch file (a file that the system deletes when its one handle closes, also after a crash),
// and the per-user data folder.
#include "platform/BinaryFiles.h"

#include "platform/win32/Win32Handles.h"

#include <fcntl.h>
#include <shlobj.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/win32/Win32Errors.h"
#include "platform/win32/Win32Text.h"

namespace platform {

namespace win32 {

// Letters come from a generator kept per thread, seeded once from the system's random device, so
// threads need no lock. A name may still collide with an existing file, so ScratchFile creates
// with CREATE_NEW and tries again.
std::string RandomLetters(std::size_t count) {
    static constexpr char kLetters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937 random(std::random_device{}());
    // The bounds are inclusive and sizeof counts the closing NUL: 63 bytes hold 62 characters, so
    // the last index is 61.
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string letters;
    for (std::size_t i = 0; i < count; ++i) {
        letters.push_back(kLetters[pick(random)]);
    }
    return letters;
}

}  // namespace win32

namespace {

[[noreturn]] void Fail(DWORD code, const char* source, const std::string& path) {
    throw win32::ErrorFromWin32(code, source, path, errnum::kFileNotFound);
}

}  // namespace

InputFile::InputFile(const std::string& path) : m_path(path) {
    if (const int err = Open(); err != 0) {
        throw FileError(err, m_source, path);
    }
}

// Reports a failed opening through `error` (0 on success) instead of throwing. A later failure in
// Read still throws, with `source` as its origin.
InputFile::InputFile(const std::string& path, std::string source, int& error)
    : m_path(path), m_source(std::move(source)) {
    error = Open();
}

// Returns 0, an errno value or kNotARegularFile; the caller decides whether that becomes an
// exception.
int InputFile::Open() {
    const std::wstring system = win32::SystemPath(m_path);
    const DWORD attributes = ::GetFileAttributesW(system.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would
    // pass for a folder. It goes on to CreateFileW instead, whose error tells why. Folders are
    // caught here because CreateFileW, without backup semantics, would refuse them with an access
    // error.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return kNotARegularFile;
    }
    const HANDLE handle = ::CreateFileW(system.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return win32::ErrnoOf(::GetLastError());
    }
    // A device or a pipe is no file to read to its end.
    LARGE_INTEGER size{};
    if (::GetFileType(handle) != FILE_TYPE_DISK || !::GetFileSizeEx(handle, &size)) {
        ::CloseHandle(handle);
        return kNotARegularFile;
    }
    // From here on the file is held through m_fd, which the destructor closes with _close.
    m_fd = win32::DescriptorOf(handle, _O_RDONLY | _O_BINARY);
    if (m_fd < 0) {
        return EMFILE;
    }
    // This is the size at opening. Other processes may still write to the file, so the end is
    // where Read returns 0.
    m_size = static_cast<std::uint64_t>(size.QuadPart);
    return 0;
}

InputFile::~InputFile() {
    if (m_fd >= 0) {
        ::_close(m_fd);
    }
}

std::size_t InputFile::Read(char* buffer, std::size_t size) {
    // ReadFile counts in a DWORD, so one call asks for at most 1 GiB: a request for 5 GiB gets 1
    // GiB or less. Callers must loop on the returned count.
    const DWORD step = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    DWORD got = 0;
    if (!::ReadFile(win32::HandleOf(m_fd), buffer, step, &got, nullptr)) {
        const DWORD code = ::GetLastError();
        if (code == ERROR_HANDLE_EOF || code == ERROR_BROKEN_PIPE) {
            return 0;
        }
        Fail(code, m_source.c_str(), m_path);
    }
    return got;
}

ScratchFile::ScratchFile(const std::string& folder) : m_folder(folder) {
    DWORD code = ERROR_SUCCESS;
    // Only a name that is already taken, or a handle that got no descriptor, leads to another
    // attempt; any other error from CreateFileW ends the loop at once.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        const std::string name =
            win32::JoinPath(win32::NormalPath(folder), ".scratch-" + win32::RandomLetters(10));
        // No other handle, deleted when this one closes: a file without a name to anyone else.
        const HANDLE handle = ::CreateFileW(
            win32::SystemPath(name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
            CREATE_NEW,
            FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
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
        // `code` is still ERROR_SUCCESS when files could be created but no descriptor was to be
        // had for them.
        Fail(code == ERROR_SUCCESS ? ERROR_TOO_MANY_OPEN_FILES : code, "ScratchFile", folder);
    }
}

ScratchFile::~ScratchFile() {
    if (m_fd >= 0) {
        ::_close(m_fd);
    }
}

// Returns the offset at which `bytes` begin, for use with ReadAt: after a first piece of 100 bytes
// at 0, the next begins at 100.
std::uint64_t ScratchFile::Append(std::string_view bytes) {
    const std::uint64_t offset = m_size;
    const HANDLE handle = win32::HandleOf(m_fd);
    LARGE_INTEGER end{};
    end.QuadPart = static_cast<LONGLONG>(m_size);
    // ReadAt works on the same handle and may leave its file pointer elsewhere, so the end is set
    // before each write.
    if (!::SetFilePointerEx(handle, end, nullptr, FILE_BEGIN)) {
        Fail(::GetLastError(), "ScratchFile", m_folder);
    }
    if (const DWORD code = win32::WriteAllTo(handle, bytes.data(), bytes.size());
        code != ERROR_SUCCESS) {
        Fail(code, "ScratchFile", m_folder);
    }
    // The size grows only after a complete write, so whatever a failed one left behind is
    // overwritten by the next Append.
    m_size += bytes.size();
    return offset;
}

// Fills `out` with exactly `size` bytes or throws; a short read is continued from where it
// stopped.
void ScratchFile::ReadAt(std::uint64_t offset, std::size_t size, std::string& out) const {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        std::size_t got = 0;
        DWORD code = ERROR_SUCCESS;
        if (!win32::ReadAt(win32::HandleOf(m_fd), offset + done, out.data() + done, size - done,
                           got, code)) {
            Fail(code, "ScratchFile", m_folder);
        }
        if (got == 0) {
            // No bytes before `size` is reached means the range runs past the end. Without this
            // the loop would never finish.
            Fail(ERROR_HANDLE_EOF, "ScratchFile", m_folder);
        }
        done += got;
    }
}

Error FileError(int err, std::string source, const std::string& path, std::uint32_t notFound) {
    // kNotARegularFile is this module's own code and no system errno, so it is handled before the
    // errno mapping and strerror.
    if (err == kNotARegularFile) {
        return Error(
            errnum::kPathFileAccess, std::move(source),
            win32::ErrorWords(errnum::kPathFileAccess) + ": " + path + " (not a regular file)");
    }
    const std::uint32_t number = win32::ErrorNumberOfErrno(err, notFound);
    return Error(number, std::move(source),
                 win32::ErrorWords(number) + ": " + path + " (" + std::strerror(err) + ")");
}

namespace {

std::string KnownFolder(REFKNOWNFOLDERID id) {
    wchar_t* path = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path != nullptr) {
        folder = win32::Utf8(path);
    }
    ::CoTaskMemFree(path);
    return folder;
}

// An environment variable as UTF-8 ("" when unset).
std::string Environment(const wchar_t* name) {
    // The sizing call counts the closing NUL, the second call does not: for a value of 4
    // characters `needed` is 5 and `got` is 4. If the variable grew in between, `got` is at least
    // `needed` and the result is empty.
    const DWORD needed = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (needed == 0) {
        return {};
    }
    std::wstring value(needed, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), needed);
    value.resize(got < needed ? got : 0);
    return win32::Utf8(value);
}

}  // namespace

// The user's local application data (%LOCALAPPDATA%, which a test or a relocated profile may set,
// else the known folder) and the maker's and product's folders below it.
std::string UserDataFolder() {
    std::string base = Environment(L"LOCALAPPDATA");
    if (base.empty()) {
        base = KnownFolder(FOLDERID_LocalAppData);
    }
    // Only the path is put together here; no folder is created.
    return win32::JoinPath(win32::JoinPath(win32::NormalPath(base), "Tarnwell"), "Dunmere Analyst");
}

void MakeFolders(const std::string& folder) {
    const std::string normal = win32::NormalPath(folder);
    // Every folder on the way, from the outermost that is missing.
    std::vector<std::string> missing;
    // Climbs until a folder exists, then creates downwards: for a\b\c with only a present,
    // `missing` holds c, b and the reverse pass makes b, then c.
    for (std::string at = normal; !at.empty(); at = win32::ParentOf(at)) {
        const DWORD attributes = ::GetFileAttributesW(win32::SystemPath(at).c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                Fail(ERROR_DIRECTORY, "MakeFolders", at);
            }
            break;
        }
        missing.push_back(at);
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // Another process may have created the folder since the climb, so ERROR_ALREADY_EXISTS is
        // no failure.
        if (!::CreateDirectoryW(win32::SystemPath(*it).c_str(), nullptr) &&
            ::GetLastError() != ERROR_ALREADY_EXISTS) {
            Fail(::GetLastError(), "MakeFolders", *it);
        }
    }
    // That error also comes when a file has taken the name, so the final path is looked at once
    // more.
    const DWORD attributes = ::GetFileAttributesW(win32::SystemPath(normal).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        Fail(::GetLastError(), "MakeFolders", normal);
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        Fail(ERROR_DIRECTORY, "MakeFolders", normal);
    }
}

}  // namespace platform
