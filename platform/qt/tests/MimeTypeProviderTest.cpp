/*
 * Checks type names and icon positions against whatever MIME database the machine has. The wording
 * and icon for text files may differ between databases, so those answers are compared with each
 * other, and exact strings are expected just for the fallbacks and the folder icon. The extension
 * qqqzzz plays the one the database does not know.
 */
#include "platform/qt/MimeTypeProvider.h"

#include <gtest/gtest.h>

namespace {

TEST(MimeTypeProviderTest, NamesComeFromTheExtensionOrReadAsUnknown) {
    platform::MimeTypeProvider provider;
    EXPECT_EQ(provider.TypeName("notes.txt"), provider.TypeName("other.txt"));
    EXPECT_NE(provider.TypeName("notes.txt"), "TXT File");  // the database knows text files
    EXPECT_FALSE(provider.TypeName("notes.txt").empty());
    EXPECT_EQ(provider.TypeName("data.qqqzzz"), "QQQZZZ File");
    EXPECT_EQ(provider.TypeName("Makefile"), "File");  // no extension, no guess from the name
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
    // A provider asked about a.txt alone gives the answers expected from the one that alternates.
    const std::string text = fresh.TypeName("a.txt");
    const int textIcon = fresh.IconIndex("a.txt", false);
    platform::MimeTypeProvider provider;
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(provider.TypeName("b.qqqzzz"), "QQQZZZ File");
        EXPECT_EQ(provider.TypeName("b.txt"), text);
        // Asking for type names adds no icon, so the list is empty in round 0; by round 1 the text
        // and fallback icons are in it.
        EXPECT_EQ(provider.IconNames().size(), static_cast<std::size_t>(round == 0 ? 0 : 2));
        EXPECT_EQ(provider.IconNames().at(provider.IconIndex("b.txt", false)),
                  fresh.IconNames().at(textIcon));
        EXPECT_EQ(provider.IconNames().at(provider.IconIndex("b.qqqzzz", false)),
                  "application-octet-stream");
        EXPECT_EQ(provider.TypeName("Makefile"), "File");
        EXPECT_EQ(provider.TypeName("c.QQQZZZ"), "QQQZZZ File");
    }
}

}  // namespace
