/*
 * Checks that an error keeps its number, source and description when thrown, how it reads as one
 * line of text, and which descriptions go with runtime error numbers.
 */
#include "platform/Error.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorTest, CarriesNumberSourceAndDescriptionThroughAThrow) {
    try {
        throw platform::Error(0x80040009, "Parse", "No element found");
    } catch (const platform::Error& e) {
        EXPECT_EQ(e.Number(), 0x80040009u);
        EXPECT_EQ(e.Source(), "Parse");
        EXPECT_EQ(e.Description(), "No element found");
        EXPECT_STREQ(e.what(), "No element found");
        // Leaves before FAIL, which is reached only when nothing was thrown.
        return;
    }
    FAIL() << "not thrown";
}

TEST(ErrorTest, FormatsForTheCommandLine) {
    struct Case {
        std::uint32_t number;
        const char* source;
        const char* description;
        const char* expected;
    };
    // 53 is printed in decimal, 0x80040009 in hexadecimal with capital digits; an empty source and
    // description still leave the brackets and colon.
    const Case cases[] = {
        {53, "LoadFileToGrid", "File not found", "error 53 (LoadFileToGrid): File not found"},
        {0x80040009, "Parse", "No element found", "error 0x80040009 (Parse): No element found"},
        {0x800401C9, "AppendAttribute", "Attempt to Append Duplicate Attribute",
         "error 0x800401C9 (AppendAttribute): Attempt to Append Duplicate Attribute"},
        {0, "", "", "error 0 (): "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::FormatError(platform::Error(c.number, c.source, c.description)),
                  c.expected);
    }
}

TEST(ErrorTest, RuntimeErrorsUseTheRuntimeDescriptions) {
    // No description is passed here: the text is found from the number, 6 giving Overflow.
    EXPECT_EQ(platform::FormatError(platform::RuntimeError(6, "FileDateType")),
              "error 6 (FileDateType): Overflow");
    EXPECT_EQ(platform::RuntimeError(13, "FromXML").Description(), "Type mismatch");
    EXPECT_EQ(platform::RuntimeError(71, "Drive").Description(), "Disk not ready");
}

}  // namespace
