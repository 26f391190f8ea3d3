// Feeds arbitrary bytes to the snapshot reader of the scan history. A read may fail with 321
// ("Invalid file format") naming what is wrong; it must never crash, hang, leak or take memory
// beyond what the file's header counts. A snapshot that reads whole must hold together: its
// header's counts are its entries', and compared with itself it shows no change.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Error.h"
#include "reportview/core/Snapshot.h"
#include "reportview/core/SnapshotCompare.h"

namespace {

void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// One file per process, written again for every input.
const std::string& InputPath() {
    static const std::string path = [] {
        std::string pattern = "/tmp/dunmere-snapshot-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        Check(fd >= 0);
        ::close(fd);
        std::atexit([] { ::unlink(InputPath().c_str()); });
        return pattern;
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& path = InputPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
    try {
        quillet::SnapshotReader reader(path);
        quillet::SnapshotFolder folder;
        std::uint64_t entries = 0;
        std::uint64_t folders = 0;
        while (reader.NextFolder(folder)) {
            entries += folder.entries.size();
            for (const quillet::SnapshotEntry& entry : folder.entries) {
                Check(!entry.name.empty() && entry.name.size() <= quillet::kSnapshotLongestName);
                Check(entry.size <= quillet::kSnapshotLargestSize);
                folders += entry.kind == quillet::EntryKind::Folder;
            }
        }
        Check(entries == reader.Header().entryCount);
        Check(folders == reader.Header().folderCount);
        quillet::SnapshotReader a(path);
        quillet::SnapshotReader b(path);
        const quillet::CompareTotals totals =
            quillet::CompareSnapshots(a, b, [](const quillet::PathChange&) { Check(false); });
        Check(totals.changes == 0 && totals.oldTotal == totals.newTotal);
    } catch (const platform::Error& error) {
        Check(error.Number() == platform::errnum::kInvalidFileFormat);
    }
    return 0;
}
