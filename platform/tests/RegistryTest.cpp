// The file store of the settings: values kept apart by type across restarts, atomic private writes,
// two writers, what it refuses, stores it cannot read; and the machine-wide layer beneath it.
#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix/FileRegistry.h"
#include "platform/posix/FileRegistryFormat.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/RegistryData.h"
#include "platform/tests/support/TempTree.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;
using fileregistry::FormatStore;
using fileregistry::ParseStore;
using fileregistry::StoreContents;

// Relative to a root and three levels deep, so creating it also creates two ancestors.
constexpr const char* kProductKey = "SOFTWARE\\Tarnwell\\Dunmere Analyst";
using dunmere::testing::DwordData;
using dunmere::testing::ReadBytes;
using dunmere::testing::TextData;
using dunmere::testing::WriteBytes;

// ---- the file store ---------------------------------------------------------------------------

class FileRegistryTest : public ::testing::Test {
  protected:
    // Only names the folder and creates nothing, so the store has to make both missing levels
    // itself on its first write.
    void SetUp() override { m_folder = m_root / "config" / "dunmere-analyst"; }

    // Creates `path` under HKEY_LOCAL_MACHINE and gives back its handle.
    static HKEY Create(FileRegistry& registry, const std::string& path,
                       REGSAM access = KEY_ALL_ACCESS) {
        // ASSERT macros need a function returning void, so a failure is only recorded here and the
        // handle, 0 at the start, is returned anyway.
        HKEY key = 0;
        EXPECT_EQ(registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, REG_OPTION_NON_VOLATILE, access,
                                          key, nullptr),
                  ERROR_SUCCESS);
        return key;
    }
    static LONG Set(FileRegistry& registry, HKEY key, const std::string& name, DWORD type,
                    const std::vector<BYTE>& data) {
        return registry.RegSetValueEx(key, name, type, data.data(),
                                      static_cast<DWORD>(data.size()));
    }
    // The value's type and bytes, read the two-step way; nullopt with the failure in `error`.
    static std::optional<std::pair<DWORD, std::vector<BYTE>>> Get(FileRegistry& registry, HKEY key,
                                                                  const std::string& name,
                                                                  LONG* error = nullptr) {
        // The first call passes no buffer and only learns the size; the second fills a buffer of
        // exactly that size.
        DWORD type = 0;
        DWORD size = 0;
        LONG result = registry.RegQueryValueEx(key, name, &type, nullptr, &size);
        std::vector<BYTE> data(size);
        // Reading is skipped after a failed size query, so `result` keeps the first error for the
        // caller.
        if (result == ERROR_SUCCESS) {
            result = registry.RegQueryValueEx(key, name, &type, data.data(), &size);
        }
        if (error) {
            *error = result;
        }
        if (result != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return std::make_pair(type, data);
    }

    // Must be declared before m_root, which is initialised from it; members are initialised in the
    // order of declaration.
    dunmere::testing::TempTree m_tree{"registry-test"};
    fs::path m_root{m_tree.Root()};
    fs::path m_folder;
};

TEST_F(FileRegistryTest, KeepsTextAndNumbersApartAcrossARestart) {
    {
        // The inner scope ends the first registry before the second one is made, so everything
        // read below must have come from the file.
        FileRegistry registry(m_folder);
        const HKEY key = Create(registry, kProductKey);
        // The same 5 is stored as two bytes of text and as a four-byte number. Both type and bytes
        // are compared after the restart, so turning one into the other would show.
        EXPECT_EQ(Set(registry, key, "Text5", REG_SZ, TextData("5")), ERROR_SUCCESS);
        EXPECT_EQ(Set(registry, key, "Number5", REG_DWORD, DwordData(5)), ERROR_SUCCESS);
        EXPECT_EQ(Set(registry, key, "Empty", REG_SZ, TextData("")), ERROR_SUCCESS);
        EXPECT_EQ(registry.RegCloseKey(key), ERROR_SUCCESS);
    }
    FileRegistry restarted(m_folder);
    HKEY key = 0;
    ASSERT_EQ(restarted.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, KEY_QUERY_VALUE, key),
              ERROR_SUCCESS);
    EXPECT_EQ(Get(restarted, key, "Text5"), std::make_pair(REG_SZ, TextData("5")));
    EXPECT_EQ(Get(restarted, key, "Number5"), std::make_pair(REG_DWORD, DwordData(5)));
    EXPECT_EQ(Get(restarted, key, "Empty"), std::make_pair(REG_SZ, TextData("")));
    LONG error = 0;
    EXPECT_EQ(Get(restarted, key, "Never", &error), std::nullopt);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(restarted.RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(FileRegistryTest, QueriesSizeFirstAndRefusesATooSmallBuffer) {
    FileRegistry registry(m_folder);
    const HKEY key = Create(registry, "K");
    ASSERT_EQ(Set(registry, key, "v", REG_SZ, TextData("hello")), ERROR_SUCCESS);

    DWORD type = 0;
    DWORD size = 0;
    // A null buffer with a size pointer is a pure size query and succeeds. The name is given as
    // "V" to show that letter case does not matter.
    EXPECT_EQ(registry.RegQueryValueEx(key, "V", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    // Five letters and the terminator.
    EXPECT_EQ(size, 6u);
    // The fill byte makes any stray copy visible: with size 3 the call must fail, report the 6
    // bytes needed and leave the buffer as it was.
    std::vector<BYTE> buffer(10, 0xAA);
    size = 3;
    EXPECT_EQ(registry.RegQueryValueEx(key, "v", nullptr, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(buffer[0], 0xAA) << "nothing copied into a buffer that is too small";
    // With room for 10 the call succeeds and lowers the size to the 6 bytes really copied.
    size = 10;
    EXPECT_EQ(registry.RegQueryValueEx(key, "v", nullptr, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(std::vector<BYTE>(buffer.begin(), buffer.begin() + 6), TextData("hello"));
    // A buffer without a size is refused, since its capacity is unknown, and so is a null pointer
    // said to hold 2 bytes.
    EXPECT_EQ(registry.RegQueryValueEx(key, "v", nullptr, buffer.data(), nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(registry.RegSetValueEx(key, "v", REG_SZ, nullptr, 2), ERROR_INVALID_PARAMETER);
    registry.RegCloseKey(key);
}

TEST_F(FileRegistryTest, ReplacingAValueChangesItsTypeAndKeepsItsFirstSpelling) {
    FileRegistry registry(m_folder);
    const HKEY key = Create(registry, "Software\\Tarnwell");
    ASSERT_EQ(Set(registry, key, "Wizard", REG_DWORD, DwordData(1)), ERROR_SUCCESS);
    // The name matches the existing value without regard to case, so this replaces it, type
    // included, instead of adding a second one.
    ASSERT_EQ(Set(registry, key, "WIZARD", REG_SZ, TextData("Yes")), ERROR_SUCCESS);
    EXPECT_EQ(Get(registry, key, "wizard"), std::make_pair(REG_SZ, TextData("Yes")));
    // The parent exists under another spelling, so the new sub-key must be filed below
    // Software\Tarnwell as first written and not open a second, upper-case branch.
    const HKEY again = Create(registry, "SOFTWARE\\TARNWELL\\Sub");
    registry.RegCloseKey(again);
    // The raw file is checked because lookups ignore letter case and would hide a changed
    // spelling.
    const std::string text = ReadBytes(m_folder / "registry.txt");
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Tarnwell]\n\"Wizard\"=\"Yes\"\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[HKEY_LOCAL_MACHINE\\Software\\Tarnwell\\Sub]\n"), std::string::npos)
        << text;
    EXPECT_EQ(text.find("WIZARD"), std::string::npos) << text;
    registry.RegCloseKey(key);
}

TEST_F(FileRegistryTest, OpensOnlyExistingKeysAndReportsWhetherCreateMadeOne) {
    FileRegistry registry(m_folder);
    // A value other than 0, so that the check below proves the failed open cleared it.
    HKEY key = 12345;
    EXPECT_EQ(registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, KEY_READ, key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key, 0u) << "a failed open leaves no handle";
    EXPECT_FALSE(fs::exists(m_folder)) << "reading never makes the store";

    DWORD disposition = 0;
    ASSERT_EQ(registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProductKey, REG_OPTION_NON_VOLATILE,
                                      KEY_READ, key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    registry.RegCloseKey(key);
    // The same path in another letter case has to find the key just made, which the disposition
    // confirms.
    ASSERT_EQ(registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, "software\\tarnwell\\dunmere analyst",
                                      REG_OPTION_NON_VOLATILE, KEY_READ, key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    registry.RegCloseKey(key);

    // Every key on the way exists, and sub-keys open relative to an open handle.
    HKEY software = 0;
    ASSERT_EQ(registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ, software),
              ERROR_SUCCESS);
    EXPECT_EQ(registry.RegOpenKeyEx(software, "Tarnwell\\Dunmere Analyst", KEY_READ, key),
              ERROR_SUCCESS);
    registry.RegCloseKey(key);
    // The parent handle has only KEY_READ and the new key asks for no rights at all; creation
    // succeeds with both.
    ASSERT_EQ(
        registry.RegCreateKeyEx(software, "Other", REG_OPTION_NON_VOLATILE, 0, key, &disposition),
        ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    registry.RegCloseKey(key);
    EXPECT_EQ(registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\OTHER", KEY_READ, key),
              ERROR_SUCCESS);
    registry.RegCloseKey(key);
    EXPECT_EQ(registry.RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE", KEY_READ, key),
              ERROR_FILE_NOT_FOUND)
        << "roots are apart";
    registry.RegCloseKey(software);
}

TEST_F(FileRegistryTest, RefusesBadHandlesPathsRightsAndOptions) {
    FileRegistry registry(m_folder);
    // Two handles to one key with different rights. Rights belong to the handle: what writeOnly
    // stores, readOnly can read, while each is denied the other's operation.
    const HKEY readOnly = Create(registry, "K", KEY_QUERY_VALUE);
    const HKEY writeOnly = Create(registry, "K", KEY_SET_VALUE);
    EXPECT_EQ(Set(registry, readOnly, "v", REG_SZ, TextData("x")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Set(registry, writeOnly, "v", REG_SZ, TextData("x")), ERROR_SUCCESS);
    LONG error = 0;
    EXPECT_EQ(Get(registry, writeOnly, "v", &error), std::nullopt);
    EXPECT_EQ(error, ERROR_ACCESS_DENIED);
    EXPECT_EQ(Get(registry, readOnly, "v"), std::make_pair(REG_SZ, TextData("x")));

    ASSERT_EQ(registry.RegCloseKey(readOnly), ERROR_SUCCESS);
    EXPECT_EQ(registry.RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    EXPECT_EQ(registry.RegCloseKey(0), ERROR_INVALID_HANDLE);
    // Closing a root succeeds and has no lasting effect; the path checks below still use it and
    // fail for the path, not the handle.
    EXPECT_EQ(registry.RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    // Zero, a handle already closed and a number that is no accepted root are all refused alike by
    // opening, reading, writing and creating. The output handle starts at 99 to show that it is
    // reset to 0.
    for (const HKEY bad : {HKEY{0}, readOnly, HKEY{0x80000007}}) {
        HKEY key = 99;
        EXPECT_EQ(registry.RegOpenKeyEx(bad, "K", KEY_READ, key), ERROR_INVALID_HANDLE);
        EXPECT_EQ(key, 0u);
        EXPECT_EQ(Get(registry, bad, "v", &error), std::nullopt);
        EXPECT_EQ(error, ERROR_INVALID_HANDLE);
        EXPECT_EQ(Set(registry, bad, "v", REG_SZ, TextData("x")), ERROR_INVALID_HANDLE);
        EXPECT_EQ(registry.RegCreateKeyEx(bad, "K", 0, KEY_READ, key, nullptr),
                  ERROR_INVALID_HANDLE);
    }
    // Covers a leading separator, an empty part in the middle, doubled separators at the end, and
    // control characters. A section takes one line of the file, so a line break inside a name
    // would split it.
    for (const char* path : {"\\K", "K\\\\L", "K\\L\\\\", "K\\L\nM", "\t"}) {
        HKEY key = 99;
        EXPECT_EQ(registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, key, nullptr),
                  ERROR_BAD_PATHNAME)
            << path;
        EXPECT_EQ(registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, KEY_READ, key),
                  ERROR_BAD_PATHNAME)
            << path;
        EXPECT_EQ(key, 0u);
    }
    HKEY key = 99;
    // A volatile key is refused outright rather than quietly stored as a lasting one.
    EXPECT_EQ(registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, "V", REG_OPTION_VOLATILE, KEY_READ, key,
                                      nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(key, 0u);
    registry.RegCloseKey(writeOnly);
}

TEST_F(FileRegistryTest, WritesAtomicallyIntoAPrivateFolderAndOnlyWhenSomethingChanged) {
    FileRegistry registry(m_folder);
    EXPECT_EQ(registry.StoreFile(), m_folder / "registry.txt");
    const HKEY key = Create(registry, kProductKey);
    ASSERT_EQ(Set(registry, key, "Company", REG_SZ, TextData("Tarnwell")), ERROR_SUCCESS);

    // The struct keyword is needed because a function of the same name hides the type.
    struct stat folder {};
    struct stat store {};
    ASSERT_EQ(::stat(m_folder.c_str(), &folder), 0);
    ASSERT_EQ(::stat(registry.StoreFile().c_str(), &store), 0);
    // The mask leaves only the permission bits: the folder and the file are open to their owner
    // and to nobody else.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    EXPECT_EQ(store.st_mode & 0777, 0600u);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_folder)) {
        names.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"registry.lock", "registry.txt"}))
        << "no temporary file is left behind";

    // The same value again leaves the file alone; a new one replaces the whole file.
    ASSERT_EQ(Set(registry, key, "company", REG_SZ, TextData("Tarnwell")), ERROR_SUCCESS);
    struct stat after {};
    ASSERT_EQ(::stat(registry.StoreFile().c_str(), &after), 0);
    // The inode number tells whether the file was replaced. It stays the same here, so an equal
    // value causes no write, even with the name in another letter case.
    EXPECT_EQ(after.st_ino, store.st_ino);
    ASSERT_EQ(Set(registry, key, "Company", REG_SZ, TextData("Other")), ERROR_SUCCESS);
    ASSERT_EQ(::stat(registry.StoreFile().c_str(), &after), 0);
    // A different inode shows that a new file took the old one's place instead of the old one
    // being rewritten, so a reader never meets a half-written store.
    EXPECT_NE(after.st_ino, store.st_ino);
    registry.RegCloseKey(key);
}

TEST_F(FileRegistryTest, TwoWritersSeeAndKeepEachOthersChanges) {
    FileRegistry first(m_folder);
    FileRegistry second(m_folder);
    const HKEY a = Create(first, kProductKey);
    const HKEY b = Create(second, kProductKey);
    ASSERT_EQ(Set(first, a, "Version", REG_SZ, TextData("1")), ERROR_SUCCESS);
    ASSERT_EQ(Set(second, b, "Company", REG_SZ, TextData("Tarnwell")), ERROR_SUCCESS);
    // The second registry has written since the first one's last change. If the first saved only
    // what it remembered, Company would be lost here.
    ASSERT_EQ(Set(first, a, "Wizard", REG_SZ, TextData("No")), ERROR_SUCCESS);
    // Each object sees the other's change through a handle opened earlier, without reopening
    // anything.
    EXPECT_EQ(Get(second, b, "Wizard"), std::make_pair(REG_SZ, TextData("No")));
    EXPECT_EQ(Get(first, a, "Company"), std::make_pair(REG_SZ, TextData("Tarnwell")));
    EXPECT_EQ(Get(first, a, "Version"), std::make_pair(REG_SZ, TextData("1")));
    first.RegCloseKey(a);
    second.RegCloseKey(b);
}

TEST_F(FileRegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kEach = 30;
    {
        // The key is made and the registry closed before the fork, so both processes merely open
        // an existing key and inherit no registry object.
        FileRegistry registry(m_folder);
        registry.RegCloseKey(Create(registry, kProductKey));
    }
    // Runs once in each process with a registry of its own. After the first failure the remaining
    // writes are skipped, and the result reports whether all of them succeeded.
    const auto writeValues = [&](const std::string& prefix) {
        FileRegistry registry(m_folder);
        HKEY key = 0;
        bool allWritten = registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, KEY_SET_VALUE,
                                                key) == ERROR_SUCCESS;
        for (int i = 0; i < kEach; ++i) {
            allWritten =
                allWritten && Set(registry, key, prefix + std::to_string(i), REG_DWORD,
                                  DwordData(static_cast<std::uint32_t>(i))) == ERROR_SUCCESS;
        }
        registry.RegCloseKey(key);
        return allWritten;
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit code because its test results would not reach the parent.
    // Using _exit skips destructors and exit handlers, so the child neither cleans up the fixture
    // nor runs the remaining tests.
    if (child == 0) {
        ::_exit(writeValues("child") ? 0 : 1);
    }
    EXPECT_TRUE(writeValues("parent"));
    int status = 0;
    // The child must be finished before the store is read, or some of its values could still be
    // missing.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    FileRegistry registry(m_folder);
    HKEY key = 0;
    ASSERT_EQ(registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, KEY_QUERY_VALUE, key),
              ERROR_SUCCESS);
    // The prefixes keep the names apart, so 2 times 30 values must be there; a lost update would
    // show up as a missing one.
    for (const std::string prefix : {"child", "parent"}) {
        for (int i = 0; i < kEach; ++i) {
            EXPECT_EQ(Get(registry, key, prefix + std::to_string(i)),
                      std::make_pair(REG_DWORD, DwordData(static_cast<std::uint32_t>(i))))
                << prefix << i;
        }
    }
    registry.RegCloseKey(key);
}

TEST_F(FileRegistryTest, DeletesOnlyAnExistingKeyWithoutSubKeys) {
    FileRegistry registry(m_folder);
    // This handle stays open on purpose; it is used after the deletion to see how it fails.
    const HKEY leaf = Create(registry, "SOFTWARE\\Leaf");
    EXPECT_EQ(Set(registry, leaf, "Value", REG_SZ, TextData("x")), ERROR_SUCCESS);
    // Creates Parent and Child together; the handle itself refers to Child.
    const HKEY parent = Create(registry, "SOFTWARE\\Parent\\Child");
    EXPECT_EQ(registry.RegCloseKey(parent), ERROR_SUCCESS);

    struct Case {
        HKEY root;
        std::string subKey;
        LONG expected;
    };
    // The cases run in order against one store, and later ones rely on earlier ones. Parent is
    // denied while Child exists and succeeds once Child is deleted; Leaf can be deleted once and
    // is then not found.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent", ERROR_ACCESS_DENIED},  // still has a sub-key
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Missing", ERROR_FILE_NOT_FOUND},
        {HKEY_LOCAL_MACHINE, "", ERROR_BAD_PATHNAME},
        {HKEY_LOCAL_MACHINE, "a\\\\b", ERROR_BAD_PATHNAME},
        {0x1234, "SOFTWARE\\Leaf", ERROR_INVALID_HANDLE},
        {HKEY_LOCAL_MACHINE, "software\\leaf", ERROR_SUCCESS},         // any letter case
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Leaf", ERROR_FILE_NOT_FOUND},  // gone now
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent\\Child", ERROR_SUCCESS},
        {HKEY_LOCAL_MACHINE, "SOFTWARE\\Parent", ERROR_SUCCESS},  // its sub-key went first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.RegDeleteKey(c.root, c.subKey), c.expected) << c.subKey;
    }
    // The key is gone with its values, for this object and for a fresh one; its open handle
    // now fails as deleted.
    LONG error = 0;
    EXPECT_EQ(Get(registry, leaf, "Value", &error), std::nullopt);
    EXPECT_EQ(error, ERROR_KEY_DELETED);
    FileRegistry fresh(m_folder);
    HKEY key = 0;
    EXPECT_EQ(fresh.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Leaf", KEY_READ, key),
              ERROR_FILE_NOT_FOUND);
    // SOFTWARE has lost all its sub-keys by now but remains, so deleting a key does not remove an
    // emptied parent.
    EXPECT_EQ(fresh.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE", KEY_READ, key), ERROR_SUCCESS);
    EXPECT_EQ(fresh.RegCloseKey(key), ERROR_SUCCESS);
    // A handle whose key was deleted still has to be closed, and closing it succeeds.
    EXPECT_EQ(registry.RegCloseKey(leaf), ERROR_SUCCESS);
}

TEST_F(FileRegistryTest, EnumeratesValuesInWrittenOrderAndDeletesThemByName) {
    FileRegistry registry(m_folder);
    const HKEY key = Create(registry, "SOFTWARE\\Values");
    // This order is not sorted, with or without regard to case, so a list that was sorted
    // somewhere would be noticed.
    for (const char* name : {"b", "A", "c"}) {
        EXPECT_EQ(Set(registry, key, name, REG_SZ, TextData(name)), ERROR_SUCCESS);
    }
    // Counts up from 0 until the call fails for whatever reason. The reason is lost here, which is
    // why the exact code at the end of the list is checked separately.
    const auto names = [&registry](HKEY handle) {
        std::vector<std::string> found;
        std::string name;
        for (DWORD index = 0; registry.RegEnumValue(handle, index, name) == ERROR_SUCCESS;
             ++index) {
            found.push_back(name);
        }
        return found;
    };
    EXPECT_EQ(names(key), (std::vector<std::string>{"b", "A", "c"}));
    std::string name;
    EXPECT_EQ(registry.RegEnumValue(key, 3, name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(registry.RegDeleteValue(key, "a"), ERROR_SUCCESS) << "any letter case";
    EXPECT_EQ(registry.RegDeleteValue(key, "a"), ERROR_FILE_NOT_FOUND);
    // The later value moves up: c had index 2 and now has index 1, so the list has no gap.
    EXPECT_EQ(names(key), (std::vector<std::string>{"b", "c"}));
    FileRegistry fresh(m_folder);
    HKEY again = 0;
    ASSERT_EQ(fresh.RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Values", KEY_READ, again),
              ERROR_SUCCESS);
    EXPECT_EQ(Get(fresh, again, "A"), std::nullopt) << "the deletion is stored";
    // Rights: enumerating needs the query right, deleting the set right.
    const HKEY readOnly = Create(registry, "SOFTWARE\\Values", KEY_READ);
    EXPECT_EQ(registry.RegDeleteValue(readOnly, "b"), ERROR_ACCESS_DENIED);
    const HKEY writeOnly = Create(registry, "SOFTWARE\\Values", KEY_SET_VALUE);
    EXPECT_EQ(registry.RegEnumValue(writeOnly, 0, name), ERROR_ACCESS_DENIED);
    EXPECT_EQ(registry.RegEnumValue(0x1234, 0, name), ERROR_INVALID_HANDLE);
    for (HKEY handle : {key, readOnly, writeOnly}) {
        EXPECT_EQ(registry.RegCloseKey(handle), ERROR_SUCCESS);
    }
    EXPECT_EQ(fresh.RegCloseKey(again), ERROR_SUCCESS);
}

TEST_F(FileRegistryTest, AKeyRemovedBehindAnOpenHandleFailsAsDeleted) {
    FileRegistry registry(m_folder);
    const HKEY key = Create(registry, "Gone");
    ASSERT_EQ(Set(registry, key, "v", REG_SZ, TextData("x")), ERROR_SUCCESS);
    // Replaces the store with a valid but empty one while the handle stays open, as another
    // program might.
    WriteBytes(registry.StoreFile(), "DUNMERE-REGISTRY 1\n");
    LONG error = 0;
    EXPECT_EQ(Get(registry, key, "v", &error), std::nullopt);
    EXPECT_EQ(error, ERROR_KEY_DELETED);
    // Writing through the handle must not bring the key back, neither by setting a value nor by
    // creating a sub-key.
    EXPECT_EQ(Set(registry, key, "v", REG_SZ, TextData("y")), ERROR_KEY_DELETED);
    HKEY sub = 99;
    EXPECT_EQ(registry.RegCreateKeyEx(key, "Sub", 0, KEY_READ, sub, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(sub, 0u);
    // The refused changes left the file exactly as it was put there.
    EXPECT_EQ(ReadBytes(registry.StoreFile()), "DUNMERE-REGISTRY 1\n");
    registry.RegCloseKey(key);
}

TEST_F(FileRegistryTest, AStoreItCannotUnderstandReadsAsEmptyAndIsNeverOverwritten) {
    // Only the last line is wrong, its text lacking the closing quote, but that is enough to make
    // the whole store unreadable.
    const std::string damaged =
        "DUNMERE-REGISTRY 1\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Dunmere Analyst]\n"
        "\"Version\"=\"0.1\n";
    fs::create_directories(m_folder);
    WriteBytes(m_folder / "registry.txt", damaged);
    FileRegistry registry(m_folder);

    HKEY key = 99;
    // Reading treats the damaged store as empty, so the key is merely not found; changing it fails
    // with ERROR_BADDB, because saving would replace content that was never understood.
    EXPECT_EQ(registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, KEY_READ, key),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(
        registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_ALL_ACCESS, key, nullptr),
        ERROR_BADDB);
    EXPECT_EQ(key, 0u);
    // The root serves as the key because it needs no entry in the file. The error therefore comes
    // from the state of the store and not from a missing key.
    EXPECT_EQ(Set(registry, HKEY_LOCAL_MACHINE, "v", REG_SZ, TextData("x")), ERROR_BADDB);
    LONG error = 0;
    EXPECT_EQ(Get(registry, HKEY_LOCAL_MACHINE, "v", &error), std::nullopt);
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadBytes(m_folder / "registry.txt"), damaged);
}

TEST_F(FileRegistryTest, AStoreItMayNotReadIsNeverOverwritten) {
    FileRegistry registry(m_folder);
    const HKEY key = Create(registry, kProductKey);
    ASSERT_EQ(Set(registry, key, "Version", REG_SZ, TextData("0.1.0")), ERROR_SUCCESS);
    const std::string before = ReadBytes(registry.StoreFile());
    // Permission bits do not hold back root, so the body runs as an ordinary user, who must first
    // own the tree to change the permissions in it.
    dunmere::testing::GiveToOrdinaryUser(m_root);
    dunmere::testing::AsOrdinaryUser([&] {
        fs::permissions(registry.StoreFile(), fs::perms::none);
        LONG error = 0;
        // The handle was opened while the store was readable. Each read consults the file again,
        // so the handle now fails too.
        EXPECT_EQ(Get(registry, key, "Version", &error), std::nullopt);
        EXPECT_EQ(error, ERROR_KEY_DELETED) << "the key is not in what could be read";
        // Replacing a file needs write access to its folder, not to the file itself, so the file's
        // permissions alone would not prevent the loss; the store has to refuse.
        EXPECT_EQ(Set(registry, HKEY_LOCAL_MACHINE, "v", REG_SZ, TextData("x")), ERROR_BADDB);
        // Read access must come back before the content can be compared.
        fs::permissions(registry.StoreFile(), fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(ReadBytes(registry.StoreFile()), before);
    });
    registry.RegCloseKey(key);
}

TEST_F(FileRegistryTest, AFolderItMayNotWriteFailsTheChangeAsDenied) {
    fs::create_directories(m_folder);
    dunmere::testing::GiveToOrdinaryUser(m_root);
    dunmere::testing::AsOrdinaryUser([&] {
        // The folder can be entered and listed, but no file can be created in it.
        fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
        FileRegistry registry(m_folder);
        HKEY key = 99;
        // There is no store file yet, which counts as empty and not as damaged. The failure is
        // therefore a denied write rather than ERROR_BADDB.
        EXPECT_EQ(
            registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, key, nullptr),
            ERROR_ACCESS_DENIED);
        EXPECT_EQ(key, 0u);
    });
}

// ---- the machine-wide layer beneath the user's store -------------------------------------------

class MachineLayerTest : public FileRegistryTest {
  protected:
    // Adds a machine-wide store holding two values of the product key, while the user's folder
    // stays absent. The base set-up is called first because it names that folder.
    void SetUp() override {
        FileRegistryTest::SetUp();
        m_machine = m_root / "etc" / "dunmere-analyst";
        fs::create_directories(m_machine);
        StoreContents contents;
        fileregistry::StoredKey& key =
            contents.Ensure(std::string("HKEY_LOCAL_MACHINE\\") + kProductKey);
        key.values.push_back({"Version", REG_SZ, TextData("0.1.0")});
        key.values.push_back({"Company", REG_SZ, TextData("Tarnwell")});
        // The exact text is kept so that tests can show the machine's file was not touched.
        m_machineText = FormatStore(contents);
        WriteBytes(m_machine / "registry.txt", m_machineText);
    }
    // The product key opened with `access`, or 0 with the failure in `error`.
    static HKEY Open(FileRegistry& registry, REGSAM access, LONG* error = nullptr) {
        // Starts at 0 and stays 0 after a failure, so callers can test the handle alone.
        HKEY key = 0;
        const LONG result = registry.RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductKey, access, key);
        if (error) {
            *error = result;
        }
        return key;
    }
    static std::string Text(FileRegistry& registry, HKEY key, const std::string& name) {
        const auto value = Get(registry, key, name);
        if (!value || value->first != REG_SZ || value->second.empty()) {
            return "<none>";
        }
        return std::string(value->second.begin(), value->second.end() - 1);
    }

    fs::path m_machine;
    std::string m_machineText;
};

TEST_F(MachineLayerTest, EveryUserReadsTheMachineValuesWithoutAStoreOfTheirOwn) {
    FileRegistry registry(m_folder, m_machine);
    const HKEY key = Open(registry, KEY_QUERY_VALUE);
    // The user has no store at all, so this handle refers to a key known only from the machine
    // layer.
    ASSERT_NE(key, 0u);
    EXPECT_EQ(Text(registry, key, "Version"), "0.1.0");
    EXPECT_EQ(Text(registry, key, "company"), "Tarnwell");
    LONG error = ERROR_SUCCESS;
    // Not found in either layer, which is reported just as in a single store.
    EXPECT_FALSE(Get(registry, key, "Wizard", &error));
    EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
    // Opening, reading and create-or-open of an existing key write nothing anywhere.
    HKEY created = 0;
    DWORD disposition = 0;
    EXPECT_EQ(registry.RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_READ, created,
                                      &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_FALSE(fs::exists(m_folder));
    EXPECT_EQ(ReadBytes(m_machine / "registry.txt"), m_machineText);
    // Without the layer the key is not there at all.
    FileRegistry alone(m_folder);
    // The same user folder without the machine layer finds nothing, so the values above can only
    // have come from that layer.
    EXPECT_EQ(Open(alone, KEY_QUERY_VALUE), 0u);
}

TEST_F(MachineLayerTest, TheUsersValuesWinAndEveryChangeGoesToTheUsersStore) {
    FileRegistry registry(m_folder, m_machine);
    const HKEY key = Open(registry, KEY_QUERY_VALUE | KEY_SET_VALUE);
    ASSERT_NE(key, 0u);
    // The key exists only in the machine layer so far; the first write has to create it in the
    // user's store as well.
    EXPECT_EQ(Set(registry, key, "Wizard", REG_SZ, TextData("No")), ERROR_SUCCESS);
    // Names match across the layers without regard to case, so VERSION hides the machine's
    // Version. Company is not overridden and still shows through.
    EXPECT_EQ(Set(registry, key, "VERSION", REG_SZ, TextData("mine")), ERROR_SUCCESS);
    EXPECT_EQ(Text(registry, key, "Wizard"), "No");
    EXPECT_EQ(Text(registry, key, "Version"), "mine");
    EXPECT_EQ(Text(registry, key, "Company"), "Tarnwell");
    EXPECT_EQ(ReadBytes(m_machine / "registry.txt"), m_machineText);

    // The user's store holds the key with the user's two values only, and reads alone as such.
    FileRegistry own(m_folder);
    const HKEY ownKey = Open(own, KEY_QUERY_VALUE);
    ASSERT_NE(ownKey, 0u);
    EXPECT_EQ(Text(own, ownKey, "Wizard"), "No");
    EXPECT_EQ(Text(own, ownKey, "Version"), "mine");
    // The machine's value was not copied along when the key was created for the user.
    EXPECT_EQ(Text(own, ownKey, "Company"), "<none>");

    // A key below the machine's is made in the user's store.
    HKEY sub = 0;
    DWORD disposition = 0;
    // The sub-key is created relative to a handle that was opened when only the machine layer had
    // the key.
    EXPECT_EQ(registry.RegCreateKeyEx(key, "Sub", 0, KEY_ALL_ACCESS, sub, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    EXPECT_EQ(ReadBytes(m_machine / "registry.txt"), m_machineText);
    EXPECT_NE(ReadBytes(m_folder / "registry.txt").find("Dunmere Analyst\\Sub]"),
              std::string::npos);
}

TEST_F(MachineLayerTest, OnlyKeysOfTheUsersOwnCanBeDeleted) {
    FileRegistry registry(m_folder, m_machine);
    // Creating Mine also creates the product key above it in the user's store, so that key now
    // exists in both layers.
    HKEY key = Create(registry, std::string(kProductKey) + "\\Mine");
    registry.RegCloseKey(key);
    const struct {
        std::string path;
        LONG expected;
    } cases[] = {
        {kProductKey, ERROR_ACCESS_DENIED},  // has a sub-key of the user's
        {std::string(kProductKey) + "\\Mine", ERROR_SUCCESS},
        {kProductKey, ERROR_ACCESS_DENIED},  // the machine's key stays
        {"SOFTWARE\\Tarnwell\\Nothing", ERROR_FILE_NOT_FOUND},
    };
    // The cases run in order. Deleting Mine removes the first reason for the denial, so when the
    // product key is denied again the cause must be the machine layer.
    for (const auto& c : cases) {
        EXPECT_EQ(registry.RegDeleteKey(HKEY_LOCAL_MACHINE, c.path), c.expected) << c.path;
    }
    EXPECT_EQ(ReadBytes(m_machine / "registry.txt"), m_machineText);
    EXPECT_NE(Open(registry, KEY_QUERY_VALUE), 0u);
    // Nor can the machine's values.
    const HKEY product = Open(registry, KEY_ALL_ACCESS);
    // The user has no Version of their own here, so the name leads only to the machine's value,
    // and the call is denied instead of reporting success while the value stays visible.
    EXPECT_EQ(registry.RegDeleteValue(product, "Version"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(Text(registry, product, "Version"), "0.1.0");
    registry.RegCloseKey(product);
}

TEST_F(MachineLayerTest, AMachineLayerThatIsMissingOrNotAStoreReadsAsEmpty) {
    const struct {
        const char* name;
        std::optional<std::string> text;  // nullopt: no file
    } cases[] = {{"missing", std::nullopt}, {"not a store", "[[garbage\n"}, {"empty", ""}};
    for (const auto& c : cases) {
        // Clears what the fixture or the previous round left; removing a file that is not there is
        // not an error.
        fs::remove(m_machine / "registry.txt");
        if (c.text) {
            WriteBytes(m_machine / "registry.txt", *c.text);
        }
        // A new registry for each round, so nothing read from the previous machine file carries
        // over. The user's store does remain, so from the second round on Create opens the
        // existing key.
        FileRegistry registry(m_folder, m_machine);
        LONG error = ERROR_SUCCESS;
        EXPECT_EQ(Open(registry, KEY_QUERY_VALUE, &error), 0u) << c.name;
        EXPECT_EQ(error, ERROR_FILE_NOT_FOUND) << c.name;
        // The user's own store works as ever.
        const HKEY key = Create(registry, "SOFTWARE\\Own");
        // A damaged machine layer does not block changes, unlike a damaged user store, because
        // changes are written to the user's file only.
        EXPECT_EQ(Set(registry, key, "A", REG_DWORD, DwordData(7)), ERROR_SUCCESS) << c.name;
        EXPECT_TRUE(Get(registry, key, "A")) << c.name;
        registry.RegCloseKey(key);
    }
}

}  // namespace
