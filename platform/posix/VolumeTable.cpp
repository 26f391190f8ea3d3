// The running system's volumes: the mount table from /proc/self/mountinfo, sizes from statvfs,
// labels and UUIDs from udev's /dev/disk links, the removable flag from sysfs.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "platform/Volume.h"
#include "platform/posix/PosixErrors.h"
#include "platform/posix/SystemCalls.h"

namespace platform {

namespace {

std::string ReadWholeFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string RealPath(const std::string& path) {
    // A path this long has no resolved form that fits: realpath would fail, after looking up every
    // leading part of it (in a tree 100,000 folders deep, 10^10 steps for one path).
    if (path.size() >= PATH_MAX) {
        return path;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return path;
    }
    return resolved;
}

// The name of the link in `folder` that points at `device` ("" when none), udev escapes decoded.
std::string LinkNameFor(const char* folder, const std::string& device) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder), ::closedir);
    if (!dir) {
        return {};
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (RealPath(std::string(folder) + "/" + name) == device) {
            return DecodeUdevName(name);
        }
    }
    return {};
}

std::optional<bool> RemovableFlag(const MountEntry& mount) {
    if (mount.major == 0) {
        return std::nullopt;  // not a block device
    }
    const std::string base =
        "/sys/dev/block/" + std::to_string(mount.major) + ":" + std::to_string(mount.minor);
    // A partition has no flag of its own; its disk, the folder above, has.
    for (const std::string& candidate : {base + "/removable", base + "/../removable"}) {
        std::ifstream in(candidate);
        int flag = 0;
        if (in >> flag) {
            return flag != 0;
        }
    }
    return std::nullopt;
}

}  // namespace

VolumeTable::VolumeTable() : m_mounts(ParseMountInfo(ReadWholeFile("/proc/self/mountinfo"))) {}

const MountEntry* VolumeTable::MountOf(const std::string& path) const {
    const std::string real = RealPath(path);
    struct stat status {};
    std::optional<DeviceNumber> device;
    if (::stat(real.c_str(), &status) == 0) {
        device = DeviceNumber{major(status.st_dev), minor(status.st_dev)};
    }
    return FindMount(m_mounts, real, device);
}

const MountEntry* VolumeTable::MountAt(std::string_view mountPoint) const {
    const MountEntry* found = nullptr;
    for (const MountEntry& mount : m_mounts) {
        if (mount.mountPoint == mountPoint) {
            found = &mount;  // the last one at a point is the one in effect
        }
    }
    return found;
}

int VolumeTable::DriveTypeOf(const MountEntry& mount) const {
    return ClassifyDriveType(mount, RemovableFlag(mount));
}

DriveFacts VolumeTable::Facts(const MountEntry& mount) const {
    struct statvfs volume {};
    if (posix::Sys().statvfs(mount.mountPoint.c_str(), &volume) != 0) {
        throw posix::ErrorFromErrno(errno, "GetDrive", mount.mountPoint, errnum::kPathNotFound);
    }
    DriveFacts facts;
    facts.path = mount.mountPoint;
    facts.driveType = DriveTypeOf(mount);
    facts.fileSystem = mount.fsType;
    facts.totalSize = static_cast<double>(volume.f_blocks) * static_cast<double>(volume.f_frsize);
    facts.freeSpace = static_cast<double>(volume.f_bavail) * static_cast<double>(volume.f_frsize);
    // Blocks free for root only (ext4 keeps 5 % back) count as neither used nor free to write.
    if (volume.f_bfree > volume.f_bavail) {
        facts.reservedSpace = static_cast<double>(volume.f_bfree - volume.f_bavail) *
                              static_cast<double>(volume.f_frsize);
    }

    const bool hasDeviceNode = !mount.source.empty() && mount.source.front() == '/';
    const std::string device = hasDeviceNode ? RealPath(mount.source) : std::string();
    if (hasDeviceNode) {
        facts.volumeName = LinkNameFor("/dev/disk/by-label", device);
    }
    if (facts.volumeName.empty()) {
        facts.volumeName = DeviceShortName(mount);
    }
    std::optional<std::int32_t> serial;
    if (hasDeviceNode) {
        serial = SerialFromUuid(LinkNameFor("/dev/disk/by-uuid", device));
    }
    facts.serialNumber = serial.value_or(SerialFromDevice({mount.major, mount.minor}));
    return facts;
}

}  // namespace platform
