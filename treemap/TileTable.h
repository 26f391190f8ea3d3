#pragma once
// The layout as text, one line per tile drawn, for scripts and tests:
//   path<TAB>x<TAB>y<TAB>width<TAB>height<TAB>size<TAB>kind
// x, y, width and height are the pixels the tile covers (those whose centres it holds); size is in
// the layout's unit, in bytes; kind is the kind's word ("images", ...) or "folder". The parts of
// folders too small to show are no tiles of their own and have no line. Paths are written with
// backslash, TAB, CR and LF as \\, \t, \r and \n.

#include <ostream>

#include "treemap/Layout.h"

namespace treemap {

// The pixels a tile covers: [x0, x1) x [y0, y1).
struct PixelRect {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
};
PixelRect PixelsOf(const Tile& tile);

// `rootChain`: the entries from the tree's root down to the layout's root (just the root's own
// when the layout starts at the scanned folder).
void WriteTileTable(std::ostream& out, const Tree& tree, const Layout& layout,
                    const std::vector<EntryId>& rootChain);

}  // namespace treemap
