// The figures of "what deleting would free" as people read them: exact bytes, readable units, the
// word that says which way a bound goes and the reasons after it.
#include "reportview/core/FreedSpaceText.h"

#include <gtest/gtest.h>

#include "platform/Formats.h"

namespace {

TEST(FreedSpaceTextTest, BytesAreGroupedWithTheirReadableSize) {
    // The expected texts use a comma between thousands and a point for decimals, so the
    // conventions are set before anything is formatted.
    platform::SetConventions(platform::UsEnglishConventions());
    EXPECT_EQ(quillet::BytesWithUnits(0), "0 bytes (0 B)");
    EXPECT_EQ(quillet::BytesWithUnits(1), "1 byte (1 B)");
    // Units step by 1024: 1,234,567 / 1,048,576 is about 1.177, shown with two decimals as 1.18
    // MiB, while plain bytes above carry no decimals.
    EXPECT_EQ(quillet::BytesWithUnits(1234567), "1,234,567 bytes (1.18 MiB)");
}

TEST(FreedSpaceTextTest, OnlyFreedIfDeletedCarriesItsBoundAndTheReasons) {
    platform::SetConventions(platform::UsEnglishConventions());
    struct Case {
        const char* what;
        platform::FreedSpace space;
        const char* value;
        const char* note;
    };
    // The other cases are copied from this one and keep its size and sizeOnDisk, which lets the
    // loop check the first two lines against fixed texts.
    platform::FreedSpace exact;
    exact.size = 5000;
    exact.sizeOnDisk = 8192;
    exact.freed = 8192;
    platform::FreedSpace shared = exact;
    shared.freed = 4096;
    shared.sharedBytes = 4096;
    platform::FreedSpace unknown = exact;
    unknown.filesWithoutExtentMap = 1;
    unknown.noExtentMap = true;
    // Uncounted shared blocks make the figure a lower bound, while compressed and hard-linked
    // files can make it too high, so with both the word becomes "about". The counts 2 and 1 cover
    // the plural and singular wording.
    platform::FreedSpace both = shared;
    both.compressedFiles = 2;
    both.linkedOutside = 1;
    const Case cases[] = {
        {"exact", exact, "8,192 bytes (8.00 KiB)", ""},
        {"shared", shared, "at least 4,096 bytes (4.00 KiB)",
         "(blocks it shares with other files (copies, snapshots) are not counted)"},
        {"no extent map", unknown, "at most 8,192 bytes (8.00 KiB)",
         "(the file system does not tell which blocks are shared)"},
        {"both ways", both, "about 4,096 bytes (4.00 KiB)",
         "(blocks it shares with other files (copies, snapshots) are not counted; 2 compressed "
         "files count at their uncompressed size; 1 file has hard links outside it and would not "
         "be freed)"},
    };
    for (const Case& test : cases) {
        const auto lines = quillet::FreedSpaceLines(test.space);
        // Stops the test here on a wrong count, since the checks below index up to lines[2].
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0].label, "Size");
        EXPECT_EQ(lines[0].value, "5,000 bytes (4.88 KiB)") << test.what;
        EXPECT_EQ(lines[1].label, "Size on disk");
        EXPECT_EQ(lines[1].value, "8,192 bytes (8.00 KiB)") << test.what;
        EXPECT_TRUE(lines[1].note.empty());
        EXPECT_EQ(lines[2].label, "Freed if deleted");
        EXPECT_EQ(lines[2].bytes, test.space.freed) << test.what;
        EXPECT_EQ(lines[2].value, test.value) << test.what;
        EXPECT_EQ(lines[2].note, test.note) << test.what;
    }
}

}  // namespace
