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

ReportTable::ReportTable(const ReportTable& other)
    : m_columns(other.m_columns),
      m_arena(other.m_arena),
      m_refs(other.m_refs),
      m_icons(other.m_icons),
      m_rowCount(other.m_rowCount),
      m_keyHashes(other.m_keyHashes),
      m_sortKey(other.m_sortKey),
      m_sortOrder(other.m_sortOrder),
      m_sorted(other.m_sorted),
      m_gridLines(other.m_gridLines),
      m_keySource(other.m_keySource),
      m_sortChosen(other.m_sortChosen),
      m_selected(other.m_selected),
      m_selectedItem(other.m_selectedItem) {}

ReportTable::ReportTable(ReportTable&& other) noexcept {
    TakeRows(other);
}

ReportTable& ReportTable::operator=(const ReportTable& other) {
    if (this != &other) {
        ReportTable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ReportTable& ReportTable::operator=(ReportTable&& other) noexcept {
    if (this == &other)
        return *this;
    if (m_observer)
        m_observer->TableAboutToBeReset(*this);
    TakeRows(other);
    if (m_observer)
        m_observer->TableReset(*this);
    return *this;
}

// Everything but the observer moves; the rows count as published (a reset tells them all).
void ReportTable::TakeRows(ReportTable& other) noexcept {
    m_columns = std::move(other.m_columns);
    m_arena = std::move(other.m_arena);
    m_refs = std::move(other.m_refs);
    m_icons = std::move(other.m_icons);
    m_rowCount = other.m_rowCount;
    m_keyHashes = std::move(other.m_keyHashes);
    m_sortKey = other.m_sortKey;
    m_sortOrder = other.m_sortOrder;
    m_sorted = other.m_sorted;
    m_gridLines = other.m_gridLines;
    m_keySource = other.m_keySource;
    m_sortChosen = other.m_sortChosen;
    m_selected = std::move(other.m_selected);
    m_selectedItem = other.m_selectedItem;
    m_publishedRows = m_rowCount;
    // The other table is left empty and whole.
    other.m_arena.assign(1, 0);
    other.m_refs.clear();
    other.m_icons.clear();
    other.m_rowCount = 0;
    other.m_keyHashes.clear();
    other.m_selected.clear();
    other.m_selectedItem.reset();
    other.m_publishedRows = 0;
}

void ReportTable::Publish() {
    if (m_publishedRows >= m_rowCount)
        return;
    const std::size_t first = m_publishedRows;
    m_publishedRows = m_rowCount;
    if (m_observer)
        m_observer->RowsAppended(*this, first, m_rowCount - first);
}

void ReportTable::AddColumn(std::string key, std::string title, int width, Alignment alignment) {
    if (m_observer)
        m_observer->TableAboutToBeReset(*this);
    std::size_t oldStride = Stride();
    m_columns.push_back(ReportColumn{std::move(key), std::move(title), width, alignment});
    if (m_rowCount > 0)
        Restride(oldStride, Stride());
    m_publishedRows = m_rowCount;
    if (m_observer)
        m_observer->TableReset(*this);
}

void ReportTable::SetColumnWidth(std::size_t index, int width) {
    ReportColumn& column = m_columns.at(index);
    if (column.width == width)
        return;
    column.width = width;
    if (m_observer)
        m_observer->ColumnChanged(*this, index);
}

void ReportTable::SortKey(int column) {
    m_sortKey = column;
    m_keySource = 0;
    m_sortChosen = true;
    if (m_observer)
        m_observer->SortChanged(*this);
}

void ReportTable::Order(SortOrder order) {
    m_sortOrder = order;
    m_sortChosen = true;
    if (m_observer)
        m_observer->SortChanged(*this);
}

void ReportTable::Sorted(bool sorted) {
    m_sorted = sorted;
    m_sortChosen = true;
    if (m_observer)
        m_observer->SortChanged(*this);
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
    m_selected.push_back(false);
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
    if (row > 0 && Load(RefAt(row - 1, column + 1)) == text) {
        ref = RefAt(row - 1, column + 1);
    } else {
        ref = Store(text);
    }
    if (m_observer && row < m_publishedRows)
        m_observer->CellChanged(*this, row, column);
}

std::string_view ReportTable::Key(std::size_t row) const {
    if (row >= m_rowCount)
        throw std::out_of_range("report table row");
    return Load(RefAt(row, 0));
}

void ReportTable::ForgetKey(std::string_view key) {
    if (key.empty())
        return;
    auto it = m_keyHashes.find(HashKey(key));
    if (it != m_keyHashes.end())
        m_keyHashes.erase(it);
}

void ReportTable::RemoveRow(std::size_t row) {
    if (row >= m_rowCount)
        throw std::out_of_range("report table row");
    RemoveRows({row});
}

void ReportTable::RemoveRows(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (!rows.empty() && rows.back() >= m_rowCount)
        throw std::out_of_range("report table row");
    if (rows.empty())
        return;
    Publish();
    if (m_observer)
        m_observer->RowsAboutToBeRemoved(*this, rows);
    // One pass: every kept row moves down over the removed ones before it.
    const std::size_t stride = Stride();
    std::size_t next = 0;  // position in `rows` of the next row to remove
    std::size_t to = 0;
    std::optional<std::size_t> selectedItem;
    for (std::size_t from = 0; from < m_rowCount; ++from) {
        if (next < rows.size() && rows[next] == from) {
            ++next;
            ForgetKey(Load(RefAt(from, 0)));
            continue;
        }
        if (to != from) {
            std::copy_n(m_refs.begin() + static_cast<std::ptrdiff_t>(from * stride), stride,
                        m_refs.begin() + static_cast<std::ptrdiff_t>(to * stride));
            m_icons[to] = m_icons[from];
            m_selected[to] = m_selected[from];
        }
        if (m_selectedItem == from)
            selectedItem = to;
        ++to;
    }
    m_rowCount = to;
    m_refs.resize(to * stride);
    m_icons.resize(to);
    m_selected.resize(to);
    m_selectedItem = selectedItem;
    m_publishedRows = m_rowCount;
    if (m_observer)
        m_observer->RowsRemoved(*this, rows);
}

void ReportTable::ClearRows() {
    if (m_observer)
        m_observer->TableAboutToBeReset(*this);
    m_refs.clear();
    m_icons.clear();
    m_arena.assign(1, 0);
    m_keyHashes.clear();
    m_selected.clear();
    m_selectedItem.reset();
    m_rowCount = 0;
    m_publishedRows = 0;
    if (m_observer)
        m_observer->TableReset(*this);
}

void ReportTable::SetSelected(std::size_t first, std::size_t count, bool selected) {
    if (first > m_rowCount || count > m_rowCount - first)
        throw std::out_of_range("report table row");
    bool changed = false;
    for (std::size_t row = first; row < first + count; ++row) {
        if (m_selected[row] != selected) {
            m_selected[row] = selected;
            changed = true;
        }
    }
    if (!selected && m_selectedItem && *m_selectedItem >= first &&
        *m_selectedItem < first + count) {
        m_selectedItem.reset();
        changed = true;
    }
    if (changed && m_observer)
        m_observer->SelectionChanged(*this);
}

void ReportTable::SelectItem(std::size_t row) {
    if (row >= m_rowCount)
        throw std::out_of_range("report table row");
    std::fill(m_selected.begin(), m_selected.end(), false);
    m_selected[row] = true;
    m_selectedItem = row;
    if (m_observer)
        m_observer->SelectionChanged(*this);
}

void ReportTable::SelectedItem(std::optional<std::size_t> row) {
    if (row && *row >= m_rowCount)
        throw std::out_of_range("report table row");
    if (row)
        m_selected[*row] = true;
    m_selectedItem = row;
    if (m_observer)
        m_observer->SelectionChanged(*this);
}

void ReportTable::ClearSelection() {
    std::fill(m_selected.begin(), m_selected.end(), false);
    m_selectedItem.reset();
    if (m_observer)
        m_observer->SelectionChanged(*this);
}

std::vector<std::size_t> ReportTable::SelectedRows() const {
    std::vector<std::size_t> rows;
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        if (m_selected[row])
            rows.push_back(row);
    }
    return rows;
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
    Publish();
    if (m_observer)
        m_observer->RowsAboutToBeReordered(*this);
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
        bool heldSelected = m_selected[start];
        std::size_t slot = start;
        for (;;) {
            placed[slot] = true;
            std::size_t from = order[slot];
            if (from == start) {
                std::copy_n(held.begin(), stride, refs + slot * stride);
                m_icons[slot] = heldIcon;
                m_selected[slot] = heldSelected;
                break;
            }
            std::copy_n(refs + from * stride, stride, refs + slot * stride);
            m_icons[slot] = m_icons[from];
            m_selected[slot] = m_selected[from];
            slot = from;
        }
    }
    if (m_selectedItem) {
        for (std::size_t row = 0; row < m_rowCount; ++row) {
            if (order[row] == *m_selectedItem) {
                m_selectedItem = row;
                break;
            }
        }
    }
    if (m_observer)
        m_observer->RowsReordered(*this, order);
}

std::size_t ReportTable::MemoryUsage() const noexcept {
    return m_arena.capacity() + m_refs.capacity() * sizeof(Ref) + m_icons.capacity() * sizeof(int) +
           m_selected.capacity() / 8 +
           m_keyHashes.size() * (sizeof(std::uint64_t) + 2 * sizeof(void*)) +
           m_keyHashes.bucket_count() * sizeof(void*);
}

}  // namespace quillet
