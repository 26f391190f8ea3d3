/*
 * Turns a file name into a kind, and a kind into its legend text, word and colour. KindOfName
 * first has KindKey reduce the name to a short lower-case key, then decides from that key and the
 * extension table, so two names with the same key get the same kind. A key is "so.*", an inner
 * extension with a compression ("tar.gz"), or a plain extension, which may be empty. The table is
 * built on first use and does not change afterwards.
 */
#include "treemap/FileKinds.h"

#include <algorithm>
#include <unordered_map>

namespace treemap {

namespace {

// One row of kKinds. Rows are found by the enum's numeric value, so they must stand in the order
// in which FileKind declares its members.
struct KindInfo {
    const char* text;
    const char* word;
    Rgb colour;
};

// Okabe and Ito, "Color Universal Design" (2002): orange, sky blue, reddish purple, vermillion,
// yellow, bluish green, blue; grey for the rest.
constexpr std::array<KindInfo, kKindCount> kKinds{{
    {"Images", "images", {0xE6, 0x9F, 0x00}},
    {"Audio", "audio", {0x56, 0xB4, 0xE9}},
    {"Video", "video", {0xCC, 0x79, 0xA7}},
    {"Archives", "archives", {0xD5, 0x5E, 0x00}},
    {"Documents", "documents", {0xF0, 0xE4, 0x42}},
    {"Source code", "source", {0x00, 0x9E, 0x73}},
    {"Programs and libraries", "programs", {0x00, 0x72, 0xB2}},
    {"Other", "other", {0x99, 0x99, 0x99}},
}};

// A value outside the enum gets the last row instead of a read past the array, so "Other" has to
// stay last.
const KindInfo& Info(FileKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return kKinds[index < kKindCount ? index : kKindCount - 1];
}

using Table = std::unordered_map<std::string_view, FileKind>;

// Built on the first call; the language makes that initialisation happen once even when threads
// race for it. The keys are views of string literals, which live as long as the program; a view of
// a temporary string would dangle here.
const Table& Extensions() {
    static const Table table = [] {
        Table t;
        // Names go in lower case and without the dot, the form KindKey produces. emplace keeps an
        // entry that is already there, so an extension listed under two kinds would stay with the
        // earlier one.
        const auto add = [&t](FileKind kind, std::initializer_list<std::string_view> names) {
            for (std::string_view name : names) {
                t.emplace(name, kind);
            }
        };
        add(FileKind::Images,
            {"png",  "jpg",  "jpeg", "jpe", "gif", "bmp", "tif", "tiff", "webp", "svg",
             "svgz", "ico",  "icns", "xpm", "xbm", "ppm", "pgm", "pbm",  "pnm",  "heic",
             "heif", "avif", "jxl",  "raw", "cr2", "nef", "arw", "dng",  "psd",  "xcf",
             "tga",  "exr",  "hdr",  "cur", "ani", "pcx", "jp2", "emf",  "wmf"});
        add(FileKind::Audio, {"mp3", "ogg",  "oga", "opus", "flac", "wav", "aac", "m4a",
                              "wma", "aiff", "aif", "mid",  "midi", "ape", "wv",  "mka",
                              "au",  "snd",  "amr", "ac3",  "dts",  "sf2", "mod", "xm"});
        add(FileKind::Video,
            {"mp4", "mkv", "avi",  "mov", "wmv", "webm", "flv",  "mpg",  "mpeg", "m4v", "3gp",
             "ogv", "vob", "m2ts", "mts", "asf", "rm",   "rmvb", "divx", "f4v",  "mxf"});
        // The compressions of IsCompression are listed here too: "x.gz" has no inner extension, so
        // its key is plain "gz" and is looked up like any other.
        add(FileKind::Archives,
            {"zip",      "tar",   "gz",  "tgz",  "bz2",  "tbz",  "tbz2", "xz",  "txz", "zst",
             "zstd",     "7z",    "rar", "lz",   "lzma", "lz4",  "lzo",  "z",   "cab", "deb",
             "udeb",     "rpm",   "apk", "jar",  "war",  "ear",  "iso",  "img", "dmg", "cpio",
             "squashfs", "snap",  "whl", "egg",  "xpi",  "crx",  "cbz",  "cbr", "ar",  "arj",
             "lha",      "qcow2", "vdi", "vmdk", "vhd",  "vhdx", "wim",  "pak"});
        add(FileKind::Documents,
            {"pdf",   "doc",     "docx",    "odt",    "ods", "odp",  "odg",  "xls",  "xlsx",
             "ppt",   "pptx",    "rtf",     "txt",    "md",  "rst",  "tex",  "epub", "djvu",
             "ps",    "html",    "htm",     "xhtml",  "csv", "tsv",  "info", "mobi", "chm",
             "pages", "key",     "numbers", "abw",    "wpd", "fodt", "fods", "man",  "adoc",
             "org",   "log",     "eml",     "msg",    "vcf", "ics",  "xps",  "oxps", "dvi",
             "texi",  "texinfo", "page",    "docbook"});
        add(FileKind::SourceCode,
            {"c",    "h",    "cc",    "cpp",  "cxx",    "c++",    "hpp",   "hxx",    "hh",
             "h++",  "ipp",  "inl",   "tcc",  "py",     "pyi",    "pyx",   "js",     "mjs",
             "cjs",  "ts",   "tsx",   "jsx",  "java",   "kt",     "kts",   "scala",  "rs",
             "go",   "rb",   "pl",    "pm",   "pod",    "t",      "php",   "sh",     "bash",
             "zsh",  "fish", "csh",   "ksh",  "lua",    "cs",     "fs",    "vb",     "swift",
             "m",    "mm",   "s",     "asm",  "cmake",  "mk",     "mak",   "am",     "in",
             "ac",   "m4",   "sql",   "hs",   "lhs",    "ml",     "mli",   "el",     "lisp",
             "scm",  "clj",  "erl",   "hrl",  "ex",     "exs",    "vim",   "tcl",    "r",
             "jl",   "dart", "css",   "scss", "sass",   "less",   "vue",   "svelte", "y",
             "l",    "yy",   "ll",    "f",    "f90",    "f95",    "for",   "d",      "nim",
             "zig",  "v",    "sv",    "vhdl", "qml",    "ui",     "proto", "idl",    "awk",
             "sed",  "ps1",  "bat",   "cmd",  "gradle", "groovy", "xsl",   "xslt",   "json",
             "yaml", "yml",  "toml",  "xml",  "glsl",   "hlsl",   "frag",  "vert",   "cu",
             "cuh",  "ino",  "ada",   "adb",  "ads",    "pas",    "pp",    "dpr",    "cob",
             "cbl",  "tf",   "nix",   "rkt",  "elm",    "purs",   "sol",   "cl",     "rc",
             "def",  "map",  "patch", "diff"});
        add(FileKind::Programs,
            {"so",     "a",    "o",        "obj",     "lo",  "la",   "dll",   "exe",
             "bin",    "sys",  "ko",       "elf",     "pyc", "pyo",  "class", "dylib",
             "lib",    "msi",  "appimage", "com",     "efi", "node", "wasm",  "dex",
             "elc",    "beam", "mo",       "gmo",     "cmx", "cmo",  "cma",   "cmxa",
             "rlib",   "pdb",  "ocx",      "drv",     "scr", "cpl",  "mui",   "jnilib",
             "bundle", "out",  "run",      "typelib", "gir", "pcm",  "gch"});
        return t;
    }();
    return table;
}

// Compares exactly, so `ext` must already be lower case. The array's size must match its list: a
// spare slot would be an empty view, and names without an extension would then count as
// compressed.
bool IsCompression(std::string_view ext) {
    static constexpr std::array<std::string_view, 9> kCompressions{
        "gz", "xz", "bz2", "zst", "zstd", "lz", "lzma", "lz4", "z"};
    return std::find(kCompressions.begin(), kCompressions.end(), ext) != kCompressions.end();
}

// Empty text is refused, so a version with an empty part, as in "libz.so.1..2", does not pass for
// dotted numbers.
bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Adds to `out` without clearing it. Just the ASCII capitals change; the bytes of UTF-8 letters
// pass through as they are.
void AppendLower(std::string_view text, std::string& out) {
    for (char c : text) {
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
}

// The extension after the last dot of `name`, or "" (a name whose only dot leads it has none: a
// hidden file's name is no extension).
std::string_view LastExtension(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return {};
    }
    // For a name that ends in a dot, dot + 1 equals the size, which substr accepts: the extension
    // is empty.
    return name.substr(dot + 1);
}

}  // namespace

bool IsCompressionExtension(std::string_view extension) {
    return IsCompression(extension);
}

const char* KindText(FileKind kind) {
    return Info(kind).text;
}
const char* KindWord(FileKind kind) {
    return Info(kind).word;
}
Rgb KindColour(FileKind kind) {
    return Info(kind).colour;
}
Rgb SmallFilesColour() {
    return {0xC8, 0xC8, 0xC8};
}

// Tries the versioned library first, since the last extension of "libz.so.1.2" would be a
// meaningless "2". Otherwise the key is the last extension, with the one before it in front when
// the last is a compression.
std::string KindKey(std::string_view name) {
    std::string key;
    // A versioned shared library: "name.so" followed by dotted numbers.
    const std::size_t so = name.rfind(".so.");
    // The last ".so." counts, matched in lower case. At position 0 the name is a hidden file's,
    // with no library name before it.
    if (so != std::string_view::npos && so > 0) {
        std::string_view rest = name.substr(so + 4);
        bool numbers = true;
        // Takes the parts between dots in turn: "1.2.13" gives "1", "2", "13" and passes.
        // "libz.so.1.gz" fails at "gz" and goes on below, where its key becomes "1.gz".
        while (numbers && !rest.empty()) {
            const std::size_t dot = rest.find('.');
            numbers = AllDigits(rest.substr(0, dot));
            rest = dot == std::string_view::npos ? std::string_view{} : rest.substr(dot + 1);
        }
        if (numbers) {
            return "so.*";
        }
    }
    const std::string_view last = LastExtension(name);
    std::string lastLower;
    AppendLower(last, lastLower);
    if (IsCompression(lastLower)) {
        // Drops the last extension and its dot: "a.TAR.GZ" leaves "a.TAR", whose extension makes
        // the key "tar.gz". The subtraction cannot wrap, because a compression was found after a
        // dot. One layer is looked through, so "a.tar.gz.xz" gives "gz.xz".
        const std::string_view inner = LastExtension(name.substr(0, name.size() - last.size() - 1));
        if (!inner.empty()) {
            AppendLower(inner, key);
            key.push_back('.');
        }
    }
    key += lastLower;
    return key;
}

FileKind KindOfName(std::string_view name) {
    const std::string key = KindKey(name);
    if (key == "so.*") {
        return FileKind::Programs;
    }
    const Table& table = Extensions();
    // An extension holds no dot itself, so a dot here separates the inner extension from the
    // compression.
    const std::size_t dot = key.find('.');
    if (dot != std::string::npos) {
        // A compressed file: the kind of what is inside when the table knows it, else an archive.
        const auto inner = table.find(std::string_view(key).substr(0, dot));
        // "pdf.gz" becomes a document and "ko.zst" a program; "1.gz", whose inner part is unknown,
        // goes on to the archives.
        if (inner != table.end() && inner->second != FileKind::Archives) {
            return inner->second;
        }
        return FileKind::Archives;
    }
    // The empty key of "README" is not in the table and so ends as Other.
    const auto found = table.find(key);
    return found == table.end() ? FileKind::Other : found->second;
}

}  // namespace treemap
