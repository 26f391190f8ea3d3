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
    EXPECT_EQ(provider.IconNames().size(), 3u);
}

}  // namespace
