// Times the treemap on a real tree: the everything scan of ROOT with and without the treemap's
// receiver attached (alternating runs, medians), the bytes per entry the tree keeps, and the layout
// and picture of the whole tree at 1600x1000, of its largest folder (a zoom), at 1400x900 (a
// resize) and by Allocated.
//
// usage: dunmere-treemap-bench ROOT [RUNS]     (RUNS scans each way, default 5)
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/Host.h"
#include "reportview/core/ReportView.h"
#include "treemap/Layout.h"
#include "treemap/Tree.h"

namespace {

double Milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The process's processor time in milliseconds (the scan's thread, where the receiver runs, and
// the read-ahead's workers), apart from whatever else the machine runs meanwhile.
double ProcessMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Layout and picture of `request`, the median of five.
double LayOutAndPaint(const treemap::Tree& tree, const treemap::LayoutRequest& request,
                      std::size_t* tiles = nullptr) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        times.push_back(Milliseconds([&] {
            const treemap::Layout layout = treemap::LayOut(tree, request);
            const treemap::Picture picture = treemap::Paint(layout, treemap::KindColours(tree));
            if (tiles) {
                *tiles = layout.tiles.size();
            }
        }));
    }
    return Median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: dunmere-treemap-bench ROOT [RUNS]\n");
        return 2;
    }
    const std::string root = argv[1];
    const int runs = argc == 3 ? std::max(1, std::atoi(argv[2])) : 5;
    platform::Host host;
    platform::SetHost(&host);
    quillet::ReportView view;
    view.BuildView();
    view.FileSearchType(quillet::SearchForEverything);
    treemap::TreeBuilder builder;
    view.ExecuteScan(root);  // warm caches
    std::vector<double> without;
    std::vector<double> with;
    std::vector<double> withoutCpu;
    std::vector<double> withCpu;
    // Alternating, each way first in turn, so neither gains from the other's caches.
    for (int run = 0; run < runs; ++run) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool heard = (run + turn) % 2 == 1;
            if (heard) {
                view.AddScanSink(&builder);
            }
            const double cpu = ProcessMilliseconds();
            const double wall = Milliseconds([&] { view.ExecuteScan(root); });
            (heard ? withCpu : withoutCpu).push_back(ProcessMilliseconds() - cpu);
            (heard ? with : without).push_back(wall);
            if (heard) {
                view.RemoveScanSink(&builder);
            }
        }
    }
    const double plain = Median(without);
    const double heard = Median(with);
    std::printf("scan of %s: %.0f ms, with the treemap's receiver %.0f ms (%+.1f %%)\n",
                root.c_str(), plain, heard, 100.0 * (heard - plain) / plain);
    const double plainCpu = Median(withoutCpu);
    const double heardCpu = Median(withCpu);
    std::printf("processor time of the scan: %.0f ms, with the receiver %.0f ms (%+.1f %%)\n",
                plainCpu, heardCpu, 100.0 * (heardCpu - plainCpu) / plainCpu);
    const auto walk = builder.TakeWalk();
    if (!walk) {
        std::fprintf(stderr, "no tree: the scan did not complete\n");
        return 1;
    }
    std::vector<double> builds;
    std::shared_ptr<const treemap::Tree> tree;
    for (int i = 0; i < 3; ++i) {
        builds.push_back(Milliseconds([&] { tree = treemap::BuildTree(*walk); }));
    }
    std::printf("tree built from the walk after the scan: %.1f ms\n", Median(builds));
    const double entries = static_cast<double>(tree->EntryCount());
    std::printf(
        "tree: %zu entries, %.1f bytes per entry (sizes, kinds, ranges) and %.1f bytes per "
        "entry of names\n",
        tree->EntryCount(), static_cast<double>(tree->StructureBytes()) / entries,
        static_cast<double>(tree->NameBytes()) / entries);

    treemap::LayoutRequest request;
    request.width = 1600;
    request.height = 1000;
    std::size_t tiles = 0;
    const double whole = LayOutAndPaint(*tree, request, &tiles);
    std::printf("layout and picture at 1600x1000: %.1f ms (%zu tiles)\n", whole, tiles);
    // The largest folder below the root.
    treemap::EntryId largest = treemap::kNoEntry;
    for (std::uint32_t i = 0; i < tree->ChildCount(0); ++i) {
        if (tree->IsFolder(tree->FirstChild(0) + i)) {
            largest = tree->FirstChild(0) + i;
            break;
        }
    }
    if (largest != treemap::kNoEntry) {
        treemap::LayoutRequest zoom = request;
        zoom.root = largest;
        std::printf("zoom into %s: %.1f ms\n", std::string(tree->Name(largest)).c_str(),
                    LayOutAndPaint(*tree, zoom));
    }
    treemap::LayoutRequest resized = request;
    resized.width = 1400;
    resized.height = 900;
    std::printf("resize to 1400x900: %.1f ms\n", LayOutAndPaint(*tree, resized));
    treemap::LayoutRequest allocated = request;
    allocated.unit = treemap::Unit::Allocated;
    std::printf("by Allocated at 1600x1000: %.1f ms\n", LayOutAndPaint(*tree, allocated));
    platform::SetHost(nullptr);
    return 0;
}
