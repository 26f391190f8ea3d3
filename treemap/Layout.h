#pragma once
// The treemap's layout and picture. A folder's rectangle is divided among its children by area in
// proportion to their sizes, squarified (Bruls, Huizing and van Wijk, "Squarified Treemaps",
// 2000): children largest first, each row along the shorter side of what is left, a row growing
// while that brings its worst aspect ratio nearer 1. Each tile is shaded as a cushion (van Wijk and
// van de Wetering, "Cushion Treemaps", 1999): every level adds a parabolic ridge in x and in y to
// the surface its parent's tile had, and one light shades each pixel from the four coefficients.
//
// A child whose tile would be under 2x2 pixels (area under 4) is drawn as part of its folder's
// cushion: since children come largest first, the rest of the folder's rectangle from the first
// such child on is one tile of the folder's surface, "files too small to show". The tiles cover
// the picture exactly, each pixel painted once by the tile that holds its centre: no holes, no
// overdraw.
//
// Everything here works on its own arguments (a Tree shared as const), so the picture's worker
// lays out and paints while the window goes on; the layout keeps folders pending in its own list,
// never on the call stack, so a tree of any depth is laid out.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "treemap/Tree.h"

namespace treemap {

struct Tile {
    enum Flags : std::uint8_t {
        kFolder = 1,      // a folder's tile; its children's tiles cover it when it has any
        kSmallFiles = 2,  // the part of a folder whose remaining children are too small to draw
    };
    double x0 = 0;
    double y0 = 0;
    double x1 = 0;
    double y1 = 0;
    // The cushion's surface z = s[0] x^2 + s[1] x + s[2] y^2 + s[3] y.
    float surface[4] = {0, 0, 0, 0};
    EntryId entry = kNoEntry;      // the small-files part: its folder's entry
    std::uint32_t parent = 0;      // the tile of the folder (the root's is itself)
    std::uint32_t firstChild = 0;  // children's tiles are consecutive
    std::uint32_t childCount = 0;
    std::uint32_t depth = 0;  // 0: the layout's root
    std::uint8_t flags = 0;

    double Width() const { return x1 - x0; }
    double Height() const { return y1 - y0; }
    bool Contains(double x, double y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

struct LayoutRequest {
    EntryId root = 0;  // the folder (or file) that fills the picture
    int width = 0;
    int height = 0;
    Unit unit = Unit::Size;
};

class Layout {
  public:
    Layout() = default;
    LayoutRequest request;
    // Tile 0 is the root's; a folder's children follow it later, consecutively.
    std::vector<Tile> tiles;

    // The deepest tile holding the point that stands for an entry of its own (the small-files part
    // answers with its folder's tile); -1 outside the picture.
    std::int64_t TileAt(double x, double y) const;
    // The entries from the layout's root down to the tile's (the small-files part: its folder).
    std::vector<EntryId> EntriesTo(std::size_t tile) const;
};

// Lays out `tree` from `request.root` in a width x height picture (an empty layout for an empty
// picture).
Layout LayOut(const Tree& tree, const LayoutRequest& request);

// A picture: width x height pixels, three bytes each (red, green, blue), row by row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// The colour of a tile: by default the kind of its file (KindColour), the small-files colour for
// the parts of folders too small to show and for an empty folder.
using TileColours = std::function<Rgb(const Tile&)>;
TileColours KindColours(const Tree& tree);

// Paints the layout's tiles that have no children of their own, each pixel shaded from its tile's
// cushion. `stop`, when given, is polled now and then: true abandons the picture (it is left
// partly painted).
Picture Paint(const Layout& layout, const TileColours& colours,
              const std::function<bool()>& stop = {});

// The bytes each kind of file takes below `root` (files only), in the unit.
std::array<std::uint64_t, kKindCount> KindTotalsBelow(const Tree& tree, EntryId root, Unit unit);

}  // namespace treemap
