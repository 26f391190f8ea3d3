/*
 * Converts a registry store between its text form and a map of keys in memory, and answers lookups
 * on that map. ParseStore works line by line: a section line is checked by SplitPath and entered
 * through StoreContents::Ensure, and the value lines after it are decoded into that key.
 * FormatStore walks the map in order and writes the same form back. The two directions share the
 * signature and the escape rules, so the appending helpers and the parsing helpers must change
 * together. Lookups compare folded names, while the spelling first stored is kept for output.
 */
#include "platform/posix/FileRegistryFormat.h"

#include <array>
#include <cstdio>

namespace platform::fileregistry {

namespace {

// ParseStore compares the first line with this exactly, so changing the text makes it refuse
// stores written before the change.
constexpr std::string_view kSignature = "DUNMERE-REGISTRY 1";

// Searched in both directions, by RootName from handle to name and by RootByName from name to
// handle. These spellings are also the ones SplitPath puts into its result.
constexpr std::array<std::pair<HKEY, std::string_view>, 7> kRoots = {{
    {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT"},
    {HKEY_CURRENT_USER, "HKEY_CURRENT_USER"},
    {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE"},
    {HKEY_USERS, "HKEY_USERS"},
    {HKEY_PERFORMANCE_DATA, "HKEY_PERFORMANCE_DATA"},
    {HKEY_CURRENT_CONFIG, "HKEY_CURRENT_CONFIG"},
    {HKEY_DYN_DATA, "HKEY_DYN_DATA"},
}};

// Leaves bytes outside A-Z alone, so the bytes of a multi-byte UTF-8 character never change and
// folding does not depend on the locale.
char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Takes an unsigned byte so that values from 0x80 up, which occur in UTF-8 text, do not count as
// control characters.
bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7f;
}

// Returns -1 for a character that is not a hex digit; callers must test for that before they
// combine digits.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Length of the well-formed UTF-8 sequence starting at `pos` (no overlong forms, surrogates or
// code points above U+10FFFF), or 0.
std::size_t Utf8Length(std::string_view text, std::size_t pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    std::size_t length;
    // The range allowed for the second byte, narrowed below for four lead bytes. For example, ED
    // A0 80 would encode the surrogate U+D800; lead ED lowers the upper limit to 9F, so A0 is
    // refused.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // Leads 80 to BF are continuation bytes, and C0 and C1 could only start overlong forms, so
    // they all end in the final branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) {
            low = 0xA0;
        } else if (lead == 0xED) {
            high = 0x9F;
        }
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) {
            low = 0x90;
        } else if (lead == 0xF4) {
            high = 0x8F;
        }
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is refused here, before the checks below read past
    // the end.
    if (pos + length > text.size()) {
        return 0;
    }
    if (byte(pos + 1) < low || byte(pos + 1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(pos + i) < 0x80 || byte(pos + i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// The buffer holds two digits and the terminating zero. The padding matters because the readers
// take exactly two digits per byte: 5 becomes "05".
void AppendHexByte(std::string& out, unsigned char c) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", c);
    out += digits;
}

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A whole valid sequence is copied unescaped so that it stays readable. If the length is
        // 0, only this one byte is escaped below and the scan resumes at the next byte.
        if (c >= 0x80) {
            if (const std::size_t length = Utf8Length(text, i)) {
                out.append(text.substr(i, length));
                i += length;
                continue;
            }
        }
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            // No ambiguity arises when a digit follows: TakeQuoted consumes just one character
            // after the backslash, so a zero byte and then "1" is written \01 and read back as
            // those two bytes.
            case '\0':
                out += "\\0";
                break;
            default:
                if (IsControl(c) || c >= 0x80) {
                    out += "\\x";
                    AppendHexByte(out, c);
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    out += '"';
}

// Reads a quoted text at the start of `line` and removes it from `line`.
std::optional<std::string> TakeQuoted(std::string_view& line) {
    if (line.empty() || line.front() != '"') {
        return std::nullopt;
    }
    std::string text;
    std::size_t i = 1;
    while (i < line.size() && line[i] != '"') {
        if (line[i] != '\\') {
            text += line[i++];
            continue;
        }
        // Steps over the backslash; one at the very end of the line has nothing to escape.
        if (++i == line.size()) {
            return std::nullopt;
        }
        switch (line[i++]) {
            case '\\':
                text += '\\';
                break;
            case '"':
                text += '"';
                break;
            case 'n':
                text += '\n';
                break;
            case 'r':
                text += '\r';
                break;
            case 't':
                text += '\t';
                break;
            case '0':
                text += '\0';
                break;
            case 'x': {
                // Here `i` is already past the "x", so the two digits are at `i` and `i + 1`. The
                // length test must come first to keep both reads inside the line.
                if (i + 2 > line.size() || HexDigit(line[i]) < 0 || HexDigit(line[i + 1]) < 0) {
                    return std::nullopt;
                }
                text += static_cast<char>(HexDigit(line[i]) * 16 + HexDigit(line[i + 1]));
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    if (i == line.size()) {
        return std::nullopt;  // no closing quote
    }
    line.remove_prefix(i + 1);
    return text;
}

// Leaves the line untouched when the prefix does not match, which lets ParseData try one form
// after another.
bool TakePrefix(std::string_view& line, std::string_view prefix) {
    if (!line.starts_with(prefix)) {
        return false;
    }
    line.remove_prefix(prefix.size());
    return true;
}

// "dword:0000002a": exactly eight hex digits, stored least significant byte first.
std::optional<std::vector<BYTE>> ParseDword(std::string_view digits) {
    if (digits.size() != 8) {
        return std::nullopt;
    }
    // Eight digits fill 32 bits exactly, so the sum cannot overflow. "0000002a" gives 42 and is
    // returned as the bytes 2a 00 00 00.
    std::uint32_t number = 0;
    for (char c : digits) {
        const int digit = HexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        number = number * 16 + static_cast<std::uint32_t>(digit);
    }
    return std::vector<BYTE>{static_cast<BYTE>(number), static_cast<BYTE>(number >> 8),
                             static_cast<BYTE>(number >> 16), static_cast<BYTE>(number >> 24)};
}

// "01,ff,2a" (or nothing): two hex digits per byte, separated by commas.
std::optional<std::vector<BYTE>> ParseBytes(std::string_view text) {
    std::vector<BYTE> bytes;
    while (!text.empty()) {
        // A comma is required before every byte but the first. "01,ff" gives two bytes, "01ff"
        // fails for want of a comma, and "01," fails below because no digits follow it.
        if (!bytes.empty() && !TakePrefix(text, ",")) {
            return std::nullopt;
        }
        if (text.size() < 2 || HexDigit(text[0]) < 0 || HexDigit(text[1]) < 0) {
            return std::nullopt;
        }
        bytes.push_back(static_cast<BYTE>(HexDigit(text[0]) * 16 + HexDigit(text[1])));
        text.remove_prefix(2);
    }
    return bytes;
}

// The data after "=": a quoted text (REG_SZ), dword:, hex(type): or hex: (REG_BINARY).
std::optional<StoredValue> ParseData(std::string_view data) {
    StoredValue value;
    if (!data.empty() && data.front() == '"') {
        std::optional<std::string> text = TakeQuoted(data);
        // Anything left after the closing quote, even a space, makes the whole value invalid.
        if (!text || !data.empty()) {
            return std::nullopt;
        }
        value.type = REG_SZ;
        value.data.assign(text->begin(), text->end());
        // Restores the ending zero byte that AppendValue leaves out, so the empty text "" becomes
        // one zero byte, not empty data.
        value.data.push_back(0);
        return value;
    }
    if (TakePrefix(data, "dword:")) {
        std::optional<std::vector<BYTE>> bytes = ParseDword(data);
        if (!bytes) {
            return std::nullopt;
        }
        value.type = REG_DWORD;
        value.data = std::move(*bytes);
        return value;
    }
    if (TakePrefix(data, "hex:")) {
        value.type = REG_BINARY;
    } else if (TakePrefix(data, "hex(")) {
        const std::size_t close = data.find(')');
        // At least one digit and at most eight, so that the type built below fits 32 bits.
        if (close == 0 || close == std::string_view::npos || close > 8) {
            return std::nullopt;
        }
        for (char c : data.substr(0, close)) {
            const int digit = HexDigit(c);
            if (digit < 0) {
                return std::nullopt;
            }
            // Starts from the REG_NONE default, which is 0, and shifts in one digit at a time:
            // "1f" gives 1, then 1 * 16 + 15 = 31.
            value.type = value.type * 16 + static_cast<DWORD>(digit);
        }
        data.remove_prefix(close + 1);
        if (!TakePrefix(data, ":")) {
            return std::nullopt;
        }
    } else {
        return std::nullopt;
    }
    std::optional<std::vector<BYTE>> bytes = ParseBytes(data);
    if (!bytes) {
        return std::nullopt;
    }
    value.data = std::move(*bytes);
    return value;
}

// `"name"=data` or `@=data` into `key`; false when the line is not a value or names a value the
// key already has.
bool ParseValueLine(std::string_view line, StoredKey& key) {
    // Stays empty for "@". A name written as "" is therefore the same default value, and a key
    // that has both forms counts as holding a duplicate.
    std::string name;
    if (!TakePrefix(line, "@")) {
        std::optional<std::string> quoted = TakeQuoted(line);
        if (!quoted) {
            return false;
        }
        name = std::move(*quoted);
    }
    if (!TakePrefix(line, "=")) {
        return false;
    }
    std::optional<StoredValue> value = ParseData(line);
    // FindValue ignores ASCII case, so "Mode" and "mode" in one key are duplicates and the line is
    // refused.
    if (!value || key.FindValue(name)) {
        return false;
    }
    value->name = std::move(name);
    key.values.push_back(std::move(*value));
    return true;
}

void AppendValue(std::string& out, const StoredValue& value) {
    if (value.name.empty()) {
        out += '@';
    } else {
        AppendQuoted(out, value.name);
    }
    out += '=';
    const std::vector<BYTE>& data = value.data;
    // The short form is used only when it loses nothing. REG_SZ data without an ending zero,
    // including empty data, goes to the hex form, because ParseData would add a zero to a quoted
    // text.
    if (value.type == REG_SZ && !data.empty() && data.back() == 0) {
        AppendQuoted(out,
                     std::string_view(reinterpret_cast<const char*>(data.data()), data.size() - 1));
    } else if (value.type == REG_DWORD && data.size() == 4) {
        char digits[9];
        // Joins the bytes least significant first, the reverse of ParseDword. The top byte is
        // widened to unsigned before the shift, since a value of 0x80 or more would not fit a
        // signed int.
        std::snprintf(digits, sizeof digits, "%08x",
                      static_cast<unsigned>(data[0] | data[1] << 8 | data[2] << 16 |
                                            static_cast<std::uint32_t>(data[3]) << 24));
        out += "dword:";
        out += digits;
    } else {
        // Large enough for the longest case, "hex(ffffffff):", which takes 14 characters and the
        // terminating zero.
        char type[16];
        std::snprintf(type, sizeof type, "hex(%x):", static_cast<unsigned>(value.type));
        out += type;
        for (std::size_t i = 0; i < data.size(); ++i) {
            if (i > 0) {
                out += ',';
            }
            AppendHexByte(out, data[i]);
        }
    }
    out += '\n';
}

// Also true for an empty line, which is what allows ParseStore to call line.front() after this
// test.
bool IsBlank(std::string_view line) {
    return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

// Scans in stored order and folds each name for the comparison. The pointer refers into `values`,
// so adding or removing values can invalidate it.
StoredValue* StoredKey::FindValue(std::string_view name) {
    const std::string folded = FoldName(name);
    for (StoredValue& value : values) {
        if (FoldName(value.name) == folded) {
            return &value;
        }
    }
    return nullptr;
}

const StoredValue* StoredKey::FindValue(std::string_view name) const {
    // Casting const away is sound because the other overload only reads; the result becomes const
    // again on return.
    return const_cast<StoredKey*>(this)->FindValue(name);
}

// The pointer stays valid while other keys are added or removed, because std::map does not move
// its elements. Removing this key ends it.
StoredKey* StoreContents::Find(std::string_view path) {
    const auto found = m_keys.find(FoldPath(path));
    return found == m_keys.end() ? nullptr : &found->second;
}

const StoredKey* StoreContents::Find(std::string_view path) const {
    return const_cast<StoreContents*>(this)->Find(path);
}

bool StoreContents::Exists(std::string_view path) const {
    // RootByName matches a bare root name only; a path with sub-keys gives 0 there and is decided
    // by the map.
    return RootByName(path) != 0 || Find(path) != nullptr;
}

// The path needs at least one non-empty part, since the returned reference is the last key
// reached. With "HKEY_USERS\Soft" stored, asking for "HKEY_USERS\SOFT\New" reuses that key and
// creates "HKEY_USERS\Soft\New".
StoredKey& StoreContents::Ensure(std::string_view path) {
    // Walk down from the root so that each new key takes the case its parent was written with.
    std::string display;
    StoredKey* key = nullptr;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        if (!part.empty()) {
            const std::string prefix(path.substr(0, end));
            auto found = m_keys.find(FoldPath(prefix));
            if (found == m_keys.end()) {
                std::string newPath =
                    display.empty() ? std::string(part) : display + "\\" + std::string(part);
                found = m_keys.emplace(FoldPath(prefix), StoredKey{std::move(newPath), {}}).first;
            }
            key = &found->second;
            // Taken from the stored key, not from the argument, so the next level is built on the
            // spelling already in the store.
            display = key->path;
        }
        if (end == path.size()) {
            return *key;
        }
        start = end + 1;
    }
}

bool StoreContents::HasSubKeys(std::string_view path) const {
    // Sub-keys sort directly after their key: its folded path, the folded separator, more.
    const std::string prefix = FoldPath(path) + '\x01';
    // Keys sharing a prefix are adjacent in the map, so the first key not below the prefix settles
    // the answer. The separator at the end of the prefix keeps "a" from claiming its sibling "ab".
    const auto next = m_keys.lower_bound(prefix);
    return next != m_keys.end() && next->first.starts_with(prefix);
}

void StoreContents::Remove(std::string_view path) {
    // Does nothing when the key is not stored. Sub-keys keep their own entries and can still be
    // found afterwards.
    m_keys.erase(FoldPath(path));
}

std::string_view RootName(HKEY root) {
    for (const auto& [handle, name] : kRoots) {
        if (handle == root) {
            return name;
        }
    }
    return {};
}

HKEY RootByName(std::string_view name) {
    const std::string folded = FoldName(name);
    for (const auto& [handle, rootName] : kRoots) {
        if (FoldName(rootName) == folded) {
            return handle;
        }
    }
    return 0;
}

std::optional<std::vector<std::string>> SplitPath(std::string_view path) {
    // Only one separator is dropped: "HKEY_USERS\" is accepted, while "HKEY_USERS\\" still ends in
    // an empty part and fails.
    if (path.ends_with('\\')) {
        path.remove_suffix(1);
    }
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        std::size_t end = path.find('\\', start);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        const std::string_view part = path.substr(start, end - start);
        // Also catches an empty path, so `parts` has a front element by the time the root is
        // looked up.
        if (part.empty()) {
            return std::nullopt;
        }
        for (char c : part) {
            if (IsControl(static_cast<unsigned char>(c))) {
                return std::nullopt;
            }
        }
        parts.emplace_back(part);
        if (end == path.size()) {
            break;
        }
        start = end + 1;
    }
    const HKEY root = RootByName(parts.front());
    if (root == 0) {
        return std::nullopt;
    }
    // Replaces the caller's spelling of the root, so "hkey_users\Foo" gives "HKEY_USERS" and
    // "Foo"; sub-keys keep their case.
    parts.front() = std::string(RootName(root));
    return parts;
}

// With a plain backslash, "a b" would sort between "a" and "a\c", because a space is lower than a
// backslash. SplitPath refuses control characters, so \x01 cannot also come from a valid name.
std::string FoldPath(std::string_view path) {
    std::string folded = FoldName(path);
    // The separator sorts before every character a sub-key may hold.
    for (char& c : folded) {
        if (c == '\\') {
            c = '\x01';
        }
    }
    return folded;
}

std::string FoldName(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) {
        c = LowerAscii(c);
    }
    return folded;
}

std::optional<StoreContents> ParseStore(std::string_view text) {
    StoreContents contents;
    // An empty text is a store without keys, not an error.
    if (text.empty()) {
        return contents;
    }
    TakePrefix(text, "\xEF\xBB\xBF");  // an editor's byte-order mark
    StoredKey* current = nullptr;
    bool first = true;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        // On a last line without a line end, `end` is npos and substr takes all that remains.
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        // Dropped before the signature test, so a file saved with CRLF line ends is still
        // accepted.
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        if (first) {
            if (line != kSignature) {
                return std::nullopt;
            }
            first = false;
            continue;
        }
        if (IsBlank(line) || line.front() == ';') {
            continue;
        }
        if (line.front() == '[') {
            if (!line.ends_with(']')) {
                return std::nullopt;
            }
            // Only the outer brackets go, so a key name may itself contain "]". The line has at
            // least two characters here, as a lone "[" fails the test above.
            const std::string_view path = line.substr(1, line.size() - 2);
            const std::optional<std::vector<std::string>> parts = SplitPath(path);
            if (!parts) {
                return std::nullopt;
            }
            // Rebuilt from the checked parts, so Ensure gets the standard root name and no
            // trailing separator.
            std::string canonical;
            for (const std::string& part : *parts) {
                canonical += canonical.empty() ? "" : "\\";
                canonical += part;
            }
            // A section that appears twice continues the same key, and a value repeated across the
            // two is still refused as a duplicate. The pointer survives later insertions into the
            // map.
            current = &contents.Ensure(canonical);
            continue;
        }
        // A value before the first section has no key to belong to, so it fails the whole text.
        if (current == nullptr || !ParseValueLine(line, *current)) {
            return std::nullopt;
        }
    }
    return contents;
}

// Map order puts each key before its sub-keys. The header lines start with ";" and are skipped on
// reading; other comments are not kept by ParseStore, so they do not survive a read and rewrite.
std::string FormatStore(const StoreContents& contents) {
    std::string out(kSignature);
    out +=
        "\n; Settings kept for Dunmere Analyst: one [key] per key, then its values as"
        "\n; \"name\"=\"text\", \"name\"=dword:<8 hex digits> or \"name\"=hex(<type>):<bytes>;"
        "\n; @ is the key's default value.\n";
    for (const auto& [folded, key] : contents.Keys()) {
        // Ensure creates an entry for the root on its way down, and without values that entry
        // carries no information. Other empty keys are written, since their section line is the
        // only record that they exist.
        if (RootByName(key.path) != 0 && key.values.empty()) {
            continue;
        }
        out += "\n[";
        out += key.path;
        out += "]\n";
        for (const StoredValue& value : key.values) {
            AppendValue(out, value);
        }
    }
    return out;
}

}  // namespace platform::fileregistry
