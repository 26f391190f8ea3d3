#pragma once
// Volumes: what stands in for drives. A drive is the mounted volume that holds a path; its name is
// the mount point. The mount table is read from the kernel's mountinfo text; the parsing and the
// rules that turn a mount into a drive type, label and serial number are pure functions here, so
// they can be tested on sample texts. VolumeTable (posix/) asks the running system.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tarnwellcom_export.h"
#include "platform/FileSystem.h"

namespace platform {

// One line of mountinfo.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;        // the folder of the file system mounted here
    std::string mountPoint;  // where it is mounted, escapes decoded
    std::string fsType;      // "ext4", "fuse.sshfs", ...
    std::string source;      // "/dev/sda1", "server:/export", "tmpfs", ...
};

// Parses mountinfo text; lines that do not parse are skipped.
TARNWELLCOM_EXPORT std::vector<MountEntry> ParseMountInfo(std::string_view text);

// Decodes the octal escapes of mountinfo fields ("\040" for a blank).
TARNWELLCOM_EXPORT std::string DecodeMountField(std::string_view field);
// Decodes the "\xHH" escapes of udev's /dev/disk/by-label names.
TARNWELLCOM_EXPORT std::string DecodeUdevName(std::string_view name);

// The mount whose mount point is the longest prefix (by whole components) of the absolute `path`;
// when `device` is given, only mounts of that device (major, minor) are considered, unless none of
// them is a prefix. Later mounts hide earlier ones at the same point. nullptr when nothing matches.
struct DeviceNumber {
    unsigned major = 0;
    unsigned minor = 0;
};
TARNWELLCOM_EXPORT const MountEntry* FindMount(const std::vector<MountEntry>& mounts,
                                               std::string_view path,
                                               std::optional<DeviceNumber> device = std::nullopt);

// File systems that hold no files of their own (kernel interfaces); never entered by a walk.
TARNWELLCOM_EXPORT bool IsPseudoFileSystem(std::string_view fsType);
// The mount points of the system's own interfaces (/proc, /sys, /dev, /run), whatever is mounted
// there: a walk from above never enters them.
TARNWELLCOM_EXPORT bool IsSystemMountPoint(std::string_view mountPoint);

// The access object over the real file system with `mounts` standing in for the system's mount
// table, so a test can say what is mounted where (with devices from the system-call seam).
TARNWELLCOM_EXPORT std::unique_ptr<FileSystem> CreateFileSystemOverMounts(
    int threads, std::vector<MountEntry> mounts);

// The drive type code of a mount. `removable` is the block device's sysfs flag where known.
TARNWELLCOM_EXPORT int ClassifyDriveType(const MountEntry& mount, std::optional<bool> removable);

// The volume serial number from a file-system UUID: its first 32 bits (the first eight hex digits,
// dashes skipped), as a signed number. nullopt when the UUID has fewer than eight hex digits.
TARNWELLCOM_EXPORT std::optional<std::int32_t> SerialFromUuid(std::string_view uuid);
// The serial number that stands in when a volume has no UUID: the device number in 32 bits.
TARNWELLCOM_EXPORT std::int32_t SerialFromDevice(DeviceNumber device);

// The short name of a mount's device, which stands in for an empty label ("sda1", "tmpfs").
TARNWELLCOM_EXPORT std::string DeviceShortName(const MountEntry& mount);

// The mounted volumes of the running system, read once when the object is made; one lives inside
// each access object.
class TARNWELLCOM_EXPORT VolumeTable {
  public:
    VolumeTable();
    explicit VolumeTable(std::vector<MountEntry> mounts) : m_mounts(std::move(mounts)) {}

    const std::vector<MountEntry>& Mounts() const noexcept { return m_mounts; }
    // The mount that holds `path` (found by its device where the path can be looked at, else by
    // its text); nullptr when none.
    const MountEntry* MountOf(const std::string& path) const;
    const MountEntry* MountAt(std::string_view mountPoint) const;
    // The drive facts of a mount; raises 71 when the volume does not answer.
    DriveFacts Facts(const MountEntry& mount) const;
    int DriveTypeOf(const MountEntry& mount) const;

  private:
    std::vector<MountEntry> m_mounts;
};

}  // namespace platform
