// The folder of the user's links to shares on other machines.
#include "platform/NetworkShortcuts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

#ifndef _WIN32
// Sets XDG_RUNTIME_DIR for one test and puts it back.
class RuntimeFolder {
  public:
    explicit RuntimeFolder(const char* value) {
        if (const char* old = std::getenv("XDG_RUNTIME_DIR")) {
            // The value is copied into a string because the setenv or unsetenv below may
            // invalidate the pointer getenv returned.
            m_old = old;
        }
        if (value) {
            ::setenv("XDG_RUNTIME_DIR", value, 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }
    ~RuntimeFolder() {
        // An empty optional means the variable was unset before, which differs from set to "", so
        // it is unset again.
        if (m_old) {
            ::setenv("XDG_RUNTIME_DIR", m_old->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

  private:
    std::optional<std::string> m_old;
};

TEST(NetworkShortcutsTest, TheSessionsVirtualFileSystemMountsStandForIt) {
    // Trailing slashes collapse, so "/run/user/1000//" still gives "/run/user/1000/gvfs"; an empty
    // variable counts like an unset one and gives no folder.
    const std::pair<const char*, std::string> cases[] = {
        {"/run/user/1000", "/run/user/1000/gvfs"},
        {"/run/user/1000//", "/run/user/1000/gvfs"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& [runtime, folder] : cases) {
        // The named object lives until the iteration ends, so the call below sees this value and
        // the old one returns before the next case.
        const RuntimeFolder set(runtime);
        EXPECT_EQ(platform::NetworkShortcutsFolder(), folder) << (runtime ? runtime : "(unset)");
    }
}
#else
TEST(NetworkShortcutsTest, TheUsersNetworkShortcutsFolderStandsForIt) {
    const std::string folder = platform::NetworkShortcutsFolder();
    // Stops the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.find("Network Shortcuts"), std::string::npos) << folder;
    EXPECT_NE(folder.back(), '\\');
}
#endif

}  // namespace
