// The scan's scope in the access object: exclude patterns (their matching and their problems),
// excluded names left out of listings and totals, staying on one file system, and the system's
// own mounts (/proc, /sys, /dev, /run and pseudo file systems) left out of a walk from above
// them. Devices and the mount table are stood in for through the system-call seam and
// CreateFileSystemOverMounts, so no test scans the real "/"; one test mounts a real tmpfs when it
// runs as root.
#include "platform/ScanScope.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Volume.h"
#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/TempTree.h"

namespace {

using dunmere::testing::TempTree;

TEST(ScanScopeTest, ExcludePatternsMatchWholeNamesAsShellGlobs) {
    struct {
        const char* name;
        const char* pattern;
        bool matches;
    } const cases[] = {
        {"node_modules", "node_modules", true},
        {"node_modules2", "node_modules", false},
        {"a.o", "*.o", true},
        {"a.O", "*.o", false},  // case counts, as in the file system's names
        {".cache", "*", true},  // a leading dot needs no match of its own
        {".cache", ".*", true},
        {"cache", ".*", false},
        {"x.tar.gz", "*.gz", true},
        {"x.tar.gz", "*.tar", false},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"é.x", "?.x", true},  // "?" takes one whole character
        {"file1", "file[0-9]", true},
        {"fileA", "file[0-9]", false},
        {"fileA", "file[!0-9]", true},
        {"file1", "file[^0-9]", false},
        {"b.log", "[abc].log", true},
        {"d.log", "[abc].log", false},
        {"]x", "[]]x", true},
        {"-", "[a-]", true},
        {"é1", "[é]1", true},
        {"*star", "\\*star", true},
        {"xstar", "\\*star", false},
        {"core", "c*e", true},
        {"cord", "c*e", false},
        {"aaab", "*a*b", true},
        {"", "*", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::MatchesExcludePattern(c.name, c.pattern), c.matches)
            << c.name << " ~ " << c.pattern;
    }
}

// A pattern matches a name's bytes as UTF-8; a byte that is not part of a valid UTF-8 sequence
// (a name written in another code page, an overlong form, a surrogate) is one character that only
// the same byte matches, never the letter a code page would read it as.
TEST(ScanScopeTest, BytesThatAreNotUtf8MatchOnlyThemselves) {
    struct {
        const char* name;
        const char* pattern;
        bool matches;
    } const cases[] = {
        {"caf\xC3\xA9", "caf\xC3\xA9", true},  // café ~ café
        {"caf\xE9", "caf\xC3\xA9", false},     // the Latin-1 byte 0xE9 is not é
        {"\xFC"
         "ber",
         "\xC3\xBC*", false},  // nor 0xFC ü
        {"\xC3\xBC"
         "ber",
         "\xC3\xBC*", true},
        {"caf\xE9", "caf\xE9", true},  // a stray byte in the pattern is that byte
        {"caf\xC3\xA9", "caf\xE9", false},
        {"caf\xE9", "caf?", true},  // one character each
        {"\xE9"
         "ab",
         "?ab", true},
        {"\xE9"
         "ab",
         "???", true},
        {"caf\xE9", "caf[\xC3\xA9]", false},
        {"caf\xE9", "caf[!\xC3\xA9]", true},
        {"caf\xE9", "caf[\xC3\xA0-\xC3\xBF]", false},  // [à-ÿ] holds no stray byte
        {"caf\xC3\xA9", "caf[\xC3\xA0-\xC3\xBF]", true},
        {"caf\xE9", "caf[\x80-\xFF]", true},  // a range of stray bytes
        {"caf\xC3\xA9", "caf[\x80-\xFF]", false},
        {"caf\xFF", "caf[a-\xFF]", true},  // a range of a letter and a byte: its two ends
        {"cafa", "caf[a-\xFF]", true},
        {"caf\xE9", "caf[a-\xFF]", false},
        {"cafb", "caf[a-\xFF]", false},
        {"\xE0\x81\x81", "A", false},  // an overlong "A" is three stray bytes
        {"\xE0\x81\x81", "???", true},
        {"\xED\xA0\x80", "?", false},  // so is a surrogate
        {"\xC3\xA9", "\xC3?", false},  // a stray byte never matches part of a character
        {"\xC3\xA9", "\xC3*", false},
        {"\xC3.o", "*.o", true},  // a stray lead byte takes nothing after it
        {"x\xC3", "x\xC3", true},
        {"x\xC3", "x?", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::MatchesExcludePattern(c.name, c.pattern), c.matches)
            << testing::PrintToString(std::string(c.name)) << " ~ "
            << testing::PrintToString(std::string(c.pattern));
    }
}

// The matcher as it was before patterns were read once: the pattern read again at every character
// of the name, sets parsed where they are met. On valid UTF-8 the compiled patterns must answer as
// it does, for every kind of step.
namespace reference {

std::uint32_t NextCodePoint(std::string_view text, std::size_t at, std::size_t& length) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t need = 0;
    std::uint32_t value = lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        value = lead & 0x07u;
    }
    if (need == 0 || at + need >= text.size()) {
        length = 1;
        return lead;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u) {
            length = 1;
            return lead;
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    length = need + 1;
    return value;
}

std::size_t SetEnd(std::string_view pattern, std::size_t open) {
    std::size_t at = open + 1;
    if (at < pattern.size() && (pattern[at] == '!' || pattern[at] == '^')) {
        ++at;
    }
    if (at < pattern.size() && pattern[at] == ']') {
        ++at;
    }
    for (; at < pattern.size(); ++at) {
        if (pattern[at] == '\\') {
            ++at;
        } else if (pattern[at] == ']') {
            return at;
        }
    }
    return std::string_view::npos;
}

bool InSet(std::uint32_t c, std::string_view pattern, std::size_t first, std::size_t end) {
    bool negated = false;
    if (pattern[first] == '!' || pattern[first] == '^') {
        negated = true;
        ++first;
    }
    bool found = false;
    std::size_t at = first;
    while (at < end) {
        if (pattern[at] == '\\' && at + 1 < end) {
            ++at;
        }
        std::size_t length = 0;
        const std::uint32_t low = NextCodePoint(pattern, at, length);
        at += length;
        std::uint32_t high = low;
        if (at + 1 < end && pattern[at] == '-') {
            std::size_t to = at + 1;
            if (pattern[to] == '\\' && to + 1 < end) {
                ++to;
            }
            high = NextCodePoint(pattern, to, length);
            at = to + length;
        }
        found = found || (c >= low && c <= high);
    }
    return found != negated;
}

bool Matches(std::string_view name, std::string_view pattern) {
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starP = std::string_view::npos;
    std::size_t starN = 0;
    while (n < name.size()) {
        if (p < pattern.size()) {
            const char token = pattern[p];
            if (token == '*') {
                starP = ++p;
                starN = n;
                continue;
            }
            std::size_t nameLength = 0;
            const std::uint32_t c = NextCodePoint(name, n, nameLength);
            if (token == '?') {
                ++p;
                n += nameLength;
                continue;
            }
            if (token == '[') {
                const std::size_t end = SetEnd(pattern, p);
                if (end != std::string_view::npos) {
                    if (InSet(c, pattern, p + 1, end)) {
                        p = end + 1;
                        n += nameLength;
                        continue;
                    }
                } else if (c == '[') {
                    ++p;
                    n += nameLength;
                    continue;
                }
            } else {
                std::size_t at = p;
                if (token == '\\' && at + 1 < pattern.size()) {
                    ++at;
                }
                std::size_t patternLength = 0;
                if (NextCodePoint(pattern, at, patternLength) == c) {
                    p = at + patternLength;
                    n += nameLength;
                    continue;
                }
            }
        }
        if (starP == std::string_view::npos) {
            return false;
        }
        std::size_t skipped = 0;
        NextCodePoint(name, starN, skipped);
        starN += skipped;
        n = starN;
        p = starP;
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace reference

TEST(ScanScopeTest, CompiledPatternsAnswerAsThePatternReadAtEveryCharacter) {
    // Steps of every kind: letters of one to four bytes, "?", "*", sets with ranges, negation, a
    // "]" or "-" as a member, escapes; names from the same letters, so that matches happen.
    const char* const steps[] = {"a",
                                 "b",
                                 "A",
                                 "\xC3\xA9",
                                 "\xE2\x82\xAC",
                                 "\xF0\x9F\x98\x80",
                                 "?",
                                 "*",
                                 "*",
                                 "[ab]",
                                 "[!a]",
                                 "[^b-z]",
                                 "[a-c\xC3\xA9]",
                                 "[\xC3\xA0-\xC3\xBF]",
                                 "[]a]",
                                 "[a-]",
                                 "[!]b]",
                                 "\\*",
                                 "\\?",
                                 "\\[",
                                 "-",
                                 "[\\]\\-]",
                                 "[z-a]",
                                 "[\xE2\x82\xAC-\xF0\x9F\x98\x80]"};
    const char* const letters[] = {
        "a", "b", "c", "A", "z", "\xC3\xA9", "\xC3\xBF", "\xE2\x82\xAC", "\xF0\x9F\x98\x80",
        "*", "?", "[", "]", "-"};
    std::mt19937 random(7);
    int matched = 0;
    for (int round = 0; round < 20000; ++round) {
        std::string pattern;
        for (int i = static_cast<int>(random() % 7); i >= 0; --i) {
            pattern += steps[random() % std::size(steps)];
        }
        std::string name;
        for (int i = static_cast<int>(random() % 9); i > 0; --i) {
            name += letters[random() % std::size(letters)];
        }
        ASSERT_FALSE(platform::ExcludePatternProblem(pattern).has_value()) << pattern;
        const bool expected = reference::Matches(name, pattern);
        matched += expected ? 1 : 0;
        ASSERT_EQ(platform::MatchesExcludePattern(name, pattern), expected)
            << name << " ~ " << pattern;
        // The same answer from a set of several patterns read once, used for many names.
        const platform::ExcludeSet set({"\\[never]", pattern, "[]]never"});
        ASSERT_EQ(set.Matches(name), expected || name == "[never]" || name == "]never")
            << name << " ~ " << pattern;
    }
    EXPECT_GT(matched, 300);  // the table exercises matches, not only refusals
}

TEST(ScanScopeTest, UnusablePatternsSayWhy) {
    struct {
        const char* pattern;
        const char* problem;  // nullptr: usable
    } const cases[] = {
        {"", "an empty pattern matches no name"},
        {"a/b", "a pattern is matched against names, which hold no \"/\""},
        {"[abc", "\"[\" without its closing \"]\""},
        {"x[!", "\"[\" without its closing \"]\""},
        {"[]", "\"[\" without its closing \"]\""},
        {"tail\\", "\"\\\" at the end of the pattern escapes nothing"},
        {"*.o", nullptr},
        {"[]]", nullptr},
        {"\\[abc", nullptr},
    };
    for (const auto& c : cases) {
        const auto problem = platform::ExcludePatternProblem(c.pattern);
        if (c.problem == nullptr) {
            EXPECT_FALSE(problem.has_value()) << c.pattern << ": " << problem.value_or("");
        } else {
            EXPECT_EQ(problem.value_or("(usable)"), c.problem) << c.pattern;
        }
    }
}

// The names of a folder's files and subfolders, sorted.
std::vector<std::string> Names(platform::FileSystem& fs, platform::FolderId folder) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < fs.FileCount(folder); ++i) {
        names.emplace_back(fs.FileName(folder, i));
    }
    for (std::size_t i = 0; i < fs.SubFolderCount(folder); ++i) {
        names.push_back(fs.FolderName(fs.SubFolder(folder, i)) + "/");
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ScanScopeTest, ExcludedFilesAndFoldersAreNeitherListedNorCounted) {
    TempTree tree;
    tree.File("keep.txt", 100);
    tree.File("skip.o", 1000);
    tree.File("core", 2000);
    tree.File("node_modules/lib/x.js", 4000);
    tree.File("src/main.c", 10);
    tree.File("src/main.o", 20000);
    tree.File("src/.cache/blob", 40000);
    for (const int threads : {1, 3}) {  // the one-thread listing and the read-ahead
        auto fs = platform::CreateFileSystemWithThreads(threads);
        fs->SetScope({false, {"*.o", "core", "node_modules", ".cache"}});
        const platform::FolderId root = fs->GetFolder(tree.Root());
        EXPECT_EQ(Names(*fs, root), (std::vector<std::string>{"keep.txt", "src/"}))
            << threads << " threads";
        const platform::FolderId src = fs->SubFolder(root, 0);
        EXPECT_EQ(Names(*fs, src), (std::vector<std::string>{"main.c"})) << threads << " threads";
        EXPECT_DOUBLE_EQ(fs->FolderSize(root), 110) << threads << " threads";
        EXPECT_DOUBLE_EQ(fs->DirectSize(root), 100) << threads << " threads";
    }
    // Without a scope everything is there.
    auto fs = platform::CreateFileSystemWithThreads(1);
    EXPECT_DOUBLE_EQ(fs->FolderSize(fs->GetFolder(tree.Root())), 67110);
}

// Names written in another code page are listed by their bytes: "café" and "ü*" leave out the
// UTF-8 names only, as find does.
TEST(ScanScopeTest, ExcludingUtf8NamesKeepsTheirLatin1Namesakes) {
    TempTree tree;
    tree.File("caf\xC3\xA9", 1);
    tree.File("caf\xE9", 2);
    tree.File(
        "\xC3\xBC"
        "ber/inside",
        4);
    tree.File(
        "\xFC"
        "ber/inside",
        8);
    for (const int threads : {1, 3}) {
        auto fs = platform::CreateFileSystemWithThreads(threads);
        fs->SetScope({false, {"caf\xC3\xA9", "\xC3\xBC*"}});
        const platform::FolderId root = fs->GetFolder(tree.Root());
        EXPECT_EQ(Names(*fs, root), (std::vector<std::string>{"caf\xE9",
                                                              "\xFC"
                                                              "ber/"}))
            << threads << " threads";
        EXPECT_DOUBLE_EQ(fs->FolderSize(root), 10) << threads << " threads";
    }
}

// --- devices through the seam: folders named in g_fakeDevices report that device to fstat ---

std::map<ino_t, dev_t> g_fakeDevices;

int FakeDeviceFstat(int fd, struct stat* status) {
    const int result = platform::posix::RealSystemCalls().fstat(fd, status);
    if (result == 0) {
        if (const auto fake = g_fakeDevices.find(status->st_ino); fake != g_fakeDevices.end()) {
            status->st_dev = fake->second;
        }
    }
    return result;
}

class MountedTreeTest : public ::testing::Test {
  protected:
    // <root>: own.txt 1; home/ (the root's device) h 2; and one folder per stand-in mount,
    // each holding one file of 1000 bytes.
    void SetUp() override {
        tree.File("own.txt", 1);
        tree.File("home/h", 2);
        for (const auto& [folder, mount] : kMounts) {
            tree.File(std::string(folder) + "/inside", 1000);
            struct stat status {};
            ASSERT_EQ(::stat(tree.Path(folder).c_str(), &status), 0);
            g_fakeDevices[status.st_ino] = makedev(250, mount.minor);
            mounts.push_back(mount);
        }
        calls.fstat = FakeDeviceFstat;
    }
    void TearDown() override { g_fakeDevices.clear(); }

    // The size each stand-in folder is listed with, by name, from a walk of the root.
    std::map<std::string, double> FolderSizes(platform::FileSystem& fs) {
        std::map<std::string, double> sizes;
        const platform::FolderId root = fs.GetFolder(tree.Root());
        for (std::size_t i = 0; i < fs.SubFolderCount(root); ++i) {
            const platform::FolderId sub = fs.SubFolder(root, i);
            sizes[fs.FolderName(sub)] = fs.FolderSize(sub);
        }
        return sizes;
    }

    static inline const std::vector<std::pair<const char*, platform::MountEntry>> kMounts = {
        {"proc", {250, 1, "/", "/proc", "proc", "proc"}},
        {"sys", {250, 2, "/", "/sys", "sysfs", "sysfs"}},
        {"dev", {250, 3, "/", "/dev", "devtmpfs", "udev"}},
        {"run", {250, 4, "/", "/run", "tmpfs", "tmpfs"}},               // by its mount point
        {"kernel", {250, 5, "/", "/srv/debug", "debugfs", "debugfs"}},  // by its type
        {"data", {250, 6, "/", "/data", "tmpfs", "tmpfs"}},             // an ordinary mount
    };

    TempTree tree;
    std::vector<platform::MountEntry> mounts;
    platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
};

TEST_F(MountedTreeTest, AWalkFromAboveEntersNoSystemMountsAndStaysOnOneFileSystemWhenAsked) {
    const platform::posix::ScopedSystemCalls scoped(calls);
    const std::map<std::string, double> everyMount = {
        {"data", 1000}, {"dev", 0}, {"home", 2}, {"kernel", 0}, {"proc", 0}, {"run", 0}, {"sys", 0},
    };
    std::map<std::string, double> oneFileSystem = everyMount;
    oneFileSystem["data"] = 0;
    for (const int threads : {1, 3}) {
        auto fs = platform::CreateFileSystemOverMounts(threads, mounts);
        EXPECT_EQ(FolderSizes(*fs), everyMount) << threads << " threads";
        EXPECT_DOUBLE_EQ(fs->FolderSize(fs->GetFolder(tree.Root())), 1003);
        EXPECT_TRUE(fs->UnreadableFolders().empty());

        auto staying = platform::CreateFileSystemOverMounts(threads, mounts);
        staying->SetScope({true, {}});
        EXPECT_EQ(FolderSizes(*staying), oneFileSystem) << threads << " threads";
    }
}

TEST_F(MountedTreeTest, ASystemMountTheScanStartsAtOrBelowIsEntered) {
    const platform::posix::ScopedSystemCalls scoped(calls);
    for (const char* folder : {"proc", "run", "kernel"}) {
        auto fs = platform::CreateFileSystemOverMounts(1, mounts);
        fs->SetScope({true, {}});  // the starting folder's own file system is the one stayed on
        const platform::FolderId top = fs->GetFolder(tree.Path(folder));
        EXPECT_EQ(Names(*fs, top), (std::vector<std::string>{"inside"})) << folder;
        EXPECT_DOUBLE_EQ(fs->FolderSize(top), 1000) << folder;
    }
}

TEST(ScanScopeTest, SystemMountPointsAreExactlyTheFour) {
    for (const char* point : {"/proc", "/sys", "/dev", "/run"}) {
        EXPECT_TRUE(platform::IsSystemMountPoint(point)) << point;
    }
    for (const char* point : {"/", "/dev/shm", "/run/user/1000", "/proc2", "/srv", "/home"}) {
        EXPECT_FALSE(platform::IsSystemMountPoint(point)) << point;
    }
}

// A real tmpfs mounted inside the tree: counted, unless the walk stays on one file system.
TEST(ScanScopeTest, OneFileSystemLeavesOutARealTmpfsMountedInTheTree) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "mounting a tmpfs needs root";
    }
    TempTree tree;
    tree.File("here", 10);
    const std::string mountPoint = tree.Folder("mounted");
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here: " << std::strerror(errno);
    }
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    tree.File("mounted/there", 5000);
    for (const bool stay : {false, true}) {
        auto fs = platform::CreateFileSystemWithThreads(1);
        fs->SetScope({stay, {}});
        const platform::FolderId root = fs->GetFolder(tree.Root());
        EXPECT_DOUBLE_EQ(fs->FolderSize(root), stay ? 10 : 5010) << "one file system: " << stay;
        ASSERT_EQ(fs->SubFolderCount(root), 1u);
        EXPECT_EQ(fs->FileCount(fs->SubFolder(root, 0)), stay ? 0u : 1u);
    }
}

}  // namespace
