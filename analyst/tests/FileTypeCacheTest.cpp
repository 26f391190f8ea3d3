// The file-type list kept between runs: used only under its own key, made again when it is
// missing, stale or damaged, and still given when it cannot be written.

#include "analyst/FileTypeCache.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include "analyst/FileTypes.h"

namespace {

// A file that cannot be opened reads as empty bytes, just as an empty file does, so a cache that
// was never written fails the content checks that follow.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The assertion ends only this helper, since it returns void, and the calling test goes on.
// Truncating keeps the tail of a longer earlier case out of the next one.
void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

TEST(FileTypeCacheTest, FirstCallMakesTheListAndKeepsItUnderItsKey) {
    QTemporaryDir dir;
    // The folder "sub" does not exist yet, so the call has to make it before it can keep the list.
    const QString cache = dir.filePath("sub/file-types");
    const QStringList fresh = analyst::FileTypeEntries();
    ASSERT_FALSE(fresh.isEmpty());

    EXPECT_EQ(analyst::CachedFileTypeEntries(cache, "key one"), fresh);
    const QByteArray kept = ReadAll(cache);
    // The layout line comes first, then the key, the entries, and a closing "end" line that tells
    // a whole file from one cut short.
    EXPECT_TRUE(kept.startsWith("dunmere-analyst file types 2\nkey one\n")) << kept.left(80).data();
    EXPECT_TRUE(kept.endsWith("\nend\n"));
}

TEST(FileTypeCacheTest, KeptListIsUsedOnlyWhenWholeAndUnderTheSameKey) {
    QTemporaryDir dir;
    const QString cache = dir.filePath("file-types");
    const QStringList fresh = analyst::FileTypeEntries();
    struct Case {
        const char* what;
        QByteArray file;
        const char* key;
        QStringList expected;
    };
    // Each case gives the file's bytes, the key asked for and the list expected. A whole file
    // without entries counts as good and gives an empty list, not a fresh one.
    const Case cases[] = {
        {"same key: the kept entries",
         "dunmere-analyst file types 2\nk\n*.a     A\n*.b     B\nend\n",
         "k",
         {"*.a     A", "*.b     B"}},
        {"no entries kept", "dunmere-analyst file types 2\nk\nend\n", "k", {}},
        {"another key", "dunmere-analyst file types 2\nk\n*.a     A\nend\n", "k2", fresh},
        {"cut short", "dunmere-analyst file types 2\nk\n*.a     A\n*.b", "k", fresh},
        {"another layout", "dunmere-analyst file types 0\nk\n*.a     A\nend\n", "k", fresh},
        {"empty file", "", "k", fresh},
        {"not text", QByteArray("\0\1\2\n\n\n\n", 7), "k", fresh},
    };
    for (const Case& c : cases) {
        WriteAll(cache, c.file);
        EXPECT_EQ(analyst::CachedFileTypeEntries(cache, c.key), c.expected) << c.what;
        // For "another key" the file held k and was asked for k2, so it must now begin with the
        // layout line and k2.
        if (c.expected == fresh) {
            // Made again, and kept for the next start under the new key.
            EXPECT_TRUE(ReadAll(cache).startsWith(QByteArray("dunmere-analyst file types 2\n") +
                                                  c.key + "\n"))
                << c.what;
        }
    }
}

TEST(FileTypeCacheTest, ListIsGivenWhenTheCacheCannotBeWritten) {
    QTemporaryDir dir;
    WriteAll(dir.filePath("plain-file"), "x");
    // No folder can be made below a plain file, whatever the user's rights, so the write fails on
    // every run.
    const QString cache = dir.filePath("plain-file/file-types");  // its folder is a file
    EXPECT_EQ(analyst::CachedFileTypeEntries(cache, "k"), analyst::FileTypeEntries());
    EXPECT_EQ(ReadAll(dir.filePath("plain-file")), "x");
}

TEST(FileTypeCacheTest, KeyNamesTheDatabaseIndexAndQtVersion) {
    const QString key = analyst::CurrentFileTypeCacheKey();
    EXPECT_TRUE(key.startsWith(QStringLiteral("qt ") + qVersion())) << key.toStdString();
    EXPECT_TRUE(key.contains("/mime")) << key.toStdString();
    // The key fills exactly one line of the kept file; a line break in it would push its rest in
    // among the entries.
    EXPECT_FALSE(key.contains('\n'));
    // A key that changed from call to call would never match the kept one.
    EXPECT_EQ(key, analyst::CurrentFileTypeCacheKey());
}

}  // namespace
