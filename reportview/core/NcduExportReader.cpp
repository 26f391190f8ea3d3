// The reader of ncdu's JSON export (ExchangeFiles.h): a pull parser over the decoded text that
// hands each entry to the tree builder as it is read. Nesting is the builder's stack of open
// folders and, for values it skips, a stack of brackets: nothing recurses.
#include <cstring>
#include <new>

#include "platform/Error.h"
#include "reportview/core/ExchangeFiles.h"
#include "reportview/core/ExchangeInput.h"

namespace quillet {

namespace {

// Turns the decoded text of an ncdu export into a LoadedTree in a single forward pass. Run checks
// the version and metadata first, then reads each entry in three steps: ReadInfo collects the raw
// keys, ApplyInfo derives the entry's attributes, device and links from them, and the builder
// receives the result as a file or folder. One Info and a few string buffers are reused for every
// entry, so an entry must be handed over before the next one is read. Malformed input leaves
// through Refuse, which does not return, so the readers need no error results of their own.
constexpr const char* kFormat = "ncdu JSON export";
// How often (in entries) the reader asks whether to stop.
constexpr std::uint64_t kCancelEvery = 4096;
// The longest string of a value the reader skips (a key it does not know).
constexpr std::size_t kLongestSkipped = std::size_t{1} << 20;

// What one info object says, before ApplyInfo interprets it. The has flags tell a key that is
// absent from one given as 0, which matters for the device, the inode and the mode.
struct Info {
    std::string name;
    LoadedEntry entry;
    bool hasName = false;
    bool hasMode = false;
    std::uint32_t mode = 0;
    bool hasDevice = false;
    bool hasInode = false;
    bool hardLinked = false;  // hlnkc
    std::uint64_t links = 0;
    bool notRegular = false;
    std::string excluded;  // "" when not excluded
};

// Works for one export: Run is called once, and its state (m_gdu, the reused buffers) is not reset
// for a second. The input, builder and options are held by reference and must outlive the parser.
class Parser {
  public:
    Parser(exchange::DecodedInput& input, LoadedTreeBuilder& builder,
           const ExchangeReadOptions& options)
        : m_in(input), m_builder(builder), m_options(options) {}

    void Run();

  private:
    // Relies on the builder's Refuse leaving by an exception. Callers carry on as if the bad case
    // were gone: Boolean has no return after it, and switch cases do not break after it.
    [[noreturn]] void Refuse(const std::string& what) { m_builder.Refuse(what); }
    // Takes only the four characters JSON counts as white space. At the end of the input Peek is
    // negative, matches none of them, and the loop stops.
    void SkipSpace() {
        for (;;) {
            const int c = m_in.Peek();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            m_in.Take(1);
        }
    }
    // The next character that is not white space, taken; negative at the end of the input. Not for
    // use inside strings, where spaces count.
    int Next() {
        SkipSpace();
        return m_in.Get();
    }
    // Takes one character, so `wanted` is gone from the input afterwards. `what` is worded to fit
    // both messages, the one for an early end and the one for a wrong character.
    void Expect(char wanted, const char* what) {
        const int c = Next();
        if (c != wanted) {
            Refuse(c < 0 ? std::string("it ends where ") + what + " should come"
                         : std::string("expected ") + what);
        }
    }
    // A string after its opening quote, its bytes decoded into `out` (up to `longest` bytes).
    void String(std::string& out, std::size_t longest);
    void AppendCodePoint(std::string& out, std::uint32_t code);
    std::uint32_t Hex4();
    // A whole number (JSON syntax); false when it has a fraction or exponent or does not fit.
    bool Number(std::uint64_t& magnitude, bool& negative);
    std::uint64_t Unsigned(const char* key, std::uint64_t largest);
    bool Boolean(const char* key);
    void Literal(const char* rest);
    // Skips one value of any kind, of any depth.
    void SkipValue();
    void Metadata();
    // The info object after its "{".
    void ReadInfo(Info& info);
    void ApplyInfo(Info& info);
    void Entered();

    exchange::DecodedInput& m_in;
    LoadedTreeBuilder& m_builder;
    const ExchangeReadOptions& m_options;
    // The key being read; it is overwritten by the next key, so it is compared before another is
    // read.
    std::string m_key;
    // Receives the strings SkipValue passes over; their content is not used.
    std::string m_text;
    // The closing brackets SkipValue still waits for, innermost last.
    std::vector<char> m_brackets;
    // Refilled by each ReadInfo, which also keeps the strings' storage from one entry to the next.
    Info m_info;
    // gdu marks (with "hlnkc" and "ino") only the names of a hard-linked file after the one it
    // counted, and writes no "nlink".
    bool m_gdu = false;
};

// Writes `code` as UTF-8 in one to four bytes: 0xE9 takes the second branch and gives C3 A9,
// 0x1F600 takes the last and gives F0 9F 98 80.
void Parser::AppendCodePoint(std::string& out, std::uint32_t code) {
    // Lone surrogates are kept as the three bytes they would take (as some systems' names do).
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Reads exactly four digits of either case, most significant first: "00e9" gives 0xE9. The end of
// the input is negative, falls through to the last branch and is refused like any other non-digit.
std::uint32_t Parser::Hex4() {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const int c = m_in.Get();
        value <<= 4;
        if (c >= '0' && c <= '9') {
            value |= static_cast<std::uint32_t>(c - '0');
        } else if (c >= 'a' && c <= 'f') {
            value |= static_cast<std::uint32_t>(c - 'a' + 10);
        } else if (c >= 'A' && c <= 'F') {
            value |= static_cast<std::uint32_t>(c - 'A' + 10);
        } else {
            Refuse("a \\u escape without four hex digits");
        }
    }
    return value;
}

// Alternates between copying a run of plain bytes and handling the one character that stopped it:
// the closing quote, a backslash or a NUL. `out` is cleared first, so buffers can be passed in as
// they are.
void Parser::String(std::string& out, std::size_t longest) {
    out.clear();
    for (;;) {
        // The plain bytes in hand are taken at once.
        std::size_t available = m_in.Available();
        // Nothing in hand at this point means the input is over, since a run that used up the
        // bytes in hand comes back here to ask for more.
        if (available == 0) {
            Refuse("it ends inside a string");
        }
        const char* here = m_in.Here();
        std::size_t run = 0;
        while (run < available && here[run] != '"' && here[run] != '\\' && here[run] != '\0') {
            ++run;
        }
        // Checked before the append, so an overlong string is refused without first being stored.
        if (out.size() + run > longest) {
            Refuse("a string longer than " + std::to_string(longest) + " bytes");
        }
        // Copied before Take, while `here` still points at bytes the input has in hand.
        out.append(here, run);
        m_in.Take(run);
        // The run stopped because the bytes ran out, not at a special character, so there is
        // nothing to examine yet.
        if (run == available) {
            continue;
        }
        const int c = m_in.Get();
        if (c == '"') {
            return;
        }
        if (c == '\0') {
            Refuse("a NUL byte in a string");
        }
        // An escape.
        const int e = m_in.Get();
        switch (e) {
            case '"':
            case '\\':
            case '/':
                out.push_back(static_cast<char>(e));
                break;
            case 'b':
                out.push_back('\b');
                break;
            case 'f':
                out.push_back('\f');
                break;
            case 'n':
                out.push_back('\n');
                break;
            case 'r':
                out.push_back('\r');
                break;
            case 't':
                out.push_back('\t');
                break;
            case 'u': {
                std::uint32_t code = Hex4();
                if (code >= 0xD800 && code < 0xDC00 && m_in.Peek() == '\\') {
                    // A high surrogate: with a low one after it, one code point.
                    m_in.Take(1);
                    if (m_in.Get() != 'u') {
                        Refuse("a bad escape in a string");
                    }
                    const std::uint32_t low = Hex4();
                    if (low >= 0xDC00 && low < 0xE000) {
                        // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) +
                        // 0x200 = 0x1F600.
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else {
                        // The second escape is no low surrogate: the first is written alone, and
                        // the second goes on as the code for the checks and the append below.
                        AppendCodePoint(out, code);
                        code = low;
                    }
                }
                // The NUL test on raw bytes cannot see an escaped one. It stands after the pairing
                // so that it also covers a second escape that was not a low surrogate.
                if (code == 0) {
                    Refuse("a NUL character in a string");
                }
                AppendCodePoint(out, code);
                break;
            }
            default:
                Refuse(e < 0 ? "it ends inside a string" : "a bad escape in a string");
        }
        // The check above counts plain bytes only; an escape is measured after it is added, when
        // `out` can exceed the limit by a few bytes at most.
        if (out.size() > longest) {
            Refuse("a string longer than " + std::to_string(longest) + " bytes");
        }
    }
}

// Text that is no JSON number is refused here, while a valid number that is no whole 64-bit value
// is read to its end and reported by false. The sign is returned apart from the magnitude, so the
// full unsigned range is available on either side of zero. When the result is false, `magnitude`
// must not be used.
bool Parser::Number(std::uint64_t& magnitude, bool& negative) {
    SkipSpace();
    negative = false;
    magnitude = 0;
    bool whole = true;
    if (m_in.Peek() == '-') {
        negative = true;
        m_in.Take(1);
    }
    int c = m_in.Peek();
    if (c < '0' || c > '9') {
        Refuse("expected a number");
    }
    // JSON allows a 0 only as the whole integer part: "0" and "0.5" pass, "07" is refused.
    if (c == '0') {
        m_in.Take(1);
        c = m_in.Peek();
        if (c >= '0' && c <= '9') {
            Refuse("a number with a leading zero");
        }
    } else {
        while (c >= '0' && c <= '9') {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            // Tests for overflow before multiplying. With 1844674407370955161 in hand, a further 5
            // still fits and gives UINT64_MAX, while a 6 does not. The remaining digits are still
            // taken, so that the input ends up after the number.
            if (magnitude > (UINT64_MAX - digit) / 10) {
                whole = false;
            } else {
                magnitude = magnitude * 10 + digit;
            }
            m_in.Take(1);
            c = m_in.Peek();
        }
    }
    if (c == '.') {
        whole = false;
        m_in.Take(1);
        c = m_in.Peek();
        if (c < '0' || c > '9') {
            Refuse("a number without digits after its point");
        }
        while (c >= '0' && c <= '9') {
            m_in.Take(1);
            c = m_in.Peek();
        }
    }
    // An exponent makes the number not whole whatever its value: 1e3 is reported as false,
    // although it equals 1000.
    if (c == 'e' || c == 'E') {
        whole = false;
        m_in.Take(1);
        c = m_in.Peek();
        if (c == '+' || c == '-') {
            m_in.Take(1);
            c = m_in.Peek();
        }
        if (c < '0' || c > '9') {
            Refuse("a number without digits in its exponent");
        }
        while (c >= '0' && c <= '9') {
            m_in.Take(1);
            c = m_in.Peek();
        }
    }
    return whole;
}

// Refuses instead of returning a failure, so the caller gets a value in 0 to `largest`. Number
// must come first in the condition, as it sets the two values tested after it. "-0" is accepted as
// 0.
std::uint64_t Parser::Unsigned(const char* key, std::uint64_t largest) {
    std::uint64_t value = 0;
    bool negative = false;
    if (!Number(value, negative) || (negative && value != 0) || value > largest) {
        Refuse(std::string("\"") + key + "\" is no whole number from 0 to " +
               std::to_string(largest));
    }
    return value;
}

// The caller has taken the first letter, so only the rest of the word is compared. What follows
// the word is left for the caller's own separator check.
void Parser::Literal(const char* rest) {
    for (const char* p = rest; *p != '\0'; ++p) {
        if (m_in.Get() != *p) {
            Refuse("a word that is not true, false or null");
        }
    }
}

// Takes the word true or false itself, so a quoted "true" or a 1 is refused.
bool Parser::Boolean(const char* key) {
    const int c = Next();
    if (c == 't') {
        Literal("rue");
        return true;
    }
    if (c == 'f') {
        Literal("alse");
        return false;
    }
    Refuse(std::string("\"") + key + "\" is not true or false");
}

// Loops until the bracket stack is empty again after a value. For {"a":[1,2]} the stack grows to }
// and ], the key and both numbers pass as plain values, and each closing bracket pops one level,
// the last of which ends the loop. The storage grows with the depth, but the call stack does not.
void Parser::SkipValue() {
    m_brackets.clear();
    for (;;) {
        const int c = Next();
        switch (c) {
            case '"':
                String(m_text, kLongestSkipped);
                break;
            case '{':
            case '[':
                m_brackets.push_back(static_cast<char>(c == '{' ? '}' : ']'));
                continue;  // a value follows (or the bracket closes)
            case '}':
            case ']':
                // A closing bracket must match the innermost open one; with none open there is no
                // value where one should be.
                if (m_brackets.empty() || m_brackets.back() != c) {
                    Refuse("brackets that do not match");
                }
                m_brackets.pop_back();
                break;
            case 't':
                Literal("rue");
                break;
            case 'f':
                Literal("alse");
                break;
            case 'n':
                Literal("ull");
                break;
            case -1:
                Refuse("it ends inside a value");
            default: {
                if (c != '-' && (c < '0' || c > '9')) {
                    Refuse("a value that is no JSON value");
                }
                // The number's first character is taken; the rest is read as digits and signs.
                for (int d = m_in.Peek(); (d >= '0' && d <= '9') || d == '.' || d == 'e' ||
                                          d == 'E' || d == '+' || d == '-';
                     d = m_in.Peek()) {
                    m_in.Take(1);
                }
                break;
            }
        }
        if (m_brackets.empty()) {
            return;
        }
        // Inside an array or object: a separator, or its end, comes next.
        SkipSpace();
        const int s = m_in.Peek();
        // Keys are skipped as string values, so the colon after a key is taken just like the comma
        // between elements. A closing bracket is only peeked at and left for the next round, which
        // pops it.
        if (s == ',' || s == ':') {
            m_in.Take(1);
        } else if (s != '}' && s != ']') {
            Refuse("expected , or the end of an array or object");
        }
    }
}

// Picks out the writing program's name and version and skips the other keys. An empty object
// returns early, leaving the writer unset and m_gdu false.
void Parser::Metadata() {
    Expect('{', "the metadata object");
    std::string program;
    std::string version;
    int c = Next();
    if (c == '}') {
        return;
    }
    for (;;) {
        if (c != '"') {
            Refuse(c < 0 ? "it ends inside the metadata" : "expected a key in the metadata");
        }
        String(m_key, 256);
        Expect(':', ":");
        SkipSpace();
        // A name or version that is not a string is not an error: it goes to SkipValue and counts
        // as absent.
        if ((m_key == "progname" || m_key == "progver") && m_in.Peek() == '"') {
            m_in.Take(1);
            String(m_key == "progname" ? program : version, 256);
        } else {
            SkipValue();
        }
        c = Next();
        if (c == '}') {
            break;
        }
        if (c != ',') {
            Refuse(c < 0 ? "it ends inside the metadata" : "expected , or } in the metadata");
        }
        c = Next();
    }
    m_builder.Writer(version.empty() ? program : program + " " + version);
    // Must be known before the first ApplyInfo, which reads "hlnkc" differently for gdu. The
    // metadata stands ahead of the entries, so one pass is enough.
    m_gdu = program == "gdu";
}

// Reads up to and including the closing brace and leaves interpretation to ApplyInfo, since the
// keys may come in any order. Each key is followed by exactly one value, which its branch must
// take whole, or the separator check after it fails.
void Parser::ReadInfo(Info& info) {
    info.name.clear();
    // Everything is reset, because `info` still holds the previous entry; a flag left set would
    // give this one a foreign device, inode or mode.
    info.entry = LoadedEntry();
    info.hasName = info.hasMode = info.hasDevice = info.hasInode = false;
    info.hardLinked = info.notRegular = false;
    info.mode = 0;
    info.links = 0;
    info.excluded.clear();
    int c = Next();
    if (c == '}') {
        Refuse("an entry without a name");
    }
    // The depth is 0 only until OpenRoot, so the root limit applies to the top entry and the name
    // limit to all others.
    const std::size_t longestName =
        m_builder.Depth() == 0 ? LoadedTree::kLongestRoot : LoadedTree::kLongestName;
    for (;;) {
        if (c != '"') {
            Refuse(c < 0 ? "it ends inside an entry" : "expected a key in an entry");
        }
        String(m_key, 256);
        Expect(':', ":");
        LoadedEntry& entry = info.entry;
        if (m_key == "name") {
            if (Next() != '"') {
                Refuse("\"name\" is no string");
            }
            String(info.name, longestName);
            info.hasName = true;
        } else if (m_key == "asize") {
            entry.size = Unsigned("asize", INT64_MAX);
        } else if (m_key == "dsize") {
            entry.stored = Unsigned("dsize", INT64_MAX);
        } else if (m_key == "dev") {
            entry.device = Unsigned("dev", UINT64_MAX);
            info.hasDevice = true;
        } else if (m_key == "ino") {
            entry.inode = Unsigned("ino", UINT64_MAX);
            info.hasInode = true;
        } else if (m_key == "nlink") {
            info.links = Unsigned("nlink", UINT32_MAX);
        } else if (m_key == "hlnkc") {
            info.hardLinked = Boolean("hlnkc");
        } else if (m_key == "read_error") {
            entry.unreadable = Boolean("read_error");
        } else if (m_key == "notreg") {
            info.notRegular = Boolean("notreg");
        } else if (m_key == "mode") {
            info.mode = static_cast<std::uint32_t>(Unsigned("mode", UINT32_MAX));
            info.hasMode = true;
        } else if (m_key == "mtime") {
            std::uint64_t magnitude = 0;
            bool negative = false;
            // A time of the years 1 to 9999, as the snapshots of the history hold.
            constexpr std::uint64_t kLatest = 253402300799;
            constexpr std::uint64_t kEarliest = 62135596800;
            // The limits are magnitudes, chosen by the sign: -62135596800 is accepted and
            // +253402300800 is not. Both lie far inside the signed 64-bit range, so the casts and
            // the negation below cannot overflow.
            if (!Number(magnitude, negative) || magnitude > (negative ? kEarliest : kLatest)) {
                Refuse("\"mtime\" is no whole number of seconds of the years 1 to 9999");
            }
            entry.modified = negative ? -static_cast<std::int64_t>(magnitude)
                                      : static_cast<std::int64_t>(magnitude);
            entry.modifiedKnown = true;
        } else if (m_key == "excluded") {
            SkipSpace();
            if (m_in.Peek() == '"') {
                m_in.Take(1);
                String(info.excluded, 256);
                // An empty `excluded` means not excluded, so an empty reason is replaced to keep
                // the entry marked.
                if (info.excluded.empty()) {
                    info.excluded = "pattern";
                }
            } else if (Boolean("excluded")) {
                info.excluded = "pattern";  // the oldest exports say only that it was
            }
        } else {
            SkipValue();  // uid, gid and what later versions add
        }
        c = Next();
        if (c == '}') {
            break;
        }
        if (c != ',') {
            Refuse(c < 0 ? "it ends inside an entry" : "expected , or } in an entry");
        }
        c = Next();
    }
    if (!info.hasName) {
        Refuse("an entry without a name");
    }
}

// Call it before the entry is given to the builder: a missing device is taken from the folder open
// at that moment, which must still be the entry's parent.
void Parser::ApplyInfo(Info& info) {
    LoadedEntry& entry = info.entry;
    entry.storedKnown = true;  // absent: no blocks
    if (!info.hasDevice) {
        entry.device = m_builder.OpenDevice();
    }
    // The mode decides the attributes when there is one; without it, only a leading dot in the
    // name says something, namely that the entry is hidden.
    if (info.hasMode) {
        entry.attributes = AttributesOfMode(info.name, info.mode);
    } else if (!info.name.empty() && info.name.front() == '.') {
        entry.attributes = platform::attr::kHidden;
    }
    // Without an inode number there is nothing to match the names of one file by, so such an entry
    // is treated as unlinked even if its link count is above 1.
    if (info.hasInode && (info.hardLinked || info.links > 1)) {
        entry.linked = true;
        entry.identity = true;
        // Unsigned has limited "nlink" to 32 bits, so the cast loses nothing. The count stays 0
        // when only "hlnkc" marked the file.
        entry.links = static_cast<std::uint32_t>(info.links);
        entry.furtherName = m_gdu && info.hardLinked;
    }
}

// The count is tested before the callback, so the callback runs only when the number of entries is
// a multiple of 4096. An empty callback means the reading cannot be cancelled. The error thrown
// here passes through ReadNcduExport to its caller.
void Parser::Entered() {
    if (m_options.cancelled && m_builder.Entries() % kCancelEvery == 0 && m_options.cancelled()) {
        throw platform::RuntimeError(platform::errnum::kUserInterrupt, "LoadExchangeFile");
    }
}

// Reads [major, minor, metadata, top folder]. A folder is an array whose first element is its info
// object, followed by its children, each after a comma; a child that is an array is a folder, a
// child that is an object is a file or a folder not entered.
void Parser::Run() {
    Expect('[', "[");
    std::uint64_t major = 0;
    bool negative = false;
    if (!Number(major, negative) || negative || major != 1) {
        Refuse("not of major version 1");
    }
    Expect(',', ",");
    std::uint64_t minor = 0;
    // Any minor version is accepted; keys it may add are skipped by ReadInfo.
    if (!Number(minor, negative) || negative) {
        Refuse("its minor version is no whole number");
    }
    Expect(',', ",");
    Metadata();
    Expect(',', ",");
    if (Next() != '[') {
        Refuse("its top entry is no folder");
    }
    Expect('{', "the top folder's info");
    ReadInfo(m_info);
    ApplyInfo(m_info);
    m_builder.OpenRoot(m_info.name, m_info.entry);
    // Inside the folder open deepest: its next element, or its end.
    std::size_t skippedDepth = 0;  // folders being skipped (excluded by pattern)
    // One round handles one child or one folder end. Opening a folder makes the following rounds
    // read its children, and closing it returns to the parent, so the builder's depth is the only
    // record of where the parser is.
    while (m_builder.Depth() > 0) {
        int c = Next();
        if (c == ']') {
            m_builder.CloseFolder();
            continue;
        }
        if (c != ',') {
            Refuse(c < 0 ? "it ends inside a folder" : "expected , or ] in a folder");
        }
        c = Next();
        Entered();
        if (c == '[') {
            Expect('{', "a folder's info");
            ReadInfo(m_info);
            if (m_info.excluded == "pattern") {
                // Left out with all it holds: the rest of its array is skipped.
                m_brackets.clear();
                skippedDepth = 1;
                // Counts open arrays instead of opening folders. In an excluded folder holding
                // file a and folder b, the depth stays 1 at a, goes to 2 at b, back to 1 at b's
                // end and to 0 at the folder's own end. The entries are still parsed, so malformed
                // ones are refused, but none reaches the builder.
                while (skippedDepth > 0) {
                    const int s = Next();
                    if (s == ']') {
                        --skippedDepth;
                    } else if (s == ',') {
                        const int v = Next();
                        if (v == '[') {
                            ++skippedDepth;
                            Expect('{', "a folder's info");
                            ReadInfo(m_info);
                        } else if (v == '{') {
                            ReadInfo(m_info);
                        } else {
                            Refuse("a folder element that is neither a file nor a folder");
                        }
                    } else {
                        Refuse(s < 0 ? "it ends inside a folder" : "expected , or ] in a folder");
                    }
                }
                continue;
            }
            ApplyInfo(m_info);
            // Stays open: its children come in the next rounds, and its own ] closes it.
            m_builder.OpenFolder(m_info.name, m_info.entry);
        } else if (c == '{') {
            ReadInfo(m_info);
            if (m_info.excluded == "pattern") {
                continue;
            }
            ApplyInfo(m_info);
            // An object is a folder if it was excluded for a reason other than a pattern, or if
            // the type bits of its mode say directory: 0040755 & 0170000 is 0040000, while 0100644
            // gives 0100000, a regular file.
            const bool folder =
                !m_info.excluded.empty() || (m_info.hasMode && (m_info.mode & 0170000) == 0040000);
            if (folder) {
                // A folder not entered (another file system, a kernel one): listed empty.
                m_builder.OpenFolder(m_info.name, m_info.entry);
                m_builder.CloseFolder();
            } else {
                m_builder.AddFile(m_info.name, m_info.entry);
            }
        } else {
            Refuse(c < 0 ? "it ends inside a folder"
                         : "a folder element that is neither a file nor a folder");
        }
    }
    // The top folder is closed by now, so only the end of the outermost array may follow; a comma
    // here would start a second top entry.
    const int c = Next();
    if (c != ']') {
        Refuse(c < 0 ? "it ends before its last ]" : "more than one top entry");
    }
    SkipSpace();
    if (m_in.Peek() >= 0) {
        Refuse("more after its end");
    }
}

}  // namespace

// Returns the finished tree or throws; no partly built tree gets out. Only running out of memory
// is reworded here, while refusals and cancelling pass through unchanged.
std::shared_ptr<const LoadedTree> ReadNcduExport(const std::string& path,
                                                 const ExchangeReadOptions& options) {
    try {
        // Declared before the builder, whose position callback refers to it, so that it is also
        // destroyed after the builder.
        exchange::DecodedInput input(path);
        LoadedTreeBuilder builder(
            path, kFormat, [&input] { return "at byte " + std::to_string(input.Position()); });
        Parser parser(input, builder, options);
        parser.Run();
        return builder.Finish();
    } catch (const std::bad_alloc&) {
        // The input, builder and parser are already destroyed when the handler runs, so their
        // memory is free again for building this message.
        throw platform::Error(platform::errnum::kOutOfMemory, "LoadExchangeFile",
                              platform::RuntimeDescription(platform::errnum::kOutOfMemory) + ": " +
                                  path + " is too large to load");
    }
}

}  // namespace quillet
