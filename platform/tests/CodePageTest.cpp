#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::IsValidUtf8;
using platform::SystemBytesToText;

TEST(CodePageTest, ValidUtf8IsKeptAsItStands) {
    const std::string cases[] = {
        "",
        "plain ASCII text, long enough to take the eight-byte path",
        "caf\xC3\xA9",           // U+00E9
        "\xE2\x82\xAC 5",        // U+20AC
        "\xF0\x9F\x98\x80",      // U+1F600
        "\xF4\x8F\xBF\xBF",      // U+10FFFF, the last scalar value
        std::string("a\0b", 3),  // NUL is a valid character
    };
    for (const std::string& text : cases) {
        EXPECT_TRUE(IsValidUtf8(text)) << text;
        EXPECT_EQ(SystemBytesToText(text), text) << text;
    }
}

TEST(CodePageTest, EveryInvalidByteIsReadAsWindows1252) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const Case cases[] = {
        {"caf\xE9", "caf\xC3\xA9"},                            // é alone
        {"\x80", "\xE2\x82\xAC"},                              // euro sign
        {"\x93quoted\x94", "\xE2\x80\x9Cquoted\xE2\x80\x9D"},  // curly quotes
        {"\x81", "\xC2\x81"},                                  // unassigned: the C1 control
        {"\xA0\xFF", "\xC2\xA0\xC3\xBF"},
        {"\xC0\xAF", "\xC3\x80\xC2\xAF"},                                  // overlong "/"
        {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},                  // a surrogate
        {"\xF4\x90\x80\x80", "\xC3\xB4\xC2\x90\xE2\x82\xAC\xE2\x82\xAC"},  // above U+10FFFF
        {"\xE2\x82", "\xC3\xA2\xE2\x80\x9A"},                              // a sequence cut short
        {"ok \xC3\xA9 and \xE9", "ok \xC3\xA9 and \xC3\xA9"},  // valid and invalid mixed
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(IsValidUtf8(c.bytes)) << c.bytes;
        const std::string text = SystemBytesToText(c.bytes);
        EXPECT_EQ(text, c.text) << c.bytes;
        EXPECT_TRUE(IsValidUtf8(text));
    }
}

TEST(CodePageTest, AppendUtf8WritesEachLength) {
    std::string out;
    platform::AppendUtf8(out, 0x41);
    platform::AppendUtf8(out, 0xE9);
    platform::AppendUtf8(out, 0x20AC);
    platform::AppendUtf8(out, 0x1F600);
    EXPECT_EQ(out, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
}

}  // namespace

namespace {

TEST(CodePageStepsTest, ValidityFoundInStepsIsTheSameAnswerAtEveryBoundary) {
    const std::size_t step = 1 << 20;
    // A character of 2, 3 or 4 bytes placed across the first piece's end at every offset, and
    // the same broken.
    for (const std::string character : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        for (std::size_t back = 0; back <= character.size(); ++back) {
            std::string text(step - back, 'a');
            text += character;
            text += std::string(100, 'b');
            EXPECT_TRUE(platform::IsValidUtf8InSteps(text)) << back;
            EXPECT_EQ(platform::IsValidUtf8InSteps(text), platform::IsValidUtf8(text));
            std::string broken = text;
            broken[step - back + character.size() - 1] = 'x';  // last byte no continuation
            EXPECT_FALSE(platform::IsValidUtf8InSteps(broken)) << back;
            std::string stray(step, 'a');
            stray += std::string(5, '\x80');  // continuation bytes without a lead
            EXPECT_FALSE(platform::IsValidUtf8InSteps(stray));
        }
    }
    EXPECT_TRUE(platform::IsValidUtf8InSteps(""));
}

}  // namespace

#ifndef _WIN32
TEST(CodePageTest, TheAnsiCodePageHereIsWindows1252) {
    EXPECT_EQ(platform::AnsiCodePage(), 1252u);
    // A run of stray bytes reads byte by byte, as each alone would.
    EXPECT_EQ(platform::SystemBytesToText("\x80\x81\xE9"), "\xE2\x82\xAC\xC2\x81\xC3\xA9");
}
#endif
