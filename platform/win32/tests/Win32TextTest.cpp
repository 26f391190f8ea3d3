// Text at the edge of the Windows calls: UTF-8 and UTF-16 both ways, and the ANSI code page in
// which text that is not UTF-8 is read.
#include "platform/CodePage.h"

#include "platform/win32/Win32Handles.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Win32Text.h"

namespace {

TEST(Win32TextTest, Utf8AndUtf16GoBothWaysForEveryPlane) {
    const std::string text =
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x93\x81";  // "café 日本 📁"
    const std::wstring wide = platform::win32::Wide(text);
    EXPECT_EQ(wide, L"caf\u00E9 \u65E5\u672C \U0001F4C1");
    EXPECT_EQ(platform::win32::Utf8(wide), text);
    EXPECT_EQ(platform::win32::Wide(""), L"");
    EXPECT_EQ(platform::win32::Utf8(L""), "");
}

TEST(Win32TextTest, TextThatIsNotUtf8IsReadInTheSystemsAnsiCodePage) {
    EXPECT_EQ(platform::AnsiCodePage(), ::GetACP());
    const std::string bytes = "\xE9t\xE9 \xC3\xA9 \x80";  // stray bytes beside a UTF-8 "é"
    std::wstring expected;
    for (const char c : std::string("\xE9t\xE9 ")) {
        wchar_t one = 0;
        ::MultiByteToWideChar(CP_ACP, 0, &c, 1, &one, 1);
        expected.push_back(one);
    }
    expected += L"\u00E9 ";
    if (::GetACP() == 1252) {
        expected += L"\u20AC";  // the euro sign of Windows-1252
        EXPECT_EQ(platform::SystemBytesToText(bytes), platform::win32::Utf8(expected));
    } else {
        EXPECT_TRUE(platform::IsValidUtf8(platform::SystemBytesToText(bytes)));
    }
}

}  // namespace
