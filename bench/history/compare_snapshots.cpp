// Compares two snapshot files of the scan history and prints how many changes there are and the
// size of the largest, so a benchmark can time the comparison alone.
//
// usage: dunmere-compare-snapshots OLDER NEWER
//        dunmere-compare-snapshots --entries SNAPSHOT   (prints the snapshot's entry count)
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/Error.h"
#include "reportview/core/SnapshotCompare.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::string_view(argv[1]) == "--entries") {
        try {
            std::printf("%llu\n", static_cast<unsigned long long>(
                                      quillet::ReadSnapshotHeader(argv[2]).entryCount));
            return 0;
        } catch (const platform::Error& error) {
            std::fprintf(stderr, "%s\n", platform::FormatError(error).c_str());
            return 1;
        }
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: dunmere-compare-snapshots OLDER NEWER\n");
        return 2;
    }
    try {
        quillet::SnapshotReader older(argv[1]);
        quillet::SnapshotReader newer(argv[2]);
        std::int64_t largest = 0;
        const quillet::CompareTotals totals =
            quillet::CompareSnapshots(older, newer, [&](const quillet::PathChange& change) {
                const std::int64_t delta = change.Delta() < 0 ? -change.Delta() : change.Delta();
                largest = delta > largest ? delta : largest;
            });
        std::printf("%llu changes, largest %lld bytes, totals %llu -> %llu\n",
                    static_cast<unsigned long long>(totals.changes),
                    static_cast<long long>(largest),
                    static_cast<unsigned long long>(totals.oldTotal),
                    static_cast<unsigned long long>(totals.newTotal));
    } catch (const platform::Error& error) {
        std::fprintf(stderr, "%s\n", platform::FormatError(error).c_str());
        return 1;
    }
    return 0;
}
