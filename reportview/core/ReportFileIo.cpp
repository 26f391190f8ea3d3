// Reading a report file whole, and replacing one safely (platform/FileReplace.h): the target is
// at every moment either the old file or the complete new one.
#include <cerrno>
#include <memory>

#include "platform/BinaryFiles.h"
#include "platform/Error.h"
#include "platform/FileReplace.h"
#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "reportview/core/ReportFile.h"

namespace quillet {

namespace {

constexpr const char* kSaveSource = "SaveGridToFile";
constexpr const char* kLoadSource = "LoadFileToGrid";

platform::Error SaveError(int err, const std::string& path) {
    return platform::FileError(err, kSaveSource, path, platform::errnum::kPathNotFound);
}

}  // namespace

void WriteReportFile(const std::string& path, std::string_view bytes) {
    WriteReportFile(path, [bytes](const ByteSink& sink) { sink(bytes); });
}

void WriteReportFile(const std::string& path,
                     const std::function<void(const ByteSink& sink)>& produce) {
    std::string target;
    platform::ReplaceOptions options;
    options.honourReadOnly = true;
    const int error = platform::ReplaceFile(path, produce, options, &target);
    if (error == platform::kNotARegularFile) {
        throw platform::Error(
            platform::errnum::kPathFileAccess, kSaveSource,
            "Path/File access error: " + target + " is not a regular file and is left as it is");
    }
    if (error == platform::kReadOnlyFile) {
        throw platform::Error(
            platform::errnum::kPathFileAccess, kSaveSource,
            "Path/File access error: " + target + " is read-only for you and is left as it is");
    }
    if (error != 0) {
        throw SaveError(error, path);
    }
}

bool LooksLikeReportStart(std::string_view bytes, bool whole) {
    std::size_t at = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        at = 3;
    }
    while (at < bytes.size() &&
           (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n')) {
        ++at;
    }
    if (at == bytes.size()) {
        return !whole || at == 0;  // more to come, or an empty file (the reader's own error)
    }
    if (bytes[at] != '<') {
        return false;
    }
    ++at;
    if (at == bytes.size()) {
        return !whole;
    }
    if (bytes[at] == '?' || bytes[at] == '!') {
        return true;  // a declaration or comment first: the outermost element decides later
    }
    constexpr std::string_view kRoot = "grid";
    const std::string_view name = bytes.substr(at, kRoot.size());
    if (name != kRoot.substr(0, name.size())) {
        return false;
    }
    if (name.size() < kRoot.size() || at + kRoot.size() == bytes.size()) {
        return !whole;
    }
    const char after = bytes[at + kRoot.size()];
    return after == '>' || after == '/' || after == ' ' || after == '\t' || after == '\r' ||
           after == '\n';
}

std::string ReadReportFile(const std::string& path) {
    std::string bytes;
    ReadReportFile(path, [&](std::string_view piece) { bytes.append(piece); });
    return bytes;
}

void ReadReportFile(const std::string& path, const ByteSink& sink) {
    // No waiting for a writer on a FIFO: what is not a regular file is refused right after opening.
    int error = 0;
    platform::InputFile file(path, kLoadSource, error);
    if (error == ENOENT || error == ENOTDIR) {
        throw platform::RuntimeError(platform::errnum::kFileNotFound, kLoadSource);
    }
    if (error == platform::kNotARegularFile) {
        throw platform::Error(platform::errnum::kPathFileAccess, kLoadSource,
                              "Path/File access error: " + path +
                                  " is not a regular file, so it is not a report file");
    }
    if (error != 0) {
        throw platform::FileError(error, kLoadSource, path);
    }
    // One buffer of a megabyte, reused for every piece.
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const auto buffer = std::make_unique<char[]>(kPiece);
    std::size_t filled = 0;  // bytes in the buffer not handed out yet
    bool checked = false;
    for (;;) {
        const std::size_t got = file.Read(buffer.get() + filled, kPiece - filled);
        filled += got;
        // A file whose first bytes already show that it is not a report is refused before the
        // rest of it is read.
        if (!checked && (filled >= 64 || got == 0)) {
            if (!LooksLikeReportStart(std::string_view(buffer.get(), filled), got == 0)) {
                throw platform::Error(platform::errnum::kInvalidFileFormat, kLoadSource,
                                      "Invalid file format: " + path +
                                          " is not a report file (it does not begin with <grid>)");
            }
            checked = true;
        }
        if (checked && filled > 0 && (filled == kPiece || got == 0)) {
            sink(std::string_view(buffer.get(), filled));
            filled = 0;
        }
        if (got == 0) {
            break;
        }
        platform::DoEvents();
    }
}

}  // namespace quillet
