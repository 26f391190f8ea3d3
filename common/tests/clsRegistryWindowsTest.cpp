// The settings store of a product over the Windows registry itself: the product key below
// HKEY_LOCAL_MACHINE\SOFTWARE\Tarnwell, texts kept as REG_SZ and numbers as REG_DWORD, read back
// as the values they were.
#include "common/clsRegistry.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "platform/Registry.h"
#include "platform/win32/SystemRegistryCalls.h"
#endif

namespace {

#ifdef _WIN32
namespace reg = platform::win32::reg;

class clsRegistryWindowsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        platform::SetRegistry(nullptr);  // the system registry
        product = "Dunmere Test " + std::to_string(std::random_device{}() % 100000000);
        key = "SOFTWARE\\Tarnwell\\" + product;
    }
    void TearDown() override {
        reg::DeleteTree(platform::HKEY_LOCAL_MACHINE, key);
        reg::DeleteTree(platform::HKEY_CURRENT_USER, key);
    }
    // The type the registry keeps the value in, from the machine's key or the user's layer.
    std::uint32_t StoredType(const std::string& name) const {
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        if (reg::QueryStored(platform::HKEY_LOCAL_MACHINE, key, name, type, data) != 0 &&
            reg::QueryStored(platform::HKEY_CURRENT_USER, key, name, type, data) != 0) {
            return 0;
        }
        return type;
    }

    tarnwell::clsRegistry registry;
    std::string product;
    std::string key;
};

TEST_F(clsRegistryWindowsTest, TheProductKeyKeepsTextsAndNumbersApart) {
    EXPECT_TRUE(std::holds_alternative<std::monostate>(registry.getKeyValue(product, "Version")));
    ASSERT_TRUE(registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, product));
    registry.setKeyValue(product, "Version", std::string("2.5.1"));
    registry.setKeyValue(product, "Company", std::string("Tarnwell \xC3\xA9"));
    registry.setKeyValue(product, "Wizard", true);
    registry.setKeyValue(product, "Count", std::string("42"));
    EXPECT_EQ(registry.getKeyValue(product, "Version"), tarnwell::RegistryValue("2.5.1"));
    EXPECT_EQ(registry.getKeyValue(product, "Company"),
              tarnwell::RegistryValue("Tarnwell \xC3\xA9"));
    EXPECT_EQ(registry.getKeyValue(product, "Wizard"), tarnwell::RegistryValue(std::int32_t{-1}));
    EXPECT_EQ(registry.getKeyValue(product, "Count"), tarnwell::RegistryValue(std::int32_t{42}));
    EXPECT_EQ(StoredType("Version"), platform::REG_SZ);
    EXPECT_EQ(StoredType("Company"), platform::REG_SZ);
    EXPECT_EQ(StoredType("Wizard"), platform::REG_DWORD);
    EXPECT_EQ(StoredType("Count"), platform::REG_DWORD);
}
#else
TEST(clsRegistryWindowsTest, RunsOnWindowsOnly) {
    GTEST_SKIP() << "the Windows registry itself; clsRegistryTest tests the store here";
}
#endif

}  // namespace
