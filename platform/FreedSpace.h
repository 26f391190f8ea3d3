#pragma once
// What deleting a file or folder would free: computed on demand for one item, by a walk of its own
// (not the scan's), for the Properties dialog and `dunmere-scan --freed`.
//
// The three figures, for the item at PATH and everything below it:
//   size          the bytes of its regular files (st_size), each inode once however many of its
//                 names lie below PATH;
//   size on disk  the blocks of the same files (st_blocks x 512), each inode once: what du counts
//                 for them;
//   freed         the blocks (st_blocks x 512) of every inode below PATH (files, folders, symbolic
//                 links, the folder PATH itself unless it is the top of a mounted file system,
//                 which stays when its contents are deleted) whose every link lies below PATH, i.e.
//                 whose link count equals the number of its names found there, less the bytes of
//                 the extents that the file system's extent map (FIEMAP) flags as shared. A file
//                 that also has a name outside PATH loses only a name when PATH is deleted, and a
//                 shared (reflinked, snapshotted, deduplicated) extent stays on disk while anything
//                 else uses it. Two kinds of blocks are counted by what they are, not per inode:
//                 an extended-attribute block that ext2/3/4 keeps apart from the inode (part of
//                 st_blocks, and shared by every file with the same attributes) counts once, by
//                 its address, and not at all when a holder stays (has a name outside PATH, or is
//                 not below PATH: the block's own count of its holders says so where the device
//                 can be read, which needs root or the disk group); data
//                 kept inline among the file system's own records (small files on Btrfs, which
//                 st_blocks rounds up to a whole block) counts at the bytes it holds.
//
// How exact "freed" is: FreedQualifier says which way it may be off, FreedReasons why.
//   at least  some bytes were counted as not freed although deleting PATH may free them: shared
//             extents (they may be shared only among files below PATH, which cannot be told
//             cheaply), and the contents of folders that could not be read;
//   at most   some bytes were counted as freed although they may not be: the file system keeps no
//             extent map (or a file's map could not be read), so shared blocks cannot be told
//             apart; or extents are compressed, and st_blocks counts them at their uncompressed
//             size while the disk frees their compressed size; or extended-attribute blocks that
//             files outside PATH may hold too (their count of holders could not be read from the
//             device), or whose address could not be read;
//   about     both; and inline data, whose records share the file system's own blocks with
//             other records: deleting frees those blocks only when they empty, so the free space
//             may grow by more or less than the bytes the data holds.
// A file system that cannot share blocks at all (tmpfs, ramfs) needs no extent map: its figure is
// exact. Whatever the qualifier, a file that a program still holds open is freed only when the
// program closes it, which no walk can see.
//
// The walk does not follow symbolic links and does not cross into other file systems: a file
// system mounted below PATH is not counted in any figure (it cannot be deleted while mounted), and
// is named in the reasons. A Btrfs subvolume below PATH is no mount although its files have a
// device number of their own (nothing is mounted there: deleting the folder deletes it), so it is
// walked and counted like any folder, and named in the reasons; a read-only one (a snapshot, as a
// rule) is not counted, since its files cannot be deleted, and is named too. An item on a pseudo
// file system (proc, sysfs ...) holds nothing on disk and is not entered. The walk is iterative,
// opens each folder relative to its parent (so paths beyond PATH_MAX work) and keeps a bounded
// number of folders open, so a tree of any depth is measured. It calls the host's DoEvents for
// every entry and asks `cancelled` as often: a cancelled measure gives no figures, only
// `cancelled`.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/tarnwellcom_export.h"
#include "platform/FileSystem.h"

namespace platform {

enum class FreedQualifier { Exact, AtLeast, AtMost, About };

struct FreedSpace {
    std::uint64_t size = 0;
    std::uint64_t sizeOnDisk = 0;
    std::uint64_t freed = 0;

    // What makes `freed` a bound rather than the exact figure (see above).
    std::uint64_t sharedBytes = 0;              // shared extents, counted as not freed
    std::uint64_t filesWithoutExtentMap = 0;    // counted as freed though sharing is unknown
    bool noExtentMap = false;                   // the file system offers no extent map at all
    std::uint64_t compressedFiles = 0;          // with compressed (encoded) extents
    std::uint64_t linkedOutside = 0;            // inodes with names outside PATH: not freed
    std::uint64_t mountsBelow = 0;              // mounted file systems below PATH: not counted
    std::uint64_t subvolumesBelow = 0;          // Btrfs subvolumes below PATH: counted
    std::uint64_t readOnlySubvolumesBelow = 0;  // read-only ones (snapshots): not counted
    std::uint64_t attributeBlocks = 0;          // attribute blocks counted, holders not known
    std::uint64_t attributeBlocksKept = 0;      // attribute blocks a file that stays holds too
    std::uint64_t attributesUnknown = 0;        // inodes whose attribute block could not be located
    std::uint64_t inlineFiles = 0;              // files whose data is inline, counted at its bytes
    bool mountRoot = false;                     // PATH is the top of a mounted file system
    bool pseudoFileSystem = false;              // PATH is on a kernel interface: nothing counted
    std::vector<UnreadableFolder> unreadableFolders;

    bool cancelled = false;  // the measure was cancelled: no figure above is meaningful
};

// Which way `freed` may be off.
TARNWELLCOM_EXPORT FreedQualifier QualifierOf(const FreedSpace& space);
// Why, one short clause each, e.g. "the file system does not tell which blocks are shared";
// notes that do not change the qualifier (links outside, mounts below) are included.
TARNWELLCOM_EXPORT std::vector<std::string> FreedReasons(const FreedSpace& space);

// The tally of a measure: fed with every inode the walk meets, it counts each inode once and
// decides at the end which are freed. Separate from the walk so the arithmetic can be tested on
// its own.
class TARNWELLCOM_EXPORT FreedTally {
  public:
    struct Inode {
        std::uint64_t device = 0;
        std::uint64_t number = 0;
        std::uint64_t links = 1;        // st_nlink
        std::uint64_t bytes = 0;        // st_size
        std::uint64_t diskBytes = 0;    // st_blocks x 512
        std::uint64_t sharedBytes = 0;  // extents flagged shared (at most diskBytes counts)
        bool regularFile = false;       // counts toward size and size on disk
        bool extentMapUnknown = false;  // sharing could not be told
        bool compressed = false;
        // An extended-attribute block kept apart from the inode (ext2/3/4), part of diskBytes and
        // shared by the inodes with the same attributes: counted once by its address.
        bool attributeBlock = false;
        std::uint64_t attributeAddress = 0;  // its physical address on the device
        std::uint64_t attributeBytes = 0;    // its size
        std::uint64_t attributeHolders = 0;  // how many inodes hold it, as it says; 0: not known
        bool attributesUnknown = false;      // it may have one whose address was not told
        // Data kept inline among the file system's records: counted as inlineBytes instead of
        // the whole block that diskBytes rounds it up to.
        bool dataInline = false;
        std::uint64_t inlineBytes = 0;
    };
    // One name of `inode` below PATH. The extent facts are read from its first name met.
    void Add(const Inode& inode);
    // Whether this inode (by device and number) has been met before: the walk then needs not read
    // its extent map again.
    bool Seen(std::uint64_t device, std::uint64_t number) const;
    // The figures: `space` gets size, size on disk, freed, sharedBytes, filesWithoutExtentMap,
    // compressedFiles, linkedOutside, attributeBlocks, attributeBlocksKept, attributesUnknown and
    // inlineFiles; its other fields are left as they are.
    void Finish(FreedSpace& space) const;

  private:
    struct Linked {
        Inode inode;
        std::uint64_t namesFound = 0;
    };
    struct Key {
        std::uint64_t device;
        std::uint64_t number;
        bool operator==(const Key&) const = default;
    };
    struct AttributeBlock {
        std::uint64_t bytes = 0;
        std::uint64_t holders = 0;  // as the block says; 0: not known
        std::uint64_t found = 0;    // holders met
        bool kept = false;          // a holder met stays
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return std::hash<std::uint64_t>()(key.number * 0x9E3779B97F4A7C15ULL ^ key.device);
        }
    };
    // The attribute blocks met, by device and address: whether an inode that stays holds one.
    using AttributeBlocks = std::unordered_map<Key, AttributeBlock, KeyHash>;
    // Adds one inode's share to the figures: to freed when `freed`, else to linkedOutside; its
    // attribute block to `blocks`.
    static void Count(const Inode& inode, bool freed, FreedSpace& space, AttributeBlocks& blocks);
    // Inodes with one link, counted as they come; those with more wait until the walk is over.
    FreedSpace m_single;
    AttributeBlocks m_singleBlocks;
    std::unordered_map<Key, Linked, KeyHash> m_linked;
};

// Measures the item at `path` (made absolute by the caller). Raises platform::Error when the item
// itself cannot be looked at (53 when it is not there, 70 when access is denied ...); folders
// below it that cannot be read are listed in unreadableFolders and count as empty.
TARNWELLCOM_EXPORT FreedSpace MeasureFreedSpace(const std::string& path,
                                                const std::function<bool()>& cancelled = {});

}  // namespace platform
