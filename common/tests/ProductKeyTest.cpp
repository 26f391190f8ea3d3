/*
 * Checks how a product's key is seeded with its Version and Company values, first through
 * SeedProductKey and then by running the installation program as a separate process. The store is
 * a file, registry.txt, in a temporary folder that the fixture makes for each test. Values are
 * read back through new store objects on that folder, not through the one that wrote them. The
 * registry that clsRegistry uses is shared by the process and is set just around the calls that
 * need it.
 */
#include "common/ProductKey.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/clsRegistry.h"
#include "platform/posix/FileRegistry.h"
#include "platform/posix/SystemCalls.h"
#include "platform/tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using namespace platform;
using tarnwell::RegistryValue;

// The path holds no root: ValueNames and the calls that open or create the key supply
// HKEY_LOCAL_MACHINE themselves.
constexpr const char* kProductKey = "SOFTWARE\\Tarnwell\\Dunmere Analyst";

// Binary mode keeps the bytes as they are for before-and-after comparisons. A missing file gives
// an empty string, not a failure.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProductKeyTest : public ::testing::Test {
  protected:
    void TearDown() override { SetRegistry(nullptr); }

    // The product key's values as the settings store reads them, through a fresh store object.
    RegistryValue Read(const std::string& name) {
        FileRegistry store(m_folder);
        SetRegistry(&store);
        const RegistryValue value = tarnwell::clsRegistry().getKeyValue("Dunmere Analyst", name);
        SetRegistry(nullptr);
        return value;
    }

    // The names of the values under the product key, in the store's order.
    std::vector<std::string> ValueNames() {
        FileRegistry store(m_folder);
        const std::optional<fileregistry::StoreContents> contents =
            fileregistry::ParseStore(ReadFile(store.StoreFile()));
        std::vector<std::string> names;
        // A store without parsed contents and a key that is not there both come out as an empty
        // list, so a test that must tell them apart also has to look at the file.
        if (const fileregistry::StoredKey* key =
                contents ? contents->Find(std::string("HKEY_LOCAL_MACHINE\\") + kProductKey)
                         : nullptr) {
            for (const fileregistry::StoredValue& value : key->values) {
                names.push_back(value.name);
            }
        }
        return names;
    }

    // Has to stand before m_folder, whose initialiser calls Root(); members are built in the order
    // of declaration.
    dunmere::testing::TempTree m_tree{"productkey-test"};
    fs::path m_folder{m_tree.Root()};
};

TEST_F(ProductKeyTest, NamesTheKeyBelowTheCompany) {
    EXPECT_EQ(tarnwell::ProductKeyPath("Dunmere Analyst"), kProductKey);
    EXPECT_EQ(tarnwell::ProductKeyPath(tarnwell::kProductName), kProductKey);
}

TEST_F(ProductKeyTest, AMissingKeyIsCreatedWithVersionAndCompanyAsTexts) {
    FileRegistry store(m_folder);
    const tarnwell::ProductKeySeeding seeding =
        tarnwell::SeedProductKey(store, "Dunmere Analyst", "1.0", "Tarnwell");
    EXPECT_EQ(seeding.error, ERROR_SUCCESS);
    EXPECT_TRUE(seeding.created);
    // setKeyValue would have turned "1.0" into the number 1, so this fails if the seeding ever
    // goes through it.
    EXPECT_EQ(Read("Version"), RegistryValue(std::string("1.0"))) << "a version is no number";
    EXPECT_EQ(Read("Company"), RegistryValue(std::string("Tarnwell")));
    EXPECT_EQ(ValueNames(), (std::vector<std::string>{"Version", "Company"}));
}

TEST_F(ProductKeyTest, AnExistingKeyKeepsItsValuesAndGetsOnlyThoseItLacks) {
    // `values` is what the key holds beforehand; `added` lists the names the seeding has to
    // report, in that order.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> values;
        std::vector<std::string> added;
        const char* version;  // as read afterwards
        const char* company;
    };
    const std::vector<Case> cases = {
        // What an interrupted seeding of the old kind left: the key without its values.
        {"an empty key", {}, {"Version", "Company"}, "0.1.0", "Tarnwell"},
        {"an older installation",
         {{"Version", "0.0.9"}, {"Company", "Someone"}},
         {},
         "0.0.9",
         "Someone"},
        {"half an installation", {{"Version", "0.0.9"}}, {"Company"}, "0.0.9", "Tarnwell"},
        {"the user's choice only", {{"Wizard", "No"}}, {"Version", "Company"}, "0.1.0", "Tarnwell"},
    };
    for (const Case& c : cases) {
        // Values left by the case before would count as already present, so each case starts
        // without a store file.
        fs::remove(m_folder / "registry.txt");
        FileRegistry store(m_folder);
        HKEY key = 0;
        ASSERT_EQ(
            store.RegCreateKeyEx(HKEY_LOCAL_MACHINE, kProductKey, 0, KEY_SET_VALUE, key, nullptr),
            ERROR_SUCCESS);
        for (const auto& [name, text] : c.values) {
            // Written as REG_SZ straight to the backend; the size counts the closing zero byte,
            // which getKeyValue cuts off again.
            store.RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                static_cast<DWORD>(text.size() + 1));
        }
        store.RegCloseKey(key);
        const std::string before = ReadFile(store.StoreFile());

        const tarnwell::ProductKeySeeding seeding =
            tarnwell::SeedProductKey(store, "Dunmere Analyst", "0.1.0", "Tarnwell");
        EXPECT_EQ(seeding.error, ERROR_SUCCESS) << c.what;
        // `created` tells about the key and not its values: it is false even for the empty key,
        // where both values are added.
        EXPECT_FALSE(seeding.created) << c.what;
        EXPECT_EQ(seeding.added, c.added) << c.what;
        EXPECT_EQ(Read("Version"), RegistryValue(std::string(c.version))) << c.what;
        EXPECT_EQ(Read("Company"), RegistryValue(std::string(c.company))) << c.what;
        if (c.added.empty()) {
            EXPECT_EQ(ReadFile(store.StoreFile()), before) << c.what << ": not even rewritten";
        }
        // The first test guards values[0] in the empty-key case. The user's Wizard answer must
        // survive the adding of the other two values.
        if (!c.values.empty() && c.values[0].first == "Wizard") {
            EXPECT_EQ(Read("Wizard"), RegistryValue(std::string("No")));
        }
    }
}

TEST_F(ProductKeyTest, SeedingIsOneChangeOfTheStore) {
    // The store cannot be replaced: neither the key nor any value is there afterwards.
    {
        FileRegistry store(m_folder);
        platform::posix::SystemCalls calls = platform::posix::RealSystemCalls();
        // Just the rename is replaced, so the other system calls still work and the seeding fails
        // at the moment the new file should take its place. A failing renameat gives its cause
        // through errno, hence the assignment.
        calls.renameat = [](int, const char*, int, const char*) {
            errno = EIO;
            return -1;
        };
        platform::posix::ScopedSystemCalls failing(calls);
        const tarnwell::ProductKeySeeding seeding =
            tarnwell::SeedProductKey(store, "Dunmere Analyst", "0.1.0", "Tarnwell");
        EXPECT_EQ(seeding.error, ERROR_REGISTRY_IO_FAILED);
        EXPECT_FALSE(seeding.created);
    }
    EXPECT_FALSE(fs::exists(m_folder / "registry.txt"));
    EXPECT_TRUE(ValueNames().empty());

    // The next run does the whole of it.
    FileRegistry store(m_folder);
    const tarnwell::ProductKeySeeding seeding =
        tarnwell::SeedProductKey(store, "Dunmere Analyst", "0.1.0", "Tarnwell");
    EXPECT_EQ(seeding.error, ERROR_SUCCESS);
    EXPECT_TRUE(seeding.created);
    EXPECT_EQ(seeding.added, (std::vector<std::string>{"Version", "Company"}));
    EXPECT_EQ(ValueNames(), (std::vector<std::string>{"Version", "Company"}));
}

TEST_F(ProductKeyTest, AStoreThatCannotBeReadIsReportedAndKept) {
    fs::create_directories(m_folder);
    // The unnamed stream is closed at the end of the statement, so the text is on disk before the
    // seeding looks at it.
    std::ofstream(m_folder / "registry.txt") << "not a store\n";
    FileRegistry store(m_folder);
    const tarnwell::ProductKeySeeding seeding =
        tarnwell::SeedProductKey(store, "Dunmere Analyst", "0.1.0", "Tarnwell");
    EXPECT_EQ(seeding.error, ERROR_BADDB);
    EXPECT_FALSE(seeding.created);
    // A seeding that took an unreadable store for an empty one would overwrite the user's file.
    EXPECT_EQ(ReadFile(m_folder / "registry.txt"), "not a store\n");
}

// Runs the installation program with the store in the test's folder; its exit status and output.
std::pair<int, std::string> RunRegister(const fs::path& folder) {
    // The variable set in front of the command holds for that one process. popen captures standard
    // output alone, so 2>&1 is needed to see the error messages too.
    const std::string command =
        "DUNMERE_REGISTRY_DIR='" + folder.string() + "' '" + DUNMERE_REGISTER_PROGRAM + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return {-1, ""};
    }
    std::string output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    // pclose waits for the program and gives a wait status, not the exit code; the code is taken
    // out at the end, with -1 for a program ended by a signal.
    const int status = ::pclose(pipe);
    // The lines about the system-information program are SystemInfoToolTest's business.
    std::string productKeyLines;
    std::size_t start = 0;
    while (start < output.size()) {
        std::size_t end = output.find('\n', start);
        // `end` lies after the newline, so lines keep theirs, and a last line without one runs to
        // the end of the output.
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(start, end - start);
        if (line.rfind("System information:", 0) != 0 &&
            line.find("system-information program") == std::string::npos) {
            productKeyLines += line;
        }
        start = end;
    }
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, productKeyLines};
}

TEST_F(ProductKeyTest, TheInstallationProgramSeedsOnceAndThenLeavesTheKeyAlone) {
    const std::string key = std::string("HKEY_LOCAL_MACHINE\\") + kProductKey;
    EXPECT_EQ(RunRegister(m_folder),
              std::make_pair(0, "Created " + key + " with Version " + DUNMERE_VERSION +
                                    " and Company Tarnwell\n"));
    EXPECT_EQ(Read("Version"), RegistryValue(std::string(DUNMERE_VERSION)));
    EXPECT_EQ(Read("Company"), RegistryValue(std::string("Tarnwell")));

    {
        FileRegistry store(m_folder);
        SetRegistry(&store);
        // Not a decimal number, so it is stored as text; a value the program would not write
        // itself shows whether the next run touches it.
        tarnwell::clsRegistry().setKeyValue("Dunmere Analyst", "Version", std::string("edited"));
        SetRegistry(nullptr);
    }
    EXPECT_EQ(RunRegister(m_folder),
              std::make_pair(0, key + " is already there; left unchanged\n"));
    EXPECT_EQ(Read("Version"), RegistryValue(std::string("edited")));

    std::ofstream(m_folder / "registry.txt", std::ios::trunc) << "damaged\n";
    const auto [status, output] = RunRegister(m_folder);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(output, "dunmere-register: could not create " + key +
                          ": the settings store cannot be read; repair or remove it"
                          " (registry error 1009)\n");
    EXPECT_EQ(ReadFile(m_folder / "registry.txt"), "damaged\n");
}

}  // namespace
