/*
 * Divides a rectangle among the entries of a tree by the squarified treemap method and paints the
 * result as shaded cushions. LayOut starts a list with the root's tile and walks it while
 * Squarifier appends the children of the folder tiles it reaches, as one unbroken block per
 * folder. Parents therefore stand before their children, and tiles refer to each other by index.
 * Tiles also carry the surface of their cushion, inherited from the parent, which Paint turns into
 * light and shade. TileAt and EntriesTo lead from a point in the picture back to the tree.
 */
#include "treemap/Layout.h"

#include <algorithm>
#include <cmath>

namespace treemap {

namespace {

constexpr double kMinArea = 4.0;       // under 2x2 pixels: part of the folder's cushion
constexpr double kRidgeHeight = 0.35;  // the root's ridge; each level down a fraction of it
constexpr double kRidgeFactor = 0.85;

// Adds the parabola 4 * height * (x - x0) * (x1 - x) / w, and its like in y. The surface holds the
// factors of x², x, y² and y in that order; the constant is dropped because shading needs just the
// slope. That slope runs from 4 * height at one edge through 0 in the middle to -4 * height at the
// other, whatever the tile's size.
void AddRidge(float surface[4], const Tile& tile, double height) {
    const double w = tile.Width();
    const double h = tile.Height();
    // A side of no length would divide by zero, so that direction keeps the parent's surface.
    if (w > 0) {
        surface[0] = static_cast<float>(surface[0] - 4 * height / w);
        surface[1] = static_cast<float>(surface[1] + 4 * height * (tile.x1 + tile.x0) / w);
    }
    if (h > 0) {
        surface[2] = static_cast<float>(surface[2] - 4 * height / h);
        surface[3] = static_cast<float>(surface[3] + 4 * height * (tile.y1 + tile.y0) / h);
    }
}

// Squarifies the children of one folder's tile into `out`.
class Squarifier {
  public:
    // Keeps a reference, so the tree must outlive this object. One object serves many folders and
    // reuses its list of children.
    Squarifier(const Tree& tree, Unit unit) : m_tree(tree), m_unit(unit) {}

    void Run(std::vector<Tile>& tiles, std::uint32_t folderTile) {
        // A copy, not a reference: the push_backs below may move the vector's storage.
        const Tile folder = tiles[folderTile];
        const EntryId first = m_tree.FirstChild(folder.entry);
        const std::uint32_t count = m_tree.ChildCount(folder.entry);
        m_children.clear();
        for (std::uint32_t i = 0; i < count; ++i) {
            m_children.push_back(first + i);
        }
        // Rows are built on the assumption that children come largest first. The tree's own order
        // is taken as it stands for other units; allocated sizes need a sort of their own, and a
        // stable one keeps the tree's order among equals.
        if (m_unit == Unit::Allocated) {
            std::stable_sort(m_children.begin(), m_children.end(), [&](EntryId a, EntryId b) {
                return m_tree.Allocated(a) > m_tree.Allocated(b);
            });
        }
        double total = 0;
        for (EntryId child : m_children) {
            total += static_cast<double>(m_tree.Amount(child, m_unit));
        }
        const std::uint32_t firstTile = static_cast<std::uint32_t>(tiles.size());
        double x0 = folder.x0;
        double y0 = folder.y0;
        const double x1 = folder.x1;
        const double y1 = folder.y1;
        // Pixels of area per unit of amount. A total of 0 gives scale 0, so no child reaches
        // kMinArea and no row is begun.
        const double scale = total > 0 ? (x1 - x0) * (y1 - y0) / total : 0;
        std::size_t next = 0;
        double left = total;  // what the rest of the rectangle holds
        // x0 and y0 move as rows are cut off; x1 and y1 stay. With the largest first, the first
        // child below kMinArea means the ones after it are below it too.
        while (next < m_children.size() && Area(next, scale) >= kMinArea) {
            const double w = x1 - x0;
            const double h = y1 - y0;
            const double side = std::min(w, h);
            // The row: as many children as keep its worst aspect ratio falling.
            std::size_t end = next + 1;
            double rowArea = Area(next, scale);
            double worst = Worst(rowArea, Area(next, scale), Area(next, scale), side);
            // Example: 600 x 400 with areas 60000, 60000, 40000 and smaller ones, so side is 400.
            // One child alone has ratio 2.67, two have 1.5, and a third would make it 4.0. The row
            // closes with two and is 120000 / 400 = 300 wide; the next row lies across the 300 x
            // 400 that remains.
            while (end < m_children.size() && Area(end, scale) >= kMinArea) {
                const double a = Area(end, scale);
                const double candidate = Worst(rowArea + a, Area(next, scale), a, side);
                if (candidate > worst) {
                    break;
                }
                worst = candidate;
                rowArea += a;
                ++end;
            }
            double rowAmount = 0;
            for (std::size_t i = next; i < end; ++i) {
                rowAmount += Amount(i);
            }
            left -= rowAmount;
            // Also the last row when what follows has amount 0: nothing would be left to fill the
            // remaining strip.
            const bool last = end == m_children.size() || left <= 0;
            // The row's thickness; the last row reaches the far side exactly.
            const bool alongX = w >= h;  // the row stands along the shorter side (the height)
            const double room = alongX ? w : h;
            double thickness = std::min(room, rowArea / side);
            if (last) {
                thickness = room;
            }
            double at = alongX ? y0 : x0;
            const double rowEnd = alongX ? y1 : x1;
            for (std::size_t i = next; i < end; ++i) {
                Tile tile;
                // Children share the side by amount. The final one runs to the row's end, so
                // rounding leaves no gap there; the floor of 1.0 keeps the division defined.
                const double length =
                    i + 1 == end ? rowEnd - at : side * Amount(i) / std::max(rowAmount, 1.0);
                if (alongX) {
                    tile.x0 = x0;
                    tile.x1 = last ? x1 : x0 + thickness;
                    tile.y0 = at;
                    tile.y1 = i + 1 == end ? rowEnd : std::min(rowEnd, at + length);
                    at = tile.y1;
                } else {
                    tile.y0 = y0;
                    tile.y1 = last ? y1 : y0 + thickness;
                    tile.x0 = at;
                    tile.x1 = i + 1 == end ? rowEnd : std::min(rowEnd, at + length);
                    at = tile.x1;
                }
                Emit(tiles, folderTile, folder, m_children[i], tile);
            }
            if (alongX) {
                x0 = last ? x1 : x0 + thickness;
            } else {
                y0 = last ? y1 : y0 + thickness;
            }
            next = end;
            if (last) {
                // The last row has used up the rectangle, which also keeps the tile for small
                // files below from being made.
                break;
            }
        }
        if (next < m_children.size() && x0 < x1 && y0 < y1) {
            // The rest is too small to draw child by child: the folder's own cushion.
            Tile tile;
            tile.x0 = x0;
            tile.y0 = y0;
            tile.x1 = x1;
            tile.y1 = y1;
            tile.entry = folder.entry;
            tile.parent = folderTile;
            tile.depth = folder.depth + 1;
            tile.flags = Tile::kSmallFiles;
            std::copy(folder.surface, folder.surface + 4, tile.surface);
            tiles.push_back(tile);
        }
        // Taken after the final push_back, so the reference is valid. A folder that got no tiles
        // keeps childCount 0 and is painted as one piece.
        Tile& updated = tiles[folderTile];
        updated.firstChild = firstTile;
        updated.childCount = static_cast<std::uint32_t>(tiles.size() - firstTile);
    }

  private:
    double Amount(std::size_t i) const {
        return static_cast<double>(m_tree.Amount(m_children[i], m_unit));
    }
    double Area(std::size_t i, double scale) const { return Amount(i) * scale; }
    // The worst aspect ratio in a row of total area `sum` along a side of `side`, whose largest
    // child has area `largest` and smallest `smallest`.
    static double Worst(double sum, double largest, double smallest, double side) {
        // A row is sum / side thick, and a child in it is child * side / sum long. The first term
        // is length over thickness for the largest child, the second thickness over length for the
        // smallest; children between them cannot be worse. The tiny floor avoids dividing by zero.
        const double s2 = side * side;
        const double sum2 = sum * sum;
        return std::max(s2 * largest / sum2, sum2 / (s2 * std::max(smallest, 1e-300)));
    }
    // Expects the corners of `tile` to be set, since the ridge is computed from them.
    void Emit(std::vector<Tile>& tiles, std::uint32_t folderTile, const Tile& folder, EntryId entry,
              Tile& tile) {
        tile.entry = entry;
        tile.parent = folderTile;
        tile.depth = folder.depth + 1;
        tile.flags = m_tree.IsFolder(entry) ? Tile::kFolder : 0;
        std::copy(folder.surface, folder.surface + 4, tile.surface);
        // Added on top of the parent's surface, so the folders' shapes show through. Depth is 1
        // below the root: the ridge is 0.35 * 0.85 = 0.2975 there, about 0.253 one level down, and
        // flatter further in.
        AddRidge(tile.surface, tile, kRidgeHeight * std::pow(kRidgeFactor, tile.depth));
        tiles.push_back(tile);
    }

    const Tree& m_tree;
    Unit m_unit;
    std::vector<EntryId> m_children;
};

}  // namespace

// A size that is not positive, or a root outside the tree, gives a layout without tiles; the
// request is stored even then.
Layout LayOut(const Tree& tree, const LayoutRequest& request) {
    Layout layout;
    layout.request = request;
    if (request.width <= 0 || request.height <= 0 || request.root >= tree.EntryCount()) {
        return layout;
    }
    Tile root;
    root.x1 = request.width;
    root.y1 = request.height;
    root.entry = request.root;
    root.flags = tree.IsFolder(request.root) ? Tile::kFolder : 0;
    // The root has no ridge of its own: the picture would be one slope, darker to the lower right.
    layout.tiles.push_back(root);
    Squarifier squarifier(tree, request.unit);
    // The tiles are their own list of folders to divide: each is divided once it is reached.
    for (std::size_t at = 0; at < layout.tiles.size(); ++at) {
        // This reference may dangle once Run appends tiles, so Run gets the index and `tile` is
        // not used after the call.
        const Tile& tile = layout.tiles[at];
        if ((tile.flags & Tile::kFolder) == 0 || tree.Amount(tile.entry, request.unit) == 0) {
            continue;
        }
        squarifier.Run(layout.tiles, static_cast<std::uint32_t>(at));
    }
    return layout;
}

// Walks down from the root to the deepest tile holding the point, or returns -1 outside the
// picture.
std::int64_t Layout::TileAt(double x, double y) const {
    if (tiles.empty() || !tiles[0].Contains(x, y)) {
        return -1;
    }
    std::size_t at = 0;
    for (;;) {
        const Tile& tile = tiles[at];
        std::size_t found = at;
        for (std::uint32_t i = 0; i < tile.childCount; ++i) {
            if (tiles[tile.firstChild + i].Contains(x, y)) {
                found = tile.firstChild + i;
                break;
            }
        }
        // No child holds the point: a file, or a folder without a tile there.
        if (found == at) {
            return static_cast<std::int64_t>(at);
        }
        // The small-files tile stands for no entry of its own, so the answer is its folder.
        if (tiles[found].flags & Tile::kSmallFiles) {
            return static_cast<std::int64_t>(at);
        }
        at = found;
    }
}

// The entries from the root down to the tile's own. An index past the end gives an empty chain,
// and so does TileAt's -1 once converted to size_t.
std::vector<EntryId> Layout::EntriesTo(std::size_t tile) const {
    std::vector<EntryId> chain;
    if (tile >= tiles.size()) {
        return chain;
    }
    // This tile carries its folder's entry, which would otherwise appear twice in the chain.
    if (tiles[tile].flags & Tile::kSmallFiles) {
        tile = tiles[tile].parent;
    }
    for (;;) {
        chain.push_back(tiles[tile].entry);
        if (tile == 0) {
            break;
        }
        tile = tiles[tile].parent;
    }
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// The returned function refers to `tree`, which must outlive it. Folders get a colour here because
// one without child tiles is painted itself.
TileColours KindColours(const Tree& tree) {
    return [&tree](const Tile& tile) {
        if (tile.flags & (Tile::kFolder | Tile::kSmallFiles)) {
            return SmallFilesColour();
        }
        return KindColour(tree.Kind(tile.entry));
    };
}

// Fills three bytes per pixel, row by row from the top. Pixels that no tile covers stay black, and
// when `stop` returns true the picture comes back as far as it got, with no sign that it is
// partial.
Picture Paint(const Layout& layout, const TileColours& colours, const std::function<bool()>& stop) {
    Picture picture;
    picture.width = std::max(layout.request.width, 0);
    picture.height = std::max(layout.request.height, 0);
    picture.rgb.assign(static_cast<std::size_t>(picture.width) * picture.height * 3, 0);
    // One light from the upper left, in front; the ambient and the diffuse parts of the light.
    const double lx = -1.0;
    const double ly = -2.0;
    const double lz = 10.0;
    const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
    // The two parts add up to 1, so a spot facing the light squarely shows its colour unchanged
    // and one turned away keeps 40/255 of it.
    const double ambient = 40.0 / 255.0;
    const double diffuse = 215.0 / 255.0;
    std::size_t painted = 0;
    for (const Tile& tile : layout.tiles) {
        // Child tiles cover their folder, so painting it as well would be wasted.
        if (tile.childCount != 0) {
            continue;
        }
        // The pixels whose centres lie in the tile.
        const int px0 = std::max(0, static_cast<int>(std::ceil(tile.x0 - 0.5)));
        const int px1 = std::min(picture.width, static_cast<int>(std::ceil(tile.x1 - 0.5)));
        const int py0 = std::max(0, static_cast<int>(std::ceil(tile.y0 - 0.5)));
        const int py1 = std::min(picture.height, static_cast<int>(std::ceil(tile.y1 - 0.5)));
        // A tile thin enough to fall between pixel centres paints nothing.
        if (px0 >= px1 || py0 >= py1) {
            continue;
        }
        const Rgb colour = colours(tile);
        const double s0 = tile.surface[0];
        const double s1 = tile.surface[1];
        const double s2 = tile.surface[2];
        const double s3 = tile.surface[3];
        for (int py = py0; py < py1; ++py) {
            const double y = py + 0.5;
            // The surface's normal is (-dz/dx, -dz/dy, 1); its y part is the same along a row of
            // pixels.
            const double ny = -(2 * s2 * y + s3);
            std::uint8_t* out =
                picture.rgb.data() + (static_cast<std::size_t>(py) * picture.width + px0) * 3;
            for (int px = px0; px < px1; ++px) {
                const double x = px + 0.5;
                const double nx = -(2 * s0 * x + s1);
                const double cosine =
                    (nx * lx + ny * ly + lz) / (length * std::sqrt(nx * nx + ny * ny + 1.0));
                const double light = ambient + diffuse * std::max(0.0, cosine);
                *out++ = static_cast<std::uint8_t>(std::min(255.0, colour.r * light));
                *out++ = static_cast<std::uint8_t>(std::min(255.0, colour.g * light));
                *out++ = static_cast<std::uint8_t>(std::min(255.0, colour.b * light));
            }
        }
        painted += static_cast<std::size_t>(px1 - px0) * (py1 - py0);
        // Asked between tiles, once more than 65536 pixels have been painted since the last time,
        // so a large tile is finished before a stop takes effect.
        if (stop && painted > 65536) {
            painted = 0;
            if (stop()) {
                return picture;
            }
        }
    }
    return picture;
}

// Entry 0 uses the totals the tree already holds. Any other root is walked with an explicit stack,
// so deep folders cannot exhaust the call stack; a root that is a file yields its own amount.
std::array<std::uint64_t, kKindCount> KindTotalsBelow(const Tree& tree, EntryId root, Unit unit) {
    if (root == 0) {
        return tree.KindTotals(unit);
    }
    std::array<std::uint64_t, kKindCount> totals{};
    std::vector<EntryId> pending{root};
    while (!pending.empty()) {
        const EntryId entry = pending.back();
        pending.pop_back();
        if (tree.IsFolder(entry)) {
            const EntryId first = tree.FirstChild(entry);
            const std::uint32_t count = tree.ChildCount(entry);
            for (std::uint32_t i = 0; i < count; ++i) {
                pending.push_back(first + i);
            }
        } else {
            // The kind is used as an index unchecked, so it must be below kKindCount.
            totals[static_cast<std::size_t>(tree.Kind(entry))] += tree.Amount(entry, unit);
        }
    }
    return totals;
}

}  // namespace treemap
