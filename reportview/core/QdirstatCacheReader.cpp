// The reader of QDirStat cache files (ExchangeFiles.h): a line at a time, each folder line closing
// the open folders until the one that holds it.
#include <cstring>
#include <new>

#include "platform/Error.h"
#include "reportview/core/ExchangeFiles.h"
#include "reportview/core/ExchangeInput.h"

namespace quillet {

namespace {

// Turns the text of a cache file into calls on a LoadedTreeBuilder, which makes the tree. Run
// checks the header, then takes line after line: ReadLine fills m_line, Split cuts it into fields,
// and Entry turns these into a folder or a file, while comment lines go to Unopened. Folders reach
// the builder as nested open and close calls, so m_openPath and m_openLengths must change in step
// with the builder's depth. Input that breaks the format ends the load through Refuse.
constexpr const char* kFormat = "QDirStat cache file";
// 1 MiB, not counting the newline. The limit keeps a file without newlines from being gathered
// whole in m_line.
constexpr std::size_t kLongestLine = std::size_t{1} << 20;
constexpr std::uint64_t kCancelEvery = 4096;

// Carriage return counts as blank, so lines ending in CR LF split into the same fields as lines
// ending in LF.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Changes ASCII letters only and does not depend on the locale; other bytes pass as they are.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) {
            return false;
        }
    }
    return true;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// A percent-encoded path or name as its bytes; a "%" not followed by two hex digits stays.
void Decode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The bounds test comes first, so a "%" among the last two bytes is copied as it stands.
        // "a%20b" gives "a b", while "a%2" stays "a%2".
        if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
            HexDigit(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
}

// Holds references to the input, the builder and the options, so all three must outlive it. One
// object reads one file, because the line number and the open folders are not reset.
class Reader {
  public:
    Reader(exchange::DecodedInput& input, LoadedTreeBuilder& builder,
           const ExchangeReadOptions& options)
        : m_in(input), m_builder(builder), m_options(options) {}

    void Run();
    std::uint64_t Line() const noexcept { return m_lineNumber; }

  private:
    // Callers carry on as if this cannot return, so the builder's Refuse must throw.
    [[noreturn]] void Refuse(const std::string& what) { m_builder.Refuse(what); }
    bool ReadLine();
    void Split();
    void Header();
    void Entry();
    void Unopened(std::string_view comment);
    // Closes the open folders until the one at `parent`; refuses when none is.
    void CloseUntil(std::string_view parent);
    void OpenFolderAt(const std::string& path, const LoadedEntry& entry);
    std::uint64_t Size(std::string_view text);
    std::int64_t Time(std::string_view text);
    std::uint64_t Count(std::string_view text, const char* what, std::uint64_t largest);

    exchange::DecodedInput& m_in;
    LoadedTreeBuilder& m_builder;
    const ExchangeReadOptions& m_options;
    std::string m_line;
    std::uint64_t m_lineNumber = 0;
    // Views into m_line: the next ReadLine makes them invalid, so what has to last longer is
    // copied.
    std::vector<std::string_view> m_fields;
    std::string m_path;
    // The paths of the open folders: the deepest one's is m_openPath, each level's length kept.
    std::string m_openPath;
    // With "/a", "/a/b" and "/a/b/c" open this holds 2, 4, 6. Closing a folder only cuts
    // m_openPath back to the length before, with no search for a slash.
    std::vector<std::size_t> m_openLengths;
    // The folder a comment said could not be read, until its own line comes.
    std::string m_unreadPath;
    bool m_version2 = false;
};

// Gathers one line from as many buffered pieces as it spans. The newline is taken from the input
// but not stored, so a blank line gives true with an empty m_line; false means the end of the
// input.
bool Reader::ReadLine() {
    m_line.clear();
    for (;;) {
        const std::size_t available = m_in.Available();
        if (available == 0) {
            // At the end of the input, text already gathered is a last line without a newline and
            // still counts.
            if (m_line.empty()) {
                return false;
            }
            break;
        }
        const char* here = m_in.Here();
        const void* newline = std::memchr(here, '\n', available);
        const std::size_t run =
            newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - here)
                    : available;
        // Tested before the append, so m_line never grows past the limit, even when a line arrives
        // in many pieces.
        if (m_line.size() + run > kLongestLine) {
            Refuse("a line longer than " + std::to_string(kLongestLine) + " bytes");
        }
        m_line.append(here, run);
        if (newline) {
            m_in.Take(run + 1);
            break;
        }
        m_in.Take(run);
    }
    ++m_lineNumber;
    return true;
}

// Runs of blanks separate fields and give no empty ones. Paths are split while still
// percent-encoded, so a space written as "%20" does not break a path in two.
void Reader::Split() {
    m_fields.clear();
    const std::string_view line = m_line;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && IsBlank(line[at])) {
            ++at;
        }
        const std::size_t start = at;
        while (at < line.size() && !IsBlank(line[at])) {
            ++at;
        }
        if (at > start) {
            m_fields.push_back(line.substr(start, at - start));
        }
    }
}

// Skips blank lines, then expects four fields such as "[qdirstat", "1.0", "cache", "file]". It
// must run before Entry, since the version decides how many fixed fields an entry has.
void Reader::Header() {
    while (ReadLine()) {
        Split();
        if (m_fields.empty()) {
            continue;
        }
        if (m_fields.size() != 4 || (m_fields[0] != "[qdirstat" && m_fields[0] != "[kdirstat") ||
            m_fields[2] != "cache" || m_fields[3] != "file]") {
            Refuse("its first line is no cache file header");
        }
        if (!m_fields[1].starts_with("1.") && !m_fields[1].starts_with("2.")) {
            Refuse("version " + std::string(m_fields[1]) + " is no version 1 or 2");
        }
        m_version2 = m_fields[1].starts_with("2.");
        m_builder.Writer(std::string(m_fields[0].substr(1)) + " " + std::string(m_fields[1]));
        return;
    }
    Refuse("it is empty");
}

// Reads plain decimal digits without sign or blanks. `largest` must be at least 9, or the
// subtraction in the overflow test would wrap.
std::uint64_t Reader::Count(std::string_view text, const char* what, std::uint64_t largest) {
    std::uint64_t value = 0;
    if (text.empty()) {
        Refuse(std::string("an empty ") + what);
    }
    for (const char c : text) {
        // Tests before multiplying, so the value cannot pass `largest`. With a largest of
        // 4294967295 and 429496729 read so far, a next digit of 5 is accepted and 6 is refused.
        if (c < '0' || c > '9' || value > (largest - static_cast<std::uint64_t>(c - '0')) / 10) {
            Refuse(std::string("a ") + what + " that is no whole number from 0 to " +
                   std::to_string(largest));
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return value;
}

// Accepts a number with an optional K, M, G or T in either case, in powers of 1024: "12K" gives
// 12288. A suffix alone leaves an empty text, which Count refuses.
std::uint64_t Reader::Size(std::string_view text) {
    std::uint64_t unit = 1;
    if (!text.empty()) {
        switch (Lower(text.back())) {
            case 'k':
                unit = std::uint64_t{1} << 10;
                break;
            case 'm':
                unit = std::uint64_t{1} << 20;
                break;
            case 'g':
                unit = std::uint64_t{1} << 30;
                break;
            case 't':
                unit = std::uint64_t{1} << 40;
                break;
            default:
                break;
        }
        if (unit != 1) {
            text.remove_suffix(1);
        }
    }
    constexpr std::uint64_t kLargest = INT64_MAX;
    // Dividing the limit by the unit first keeps the product within INT64_MAX; with T the number
    // may be at most 8388607.
    return Count(text, "size", kLargest / unit) * unit;
}

// Gives seconds from 1970, negative before it. The sign is taken off first, so it works with
// decimal and hexadecimal alike: "-0x10" gives -16.
std::int64_t Reader::Time(std::string_view text) {
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    constexpr std::uint64_t kLatest = 253402300799;   // 9999-12-31 23:59:59 UTC
    constexpr std::uint64_t kEarliest = 62135596800;  // before 1970, back to the year 1
    const std::uint64_t largest = negative ? kEarliest : kLatest;
    std::uint64_t value = 0;
    // A bare "0x" has no digits, so it falls to Count, which refuses it at the "x".
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        for (const char c : text.substr(2)) {
            const int digit = HexDigit(c);
            if (digit < 0 || value > (largest - static_cast<std::uint64_t>(digit)) / 16) {
                Refuse("a modified time that is no time of the years 1 to 9999");
            }
            value = value * 16 + static_cast<std::uint64_t>(digit);
        }
    } else {
        value = Count(text, "modified time", largest);
    }
    return negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
}

// With "/a/b/c" open and "/a" as the parent, it closes "c" and "b" and leaves "/a" deepest. A
// parent that is not open closes everything and is then refused, so entries must follow the order
// of the folder tree.
void Reader::CloseUntil(std::string_view parent) {
    while (m_builder.Depth() > 0 && std::string_view(m_openPath) != parent) {
        m_builder.CloseFolder();
        m_openLengths.pop_back();
        m_openPath.resize(m_openLengths.empty() ? 0 : m_openLengths.back());
    }
    if (m_builder.Depth() == 0) {
        Refuse("an entry outside the top folder, or after its folder's listing ended");
    }
}

void Reader::OpenFolderAt(const std::string& path, const LoadedEntry& entry) {
    std::string_view normal = path;
    // A trailing slash would spoil the comparison with parent paths; "/" itself is kept.
    while (normal.size() > 1 && normal.back() == '/') {
        normal.remove_suffix(1);
    }
    // The first folder becomes the root under its whole path, so a cache may start at "/home/x"
    // without lines for the folders above it.
    if (m_openLengths.empty()) {
        if (m_builder.Entries() != 0) {
            Refuse("a second top folder");
        }
        m_builder.OpenRoot(normal, entry);
        m_openPath.assign(normal);
        m_openLengths.push_back(m_openPath.size());
        return;
    }
    const std::size_t slash = normal.rfind('/');
    if (slash == std::string_view::npos || normal.size() == 1) {
        Refuse("a folder path that is not absolute");
    }
    // "/usr" has its only slash at 0, so its parent is "/" rather than an empty text; "/a/b" gives
    // "/a" and "b".
    const std::string_view parent = slash == 0 ? std::string_view("/") : normal.substr(0, slash);
    const std::string_view name = normal.substr(slash + 1);
    CloseUntil(parent);
    m_builder.OpenFolder(name, entry);
    // The root "/" already ends in a slash; adding another would give "//usr", which no parent
    // path would match.
    if (m_openPath.empty() || m_openPath.back() != '/') {
        m_openPath.push_back('/');
    }
    m_openPath.append(name);
    m_openLengths.push_back(m_openPath.size());
}

void Reader::Unopened(std::string_view comment) {
    // "Could not be read: PATH" (percent-encoded) before the folder's own line, as our export
    // words it: that folder is one that could not be read.
    constexpr std::string_view kBefore = "Could not be read: ";
    if (comment.starts_with(kBefore)) {
        Decode(comment.substr(kBefore.size()), m_unreadPath);
        return;
    }
    // "Can't open PATH: reason", as the cache writer words a folder it could not read (and
    // writes no line of its own for).
    constexpr std::string_view kStart = "Can't open ";
    if (!comment.starts_with(kStart)) {
        return;
    }
    comment.remove_prefix(kStart.size());
    // The last ": " is taken, so a path may itself contain one: "/a: b: Permission denied" gives
    // "/a: b".
    const std::size_t colon = comment.rfind(": ");
    if (colon == std::string_view::npos || comment.empty() || comment.front() != '/') {
        return;
    }
    LoadedEntry entry;
    entry.unreadable = true;
    entry.device = m_builder.OpenDevice();
    // The folder is left open like one from its own line; the next entry that lies elsewhere
    // closes it through CloseUntil.
    OpenFolderAt(std::string(comment.substr(0, colon)), entry);
}

void Reader::Entry() {
    // Version 1: type, path, size, modified time; version 2 puts the owner, group and permissions
    // (octal) between size and time. Optional key-value fields follow.
    const std::size_t fixed = m_version2 ? 7 : 4;
    if (m_fields.size() < fixed) {
        Refuse(m_version2 ? "a line of fewer than seven fields"
                          : "a line of fewer than four fields");
    }
    const std::string_view type = m_fields[0];
    LoadedEntry entry;
    entry.size = Size(m_fields[2]);
    entry.modified = Time(m_fields[fixed - 1]);
    entry.modifiedKnown = true;
    entry.device = m_builder.OpenDevice();
    if (m_version2) {
        // The ids are only checked; their values are not kept.
        Count(m_fields[3], "user id", UINT32_MAX);
        Count(m_fields[4], "group id", UINT32_MAX);
        std::uint32_t mode = 0;
        for (const char c : m_fields[5]) {
            // The test on the mode read so far keeps the multiplication by 8 far from overflowing
            // 32 bits.
            if (c < '0' || c > '7' || mode > 0177777) {
                Refuse("a permission field that is no octal mode");
            }
            mode = mode * 8 + static_cast<std::uint32_t>(c - '0');
        }
        // 0200 is the owner's write permission: 0444 is marked read-only, 0644 is not.
        if ((mode & 0200) == 0) {
            entry.attributes |= platform::attr::kReadOnly;
        }
    }
    std::uint64_t links = 1;
    // Fields are taken as pairs of key and value; a last key without a value is ignored.
    for (std::size_t i = fixed; i + 1 < m_fields.size(); i += 2) {
        const std::string_view key = m_fields[i];
        const std::string_view value = m_fields[i + 1];
        if (SameWord(key, "blocks:")) {
            // Blocks are 512 bytes, so "blocks: 8" stores 4096. The limit keeps the product within
            // INT64_MAX.
            constexpr std::uint64_t kMostBlocks = std::uint64_t{INT64_MAX} / 512;
            entry.stored = Count(value, "block count", kMostBlocks) * 512;
            entry.storedKnown = true;
        } else if (SameWord(key, "links:")) {
            links = Count(value, "link count", UINT32_MAX);
        }
        // Fields this reader does not know are skipped.
    }
    Decode(m_fields[1], m_path);
    if (SameWord(type, "D")) {
        if (m_path.empty() || m_path.front() != '/') {
            Refuse("a folder path that is not absolute");
        }
        // Both sides are decoded paths and must match byte for byte. The note is dropped at the
        // next folder line whether it matched or not, so it cannot mark a later folder.
        entry.unreadable = !m_unreadPath.empty() && m_unreadPath == m_path;
        m_unreadPath.clear();
        OpenFolderAt(m_path, entry);
        return;
    }
    if (m_builder.Depth() == 0) {
        Refuse("a file before the first folder");
    }
    // A name without a leading slash belongs to the deepest open folder, so nothing is closed for
    // it.
    std::string_view name = m_path;
    if (!m_path.empty() && m_path.front() == '/') {
        // By absolute path: it lies in the folder open deepest, or one that holds it.
        const std::size_t slash = m_path.rfind('/');
        const std::string_view parent =
            slash == 0 ? std::string_view("/") : std::string_view(m_path).substr(0, slash);
        CloseUntil(parent);
        name = std::string_view(m_path).substr(slash + 1);
    }
    // Types not named here, such as "F", are added as files without a further attribute.
    if (SameWord(type, "L")) {
        entry.attributes |= platform::attr::kAlias;
    } else if (SameWord(type, "BlockDev") || SameWord(type, "CharDev") || SameWord(type, "FIFO") ||
               SameWord(type, "Socket")) {
        entry.attributes |= platform::attr::kSystem;
    }
    if (!name.empty() && name.front() == '.') {
        entry.attributes |= platform::attr::kHidden;
    }
    if (links > 1) {
        entry.linked = true;
        entry.links = static_cast<std::uint32_t>(links);
    }
    m_builder.AddFile(name, entry);
}

void Reader::Run() {
    Header();
    while (ReadLine()) {
        std::string_view line = m_line;
        while (!line.empty() && IsBlank(line.front())) {
            line.remove_prefix(1);
        }
        if (line.empty()) {
            continue;
        }
        // The callback is asked only on lines whose number is a multiple of 4096, which keeps its
        // cost off the other lines.
        if (m_options.cancelled && m_lineNumber % kCancelEvery == 0 && m_options.cancelled()) {
            throw platform::RuntimeError(platform::errnum::kUserInterrupt, "LoadExchangeFile");
        }
        if (line.front() == '#') {
            line.remove_prefix(1);
            while (!line.empty() && line.front() == ' ') {
                line.remove_prefix(1);
            }
            while (!line.empty() && IsBlank(line.back())) {
                line.remove_suffix(1);
            }
            Unopened(line);
            continue;
        }
        Split();
        Entry();
    }
    if (m_builder.Depth() == 0 && m_builder.Entries() == 0) {
        Refuse("no folder");
    }
    // The input ends without closing lines, so the folders still open are closed here, before the
    // caller asks the builder to finish.
    while (m_builder.Depth() > 0) {
        m_builder.CloseFolder();
    }
}

}  // namespace

std::shared_ptr<const LoadedTree> ReadQdirstatCache(const std::string& path,
                                                    const ExchangeReadOptions& options) {
    try {
        exchange::DecodedInput input(path);
        Reader* reader = nullptr;
        // The builder must exist before the Reader that refers to it, so its callback looks
        // through a pointer that is set afterwards. Until then it gives an empty position.
        LoadedTreeBuilder builder(path, kFormat, [&reader] {
            return reader ? "line " + std::to_string(reader->Line()) : std::string();
        });
        Reader instance(input, builder, options);
        reader = &instance;
        instance.Run();
        return builder.Finish();
    } catch (const std::bad_alloc&) {
        throw platform::Error(platform::errnum::kOutOfMemory, "LoadExchangeFile",
                              platform::RuntimeDescription(platform::errnum::kOutOfMemory) + ": " +
                                  path + " is too large to load");
    }
}

}  // namespace quillet
