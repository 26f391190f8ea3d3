#pragma once
// The three figures of "what deleting would free" (platform/FreedSpace.h) as people read them, the
// same in the Properties dialog and in dunmere-scan: exact bytes with readable units, "at least",
// "at most" or "about" before a figure that is a bound, and why in parentheses after it.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FreedSpace.h"
#include "reportview/core/quillet_export.h"

namespace quillet {

// The labels, in the order the figures are shown.
inline constexpr const char* kSizeLabel = "Size";
inline constexpr const char* kSizeOnDiskLabel = "Size on disk";
inline constexpr const char* kFreedLabel = "Freed if deleted";

struct FreedSpaceLine {
    std::string label;
    std::uint64_t bytes = 0;
    std::string qualifier;  // "", "at least", "at most" or "about"
    std::string value;      // "at least 1,234,567 bytes (1.18 MiB)"
    std::string note;       // "(the file system does not tell which blocks are shared)" or ""
};

// "", "at least", "at most", "about".
QUILLET_EXPORT std::string QualifierWords(platform::FreedQualifier qualifier);

// "1,234,567 bytes (1.18 MiB)"; "1 byte (1 B)".
QUILLET_EXPORT std::string BytesWithUnits(std::uint64_t bytes);

// Size, size on disk and freed if deleted, in that order. Only the last has a qualifier and a
// note (the reasons of FreedReasons, joined with "; ").
QUILLET_EXPORT std::vector<FreedSpaceLine> FreedSpaceLines(const platform::FreedSpace& space);

}  // namespace quillet
