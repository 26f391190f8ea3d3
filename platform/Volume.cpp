/*
 * Turns mount table text into MountEntry records and derives drive facts from them without asking
 * the system. ParseMountInfo cuts the text into lines and fields and then decodes the escapes;
 * FindMount picks the entry that holds a path, relying on the order of the lines. Drive type,
 * serial number and short name come from a single entry, a UUID or a device number, with no shared
 * state.
 */
#include "platform/Volume.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace platform {

namespace {

// Skips runs of blanks, so trailing blanks give no empty field. The fields are views into line,
// whose text must outlive them.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') {
            ++at;
        }
        std::size_t end = line.find(' ', at);
        if (end == std::string_view::npos) {
            end = line.size();
        }
        if (end > at) {
            fields.push_back(line.substr(at, end - at));
        }
        at = end;
    }
    return fields;
}

bool ParseDevice(std::string_view text, unsigned& major, unsigned& minor) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    const char* begin = text.data();
    const char* middle = begin + colon;
    const char* end = begin + text.size();
    // When the second number fails to parse, major has already been written, so the outputs count
    // only on true; ParseMountInfo drops the entry otherwise.
    return std::from_chars(begin, middle, major).ec == std::errc() &&
           std::from_chars(middle + 1, end, minor).ec == std::errc();
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// True when `prefix` is `path` or a folder above it, comparing whole components.
bool IsPathPrefix(std::string_view prefix, std::string_view path) {
    // The root already ends in its slash, so the last test below would look for a second one and
    // reject "/home" at its "h".
    if (prefix == "/") {
        return !path.empty() && path.front() == '/';
    }
    if (path.substr(0, prefix.size()) != prefix) {
        return false;
    }
    // Rejects "/mnt/ab" for the prefix "/mnt/a", as the next character is "b". The sizes are
    // compared first, which keeps the index in range.
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string DecodeMountField(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const char a = field[i + 1];
            const char b = field[i + 2];
            const char c = field[i + 3];
            // A first digit of at most 3 keeps the value within a byte: "\377" is 3*64 + 7*8 + 7 =
            // 255. A backslash that starts no such escape is copied as it is.
            if (a >= '0' && a <= '3' && b >= '0' && b <= '7' && c >= '0' && c <= '7') {
                out.push_back(static_cast<char>((a - '0') * 64 + (b - '0') * 8 + (c - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::string DecodeUdevName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            const int high = HexValue(name[i + 2]);
            const int low = HexValue(name[i + 3]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> mounts;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        const std::vector<std::string_view> fields = SplitFields(text.substr(at, end - at));
        at = end + 1;
        // id parent major:minor root mount-point options [optional...] - fstype source options
        const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
        // The optional fields vary in number, so type and source are found from the "-", at index
        // 6 or later. In "36 25 8:1 / /mnt rw - ext4 /dev/sda1 rw" it is at 6, with ext4 and
        // /dev/sda1 after it.
        if (fields.size() < 6 || separator == fields.end() || separator - fields.begin() < 6 ||
            fields.end() - separator < 3) {
            continue;
        }
        MountEntry entry;
        if (!ParseDevice(fields[2], entry.major, entry.minor)) {
            continue;
        }
        // Decoding comes after the split: a blank decoded earlier would cut a mount point in two.
        entry.root = DecodeMountField(fields[3]);
        entry.mountPoint = DecodeMountField(fields[4]);
        entry.fsType = DecodeMountField(separator[1]);
        entry.source = DecodeMountField(separator[2]);
        mounts.push_back(std::move(entry));
    }
    return mounts;
}

// One pass keeps two candidates, so a device without a matching mount falls back to the best match
// by text. For "/home/a", "/home" (5 characters) wins over "/" (1). The result points into mounts
// and is valid only while that vector is unchanged.
const MountEntry* FindMount(const std::vector<MountEntry>& mounts, std::string_view path,
                            std::optional<DeviceNumber> device) {
    const MountEntry* best = nullptr;
    const MountEntry* bestOfDevice = nullptr;
    for (const MountEntry& mount : mounts) {
        if (!IsPathPrefix(mount.mountPoint, path)) {
            continue;
        }
        // ">=": a later mount at the same point hides the earlier one.
        if (!best || mount.mountPoint.size() >= best->mountPoint.size()) {
            best = &mount;
        }
        if (device && mount.major == device->major && mount.minor == device->minor &&
            (!bestOfDevice || mount.mountPoint.size() >= bestOfDevice->mountPoint.size())) {
            bestOfDevice = &mount;
        }
    }
    return bestOfDevice ? bestOfDevice : best;
}

bool IsSystemMountPoint(std::string_view mountPoint) {
    return mountPoint == "/proc" || mountPoint == "/sys" || mountPoint == "/dev" ||
           mountPoint == "/run";
}

bool IsPseudoFileSystem(std::string_view fsType) {
    static constexpr std::array<std::string_view, 21> kPseudo = {
        "proc",        "sysfs",      "devtmpfs", "devpts", "cgroup",     "cgroup2",   "debugfs",
        "tracefs",     "securityfs", "pstore",   "bpf",    "configfs",   "fusectl",   "mqueue",
        "binfmt_misc", "efivarfs",   "autofs",   "nsfs",   "rpc_pipefs", "hugetlbfs", "selinuxfs"};
    return std::find(kPseudo.begin(), kPseudo.end(), fsType) != kPseudo.end();
}

// The order of the tests decides: a disc in a drive flagged removable is still kCdRom, and a
// network mount is kRemote whatever the flag says. An unknown flag counts as not removable.
int ClassifyDriveType(const MountEntry& mount, std::optional<bool> removable) {
    static constexpr std::array<std::string_view, 17> kRemote = {
        "nfs",         "nfs4",      "cifs",        "smb3",
        "smbfs",       "ncpfs",     "afs",         "ceph",
        "glusterfs",   "9p",        "davfs",       "fuse.sshfs",
        "fuse.rclone", "fuse.s3fs", "fuse.davfs2", "fuse.glusterfs",
        "fuse.cephfs"};
    const std::string_view type = mount.fsType;
    const std::string_view source = mount.source;
    // FUSE types outside the list are judged by their source: "user@host:/dir" is remote, while
    // "fuseblk" on "/dev/sdb1" has none of the marks and goes on to the later tests.
    if (std::find(kRemote.begin(), kRemote.end(), type) != kRemote.end() ||
        (StartsWith(type, "fuse") &&
         (StartsWith(source, "//") || source.find(":/") != std::string_view::npos ||
          source.find('@') != std::string_view::npos))) {
        return drivetype::kRemote;
    }
    if (type == "iso9660" || type == "udf" || StartsWith(source, "/dev/sr") ||
        StartsWith(source, "/dev/scd")) {
        return drivetype::kCdRom;
    }
    if (type == "tmpfs" || type == "ramfs") {
        return drivetype::kRamDisk;
    }
    if (removable.value_or(false)) {
        return drivetype::kRemovable;
    }
    if (type.empty()) {
        return drivetype::kUnknown;
    }
    return drivetype::kFixed;
}

// "1234-ABCD" gives 0x1234ABCD = 305441741, and "ffffffff" gives -1. A character that is neither a
// hex digit nor a dash ends the parse with nullopt, but what follows the eighth digit is not
// looked at.
std::optional<std::int32_t> SerialFromUuid(std::string_view uuid) {
    std::uint32_t value = 0;
    int digits = 0;
    for (char c : uuid) {
        if (c == '-') {
            continue;
        }
        const int v = HexValue(c);
        if (v < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<std::uint32_t>(v);
        if (++digits == 8) {
            return static_cast<std::int32_t>(value);
        }
    }
    return std::nullopt;
}

// The low 8 bits of minor stay at the bottom, major starts at bit 8 and the rest of minor moves up
// to bit 20: 8:1 gives 2049, 8:257 gives 0x100801.
std::int32_t SerialFromDevice(DeviceNumber device) {
    // The kernel's own 32-bit encoding of a device number.
    const std::uint32_t encoded =
        (device.minor & 0xffu) | (device.major << 8) | ((device.minor & ~0xffu) << 12);
    return static_cast<std::int32_t>(encoded);
}

std::string DeviceShortName(const MountEntry& mount) {
    const std::string_view source = mount.source;
    if (source.empty() || source == "none") {
        return mount.fsType;
    }
    if (source.front() == '/') {
        const std::size_t slash = source.find_last_of('/');
        const std::string_view name = source.substr(slash + 1);
        // A source that ends in a slash has no last part, so it is returned whole.
        return name.empty() ? std::string(source) : std::string(name);
    }
    return std::string(source);
}

}  // namespace platform
