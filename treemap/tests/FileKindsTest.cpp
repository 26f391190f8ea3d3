// The kinds of file by name, their colours and legend texts.
#include <gtest/gtest.h>

#include <set>

#include "treemap/FileKinds.h"

namespace {

using treemap::FileKind;

// Upper case makes no difference, and a compression suffix is looked through where a known kind
// lies under it: "notes.pdf.gz" is a document, while "backup.tar.gz" stays an archive. Digits
// after ".so" keep a library a program, but "libfoo.so.conf" is not one.
TEST(FileKindsTest, TheTableKnowsTheCommonExtensions) {
    const struct {
        const char* name;
        FileKind kind;
    } cases[] = {
        {"photo.JPG", FileKind::Images},
        {"icon.svg", FileKind::Images},
        {"song.flac", FileKind::Audio},
        {"clip.mkv", FileKind::Video},
        {"backup.tar.gz", FileKind::Archives},
        {"pkg.deb", FileKind::Archives},
        {"x.zst", FileKind::Archives},
        {"report.pdf", FileKind::Documents},
        {"notes.pdf.gz", FileKind::Documents},
        {"README.md", FileKind::Documents},
        {"main.cpp", FileKind::SourceCode},
        {"setup.py", FileKind::SourceCode},
        {"libz.so.1.2.13", FileKind::Programs},
        {"libc.so", FileKind::Programs},
        {"mod.ko.zst", FileKind::Programs},
        {"app.exe", FileKind::Programs},
        {"README", FileKind::Other},
        {".bashrc", FileKind::Other},
        {"data.xyz", FileKind::Other},
        {"libfoo.so.conf", FileKind::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(treemap::KindOfName(c.name), c.kind) << c.name;
    }
}

// Versions of a library share one key, whatever their numbers. A name without a dot, or with only
// a leading one, has the empty key.
TEST(FileKindsTest, NamesWithTheSameKeyHaveTheSameKind) {
    EXPECT_EQ(treemap::KindKey("libz.so.1.2"), "so.*");
    EXPECT_EQ(treemap::KindKey("a.TAR.gz"), "tar.gz");
    EXPECT_EQ(treemap::KindKey("x.JPG"), "jpg");
    EXPECT_EQ(treemap::KindKey("README"), "");
    EXPECT_EQ(treemap::KindKey(".bashrc"), "");
}

TEST(FileKindsTest, EachKindHasItsOwnColourAndText) {
    // Sets drop duplicates, so two kinds sharing a colour or text would leave fewer elements than
    // kinds.
    std::set<std::tuple<int, int, int>> colours;
    std::set<std::string> texts;
    // The cast relies on the kinds being numbered from 0 without gaps.
    for (std::size_t i = 0; i < treemap::kKindCount; ++i) {
        const auto kind = static_cast<FileKind>(i);
        const treemap::Rgb c = treemap::KindColour(kind);
        colours.insert({c.r, c.g, c.b});
        texts.insert(treemap::KindText(kind));
    }
    // Goes into the same set, hence the one extra colour expected below.
    const treemap::Rgb small = treemap::SmallFilesColour();
    colours.insert({small.r, small.g, small.b});
    EXPECT_EQ(colours.size(), treemap::kKindCount + 1);
    EXPECT_EQ(texts.size(), treemap::kKindCount);
    EXPECT_STREQ(treemap::KindText(FileKind::Programs), "Programs and libraries");
    // The inner parentheses keep the macro from splitting its argument at the commas.
    EXPECT_EQ(treemap::KindColour(FileKind::Images), (treemap::Rgb{0xE6, 0x9F, 0x00}));
}

}  // namespace
