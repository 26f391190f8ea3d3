// The registry store over the system registry: values keep their types (REG_SZ as UTF-16 text,
// REG_DWORD as four bytes) in the real registry, keys are made, enumerated and deleted, handles
// carry their rights, and below HKEY_LOCAL_MACHINE the user's layer lies over the machine's.
#include "platform/Registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/SystemRegistryCalls.h"
#include "platform/win32/Win32Text.h"

namespace {

namespace reg = platform;

// A key of its own below HKEY_CURRENT_USER\Software for one test, removed with what it holds.
class Win32RegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path = "Software\\Tarnwell Tests\\Registry " + std::to_string(std::random_device{}()) +
               "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
    }
    void TearDown() override { platform::win32::reg::DeleteTree(reg::HKEY_CURRENT_USER, path); }

    // The value as the system registry itself holds it.
    static bool RawValue(const std::string& key, const std::string& name, std::uint32_t& type,
                         std::vector<std::uint8_t>& data) {
        return platform::win32::reg::QueryStored(reg::HKEY_CURRENT_USER, key, name, type, data) ==
               reg::ERROR_SUCCESS;
    }

    reg::RegistryBackend& store = reg::SystemRegistry();
    std::string path;
};

TEST_F(Win32RegistryTest, TextAndNumbersKeepTheirTypesInTheSystemRegistry) {
    reg::HKEY key = 0;
    reg::DWORD disposition = 0;
    ASSERT_EQ(store.RegCreateKeyEx(reg::HKEY_CURRENT_USER, path, reg::REG_OPTION_NON_VOLATILE,
                                   reg::KEY_ALL_ACCESS, key, &disposition),
              reg::ERROR_SUCCESS);
    EXPECT_EQ(disposition, reg::REG_CREATED_NEW_KEY);
    const std::string text = "caf\xC3\xA9 \xE6\x97\xA5";  // "café 日", with its zero byte below
    ASSERT_EQ(store.RegSetValueEx(key, "Company", reg::REG_SZ,
                                  reinterpret_cast<const reg::BYTE*>(text.c_str()),
                                  static_cast<reg::DWORD>(text.size() + 1)),
              reg::ERROR_SUCCESS);
    const reg::BYTE number[4] = {42, 1, 0, 0};  // 298
    ASSERT_EQ(store.RegSetValueEx(key, "Count", reg::REG_DWORD, number, 4), reg::ERROR_SUCCESS);

    // The system holds UTF-16 text of type REG_SZ and a REG_DWORD.
    std::uint32_t type = 0;
    std::vector<std::uint8_t> raw;
    ASSERT_TRUE(RawValue(path, "Company", type, raw));
    EXPECT_EQ(type, reg::REG_SZ);
    const std::wstring wide = platform::win32::Wide(text);
    ASSERT_EQ(raw.size(), (wide.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(std::memcmp(raw.data(), wide.c_str(), raw.size()), 0);
    ASSERT_TRUE(RawValue(path, "Count", type, raw));
    EXPECT_EQ(type, reg::REG_DWORD);
    EXPECT_EQ(raw, (std::vector<std::uint8_t>{42, 1, 0, 0}));

    // Read back as the libraries hold them: UTF-8 with one zero byte, and the four bytes.
    reg::DWORD kind = 0;
    reg::DWORD size = 0;
    ASSERT_EQ(store.RegQueryValueEx(key, "company", &kind, nullptr, &size), reg::ERROR_SUCCESS);
    EXPECT_EQ(kind, reg::REG_SZ);
    EXPECT_EQ(size, text.size() + 1);
    std::vector<reg::BYTE> data(size);
    reg::DWORD small = 3;
    EXPECT_EQ(store.RegQueryValueEx(key, "Company", nullptr, data.data(), &small),
              reg::ERROR_MORE_DATA);
    EXPECT_EQ(small, size);
    ASSERT_EQ(store.RegQueryValueEx(key, "Company", &kind, data.data(), &size), reg::ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), size), text + '\0');
    reg::BYTE back[4] = {};
    reg::DWORD four = 4;
    ASSERT_EQ(store.RegQueryValueEx(key, "Count", &kind, back, &four), reg::ERROR_SUCCESS);
    EXPECT_EQ(kind, reg::REG_DWORD);
    EXPECT_EQ(std::vector<reg::BYTE>(back, back + 4), (std::vector<reg::BYTE>{42, 1, 0, 0}));

    // A value set again with the other type takes that type.
    ASSERT_EQ(
        store.RegSetValueEx(key, "Count", reg::REG_SZ, reinterpret_cast<const reg::BYTE*>("7"), 2),
        reg::ERROR_SUCCESS);
    ASSERT_TRUE(RawValue(path, "Count", type, raw));
    EXPECT_EQ(type, reg::REG_SZ);

    std::vector<std::string> names;
    std::string name;
    for (reg::DWORD i = 0; store.RegEnumValue(key, i, name) == reg::ERROR_SUCCESS; ++i) {
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Company", "Count"}));
    EXPECT_EQ(store.RegDeleteValue(key, "Count"), reg::ERROR_SUCCESS);
    EXPECT_EQ(store.RegDeleteValue(key, "Count"), reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store.RegCloseKey(key), reg::ERROR_SUCCESS);
    EXPECT_EQ(store.RegCloseKey(key), reg::ERROR_INVALID_HANDLE);
}

TEST_F(Win32RegistryTest, KeysOpenWithTheirRightsAndGoWhenDeleted) {
    reg::HKEY key = 0;
    ASSERT_EQ(store.RegCreateKeyEx(reg::HKEY_CURRENT_USER, path + "\\Inner",
                                   reg::REG_OPTION_NON_VOLATILE, reg::KEY_ALL_ACCESS, key, nullptr),
              reg::ERROR_SUCCESS);
    store.RegCloseKey(key);
    reg::HKEY reading = 0;
    ASSERT_EQ(store.RegOpenKeyEx(reg::HKEY_CURRENT_USER, path, reg::KEY_QUERY_VALUE, reading),
              reg::ERROR_SUCCESS);
    EXPECT_EQ(
        store.RegSetValueEx(reading, "x", reg::REG_SZ, reinterpret_cast<const reg::BYTE*>(""), 1),
        reg::ERROR_ACCESS_DENIED);
    // A key with sub-keys stays; once they are gone it goes.
    EXPECT_EQ(store.RegDeleteKey(reg::HKEY_CURRENT_USER, path), reg::ERROR_ACCESS_DENIED);
    EXPECT_EQ(store.RegDeleteKey(reg::HKEY_CURRENT_USER, path + "\\Inner"), reg::ERROR_SUCCESS);
    EXPECT_EQ(store.RegDeleteKey(reg::HKEY_CURRENT_USER, path + "\\Inner"),
              reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(store.RegDeleteKey(reg::HKEY_CURRENT_USER, ""), reg::ERROR_BAD_PATHNAME);
    reg::HKEY missing = 7;
    EXPECT_EQ(store.RegOpenKeyEx(reg::HKEY_CURRENT_USER, path + "\\Inner", reg::KEY_READ, missing),
              reg::ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(store.RegQueryValueEx(12345, "x", nullptr, nullptr, nullptr),
              reg::ERROR_INVALID_HANDLE);
    store.RegCloseKey(reading);
}

TEST_F(Win32RegistryTest, TheUsersLayerLiesOverTheMachinesKey) {
    // A key that only the user's layer has is a key below HKEY_LOCAL_MACHINE too, with its values.
    reg::HKEY user = 0;
    ASSERT_EQ(store.RegCreateKeyEx(reg::HKEY_CURRENT_USER, path, reg::REG_OPTION_NON_VOLATILE,
                                   reg::KEY_ALL_ACCESS, user, nullptr),
              reg::ERROR_SUCCESS);
    ASSERT_EQ(store.RegSetValueEx(user, "Version", reg::REG_SZ,
                                  reinterpret_cast<const reg::BYTE*>("2.0"), 4),
              reg::ERROR_SUCCESS);
    store.RegCloseKey(user);
    reg::HKEY machine = 0;
    ASSERT_EQ(store.RegOpenKeyEx(reg::HKEY_LOCAL_MACHINE, path, reg::KEY_READ, machine),
              reg::ERROR_SUCCESS);
    char version[8] = {};
    reg::DWORD size = sizeof version;
    reg::DWORD type = 0;
    ASSERT_EQ(store.RegQueryValueEx(machine, "Version", &type,
                                    reinterpret_cast<reg::BYTE*>(version), &size),
              reg::ERROR_SUCCESS);
    EXPECT_EQ(type, reg::REG_SZ);
    EXPECT_STREQ(version, "2.0");
    store.RegCloseKey(machine);
}

}  // namespace
