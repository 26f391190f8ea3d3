#pragma once
// Reading the files other disk-usage tools write, into a tree the report control walks
// (LoadedTree.h):
//
// - ncdu's JSON export, as `ncdu -o` and `gdu -o` write it (major version 1, minor 0 to 2, and a
//   later minor the same way, since ncdu keeps minors compatible and unknown keys are skipped;
//   plain, zstd- or gzip-compressed): `[1, minor, {metadata}, [{top folder}, entries...]]`, where a
//   folder is an array whose first element is its own info object and a file an object. Of the
//   info: `name` (raw bytes, JSON escapes, not always UTF-8: kept byte for byte), `asize` and
//   `dsize` (0 when absent), `dev` (the parent's when absent), `ino`, `hlnkc` and `nlink` (a file
//   with several hard links counts once; gdu marks only the names after the one it counted, so in
//   its exports a marked name never counts), `read_error` (the folder joins the folders that could
//   not be read), `excluded` ("pattern": left out, as our own exclude patterns leave names out;
//   "otherfs", "kernfs" and the like: a folder listed empty, as a folder on another file system
//   is), `notreg`, and `mtime` and `mode` of the extended information; other keys are skipped.
// - QDirStat cache files ("[qdirstat 1.0 cache file]" or 2.0, plain or gzip): a line per entry,
//   `D` folders by absolute path, files (`F`, `L`, `BlockDev`, `CharDev`, `FIFO`, `Socket`) by
//   name in the folder before them or by absolute path; names percent-encoded; sizes in bytes
//   or with a K, M, G or T suffix; (version 2) owner, group and octal permissions, the owner's
//   write permission telling a read-only entry; modified times in hex (0x...) or decimal; `blocks:`
//   (stored blocks of 512 bytes, given for sparse files) and `links:`. A file of several links
//   gives no inode: its names count once as long as names of the same size, time and link count
//   come (as many as it has links). A folder the writer could not open is named in a comment
//   ("Can't open PATH: reason", or "Could not be read: PATH" before its own line, as our export has
//   it): it joins the folders that could not be read.
//
// Both readers stream (one block of the file in memory besides the tree) and never recurse, so a
// tree of any depth is read. A file that is none of these formats, is damaged or cut short, holds
// a number no size or time can be, a name that is no single name, or more than the tree takes
// (LoadedTree.h) raises error 321 ("Invalid file format") naming the file and where; running out
// of memory raises 7; a file that cannot be read its own error (53, 70, 75).

#include <functional>
#include <memory>
#include <string>

#include "reportview/core/LoadedTree.h"
#include "reportview/core/quillet_export.h"

namespace quillet {

enum class ExchangeFormat { None, NcduJson, QdirstatCache, Damaged };

// The format the file at `path` is in, by its first bytes (decompressed); None for any other
// file (a report file), Damaged for zstd or gzip data that cannot be decompressed as far as
// its first bytes (no report file is compressed). Raises only when the file cannot be opened
// or read.
QUILLET_EXPORT ExchangeFormat DetectExchangeFormat(const std::string& path);

struct ExchangeReadOptions {
    // Asked every few thousand entries: true stops the reading with error 18 (user interrupt).
    std::function<bool()> cancelled;
};

// Reads the file at `path` in the format it is in; raises 321 for a file of neither format.
QUILLET_EXPORT std::shared_ptr<const LoadedTree> LoadExchangeFile(
    const std::string& path, const ExchangeReadOptions& options = {});
QUILLET_EXPORT std::shared_ptr<const LoadedTree> ReadNcduExport(
    const std::string& path, const ExchangeReadOptions& options = {});
QUILLET_EXPORT std::shared_ptr<const LoadedTree> ReadQdirstatCache(
    const std::string& path, const ExchangeReadOptions& options = {});

// The attribute word of an entry from its name and the POSIX st_mode bits a file gives (the
// numbers of the formats, whatever system reads them).
QUILLET_EXPORT std::uint16_t AttributesOfMode(std::string_view name, std::uint32_t mode);

}  // namespace quillet
