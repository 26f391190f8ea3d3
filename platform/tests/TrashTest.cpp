// Moving files to the freedesktop.org trash: the information file read back by a reader of our own
// that follows the trash format's rules (one [Trash Info] group, one key per line, Path=
// percent-decoded), hostile names, names taken, failed steps, and a top-folder trash.
#include "platform/Trash.h"

#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened reads as an empty string, just like an empty one, so the tests
// check existence separately where the difference matters.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the caller moves it.
void WriteFile(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// The value of one hex digit in either case, or -1 for any other character; ReadTrashInfo tests
// for the -1 before it combines two digits.
int Hex(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// What another trash reader makes of an information file: the keys of its [Trash Info] group, each
// line one key (a second Path= would be seen, and the test fails on it), Path= percent-decoded.
struct TrashInfo {
    std::map<std::string, std::vector<std::string>> keys;
    std::string group;
    std::string path;  // decoded
    bool wellFormed = true;
};

// Takes the first line as the group whatever it says and splits each later line into key and
// value. A newline left raw in a name therefore shows up as a line without "=" or as an extra key,
// and the caller sees either one.
TrashInfo ReadTrashInfo(const fs::path& file) {
    TrashInfo info;
    std::istringstream lines(ReadFile(file));
    std::string line;
    bool first = true;
    while (std::getline(lines, line)) {
        if (first) {
            info.group = line;
            first = false;
            continue;
        }
        // Splitting at the first "=" keeps any later "=" as part of the value.
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos) {
            info.wellFormed = false;
            continue;
        }
        info.keys[line.substr(0, equals)].push_back(line.substr(equals + 1));
    }
    // Both a missing and a repeated Path= end here with an empty path. The operator[] adds an
    // empty entry when the key was not read, so front() below is reached only with exactly one
    // value.
    if (info.keys["Path"].size() != 1) {
        info.wellFormed = false;
        return info;
    }
    const std::string& encoded = info.keys["Path"].front();
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // Both digits must lie inside the string: "%41" has size 3 and passes with i = 0, while
        // "%4" fails the bound and counts as a lone "%".
        if (encoded[i] == '%' && i + 2 < encoded.size() + 0 && Hex(encoded[i + 1]) >= 0 &&
            Hex(encoded[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A. Decoding is a single pass: "%2541"
            // becomes "%41", since the "%" just produced is not looked at again.
            info.path.push_back(static_cast<char>(Hex(encoded[i + 1]) * 16 + Hex(encoded[i + 2])));
            i += 2;
        } else if (encoded[i] == '%') {
            info.wellFormed = false;  // a lone "%" is not percent-encoding
            info.path.push_back('%');
        } else {
            info.path.push_back(encoded[i]);
        }
    }
    return info;
}

// Gives each test its own tree and points XDG_DATA_HOME into it, so the home trash lands below
// m_work. The data folder is not created here: MoveToTrash has to make it unless a test does so
// first.
class TrashTest : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(m_work / "files");
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        // The flag tells a variable that was unset from one that was set but empty, so TearDown
        // can restore either state.
        if (const char* old = std::getenv("XDG_DATA_HOME")) {
            m_oldDataHome = old;
            m_hadDataHome = true;
        }
        ::setenv("XDG_DATA_HOME", (m_work / "data").c_str(), 1);
    }
    void TearDown() override {
        if (m_hadDataHome) {
            ::setenv("XDG_DATA_HOME", m_oldDataHome.c_str(), 1);
        } else {
            ::unsetenv("XDG_DATA_HOME");
        }
    }
    fs::path Trash() const { return m_work / "data" / "Trash"; }

    dunmere::testing::TempTree m_tree{"trash-test"};
    // Declared after m_tree because its initializer uses the tree's root, which must already exist
    // for fs::canonical. Links are resolved here, so the paths the tests expect in Path= contain
    // none from the temporary folder.
    fs::path m_work{fs::canonical(m_tree.Root())};
    std::string m_oldDataHome;
    bool m_hadDataHome = false;
};

TEST_F(TrashTest, HostileNamesComeBackExactlyThroughAnotherReader) {
    // Each name would break a careless writer in its own way: a raw newline splits the line, the
    // third name would add a second Path= line, and an unencoded "%41" would come back as "A". The
    // 250-byte name plus the 10 bytes of ".trashinfo" passes the usual 255-byte limit for a file
    // name, so the trash has to pick a shorter one.
    const std::string names[] = {
        "plain.txt",
        "new\nline",
        "x\nPath=..%2F..%2F.bashrc",
        "%41",
        "café naïve",
        "a%b%%c 100%",
        "tab\there\r",
        "quote\"s 'and' [brackets] #hash;semi=eq&amp+plus",
        std::string(250, 'n'),
        "\xff\xfe not UTF-8",
    };
    for (const std::string& name : names) {
        const fs::path file = m_work / "files" / name;
        WriteFile(file, "bytes of " + name);
        std::string infoFile;
        ASSERT_EQ(platform::MoveToTrash(file.string(), &infoFile), 0) << name;
        // symlink_status looks at the directory entry itself, so even a dangling link left at the
        // old place would count as existing.
        EXPECT_FALSE(fs::exists(fs::symlink_status(file))) << name;
        ASSERT_TRUE(fs::exists(infoFile)) << name;
        EXPECT_EQ(fs::path(infoFile).parent_path(), Trash() / "info");

        const TrashInfo info = ReadTrashInfo(infoFile);
        EXPECT_EQ(info.group, "[Trash Info]") << name;
        EXPECT_TRUE(info.wellFormed) << ReadFile(infoFile);
        // Path and DeletionDate and nothing else; a line smuggled in through a name would raise
        // the count or clear wellFormed.
        EXPECT_EQ(info.keys.size(), 2u) << ReadFile(infoFile);
        EXPECT_EQ(info.path, file.string()) << ReadFile(infoFile);
        ASSERT_EQ(info.keys.count("DeletionDate"), 1u);
        EXPECT_TRUE(std::regex_match(info.keys.at("DeletionDate").front(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d)")))
            << info.keys.at("DeletionDate").front();
        // Every byte outside the unreserved characters is encoded: the line is plain ASCII.
        for (const char c : info.keys.at("Path").front()) {
            // Where char is signed, bytes from 0x80 up are negative and fail the first comparison;
            // where it is unsigned they fail the second.
            EXPECT_TRUE(c > ' ' && c < 0x7f) << static_cast<int>(c);
        }

        // The name in the trash is taken from the information file, not from the original, because
        // the two can differ, as they must for the 250-byte name.
        const std::string trashName = fs::path(infoFile).filename().string();
        const fs::path trashed =
            Trash() / "files" /
            trashName.substr(0, trashName.size() - std::string(".trashinfo").size());
        EXPECT_EQ(ReadFile(trashed), "bytes of " + name) << name;
    }
    // The trash the program made is the user's alone.
    for (const fs::path& folder : {Trash(), Trash() / "files", Trash() / "info"}) {
        // The mask drops the setuid, setgid and sticky bits, leaving the nine permission bits to
        // equal 0700.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all)
            << folder;
    }
}

// A name too long for the suffixes the trash may need is shortened: at least one byte and its
// extension stay, a UTF-8 character is never cut, and bytes that are not UTF-8 are cut where they
// stand, so the name never becomes empty.
TEST_F(TrashTest, LongNamesAreShortenedToAtLeastOneByteAndTheirExtension) {
    const std::string e = "\xC3\xA9";  // é
    struct Case {
        std::string name;
        std::string start;      // what the trashed name starts with
        std::string extension;  // and ends with
    };
    std::string accents;
    for (int i = 0; i < 125; ++i) {
        accents += e;
    }
    const Case cases[] = {
        {std::string(250, '\x80'), "\x80", ""},
        {std::string(246, '\x80') + ".txt", "\x80", ".txt"},
        {std::string(240, 'n') + ".tar.gz", "nnn", ".gz"},
        {accents, e, ""},
        {accents.substr(0, 240) + ".pdf", e, ".pdf"},
        {"x" + std::string(240, '\xE2') + ".jpg", "x\xE2", ".jpg"},
    };
    for (const Case& c : cases) {
        const fs::path file = m_work / "files" / c.name;
        WriteFile(file, "long");
        std::string infoFile;
        ASSERT_EQ(platform::MoveToTrash(file.string(), &infoFile), 0)
            << testing::PrintToString(c.name);
        const std::string infoName = fs::path(infoFile).filename().string();
        const std::string trashed = infoName.substr(0, infoName.size() - 10);  // ".trashinfo"
        EXPECT_GE(trashed.size(), c.start.size() + c.extension.size());
        EXPECT_LT(trashed.size(), c.name.size());
        EXPECT_TRUE(trashed.starts_with(c.start)) << testing::PrintToString(trashed);
        EXPECT_TRUE(trashed.ends_with(c.extension)) << testing::PrintToString(trashed);
        EXPECT_TRUE(c.name.starts_with(trashed.substr(0, trashed.size() - c.extension.size())));
        if (c.name.starts_with(e)) {
            EXPECT_EQ((trashed.size() - c.extension.size()) % 2, 0u) << "a character cut";
        }
        EXPECT_EQ(ReadFile(Trash() / "files" / trashed), "long");
        EXPECT_EQ(ReadTrashInfo(infoFile).path, file.string());
    }
}

TEST_F(TrashTest, ATakenNameGivesAnotherAndEachPathStaysItsOwn) {
    fs::create_directories(m_work / "files" / "other");
    const fs::path first = m_work / "files" / "same.txt";
    const fs::path second = m_work / "files" / "other" / "same.txt";
    const fs::path third = m_work / "files" / "third";
    WriteFile(first, "first");
    WriteFile(second, "second");
    fs::create_directories(third / "inside");
    // A file of the trash without an information file takes its name too.
    fs::create_directories(Trash() / "files");
    // Leaves files/third taken while info/third.trashinfo is free, so a choice based on the info
    // folder alone would collide.
    WriteFile(Trash() / "files" / "third", "left in the trash");

    std::string infos[3];
    ASSERT_EQ(platform::MoveToTrash(first.string(), &infos[0]), 0);
    ASSERT_EQ(platform::MoveToTrash(second.string(), &infos[1]), 0);
    // The trailing slash must not reach the recorded path, which is compared with the plain one
    // below.
    ASSERT_EQ(platform::MoveToTrash(third.string() + "/", &infos[2]), 0);
    EXPECT_NE(infos[0], infos[1]);
    EXPECT_EQ(ReadTrashInfo(infos[0]).path, first.string());
    EXPECT_EQ(ReadTrashInfo(infos[1]).path, second.string());
    EXPECT_EQ(ReadTrashInfo(infos[2]).path, third.string());
    EXPECT_NE(fs::path(infos[2]).filename(), "third.trashinfo");
    EXPECT_EQ(ReadFile(Trash() / "files" / "third"), "left in the trash");
    // stem() removes only the last extension, ".trashinfo", which leaves the name the folder got
    // in the trash.
    EXPECT_TRUE(fs::is_directory(Trash() / "files" / fs::path(infos[2]).stem() / "inside"));
}

TEST_F(TrashTest, AFailedStepLeavesTheFileAndNoInformationFile) {
    const fs::path file = m_work / "files" / "stays.txt";
    WriteFile(file, "still here");
    ASSERT_EQ(platform::MoveToTrash((m_work / "files" / "missing").string()), ENOENT);
    const struct {
        const char* step;
        int error;
    } cases[] = {{"rename", EXDEV}, {"write", ENOSPC}, {"fsync", EIO}};
    for (const auto& c : cases) {
        // The replacement functions capture nothing, and a static local can be read without a
        // capture. It is initialized only once, so each case assigns its own error.
        static int s_error = 0;
        s_error = c.error;
        // Starting from the real calls in each round means exactly one call fails per case.
        platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
        const std::string step = c.step;
        if (step == "rename") {
            calls.renameat = [](int, const char*, int, const char*) {
                errno = s_error;
                return -1;
            };
        } else if (step == "write") {
            calls.write = [](int, const void*, std::size_t) -> ssize_t {
                errno = s_error;
                return -1;
            };
        } else {
            calls.fsync = [](int) {
                errno = s_error;
                return -1;
            };
        }
        {
            // The inner block ends the replacement before the checks that follow.
            const platform::posix::ScopedSystemCalls failing(calls);
            EXPECT_EQ(platform::MoveToTrash(file.string()), c.error) << c.step;
        }
        EXPECT_EQ(ReadFile(file), "still here") << c.step;
        // is_empty throws when the folder is missing, so this also requires that the trash folders
        // were made before the step failed.
        EXPECT_TRUE(fs::is_empty(Trash() / "info")) << c.step;
        EXPECT_TRUE(fs::is_empty(Trash() / "files")) << c.step;
    }
    EXPECT_EQ(platform::MoveToTrash("relative/name"), EINVAL);
    EXPECT_EQ(platform::MoveToTrash("/"), EINVAL);
}

TEST_F(TrashTest, AHomeTrashThatIsALinkIsRefused) {
    // The parent folder has to exist before the link named Trash can be created in it.
    fs::create_directories(m_work / "data");
    fs::create_directories(m_work / "elsewhere");
    fs::create_directory_symlink(m_work / "elsewhere", Trash());
    const fs::path file = m_work / "files" / "kept.txt";
    WriteFile(file, "kept");
    EXPECT_EQ(platform::MoveToTrash(file.string()), ENOTDIR);
    EXPECT_TRUE(fs::exists(file));
    // Not even the files and info folders may be created through the link.
    EXPECT_TRUE(fs::is_empty(m_work / "elsewhere"));
}

// A file on another file system than the home trash goes to that file system's own trash, with
// its path relative to the file system's top folder. Shared memory is a file system of its own on
// the machines the tests run on; where it is not, there is nothing to try.
TEST_F(TrashTest, AFileOnAnotherFileSystemGoesToItsTopFolderTrash) {
    const fs::path shm = "/dev/shm";
    struct stat shmFacts {};
    struct stat workFacts {};
    if (::stat(shm.c_str(), &shmFacts) != 0 || ::stat(m_work.c_str(), &workFacts) != 0 ||
        shmFacts.st_dev == workFacts.st_dev || ::access(shm.c_str(), W_OK) != 0) {
        GTEST_SKIP() << "no second writable file system at /dev/shm";
    }
    fs::path top = shm;
    // Climbs while the parent is on the same device, which ends at the mount point. With /dev/shm
    // mounted on its own, /dev has another device number and top stays /dev/shm.
    while (top.has_parent_path() && top != "/") {
        struct stat parent {};
        if (::stat(top.parent_path().c_str(), &parent) != 0 || parent.st_dev != shmFacts.st_dev) {
            break;
        }
        top = top.parent_path();
    }
    const fs::path ownTrash = top / (".Trash-" + std::to_string(::getuid()));
    // Noted before the move, so that the cleanup removes the trash folder only when this test
    // caused it to appear.
    const bool trashExisted = fs::exists(fs::symlink_status(ownTrash));
    // mkdtemp replaces the X characters in place, so it needs a writable buffer, and the folder is
    // read from the same string afterwards.
    std::string pattern = (shm / "trash-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path folder = pattern;
    const fs::path file = folder / "on shm\n%41.txt";
    WriteFile(file, "shared");

    std::string infoFile;
    const int result = platform::MoveToTrash(file.string(), &infoFile);
    // Results are collected first and checked only after the cleanup, because a failing ASSERT
    // returns at once and would leave files in shared memory.
    std::string decoded;
    std::string trashedBytes;
    if (result == 0) {
        decoded = ReadTrashInfo(infoFile).path;
        const std::string name = fs::path(infoFile).stem().string();
        // Two levels up from the information file is the trash folder itself, whose files folder
        // holds the moved file.
        trashedBytes = ReadFile(fs::path(infoFile).parent_path().parent_path() / "files" / name);
        fs::remove(fs::path(infoFile).parent_path().parent_path() / "files" / name);
        fs::remove(infoFile);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (!trashExisted) {
        fs::remove_all(ownTrash, ignored);
    }
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(fs::path(infoFile).string().starts_with(top.string()));
    // For a folder /dev/shm/trash-test-abc and top /dev/shm, the expected text starts with
    // "trash-test-abc/", without a leading slash.
    EXPECT_EQ(decoded, fs::relative(file, top).string()) << "relative to the top folder";
    EXPECT_EQ(trashedBytes, "shared");
    EXPECT_FALSE(fs::exists(Trash())) << "the home trash is not used";
}

// A bind mount of the home trash's own file system is a mount of its own: a rename does not cross
// into the home trash, so the file goes to the trash at the top folder of that mount.
TEST_F(TrashTest, AFileOnABindMountOfTheHomeFileSystemGoesToThatMountsTrash) {
    const fs::path source = m_work / "source";
    const fs::path mounted = m_work / "mounted";
    fs::create_directories(source / "inner");
    fs::create_directories(mounted);
    fs::create_directories(Trash());
    if (::mount(source.c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0) {
        GTEST_SKIP() << "no bind mount here (" << std::strerror(errno) << ")";
    }
    const fs::path file = mounted / "inner" / "bound.txt";
    WriteFile(file, "bound");
    std::string infoFile;
    const int result = platform::MoveToTrash(file.string(), &infoFile);
    const bool stayed = fs::exists(file);
    const fs::path ownTrash = mounted / (".Trash-" + std::to_string(::getuid()));
    std::string trashed;
    std::string recorded;
    if (result == 0) {
        trashed = ReadFile(ownTrash / "files" / "bound.txt");
        recorded = ReadTrashInfo(infoFile).path;
    }
    // The bind mount's own top folder is not moved, and no trash is made for it.
    const int topResult = platform::MoveToTrash(mounted.string());
    const bool topStayed = fs::exists(mounted / "inner");
    const bool trashBeside = fs::exists(m_work / (".Trash-" + std::to_string(::getuid())));
    ::umount2(mounted.c_str(), MNT_DETACH);
    EXPECT_EQ(topResult, EBUSY);
    EXPECT_TRUE(topStayed);
    EXPECT_FALSE(trashBeside);
    ASSERT_EQ(result, 0) << std::strerror(result);
    EXPECT_FALSE(stayed);
    EXPECT_EQ(fs::path(infoFile), ownTrash / "info" / "bound.txt.trashinfo");
    EXPECT_EQ(trashed, "bound");
    EXPECT_EQ(recorded, "inner/bound.txt") << "relative to the mount's top folder";
    EXPECT_TRUE(fs::is_empty(Trash())) << "the home trash is not used";
}

}  // namespace
