// dunmere-scan --treemap: the picture as PNG (its size, the largest file's share of the pixels),
// the tiles as tsv, and the command lines it refuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/ScanOptions.h"
#include "cli/tests/support/ScanRunner.h"
#include "treemap/Png.h"

namespace {

using dunmere::cli::ParseOptions;
using dunmere::cli::UsageError;
using dunmere::testing::Quote;
using dunmere::testing::ReadAll;

// Draws a small tree of known sizes with --treemap and checks the result by area: pixels counted
// by colour in the decoded PNG, and tile rectangles read from the tsv. The files add up to
// 1,000,000 bytes, 600,000 in big.iso and 400,000 under docs, so the expected shares are 0.6 and
// 0.4. The fixture tests run the program, whereas the last test calls the option parser alone and
// needs no tree.
class TreemapOptionTest : public dunmere::testing::ScanRunnerTest {
  protected:
    void SetUp() override {
        // This override hides the base's set-up, which therefore has to be called by name, before
        // files are added.
        ScanRunnerTest::SetUp();
        File("big.iso", 600000, 1700000000);
        File("docs/a.txt", 250000, 1700000000);
        File("docs/b.txt", 100000, 1700000000);
        File("docs/deep/c.txt", 50000, 1700000000);
    }
};

TEST_F(TreemapOptionTest, ThePictureHasItsSizeAndTheLargestFileItsShare) {
    // The picture goes beside the scanned folder, not into it, so it cannot become part of a later
    // scan of the tree.
    const std::string png = root + "/../map.png";
    const auto run =
        Run("--quiet --treemap " + Quote(png) + " --treemap-size 400x250 " + Quote(root));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string bytes = ReadAll(png);
    treemap::Picture picture;
    ASSERT_TRUE(
        treemap::DecodePng(std::vector<unsigned char>(bytes.begin(), bytes.end()), picture));
    EXPECT_EQ(picture.width, 400);
    EXPECT_EQ(picture.height, 250);
    // The archive's vermillion: much more red than green, no blue; the documents' yellow has
    // about as much green as red.
    std::size_t archive = 0;
    std::size_t document = 0;
    // Three bytes to a pixel: red, green, blue.
    for (std::size_t i = 0; i < picture.rgb.size(); i += 3) {
        const int r = picture.rgb[i];
        const int g = picture.rgb[i + 1];
        const int b = picture.rgb[i + 2];
        // Ratios are compared instead of exact colours, so lighter and darker pixels of one hue
        // count alike. For example, (200, 80, 0) is archive as 200 > 160; (220, 210, 60) is
        // document as 2,100 > 1,980 and 60 < 105. Pixels that fit neither are left uncounted.
        if (r > 0 && b < 8 && r > 2 * g) {
            ++archive;
        } else if (r > 0 && g * 10 > r * 9 && b < g / 2) {
            ++document;
        }
    }
    const double pixels = 400.0 * 250.0;
    // The tolerance of 0.01 is 1,000 of the 100,000 pixels, which leaves room for edges and
    // rounding.
    EXPECT_NEAR(static_cast<double>(archive) / pixels, 0.6, 0.01);
    EXPECT_NEAR(static_cast<double>(document) / pixels, 0.4, 0.01);
}

TEST_F(TreemapOptionTest, TheTsvHasALinePerTileDrawn) {
    const std::string tsv = root + "/../map.tsv";
    const auto run =
        Run("--quiet --treemap " + Quote(tsv) + " --treemap-size 400x250 " + Quote(root));
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = Lines(ReadAll(tsv));
    // Four files and three folders (the root, docs and docs/deep) make seven lines. ASSERT stops
    // the test here, as the lines are indexed below.
    ASSERT_EQ(lines.size(), 7u);
    // The cells are path, left, top, width, height, bytes and kind; the root's tile covers the
    // whole picture.
    EXPECT_EQ(lines[0], root + "\t0\t0\t400\t250\t1000000\tfolder");
    // The largest file first, its share of the picture within a row or column of pixels.
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab = lines[1].find('\t'); tab != std::string::npos;
         start = tab + 1, tab = lines[1].find('\t', start)) {
        cells.push_back(lines[1].substr(start, tab - start));
    }
    // The last cell has no tab after it, so the loop leaves it to be added here.
    cells.push_back(lines[1].substr(start));
    ASSERT_EQ(cells.size(), 7u);
    EXPECT_EQ(cells[0], root + "/big.iso");
    EXPECT_EQ(cells[5], "600000");
    EXPECT_EQ(cells[6], "archives");
    const int area = std::stoi(cells[3]) * std::stoi(cells[4]);
    // 60% of 400 x 250 pixels is 60,000; the 400 allowed either way is one full row.
    EXPECT_NEAR(area, 60000, 400);
    EXPECT_EQ(lines[2].substr(0, lines[2].find('\t')), root + "/docs");
    // The tab after the name makes sure that the path ends there.
    EXPECT_NE(ReadAll(tsv).find(root + "/docs/deep/c.txt\t"), std::string::npos);
}

// The command line itself is accepted, and the failure comes when the report is used: status 1, a
// reason on the error stream and no picture data at the path.
TEST_F(TreemapOptionTest, ALoadedReportHasNoTreeToDraw) {
    const std::string report = root + "/../report.xml";
    ASSERT_EQ(Run("--quiet --save " + Quote(report) + " " + Quote(root)).status, 0);
    const std::string png = root + "/../loaded.png";
    const auto run = Run("--quiet --treemap " + Quote(png) + " --load " + Quote(report));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("there is no tree to draw"), std::string::npos) << run.err;
    EXPECT_EQ(ReadAll(png), "");
}

TEST(TreemapOptions, CommandLinesItRefuses) {
    const std::string folder = std::filesystem::temp_directory_path().string();
    // Messages are searched for anywhere in the error text, so a case can name just the part that
    // matters. ".png" is refused because no file name stands before the extension, and "100"
    // because it lacks the second number.
    const struct {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"--treemap", "map.gif", folder}, "--treemap writes a FILE.png or a FILE.tsv"},
        {{"--treemap", ".png", folder}, "--treemap writes a FILE.png or a FILE.tsv"},
        {{"--treemap-size", "10x10", folder}, "--treemap-size goes with --treemap"},
        {{"--treemap", "m.png", "--treemap-size", "0x10", folder}, "each from 1 to 16384"},
        {{"--treemap", "m.png", "--treemap-size", "100", folder}, "WIDTHxHEIGHT"},
        {{"--treemap", "m.png", "--treemap-size", "100x20000", folder}, "each from 1 to 16384"},
        {{"--treemap", "m.png", "--duplicates", folder}, "cannot go with --treemap"},
    };
    for (const auto& c : cases) {
        try {
            ParseOptions(c.arguments);
            ADD_FAILURE() << "accepted: " << c.arguments[1];
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
    }
    // The extension is recognised in capitals too and selects the table instead of the picture.
    // The first number of the size is the width.
    const auto options =
        ParseOptions({"--treemap", "Map.TSV", "--treemap-size", "640x480", folder});
    EXPECT_TRUE(options.treemapTable);
    EXPECT_EQ(options.treemapWidth, 640);
    EXPECT_EQ(options.treemapHeight, 480);
    // Without --treemap-size the width falls back to 1,600.
    EXPECT_EQ(ParseOptions({"--treemap", "m.png", folder}).treemapWidth, 1600);
}

}  // namespace
