#pragma once
// The main window's scan history: where completed everything scans (a request, the wizard, a
// drill-down) record their snapshots, bounded by two settings of the per-user settings store,
// section "Settings": "HistoryKeepPerFolder" (the newest snapshots of a folder kept whatever
// their age, default 10; older ones are thinned by age as ScanHistory.h tells) and
// "HistorySizeCapMB" (all snapshots together, in MB, default 512). A value that is not a whole
// number in range is ignored: the default holds.

#include <cstdint>
#include <memory>
#include <optional>

#include <QtCore/QString>

namespace quillet {
class ScanHistory;
}

namespace analyst {

struct ScanHistoryBounds {
    std::uint32_t keepPerFolder = 10;
    std::uint64_t sizeCapBytes = std::uint64_t{512} << 20;
};

// The bounds as the two stored texts give them (empty optional: not stored).
ScanHistoryBounds ParseScanHistoryBounds(const std::optional<QString>& keepPerFolder,
                                         const std::optional<QString>& sizeCapMegabytes);

// The bounds in the settings store of `product`.
ScanHistoryBounds LoadScanHistoryBounds(const QString& product);

// The user's scan history with the stored bounds.
std::shared_ptr<quillet::ScanHistory> MakeScanHistory(const QString& product);

}  // namespace analyst
