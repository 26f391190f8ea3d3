// The kinds the MIME database gives names the treemap's table does not know.
#include <gtest/gtest.h>

#include "treemap/qt/MimeKindResolver.h"

namespace {

using treemap::FileKind;

TEST(MimeKindResolverTest, TheDatabaseDecidesNamesBeyondTheTable) {
    treemap::MimeKindResolver resolver;
    const struct {
        const char* name;
        FileKind kind;
    } cases[] = {
        {"Makefile", FileKind::SourceCode},  // a literal name of the database
        {"song.spx", FileKind::Audio},      {"picture.jng", FileKind::Images},
        {"movie.ogm", FileKind::Video},     {"x.unknown-extension", FileKind::Other},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(treemap::KindOfName(c.name), FileKind::Other) << c.name << " is in the table";
        EXPECT_EQ(resolver.KindOf(c.name), c.kind) << c.name;
    }
}

}  // namespace
