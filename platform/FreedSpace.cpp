// The arithmetic of "what deleting would free" (FreedSpace.h): each inode once, freed when all its
// links were found, shared extents subtracted, attribute blocks once by address, inline data at its
// bytes; and the words for how exact the result is.
#include "platform/FreedSpace.h"

#include <algorithm>

namespace platform {

namespace {

// "1 folder" / "3 folders".
std::string Counted(std::uint64_t count, const char* one, const char* many) {
    // Zero takes the plural form, so only a count of exactly 1 reads as singular.
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Sorts the doubts about `freed` into two directions: `lower` means the real amount may be larger
// than the figure, `upper` that it may be smaller. For example, sharedBytes = 4096 alone gives
// AtLeast, compressedFiles = 2 alone gives AtMost, and both together give About. Files that stay
// because of outside links, kept attribute blocks, mounts and subvolumes do not change the
// qualifier.
FreedQualifier QualifierOf(const FreedSpace& space) {
    const bool lower =
        space.sharedBytes > 0 || !space.unreadableFolders.empty() || space.inlineFiles > 0;
    // Inline files stand in both conditions, so a single one is enough to make the result About.
    const bool upper = space.filesWithoutExtentMap > 0 || space.compressedFiles > 0 ||
                       space.attributeBlocks > 0 || space.attributesUnknown > 0 ||
                       space.inlineFiles > 0;
    if (lower && upper) {
        return FreedQualifier::About;
    }
    if (lower) {
        return FreedQualifier::AtLeast;
    }
    return upper ? FreedQualifier::AtMost : FreedQualifier::Exact;
}

// Gives one sentence for each condition that holds, in the fixed order of the tests, and an empty
// list when none does. It covers more than QualifierOf looks at, so an Exact result can still
// carry reasons, such as files with hard links outside the folder.
std::vector<std::string> FreedReasons(const FreedSpace& space) {
    std::vector<std::string> reasons;
    if (space.pseudoFileSystem) {
        reasons.push_back("a kernel interface, nothing of it is stored on disk");
    }
    if (space.mountRoot) {
        reasons.push_back("the top of a mounted file system: its own folder stays");
    }
    if (space.sharedBytes > 0) {
        reasons.push_back("blocks it shares with other files (copies, snapshots) are not counted");
    }
    if (!space.unreadableFolders.empty()) {
        reasons.push_back(Counted(space.unreadableFolders.size(), "folder", "folders") +
                          " could not be read");
    }
    if (space.filesWithoutExtentMap > 0) {
        // With noExtentMap set, one general sentence replaces the count of files.
        reasons.push_back(space.noExtentMap
                              ? std::string("the file system does not tell which blocks are shared")
                              : "the shared blocks of " +
                                    Counted(space.filesWithoutExtentMap, "file", "files") +
                                    " could not be read");
    }
    if (space.compressedFiles > 0) {
        reasons.push_back(space.compressedFiles == 1
                              ? std::string("1 compressed file counts at its uncompressed size")
                              : std::to_string(space.compressedFiles) +
                                    " compressed files count at their uncompressed size");
    }
    if (space.attributeBlocks > 0) {
        reasons.push_back(space.attributeBlocks == 1
                              ? std::string("1 extended-attribute block is counted, which files "
                                            "outside it may share")
                              : std::to_string(space.attributeBlocks) +
                                    " extended-attribute blocks are counted, which files outside "
                                    "it may share");
    }
    if (space.attributesUnknown > 0) {
        reasons.push_back("the extended-attribute blocks of " +
                          Counted(space.attributesUnknown, "file", "files") +
                          " could not be located");
    }
    if (space.inlineFiles > 0) {
        reasons.push_back(Counted(space.inlineFiles, "small file is", "small files are") +
                          " kept among the file system's records and counted at the bytes " +
                          (space.inlineFiles == 1 ? "it holds" : "they hold"));
    }
    if (space.linkedOutside > 0) {
        reasons.push_back(Counted(space.linkedOutside, "file has", "files have") +
                          " hard links outside it and would not be freed");
    }
    if (space.mountsBelow > 0) {
        reasons.push_back(
            Counted(space.mountsBelow, "mounted file system", "mounted file systems") +
            " below it " + (space.mountsBelow == 1 ? "is" : "are") +
            " not counted: a mounted file system cannot be deleted");
    }
    if (space.attributeBlocksKept > 0) {
        reasons.push_back(Counted(space.attributeBlocksKept, "extended-attribute block",
                                  "extended-attribute blocks") +
                          " shared with files that stay " +
                          (space.attributeBlocksKept == 1 ? "is" : "are") + " not counted");
    }
    if (space.readOnlySubvolumesBelow > 0) {
        reasons.push_back(
            Counted(space.readOnlySubvolumesBelow, "read-only subvolume", "read-only subvolumes") +
            " below it " + (space.readOnlySubvolumesBelow == 1 ? "is" : "are") +
            " not counted: the files of a read-only subvolume cannot be deleted");
    }
    if (space.subvolumesBelow > 0) {
        reasons.push_back(Counted(space.subvolumesBelow, "subvolume", "subvolumes") + " below it " +
                          (space.subvolumesBelow == 1 ? "is" : "are") +
                          " counted: deleting the folders deletes them");
    }
    return reasons;
}

// Books one inode, whose fate the caller has already decided. Take a regular file to be freed with
// 12288 bytes on disk, 4096 of them its attribute block and 4096 shared: sizeOnDisk grows by
// 12288, freed and sharedBytes by 4096 each, and the attribute block's 4096 waits in `blocks` for
// Finish.
void FreedTally::Count(const Inode& inode, bool freed, FreedSpace& space, AttributeBlocks& blocks) {
    // The sizes are added before `freed` is looked at, so they include files that would stay.
    if (inode.regularFile) {
        space.size += inode.bytes;
        space.sizeOnDisk += inode.diskBytes;
    }
    std::uint64_t own = inode.diskBytes;
    if (inode.attributeBlock) {
        // Counted once for all its holders, when the walk is over.
        const std::uint64_t attribute = std::min(inode.attributeBytes, own);
        // The std::min above keeps this unsigned subtraction from wrapping below zero; `shared` is
        // capped in the same way.
        own -= attribute;
        // The device is part of the key because block addresses repeat from one device to another.
        // The first holder met sets the block's bytes and holder count; later ones only raise
        // `found`.
        auto [at, added] = blocks.try_emplace(Key{inode.device, inode.attributeAddress},
                                              AttributeBlock{attribute, inode.attributeHolders});
        ++at->second.found;
        // Once one holder stays, the block stays, whatever later holders say.
        at->second.kept = at->second.kept || !freed;
    }
    // This return must come after the attribute block is booked, so that a file that stays marks
    // its block as kept. It also keeps such a file out of the counts below, which qualify only
    // what is freed.
    if (!freed) {
        ++space.linkedOutside;
        return;
    }
    const std::uint64_t shared = std::min(inode.sharedBytes, own);
    own -= shared;
    if (inode.dataInline && own > 0) {  // inline data in an inode (ext4) takes no block
        own = std::min(own, inode.inlineBytes);
        ++space.inlineFiles;
    }
    space.freed += own;
    space.sharedBytes += shared;
    // A file with nothing left to free adds no doubt about shared blocks.
    if (inode.extentMapUnknown && own > 0) {
        ++space.filesWithoutExtentMap;
    }
    if (inode.compressed) {
        ++space.compressedFiles;
    }
    if (inode.attributesUnknown) {
        ++space.attributesUnknown;
    }
}

// Call once for each name found. An inode with one link is booked at once and not remembered, so
// adding it twice would count it twice. One with more links waits for Finish, when the number of
// its names found is known.
void FreedTally::Add(const Inode& inode) {
    if (inode.links <= 1) {
        Count(inode, true, m_single, m_singleBlocks);
        return;
    }
    // The entry starts at 0 names and the next line counts this one, so the first name gives 1.
    // Later names keep the facts stored with the first.
    auto [at, added] = m_linked.try_emplace(Key{inode.device, inode.number}, Linked{inode, 0});
    ++at->second.namesFound;
}

// True only for inodes added with more than one link; the others are never entered in m_linked.
bool FreedTally::Seen(std::uint64_t device, std::uint64_t number) const {
    return m_linked.find(Key{device, number}) != m_linked.end();
}

// Works on copies of the running sums, so the tally itself is unchanged and calling this again
// does not count anything twice.
void FreedTally::Finish(FreedSpace& space) const {
    FreedSpace all = m_single;
    AttributeBlocks blocks = m_singleBlocks;
    // An inode with 3 links and 2 names found is not freed and adds 1 to linkedOutside, not one
    // per name. This loop must run before the one over `blocks`, because Count still adds holders
    // there.
    for (const auto& [key, linked] : m_linked) {
        // A name may be found twice if the tree changes during the walk: never more than freed.
        Count(linked.inode, linked.namesFound >= linked.inode.links, all, blocks);
    }
    // A block is freed when its every holder goes: not when a holder met stays, nor when it says
    // it has more holders than were met; when it could not say, files not met may hold it too.
    for (const auto& [key, block] : blocks) {
        // With 3 holders stated and 2 found, the block is kept. A holder count of 0 means unknown
        // and never passes the second test, so such a block is counted as freed and noted in
        // attributeBlocks, which turns the result into an upper bound.
        if (block.kept || block.found < block.holders) {
            ++all.attributeBlocksKept;
            continue;
        }
        all.freed += block.bytes;
        if (block.holders == 0) {
            ++all.attributeBlocks;
        }
    }
    // Only the tally's own sums are assigned, replacing what `space` held. Its other fields, such
    // as unreadableFolders and the mount and subvolume counts, keep the caller's values. A new sum
    // made in Count has to be copied here too, or it is lost.
    space.size = all.size;
    space.sizeOnDisk = all.sizeOnDisk;
    space.freed = all.freed;
    space.sharedBytes = all.sharedBytes;
    space.filesWithoutExtentMap = all.filesWithoutExtentMap;
    space.compressedFiles = all.compressedFiles;
    space.linkedOutside = all.linkedOutside;
    space.attributeBlocks = all.attributeBlocks;
    space.attributeBlocksKept = all.attributeBlocksKept;
    space.attributesUnknown = all.attributesUnknown;
    space.inlineFiles = all.inlineFiles;
}

}  // namespace platform
