#pragma once
// The cluster sizes a report is computed at (the options' list), and the one of them that stands
// for the block size of a real file system.

#include <array>
#include <cstdint>

namespace quillet {

inline constexpr std::array<std::int32_t, 6> kClusterSizes = {512, 2048, 4096, 8192, 16384, 32768};

// `blockSize` when it is one of the listed sizes; otherwise the listed size nearest to it (the
// larger of two as near), so a disk of 1 KB blocks reads 512 and one of 64 KB blocks 32768.
constexpr std::int32_t ClusterSizeFor(std::int32_t blockSize) {
    std::int32_t best = kClusterSizes[0];
    for (std::int32_t size : kClusterSizes) {
        const std::int64_t distance = static_cast<std::int64_t>(size) - blockSize;
        const std::int64_t bestDistance = static_cast<std::int64_t>(best) - blockSize;
        if ((distance < 0 ? -distance : distance) <=
            (bestDistance < 0 ? -bestDistance : bestDistance)) {
            best = size;
        }
    }
    return best;
}

static_assert(ClusterSizeFor(4096) == 4096);
static_assert(ClusterSizeFor(1024) == 512);
static_assert(ClusterSizeFor(1280) == 2048);
static_assert(ClusterSizeFor(65536) == 32768);

}  // namespace quillet
