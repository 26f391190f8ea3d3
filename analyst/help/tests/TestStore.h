#pragma once
// Test support for the help pieces and the wizard: a settings store of our own in a temporary
// folder, installed as the registry every library uses, and a host that records message boxes
// instead of showing them.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Host.h"
#include "platform/Registry.h"
#include "platform/posix/FileRegistry.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"

namespace testsupport {

inline constexpr const char* kProductKey = "SOFTWARE\\Tarnwell\\Dunmere Analyst";

// The shared recording host, every box answered with OK.
using RecordingHost = dunmere::testing::RecordingHost;

// A temporary folder that is removed with the object (the shared temporary tree), by its path.
class TempFolder {
  public:
    const std::filesystem::path& Path() const { return m_path; }

  private:
    dunmere::testing::TempTree m_tree{"dunmere-help-test"};
    std::filesystem::path m_path{m_tree.Root()};
};

// The store and the host, installed for the lifetime of the object.
class TestStore {
  public:
    TestStore() : m_store(m_folder.Path() / "registry") {
        platform::SetRegistry(&m_store);
        m_host.answer = platform::mb::kOk;
        platform::SetHost(&m_host);
    }
    ~TestStore() {
        platform::SetHost(nullptr);
        platform::SetRegistry(nullptr);
    }

    platform::FileRegistry& Store() { return m_store; }
    RecordingHost& Host() { return m_host; }
    const std::filesystem::path& Folder() const { return m_folder.Path(); }

    // Writes the text `text` as `name` under `keyPath` of HKEY_LOCAL_MACHINE, making the key.
    void SetText(const std::string& keyPath, const std::string& name, std::string_view text) {
        std::vector<platform::BYTE> data(text.begin(), text.end());
        data.push_back(0);
        Set(keyPath, name, platform::REG_SZ, data);
    }
    void Set(const std::string& keyPath, const std::string& name, platform::DWORD type,
             const std::vector<platform::BYTE>& data) {
        platform::HKEY key = 0;
        ASSERT_EQ(m_store.RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, keyPath, 0,
                                         platform::KEY_SET_VALUE, key, nullptr),
                  platform::ERROR_SUCCESS);
        EXPECT_EQ(m_store.RegSetValueEx(key, name, type, data.data(),
                                        static_cast<platform::DWORD>(data.size())),
                  platform::ERROR_SUCCESS);
        m_store.RegCloseKey(key);
    }
    // Makes `keyPath` without values.
    void MakeKey(const std::string& keyPath) {
        platform::HKEY key = 0;
        ASSERT_EQ(m_store.RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, keyPath, 0,
                                         platform::KEY_SET_VALUE, key, nullptr),
                  platform::ERROR_SUCCESS);
        m_store.RegCloseKey(key);
    }
    // The text stored as `name` under `keyPath`; nullopt when there is none (or not a text).
    std::optional<std::string> Text(const std::string& keyPath, const std::string& name) {
        platform::HKEY key = 0;
        if (m_store.RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, keyPath, platform::KEY_QUERY_VALUE,
                                 key) != platform::ERROR_SUCCESS) {
            return std::nullopt;
        }
        std::vector<platform::BYTE> data(4096);
        platform::DWORD size = static_cast<platform::DWORD>(data.size());
        platform::DWORD type = 0;
        const platform::LONG result = m_store.RegQueryValueEx(key, name, &type, data.data(), &size);
        m_store.RegCloseKey(key);
        if (result != platform::ERROR_SUCCESS || type != platform::REG_SZ) {
            return std::nullopt;
        }
        std::string text(reinterpret_cast<const char*>(data.data()), size);
        if (!text.empty() && text.back() == '\0') {
            text.pop_back();
        }
        return text;
    }

  private:
    TempFolder m_folder;
    platform::FileRegistry m_store;
    RecordingHost m_host;
};

}  // namespace testsupport
