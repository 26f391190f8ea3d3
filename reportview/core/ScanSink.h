#pragma once
// What the everything walk tells of the tree as it goes, for whoever keeps or writes it: the scan
// history's snapshot taker, and any receiver a host adds for its scans (a picture of the tree, an
// export). The events come in depth-first order: a folder is entered, its files follow in listing
// order, then each subfolder's own events and, back in the folder, that subfolder's end; the folder
// is left once every subfolder has been walked. Whatever threads the engine lists with, a receiver
// sees the same events in the same order as with one thread, on one thread at a time: the scan's
// thread (ScanThread.h), not the thread that called ExecuteScan. A receiver that shows something
// on screen keeps what it hears and hands it to its window's thread itself.
//
// A host's receivers (ReportView::AddScanSink) hear only of the scans ExecuteScan runs with the
// everything search: ScanStarted first, the walk's events, then ScanEnded however the scan ended.
// Listing the report table again (after a Delete, say) is no scan and tells them nothing.

#include <cstdint>
#include <string_view>

#include "platform/FileSystem.h"

namespace quillet {

// One file of the folder entered last.
struct ScanSinkFile {
    std::string_view name;
    // As the totals count the file: 0 for a further name of a hard-linked file (its first name in
    // depth-first order holds the bytes). `allocated` is 0 without a cluster size.
    std::uint64_t size = 0;
    std::uint64_t allocated = 0;
    // The file's own size, whether the totals count it by this name or not.
    std::uint64_t ownSize = 0;
    bool counted = true;
    platform::FileIdentity identity;
    // For an export in other tools' formats: the bytes of the blocks stored for the file (by
    // every name; `storedKnown` false where the file system does not say), its hard links and
    // its kind (a link, a device, a FIFO, a socket are files of the walk too).
    std::uint64_t stored = 0;
    bool storedKnown = false;
    std::uint32_t links = 1;
    platform::FileKind kind = platform::FileKind::Regular;
};

class ScanSink {
  public:
    virtual ~ScanSink() = default;

    // A scan of `root` (the folder as the host named it) begins; nothing of an earlier scan
    // follows.
    virtual void ScanStarted(std::string_view root) { (void)root; }
    // The walk entered the folder at `path` (the scanned folder first, as the walk names it).
    virtual void EnterFolder(std::string_view path) = 0;
    // What the listing found of the folder entered last itself (whether it could be read or was
    // entered at all, its own size, device and excluded names) and its identity: told after
    // EnterFolder, before its files.
    virtual void FolderListed(const platform::FolderListing& listing,
                              const platform::FileIdentity& identity) {
        (void)listing;
        (void)identity;
    }
    virtual void AddFile(const ScanSinkFile& file) = 0;
    // Every subfolder of the folder entered last and not yet left has been walked.
    virtual void LeaveFolder() = 0;
    // Back in a folder after the walk of its subfolder `name` ended; `whole` when that folder was
    // left (LeaveFolder) rather than ended early (a folder that could not be read, a cancel).
    // `identity` is the subfolder's own, when it is whole.
    virtual void SubFolderWalked(std::string_view name, bool whole,
                                 const platform::FileIdentity& identity) = 0;
    // The scan has ended: `completed` when it went through the whole tree, neither cancelled nor
    // failed. A receiver that heard no EnterFolder was given no tree (the folder could not be
    // opened).
    virtual void ScanEnded(bool completed) { (void)completed; }
};

}  // namespace quillet
