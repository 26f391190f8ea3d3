#pragma once
// Inside the Windows side only (every includer is a win32 .cpp file): the Windows header with the
// settings the side is built with, and the small helpers its files share. The libraries' own
// headers never include this one.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <io.h>

#include <cstdint>
#include <string>

namespace platform::win32 {

// A handle closed when it goes.
class ScopedHandle {
  public:
    explicit ScopedHandle(HANDLE handle = INVALID_HANDLE_VALUE) noexcept : m_handle(handle) {}
    ~ScopedHandle() { Reset(); }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE Get() const noexcept { return m_handle; }
    bool Valid() const noexcept { return m_handle != INVALID_HANDLE_VALUE && m_handle != nullptr; }
    void Reset(HANDLE handle = INVALID_HANDLE_VALUE) noexcept {
        if (Valid()) {
            ::CloseHandle(m_handle);
        }
        m_handle = handle;
    }
    HANDLE Release() noexcept {
        const HANDLE handle = m_handle;
        m_handle = INVALID_HANDLE_VALUE;
        return handle;
    }

  private:
    HANDLE m_handle;
};

// A file handle held as a C runtime descriptor, which the libraries' objects keep in their `int`
// members (the descriptor owns the handle: _close closes both); -1 when it cannot be made (the
// handle is then closed).
inline int DescriptorOf(HANDLE handle, int flags) {
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle), flags);
    if (fd < 0) {
        ::CloseHandle(handle);
    }
    return fd;
}

inline HANDLE HandleOf(int fd) {
    return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

// Writes all of `size` bytes; the Win32 code of a failure, or ERROR_SUCCESS.
inline DWORD WriteAllTo(HANDLE handle, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD step = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
        DWORD written = 0;
        if (!::WriteFile(handle, data, step, &written, nullptr)) {
            return ::GetLastError();
        }
        data += written;
        size -= written;
    }
    return ERROR_SUCCESS;
}

// Reads up to `size` bytes at `offset` (the handle's position is left where the read ended);
// false with the Win32 code in `error` on failure, `got` 0 at the end.
inline bool ReadAt(HANDLE handle, std::uint64_t offset, char* data, std::size_t size,
                   std::size_t& got, DWORD& error) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    const DWORD step = static_cast<DWORD>(size > (1u << 30) ? (1u << 30) : size);
    if (!::ReadFile(handle, data, step, &read, &at)) {
        error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF) {
            got = 0;
            return true;
        }
        return false;
    }
    got = read;
    return true;
}

// Random letters for a temporary name.
std::string RandomLetters(std::size_t count);

}  // namespace platform::win32
