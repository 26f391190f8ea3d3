// The settings store's text form: keys with their ancestors and values written readably, every
// name, type and byte surviving the round trip, hand-written files read, anything else refused.
#include "platform/posix/FileRegistryFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Registry.h"
#include "platform/tests/support/RegistryData.h"

namespace {

using namespace platform;
using dunmere::testing::Bytes;
using dunmere::testing::DwordData;
using dunmere::testing::TextData;
using fileregistry::FormatStore;
using fileregistry::ParseStore;
using fileregistry::StoreContents;

// ---- the file's text form ---------------------------------------------------------------------

TEST(FileRegistryFormatTest, WritesKeysWithTheirAncestorsAndValuesReadably) {
    StoreContents contents;
    fileregistry::StoredKey& key =
        contents.Ensure("HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Dunmere Analyst");
    key.values.push_back({"Version", REG_SZ, TextData("0.1.0")});
    key.values.push_back({"Wizard", REG_DWORD, DwordData(42)});
    // The empty name stands for the key's default value and is written as @, with the numeric type
    // in the hex form because binary data has no readable form of its own.
    key.values.push_back({"", REG_BINARY, {0x01, 0xff}});
    // Added only after the last use of `key`, so the test does not depend on that reference
    // surviving another insertion.
    contents.Ensure("HKEY_CURRENT_USER\\Empty");

    const std::string text = FormatStore(contents);
    // SOFTWARE and Tarnwell were never asked for, yet each gets its own section. HKEY_CURRENT_USER
    // comes first although it was added last, so sections do not follow the order of insertion.
    // The number 42 is written as eight hex digits, 0000002a.
    const std::string expected_end =
        "\n[HKEY_CURRENT_USER\\Empty]\n"
        "\n[HKEY_LOCAL_MACHINE\\SOFTWARE]\n"
        "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell]\n"
        "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarnwell\\Dunmere Analyst]\n"
        "\"Version\"=\"0.1.0\"\n"
        "\"Wizard\"=dword:0000002a\n"
        "@=hex(3):01,ff\n";
    // Only the start and the end are compared, so the wording of the comment after the signature
    // can change without breaking the test.
    EXPECT_TRUE(text.starts_with("DUNMERE-REGISTRY 1\n;")) << text;
    EXPECT_TRUE(text.ends_with(expected_end)) << text;
}

TEST(FileRegistryFormatTest, EveryNameTypeAndByteSurvivesTheRoundTrip) {
    struct Case {
        const char* what;
        std::string name;
        DWORD type;
        std::vector<BYTE> data;
        std::string line;  // how the value is written
    };
    // Text is quoted only when its bytes end in a terminator, and a number uses dword only when it
    // has all four bytes. Otherwise the value falls back to hex with its type in hex digits: "ab"
    // without a terminator becomes hex(1):61,62 and a three-byte number hex(4):01,02,03. The
    // control-byte text passes its length 5 because the string would otherwise stop at the
    // embedded zero.
    const std::vector<Case> cases = {
        {"plain text", "Wizard", REG_SZ, TextData("Yes"), "\"Wizard\"=\"Yes\""},
        {"empty text", "Empty", REG_SZ, TextData(""), "\"Empty\"=\"\""},
        {"text without terminator", "Bare", REG_SZ, Bytes("ab"), "\"Bare\"=hex(1):61,62"},
        {"no bytes at all", "None", REG_SZ, {}, "\"None\"=hex(1):"},
        {"escapes", "q\"\\", REG_SZ, TextData("a\"b\\c\nd\re\tf"),
         "\"q\\\"\\\\\"=\"a\\\"b\\\\c\\nd\\re\\tf\""},
        {"zero and control bytes", "c", REG_SZ, TextData(std::string("x\0y\x01\x7f", 5)),
         "\"c\"=\"x\\0y\\x01\\x7f\""},
        {"UTF-8 kept, other high bytes escaped", "Grüße", REG_SZ, TextData("€ \xe9 \xc3"),
         "\"Grüße\"=\"€ \\xe9 \\xc3\""},
        {"number", "n", REG_DWORD, DwordData(0xfffffffe), "\"n\"=dword:fffffffe"},
        {"short number", "s", REG_DWORD, {1, 2, 3}, "\"s\"=hex(4):01,02,03"},
        {"other type", "m", REG_MULTI_SZ, {'a', 0, 0}, "\"m\"=hex(7):61,00,00"},
        {"large type", "t", 0x12345, {}, "\"t\"=hex(12345):"},
        {"default value", "", REG_SZ, TextData("d"), "@=\"d\""},
        {"value named @", "@", REG_SZ, TextData("at"), "\"@\"=\"at\""},
    };
    StoreContents contents;
    // The path holds a closing bracket of its own, so a reader that ended the section at the first
    // one would cut the name short.
    fileregistry::StoredKey& key = contents.Ensure("HKEY_USERS\\Key [with] brackets\\Ünïcode");
    for (const Case& c : cases) {
        key.values.push_back({c.name, c.type, c.data});
    }
    const std::string text = FormatStore(contents);
    // The newlines on both sides make this a whole-line match; a value that is merely part of a
    // longer line does not pass.
    for (const Case& c : cases) {
        EXPECT_NE(text.find("\n" + c.line + "\n"), std::string::npos) << c.what << "\n" << text;
    }
    const std::optional<StoreContents> read = ParseStore(text);
    ASSERT_TRUE(read) << text;
    // Looked up in another ASCII letter case, while the path that comes back must keep the
    // spelling it was stored with.
    const fileregistry::StoredKey* back = read->Find("hkey_users\\KEY [WITH] BRACKETS\\Ünïcode");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->path, "HKEY_USERS\\Key [with] brackets\\Ünïcode");
    ASSERT_EQ(back->values.size(), cases.size());
    // Comparing by index also checks that the values keep their order, not just their content.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(back->values[i].name, cases[i].name) << cases[i].what;
        EXPECT_EQ(back->values[i].type, cases[i].type) << cases[i].what;
        EXPECT_EQ(back->values[i].data, cases[i].data) << cases[i].what;
    }
    // Writing what was read gives identical text, so loading and saving a store does not drift.
    EXPECT_EQ(FormatStore(*read), text);
}

TEST(FileRegistryFormatTest, ReadsWhatPeopleWriteByHand) {
    // The byte order mark is a literal of its own because a hex escape takes every hex digit that
    // follows, and the D of the signature would be swallowed. The text also has CRLF ends, a line
    // of blanks, a lower-case root, a trailing backslash, mixed-case digits and no final newline.
    const std::string text =
        "\xEF\xBB\xBF"
        "DUNMERE-REGISTRY 1\r\n"
        "; a comment\r\n"
        "   \r\n"
        "[hkey_local_machine\\Software\\Deep\\Key\\]\r\n"
        "\"Bin\"=hex:0A,Ff\r\n"
        "\"Num\"=dword:0000FFFF\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Deep\\Key]\r\n"
        "\"More\"=\"x\"";
    const std::optional<StoreContents> contents = ParseStore(text);
    ASSERT_TRUE(contents);
    // Deep has no section here, so reading must create missing ancestors just as writing does.
    EXPECT_TRUE(contents->Exists("HKEY_LOCAL_MACHINE\\SOFTWARE\\DEEP"));
    const fileregistry::StoredKey* key = contents->Find("HKEY_LOCAL_MACHINE\\software\\deep\\key");
    ASSERT_NE(key, nullptr);
    // The root comes back in its standard upper case and without the trailing backslash, while the
    // sub-keys keep the spelling used in the file.
    EXPECT_EQ(key->path, "HKEY_LOCAL_MACHINE\\Software\\Deep\\Key");
    // Both sections name the same key, so their values merge: two from the first and one from the
    // second. A plain hex: without a type number means REG_BINARY.
    ASSERT_EQ(key->values.size(), 3u);
    EXPECT_EQ(key->values[0].type, REG_BINARY);
    EXPECT_EQ(key->values[0].data, (std::vector<BYTE>{0x0a, 0xff}));
    EXPECT_EQ(key->values[1].data, DwordData(0xffff));
    EXPECT_EQ(key->values[2].data, TextData("x"));
    EXPECT_TRUE(ParseStore("")) << "an empty file is an empty store";
}

TEST(FileRegistryFormatTest, RejectsAnyLineItDoesNotUnderstand) {
    // A valid signature and an open key, so that a case built on it can fail only because of what
    // it appends.
    const std::string head = "DUNMERE-REGISTRY 1\n[HKEY_CURRENT_USER\\K]\n";
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"no signature", "[HKEY_CURRENT_USER\\K]\n"},
        {"other version", "DUNMERE-REGISTRY 2\n"},
        {"value outside a key", "DUNMERE-REGISTRY 1\n\"a\"=\"b\"\n"},
        {"unknown root", "DUNMERE-REGISTRY 1\n[HKEY_NOWHERE\\K]\n"},
        {"empty sub-key", "DUNMERE-REGISTRY 1\n[HKEY_CURRENT_USER\\\\K]\n"},
        {"unclosed section", "DUNMERE-REGISTRY 1\n[HKEY_CURRENT_USER\\K\n"},
        {"unknown escape", head + "\"a\"=\"\\q\"\n"},
        {"short hex escape", head + "\"a\"=\"\\x4\"\n"},
        {"unterminated text", head + "\"a\"=\"abc\n"},
        {"text then more", head + "\"a\"=\"abc\" x\n"},
        {"missing equals", head + "\"a\" \"b\"\n"},
        {"seven-digit number", head + "\"a\"=dword:0000002\n"},
        {"non-hex number", head + "\"a\"=dword:0000002g\n"},
        {"odd byte", head + "\"a\"=hex(3):0\n"},
        {"byte list without commas", head + "\"a\"=hex(3):0102\n"},
        {"empty type", head + "\"a\"=hex():01\n"},
        {"unknown form", head + "\"a\"=qword:1\n"},
        {"bare word", head + "garbage\n"},
        {"same name twice", head + "\"Name\"=\"1\"\n\"NAME\"=\"2\"\n"},
        {"same name in a repeated key",
         head + "\"a\"=\"1\"\n[HKEY_CURRENT_USER\\k]\n\"A\"=\"2\"\n"},
    };
    // One bad line makes the whole parse fail; no partly filled store is returned. Names are
    // compared without letter case, so "Name" and "NAME" clash, even when the second stands in a
    // repeated section of the same key.
    for (const auto& [what, text] : cases) {
        EXPECT_FALSE(ParseStore(text)) << what;
    }
    EXPECT_TRUE(ParseStore(head + "\"a\"=\"1\"\n")) << "the valid base of the cases above";
}

}  // namespace
