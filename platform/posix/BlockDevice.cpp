#include "platform/posix/BlockDevice.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {

namespace {

// The value of the one-number sysfs file `path`, or -1 when it cannot be read.
int ReadFlag(const std::filesystem::path& path) {
    std::ifstream file(path);
    int value = -1;
    if (!(file >> value)) {
        return -1;
    }
    return value;
}

// Whether the device's sysfs path shows a paravirtual bus: the device sits below a virtio device
// (".../virtio3/block/vda") or is a Xen virtual block device (".../vbd-51712/block/xvda").
// `device` is taken relative to sysfs, so only the device's own path counts.
bool IsParavirtual(const std::filesystem::path& device) {
    for (const auto& part : device) {
        const std::string name = part.string();
        if (name.rfind("virtio", 0) == 0 || name.rfind("vbd-", 0) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool IsSpinningDisk(unsigned major, unsigned minor, const std::string& sysRoot) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path link =
        fs::path(sysRoot) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    fs::path device = fs::canonical(link, error);
    if (error) {
        return false;
    }
    // A partition has no queue of its own: the disk that holds it has.
    if (!fs::exists(device / "queue" / "rotational", error) &&
        fs::exists(device / "partition", error)) {
        device = device.parent_path();
    }
    if (ReadFlag(device / "queue" / "rotational") != 1) {
        return false;
    }
    const fs::path root = fs::canonical(sysRoot, error);
    return !IsParavirtual(error ? device : device.lexically_relative(root));
}

}  // namespace platform
