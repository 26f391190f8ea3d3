// The arithmetic of "what deleting would free" (FreedSpace.h): each inode once, freed when all its
// links were found, shared extents subtracted; and the words for how exact the result is.
#include "platform/FreedSpace.h"

#include <algorithm>

namespace platform {

namespace {

// "1 folder" / "3 folders".
std::string Counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// Shared extents and unreadable folders can only make the figure too low, missing extent maps and
// compression only too high, so the two flags are gathered separately and combined. With
// sharedBytes 4096 and one compressed file both hold, giving About.
FreedQualifier QualifierOf(const FreedSpace& space) {
    const bool lower = space.sharedBytes > 0 || !space.unreadableFolders.empty();
    const bool upper = space.filesWithoutExtentMap > 0 || space.compressedFiles > 0;
    if (lower && upper) {
        return FreedQualifier::About;
    }
    if (lower) {
        return FreedQualifier::AtLeast;
    }
    return upper ? FreedQualifier::AtMost : FreedQualifier::Exact;
}

// The clauses come in a fixed order and several may apply at once; an empty result means there is
// nothing to explain.
std::vector<std::string> FreedReasons(const FreedSpace& space) {
    std::vector<std::string> reasons;
    if (space.pseudoFileSystem) {
        reasons.push_back("a kernel interface, nothing of it is stored on disk");
    }
    if (space.sharedBytes > 0) {
        reasons.push_back("blocks it shares with other files (copies, snapshots) are not counted");
    }
    if (!space.unreadableFolders.empty()) {
        reasons.push_back(Counted(space.unreadableFolders.size(), "folder", "folders") +
                          " could not be read");
    }
    if (space.filesWithoutExtentMap > 0) {
        // When the whole file system lacks extent maps, a count of files would say nothing more,
        // so the general clause replaces it.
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
    return reasons;
}

// Sizes are added before the freed test, so a file with names elsewhere still counts in size and
// sizeOnDisk.
void FreedTally::Count(const Inode& inode, bool freed, FreedSpace& space) {
    if (inode.regularFile) {
        space.size += inode.bytes;
        space.sizeOnDisk += inode.diskBytes;
    }
    // Leaving here keeps the shared, unknown-map and compressed counts to freed inodes, so a file
    // that stays on disk never alters the qualifier.
    if (!freed) {
        ++space.linkedOutside;
        return;
    }
    // Capping keeps the unsigned subtraction below from wrapping: with 4096 disk bytes and 8192
    // flagged shared, 4096 count as shared and 0 as freed.
    const std::uint64_t shared = std::min(inode.sharedBytes, inode.diskBytes);
    space.freed += inode.diskBytes - shared;
    space.sharedBytes += shared;
    // An unknown map matters only if some blocks were counted as freed; an empty file with 0 disk
    // bytes leaves the result exact.
    if (inode.extentMapUnknown && inode.diskBytes > shared) {
        ++space.filesWithoutExtentMap;
    }
    if (inode.compressed) {
        ++space.compressedFiles;
    }
}

// An inode with one link is settled at once and not remembered, so Seen answers false for it; only
// multi-link inodes take up room in the map.
void FreedTally::Add(const Inode& inode) {
    if (inode.links <= 1) {
        Count(inode, true, m_single);
        return;
    }
    // The first name stores the inode's facts with a count of 0; try_emplace leaves them untouched
    // for later names, which only raise the count. An inode with 3 links and 2 names found ends up
    // not freed.
    auto [at, added] = m_linked.try_emplace(Key{inode.device, inode.number}, Linked{inode, 0});
    ++at->second.namesFound;
}

bool FreedTally::Seen(std::uint64_t device, std::uint64_t number) const {
    return m_linked.find(Key{device, number}) != m_linked.end();
}

// Works on a copy of the single-link figures, so the tally stays unchanged and calling this twice
// gives the same result.
void FreedTally::Finish(FreedSpace& space) const {
    FreedSpace all = m_single;
    for (const auto& [key, linked] : m_linked) {
        // A name may be found twice if the tree changes during the walk: never more than freed.
        Count(linked.inode, linked.namesFound >= linked.inode.links, all);
    }
    // Fields are copied one by one because a whole assignment would wipe what the caller already
    // put in `space`, such as unreadableFolders and mountsBelow.
    space.size = all.size;
    space.sizeOnDisk = all.sizeOnDisk;
    space.freed = all.freed;
    space.sharedBytes = all.sharedBytes;
    space.filesWithoutExtentMap = all.filesWithoutExtentMap;
    space.compressedFiles = all.compressedFiles;
    space.linkedOutside = all.linkedOutside;
}

}  // namespace platform
