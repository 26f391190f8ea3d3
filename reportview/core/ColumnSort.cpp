#include "reportview/core/ColumnSort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/Error.h"
#include "platform/Formats.h"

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

// Reads `text` with the grammar platform::ParseNumber accepts (blanks around, a sign, digits with
// the locale's grouping and one decimal separator). Numbers of at most 15 significant digits whose
// decimals fit the pattern are written exactly by their digits, which is what the general
// formatter produces for them; everything else readable goes to the general formatter.
NumberScan ScanNumber(std::string_view text, int decimals, const platform::LocaleConventions& c,
                      NumberDigits& out) {
    auto isBlank = [](char ch) { return ch == ' ' || ch == '\t'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        out.negative = text[i] == '-';
        ++i;
    }
    bool digit = false;
    bool point = false;
    bool fits = true;
    while (i < text.size()) {
        char ch = text[i];
        if (ch >= '0' && ch <= '9') {
            digit = true;
            if (point) {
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
            ++i;
            continue;
        }
        std::string_view rest = text.substr(i);
        if (!point && rest.starts_with(c.decimalSeparator)) {
            point = true;
            i += c.decimalSeparator.size();
        } else if (!point && digit && !c.thousandsSeparator.empty() &&
                   rest.starts_with(c.thousandsSeparator)) {
            i += c.thousandsSeparator.size();
        } else {
            return NumberScan::Unreadable;
        }
    }
    if (!digit)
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

// One row in the sort: the first 16 bytes of its text (after the bytes every text shares) as two
// big-endian numbers, so most comparisons never leave this array; the rest of the text is read
// only when those bytes tie.
struct SortEntry {
    std::uint64_t high;
    std::uint64_t low;
    std::uint32_t length;  // bytes of the text after the shared ones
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

// The row order that sorts `texts` (already case-folded) in `order`, rows with equal texts keeping
// their present order.
std::vector<std::uint32_t> StableOrder(const PackedTexts& texts, std::size_t count,
                                       SortOrder order) {
    const std::size_t skip = SharedPrefixLength(texts, count);
    std::vector<SortEntry> entries(count);
    for (std::size_t i = 0; i < count; ++i) {
        const char* text = texts.Data(i) + skip;
        std::size_t length = texts.Size(i) - skip;
        entries[i].high = LoadBigEndian(text, length);
        entries[i].low = length > 8 ? LoadBigEndian(text + 8, length - 8) : 0;
        entries[i].length = static_cast<std::uint32_t>(length);
        entries[i].row = static_cast<std::uint32_t>(i);
    }
    // -1, 0, 1 as text a orders before, with or after text b. Bytes past a text's end read as 0 in
    // the numbers, so a tie there with one text ending is decided by length (the shorter first).
    auto compareTexts = [&texts, skip](const SortEntry& a, const SortEntry& b) {
        if (a.high != b.high)
            return a.high < b.high ? -1 : 1;
        if (a.low != b.low)
            return a.low < b.low ? -1 : 1;
        if (a.length > 16 && b.length > 16) {
            std::size_t common = std::min(a.length, b.length) - 16;
            int c =
                std::memcmp(texts.Data(a.row) + skip + 16, texts.Data(b.row) + skip + 16, common);
            if (c != 0)
                return c < 0 ? -1 : 1;
        }
        if (a.length != b.length)
            return a.length < b.length ? -1 : 1;
        return 0;
    };
    // The row number decides between equal texts, which makes the unstable sort stable.
    if (order == SortOrder::Ascending) {
        std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
            int c = compareTexts(a, b);
            return c != 0 ? c < 0 : a.row < b.row;
        });
    } else {
        std::sort(entries.begin(), entries.end(), [&](const SortEntry& a, const SortEntry& b) {
            int c = compareTexts(a, b);
            return c != 0 ? c > 0 : a.row < b.row;
        });
    }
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
    table.Order(order);
    table.Sorted(true);
    table.Reorder(newOrder);
    for (std::size_t row = 0; row < rows; ++row) {
        if (!table.Cell(row, keyColumn).empty())
            table.SetCell(row, keyColumn, "");
    }
}

}  // namespace quillet
