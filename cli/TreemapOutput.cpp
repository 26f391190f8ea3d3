/*
 * Gathers a tree while the view scans and afterwards writes it out as a PNG picture or a tile
 * table. The constructor registers a builder with the view only when a file name was given, so a
 * null builder means there is nothing to do. Write takes the tree, lays it out once and sends
 * either form through the same stream. The destructor unregisters the builder, so the view must
 * outlive this object.
 */
#include "cli/TreemapOutput.h"

#include <fstream>

#include "cli/ReportPrinter.h"
#include "treemap/Layout.h"
#include "treemap/Png.h"
#include "treemap/TileTable.h"

#ifdef DUNMERE_SCAN_WITH_QT
#include "treemap/qt/MimeKindResolver.h"
#endif

namespace dunmere::cli {

TreemapOutput::TreemapOutput(const ScanOptions& options, quillet::ReportView& view)
    : m_options(options), m_view(view) {
    if (options.treemapFile.empty()) {
        return;
    }
#ifdef DUNMERE_SCAN_WITH_QT
    m_resolver = std::make_unique<treemap::MimeKindResolver>();
#endif
    // Without Qt, m_resolver is still null here and the builder gets a null pointer.
    m_builder = std::make_unique<treemap::TreeBuilder>(m_resolver.get());
    m_view.AddScanSink(m_builder.get());
}

TreemapOutput::~TreemapOutput() {
    if (m_builder) {
        m_view.RemoveScanSink(m_builder.get());
    }
}

int TreemapOutput::Write(std::ostream& err) {
    if (!m_builder) {
        return 0;
    }
    const std::string shown = VisibleText(m_options.treemapFile);
    const std::shared_ptr<const treemap::Tree> tree = m_builder->Take();
    if (!tree) {
        err << "dunmere-scan: " << shown
            << " was not written: no everything scan completed, so there is no tree to draw\n";
        return 1;
    }
    treemap::LayoutRequest request;
    request.width = m_options.treemapWidth;
    request.height = m_options.treemapHeight;
    // A tree without allocated sizes falls back to Size.
    request.unit = m_options.allocationAsStored && tree->HasAllocated() ? treemap::Unit::Allocated
                                                                        : treemap::Unit::Size;
    const treemap::Layout layout = treemap::LayOut(*tree, request);
    std::ofstream out(m_options.treemapFile, std::ios::binary | std::ios::trunc);
    if (out) {
        if (m_options.treemapTable) {
            treemap::WriteTileTable(out, *tree, layout, {0});
        } else {
            const treemap::Picture picture = treemap::Paint(layout, treemap::KindColours(*tree));
            const std::vector<unsigned char> bytes = treemap::EncodePng(picture);
            out.write(reinterpret_cast<const char*>(bytes.data()),
                      static_cast<std::streamsize>(bytes.size()));
        }
        // Closing flushes the buffer, so a late write failure still shows in the check below.
        out.close();
    }
    if (!out) {
        err << "dunmere-scan: " << shown << " could not be written\n";
        return 1;
    }
    return 0;
}

}  // namespace dunmere::cli
