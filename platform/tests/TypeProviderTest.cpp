/*
 * Checks that an unknown file's extension is what follows its last dot, that its type name is
 * built from it, and that the plain provider answers alike.
 */
#include "platform/TypeProvider.h"

#include <gtest/gtest.h>

namespace {

TEST(TypeProviderTest, UnknownTypesReadTheExtensionInCapitals) {
    // Only ASCII letters are raised: "dé" gives "Dé File", with the é unchanged.
    struct {
        const char* name;
        const char* extension;
        const char* type;
    } const cases[] = {
        {"a.xyz", "xyz", "XYZ File"}, {"archive.tar.gz", "gz", "GZ File"},
        {"Makefile", "", "File"},     {".bashrc", "bashrc", "BASHRC File"},
        {"trailing.", "", "File"},    {"mixed.TxT", "TxT", "TXT File"},
        {"é.dé", "dé", "Dé File"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ExtensionOf(c.name), c.extension) << c.name;
        EXPECT_EQ(platform::UnknownTypeName(c.name), c.type) << c.name;
    }
    const auto plain = platform::CreatePlainTypeProvider();
    EXPECT_EQ(plain->TypeName("x.abc"), "ABC File");
    EXPECT_EQ(plain->IconIndex("x.abc", false), 0);
}

}  // namespace
