/*
 * Runs clsRegistry against a file-backed registry in a temporary folder, with a recording host
 * standing in for message boxes. The fixture installs both as process-wide platform objects, so
 * clsRegistry reaches them without being handed either. A typical test creates the product key,
 * writes with setKeyValue and reads back with getKeyValue. The key has to come first, because a
 * write without it stores nothing. Where the stored type and bytes matter, Stored and StoreRaw go
 * to the store directly, past the class under test.
 */
#include "common/clsRegistry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Host.h"
#include "platform/Registry.h"
#include "platform/posix/FileRegistry.h"
#include "platform/tests/support/OrdinaryUser.h"
#include "platform/tests/support/RecordingHost.h"
#include "platform/tests/support/TempTree.h"

namespace {

namespace fs = std::filesystem;
using tarnwell::clsRegistry;
using tarnwell::RegistryValue;
using tarnwell::SettingValue;
using tarnwell::ValueList;

constexpr const char* kProduct = "Dunmere Analyst";
// The path clsRegistry is expected to build from kProduct. The fixture opens it directly, so a
// changed prefix shows up as a missing key.
constexpr const char* kProductKey = "SOFTWARE\\Tarnwell\\Dunmere Analyst";

// Renders a value for failure messages. The quotes and the leading word keep the text "5" apart
// from the number 5, and an empty text apart from no value.
std::string Describe(const RegistryValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        return "text \"" + *text + "\"";
    }
    if (const auto* number = std::get_if<std::int32_t>(&value)) {
        return "number " + std::to_string(*number);
    }
    return "no value";
}

// The parameter type fixes which alternative of the variant is filled, so an expected value cannot
// slip into another type.
RegistryValue Text(std::string text) {
    return RegistryValue(std::move(text));
}
RegistryValue Number(std::int32_t number) {
    return RegistryValue(number);
}

// Reads in binary mode so that comparisons see the exact bytes. A file that cannot be opened gives
// an empty string, not an error.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class clsRegistryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Restart();
        m_host.answer = platform::mb::kOk;
        platform::SetHost(&m_host);
    }
    // The platform layer was given raw pointers to fixture members, so both are withdrawn here,
    // before the members are destroyed.
    void TearDown() override {
        platform::SetHost(nullptr);
        platform::SetRegistry(nullptr);
    }

    // A new store object over the same folder, as a new process would have.
    void Restart() {
        // The assignment destroys the previous store, which the platform layer may still point to,
        // so the new pointer has to be registered right after it.
        m_store = std::make_unique<platform::FileRegistry>(m_folder);
        platform::SetRegistry(m_store.get());
    }

    // The type and bytes the store holds for `name` under the product key; nullopt when none.
    std::optional<std::pair<platform::DWORD, std::vector<platform::BYTE>>> Stored(
        const std::string& name) {
        platform::HKEY key = 0;
        if (m_store->RegOpenKeyEx(platform::HKEY_LOCAL_MACHINE, kProductKey,
                                  platform::KEY_QUERY_VALUE, key) != platform::ERROR_SUCCESS) {
            return std::nullopt;
        }
        platform::DWORD type = 0;
        platform::DWORD size = 0;
        std::vector<platform::BYTE> data(64);
        // The size goes in as the capacity of the buffer and comes back as the number of bytes
        // stored. The longest text checked this way, "Größe\nzwei", takes 12 bytes in UTF-8 and 13
        // with its zero byte, well within 64.
        size = static_cast<platform::DWORD>(data.size());
        const platform::LONG result =
            m_store->RegQueryValueEx(key, name, &type, data.data(), &size);
        // Closing before the result is looked at keeps the handle from leaking on the failure
        // path.
        m_store->RegCloseKey(key);
        if (result != platform::ERROR_SUCCESS) {
            return std::nullopt;
        }
        // Cuts the buffer to what was stored, so the comparison covers the length too: 4 bytes for
        // a number, the text length plus one for a text.
        data.resize(size);
        return std::make_pair(type, data);
    }

    // Plants a value past clsRegistry, for types and sizes that setKeyValue does not produce. It
    // creates the product key when it is missing, so its callers need no CreateKey first.
    void StoreRaw(const std::string& name, platform::DWORD type,
                  const std::vector<platform::BYTE>& data) {
        platform::HKEY key = 0;
        // A failed ASSERT leaves only this helper; the calling test goes on with its next
        // statement.
        ASSERT_EQ(m_store->RegCreateKeyEx(platform::HKEY_LOCAL_MACHINE, kProductKey, 0,
                                          platform::KEY_SET_VALUE, key, nullptr),
                  platform::ERROR_SUCCESS);
        EXPECT_EQ(m_store->RegSetValueEx(key, name, type, data.data(),
                                         static_cast<platform::DWORD>(data.size())),
                  platform::ERROR_SUCCESS);
        m_store->RegCloseKey(key);
    }

    dunmere::testing::TempTree m_tree{"clsregistry-test"};
    fs::path m_folder{m_tree.Root()};
    std::unique_ptr<platform::FileRegistry> m_store;
    dunmere::testing::RecordingHost m_host;
    clsRegistry m_registry;
};

// Shifting puts the lowest byte first whatever the byte order of the machine: 0xfffffffe becomes
// fe ff ff ff.
std::vector<platform::BYTE> Dword(std::uint32_t n) {
    return {static_cast<platform::BYTE>(n), static_cast<platform::BYTE>(n >> 8),
            static_cast<platform::BYTE>(n >> 16), static_cast<platform::BYTE>(n >> 24)};
}

// The view carries its length, so a zero byte inside the text is kept: the three characters a, 0,
// b become four bytes with the terminator.
std::vector<platform::BYTE> Sz(std::string_view text) {
    std::vector<platform::BYTE> data(text.begin(), text.end());
    data.push_back(0);
    return data;
}

// Every case overwrites the same value, so the run also covers a stored value changing between
// number and text.
TEST_F(clsRegistryTest, StoresNumbersAsRoundedDwordsAndEverythingElseAsText) {
    struct Case {
        const char* what;
        SettingValue written;
        RegistryValue read;
    };
    // Rounds down to 2147483647 and so still fits. A range check made before rounding would refuse
    // it, as the unrounded value is above the maximum.
    const double kHalfAboveMax = 2147483647.4;
    // Text counts as a number only when it is an optional sign and digits with at most one point,
    // at least one digit among them. So "+7", ".5" and "5." become numbers, while " 5", "1e3" and
    // "1,000" stay text. Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4, and
    // -2147483648.5 gives -2147483648, which still fits.
    const std::vector<Case> cases = {
        {"text", std::string("Yes"), Text("Yes")},
        {"empty text", std::string(""), Text("")},
        {"the number 5", std::int64_t{5}, Number(5)},
        {"the text 5", std::string("5"), Number(5)},
        {"2.5 goes to even 2", 2.5, Number(2)},
        {"3.5 goes to even 4", 3.5, Number(4)},
        {"-2.5 goes to even -2", -2.5, Number(-2)},
        {"-3.5 goes to even -4", -3.5, Number(-4)},
        {"0.5 goes to even 0", 0.5, Number(0)},
        {"2.6 to nearest", 2.6, Number(3)},
        {"-2.4 to nearest", -2.4, Number(-2)},
        {"text 2.5", std::string("2.5"), Number(2)},
        {"text 3.5", std::string("3.5"), Number(4)},
        {"text with plus", std::string("+7"), Number(7)},
        {"text -0.5", std::string("-0.5"), Number(0)},
        {"text .5", std::string(".5"), Number(0)},
        {"text 5.", std::string("5."), Number(5)},
        {"text with leading zeros", std::string("007"), Number(7)},
        {"tiny fraction", std::string("0." + std::string(400, '0') + "1"), Number(0)},
        {"true is -1", true, Number(-1)},
        {"false is 0", false, Number(0)},
        {"largest", std::int64_t{2147483647}, Number(2147483647)},
        {"smallest", std::int64_t{-2147483648LL}, Number(std::numeric_limits<std::int32_t>::min())},
        {"just below the top", kHalfAboveMax, Number(2147483647)},
        {"half below the bottom goes to even", -2147483648.5,
         Number(std::numeric_limits<std::int32_t>::min())},
        {"No", std::string("No"), Text("No")},
        {"leading blank", std::string(" 5"), Text(" 5")},
        {"trailing blank", std::string("5 "), Text("5 ")},
        {"exponent", std::string("1e3"), Text("1e3")},
        {"group separator", std::string("1,000"), Text("1,000")},
        {"hex", std::string("0x10"), Text("0x10")},
        {"version", std::string("0.1.0"), Text("0.1.0")},
        {"sign only", std::string("-"), Text("-")},
        {"point only", std::string("."), Text(".")},
        {"UTF-8 and line break", std::string("Größe\nzwei"), Text("Größe\nzwei")},
        {"zero byte inside", std::string("a\0b", 3), Text(std::string("a\0b", 3))},
    };
    ASSERT_TRUE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, kProduct));
    for (const Case& c : cases) {
        // The result is false even though the value is stored, as the read that follows shows, so
        // callers cannot take it as a sign of success or failure.
        EXPECT_FALSE(m_registry.setKeyValue(kProduct, "Value", c.written)) << c.what;
        const RegistryValue read = m_registry.getKeyValue(kProduct, "Value");
        EXPECT_EQ(read, c.read) << c.what << ": read " << Describe(read);
        // The bytes behind it: a 4-byte little-endian REG_DWORD, or the text and its zero byte.
        const auto stored = Stored("Value");
        // Stops the test here when nothing was stored, because the comparisons below dereference
        // the optional.
        ASSERT_TRUE(stored) << c.what;
        // The expected registry type follows from the expected value. For true, the number -1 is
        // cast to 0xffffffff and must be stored as four ff bytes.
        if (const auto* number = std::get_if<std::int32_t>(&c.read)) {
            EXPECT_EQ(*stored, std::make_pair(platform::REG_DWORD,
                                              Dword(static_cast<std::uint32_t>(*number))))
                << c.what;
        } else {
            EXPECT_EQ(*stored, std::make_pair(platform::REG_SZ, Sz(std::get<std::string>(c.read))))
                << c.what;
        }
    }
    EXPECT_TRUE(m_host.boxes.empty());
}

TEST_F(clsRegistryTest, ANumberOutsideThe32BitRangeIsSilentlyNotStored) {
    // The range is judged after rounding: 2147483647.5 lies halfway and goes to the even
    // 2147483648, one too many. Text made of digits is held to the same limit and does not fall
    // back to being stored as text, even when it has 401 digits and exceeds the range of a double.
    const std::vector<std::pair<const char*, SettingValue>> cases = {
        {"one above", std::int64_t{2147483648LL}},
        {"one below", std::int64_t{-2147483649LL}},
        {"rounds above", 2147483647.5},
        {"huge", 1e300},
        {"not a number", std::numeric_limits<double>::quiet_NaN()},
        {"infinite", -std::numeric_limits<double>::infinity()},
        {"long text", std::string("99999999999")},
        {"too many digits for a double", std::string("1" + std::string(400, '0'))},
    };
    ASSERT_TRUE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, kProduct));
    m_registry.setKeyValue(kProduct, "Kept", std::string("before"));
    for (const auto& [what, value] : cases) {
        // Two names separate two outcomes: a refused number must not create a value, and must not
        // erase or change one that is already there.
        m_registry.setKeyValue(kProduct, "Fresh", value);
        m_registry.setKeyValue(kProduct, "Kept", value);
        EXPECT_EQ(m_registry.getKeyValue(kProduct, "Fresh"), RegistryValue()) << what;
        EXPECT_EQ(m_registry.getKeyValue(kProduct, "Kept"), Text("before")) << what;
    }
    EXPECT_TRUE(m_host.boxes.empty());
}

// Variants holding different alternatives compare unequal, so a missing value equals neither ""
// nor 0. Code that compares a setting with "No" will not take a missing one for it.
TEST_F(clsRegistryTest, AValueNeverWrittenIsNoValueUnequalToEveryTextAndNumber) {
    ASSERT_TRUE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, kProduct));
    const RegistryValue value = m_registry.getKeyValue(kProduct, "Wizard");
    EXPECT_TRUE(std::holds_alternative<std::monostate>(value));
    for (const RegistryValue& other : {Text("Yes"), Text("No"), Text(""), Number(0)}) {
        EXPECT_NE(value, other) << Describe(other);
    }
}

TEST_F(clsRegistryTest, WithoutTheProductKeyReadsGiveNoValueAndWritesDoNothing) {
    EXPECT_FALSE(m_registry.setKeyValue(kProduct, "Wizard", std::string("Yes")));
    EXPECT_FALSE(m_registry.setKeyValue(kProduct, "Count", std::int64_t{5}));
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Wizard"), RegistryValue());
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Count"), RegistryValue());
    EXPECT_TRUE(m_host.boxes.empty());
    // Neither the reads nor the refused writes may create the store file as a side effect.
    EXPECT_FALSE(fs::exists(m_store->StoreFile())) << "nothing was written";

    // Another product's key does not stand in for it.
    ASSERT_TRUE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, "Other Product"));
    // The store file exists by now, so it is the missing product key, not a missing file, that has
    // to stop this write.
    m_registry.setKeyValue(kProduct, "Wizard", std::string("Yes"));
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Wizard"), RegistryValue());
    EXPECT_EQ(m_registry.getKeyValue("Other Product", "Wizard"), RegistryValue());
}

TEST_F(clsRegistryTest, TheInstallationsMachineLayerGivesEveryUserVersionAndCompany) {
    // What the installation ships: the product key with its two values, in a machine-wide store.
    const fs::path machine = m_folder / "machine";
    const fs::path user = m_folder / "user";
    fs::create_directories(machine);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before it is read back below.
    std::ofstream(machine / "registry.txt")
        << "DUNMERE-REGISTRY 1\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Dunmere Analyst]\n"
           "\"Version\"=\"0.1.0\"\n\"Company\"=\"Tarnwell\"\n";
    const std::string shipped = ReadFile(machine / "registry.txt");
    // The first folder takes the writes, the second only supplies values. The user folder does not
    // exist yet, and reading must leave it so.
    platform::FileRegistry layered(user, machine);
    platform::SetRegistry(&layered);

    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Version"), Text("0.1.0"));
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Company"), Text("Tarnwell"));
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Wizard"), RegistryValue());
    EXPECT_FALSE(fs::exists(user)) << "reading makes no store of the user's";

    // The wizard's check box is saved for this user alone; the shipped store is untouched.
    m_registry.setKeyValue(kProduct, "Wizard", std::string("No"));
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Wizard"), Text("No"));
    // The user's store now has a product key of its own, yet Version still comes from the
    // machine's. The layers are therefore merged value by value; one key does not hide the other.
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Version"), Text("0.1.0"));
    EXPECT_EQ(ReadFile(machine / "registry.txt"), shipped);
    // The product key existed only in the machine layer, and that was enough for the write to be
    // accepted and to create the user's store.
    EXPECT_TRUE(fs::exists(user / "registry.txt"));
    EXPECT_TRUE(m_host.boxes.empty());
}

TEST_F(clsRegistryTest, AListIsRefusedWithOneMessageAndNothingStored) {
    ASSERT_TRUE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, kProduct));
    m_registry.setKeyValue(kProduct, "Wizard", std::string("Yes"));
    // A refused list returns false just as a stored value does, so the message box is the only
    // sign of the refusal. The first call must also leave the earlier "Yes" in place.
    EXPECT_FALSE(m_registry.setKeyValue(kProduct, "Wizard", ValueList{{"a", "b"}}));
    EXPECT_FALSE(m_registry.setKeyValue(kProduct, "List", ValueList{}));
    const std::string message =
        "Registry Error|An invalid value has been enterted into the registry|16";
    // Two refusals give two boxes, and the empty list is refused like the filled one.
    EXPECT_EQ(m_host.Lines(), (std::vector<std::string>{message, message}));
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Wizard"), Text("Yes"));
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "List"), RegistryValue());
}

// The kind of value is judged whether or not the key exists. An ordinary value without the key is
// dropped silently, but a list still brings up its box.
TEST_F(clsRegistryTest, AListIsRefusedWithTheMessageAlsoWithoutTheProductKey) {
    m_registry.setKeyValue(kProduct, "List", ValueList{{"a"}});
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_FALSE(fs::exists(m_store->StoreFile()));
}

TEST_F(clsRegistryTest, OtherStoredTypesAndOddSizesReadAsExpected) {
    struct Case {
        const char* what;
        platform::DWORD type;
        std::vector<platform::BYTE> data;
        RegistryValue read;
    };
    // A number must be a REG_DWORD of exactly 4 bytes; 2 or 5 bytes read as no value. For REG_SZ
    // the last byte is dropped without a look at it, so the bytes a, b read as "a", and no bytes
    // at all read as an empty text.
    const std::vector<Case> cases = {
        {"expandable text", platform::REG_EXPAND_SZ, Sz("%HOME%"), RegistryValue()},
        {"binary", platform::REG_BINARY, {1, 2, 3, 4}, RegistryValue()},
        {"big-endian number", platform::REG_DWORD_BIG_ENDIAN, Dword(1), RegistryValue()},
        {"short number", platform::REG_DWORD, {1, 2}, RegistryValue()},
        {"long number", platform::REG_DWORD, {1, 0, 0, 0, 0}, RegistryValue()},
        {"number", platform::REG_DWORD, Dword(0xfffffffe), Number(-2)},
        {"text of no bytes", platform::REG_SZ, {}, Text("")},
        {"text without its zero byte loses its last byte", platform::REG_SZ, {'a', 'b'}, Text("a")},
    };
    for (const Case& c : cases) {
        StoreRaw("Raw", c.type, c.data);
        const RegistryValue read = m_registry.getKeyValue(kProduct, "Raw");
        EXPECT_EQ(read, c.read) << c.what << ": read " << Describe(read);
    }
}

TEST_F(clsRegistryTest, TextsAndNumbersStayApartAcrossARestart) {
    ASSERT_TRUE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, kProduct));
    m_registry.setKeyValue(kProduct, "Wizard", std::string("No"));
    m_registry.setKeyValue(kProduct, "Count", std::string("5"));
    m_registry.setKeyValue(kProduct, "Empty", std::string(""));
    m_registry.setKeyValue(kProduct, "Flag", true);
    Restart();
    // A fresh object finds everything, so the settings live in the store and not in clsRegistry.
    // Being const, it also shows that reading and writing need no change to the object.
    const clsRegistry another;
    EXPECT_EQ(another.getKeyValue(kProduct, "Wizard"), Text("No"));
    // The text "5" was turned into a number when it was written, so it is a number after the
    // restart as well.
    EXPECT_EQ(another.getKeyValue(kProduct, "Count"), Number(5));
    EXPECT_EQ(another.getKeyValue(kProduct, "Empty"), Text(""));
    EXPECT_EQ(another.getKeyValue(kProduct, "Flag"), Number(-1));
    // Names are found whatever their case; a new write may change the type.
    another.setKeyValue("DUNMERE ANALYST", "count", std::string("five"));
    // Written as "count" under an upper-case product name, the text replaced the number 5 stored
    // as "Count"; the three spellings reach one value.
    EXPECT_EQ(another.getKeyValue(kProduct, "COUNT"), Text("five"));
}

TEST_F(clsRegistryTest, CreateKeyMakesTheKeyUnderTheRootGivenAndSaysWhenItCouldNot) {
    EXPECT_TRUE(m_registry.CreateKey(tarnwell::HKEY_CURRENT_USER, kProduct));
    EXPECT_TRUE(m_registry.CreateKey(tarnwell::HKEY_CURRENT_USER, kProduct)) << "already there";
    platform::HKEY key = 0;
    // The store is asked directly because getKeyValue does not look under this root, as the next
    // read shows.
    EXPECT_EQ(
        m_store->RegOpenKeyEx(platform::HKEY_CURRENT_USER, kProductKey, platform::KEY_READ, key),
        platform::ERROR_SUCCESS);
    m_store->RegCloseKey(key);
    m_registry.setKeyValue(kProduct, "Wizard", std::string("Yes"));
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Wizard"), RegistryValue())
        << "settings live under HKEY_LOCAL_MACHINE only";

    EXPECT_TRUE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, kProduct));
    m_registry.setKeyValue(kProduct, "Wizard", std::string("Yes"));
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Wizard"), Text("Yes"));

    EXPECT_FALSE(m_registry.CreateKey(0, kProduct)) << "not a root";
    // Windows numbers its predefined roots upwards from 0x80000000, and this is 0x80000007. It
    // looks like a root by its high bit, so a test of the sign alone would let it through.
    EXPECT_FALSE(m_registry.CreateKey(INT32_MIN + 7, kProduct)) << "not a root";
    // The name holds two backslashes in a row, which leaves an empty key name between them.
    EXPECT_FALSE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, "Bad\\\\Name"));

    // A store that cannot be understood is not replaced by a new key.
    std::ofstream(m_store->StoreFile(), std::ios::trunc) << "damaged\n";
    EXPECT_FALSE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, "Another"));
    EXPECT_EQ(ReadFile(m_store->StoreFile()), "damaged\n");
    // The value was readable before the file was damaged, so the store goes back to the file and
    // does not answer from what it read earlier.
    EXPECT_EQ(m_registry.getKeyValue(kProduct, "Wizard"), RegistryValue());
}

TEST_F(clsRegistryTest, AStoreThatCannotBeWrittenLeavesWritesSilent) {
    ASSERT_TRUE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, kProduct));
    m_registry.setKeyValue(kProduct, "Wizard", std::string("Yes"));
    dunmere::testing::GiveToOrdinaryUser(m_folder);
    // Permission bits do not hold back the superuser, so the denied write can only be shown as an
    // ordinary user, who must own the folder first.
    dunmere::testing::AsOrdinaryUser([&] {
        // The folder can still be listed and entered, so reads work, but no file can be created,
        // renamed or removed in it.
        fs::permissions(m_folder, fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_FALSE(m_registry.setKeyValue(kProduct, "Wizard", std::string("No")));
        EXPECT_FALSE(m_registry.CreateKey(tarnwell::HKEY_LOCAL_MACHINE, "Another"));
        EXPECT_EQ(m_registry.getKeyValue(kProduct, "Wizard"), Text("Yes"));
        EXPECT_TRUE(m_host.boxes.empty());
    });
}

}  // namespace
