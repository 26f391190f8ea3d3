#include "reportview/core/ReportTable.h"

#include <algorithm>
#include <stdexcept>

#include "platform/Error.h"

namespace quillet {

namespace {

// Texts in the arena are prefixed by their length as a variable-length integer (7 bits a byte):
// most cells are short, so most prefixes take one byte.
void AppendLength(std::vector<char>& arena, std::size_t length) {
    while (length >= 0x80) {
        arena.push_back(static_cast<char>((length & 0x7F) | 0x80));
        length >>= 7;
    }
    arena.push_back(static_cast<char>(length));
}

}  // namespace

void ReportTable::AddColumn(std::string key, std::string title, int width, Alignment alignment) {
    std::size_t oldStride = Stride();
    m_columns.push_back(ReportColumn{std::move(key), std::move(title), width, alignment});
    if (m_rowCount > 0)
        Restride(oldStride, Stride());
}

int ReportTable::ColumnIndex(std::string_view key) const noexcept {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

void ReportTable::Restride(std::size_t oldStride, std::size_t newStride) {
    std::vector<Ref> refs(m_rowCount * newStride, 0);
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        std::copy_n(m_refs.begin() + row * oldStride, std::min(oldStride, newStride),
                    refs.begin() + row * newStride);
    }
    m_refs.swap(refs);
}

ReportTable::Ref ReportTable::Store(std::string_view text) {
    if (text.empty())
        return 0;
    if (m_arena.size() + text.size() + 10 > UINT32_MAX) {
        throw std::length_error("report table is full");
    }
    Ref ref = static_cast<Ref>(m_arena.size());
    AppendLength(m_arena, text.size());
    m_arena.insert(m_arena.end(), text.begin(), text.end());
    return ref;
}

std::string_view ReportTable::Load(Ref ref) const {
    const char* p = m_arena.data() + ref;
    std::size_t length = 0;
    int shift = 0;
    for (;;) {
        auto byte = static_cast<unsigned char>(*p++);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
        shift += 7;
    }
    return {p, length};
}

ReportTable::Ref& ReportTable::RefAt(std::size_t row, std::size_t slot) {
    return m_refs[row * Stride() + slot];
}

ReportTable::Ref ReportTable::RefAt(std::size_t row, std::size_t slot) const {
    return m_refs[row * Stride() + slot];
}

std::uint64_t ReportTable::HashKey(std::string_view key) noexcept {
    // FNV-1a, 64 bits.
    std::uint64_t hash = 1469598103934665603ull;
    for (unsigned char ch : key) {
        hash ^= ch;
        hash *= 1099511628211ull;
    }
    return hash;
}

bool ReportTable::ContainsKey(std::string_view key) const {
    if (key.empty())
        return false;
    if (m_keyHashes.find(HashKey(key)) == m_keyHashes.end())
        return false;
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        if (Load(RefAt(row, 0)) == key)
            return true;
    }
    return false;
}

std::size_t ReportTable::AddRow(std::string_view key, std::string_view text, int icon) {
    if (ContainsKey(key)) {
        throw platform::RuntimeError(platform::errnum::kKeyAlreadyInCollection, "ListItems.Add");
    }
    std::size_t row = m_rowCount;
    m_refs.resize(m_refs.size() + Stride(), 0);
    m_icons.push_back(icon);
    ++m_rowCount;
    RefAt(row, 0) = Store(key);
    if (!key.empty())
        m_keyHashes.insert(HashKey(key));
    if (!m_columns.empty())
        SetCell(row, 0, text);
    return row;
}

std::string_view ReportTable::Cell(std::size_t row, std::size_t column) const {
    if (row >= m_rowCount || column >= m_columns.size()) {
        throw std::out_of_range("report table cell");
    }
    return Load(RefAt(row, column + 1));
}

void ReportTable::SetCell(std::size_t row, std::size_t column, std::string_view text) {
    if (row >= m_rowCount || column >= m_columns.size()) {
        throw std::out_of_range("report table cell");
    }
    Ref& ref = RefAt(row, column + 1);
    if (Load(ref) == text)
        return;
    // Share the bytes of the cell above when it holds the same text.
    if (row > 0) {
        Ref above = RefAt(row - 1, column + 1);
        if (Load(above) == text) {
            ref = above;
            return;
        }
    }
    ref = Store(text);
}

std::string_view ReportTable::Key(std::size_t row) const {
    if (row >= m_rowCount)
        throw std::out_of_range("report table row");
    return Load(RefAt(row, 0));
}

void ReportTable::RemoveRow(std::size_t row) {
    if (row >= m_rowCount)
        throw std::out_of_range("report table row");
    std::string_view key = Key(row);
    if (!key.empty()) {
        auto it = m_keyHashes.find(HashKey(key));
        if (it != m_keyHashes.end())
            m_keyHashes.erase(it);
    }
    auto first = m_refs.begin() + static_cast<std::ptrdiff_t>(row * Stride());
    m_refs.erase(first, first + static_cast<std::ptrdiff_t>(Stride()));
    m_icons.erase(m_icons.begin() + static_cast<std::ptrdiff_t>(row));
    --m_rowCount;
}

void ReportTable::ClearRows() {
    m_refs.clear();
    m_icons.clear();
    m_arena.assign(1, 0);
    m_keyHashes.clear();
    m_rowCount = 0;
}

void ReportTable::Reorder(const std::vector<std::uint32_t>& order) {
    if (order.size() != m_rowCount)
        throw std::invalid_argument("row order of the wrong size");
    std::vector<bool> placed(m_rowCount, false);
    for (std::uint32_t from : order) {
        if (from >= m_rowCount || placed[from])
            throw std::invalid_argument("not a row order");
        placed[from] = true;
    }
    // Follow each cycle of the permutation in place: a million-row report is reordered without a
    // second copy of its references, holding one row aside per cycle.
    const std::size_t stride = Stride();
    std::vector<Ref> held(stride);
    std::fill(placed.begin(), placed.end(), false);
    for (std::size_t start = 0; start < m_rowCount; ++start) {
        if (placed[start] || order[start] == start)
            continue;
        Ref* refs = m_refs.data();
        std::copy_n(refs + start * stride, stride, held.begin());
        int heldIcon = m_icons[start];
        std::size_t slot = start;
        for (;;) {
            placed[slot] = true;
            std::size_t from = order[slot];
            if (from == start) {
                std::copy_n(held.begin(), stride, refs + slot * stride);
                m_icons[slot] = heldIcon;
                break;
            }
            std::copy_n(refs + from * stride, stride, refs + slot * stride);
            m_icons[slot] = m_icons[from];
            slot = from;
        }
    }
}

std::size_t ReportTable::MemoryUsage() const noexcept {
    return m_arena.capacity() + m_refs.capacity() * sizeof(Ref) + m_icons.capacity() * sizeof(int) +
           m_keyHashes.size() * (sizeof(std::uint64_t) + 2 * sizeof(void*)) +
           m_keyHashes.bucket_count() * sizeof(void*);
}

}  // namespace quillet
