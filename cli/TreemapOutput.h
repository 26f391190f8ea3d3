#pragma once
// --treemap FILE.png|FILE.tsv: the treemap of the everything scan, as the picture the main window
// draws (--treemap-size WIDTHxHEIGHT, 1600x1000 unless given) or as its tiles, one tsv line each
// (treemap/TileTable.h). The tree is taken as the scan walks (a receiver of the report control's
// everything scan); the last scan that completed is drawn, so after --drill it is the drilled
// folder's. Tiles stand for Size, or Allocated with --cluster stored (space as stored on disk).

#include <memory>
#include <ostream>

#include "cli/ScanOptions.h"
#include "reportview/core/ReportView.h"
#include "treemap/FileKinds.h"
#include "treemap/Tree.h"

namespace dunmere::cli {

class TreemapOutput {
  public:
    // Hears the view's everything scans when options ask for a treemap; nothing otherwise.
    TreemapOutput(const ScanOptions& options, quillet::ReportView& view);
    ~TreemapOutput();
    TreemapOutput(const TreemapOutput&) = delete;
    TreemapOutput& operator=(const TreemapOutput&) = delete;

    // Writes the file, once the scans are over: 0 when written (or none was asked for), 1 when
    // there is no tree to draw (no everything scan completed, or a loaded report) or the file
    // could not be written, which `err` is told.
    int Write(std::ostream& err);

  private:
    const ScanOptions& m_options;
    quillet::ReportView& m_view;
    // The MIME database's kinds beyond the treemap's table, where Qt is there.
    std::unique_ptr<treemap::KindResolver> m_resolver;
    std::unique_ptr<treemap::TreeBuilder> m_builder;
};

}  // namespace dunmere::cli
