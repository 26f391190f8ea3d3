#pragma once
// The allocation unit of a file system: what a cluster is on the disk in front of the user.

#include <cstdint>
#include <optional>
#include <string>

#include "common/tarnwellcom_export.h"

namespace platform {

// The block size of the file system that holds `path` (its fragment size where it has one, as df
// counts); nothing when it cannot be asked.
TARNWELLCOM_EXPORT std::optional<std::int32_t> FileSystemBlockSize(const std::string& path);

}  // namespace platform
