/*
 * Keeps one process-wide table of function pointers, which starts as a copy of the real calls and
 * is handed out by reference. OpenAt and WriteAll look the table up at every attempt, so a
 * replacement governs their retries too. A scoped replacement saves the whole table and copies
 * another over it, so nested ones must end in reverse order. No lock guards the table: it must not
 * be swapped while another thread makes calls.
 */
#include "platform/posix/SystemCalls.h"

#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace platform::posix {

namespace {

// openat takes variable arguments, so its own address does not fit the table's pointer type.
int RealOpenAt(int dirfd, const char* path, int flags, mode_t mode) {
    return ::openat(dirfd, path, flags, mode);
}

ssize_t RealGetdents(int fd, void* buffer, std::size_t size) {
    return ::getdents64(fd, buffer, size);
}

int RealStatx(int dirfd, const char* path, int flags, unsigned mask, struct statx* status) {
    return ::statx(dirfd, path, flags, mask, status);
}

int RealRenameAt(int fromDir, const char* from, int toDir, const char* to) {
    return ::renameat(fromDir, from, toDir, to);
}

int RealIoctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

int RealRenameAt2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    return ::renameat2(fromDir, from, toDir, to, flags);
}

// Filled by position: the order must match the fields of SystemCalls, and two entries of the same
// signature could be exchanged without an error.
constexpr SystemCalls kReal{
    &RealOpenAt, &::close,   &RealGetdents, &RealStatx,  &::fstat,   &::read,    &::write,
    &::fsync,    &::fchmod,  &RealRenameAt, &::unlinkat, &::statvfs, &RealIoctl, &RealRenameAt2,
    &::linkat,   &::mkdirat, &::flock,      &::kill,     &::pread,   &::fstatfs,
};

SystemCalls g_calls = kReal;

}  // namespace

const SystemCalls& Sys() noexcept {
    return g_calls;
}

const SystemCalls& RealSystemCalls() noexcept {
    return kReal;
}

ScopedSystemCalls::ScopedSystemCalls(const SystemCalls& calls) noexcept : m_previous(g_calls) {
    g_calls = calls;
}

ScopedSystemCalls::~ScopedSystemCalls() {
    g_calls = m_previous;
}

int OpenAt(int dirfd, const char* path, int flags, mode_t mode) {
    for (;;) {
        const int fd = Sys().openat(dirfd, path, flags, mode);
        if (fd >= 0 || errno != EINTR) {
            return fd;
        }
    }
}

// With size 10 and a first write of 4, the next call gets the remaining 6 bytes. A size of 0
// returns 0 without calling write. After a failure, part of the data may already be written.
ssize_t WriteAll(int fd, const void* buffer, std::size_t size) {
    const char* at = static_cast<const char*>(buffer);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = Sys().write(fd, at, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (written == 0) {
            errno = EIO;  // a write that makes no progress would loop for ever
            return -1;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
    }
    return static_cast<ssize_t>(size);
}

}  // namespace platform::posix
