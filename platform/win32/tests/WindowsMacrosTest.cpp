// The headers whose names (from the described system) the Windows headers also define as macros
// mean the same after <windows.h>: their declarations are the platform's, and the macros are back
// for the Windows code after them (WindowsMacrosHidden.h). Without that, Registry.h did not compile
// after <windows.h>, and Host.h's MessageBox silently became MessageBoxA.
#include <windows.h>
#include <wininet.h>

#include <gtest/gtest.h>

#include <string>

#include "common/ProductKey.h"
#include "common/SystemInfoTool.h"
#include "common/clsRegistry.h"
#include "platform/FileReplace.h"
#include "platform/Host.h"
#include "platform/Registry.h"
#include "platform/UrlCache.h"
#include "platform/tests/support/RecordingHost.h"

namespace {

// The Windows macros, read here where they are in force.
const ULONG_PTR kSystemLocalMachine = reinterpret_cast<ULONG_PTR>(HKEY_LOCAL_MACHINE);

}  // namespace

#include "platform/WindowsMacrosHidden.h"

TEST(WindowsMacrosTest, TheHeadersKeepTheirOwnNames) {
    EXPECT_EQ(platform::HKEY_LOCAL_MACHINE, 0x80000002u);
    EXPECT_EQ(platform::REG_DWORD, 4u);
    EXPECT_EQ(platform::ERROR_SUCCESS, 0);
    EXPECT_EQ(tarnwell::HKEY_CURRENT_USER, INT32_MIN + 1);
    EXPECT_EQ(platform::URLHISTORY_CACHE_ENTRY, 0x00200000u);
    // The host hook is called by its own name.
    dunmere::testing::RecordingHost host;
    {
        dunmere::testing::InstalledHost installed(host);
        platform::MessageBox("text", platform::mb::kOkOnly, "caption");
    }
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].text, "text");
}

#include "platform/WindowsMacrosRestored.h"

TEST(WindowsMacrosTest, TheWindowsMacrosAreBackAfterThem) {
    // The system's handle is the number sign-extended (LONG), as the Windows header makes it.
    EXPECT_EQ(kSystemLocalMachine & 0xFFFFFFFFu, 0x80000002u);
    EXPECT_EQ(REG_DWORD, 4);
#ifndef MessageBox
    ADD_FAILURE() << "MessageBox is no macro of the Windows header after the headers";
#endif
}
