#pragma once
// The kinds of file the treemap colours its tiles by, the colour of each and its legend text. A
// file's kind comes from its name alone (never its content): the extension, looked up in the table
// this file owns; a host that knows more (the GUI and dunmere-scan ask the MIME database, platform/
// qt/TreemapKinds.h) installs a KindResolver that is asked for what the table does not know.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace treemap {

enum class FileKind : std::uint8_t {
    Images,
    Audio,
    Video,
    Archives,
    Documents,
    SourceCode,
    Programs,  // programs and libraries
    Other,
};

inline constexpr std::size_t kKindCount = 8;

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    bool operator==(const Rgb&) const = default;
};

// The legend's text for a kind ("Programs and libraries").
const char* KindText(FileKind kind);
// A word for the kind in the tsv layout and on the command line ("programs").
const char* KindWord(FileKind kind);
// The colour of a kind's tiles: the Okabe-Ito palette, which readers with any of the common colour
// vision deficiencies tell apart, with its black (too dark to shade) replaced by a grey for
// "Other".
Rgb KindColour(FileKind kind);
// The colour of the parts of a folder whose files are too small to draw one by one.
Rgb SmallFilesColour();

// The kind the table gives a file named `name`, or Other. The extension is matched without regard
// to case; a compressed file ("x.tar.gz", "module.ko.zst") is an archive unless the name inside
// the compression is of a kind the table knows ("notes.pdf.gz" stays a document); a versioned
// shared library ("libz.so.1.2.13") is a library.
FileKind KindOfName(std::string_view name);

// What decides a kind beyond the table. Asked once per key (KindKey) of a scan, on the scan's
// thread, only for names the table gives Other.
class KindResolver {
  public:
    virtual ~KindResolver() = default;
    virtual FileKind KindOf(std::string_view name) = 0;
};

// A compression's extension, lower case ("gz", "xz", "zst", ...): the kind is the inner name's.
bool IsCompressionExtension(std::string_view extension);

// The part of a file name its kind depends on, lower case: the table's decision is the same for
// two names with the same key. "libz.so.1.2" -> "so.*", "a.tar.gz" -> "tar.gz", "x.JPG" -> "jpg",
// "README" -> "".
std::string KindKey(std::string_view name);

}  // namespace treemap
