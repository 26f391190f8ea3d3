#pragma once
// The attribute word of an item on a POSIX system, from its name and its st_mode bits (DESIGN's
// mapping: Directory, Read-Only when the owner may not write, Hidden for a name starting with ".",
// System for devices, sockets and fifos, Alias for a symbolic link).

#include <cstdint>
#include <string_view>

#include "common/tarnwellcom_export.h"

namespace platform {

TARNWELLCOM_EXPORT std::uint16_t AttributesFromMode(std::string_view name, unsigned mode);

}  // namespace platform
