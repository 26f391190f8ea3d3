// The path rules of both systems (FileSystem.h): POSIX's "/" and Windows's drive roots ("C:\"),
// "\" separators with "/" read as one, and network shares. Both styles are checked on every
// system; the native style is the one the engine builds its paths with.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/FileSystem.h"

namespace {

using platform::PathStyle;

struct PathCase {
    PathStyle style;
    std::string_view path;
    std::string_view name;     // NameOfPath
    std::string_view parent;   // ParentOfPath
    std::string_view trimmed;  // WithoutTrailingSeparators
    bool root;                 // IsRootPath
    std::string_view drive;    // DriveRootOf
};

constexpr PathStyle P = PathStyle::Posix;
constexpr PathStyle W = PathStyle::Windows;

TEST(PathRulesTest, NamesParentsAndRootsOfBothSystems) {
    const PathCase cases[] = {
        {P, "/", "", "", "/", true, "/"},
        {P, "/x", "x", "/", "/x", false, "/"},
        {P, "/x/y/", "y", "/x", "/x/y", false, "/"},
        {P, "/x//", "x", "/", "/x", false, "/"},
        {P, "x/y", "y", "x", "x/y", false, ""},
        {P, "x", "x", "", "x", false, ""},
        {P, "/a\\b", "a\\b", "/", "/a\\b", false, "/"},  // "\" is a character of a name
        {P, "C:/x", "x", "C:", "C:/x", false, ""},       // a relative path on POSIX
        {W, "C:\\", "", "", "C:\\", true, "C:\\"},
        {W, "C:/", "", "", "C:/", true, "C:\\"},
        {W, "C:", "", "", "C:", true, "C:\\"},
        {W, "C:\\x", "x", "C:\\", "C:\\x", false, "C:\\"},
        {W, "C:/x/y", "y", "C:/x", "C:/x/y", false, "C:\\"},
        {W, "c:\\x\\y\\\\", "y", "c:\\x", "c:\\x\\y", false, "c:\\"},
        {W, "C:\\x/y", "y", "C:\\x", "C:\\x/y", false, "C:\\"},
        {W, "\\\\server\\share", "", "", "\\\\server\\share", true, "\\\\server\\share"},
        {W, "\\\\server\\share\\", "", "", "\\\\server\\share", true, "\\\\server\\share"},
        {W, "\\\\server\\share\\x", "x", "\\\\server\\share", "\\\\server\\share\\x", false,
         "\\\\server\\share"},
        {W, "//server/share/x/y", "y", "//server/share/x", "//server/share/x/y", false,
         "\\\\server\\share"},
        {W, "x\\y", "y", "x", "x\\y", false, ""},
        {W, "x", "x", "", "x", false, ""},
    };
    for (const PathCase& c : cases) {
        const char* style = c.style == P ? "posix " : "windows ";
        EXPECT_EQ(platform::NameOfPath(c.path, c.style), c.name) << style << c.path;
        EXPECT_EQ(platform::ParentOfPath(c.path, c.style), c.parent) << style << c.path;
        EXPECT_EQ(platform::WithoutTrailingSeparators(c.path, c.style), c.trimmed)
            << style << c.path;
        EXPECT_EQ(platform::IsRootPath(c.path, c.style), c.root) << style << c.path;
        EXPECT_EQ(platform::DriveRootOf(c.path, c.style), c.drive) << style << c.path;
    }
}

TEST(PathRulesTest, JoinsWithTheSystemsSeparator) {
    struct Join {
        PathStyle style;
        std::string_view folder, name, joined;
    };
    const Join joins[] = {
        {P, "/", "a", "/a"},
        {P, "/x/", "a", "/x/a"},
        {P, "/x", "/a", "/x/a"},
        {P, "", "a", "/a"},
        {W, "C:\\", "a", "C:\\a"},
        {W, "C:", "a", "C:\\a"},
        {W, "C:/x", "a", "C:/x\\a"},
        {W, "C:\\x", "\\a", "C:\\x\\a"},
        {W, "C:\\x\\", "/a", "C:\\x\\a"},
    };
    for (const Join& j : joins) {
        EXPECT_EQ(platform::BuildPath(j.folder, j.name, j.style), j.joined)
            << j.folder << " + " << j.name;
    }
    EXPECT_EQ(platform::PathSeparator(P), '/');
    EXPECT_EQ(platform::PathSeparator(W), '\\');
    EXPECT_TRUE(platform::IsPathSeparator('/', W));
    EXPECT_FALSE(platform::IsPathSeparator('\\', P));
}

// A name from outside (a loaded report) names one entry of a folder only: on Windows neither "\"
// nor a drive's or stream's ":" may be in it.
TEST(PathRulesTest, SingleComponentsOfBothSystems) {
    struct Name {
        std::string_view name;
        bool posix, windows;
    };
    const Name names[] = {
        {"a.txt", true, true},
        {"", false, false},
        {".", false, false},
        {"..", false, false},
        {"a/b", false, false},
        {"a\\b", true, false},
        {"C:", true, false},
        {"a:stream", true, false},
        {std::string_view("a\0b", 3), false, false},
    };
    for (const Name& n : names) {
        EXPECT_EQ(platform::IsSingleComponent(n.name, P), n.posix) << n.name;
        EXPECT_EQ(platform::IsSingleComponent(n.name, W), n.windows) << n.name;
    }
}

}  // namespace
