// The picture as a PNG file and the layout as tsv.
#include <gtest/gtest.h>

#include <sstream>

#include "treemap/Png.h"
#include "treemap/TileTable.h"
#include "treemap/tests/support/TreeEvents.h"

namespace {

using treemap::testing::TreeEvents;

TEST(PngTest, APictureReadsBackAsWritten) {
    treemap::Picture picture;
    picture.width = 37;
    picture.height = 11;
    // Three bytes per pixel, 1221 in all. The cast keeps the low eight bits: i = 40 gives 280 + 8
    // = 288, stored as 32. Neighbouring bytes differ, so a shifted row or swapped channel would
    // show.
    for (int i = 0; i < 37 * 11 * 3; ++i) {
        picture.rgb.push_back(static_cast<std::uint8_t>(i * 7 + i / 5));
    }
    const std::vector<unsigned char> bytes = treemap::EncodePng(picture);
    // Stops the test before bytes[1] is read from a vector too short to hold it.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 'P');
    treemap::Picture back;
    ASSERT_TRUE(treemap::DecodePng(bytes, back));
    EXPECT_EQ(back.width, 37);
    EXPECT_EQ(back.height, 11);
    EXPECT_EQ(back.rgb, picture.rgb);
    std::vector<unsigned char> broken = bytes;
    broken.resize(bytes.size() / 2);
    EXPECT_FALSE(treemap::DecodePng(broken, back));
}

TEST(PngTest, TheTileTableHasALinePerTileDrawn) {
    const auto tree = TreeEvents("/r")
                          .File("a\tb.jpg", 600)
                          .Enter("sub")
                          .File("b.mp3", 300)
                          .File("tiny", 0)
                          .Leave()
                          .End();
    treemap::LayoutRequest request;
    request.width = 100;
    request.height = 100;
    const treemap::Layout layout = treemap::LayOut(*tree, request);
    std::ostringstream out;
    treemap::WriteTileTable(out, *tree, layout, {0});
    // The root's 900 fill a width of 100, so 600 takes 66.7, drawn as 67, and "sub" gets the 33
    // left. The file of size 0 has no line, and the tab in a name is written as a backslash and
    // "t", which keeps the columns apart.
    EXPECT_EQ(out.str(),
              "/r\t0\t0\t100\t100\t900\tfolder\n"
              "/r/a\\tb.jpg\t0\t0\t67\t100\t600\timages\n"
              "/r/sub\t67\t0\t33\t100\t300\tfolder\n"
              "/r/sub/b.mp3\t67\t0\t33\t100\t300\taudio\n");
}

}  // namespace
