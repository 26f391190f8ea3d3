// Where the settings store lives (the variable, the configuration folder, home; the machine-wide
// layer) and which registry the libraries use.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/posix/FileRegistry.h"

namespace {

using namespace platform;
namespace fs = std::filesystem;

// ---- where the store lives, and which registry the libraries use ------------------------------

class ScopedEnvironment {
  public:
    // Changes one environment variable for the life of the object. A null value removes the
    // variable, whereas an empty string sets it to empty; the cases below need both.
    ScopedEnvironment(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) {
            // Copied into a string because the pointer from getenv may stop being valid once the
            // variable is changed.
            m_old = old;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Puts back the earlier value, or removes the variable if there was none, so later tests see
    // the environment unchanged.
    ~ScopedEnvironment() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }

  private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* m_name;
    std::optional<std::string> m_old;
};

TEST(FileRegistryLocationTest, FollowsTheVariableThenTheConfigurationFolderThenHome) {
    struct Case {
        const char* registryDir;
        const char* configHome;
        const char* expected;
    };
    // An empty variable counts as unset, and a relative configuration folder is ignored in favour
    // of home. The registry variable is used as it stands, while the other two get the product's
    // folder appended.
    const Case cases[] = {
        {"/tmp/reg", "/cfg", "/tmp/reg"},
        {"", "/cfg", "/cfg/dunmere-analyst"},
        {nullptr, "/cfg", "/cfg/dunmere-analyst"},
        {nullptr, "relative", "/home/someone/.config/dunmere-analyst"},
        {nullptr, "", "/home/someone/.config/dunmere-analyst"},
        {nullptr, nullptr, "/home/someone/.config/dunmere-analyst"},
    };
    ScopedEnvironment home("HOME", "/home/someone");
    for (const Case& c : cases) {
        ScopedEnvironment registryDir("DUNMERE_REGISTRY_DIR", c.registryDir);
        ScopedEnvironment configHome("XDG_CONFIG_HOME", c.configHome);
        EXPECT_EQ(FileRegistry::DefaultFolder(), fs::path(c.expected))
            << (c.registryDir ? c.registryDir : "-") << " " << (c.configHome ? c.configHome : "-");
    }
}

TEST(FileRegistryLocationTest, MachineLayerFollowsTheVariableElseTheInstallationsFolder) {
    {
        ScopedEnvironment machine("DUNMERE_MACHINE_REGISTRY_DIR", "/srv/reg");
        EXPECT_EQ(FileRegistry::DefaultMachineFolder(), fs::path("/srv/reg"));
    }
    {
        // Unlike the user's folder, an empty value here does not fall back to a default: it gives
        // an empty path.
        ScopedEnvironment machine("DUNMERE_MACHINE_REGISTRY_DIR", "");
        EXPECT_EQ(FileRegistry::DefaultMachineFolder(), fs::path());
    }
    ScopedEnvironment machine("DUNMERE_MACHINE_REGISTRY_DIR", nullptr);
    const fs::path folder = FileRegistry::DefaultMachineFolder();
    // The full path is left open; only its being absolute and its last part are checked.
    EXPECT_TRUE(folder.is_absolute()) << folder;
    EXPECT_EQ(folder.filename(), "dunmere-analyst");
}

TEST(RegistrySelectionTest, InstalledRegistryServesUntilRemoved) {
    FileRegistry installed("/nonexistent-registry-folder");
    SetRegistry(&installed);
    EXPECT_EQ(&CurrentRegistry(), &installed);
    // The registry is held by address, so it must be removed before `installed` goes out of scope.
    SetRegistry(nullptr);
    EXPECT_EQ(&CurrentRegistry(), &SystemRegistry());
    EXPECT_NE(dynamic_cast<FileRegistry*>(&SystemRegistry()), nullptr);
}

}  // namespace
