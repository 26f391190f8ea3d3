#pragma once
// What the fuzz targets of the exchange-file readers share: the input written to one file per
// process, and the checks on a tree that was read. A read may fail with 321 ("Invalid file
// format") or 7 (out of memory) naming what is wrong; it must never crash, hang or leak, and a
// tree it gives must hold together: every folder reached once from the top, every name a single
// name, the top folder's total the sum of what lies below it and within a signed 64-bit size.

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "reportview/core/LoadedTree.h"

namespace exchange_fuzz {

inline void Check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

inline const std::string& InputPath() {
    static const std::string path = [] {
        std::string pattern = "/tmp/dunmere-exchange-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern.data());
        Check(fd >= 0);
        ::close(fd);
        std::atexit([] { ::unlink(InputPath().c_str()); });
        return pattern;
    }();
    return path;
}

using Reader = std::function<std::shared_ptr<const quillet::LoadedTree>(const std::string&)>;

inline int Run(const std::uint8_t* data, std::size_t size, const Reader& read) {
    const std::string& path = InputPath();
    FILE* file = std::fopen(path.c_str(), "wb");
    Check(file != nullptr);
    Check(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);
    try {
        const std::shared_ptr<const quillet::LoadedTree> tree = read(path);
        quillet::LoadedFileSystem fs(tree);
        const platform::FolderId top = fs.GetFolder(std::string(tree->RootPath()));
        Check(top == 0);
        // Every folder once, depth first, without recursion; the counted bytes add up.
        std::vector<platform::FolderId> stack{top};
        std::size_t folders = 0;
        double files = 0;
        double bytes = 0;
        while (!stack.empty()) {
            const platform::FolderId folder = stack.back();
            stack.pop_back();
            ++folders;
            for (std::size_t i = 0; i < fs.FileCount(folder); ++i) {
                Check(platform::IsSingleComponent(fs.FileName(folder, i)));
                if (fs.FileStorageOf(folder, i).counted) {
                    bytes += fs.FileSize(folder, i);
                }
                ++files;
            }
            for (std::size_t i = 0; i < fs.SubFolderCount(folder); ++i) {
                const platform::FolderId sub = fs.SubFolder(folder, i);
                Check(platform::IsSingleComponent(fs.FolderName(sub)));
                stack.push_back(sub);
            }
        }
        Check(folders == tree->FolderCount());
        Check(files == static_cast<double>(tree->FileCount()));
        const double total = fs.FolderSize(top);
        Check(bytes - total <= total * 1e-9 + 0.5 && total - bytes <= total * 1e-9 + 0.5);
        Check(bytes <= 9223372036854775807.0);
    } catch (const platform::Error& error) {
        Check(error.Number() == platform::errnum::kInvalidFileFormat ||
              error.Number() == platform::errnum::kOutOfMemory);
    }
    return 0;
}

}  // namespace exchange_fuzz
