// Makes a folder tree for the scan benchmark: FILES files spread evenly over TOP top-level folders,
// each holding a small subtree (about 20 files a folder, up to four levels deep), with a mix of
// names (extensions, hidden files, blanks, non-ASCII), sizes (empty, small, medium, and sparse
// large files that take no disk space) and times. The same arguments always make the same tree.
//
// usage: dunmere-make-tree ROOT [FILES [TOP]]      (defaults: 200000 files, 2 top-level folders)
//
// ROOT is made, or may be an empty folder; anything else there is refused, so a mistyped argument
// never mixes a new tree into existing files. An option (--help) prints the usage.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

constexpr const char* kUsage =
    "usage: dunmere-make-tree ROOT [FILES [TOP]]\n"
    "  makes a test tree of FILES files (default 200000) under TOP top-level folders (default 2)\n"
    "  in ROOT, a new or empty folder\n";

// A count given on the command line: digits only, at least 1.
bool ParseCount(const char* text, long& value) {
    char* end = nullptr;
    errno = 0;
    value = std::strtol(text, &end, 10);
    return text[0] >= '0' && text[0] <= '9' && *end == '\0' && errno == 0 && value > 0;
}

// Whether `folder` holds nothing.
bool IsEmptyFolder(const char* folder) {
    DIR* dir = ::opendir(folder);
    if (dir == nullptr) {
        return false;
    }
    bool empty = true;
    while (const dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
            empty = false;
            break;
        }
    }
    ::closedir(dir);
    return empty;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (argv[i][0] == '-') {
            std::fprintf(stderr, "dunmere-make-tree: unknown option '%s'\n%s", argv[i], kUsage);
            return 2;
        }
    }
    long files = 200000;
    long top = 2;
    if (argc < 2 || argc > 4 || (argc > 2 && !ParseCount(argv[2], files)) ||
        (argc > 3 && !ParseCount(argv[3], top))) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string root = argv[1];
    if (::mkdir(root.c_str(), 0755) != 0) {
        if (errno != EEXIST) {
            std::perror(root.c_str());
            return 1;
        }
        if (!IsEmptyFolder(root.c_str())) {
            std::fprintf(stderr, "dunmere-make-tree: %s exists and is not an empty folder\n",
                         root.c_str());
            return 1;
        }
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
