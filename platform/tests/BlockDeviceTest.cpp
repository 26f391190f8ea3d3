#include "platform/posix/BlockDevice.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/tests/support/TempTree.h"

namespace fs = std::filesystem;

namespace {

// A small sysfs: /dev/block/M:m links to device folders as the kernel lays them out.
class FakeSysfs {
  public:
    FakeSysfs() { fs::create_directories(root_ / "dev" / "block"); }

    // A disk at devices/`where` with the given rotational flag (-1: no flag file).
    fs::path AddDisk(const std::string& where, const std::string& number, int rotational) {
        const fs::path device = root_ / "devices" / where;
        fs::create_directories(device / "queue");
        if (rotational >= 0) {
            std::ofstream(device / "queue" / "rotational") << rotational << "\n";
        }
        Link(device, number);
        return device;
    }
    void AddPartition(const fs::path& disk, const std::string& name, const std::string& number) {
        fs::create_directories(disk / name);
        std::ofstream(disk / name / "partition") << "1\n";
        Link(disk / name, number);
    }
    std::string Root() const { return root_.string(); }

  private:
    void Link(const fs::path& device, const std::string& number) {
        fs::create_symlink(fs::relative(device, root_ / "dev" / "block"),
                           root_ / "dev" / "block" / number);
    }
    dunmere::testing::TempTree tree_{"sysfs-test"};
    fs::path root_{tree_.Root()};
};

TEST(BlockDeviceTest, SpinningOnlyForARotationalDiskThatIsNotParavirtual) {
    FakeSysfs sys;
    const fs::path sata = sys.AddDisk("pci0000:00/0000:00:17.0/ata1/host0/block/sda", "8:0", 1);
    sys.AddPartition(sata, "sda1", "8:1");
    sys.AddDisk("pci0000:00/0000:00:1d.0/nvme/nvme0/block/nvme0n1", "259:0", 0);
    const fs::path virtio = sys.AddDisk("pci0000:00/0000:00:02.0/virtio1/block/vda", "254:0", 1);
    sys.AddPartition(virtio, "vda1", "254:1");
    sys.AddDisk("vbd-51712/block/xvda", "202:0", 1);
    sys.AddDisk("virtual/block/loop0", "7:0", -1);

    struct {
        unsigned major, minor;
        bool spinning;
    } const cases[] = {
        {8, 0, true},                      // a spinning SATA disk
        {8, 1, true},                      // its partition: the disk's queue tells
        {259, 0, false},                   // a solid-state disk
        {254, 0, false},                   // virtio reports rotational whatever backs it
        {254, 1, false}, {202, 0, false},  // a Xen virtual disk likewise
        {7, 0, false},                     // no flag to read
        {9, 9, false},                     // no such device
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::IsSpinningDisk(c.major, c.minor, sys.Root()), c.spinning)
            << c.major << ":" << c.minor;
    }
}

}  // namespace
