/*
 * Feeds a fixed mount table in the kernel's mountinfo format through the parser, then checks what
 * is derived from its entries: the mount that holds a path, the drive type, and short device
 * names. Serial numbers are checked from literal UUIDs and device numbers. The tests pick parsed
 * entries by index, so the order of the sample lines matters to several of them. The last test
 * reads the running system's own table and relies only on its having a root.
 */
#include "platform/Volume.h"

#include <gtest/gtest.h>

namespace {

// Eleven lines give ten entries: "broken line" is dropped, so the line with id 45 is index 8 and
// the one with id 46 is index 9. New lines belong at the end, or the indexes in the tests shift.
constexpr const char* kSample =
    "21 27 0:20 / /proc rw,relatime - proc proc rw\n"
    "23 27 0:6 / /dev rw,relatime - devtmpfs devtmpfs rw,size=123k\n"
    "27 1 254:0 / / rw,relatime - ext4 /dev/vda rw,discard\n"
    "40 27 8:17 / /media/usb\\040stick rw shared:3 master:1 - vfat /dev/sdb1 rw\n"
    "41 27 0:45 / /net/home rw - nfs4 server:/export/home rw,vers=4.2\n"
    "42 27 11:0 / /media/cdrom ro - iso9660 /dev/sr0 ro\n"
    "43 27 0:46 / /run/user tmpfs rw - tmpfs tmpfs rw\n"
    "44 27 0:47 / /mnt/remote rw - fuse.sshfs me@host:/data rw\n"
    "broken line\n"
    "45 27 254:0 /srv /srv rw - ext4 /dev/vda rw\n"
    "46 27 8:18 / /media/usb\\040stick rw - ext4 /dev/sdb2 rw\n";

TEST(VolumeTest, ParsesMountInfoFieldsAndDecodesEscapes) {
    const auto mounts = platform::ParseMountInfo(kSample);
    ASSERT_EQ(mounts.size(), 10u);
    EXPECT_EQ(mounts[3].mountPoint, "/media/usb stick");  // optional fields skipped
    EXPECT_EQ(mounts[3].fsType, "vfat");
    EXPECT_EQ(mounts[3].source, "/dev/sdb1");
    EXPECT_EQ(mounts[3].major, 8u);
    EXPECT_EQ(mounts[3].minor, 17u);
    EXPECT_EQ(mounts[8].root, "/srv");
    // Escapes are three octal digits: 011 is a tab and 134 a backslash. The short "\0" stays as
    // written, as does the one-digit "\x2" in the udev form below.
    EXPECT_EQ(platform::DecodeMountField("a\\011b\\134c\\0"), "a\tb\\c\\0");
    EXPECT_EQ(platform::DecodeUdevName("My\\x20Disk\\x2"), "My Disk\\x2");
}

TEST(VolumeTest, FindsTheMountByLongestWholeComponentPrefixAndDevice) {
    const auto mounts = platform::ParseMountInfo(kSample);
    // Two mounts share /media/usb stick. Without a device the later one, /dev/sdb2, wins; device
    // 8:17 selects the earlier /dev/sdb1. For /srv/www, both / and /srv have device 254:0, and the
    // longer prefix decides.
    struct {
        const char* path;
        std::optional<platform::DeviceNumber> device;
        const char* mountPoint;
        const char* source;
    } const cases[] = {
        {"/home/me", std::nullopt, "/", "/dev/vda"},
        {"/", std::nullopt, "/", "/dev/vda"},
        {"/procfs", std::nullopt, "/", "/dev/vda"},  // not a component of /proc
        {"/proc/1", std::nullopt, "/proc", "proc"},
        {"/media/usb stick/x", std::nullopt, "/media/usb stick", "/dev/sdb2"},  // later one wins
        {"/net/home/a/b", std::nullopt, "/net/home", "server:/export/home"},
        {"/srv/www", platform::DeviceNumber{254, 0}, "/srv", "/dev/vda"},
        {"/media/usb stick/x", platform::DeviceNumber{8, 17}, "/media/usb stick", "/dev/sdb1"},
    };
    for (const auto& c : cases) {
        const platform::MountEntry* mount = platform::FindMount(mounts, c.path, c.device);
        ASSERT_NE(mount, nullptr) << c.path;
        EXPECT_EQ(mount->mountPoint, c.mountPoint) << c.path;
        EXPECT_EQ(mount->source, c.source) << c.path;
    }
    EXPECT_EQ(platform::FindMount({}, "/x"), nullptr);
}

TEST(VolumeTest, DriveTypesFollowFileSystemSourceAndRemovableFlag) {
    const auto mounts = platform::ParseMountInfo(kSample);
    // The index refers to the parsed sample. Entry 5 is flagged removable and still counts as a
    // CD-ROM, so the iso9660 entry is not decided by the flag alone.
    struct {
        std::size_t index;
        std::optional<bool> removable;
        int type;
    } const cases[] = {
        {2, false, platform::drivetype::kFixed}, {3, true, platform::drivetype::kRemovable},
        {4, {}, platform::drivetype::kRemote},   {5, true, platform::drivetype::kCdRom},
        {6, {}, platform::drivetype::kRamDisk},  {7, {}, platform::drivetype::kRemote},
        {0, {}, platform::drivetype::kFixed},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::ClassifyDriveType(mounts[c.index], c.removable), c.type)
            << mounts[c.index].mountPoint;
    }
    EXPECT_EQ(platform::ClassifyDriveType(platform::MountEntry{}, std::nullopt),
              platform::drivetype::kUnknown);
    EXPECT_TRUE(platform::IsPseudoFileSystem("proc"));
    EXPECT_TRUE(platform::IsPseudoFileSystem("cgroup2"));
    EXPECT_TRUE(platform::IsPseudoFileSystem("devtmpfs"));
    EXPECT_FALSE(platform::IsPseudoFileSystem("tmpfs"));
    EXPECT_FALSE(platform::IsPseudoFileSystem("ext4"));
}

TEST(VolumeTest, SerialNumbersAndShortNames) {
    EXPECT_EQ(platform::SerialFromUuid("1234abcd-0000-1111-2222-333344445555"), 0x1234abcd);
    // The dash is skipped, so eight hex digits are found; "12-34" has only four and gives no
    // serial.
    EXPECT_EQ(platform::SerialFromUuid("ABCD-1234"), static_cast<std::int32_t>(0xABCD1234u));
    EXPECT_LT(*platform::SerialFromUuid("ABCD-1234"), 0);  // top bit set reads negative
    EXPECT_EQ(platform::SerialFromUuid("12-34"), std::nullopt);
    EXPECT_EQ(platform::SerialFromUuid(""), std::nullopt);
    EXPECT_EQ(platform::SerialFromDevice({254, 0}), 0xFE00);
    // Minor 300 is 0x12C: its low byte 0x2C stays at the bottom, major 8 adds 0x800, and the
    // remaining 0x100 moves up to 0x100000, giving 0x10082C.
    EXPECT_EQ(platform::SerialFromDevice({8, 300}),
              (300 & 0xff) | (8 << 8) | ((300 & ~0xff) << 12));

    const auto mounts = platform::ParseMountInfo(kSample);
    EXPECT_EQ(platform::DeviceShortName(mounts[2]), "vda");
    EXPECT_EQ(platform::DeviceShortName(mounts[6]), "tmpfs");
    EXPECT_EQ(platform::DeviceShortName(mounts[4]), "server:/export/home");
    platform::MountEntry none;
    // A source of "none" names no device, so the file system type stands in for it.
    none.source = "none";
    none.fsType = "overlay";
    EXPECT_EQ(platform::DeviceShortName(none), "overlay");
}

TEST(VolumeTest, TableOfTheRunningSystemKnowsTheRoot) {
    const platform::VolumeTable table;
    if (table.Mounts().empty()) {
        GTEST_SKIP() << "no mount table here";
    }
    const platform::MountEntry* root = table.MountOf("/");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->mountPoint, "/");
    // Compares pointers: both lookups must return the same entry of the table, not merely equal
    // ones.
    EXPECT_EQ(table.MountAt("/"), root);
}

}  // namespace
