#include "treemap/TileTable.h"

#include <cmath>
#include <string>

namespace treemap {

namespace {

void WriteEscaped(std::ostream& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '\\':
                out << "\\\\";
                break;
            case '\t':
                out << "\\t";
                break;
            case '\r':
                out << "\\r";
                break;
            case '\n':
                out << "\\n";
                break;
            default:
                out << c;
        }
    }
}

}  // namespace

PixelRect PixelsOf(const Tile& tile) {
    PixelRect rect;
    rect.x0 = static_cast<int>(std::ceil(tile.x0 - 0.5));
    rect.y0 = static_cast<int>(std::ceil(tile.y0 - 0.5));
    rect.x1 = static_cast<int>(std::ceil(tile.x1 - 0.5));
    rect.y1 = static_cast<int>(std::ceil(tile.y1 - 0.5));
    return rect;
}

void WriteTileTable(std::ostream& out, const Tree& tree, const Layout& layout,
                    const std::vector<EntryId>& rootChain) {
    // Each tile's path is its parent's and its name: the parents' paths are kept while their
    // children are written (children follow their parents in the list).
    std::vector<std::string> paths(layout.tiles.size());
    for (std::size_t i = 0; i < layout.tiles.size(); ++i) {
        const Tile& tile = layout.tiles[i];
        if (tile.flags & Tile::kSmallFiles) {
            continue;
        }
        if (i == 0) {
            paths[0] = PathOf(tree, rootChain);
        } else {
            std::string path = paths[tile.parent];
            if (path.empty() || (path.back() != '/' && path.back() != '\\')) {
                path.push_back('/');
            }
            path.append(tree.Name(tile.entry));
            paths[i] = std::move(path);
        }
        const PixelRect rect = PixelsOf(tile);
        WriteEscaped(out, paths[i]);
        out << '\t' << rect.x0 << '\t' << rect.y0 << '\t' << (rect.x1 - rect.x0) << '\t'
            << (rect.y1 - rect.y0) << '\t' << tree.Amount(tile.entry, layout.request.unit) << '\t'
            << ((tile.flags & Tile::kFolder) ? "folder" : KindWord(tree.Kind(tile.entry))) << '\n';
        // A folder's path is needed only until its children are written; a file's not at all.
        if ((tile.flags & Tile::kFolder) == 0) {
            paths[i].clear();
            paths[i].shrink_to_fit();
        }
    }
}

}  // namespace treemap
