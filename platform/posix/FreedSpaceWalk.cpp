// The walk of "what deleting would free" (platform/FreedSpace.h) over POSIX: folders opened
// relative to their parent with openat, listed with getdents64, every entry looked at with statx
// (links not followed), each regular file's extent map read with FIEMAP, and on ext2/3/4 the place
// of each inode's extended attributes (FIEMAP_FLAG_XATTR) and, where the device can be read, how
// many inodes hold an attribute block (its header's count). All through the table of system calls,
// so tests can make any of them fail; only the file system's type (fstatfs) and the attribute
// blocks' headers (pread) are asked directly.
//
// A device number that changes below PATH is a mounted file system, not entered, unless the entry
// is no mount root (statx says so; where statx cannot, the mount table has no mount at its path)
// and is the root folder of a Btrfs subvolume: that is walked like any folder, unless it is
// read-only (its files cannot be deleted).
//
// The walk keeps a stack of folders being listed. Only the deepest kMaxOpenFolders of them keep
// their descriptor: a folder whose descriptor was given up is opened again through ".." of its
// child when the walk climbs back to it, and checked to be the same folder (device and inode), so
// a tree of any depth, beyond PATH_MAX, is walked with a bounded number of descriptors.
#include <linux/btrfs.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/FreedSpace.h"
#include "platform/Host.h"
#include "platform/Volume.h"
#include "platform/posix/PosixErrors.h"
#include "platform/posix/SystemCalls.h"

namespace platform {

namespace {

constexpr std::size_t kMaxOpenFolders = 32;
constexpr std::size_t kDirectoryBuffer = 64 * 1024;
constexpr std::uint32_t kMaskNeeded =
    STATX_TYPE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS;

class Descriptor {
  public:
    explicit Descriptor(int fd = -1) noexcept : m_fd(fd) {}
    ~Descriptor() { Reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor(Descriptor&& other) noexcept : m_fd(other.Release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    int Get() const noexcept { return m_fd; }
    int Release() noexcept {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void Reset(int fd = -1) noexcept {
        if (m_fd >= 0) {
            posix::Sys().close(m_fd);
        }
        m_fd = fd;
    }

  private:
    int m_fd;
};

int StatEntry(int dirfd, const char* name, struct statx& status) {
    int result = 0;
    do {
        result = posix::Sys().statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_STATX_DONT_SYNC,
                                    kMaskNeeded, &status);
    } while (result != 0 && errno == EINTR);
    return result;
}

std::uint64_t DeviceOf(const struct statx& status) {
    return makedev(status.stx_dev_major, status.stx_dev_minor);
}

bool IsMountRoot(const struct statx& status) {
    return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0 &&
           (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
}

// Whether statx tells mount roots apart at all (it does since Linux 5.8).
bool KnowsMountRoots(const struct statx& status) {
    return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0;
}

// The inode number of the root folder of every Btrfs subvolume.
constexpr std::uint64_t kSubvolumeRootInode = 256;

// The type of the file system that holds `name` in `dirfd` (a statfs magic number), 0 when it
// cannot be told.
long FileSystemMagic(int dirfd, const char* name) {
    Descriptor item(posix::OpenAt(dirfd, name, O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct statfs volume {};
    if (item.Get() < 0 || posix::Sys().fstatfs(item.Get(), &volume) != 0) {
        return 0;
    }
    return static_cast<long>(volume.f_type);
}

std::uint64_t RoundUp(std::uint64_t bytes, std::uint64_t unit) {
    return unit == 0 ? bytes : (bytes + unit - 1) / unit * unit;
}

// Whether the subvolume whose root folder is `name` in `dirfd` is read-only. One whose flags
// cannot be read counts as deletable, as any folder.
bool IsReadOnlySubvolume(int dirfd, const char* name) {
    Descriptor folder(posix::OpenAt(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    std::uint64_t flags = 0;
    return folder.Get() >= 0 &&
           posix::Sys().ioctl(folder.Get(), BTRFS_IOC_SUBVOL_GETFLAGS, &flags) == 0 &&
           (flags & BTRFS_SUBVOL_RDONLY) != 0;
}

// The folder that holds `path` (opened for lookups only) and the item's name in it. Opened one
// component at a time, so a path longer than PATH_MAX can be reached.
Descriptor OpenParentOf(const std::string& path, std::string& name) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') {
        --end;
    }
    const std::size_t slash = path.rfind('/', end - 1);
    if (path.empty() || (slash == 0 && end == 1)) {
        name = path.empty() ? "." : "/";  // "/" itself: looked at from the working folder
        return Descriptor(AT_FDCWD);
    }
    name = path.substr(slash == std::string::npos ? 0 : slash + 1,
                       end - (slash == std::string::npos ? 0 : slash + 1));
    const bool absolute = path.front() == '/';
    Descriptor folder(
        posix::OpenAt(AT_FDCWD, absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() < 0) {
        throw posix::ErrorFromErrno(errno, "MeasureFreedSpace", path, errnum::kPathNotFound);
    }
    const std::size_t stop = slash == std::string::npos ? 0 : slash;
    std::size_t at = 0;
    while (at < stop) {
        while (at < stop && path[at] == '/') {
            ++at;
        }
        if (at >= stop) {
            break;
        }
        const std::size_t next = std::min(path.find('/', at), stop);
        const std::string component = path.substr(at, next - at);
        Descriptor inner(
            posix::OpenAt(folder.Get(), component.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (inner.Get() < 0) {
            throw posix::ErrorFromErrno(errno, "MeasureFreedSpace", path, errnum::kPathNotFound);
        }
        folder = std::move(inner);
        at = next;
    }
    return folder;
}

// The extent map of one file: the bytes of its shared extents, whether some are compressed, or
// the errno that kept it from being read.
struct ExtentFacts {
    std::uint64_t sharedBytes = 0;
    bool compressed = false;
    std::uint64_t inlineBytes = 0;  // of extents kept inline or packed with other data
    std::uint64_t mappedBytes = 0;  // of the other extents
    int error = 0;
};

// Data not yet written out (delayed allocation) has no place yet, and the data of a small file may
// still be kept inline: when `small`, such a file is written out first (FIEMAP_FLAG_SYNC), once,
// and its map read again. A larger file's reserved blocks are what st_blocks counts already.
ExtentFacts ReadExtentMap(int fd, bool small) {
    constexpr std::size_t kExtents = 64;
    // The request's header with room for kExtents extents after it (8-byte words keep both
    // aligned).
    constexpr std::size_t kWords =
        (sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent) + 7) / 8;
    std::vector<std::uint64_t> words(kWords);
    auto* map = reinterpret_cast<struct fiemap*>(words.data());
    ExtentFacts facts;
    std::uint64_t start = 0;
    std::uint32_t flags = 0;
    for (;;) {
        std::memset(map, 0, sizeof *map);
        map->fm_start = start;
        map->fm_length = FIEMAP_MAX_OFFSET - start;
        map->fm_flags = flags;
        map->fm_extent_count = kExtents;
        if (posix::Sys().ioctl(fd, FS_IOC_FIEMAP, map) != 0) {
            if (errno == EINTR) {
                continue;
            }
            facts.error = errno;
            return facts;
        }
        const std::uint32_t count = std::min<std::uint32_t>(map->fm_mapped_extents, kExtents);
        if (count == 0) {
            return facts;
        }
        const bool delayed = std::any_of(map->fm_extents, map->fm_extents + count,
                                         [](const struct fiemap_extent& extent) {
                                             return (extent.fe_flags & FIEMAP_EXTENT_DELALLOC) != 0;
                                         });
        if (small && delayed && flags == 0) {
            flags = FIEMAP_FLAG_SYNC;
            facts = ExtentFacts();
            start = 0;
            continue;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const struct fiemap_extent& extent = map->fm_extents[i];
            if ((extent.fe_flags & FIEMAP_EXTENT_SHARED) != 0) {
                facts.sharedBytes += extent.fe_length;
            }
            if ((extent.fe_flags & FIEMAP_EXTENT_ENCODED) != 0) {
                facts.compressed = true;
            }
            if ((extent.fe_flags & (FIEMAP_EXTENT_DATA_INLINE | FIEMAP_EXTENT_DATA_TAIL)) != 0) {
                facts.inlineBytes += extent.fe_length;
            } else {
                facts.mappedBytes += extent.fe_length;
            }
            if ((extent.fe_flags & FIEMAP_EXTENT_LAST) != 0) {
                return facts;
            }
        }
        const struct fiemap_extent& last = map->fm_extents[count - 1];
        const std::uint64_t next = last.fe_logical + last.fe_length;
        if (next <= start) {
            return facts;  // a map that does not move on would loop for ever
        }
        start = next;
    }
}

// Where ext2/3/4 keep an inode's extended attributes, as FIEMAP_FLAG_XATTR tells: nowhere, in the
// inode itself (an inline extent), or in a block of their own (its address). A block is reported
// only when the inode holds none: with attributes in both places only the inode's are told.
struct AttributePlace {
    bool inInode = false;
    bool block = false;
    std::uint64_t address = 0;
    std::uint64_t length = 0;
    int error = 0;
};

AttributePlace ReadAttributePlace(int fd) {
    constexpr std::size_t kExtents = 2;
    constexpr std::size_t kWords =
        (sizeof(struct fiemap) + kExtents * sizeof(struct fiemap_extent) + 7) / 8;
    std::vector<std::uint64_t> words(kWords);
    auto* map = reinterpret_cast<struct fiemap*>(words.data());
    AttributePlace place;
    int result = 0;
    do {
        std::memset(map, 0, sizeof *map);
        map->fm_length = FIEMAP_MAX_OFFSET;
        map->fm_flags = FIEMAP_FLAG_XATTR;
        map->fm_extent_count = kExtents;
        result = posix::Sys().ioctl(fd, FS_IOC_FIEMAP, map);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        place.error = errno;
        return place;
    }
    const std::uint32_t count = std::min<std::uint32_t>(map->fm_mapped_extents, kExtents);
    for (std::uint32_t i = 0; i < count; ++i) {
        const struct fiemap_extent& extent = map->fm_extents[i];
        if ((extent.fe_flags & FIEMAP_EXTENT_DATA_INLINE) != 0) {
            place.inInode = true;
        } else {
            place.block = true;
            place.address = extent.fe_physical;
            place.length = extent.fe_length;
        }
    }
    return place;
}

// The header of an ext2/3/4 attribute block: its magic number, then how many inodes hold it, both
// little-endian.
constexpr std::uint32_t kAttributeBlockMagic = 0xEA020000;

std::uint32_t LittleEndian32(const unsigned char* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// An errno that means the file system has no extent map to give.
bool MeansNoExtentMap(int error) {
    return error == EOPNOTSUPP || error == ENOTTY || error == ENOSYS;
}

class FreedSpaceWalk {
  public:
    FreedSpaceWalk(std::string path, const std::function<bool()>& cancelled)
        : m_path(std::move(path)), m_cancelled(cancelled) {}

    FreedSpace Run();

  private:
    struct Subfolder {
        std::string name;
        std::uint64_t device = 0;  // as the listing saw it
    };
    struct Frame {
        std::string name;
        Descriptor fd;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::vector<Subfolder> pending;  // subfolders not entered yet, taken from the back
    };

    bool Poll();
    // Looks at one entry of `folder` (its descriptor) and counts it; false when the folder must
    // be given up (an entry could not be looked at), with `error` set.
    bool Visit(Frame& frame, const char* name, int& error);
    // Whether the entry `name` of the folder on top of the stack (or PATH itself, when `name` is
    // empty) is where a file system is mounted.
    bool IsMount(const struct statx& status, const std::string& name) const;
    FreedTally::Inode InodeOf(const struct statx& status) const;
    void ReadExtents(int dirfd, const char* name, FreedTally::Inode& inode,
                     std::uint64_t blockSize);
    // Where the inode open at `fd` keeps its extended attributes (ext2/3/4 only). `dataBytes` is
    // what its data takes of diskBytes, when known: what is beyond it may be an attribute block.
    void ReadAttributes(int fd, FreedTally::Inode& inode, const std::uint64_t* dataBytes,
                        std::uint64_t blockSize);
    // The same for a folder or another inode that is no regular file.
    void ReadOtherAttributes(int dirfd, const char* name, const struct statx& status,
                             FreedTally::Inode& inode);
    // How many inodes hold the attribute block at `address`, as its header on the device says;
    // 0 when the device cannot be read (an ordinary user) or the block is no attribute block.
    std::uint64_t AttributeHolders(std::uint64_t address);
    // Lists the folder on top of the stack, counting its entries.
    void List(Frame& frame);
    void Enter(Frame& parent);
    void Leave();
    void Unreadable(std::size_t depth, const std::string& name, int error);
    std::string PathAt(std::size_t depth, const std::string& name) const;

    std::string m_path;
    const std::function<bool()>& m_cancelled;
    bool m_stop = false;
    std::uint64_t m_device = 0;
    bool m_memoryFileSystem = false;  // cannot share blocks: no extent map needed
    bool m_noExtentMap = false;
    bool m_extended = false;   // ext2/3/4: attribute blocks apart from the inode, maybe shared
    bool m_btrfs = false;      // subvolumes have device numbers of their own
    std::string m_deviceNode;  // the block device of PATH's file system, as mounted
    bool m_deviceTried = false;
    Descriptor m_deviceFd;
    std::unordered_map<std::uint64_t, std::uint64_t> m_holders;  // by attribute block address
    std::vector<MountEntry> m_mounts;
    std::vector<Frame> m_stack;
    std::size_t m_lowestOpen = 0;  // frames from here to the top keep their descriptor
    FreedTally m_tally;
    FreedSpace m_space;
    std::unique_ptr<char[]> m_buffer;
};

bool FreedSpaceWalk::Poll() {
    if (m_stop) {
        return false;
    }
    DoEvents();
    if (!m_stop && m_cancelled && m_cancelled()) {
        m_stop = true;
    }
    return !m_stop;
}

bool FreedSpaceWalk::IsMount(const struct statx& status, const std::string& name) const {
    if (KnowsMountRoots(status)) {
        return IsMountRoot(status);
    }
    // An older kernel: the mount table says what is mounted where.
    std::string path = name.empty() ? m_path : PathAt(m_stack.size() - 1, name);
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return std::any_of(m_mounts.begin(), m_mounts.end(),
                       [&](const MountEntry& mount) { return mount.mountPoint == path; });
}

FreedTally::Inode FreedSpaceWalk::InodeOf(const struct statx& status) const {
    FreedTally::Inode inode;
    inode.device = DeviceOf(status);
    inode.number = status.stx_ino;
    // A folder cannot have names elsewhere: its link count counts its subfolders' "..".
    inode.links = S_ISDIR(status.stx_mode) ? 1 : status.stx_nlink;
    inode.bytes = status.stx_size;
    inode.diskBytes = status.stx_blocks * 512;
    inode.regularFile = S_ISREG(status.stx_mode);
    return inode;
}

std::uint64_t FreedSpaceWalk::AttributeHolders(std::uint64_t address) {
    const auto known = m_holders.find(address);
    if (known != m_holders.end()) {
        return known->second;
    }
    if (!m_deviceTried) {
        m_deviceTried = true;
        // Only the device that holds the file system: the mount table's name is checked.
        Descriptor device(m_deviceNode.empty() || m_deviceNode.front() != '/'
                              ? -1
                              : posix::OpenAt(AT_FDCWD, m_deviceNode.c_str(),
                                              O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat status {};
        if (device.Get() >= 0 && posix::Sys().fstat(device.Get(), &status) == 0 &&
            S_ISBLK(status.st_mode) && status.st_rdev == m_device) {
            m_deviceFd = std::move(device);
        }
    }
    std::uint64_t holders = 0;
    unsigned char header[8] = {};
    if (m_deviceFd.Get() >= 0 &&
        posix::Sys().pread(m_deviceFd.Get(), header, sizeof header, static_cast<off_t>(address)) ==
            static_cast<ssize_t>(sizeof header) &&
        LittleEndian32(header) == kAttributeBlockMagic) {
        holders = LittleEndian32(header + 4);
    }
    m_holders.emplace(address, holders);
    return holders;
}

void FreedSpaceWalk::ReadAttributes(int fd, FreedTally::Inode& inode,
                                    const std::uint64_t* dataBytes, std::uint64_t blockSize) {
    const AttributePlace place = ReadAttributePlace(fd);
    // Blocks beyond the data may be an attribute block the map does not show (or, in a large
    // or fragmented file, blocks of its extent tree, which cannot be told apart from it).
    const bool beyondData = dataBytes == nullptr || inode.diskBytes >= *dataBytes + blockSize;
    if (place.error != 0) {
        inode.attributesUnknown = beyondData;
        return;
    }
    if (place.block) {
        inode.attributeBlock = true;
        inode.attributeAddress = place.address;
        inode.attributeBytes = place.length;
        inode.attributeHolders = AttributeHolders(place.address);
        return;
    }
    // Attributes in the inode hide a block that holds those that did not fit.
    inode.attributesUnknown = place.inInode && beyondData;
}

void FreedSpaceWalk::ReadOtherAttributes(int dirfd, const char* name, const struct statx& status,
                                         FreedTally::Inode& inode) {
    const std::uint64_t blockSize = status.stx_blksize;
    if (!m_extended || inode.diskBytes == 0) {
        return;
    }
    if (S_ISDIR(status.stx_mode)) {
        // A folder's size is its blocks: anything beyond them is an attribute block (or the
        // index blocks of a very large folder).
        const std::uint64_t dataBytes = RoundUp(inode.bytes, blockSize);
        if (inode.diskBytes < dataBytes + blockSize) {
            return;
        }
        Descriptor folder(
            posix::OpenAt(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.Get() < 0) {
            inode.attributesUnknown = true;
            return;
        }
        ReadAttributes(folder.Get(), inode, &dataBytes, blockSize);
        return;
    }
    // A symbolic link cannot be opened to ask: a short one is kept in the inode, a long one in a
    // block; more than that holds attributes, at an address that cannot be read.
    constexpr std::uint64_t kInodeLinkBytes = 60;
    const std::uint64_t dataBytes = S_ISLNK(status.stx_mode) && inode.bytes >= kInodeLinkBytes
                                        ? RoundUp(inode.bytes, blockSize)
                                        : 0;
    inode.attributesUnknown = inode.diskBytes > dataBytes;
}

void FreedSpaceWalk::ReadExtents(int dirfd, const char* name, FreedTally::Inode& inode,
                                 std::uint64_t blockSize) {
    if (!inode.regularFile || inode.diskBytes == 0 || m_memoryFileSystem ||
        (inode.links > 1 && m_tally.Seen(inode.device, inode.number))) {
        return;
    }
    if (m_noExtentMap && !m_extended) {
        inode.extentMapUnknown = true;
        return;
    }
    Descriptor file(
        posix::OpenAt(dirfd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0) {
        inode.extentMapUnknown = true;
        return;
    }
    ExtentFacts facts;
    facts.error = EOPNOTSUPP;
    if (!m_noExtentMap) {
        facts = ReadExtentMap(file.Get(), inode.bytes < blockSize);
    }
    if (facts.error != 0) {
        inode.extentMapUnknown = true;
        m_noExtentMap = m_noExtentMap || MeansNoExtentMap(facts.error);
    } else {
        inode.sharedBytes = facts.sharedBytes;
        inode.compressed = facts.compressed;
        if (facts.inlineBytes > 0) {
            // The map gives an inline extent the length of a block: it holds the file's bytes.
            inode.dataInline = true;
            inode.inlineBytes = std::min(facts.inlineBytes, inode.bytes) + facts.mappedBytes;
        }
    }
    if (m_extended) {
        const std::uint64_t dataBytes = RoundUp(facts.mappedBytes, blockSize);
        ReadAttributes(file.Get(), inode, facts.error == 0 ? &dataBytes : nullptr, blockSize);
    }
}

bool FreedSpaceWalk::Visit(Frame& frame, const char* name, int& error) {
    struct statx status {};
    if (StatEntry(frame.fd.Get(), name, status) != 0) {
        if (errno == ENOENT) {
            return true;  // gone since the listing: nothing to free
        }
        error = errno;
        return false;
    }
    const std::uint64_t device = DeviceOf(status);
    if (device != frame.device || KnowsMountRoots(status)) {
        if (IsMount(status, name)) {
            ++m_space.mountsBelow;
            return true;
        }
        if (device != frame.device) {
            // No mount: a subvolume, whose files are numbered apart, or something unknown.
            if (!m_btrfs || !S_ISDIR(status.stx_mode) || status.stx_ino != kSubvolumeRootInode) {
                ++m_space.mountsBelow;
                return true;
            }
            // A read-only one (a snapshot, mostly) refuses to have its files deleted: it stays.
            if (IsReadOnlySubvolume(frame.fd.Get(), name)) {
                ++m_space.readOnlySubvolumesBelow;
                return true;
            }
            ++m_space.subvolumesBelow;
        }
    }
    FreedTally::Inode inode = InodeOf(status);
    if (S_ISREG(status.stx_mode)) {
        ReadExtents(frame.fd.Get(), name, inode, status.stx_blksize);
    } else {
        ReadOtherAttributes(frame.fd.Get(), name, status, inode);
    }
    m_tally.Add(inode);
    if (S_ISDIR(status.stx_mode)) {
        frame.pending.push_back({name, device});
    }
    return true;
}

void FreedSpaceWalk::List(Frame& frame) {
    const int fd = frame.fd.Get();
    for (;;) {
        const ssize_t got = posix::Sys().getdents64(fd, m_buffer.get(), kDirectoryBuffer);
        if (got == 0) {
            return;
        }
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            Unreadable(m_stack.size() - 1, {}, errno);
            return;
        }
        for (ssize_t offset = 0; offset < got;) {
            const auto* entry = reinterpret_cast<const dirent64*>(m_buffer.get() + offset);
            offset += entry->d_reclen;
            const char* name = entry->d_name;
            if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
                continue;
            }
            if (!Poll()) {
                return;
            }
            int error = 0;
            if (!Visit(frame, name, error)) {
                Unreadable(m_stack.size() - 1, {}, error);
                return;
            }
        }
    }
}

void FreedSpaceWalk::Enter(Frame& parent) {
    Subfolder subfolder = std::move(parent.pending.back());
    parent.pending.pop_back();
    Descriptor fd(posix::OpenAt(parent.fd.Get(), subfolder.name.c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat status {};
    const int error = fd.Get() < 0 ? errno : posix::Sys().fstat(fd.Get(), &status) != 0 ? errno : 0;
    if (error != 0) {
        Unreadable(m_stack.size() - 1, subfolder.name, error);
        return;
    }
    if (status.st_dev != subfolder.device) {
        ++m_space.mountsBelow;  // mounted since it was looked at
        return;
    }
    Frame frame;
    frame.name = std::move(subfolder.name);
    frame.fd = std::move(fd);
    frame.device = status.st_dev;
    frame.inode = status.st_ino;
    m_stack.push_back(std::move(frame));
    if (m_stack.size() - m_lowestOpen > kMaxOpenFolders) {
        m_stack[m_lowestOpen].fd.Reset();
        ++m_lowestOpen;
    }
    List(m_stack.back());
}

void FreedSpaceWalk::Leave() {
    Frame child = std::move(m_stack.back());
    m_stack.pop_back();
    if (m_stack.empty() || m_lowestOpen < m_stack.size()) {
        return;
    }
    // The parent gave up its descriptor: opened again through the child, if it is still the same.
    Frame& parent = m_stack.back();
    Descriptor fd(posix::OpenAt(child.fd.Get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    int error = 0;
    if (fd.Get() < 0) {
        error = errno;
    } else if (posix::Sys().fstat(fd.Get(), &status) != 0) {
        error = errno;
    } else if (status.st_dev != parent.device || status.st_ino != parent.inode) {
        error = ENOENT;  // moved during the walk: its other subfolders are no longer below PATH
    }
    m_lowestOpen = m_stack.size() - 1;
    if (error != 0) {
        parent.pending.clear();
        Unreadable(m_stack.size() - 1, {}, error);
        return;
    }
    parent.fd = std::move(fd);
}

std::string FreedSpaceWalk::PathAt(std::size_t depth, const std::string& name) const {
    std::string path = m_path;
    for (std::size_t i = 1; i <= depth && i < m_stack.size(); ++i) {
        path = BuildPath(path, m_stack[i].name);
    }
    if (!name.empty()) {
        path = BuildPath(path, name);
    }
    return path;
}

void FreedSpaceWalk::Unreadable(std::size_t depth, const std::string& name, int error) {
    m_space.unreadableFolders.push_back({PathAt(depth, name), std::strerror(error)});
}

FreedSpace FreedSpaceWalk::Run() {
    std::string name;
    Descriptor parent = OpenParentOf(m_path, name);
    struct statx status {};
    if (StatEntry(parent.Get(), name.c_str(), status) != 0) {
        throw posix::ErrorFromErrno(errno, "MeasureFreedSpace", m_path, errnum::kFileNotFound);
    }
    if ((status.stx_mask & kMaskNeeded) != kMaskNeeded) {
        throw Error(errnum::kDeviceIoError, "MeasureFreedSpace",
                    "Device I/O error: " + m_path + " (the file system does not give its sizes)");
    }
    m_device = DeviceOf(status);
    const VolumeTable volumes;
    m_mounts = volumes.Mounts();
    for (const MountEntry& mount : m_mounts) {
        if (makedev(mount.major, mount.minor) == m_device) {
            m_space.pseudoFileSystem = m_space.pseudoFileSystem || IsPseudoFileSystem(mount.fsType);
            m_memoryFileSystem = mount.fsType == "tmpfs" || mount.fsType == "ramfs";
            m_deviceNode = mount.source;
        }
    }
    if (m_space.pseudoFileSystem) {
        return m_space;
    }
    const int parentFd = parent.Get();
    const long magic = FileSystemMagic(parentFd, name.c_str());
    m_extended = magic == EXT4_SUPER_MAGIC;  // ext2 and ext3 have the same
    m_btrfs = magic == BTRFS_SUPER_MAGIC;
    FreedTally::Inode inode = InodeOf(status);
    if (!S_ISDIR(status.stx_mode)) {
        if (S_ISREG(status.stx_mode)) {
            ReadExtents(parentFd, name.c_str(), inode, status.stx_blksize);
        } else {
            ReadOtherAttributes(parentFd, name.c_str(), status, inode);
        }
        m_tally.Add(inode);
        m_tally.Finish(m_space);
        m_space.noExtentMap = m_noExtentMap;
        return m_space;
    }
    // The top of a mounted file system stays when what it holds is deleted.
    m_space.mountRoot = IsMount(status, {});
    if (!m_space.mountRoot) {
        ReadOtherAttributes(parentFd, name.c_str(), status, inode);
        m_tally.Add(inode);
    }
    Frame root;
    root.fd.Reset(
        posix::OpenAt(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd.Get() < 0) {
        throw posix::ErrorFromErrno(errno, "MeasureFreedSpace", m_path, errnum::kPathNotFound);
    }
    parent.Reset();
    root.device = m_device;
    root.inode = status.stx_ino;
    m_buffer = std::make_unique<char[]>(kDirectoryBuffer);
    m_stack.push_back(std::move(root));
    List(m_stack.back());
    while (!m_stack.empty() && Poll()) {
        if (m_stack.back().pending.empty()) {
            Leave();
        } else {
            Enter(m_stack.back());
        }
    }
    if (m_stop) {
        FreedSpace cancelled;
        cancelled.cancelled = true;
        return cancelled;
    }
    m_tally.Finish(m_space);
    m_space.noExtentMap = m_noExtentMap;
    return m_space;
}

}  // namespace

FreedSpace MeasureFreedSpace(const std::string& path, const std::function<bool()>& cancelled) {
    return FreedSpaceWalk(path, cancelled).Run();
}

}  // namespace platform
