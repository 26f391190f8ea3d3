// The cluster size of the volume that holds a path (platform/BlockSize.h): sectors per cluster
// times bytes per sector, as the volume reports them.
#include "platform/BlockSize.h"

#include "platform/win32/Win32Handles.h"

#include <limits>

#include "platform/win32/Win32Text.h"

namespace platform {

std::optional<std::int32_t> FileSystemBlockSize(const std::string& path) {
    const std::wstring system = win32::SystemPath(win32::NormalPath(path));
    std::wstring volume(system.size() + 2, L'\0');
    if (!::GetVolumePathNameW(system.c_str(), volume.data(), static_cast<DWORD>(volume.size()))) {
        return std::nullopt;
    }
    volume.resize(volume.find(L'\0'));
    DWORD sectorsPerCluster = 0;
    DWORD bytesPerSector = 0;
    DWORD freeClusters = 0;
    DWORD clusters = 0;
    if (!::GetDiskFreeSpaceW(volume.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                             &clusters)) {
        return std::nullopt;
    }
    const std::uint64_t size = std::uint64_t{sectorsPerCluster} * bytesPerSector;
    if (size == 0 || size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(size);
}

}  // namespace platform
