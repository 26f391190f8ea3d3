// The squarified layout's own rules on random trees and on the edge cases: every tile inside its
// folder's, none overlapping, the picture covered once, areas in proportion to sizes within a
// pixel, tiles of at least 4x4 pixels near square; and that what is too small to draw is part of
// its folder's cushion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "treemap/Layout.h"
#include "treemap/tests/support/TreeEvents.h"

namespace {

using treemap::EntryId;
using treemap::Layout;
using treemap::LayoutRequest;
using treemap::Tile;
using treemap::Tree;
using treemap::Unit;
using treemap::testing::TreeEvents;

struct Facts {
    std::size_t drawn = 0;       // tiles of entries (not the small-files parts)
    std::size_t smallParts = 0;  // parts of folders too small to show
    double meanAspect = 0;       // of tiles of at least 4x4 pixels
    std::size_t squareish = 0;   // how many such tiles
};

// Checks every rule of a layout and says what it found.
Facts CheckLayout(const Tree& tree, const Layout& layout) {
    Facts facts;
    const LayoutRequest& request = layout.request;
    EXPECT_FALSE(layout.tiles.empty());
    if (layout.tiles.empty()) {
        return facts;
    }
    const double eps = 1e-6;
    double aspects = 0;
    for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
        const Tile& tile = layout.tiles[i];
        EXPECT_LE(tile.x0, tile.x1);
        EXPECT_LE(tile.y0, tile.y1);
        if (tile.flags & Tile::kSmallFiles) {
            ++facts.smallParts;
        } else {
            ++facts.drawn;
        }
        if (i != 0) {
            const Tile& parent = layout.tiles[tile.parent];
            EXPECT_LT(tile.parent, i);
            EXPECT_GE(tile.x0, parent.x0 - eps);
            EXPECT_GE(tile.y0, parent.y0 - eps);
            EXPECT_LE(tile.x1, parent.x1 + eps);
            EXPECT_LE(tile.y1, parent.y1 + eps);
            EXPECT_EQ(tile.depth, parent.depth + 1);
            if ((tile.flags & Tile::kSmallFiles) == 0) {
                // Its share of its folder's rectangle, within a pixel.
                const double share = static_cast<double>(tree.Amount(tile.entry, request.unit)) /
                                     static_cast<double>(tree.Amount(parent.entry, request.unit));
                const double expected = share * parent.Width() * parent.Height();
                EXPECT_NEAR(tile.Width() * tile.Height(), expected, 1.0) << "tile " << i;
                // Drawn tiles are at least 2x2 pixels in area.
                EXPECT_GE(tile.Width() * tile.Height(), 4.0 - eps) << "tile " << i;
            }
        }
        if (tile.childCount != 0) {
            // The children cover their folder's rectangle exactly.
            double area = 0;
            for (std::uint32_t c = 0; c < tile.childCount; ++c) {
                const Tile& child = layout.tiles[tile.firstChild + c];
                EXPECT_EQ(child.parent, i);
                area += child.Width() * child.Height();
            }
            EXPECT_NEAR(area, tile.Width() * tile.Height(), 1e-6 * tile.Width() * tile.Height());
            if (tile.childCount <= 300) {
                for (std::uint32_t a = 0; a < tile.childCount; ++a) {
                    for (std::uint32_t b = a + 1; b < tile.childCount; ++b) {
                        const Tile& p = layout.tiles[tile.firstChild + a];
                        const Tile& q = layout.tiles[tile.firstChild + b];
                        const double w = std::min(p.x1, q.x1) - std::max(p.x0, q.x0);
                        const double h = std::min(p.y1, q.y1) - std::max(p.y0, q.y0);
                        EXPECT_FALSE(w > eps && h > eps) << "tiles overlap in folder " << i;
                    }
                }
            }
        }
        if (tile.Width() >= 4 && tile.Height() >= 4 && (tile.flags & Tile::kSmallFiles) == 0 &&
            i != 0) {
            aspects += std::max(tile.Width() / tile.Height(), tile.Height() / tile.Width());
            ++facts.squareish;
        }
    }
    facts.meanAspect = facts.squareish ? aspects / static_cast<double>(facts.squareish) : 0;
    // The picture's pixels: each painted by exactly one tile without children.
    std::vector<std::uint32_t> owner(static_cast<std::size_t>(request.width) * request.height, 0);
    for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
        const Tile& tile = layout.tiles[i];
        if (tile.childCount != 0) {
            continue;
        }
        const int px0 = static_cast<int>(std::ceil(tile.x0 - 0.5));
        const int px1 = static_cast<int>(std::ceil(tile.x1 - 0.5));
        const int py0 = static_cast<int>(std::ceil(tile.y0 - 0.5));
        const int py1 = static_cast<int>(std::ceil(tile.y1 - 0.5));
        for (int y = std::max(py0, 0); y < std::min(py1, request.height); ++y) {
            for (int x = std::max(px0, 0); x < std::min(px1, request.width); ++x) {
                ++owner[static_cast<std::size_t>(y) * request.width + x];
            }
        }
    }
    const auto wrong =
        std::count_if(owner.begin(), owner.end(), [](std::uint32_t n) { return n != 1; });
    EXPECT_EQ(wrong, 0) << "pixels painted by no tile or by several";
    return facts;
}

Layout Lay(const Tree& tree, int width = 1600, int height = 1000, Unit unit = Unit::Size,
           EntryId root = 0) {
    LayoutRequest request;
    request.root = root;
    request.width = width;
    request.height = height;
    request.unit = unit;
    return treemap::LayOut(tree, request);
}

// A random tree: folders of up to `fanOut` children, sizes spread over many orders of magnitude,
// some of them zero.
std::shared_ptr<const Tree> RandomTree(unsigned seed, int entries, int fanOut) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> magnitude(0, 9);
    std::uniform_int_distribution<int> children(0, fanOut);
    TreeEvents events;
    int made = 0;
    int name = 0;
    const auto files = [&] {
        const int count = children(random);
        for (int f = 0; f < count && made < entries; ++f, ++made) {
            const double bytes = random() % 11 == 0 ? 0 : std::pow(10.0, magnitude(random));
            events.File("f" + std::to_string(f) + ".txt", static_cast<std::uint64_t>(bytes),
                        (static_cast<std::uint64_t>(bytes) / 4096 + 1) * 4096);
        }
    };
    files();
    // Depth first, as the walk tells it: per open folder, the subfolders still to make.
    std::vector<int> pending{fanOut};
    while (!pending.empty()) {
        if (pending.back() == 0 || made >= entries) {
            pending.pop_back();
            if (!pending.empty()) {
                events.Leave();
            }
            continue;
        }
        --pending.back();
        events.Enter("d" + std::to_string(name++));
        files();
        pending.push_back(pending.size() < 8 ? children(random) / 2 : 0);
    }
    return events.End();
}

TEST(LayoutTest, RandomTreesFollowEveryRule) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto tree = RandomTree(seed, 20000, 12);
        ASSERT_TRUE(tree);
        for (const Unit unit : {Unit::Size, Unit::Allocated}) {
            const Layout layout = Lay(*tree, seed % 2 ? 1600 : 800, seed % 2 ? 1000 : 600, unit);
            const Facts facts = CheckLayout(*tree, layout);
            EXPECT_GT(facts.drawn, 10u);
            EXPECT_LE(facts.meanAspect, 2.0);
        }
    }
}

TEST(LayoutTest, AZoomedFolderFillsThePicture) {
    const auto tree = RandomTree(7, 20000, 12);
    ASSERT_TRUE(tree);
    // The largest folder below the root.
    EntryId folder = treemap::kNoEntry;
    for (std::uint32_t i = 0; i < tree->ChildCount(0); ++i) {
        if (tree->IsFolder(tree->FirstChild(0) + i)) {
            folder = tree->FirstChild(0) + i;
            break;
        }
    }
    ASSERT_NE(folder, treemap::kNoEntry);
    const Layout layout = Lay(*tree, 800, 600, Unit::Size, folder);
    EXPECT_EQ(layout.tiles[0].entry, folder);
    EXPECT_EQ(layout.tiles[0].Width(), 800);
    EXPECT_EQ(layout.tiles[0].Height(), 600);
    CheckLayout(*tree, layout);
}

TEST(LayoutTest, OneFileFillsTheFolder) {
    const auto tree = TreeEvents().File("only.bin", 1234).End();
    const Layout layout = Lay(*tree, 300, 200);
    CheckLayout(*tree, layout);
    ASSERT_EQ(layout.tiles.size(), 2u);
    EXPECT_EQ(layout.tiles[1].Width() * layout.tiles[1].Height(), 300 * 200);
    EXPECT_EQ(tree->Name(layout.tiles[1].entry), "only.bin");
}

TEST(LayoutTest, AnEmptyFolderIsOneCushion) {
    const auto tree = TreeEvents().End();
    ASSERT_TRUE(tree);
    const Layout layout = Lay(*tree, 300, 200);
    CheckLayout(*tree, layout);
    EXPECT_EQ(layout.tiles.size(), 1u);
    const treemap::Picture picture = treemap::Paint(layout, treemap::KindColours(*tree));
    // Painted everywhere: the middle of the cushion is lit.
    EXPECT_GT(picture.rgb[(100 * 300 + 150) * 3], 100);
}

TEST(LayoutTest, ZeroByteFilesAreNotDrawnAndLeaveNoHoles) {
    TreeEvents events;
    events.File("big", 1000).File("small", 10);
    for (int i = 0; i < 50; ++i) {
        events.File("empty" + std::to_string(i), 0);
    }
    events.Enter("nothing").File("zero", 0).Leave();
    const auto tree = events.End();
    const Layout layout = Lay(*tree, 200, 100);
    const Facts facts = CheckLayout(*tree, layout);
    EXPECT_EQ(facts.drawn, 3u);  // the folder, "big" and "small"
}

TEST(LayoutTest, AMillionEqualFilesAreSquaresOrTheFoldersCushion) {
    TreeEvents events;
    for (int i = 0; i < 1000000; ++i) {
        events.File(std::to_string(i), 100);
    }
    const auto tree = events.End();
    ASSERT_EQ(tree->EntryCount(), 1000001u);
    // 1.6 pixels each: too small, the folder's cushion; 400x250 gives each 0.1 pixel.
    const Layout small = Lay(*tree, 400, 250);
    const Facts smallFacts = CheckLayout(*tree, small);
    EXPECT_EQ(smallFacts.drawn, 1u);
    EXPECT_EQ(smallFacts.smallParts, 1u);
    // 4000x2500: ten pixels each, all drawn.
    const Layout large = Lay(*tree, 4000, 2500);
    const Facts largeFacts = CheckLayout(*tree, large);
    EXPECT_EQ(largeFacts.drawn, 1000001u);
    EXPECT_EQ(largeFacts.smallParts, 0u);
}

TEST(LayoutTest, OneHugeFileBesideAMillionTinyOnes) {
    TreeEvents events;
    events.File("huge.iso", 1ull << 40);
    for (int i = 0; i < 1000000; ++i) {
        events.File("t" + std::to_string(i), 1);
    }
    const auto tree = events.End();
    const Layout layout = Lay(*tree);
    const Facts facts = CheckLayout(*tree, layout);
    EXPECT_EQ(facts.drawn, 2u);
    EXPECT_EQ(facts.smallParts, 1u);
    EXPECT_EQ(tree->Name(layout.tiles[1].entry), "huge.iso");
}

TEST(LayoutTest, AHundredThousandLevelsAreLaidOutWithoutTheCallStack) {
    TreeEvents events;
    for (int i = 0; i < 100000; ++i) {
        events.File("f", 1).Enter("d");
    }
    events.File("last", 1);
    const auto tree = events.End();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->EntryCount(), 200002u);
    const Layout layout = Lay(*tree, 800, 600);
    CheckLayout(*tree, layout);
    // Down to where a level's file gets under 2x2 pixels.
    EXPECT_GT(layout.tiles.size(), 20u);
    const treemap::Picture picture = treemap::Paint(layout, treemap::KindColours(*tree));
    EXPECT_EQ(picture.rgb.size(), 800u * 600 * 3);
}

TEST(LayoutTest, APointFindsTheDeepestTileAndItsPath) {
    const auto tree = TreeEvents("/r")
                          .File("a.jpg", 600)
                          .Enter("sub")
                          .File("b.mp3", 300)
                          .File("c.c", 100)
                          .Leave()
                          .End();
    const Layout layout = Lay(*tree, 100, 100);
    CheckLayout(*tree, layout);
    for (std::size_t i = 1; i < layout.tiles.size(); ++i) {
        const Tile& tile = layout.tiles[i];
        const std::int64_t found = layout.TileAt((tile.x0 + tile.x1) / 2, (tile.y0 + tile.y1) / 2);
        if (tile.childCount == 0) {
            EXPECT_EQ(found, static_cast<std::int64_t>(i));
        }
    }
    EXPECT_EQ(layout.TileAt(-1, 5), -1);
    EXPECT_EQ(layout.TileAt(5, 100), -1);
    // "b.mp3" is inside "sub".
    std::size_t mp3 = 0;
    for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
        if (tree->Name(layout.tiles[i].entry) == "b.mp3") {
            mp3 = i;
        }
    }
    ASSERT_NE(mp3, 0u);
    EXPECT_EQ(treemap::PathOf(*tree, layout.EntriesTo(mp3)), "/r/sub/b.mp3");
}

TEST(LayoutTest, TheUnitChoosesTheAreas) {
    // Small files that take whole clusters: by Size "big" has 90 %, by Allocated a third.
    const auto tree =
        TreeEvents().File("big", 9000, 12288).File("s1", 500, 12288).File("s2", 500, 12288).End();
    const Layout bySize = Lay(*tree, 300, 100, Unit::Size);
    const Layout byAllocated = Lay(*tree, 300, 100, Unit::Allocated);
    CheckLayout(*tree, bySize);
    CheckLayout(*tree, byAllocated);
    EXPECT_NEAR(bySize.tiles[1].Width() * bySize.tiles[1].Height(), 27000, 1);
    EXPECT_NEAR(byAllocated.tiles[1].Width() * byAllocated.tiles[1].Height(), 10000, 1);
}

TEST(LayoutTest, ACushionIsLitFromTheUpperLeft) {
    const auto tree = TreeEvents().File("a.png", 10).End();
    const Layout layout = Lay(*tree, 200, 200);
    const treemap::Picture picture = treemap::Paint(layout, treemap::KindColours(*tree));
    const auto red = [&](int x, int y) { return picture.rgb[(y * 200 + x) * 3]; };
    // Brighter towards the light, darker on the far edges, brightest off the middle.
    EXPECT_GT(red(60, 60), red(190, 190));
    EXPECT_GT(red(100, 100), red(2, 100));
    EXPECT_GT(red(100, 100), red(198, 100));
    // The image colour shows: orange's red far above its blue.
    const std::size_t middle = (100 * 200 + 100) * 3;
    EXPECT_GT(picture.rgb[middle], picture.rgb[middle + 2] + 100);
}

}  // namespace
