#pragma once
// How many descriptors this process holds open now, for tests that check a listing closes what
// it opened (the count includes the one that reads /proc/self/fd).

#include <cstddef>
#include <filesystem>

namespace dunmere::testing {

inline std::size_t OpenDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

}  // namespace dunmere::testing
