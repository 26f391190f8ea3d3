#pragma once
// What the kernel tells of the disk under a file system: whether reading it in parallel pays.

#include <string>

namespace platform {

// Whether the block device `major:minor` (or the disk that holds the partition) is a spinning disk,
// where parallel seeks are slower than one reader. The kernel's queue/rotational flag says so for
// real disks; a paravirtual disk (virtio, Xen) reports 1 there whatever stores it, since the guest
// cannot know, and its reads go to the host's storage and cache, so it counts as not spinning.
// `sysRoot` is where sysfs is mounted ("/sys"; tests give a tree of their own). False when sysfs
// tells nothing.
bool IsSpinningDisk(unsigned major, unsigned minor, const std::string& sysRoot = "/sys");

}  // namespace platform
