// The file-type list: the entry format and the list built from the MIME database.

#include "analyst/FileTypes.h"

#include <gtest/gtest.h>

namespace {

// Padding lines the type names up after nine characters: "*.c" has 3 and gets 6 blanks, "*.txt"
// has 5 and gets 4. "*.torrent" fills all nine by itself, so it gets the single blank that
// separates the parts, and its name starts one place further on.
TEST(FileTypesTest, EntryPadsTheExtensionToColumnEight) {
    struct Case {
        const char* extension;
        const char* typeName;
        const char* entry;
    };
    const Case cases[] = {
        {"c", "C source code", "*.c      C source code"},                // 2 characters, 6 blanks
        {"txt", "plain text document", "*.txt    plain text document"},  // 4 characters, 4 blanks
        {"torrent", "BitTorrent seed file", "*.torrent BitTorrent seed file"},  // 8, one blank
        {"abcdefghij", "Long", "*.abcdefghij Long"},  // longer still, one blank
        {"xyz", "", ""},                              // no type name: no entry
    };
    for (const Case& c : cases) {
        EXPECT_EQ(analyst::FileTypeEntry(c.extension, c.typeName).toStdString(), c.entry)
            << c.extension;
    }
}

TEST(FileTypesTest, ListComesFromTheDatabaseOrderedByExtension) {
    const QStringList entries = analyst::FileTypeEntries();
    // Only a lower bound, since the number of types depends on the MIME database in use.
    ASSERT_GT(entries.size(), 50);
    QString previous;
    for (const QString& entry : entries) {
        ASSERT_TRUE(entry.startsWith("*.")) << entry.toStdString();
        // Takes an entry apart again: "*.txt    plain text document" gives the pattern "*.txt"
        // and, without its first two characters, the extension "txt".
        const QString pattern = entry.section(' ', 0, 0);
        const QString extension = pattern.mid(2);
        // The comparison is strict, so it checks the order and also that no extension comes twice.
        // The first round passes because an empty string sorts before every other.
        EXPECT_LT(previous, extension) << entry.toStdString();
        previous = extension;
        const QString typeName = analyst::GetFileTypeName(extension);
        EXPECT_FALSE(typeName.isEmpty());
        // The list and the single lookup must agree: the entry is built again from its extension
        // and the looked-up name.
        EXPECT_EQ(entry, analyst::FileTypeEntry(extension, typeName));
    }
    EXPECT_TRUE(entries.contains(analyst::FileTypeEntry("txt", analyst::GetFileTypeName("txt"))));
    EXPECT_TRUE(analyst::GetFileTypeName("no-such-extension-here").isEmpty());
}

}  // namespace
