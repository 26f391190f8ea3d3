#include "platform/qt/MimeTypeProvider.h"

#include <QtCore/QMimeDatabase>

#include <gtest/gtest.h>

namespace {

TEST(MimeTypeProviderTest, NamesComeFromTheExtensionOrReadAsUnknown) {
    platform::MimeTypeProvider provider;
    EXPECT_EQ(provider.TypeName("notes.txt"), provider.TypeName("other.txt"));
    EXPECT_NE(provider.TypeName("notes.txt"), "TXT File");  // the database knows text files
    EXPECT_FALSE(provider.TypeName("notes.txt").empty());
    EXPECT_EQ(provider.TypeName("data.qqqzzz"), "QQQZZZ File");
    EXPECT_EQ(provider.TypeName("noextension"), "File");  // no extension, no pattern
}

TEST(MimeTypeProviderTest, IconPositionsAreStableAndShared) {
    platform::MimeTypeProvider provider;
    const int folder = provider.IconIndex("", true);
    const int text = provider.IconIndex("a.txt", false);
    const int unknown = provider.IconIndex("a.qqqzzz", false);
    EXPECT_EQ(provider.IconIndex("b.txt", false), text);
    EXPECT_EQ(provider.IconIndex("x", true), folder);
    EXPECT_NE(text, folder);
    EXPECT_EQ(provider.IconNames().at(folder), "folder");
    EXPECT_EQ(provider.IconNames().at(unknown), "application-octet-stream");
    // The folder took position 0, text 1 and the fallback 2; b.txt and the second folder added
    // nothing.
    EXPECT_EQ(provider.IconNames().size(), 3u);
}

TEST(MimeTypeProviderTest, AnswersAlternatingBetweenExtensionsStayTheirOwn) {
    // The answer for the last extension is kept: alternating names and icons of different
    // extensions (and of none) must each be answered for their own file.
    platform::MimeTypeProvider fresh;
    const std::string text = fresh.TypeName("a.txt");
    const int textIcon = fresh.IconIndex("a.txt", false);
    platform::MimeTypeProvider provider;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(provider.TypeName("b.qqqzzz"), "QQQZZZ File");
        EXPECT_EQ(provider.TypeName("b.txt"), text);
        EXPECT_EQ(provider.IconNames().size(), static_cast<std::size_t>(round == 0 ? 0 : 2));
        EXPECT_EQ(provider.IconNames().at(provider.IconIndex("b.txt", false)),
                  fresh.IconNames().at(textIcon));
        EXPECT_EQ(provider.IconNames().at(provider.IconIndex("b.qqqzzz", false)),
                  "application-octet-stream");
        EXPECT_EQ(provider.TypeName("noextension"), "File");
        EXPECT_EQ(provider.TypeName("c.QQQZZZ"), "QQQZZZ File");
    }
}

// The database's comment of the type named `mimeName`.
std::string Comment(const char* mimeName) {
    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForName(QString::fromLatin1(mimeName));
    EXPECT_TRUE(type.isValid()) << mimeName;
    return type.comment().toStdString();
}

// The whole name decides, as the database's glob patterns match it: versioned libraries, man pages,
// double extensions, literal names; a tie of equal patterns goes to the commoner meaning.
TEST(MimeTypeProviderTest, TypesComeFromTheWholeNameAsTheDatabaseMatchesIt) {
    struct Case {
        const char* name;
        std::string expected;
    };
    const Case cases[] = {
        {"libLLVM-15.so.1", Comment("application/x-sharedlib")},
        {"libclang-cpp.so.15", Comment("application/x-sharedlib")},
        {"libz.so", Comment("application/x-sharedlib")},
        {"ls.1", Comment("application/x-troff-man")},
        {"Module.pm", Comment("application/x-perl")},
        {"messages.mo", Comment("application/x-gettext-translation")},
        {"backup.tar.gz", Comment("application/x-compressed-tar")},
        {"notes.gz", Comment("application/gzip")},
        {"Makefile", Comment("text/x-makefile")},
        {"main.c", Comment("text/x-csrc")},
        {"data.qqqzzz", "QQQZZZ File"},
        {"lib.so.qqqzzz", "QQQZZZ File"},
        {"noextension", "File"},
    };
    platform::MimeTypeProvider provider;
    for (int round = 0; round < 2; ++round) {  // each answer also after another name's
        for (const Case& c : cases) {
            EXPECT_EQ(provider.TypeName(c.name), c.expected) << c.name;
        }
    }
    // What the answer depends on, so one scan asks once per key.
    EXPECT_EQ(provider.TypeKey("a.txt"), provider.TypeKey("b.txt"));
    EXPECT_EQ(provider.TypeKey("a.tar.gz"), "tar.gz");
    EXPECT_EQ(provider.TypeKey("a.b.tar.gz"), "tar.gz");
    EXPECT_NE(provider.TypeKey("libz.so.1"), provider.TypeKey("ls.1"));
    EXPECT_NE(provider.TypeKey("libz.so.1"), provider.TypeKey("libm.so.6"));
    EXPECT_EQ(provider.TypeKey("data.qqqzzz"), "qqqzzz");
    // The options panel's list names an extension as the report's Type column does.
    EXPECT_EQ(platform::MimeTypeForFileName("x.pm").comment().toStdString(),
              Comment("application/x-perl"));
}

}  // namespace
