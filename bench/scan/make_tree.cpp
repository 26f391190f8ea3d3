// Makes a folder tree for the scan benchmark: FILES files spread evenly over TOP top-level folders,
// each holding a small subtree (about 20 files a folder, up to four levels deep), with a mix of
// names (extensions, hidden files, blanks, non-ASCII), sizes (empty, small, medium, and sparse
// large files that take no disk space) and times. The same arguments always make the same tree.
//
// usage: dunmere-make-tree ROOT [FILES [TOP]]      (defaults: 200000 files, 2 top-level folders)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr int kFilesPerFolder = 20;
constexpr int kFanOut = 4;
constexpr int kMaxDepth = 4;

const char* const kStems[] = {"report",      "IMG_",    "notes", "data",  "Übersicht",
                              "backup copy", ".hidden", "main",  "index", "x"};
const char* const kExtensions[] = {".txt", ".jpg", ".cpp", ".h",   ".log", ".tar.gz",
                                   ".pdf", "",     ".JPG", ".dat", ".xml", ".mp3"};

std::mt19937_64 g_random(20240601);

std::uint64_t RandomSize() {
    const std::uint64_t pick = g_random() % 100;
    if (pick < 10) {
        return 0;
    }
    if (pick < 70) {
        return g_random() % 8192;
    }
    if (pick < 97) {
        return g_random() % (4u << 20);
    }
    return (1ull << 30) + g_random() % (8ull << 30);  // sparse: 1 to 9 GiB
}

void MakeFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    // Sizes are set with ftruncate: the files are sparse and cost no blocks.
    if (::ftruncate(fd, static_cast<off_t>(RandomSize())) != 0) {
        std::perror(path.c_str());
    }
    const std::int64_t modified = 1262304000 + static_cast<std::int64_t>(g_random() % 470000000);
    const timespec times[2] = {{modified + static_cast<std::int64_t>(g_random() % 1000000), 0},
                               {modified, 0}};
    ::futimens(fd, times);
    ::close(fd);
}

// Makes `files` files under `folder`: some here, the rest in subfolders.
long MakeSubtree(const std::string& folder, long files, int depth, long& serial) {
    ::mkdir(folder.c_str(), 0755);
    const long here = depth >= kMaxDepth ? files : std::min<long>(files, kFilesPerFolder);
    for (long i = 0; i < here; ++i) {
        const std::string name = std::string(kStems[g_random() % std::size(kStems)]) +
                                 std::to_string(serial++) +
                                 kExtensions[g_random() % std::size(kExtensions)];
        MakeFile(folder + "/" + name);
    }
    long made = here;
    long rest = files - here;
    for (int child = 0; rest > 0 && child < kFanOut; ++child) {
        const long share = (rest + (kFanOut - child) - 1) / (kFanOut - child);
        made += MakeSubtree(folder + "/dir" + std::to_string(child), share, depth + 1, serial);
        rest -= share;
    }
    return made;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: dunmere-make-tree ROOT [FILES [TOP]]\n");
        return 2;
    }
    const std::string root = argv[1];
    const long files = argc > 2 ? std::atol(argv[2]) : 200000;
    const long top = argc > 3 ? std::atol(argv[3]) : 2;
    if (::mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return 1;
    }
    long serial = 0;
    long made = 0;
    for (long t = 0; t < top; ++t) {
        const long share = (files - made + (top - t) - 1) / (top - t);
        made += MakeSubtree(root + "/top" + std::to_string(t), share, 1, serial);
    }
    std::printf("%ld files in %ld top-level folders under %s\n", made, top, root.c_str());
    return 0;
}
