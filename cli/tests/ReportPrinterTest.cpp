// The cells of dunmere-scan's output: escaped for tsv, made visible for people, every byte at
// every place of a cell.
#include <gtest/gtest.h>

#include <string>

#include "cli/ReportPrinter.h"
#include "platform/FileSystem.h"

namespace {

TEST(ReportPrinterTest, CellsAreEscapedForTsvAndMadeVisibleForPeople) {
    struct Case {
        std::string text;
        std::string tsv;
        std::string visible;
    };
    const Case cases[] = {
        {"plain name.txt", "plain name.txt", "plain name.txt"},
        {"a\tb", "a\\tb", "a\\tb"},
        {"a\nb\r", "a\\nb\\r", "a\\nb\\r"},
        // People see a backslash doubled, except on Windows, where it separates every path.
        {"back\\slash", "back\\\\slash",
         platform::PathSeparator() == '\\' ? "back\\slash" : "back\\\\slash"},
        {"\x1b[2J", "\x1b[2J", "\\e[2J"},
        {std::string("nul\0x", 5), std::string("nul\0x", 5), "nul\\x00x"},
        {"\x7f\x01", "\x7f\x01", "\\x7f\\x01"},
        {"\xC2\x9B", "\xC2\x9B", "\\u009b"},
        {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dunmere::cli::TsvCell(c.text), c.tsv) << c.text;
        EXPECT_EQ(dunmere::cli::VisibleText(c.text), c.visible) << c.text;
    }
}

TEST(ReportPrinterTest, EveryByteAtEveryPlaceOfACellIsEscapedAsItShouldBe) {
    // Cells are checked for escapes several bytes at a time: each byte value at each place of
    // cells of 1 to 40 bytes, among plain letters, against the rule spelled out byte by byte.
    auto expected = [](std::string_view text) {
        std::string cell;
        for (const char c : text) {
            switch (c) {
                case '\\':
                    cell += "\\\\";
                    break;
                case '\t':
                    cell += "\\t";
                    break;
                case '\r':
                    cell += "\\r";
                    break;
                case '\n':
                    cell += "\\n";
                    break;
                default:
                    cell.push_back(c);
            }
        }
        return cell;
    };
    for (std::size_t size = 1; size <= 40; ++size) {
        for (int byte = 0; byte < 256; ++byte) {
            for (std::size_t at = 0; at < size; ++at) {
                std::string text(size, 'a');
                text[at] = static_cast<char>(byte);
                ASSERT_EQ(dunmere::cli::TsvCell(text), expected(text))
                    << "size " << size << ", byte " << byte << " at " << at;
            }
        }
    }
    // Two escapes, the second in the last bytes.
    EXPECT_EQ(dunmere::cli::TsvCell("0123456789\tabcdef\\"), "0123456789\\tabcdef\\\\");
    EXPECT_EQ(dunmere::cli::TsvCell(""), "");
}

}  // namespace
