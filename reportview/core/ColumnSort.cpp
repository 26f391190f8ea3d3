#include "reportview/core/ColumnSort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/Error.h"
#include "platform/Formats.h"
#include "platform/NumberScan.h"

namespace quillet {

namespace {

constexpr int kFirstColumn = 1;
constexpr int kLastColumn = 14;

// How a report column's cells become sort keys.
struct KeyRule {
    enum class Kind { Number, Date, AsItStands };
    Kind kind = Kind::AsItStands;
    std::string_view pattern;  // the number pattern the key is written with
    int integerDigits = 0;     // its "0" places before the point
    int decimals = 0;          // and after it
    int suffixChars = 0;       // characters cut from the cell's end before reading it
};

KeyRule RuleFor(int column) {
    using Kind = KeyRule::Kind;
    switch (column) {
        case 1:  // Name
        case 2:  // Alt Name
        case 9:  // Type
            return {Kind::Number, "000000", 6, 0, 0};
        case 3:  // Folders
        case 4:  // Files
            return {Kind::Number, "000000000000.0000000000", 12, 10, 0};
        case 5:                                                           // Size
        case 6:                                                           // Allocated
        case 7:                                                           // Lost
            return {Kind::Number, "000000000000.0000000000", 12, 10, 3};  // " KB"
        case 8:                                                           // % of Folder
            return {Kind::Number, "000000.000000", 6, 6, 1};              // "%"
        case 11:                                                          // Created
        case 12:                                                          // Accessed
        case 13:                                                          // Modified
            return {Kind::Date, {}, 0, 0, 0};
        default:  // 10 Parent, 14 Attributes
            return {};
    }
}

void CheckColumn(int column, const char* source) {
    if (column < kFirstColumn || column > kLastColumn)
        throw platform::RuntimeError(platform::errnum::kInvalidArgument, source);
}

// The cell without its last `count` characters (UTF-8 code points), or nothing when the cell is
// shorter than that.
std::optional<std::string_view> CutSuffix(std::string_view cell, int count) {
    std::size_t end = cell.size();
    for (int i = 0; i < count; ++i) {
        if (end == 0)
            return std::nullopt;
        --end;
        while (end > 0 && (static_cast<unsigned char>(cell[end]) & 0xC0) == 0x80)
            --end;
    }
    return cell.substr(0, end);
}

// What a scan of a cell as a number found: not a number, a number whose key can be written from
// its digits straight away, or one that needs the general formatter (rounding, very many digits).
enum class NumberScan { Unreadable, Digits, General };

// The digits of a number cell, without grouping, leading integer zeros or sign.
struct NumberDigits {
    bool negative = false;
    char integer[16];
    int integerLength = 0;
    char fraction[16];
    int fractionLength = 0;
};

// Reads `text` with the number scanner ParseNumber reads with (platform/NumberScan.h). Numbers of
// at most 15 significant digits whose decimals fit the pattern are written exactly by their
// digits, which is what the general formatter produces for them; everything else readable goes to
// the general formatter.
NumberScan ScanNumber(std::string_view text, int decimals, const platform::LocaleConventions& c,
                      NumberDigits& out) {
    bool fits = true;
    const bool readable = platform::ScanNumberText(
        text, c, out.negative,
        [&](char ch, bool afterPoint) {
            if (afterPoint) {
                if (out.fractionLength < decimals)
                    out.fraction[out.fractionLength++] = ch;
                else
                    fits = false;
            } else if (ch != '0' || out.integerLength > 0) {
                if (out.integerLength < 15)
                    out.integer[out.integerLength++] = ch;
                else
                    fits = false;
            }
        },
        [] {});
    if (!readable)
        return NumberScan::Unreadable;
    if (!fits || out.integerLength + out.fractionLength > 15)
        return NumberScan::General;
    return NumberScan::Digits;
}

void AppendNumberKey(std::string& out, std::string_view text, const KeyRule& rule,
                     const platform::LocaleConventions& c) {
    NumberDigits d;
    switch (ScanNumber(text, rule.decimals, c, d)) {
        case NumberScan::Unreadable:
            out.append(text);
            return;
        case NumberScan::General:
            if (std::optional<double> value = platform::ParseNumber(text)) {
                out += platform::FormatNumber(*value, rule.pattern);
            } else {
                out.append(text);
            }
            return;
        case NumberScan::Digits:
            break;
    }
    bool zero =
        std::all_of(d.integer, d.integer + d.integerLength, [](char ch) { return ch == '0'; }) &&
        std::all_of(d.fraction, d.fraction + d.fractionLength, [](char ch) { return ch == '0'; });
    if (d.negative && !zero)
        out.push_back('-');
    if (d.integerLength < rule.integerDigits)
        out.append(static_cast<std::size_t>(rule.integerDigits - d.integerLength), '0');
    out.append(d.integer, static_cast<std::size_t>(d.integerLength));
    if (rule.decimals > 0) {
        out += c.decimalSeparator;
        out.append(d.fraction, static_cast<std::size_t>(d.fractionLength));
        out.append(static_cast<std::size_t>(rule.decimals - d.fractionLength), '0');
    }
}

void AppendKey(std::string& out, std::string_view cell, const KeyRule& rule,
               const platform::LocaleConventions& c) {
    if (rule.suffixChars > 0) {
        std::optional<std::string_view> value = CutSuffix(cell, rule.suffixChars);
        if (!value)
            return;  // shorter than its suffix: the empty key, first in ascending order
        cell = *value;
    }
    switch (rule.kind) {
        case KeyRule::Kind::Number:
            AppendNumberKey(out, cell, rule, c);
            break;
        case KeyRule::Kind::Date:
            if (std::optional<platform::DateTime> value = platform::ParseGeneralDate(cell)) {
                out += platform::FormatDateKey(*value);
            } else {
                out.append(cell);
            }
            break;
        case KeyRule::Kind::AsItStands:
            out.append(cell);
            break;
    }
}

// Lower-case form of a code point of two UTF-8 bytes (U+0080..U+07FF) for the capitals of the
// Latin-1, Latin Extended-A, Greek and Cyrillic letters; the result keeps two bytes.
unsigned FoldTwoByte(unsigned cp) {
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)
        return cp + 0x20;
    if (cp >= 0x100 && cp <= 0x137 && cp % 2 == 0 && cp != 0x130)
        return cp + 1;
    if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E))
        return cp % 2 == 1 ? cp + 1 : cp;
    if (cp >= 0x14A && cp <= 0x177 && cp % 2 == 0)
        return cp + 1;
    if (cp == 0x178)
        return 0xFF;
    if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2)
        return cp + 0x20;
    if (cp >= 0x400 && cp <= 0x40F)
        return cp + 0x50;
    if (cp >= 0x410 && cp <= 0x42F)
        return cp + 0x20;
    return cp;
}

// Folds the case of the texts in [begin, end) in place, so that comparing bytes afterwards compares
// the texts without regard to case. Bytes that are not valid UTF-8 stay as they are.
void FoldCase(char* begin, char* end) {
    for (char* p = begin; p < end; ++p) {
        auto b = static_cast<unsigned char>(*p);
        if (b < 0x80) {
            if (b >= 'A' && b <= 'Z')
                *p = static_cast<char>(b + 0x20);
        } else if (b >= 0xC2 && b <= 0xDF && p + 1 < end &&
                   (static_cast<unsigned char>(p[1]) & 0xC0) == 0x80) {
            unsigned cp = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(p[1]) & 0x3Fu);
            unsigned folded = FoldTwoByte(cp);
            p[0] = static_cast<char>(0xC0 | (folded >> 6));
            p[1] = static_cast<char>(0x80 | (folded & 0x3F));
            ++p;
        }
    }
}

bool IsBlank(std::string_view key) {
    return std::all_of(key.begin(), key.end(), [](char ch) { return ch == ' '; });
}

// The texts compared for one sort, packed one after another: text i is
// bytes[offsets[i], offsets[i + 1]).
struct PackedTexts {
    std::string bytes;
    std::vector<std::size_t> offsets{0};

    std::size_t Size(std::size_t i) const { return offsets[i + 1] - offsets[i]; }
    const char* Data(std::size_t i) const { return bytes.data() + offsets[i]; }
};

// One row in the sort at some depth of its text: the next eight bytes of the text as a big-endian
// number (bytes past the text's end read as 0) and how many bytes of the text are left, at most 9.
// Comparing (chunk, left) compares the texts from that depth on as far as eight bytes go; only rows
// that tie with more bytes left need the next eight.
struct SortEntry {
    std::uint64_t chunk;
    std::uint32_t left;
    std::uint32_t row;
};

std::uint64_t LoadBigEndian(const char* p, std::size_t available) {
    unsigned char buffer[8] = {};
    std::memcpy(buffer, p, std::min<std::size_t>(available, 8));
    std::uint64_t value = 0;
    for (unsigned char byte : buffer)
        value = (value << 8) | byte;
    return value;
}

void LoadChunk(SortEntry& entry, const PackedTexts& texts, std::size_t depth) {
    std::size_t size = texts.Size(entry.row);
    std::size_t left = size > depth ? size - depth : 0;
    entry.chunk = left > 0 ? LoadBigEndian(texts.Data(entry.row) + depth, left) : 0;
    entry.left = static_cast<std::uint32_t>(std::min<std::size_t>(left, 9));
}

std::size_t SharedPrefixLength(const PackedTexts& texts, std::size_t count) {
    std::size_t shared = texts.Size(0);
    const char* first = texts.Data(0);
    for (std::size_t i = 1; i < count && shared > 0; ++i) {
        std::size_t limit = std::min(shared, texts.Size(i));
        const char* text = texts.Data(i);
        std::size_t n = 0;
        while (n < limit && text[n] == first[n])
            ++n;
        shared = n;
    }
    return shared;
}

// Runs at least this long are sorted by radix, shorter ones by comparison.
constexpr std::size_t kRadixThreshold = 4096;

// Sorts entries [first, last), which are in row order, by (chunk, left) in `order` with a stable
// least-significant-digit radix sort: `left` first, then the chunk's eight bytes from the last to
// the first. Being stable, it leaves rows with equal (chunk, left) in row order. Passes in which
// every entry has the same digit are skipped.
void RadixSort(std::vector<SortEntry>& entries, std::size_t first, std::size_t last,
               SortOrder order, std::vector<SortEntry>& scratch) {
    const std::size_t count = last - first;
    scratch.resize(std::max(scratch.size(), count));
    SortEntry* from = entries.data() + first;
    SortEntry* to = scratch.data();
    const bool descending = order == SortOrder::Descending;
    // Digit 0 is `left`; digits 1..8 are the chunk's bytes, least significant first.
    auto digit = [descending](const SortEntry& e, int pass) -> unsigned {
        unsigned d = pass == 0 ? e.left : static_cast<unsigned>(e.chunk >> (8 * (pass - 1))) & 0xFF;
        return descending ? 255 - d : d;
    };
    for (int pass = 0; pass <= 8; ++pass) {
        std::size_t counts[256] = {};
        for (std::size_t i = 0; i < count; ++i)
            ++counts[digit(from[i], pass)];
        if (counts[digit(from[0], pass)] == count)
            continue;
        std::size_t position = 0;
        for (std::size_t& c : counts) {
            std::size_t n = c;
            c = position;
            position += n;
        }
        for (std::size_t i = 0; i < count; ++i)
            to[counts[digit(from[i], pass)]++] = from[i];
        std::swap(from, to);
    }
    if (from != entries.data() + first)
        std::copy_n(from, count, entries.data() + first);
}

// Sorts entries [first, last), whose texts agree before `depth`, by their texts from `depth` on
// in `order`, and rows with equal texts by row number, which keeps their present order.
void SortFrom(std::vector<SortEntry>& entries, std::size_t first, std::size_t last,
              std::size_t depth, const PackedTexts& texts, SortOrder order,
              std::vector<SortEntry>& scratch) {
    for (;;) {
        auto begin = entries.begin() + static_cast<std::ptrdiff_t>(first);
        auto end = entries.begin() + static_cast<std::ptrdiff_t>(last);
        for (auto it = begin; it != end; ++it)
            LoadChunk(*it, texts, depth);
        if (last - first >= kRadixThreshold) {
            RadixSort(entries, first, last, order, scratch);
        } else if (order == SortOrder::Ascending) {
            std::sort(begin, end, [](const SortEntry& a, const SortEntry& b) {
                if (a.chunk != b.chunk)
                    return a.chunk < b.chunk;
                if (a.left != b.left)
                    return a.left < b.left;
                return a.row < b.row;
            });
        } else {
            std::sort(begin, end, [](const SortEntry& a, const SortEntry& b) {
                if (a.chunk != b.chunk)
                    return a.chunk > b.chunk;
                if (a.left != b.left)
                    return a.left > b.left;
                return a.row < b.row;
            });
        }
        // Runs that tie on these eight bytes with more to come are ordered by the next eight.
        // The longest such run is done by this loop, the others by recursion, so the stack
        // stays shallow.
        std::size_t longestFirst = 0;
        std::size_t longestLast = 0;
        for (std::size_t i = first; i < last;) {
            std::size_t j = i + 1;
            while (j < last && entries[j].chunk == entries[i].chunk &&
                   entries[j].left == entries[i].left)
                ++j;
            if (entries[i].left > 8 && j - i > 1) {
                if (j - i > longestLast - longestFirst) {
                    if (longestLast > longestFirst)
                        SortFrom(entries, longestFirst, longestLast, depth + 8, texts, order,
                                 scratch);
                    longestFirst = i;
                    longestLast = j;
                } else {
                    SortFrom(entries, i, j, depth + 8, texts, order, scratch);
                }
            }
            i = j;
        }
        if (longestLast == longestFirst)
            return;
        first = longestFirst;
        last = longestLast;
        depth += 8;
    }
}

// The row order that sorts `texts` (already case-folded) in `order`, rows with equal texts keeping
// their present order.
std::vector<std::uint32_t> StableOrder(const PackedTexts& texts, std::size_t count,
                                       SortOrder order) {
    std::vector<SortEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i)
        entries[i].row = static_cast<std::uint32_t>(i);
    // Bytes that every text shares decide nothing; start after them.
    std::vector<SortEntry> scratch;
    SortFrom(entries, 0, count, SharedPrefixLength(texts, count), texts, order, scratch);
    std::vector<std::uint32_t> rows(count);
    for (std::size_t i = 0; i < count; ++i)
        rows[i] = entries[i].row;
    return rows;
}

}  // namespace

std::string ColumnSortKey(int column, std::string_view cell) {
    CheckColumn(column, "ColumnSortKey");
    std::string key;
    AppendKey(key, cell, RuleFor(column), platform::CurrentConventions());
    return key;
}

void SortByColumn(ReportTable& table, int column) {
    CheckColumn(column, "SortByColumn");
    if (table.ColumnCount() < 2 || static_cast<std::size_t>(column) > table.ColumnCount() - 1)
        throw platform::RuntimeError(platform::errnum::kInvalidArgument, "SortByColumn");
    const std::size_t rows = table.RowCount();
    if (rows <= 1)
        return;
    if (rows > UINT32_MAX)
        throw platform::RuntimeError(platform::errnum::kOverflow, "SortByColumn");

    const std::size_t cellColumn = static_cast<std::size_t>(column) - 1;
    const std::size_t keyColumn = table.ColumnCount() - 1;
    const KeyRule rule = RuleFor(column);
    const platform::LocaleConventions& conventions = platform::CurrentConventions();

    // When the last row's key is empty or blank the rows are ordered by the clicked column's
    // cells themselves, otherwise by the keys. The keys are transient either way, so they are
    // built here rather than written into the sort-key column and emptied again.
    std::string lastKey;
    AppendKey(lastKey, table.Cell(rows - 1, cellColumn), rule, conventions);
    const bool byCells = IsBlank(lastKey);

    PackedTexts texts;
    texts.offsets.reserve(rows + 1);
    for (std::size_t row = 0; row < rows; ++row) {
        std::string_view cell = table.Cell(row, cellColumn);
        if (byCells) {
            texts.bytes.append(cell);
        } else {
            AppendKey(texts.bytes, cell, rule, conventions);
        }
        texts.offsets.push_back(texts.bytes.size());
    }
    FoldCase(texts.bytes.data(), texts.bytes.data() + texts.bytes.size());

    const SortOrder order =
        table.Order() == SortOrder::Ascending ? SortOrder::Descending : SortOrder::Ascending;
    std::vector<std::uint32_t> newOrder = StableOrder(texts, rows, order);

    table.SortKey(static_cast<int>(byCells ? cellColumn : keyColumn));
    table.KeySource(byCells ? 0 : column);
    table.Order(order);
    table.Sorted(true);
    table.Reorder(newOrder);
    for (std::size_t row = 0; row < rows; ++row) {
        if (!table.Cell(row, keyColumn).empty())
            table.SetCell(row, keyColumn, "");
    }
}

void PlaceRows(ReportTable& table) {
    const std::size_t rows = table.RowCount();
    if (!table.Sorted() || !table.SortChosen() || rows <= 1 || rows > UINT32_MAX)
        return;
    const int source = table.KeySource();
    const std::size_t column = source > 0 ? static_cast<std::size_t>(source) - 1
                                          : static_cast<std::size_t>(table.SortKey());
    if (table.SortKey() < 0 || column >= table.ColumnCount())
        return;
    const KeyRule rule = source > 0 ? RuleFor(source) : KeyRule{};
    const platform::LocaleConventions& conventions = platform::CurrentConventions();

    // The texts compared: the column's cells, or the keys a column click ordered the rows by.
    PackedTexts exact;
    exact.offsets.reserve(rows + 1);
    for (std::size_t row = 0; row < rows; ++row) {
        AppendKey(exact.bytes, table.Cell(row, column), rule, conventions);
        exact.offsets.push_back(exact.bytes.size());
    }
    // First without regard to the case of ASCII letters, then texts that differ only in case
    // by their bytes, then in the order the rows were added.
    PackedTexts folded = exact;
    for (char& ch : folded.bytes) {
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    }
    const SortOrder order = table.Order();
    std::vector<std::uint32_t> newOrder = StableOrder(folded, rows, order);
    auto text = [](const PackedTexts& texts, std::uint32_t row) {
        return std::string_view(texts.Data(row), texts.Size(row));
    };
    for (std::size_t first = 0; first < rows;) {
        std::size_t last = first + 1;
        while (last < rows && text(folded, newOrder[last]) == text(folded, newOrder[first]))
            ++last;
        if (last - first > 1) {
            std::stable_sort(newOrder.begin() + static_cast<std::ptrdiff_t>(first),
                             newOrder.begin() + static_cast<std::ptrdiff_t>(last),
                             [&](std::uint32_t a, std::uint32_t b) {
                                 return order == SortOrder::Ascending
                                            ? text(exact, a) < text(exact, b)
                                            : text(exact, b) < text(exact, a);
                             });
        }
        first = last;
    }
    bool unchanged = true;
    for (std::size_t i = 0; i < rows && unchanged; ++i)
        unchanged = newOrder[i] == i;
    if (!unchanged)
        table.Reorder(newOrder);
}

}  // namespace quillet
