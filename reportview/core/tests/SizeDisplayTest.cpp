// Readable sizes: three significant digits in binary units, and KB cells read back as bytes.
#include <gtest/gtest.h>

#include "platform/Formats.h"
#include "reportview/core/SizeDisplay.h"

namespace {

// The unit is chosen by the rounded result, not by the raw size: 1000 bytes become 0.98 KiB, and
// 1023.9 KiB, which would round to 1,024, becomes 1.00 MiB. Negative sizes are scaled by their
// magnitude.
TEST(SizeDisplayTest, ReadableSizeKeepsThreeSignificantDigits) {
    platform::SetConventions(platform::UsEnglishConventions());
    const struct {
        double bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {512, "512 B"},
        {999, "999 B"},
        {1000, "0.98 KiB"},  // four digits would show: the next unit
        {1024, "1.00 KiB"},
        {1536, "1.50 KiB"},
        {10229, "9.99 KiB"},
        {10234, "9.99 KiB"},
        {10235, "10.0 KiB"},  // 9.9951 would round to four digits: one decimal fewer
        {123.4 * 1024, "123 KiB"},
        {1023.9 * 1024, "1.00 MiB"},
        {5000192, "4.77 MiB"},
        {4.67 * 1024 * 1024 * 1024, "4.67 GiB"},
        {2.5 * 1024.0 * 1024 * 1024 * 1024, "2.50 TiB"},
        {4096.0 * 1024 * 1024 * 1024 * 1024, "4,096 TiB"},  // no larger unit: grouped
        {-1536, "-1.50 KiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quillet::ReadableSize(c.bytes), c.text) << c.bytes;
    }
}

TEST(SizeDisplayTest, ReadableSizeUsesTheLocaleDecimalSeparator) {
    platform::LocaleConventions german = platform::UsEnglishConventions();
    german.thousandsSeparator = ".";
    german.decimalSeparator = ",";
    // The conventions hold for the whole process, so the US ones are put back at the end for the
    // tests that follow.
    platform::SetConventions(german);
    EXPECT_EQ(quillet::ReadableSize(1536), "1,50 KiB");
    EXPECT_EQ(quillet::SizeCellBytes("1.234,50 KB"), 1234.5 * 1024);
    platform::SetConventions(platform::UsEnglishConventions());
}

// A cell known only to the kilobyte never claims bytes: "0 KB" is not "0 B".
TEST(SizeDisplayTest, ReadableCellIsAsPreciseAsTheCell) {
    // Decimals in the cell decide how fine the result may be: "0.49 KB" is 501.76 bytes and shows
    // as 502 B, while "1 KB" stays in KiB. Going up is open to both kinds: 4,883 KB are 4.77 MiB.
    platform::SetConventions(platform::UsEnglishConventions());
    const struct {
        const char* cell;
        const char* text;
    } cases[] = {
        {"0 KB", "0 KiB"},
        {"1 KB", "1 KiB"},
        {"999 KB", "999 KiB"},
        {"4,883 KB", "4.77 MiB"},
        {"0.49 KB", "502 B"},
        {"0.00 KB", "0 B"},
        {"17,643.30 KB", "17.2 MiB"},
        {"1,024.00 KB", "1.00 MiB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quillet::ReadableSizeCell(c.cell), c.text) << c.cell;
    }
    EXPECT_FALSE(quillet::ReadableSizeCell("File Folder").has_value());
}

TEST(SizeDisplayTest, SizeCellBytesReadsOnlyKbTexts) {
    platform::SetConventions(platform::UsEnglishConventions());
    EXPECT_EQ(quillet::SizeCellBytes("4,883 KB"), 4883.0 * 1024);
    EXPECT_EQ(quillet::SizeCellBytes("17,643.30 KB"), 17643.30 * 1024);
    EXPECT_EQ(quillet::SizeCellBytes("0 KB"), 0.0);
    // Both parts are required, a number and the KB unit. Anything else gives no value rather than
    // 0, so a caller can tell an unreadable cell from a size of zero.
    for (const char* cell : {"", " KB", "KB", "12", "12 MB", "abc KB", "File Folder"}) {
        EXPECT_FALSE(quillet::SizeCellBytes(cell).has_value()) << cell;
    }
}

}  // namespace
