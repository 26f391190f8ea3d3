// Texts shown on a terminal: control characters made visible, so a name cannot move the cursor or
// forge a line, and paths shown as the system writes them.
#include "platform/TerminalText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(TerminalTextTest, ControlCharactersBecomeVisibleEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain caf\xC3\xA9", "plain caf\xC3\xA9"},
        {"a\tb\nc\rd", "a\\tb\\nc\\rd"},
        {"\x1b[2J", "\\e[2J"},
        {std::string("nul\0x", 5), "nul\\x00x"},
        {"\xC2\x9B"
         "31m",
         "\\u009b31m"},
    };
    for (const auto& [text, shown] : cases) {
        EXPECT_EQ(platform::VisibleText(text), shown);
    }
}

TEST(TerminalTextTest, ABackslashIsDoubledUnlessItSeparatesPaths) {
#ifdef _WIN32
    // The separator of every Windows path, which no name holds.
    EXPECT_EQ(platform::VisibleText("C:\\Users\\me\\notes.txt"), "C:\\Users\\me\\notes.txt");
#else
    // A name's own backslash, told apart from an escape.
    EXPECT_EQ(platform::VisibleText("a\\tb"), "a\\\\tb");
#endif
}

}  // namespace
