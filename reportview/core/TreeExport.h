#pragma once
// The scanned tree written as it is walked, in the formats other disk-usage tools read: ncdu's
// JSON export (major version 1, minor 2), which ncdu and gdu open, and the QDirStat cache file,
// plain or gzip-compressed, as qdirstat-cache-writer writes it. A TreeExport is a receiver of the
// everything scan (ScanSink.h); it keeps the folders the walk is in and a buffer of output, never
// the tree, and hands its bytes to the output it is given in pieces of a fixed size.
//
// What each format holds:
//  - JSON: a folder is an array whose first element is its info object (its own size and stored
//    bytes, its device where it differs from its parent's, its modified time), then its files and
//    subfolders in walk order. Names are the raw bytes of the file system: `"`, `\` and control
//    characters are escaped as JSON has them, every other byte (not always UTF-8) is written as it
//    is, as ncdu itself writes names. A file with several hard links carries "ino", "hlnkc" and
//    "nlink" by every name (the readers count it once); a link, device, FIFO or socket is "notreg";
//    a folder that could not be read is "read_error"; a folder on another file system not entered
//    (--one-file-system) or a kernel interface is excluded "otherfs" or "kernfs" (the words ncdu
//    reads; ncdu 1.18 itself writes "othfs", which its own reader takes for "pattern"); a name
//    the exclude patterns left out is an entry excluded "pattern".
//  - Cache file: a "D" line with the folder's absolute path, then a line per file ("F", "L",
//    "BlockDev", "CharDev", "FIFO", "Socket") with its name; paths and names percent-encoded for
//    the bytes 0x00-0x20 and "%"; sizes in bytes, modified times in hexadecimal, "blocks:" for a
//    sparse file and "links:" for a file with several hard links. A folder not entered keeps its
//    "D" line, followed by a comment that says why; one that could not be read is only named in a
//    comment ("# Can't open PATH: reason"), as the cache writer names it.
//
// The export is whole only when the scan completed and every folder was walked whole (Complete);
// a host writes it to a temporary file and keeps it only then.

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileReplace.h"
#include "reportview/core/ScanSink.h"
#include "reportview/core/quillet_export.h"

namespace quillet {

enum class ExportFormat { NcduJson, CacheFile, CacheFileGzip };

// The format a file name asks for: "*.json" the JSON export, "*.cache.gz" the compressed cache
// file, "*.cache" the plain one; nothing for any other name.
QUILLET_EXPORT std::optional<ExportFormat> ExportFormatFor(std::string_view fileName);

class QUILLET_EXPORT TreeExport : public ScanSink {
  public:
    // `program` and `version` name the writer in the JSON export's metadata; `timestamp` (seconds
    // since 1970) is when the export was made.
    TreeExport(ExportFormat format, std::string program, std::string version,
               std::int64_t timestamp);
    ~TreeExport() override;
    TreeExport(const TreeExport&) = delete;
    TreeExport& operator=(const TreeExport&) = delete;

    // Where the bytes go, set before the scan. An exception the output raises (a full disk) ends
    // the writing: the rest of the scan is heard and dropped, and RethrowFailure raises it again.
    // The compressed cache file is deflated and handed to the output on threads of the export's
    // own, one piece at a time, from ScanStarted until ScanEnded returns.
    void Output(platform::ByteSink output);
    // Whether the last scan completed with every folder walked whole, and all of it was handed to
    // the output.
    bool Complete() const noexcept { return m_completed && !m_failure; }
    void RethrowFailure() const;

    void ScanStarted(std::string_view root) override;
    void EnterFolder(std::string_view path) override;
    void FolderListed(const platform::FolderListing& listing,
                      const platform::FileIdentity& identity) override;
    void AddFile(const ScanSinkFile& file) override;
    void LeaveFolder() override;
    void SubFolderWalked(std::string_view name, bool whole,
                         const platform::FileIdentity& identity) override;
    void ScanEnded(bool completed) override;

  private:
    struct Folder {
        std::uint64_t device = 0;
        std::size_t pathLength = 0;  // of m_path
    };
    struct Compressor;

    // The folder entered last is written once its listing is known (or before what follows it).
    void WritePendingFolder(const platform::FolderListing* listing,
                            const platform::FileIdentity& identity);
    void JsonFolder(const platform::FolderListing& listing, const platform::FileIdentity& identity,
                    std::uint64_t parentDevice, bool root);
    void CacheFolder(const platform::FolderListing& listing,
                     const platform::FileIdentity& identity);
    void JsonFile(const ScanSinkFile& file);
    void CacheFile(const ScanSinkFile& file);
    void Put(std::string_view bytes) { m_buffer.append(bytes); }
    void PutNumber(std::uint64_t value);
    void PutSigned(std::int64_t value);
    void PutJsonString(std::string_view bytes);
    void PutEncoded(std::string_view bytes);
    // Hands the buffer to the output once it holds a piece (or all of it at the end).
    void Drain(bool last);

    ExportFormat m_format;
    std::string m_program;
    std::string m_version;
    std::int64_t m_timestamp;
    platform::ByteSink m_output;
    std::unique_ptr<Compressor> m_compressor;
    std::string m_buffer;
    std::string m_path;           // the folder the walk is in, as the walk names it
    std::vector<Folder> m_stack;  // the folders the walk is in
    bool m_pending = false;       // the folder entered last is not written yet
    bool m_broken = false;        // a folder ended early: the export cannot be whole
    bool m_completed = false;
    std::exception_ptr m_failure;
};

}  // namespace quillet
