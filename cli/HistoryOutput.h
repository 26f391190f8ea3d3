#pragma once
// dunmere-scan's scan-history output: the list of a folder's snapshots (--list-history) and the
// changes since a snapshot or a saved report (--compare), largest change first. tsv gives exact
// bytes for scripts; text aligns the columns for people, sizes as the report writes them (KB) or
// in readable units (--human), and shows control characters in names visibly.

#include <cstddef>
#include <ostream>
#include <vector>

#include "cli/ScanOptions.h"
#include "reportview/core/ScanHistory.h"
#include "reportview/core/SnapshotCompare.h"

namespace dunmere::cli {

void PrintSnapshotList(std::ostream& out, const std::vector<quillet::SnapshotInfo>& snapshots,
                       OutputFormat format, bool readableSizes);

// Prints `changes` (largest first, as SortedChanges gives them) after a line with both totals.
void PrintChanges(std::ostream& out, quillet::SortedChanges& changes,
                  const quillet::CompareTotals& totals, OutputFormat format, bool readableSizes);

}  // namespace dunmere::cli
