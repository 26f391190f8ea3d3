// Failures of the system calls under the POSIX layer, injected through its table of calls: how the
// listing and the safe replacement of a file take each one, and how an errno becomes an error
// number.
#include "platform/posix/SystemCalls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/posix/PosixErrors.h"
#include "platform/tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using platform::posix::RealSystemCalls;
using platform::posix::ScopedSystemCalls;
using platform::posix::SystemCalls;

// What a test makes fail: the call, the name it fails for ("" for every name), the errno, and
// how many times (-1: always).
struct Injection {
    enum Call { OpenAt, Getdents, Statx, Fstat, Write, Fsync, Rename, ShortWrite } call;
    std::string name;
    int error = 0;
    int times = -1;
};

Injection g_injection;

// Asks and uses up in one step: each true answer takes one from a positive count. With times 2,
// the first two matching calls fail and the third reaches the real call.
bool Fires(Injection::Call call, const char* name) {
    if (g_injection.call != call || g_injection.times == 0) {
        return false;
    }
    // The comparison is with the path exactly as the call received it. An injection for "sub"
    // fires when "sub" is opened relative to its parent's descriptor, not when a full path ending
    // in /sub is opened.
    if (!g_injection.name.empty() && (name == nullptr || g_injection.name != name)) {
        return false;
    }
    // Calls that did not match have returned by now and cost nothing. A count of -1 is never
    // lowered, so it cannot run down to the 0 that stops the failures.
    if (g_injection.times > 0) {
        --g_injection.times;
    }
    return true;
}

// Starts from the real table, so any call not replaced below keeps working. Arming also resets the
// count. Because the lambdas look at the shared injection, a second call here changes what tables
// returned earlier do as well.
SystemCalls Injecting(const Injection& injection) {
    g_injection = injection;
    SystemCalls calls = RealSystemCalls();
    calls.openat = [](int dirfd, const char* path, int flags, mode_t mode) {
        if (Fires(Injection::OpenAt, path)) {
            errno = g_injection.error;
            return -1;
        }
        return RealSystemCalls().openat(dirfd, path, flags, mode);
    };
    calls.getdents64 = [](int fd, void* buffer, std::size_t size) -> ssize_t {
        if (Fires(Injection::Getdents, nullptr)) {
            errno = g_injection.error;
            return -1;
        }
        return RealSystemCalls().getdents64(fd, buffer, size);
    };
    calls.statx = [](int dirfd, const char* path, int flags, unsigned mask, struct statx* status) {
        if (Fires(Injection::Statx, path)) {
            errno = g_injection.error;
            return -1;
        }
        return RealSystemCalls().statx(dirfd, path, flags, mask, status);
    };
    calls.fstat = [](int fd, struct stat* status) {
        if (Fires(Injection::Fstat, nullptr)) {
            errno = g_injection.error;
            return -1;
        }
        return RealSystemCalls().fstat(fd, status);
    };
    calls.write = [](int fd, const void* buffer, std::size_t size) -> ssize_t {
        if (Fires(Injection::ShortWrite, nullptr)) {
            // Returns the smaller count truthfully, so a caller that goes on from the returned
            // count loses nothing.
            return RealSystemCalls().write(fd, buffer, size > 3 ? 3 : size);
        }
        if (Fires(Injection::Write, nullptr)) {
            errno = g_injection.error;
            return -1;
        }
        return RealSystemCalls().write(fd, buffer, size);
    };
    calls.fsync = [](int fd) {
        if (Fires(Injection::Fsync, nullptr)) {
            errno = g_injection.error;
            return -1;
        }
        return RealSystemCalls().fsync(fd);
    };
    calls.renameat = [](int fromDir, const char* from, int toDir, const char* to) {
        if (Fires(Injection::Rename, nullptr)) {
            errno = g_injection.error;
            return -1;
        }
        return RealSystemCalls().renameat(fromDir, from, toDir, to);
    };
    return calls;
}

using dunmere::testing::TempTree;

// The stream is a temporary, closed at the end of the statement, so the text is in the file before
// the caller's next line. A file already there is cut to nothing first.
void WriteText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A file that cannot be opened reads as "", so a lost target shows up as a mismatch with the
// expected text.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// --- the listing ---

TEST(SystemCallsTest, ListingFailuresMakeTheFolderEmptyWithTheSystemsReason) {
    struct Case {
        Injection injection;
        const char* reason;
    };
    // Entries with a name hit the subfolder or the file in it. Those without one fire once, on the
    // first such call, which belongs to the top folder. A failed statx on inner-file counts
    // against the folder holding it, not against the file alone.
    const Case cases[] = {
        {{Injection::OpenAt, "sub", EACCES}, "Permission denied"},
        {{Injection::OpenAt, "sub", ENAMETOOLONG}, "File name too long"},
        {{Injection::OpenAt, "sub", ESTALE}, "Stale file handle"},
        {{Injection::Getdents, "", EIO, 1}, "Input/output error"},
        {{Injection::Statx, "inner-file", EIO}, "Input/output error"},
        {{Injection::Fstat, "", EACCES, 1}, "Permission denied"},
    };
    TempTree folder;
    fs::create_directories(folder / "sub");
    WriteText(folder / "sub" / "inner-file", std::string(40, 'x'));
    WriteText(folder / "top-file", std::string(7, 'x'));
    for (const Case& c : cases) {
        auto files = platform::CreateFileSystem();
        const platform::FolderId top = files->GetFolder(folder.Root());
        const platform::FolderId sub = files->GetFolder((folder / "sub").string());
        // The top folder first, by the real calls; then its subfolder, with the failure. Its
        // read-ahead workers stop first: the calls are not swapped under a running listing.
        ASSERT_EQ(files->FileCount(top), 1u);
        files->StopReading();
        {
            ScopedSystemCalls failing(Injecting(c.injection));
            // The stand-ins count calls: one thread lists.
            auto again = platform::CreateFileSystemWithThreads(1);
            const platform::FolderId root = again->GetFolder(folder.Root());
            const bool failsAtTheTop = c.injection.name.empty();
            // With the failure in sub, the 7 bytes of top-file still count and the 40 of
            // inner-file do not. With the failure at the top, nothing is listed and the total is
            // 0.
            EXPECT_DOUBLE_EQ(again->FolderSize(root), failsAtTheTop ? 0 : 7) << c.reason;
            // One failure gives one entry: a top folder that could not be listed adds none for the
            // subfolder below it.
            ASSERT_EQ(again->UnreadableFolders().size(), 1u) << c.reason;
            EXPECT_EQ(again->UnreadableFolders()[0].reason, c.reason);
            EXPECT_EQ(again->UnreadableFolders()[0].path,
                      failsAtTheTop ? folder.Root() : (folder / "sub").string());
        }
        // The first object still gives the 40 bytes of inner-file, whatever the second one met.
        EXPECT_DOUBLE_EQ(files->FolderSize(sub), 40);
    }
}

TEST(SystemCallsTest, InterruptedCallsAreRepeatedAndTheListingIsWhole) {
    TempTree folder;
    fs::create_directories(folder / "a" / "b");
    WriteText(folder / "a" / "b" / "f", "12345");
    for (const Injection::Call call : {Injection::OpenAt, Injection::Getdents, Injection::Statx}) {
        // Two interruptions in a row, so a single retry would not be enough; the third try goes
        // through. The empty name lets them strike the first calls of that kind, whatever the
        // path.
        ScopedSystemCalls failing(Injecting({call, "", EINTR, 2}));
        auto files = platform::CreateFileSystemWithThreads(1);  // the stand-ins count calls
        EXPECT_DOUBLE_EQ(files->FolderSize(files->GetFolder(folder.Root())), 5) << call;
        EXPECT_TRUE(files->UnreadableFolders().empty()) << call;
    }
}

// --- the safe replacement of a file ---

int Replace(const fs::path& path, const std::string& text) {
    // The result is ReplaceFile's own: 0 or an error number. A text of 5000 bytes arrives as five
    // pieces, one of 3 bytes as a single piece, and an empty one as no piece at all.
    return platform::ReplaceFile(path.string(), [&](const platform::ByteSink& sink) {
        // In pieces, as the report writer hands them.
        for (std::size_t at = 0; at < text.size(); at += 1000) {
            sink(std::string_view(text).substr(at, 1000));
        }
    });
}

// The failures strike at different stages: opening, writing, flushing, and the final rename, when
// the new content is already complete. At each one the old text must survive and the folder must
// hold nothing but the target.
TEST(SystemCallsTest, AFailedReplacementLeavesTheOldFileAndNoTemporaryFile) {
    struct Case {
        Injection injection;
        int error;
    };
    const Case cases[] = {
        {{Injection::Write, "", ENOSPC}, ENOSPC},  {{Injection::Write, "", EIO}, EIO},
        {{Injection::Fsync, "", EIO, 1}, EIO},     {{Injection::Rename, "", EACCES}, EACCES},
        {{Injection::Rename, "", ESTALE}, ESTALE}, {{Injection::OpenAt, "", EACCES, 1}, EACCES},
    };
    TempTree folder;
    const fs::path target = folder / "report.xml";
    for (const Case& c : cases) {
        // Written afresh for each case, so that a target damaged by one case cannot affect the
        // next.
        WriteText(target, "old");
        {
            ScopedSystemCalls failing(Injecting(c.injection));
            EXPECT_EQ(Replace(target, std::string(5000, 'n')), c.error) << std::strerror(c.error);
        }
        EXPECT_EQ(ReadText(target), "old");
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"report.xml"});
    }
}

// A file that can be made again is replaced without waiting for the disk: no flush is asked for
// (one that would fail fails nothing), and the file is whole all the same.
TEST(SystemCallsTest, AReplacementWithoutFlushAsksForNone) {
    TempTree folder;
    const fs::path target = folder / "snapshot";
    WriteText(target, "old");
    ScopedSystemCalls failing(Injecting({Injection::Fsync, "", EIO}));
    platform::ReplaceOptions options;
    options.flush = false;
    EXPECT_EQ(platform::ReplaceFile(
                  target.string(), [](const platform::ByteSink& sink) { sink("new"); }, options),
              0);
    EXPECT_EQ(ReadText(target), "new");
    // The injection has no count and is still armed. This replacement, with the default options,
    // does flush and fails, which shows that the success above came from asking for no flush.
    EXPECT_EQ(Replace(target, "flushed"), EIO);
}

TEST(SystemCallsTest, ShortAndInterruptedWritesStillWriteEverything) {
    TempTree folder;
    const fs::path target = folder / "report.xml";
    std::string text;
    // The text is 13,890 bytes of running numbers, so a piece lost, repeated or out of place
    // changes it.
    for (int i = 0; i < 3000; ++i) {
        text += std::to_string(i) + ",";
    }
    // Fifty short writes move at most 150 bytes before whole writes resume; the other injection
    // interrupts three times and then lets the write through.
    for (const Injection& injection :
         {Injection{Injection::ShortWrite, "", 0, 50}, Injection{Injection::Write, "", EINTR, 3}}) {
        WriteText(target, "old");
        ScopedSystemCalls failing(Injecting(injection));
        EXPECT_EQ(Replace(target, text), 0);
        EXPECT_EQ(ReadText(target), text);
    }
}

TEST(SystemCallsTest, ALongLegalNameCanBeReplaced) {
    TempTree folder;
    // The name is 254 bytes, one short of Linux's usual limit of 255. A temporary name made by
    // adding two or more characters to it would be refused.
    const fs::path target = folder / (std::string(250, 'r') + ".xml");
    WriteText(target, "old");
    EXPECT_EQ(Replace(target, "new"), 0);
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(folder.Entries().size(), 1u);
}

TEST(SystemCallsTest, LinksAreFollowedAndWhatIsNotARegularFileIsLeftAlone) {
    TempTree folder;
    fs::create_directories(folder / "sub");
    WriteText(folder / "sub" / "real.xml", "old");
    // A relative link is resolved from the folder that holds it, not from the process's working
    // folder.
    fs::create_symlink("sub/real.xml", folder / "relative-link");
    fs::create_symlink("relative-link", folder / "link-to-link");
    // The target does not exist but its folder does, so replacing through this link has to create
    // later.xml and leave the link in place.
    fs::create_symlink(folder / "sub" / "later.xml", folder / "dangling");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    fs::create_symlink(folder / "fifo", folder / "link-to-fifo");
    fs::create_directories(folder / "folder.xml");

    EXPECT_EQ(Replace(folder / "link-to-link", "through two links"), 0);
    EXPECT_EQ(ReadText(folder / "sub" / "real.xml"), "through two links");
    EXPECT_TRUE(fs::is_symlink(folder / "link-to-link"));
    EXPECT_EQ(Replace(folder / "dangling", "made"), 0);
    EXPECT_EQ(ReadText(folder / "sub" / "later.xml"), "made");
    EXPECT_TRUE(fs::is_symlink(folder / "dangling"));

    for (const char* name : {"fifo", "link-to-fifo", "folder.xml"}) {
        EXPECT_EQ(Replace(folder / name, "x"), platform::kNotARegularFile) << name;
    }
    // A rename onto these names could have put a regular file where the fifo or the link was, so
    // their kinds are checked as well as the error.
    EXPECT_TRUE(fs::is_fifo(folder / "fifo"));
    EXPECT_TRUE(fs::is_symlink(folder / "link-to-fifo"));
    EXPECT_TRUE(fs::is_directory(folder / "folder.xml"));

    // Each link leads to the other, so following them never reaches a file; the attempt must end
    // with ELOOP.
    fs::create_symlink("loop-b", folder / "loop-a");
    fs::create_symlink("loop-a", folder / "loop-b");
    EXPECT_EQ(Replace(folder / "loop-a", "x"), ELOOP);
}

TEST(SystemCallsTest, ANewFileGetsTheUmasksPermissionsAndAReplacedOneKeepsItsOwn) {
    TempTree folder;
    // The mask belongs to the whole process, so it is put back right after the one replacement
    // that needs it. With 027, the usual 0666 for a new file becomes 0640.
    const mode_t old = ::umask(027);
    EXPECT_EQ(Replace(folder / "new.xml", "x"), 0);
    ::umask(old);
    EXPECT_EQ(fs::status(folder / "new.xml").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ::chmod((folder / "new.xml").c_str(), 0604);
    // Mode 0604 differs from the 0640 the file was created with, so finding it afterwards shows it
    // was taken over from the replaced file.
    EXPECT_EQ(Replace(folder / "new.xml", "y"), 0);
    EXPECT_EQ(fs::status(folder / "new.xml").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
}

// --- errno to error number ---

TEST(SystemCallsTest, EachErrnoHasItsErrorNumber) {
    // The two numbers differ only where the path itself could not be found: 53 for a file, 76 for
    // a folder. Null words stand for "File not found".
    struct Case {
        int error;
        std::uint32_t file;    // for a file
        std::uint32_t folder;  // for a folder
        const char* words;
    };
    const Case cases[] = {
        {ENOENT, 53, 76, nullptr},
        {ENOTDIR, 53, 76, nullptr},
        {ENAMETOOLONG, 53, 76, nullptr},
        {ELOOP, 53, 76, nullptr},
        {EACCES, 70, 70, "Permission denied"},
        {EPERM, 70, 70, "Permission denied"},
        {ESTALE, 71, 71, "Disk not ready"},
        {ENOMEDIUM, 71, 71, "Disk not ready"},
        {ENOTCONN, 71, 71, "Disk not ready"},
        {ETIMEDOUT, 71, 71, "Disk not ready"},
        {ENOSPC, 61, 61, "Disk full"},
        {EDQUOT, 61, 61, "Disk full"},
        {EROFS, 75, 75, "Path/File access error"},
        {EISDIR, 75, 75, "Path/File access error"},
        {ENOMEM, 7, 7, "Out of memory"},
        {EIO, 57, 57, "Device I/O error"},
        {EINVAL, 57, 57, "Device I/O error"},
    };
    for (const Case& c : cases) {
        // The last argument says which number a missing path gets. ENOENT becomes 53 here and 76
        // in the folder call below, while EACCES is 70 in both.
        const platform::Error file = platform::posix::ErrorFromErrno(
            c.error, "Src", "/p/f", platform::errnum::kFileNotFound);
        const platform::Error folder =
            platform::posix::ErrorFromErrno(c.error, "Src", "/p", platform::errnum::kPathNotFound);
        EXPECT_EQ(file.Number(), c.file) << std::strerror(c.error);
        EXPECT_EQ(folder.Number(), c.folder) << std::strerror(c.error);
        const std::string words = c.words ? c.words : "File not found";
        EXPECT_EQ(file.Description(), words + ": /p/f (" + std::strerror(c.error) + ")");
        EXPECT_EQ(file.Source(), "Src");
    }
    // The loop compares descriptions for files only; this covers the folder's wording.
    EXPECT_EQ(platform::posix::ErrorFromErrno(ENOENT, "S", "/p", platform::errnum::kPathNotFound)
                  .Description(),
              "Path not found: /p (No such file or directory)");
}

}  // namespace
