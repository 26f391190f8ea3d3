/*
 * Holds a report table's rows as offsets into one growing text arena, with a hash index over the
 * row keys. A row's references stand side by side, the key first and then one per column, and
 * offset 0 means empty text. Stored texts are not changed in place: setting a cell points its
 * reference elsewhere, so cells can share bytes, and the space of dropped texts comes back only
 * when the arena is cleared or replaced. Appended rows stay unknown to the observer until Publish,
 * while removals, reorders and resets are announced before and after the change. Any step that
 * moves rows must keep references, icons, selection and key index in agreement.
 */
#include "reportview/core/ReportTable.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "platform/Error.h"

namespace quillet {

namespace {

// Texts in the arena are prefixed by their length as a variable-length integer (7 bits a byte):
// most cells are short, so most prefixes take one byte.
std::size_t LengthBytes(std::size_t length) {
    // Even a length of 0 takes one byte. For 300 the loop shifts once, leaving 2, so the prefix
    // takes two bytes.
    std::size_t bytes = 1;
    while (length >= 0x80) {
        length >>= 7;
        ++bytes;
    }
    return bytes;
}

// Low seven bits go first, and a set high bit says another byte follows: 300 becomes 0xAC, 0x02.
// Returns the place right after the prefix, where the text goes. It must write exactly as many
// bytes as LengthBytes counts, because Store reserves room by that count.
char* WriteLength(char* out, std::size_t length) {
    while (length >= 0x80) {
        *out++ = static_cast<char>((length & 0x7F) | 0x80);
        length >>= 7;
    }
    *out++ = static_cast<char>(length);
    return out;
}

}  // namespace

// Blocks keep their number and size, so every offset held by the copied table means the same text
// in the new arena. Entries without data stand for the space covered by a long text and are copied
// as they are.
ReportTable::Arena::Arena(const Arena& other) : m_size(other.m_size) {
    m_blocks.reserve(other.m_blocks.size());
    for (const Block& block : other.m_blocks) {
        Block copy;
        copy.size = block.size;
        if (block.data) {
            copy.data = std::make_unique_for_overwrite<char[]>(block.size);
            std::copy_n(block.data.get(), block.size, copy.data.get());
        }
        m_blocks.push_back(std::move(copy));
    }
}

// The copy is built in full before anything here is replaced, so a failed allocation leaves this
// arena as it was.
ReportTable::Arena& ReportTable::Arena::operator=(const Arena& other) {
    if (this != &other) {
        Arena copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Every offset given out before becomes meaningless, so callers drop their references as well. The
// size must be 0 before Reserve runs: only then does it return offset 0, the one that unset cells
// refer to.
void ReportTable::Arena::Clear() {
    m_blocks.clear();
    m_size = 0;
    Reserve(1);  // the empty text at offset 0
    *Write(0) = 0;
}

std::size_t ReportTable::Arena::Capacity() const noexcept {
    // The last block counts as far as it is written (rounded to whole pages): the system gives
    // the rest of it memory only when it is written.
    constexpr std::size_t kPage = 4096;
    std::size_t bytes = m_blocks.capacity() * sizeof(Block);
    for (std::size_t i = 0; i + 1 < m_blocks.size(); ++i) {
        bytes += m_blocks[i].size;
    }
    if (!m_blocks.empty()) {
        // What the earlier blocks span is subtracted to get the bytes used in the last one. With
        // 5000 bytes written, two pages or 8192 bytes are counted, but no more than the block's
        // size.
        const std::size_t written = m_size - (m_blocks.size() - 1) * kArenaBlock;
        bytes += std::min(m_blocks.back().size, (written + kPage - 1) / kPage * kPage);
    }
    return bytes;
}

// Returns the offset of `bytes` adjoining bytes. A text does not run over from one block into the
// next: if the rest of the last block is too small, it is left unused.
std::size_t ReportTable::Arena::Reserve(std::size_t bytes) {
    const std::size_t used = m_size % kArenaBlock;
    // The first test matters when the last block is exactly full or there is none: `used` is then
    // 0, and the second test alone would take that for a whole free block.
    if (m_size < m_blocks.size() * kArenaBlock && kArenaBlock - used >= bytes) {
        const std::size_t offset = m_size;
        m_size += bytes;
        return offset;
    }
    // A new block at the next free place: a fixed one, or one of its own for a long text.
    const std::size_t place = m_blocks.size();
    // An offset divided by kArenaBlock gives the block number, so a long text must use up as many
    // numbers as it spans. One of two and a half blocks takes three places, though its bytes lie
    // in a single allocation.
    const std::size_t places = std::max<std::size_t>(1, (bytes + kArenaBlock - 1) / kArenaBlock);
    Block block;
    block.size = std::max(bytes, kArenaBlock);
    block.data = std::make_unique_for_overwrite<char[]>(block.size);
    m_blocks.push_back(std::move(block));
    // Entries without storage fill the remaining places, which keeps the numbers of later blocks
    // in step with their offsets.
    for (std::size_t i = 1; i < places; ++i) {
        m_blocks.emplace_back();
    }
    const std::size_t offset = place * kArenaBlock;
    // After a long text the arena counts as full up to the end of its last place. The next Reserve
    // then opens a new block instead of handing out space in an entry that has no storage.
    m_size = places > 1 ? m_blocks.size() * kArenaBlock : offset + bytes;
    return offset;
}

// References are copied as plain numbers, which works because the arena copy keeps its offsets.
// The observer and the published count are not taken over.
ReportTable::ReportTable(const ReportTable& other)
    : m_columns(other.m_columns),
      m_arena(other.m_arena),
      m_refs(other.m_refs),
      m_icons(other.m_icons),
      m_rowCount(other.m_rowCount),
      m_keySlots(other.m_keySlots),
      m_keyCount(other.m_keyCount),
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

// The observer stays with this table and sees the new contents as a reset.
// ReportView::LoadFileToGrid relies on this when it moves a staged table over the current one.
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
    m_keySlots = std::move(other.m_keySlots);
    m_keyCount = other.m_keyCount;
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
    other.m_arena.Clear();
    other.m_refs.clear();
    other.m_icons.clear();
    // Moving leaves plain counts unchanged in the source, so they are zeroed by hand. A stale row
    // count would let range checks pass over vectors that are now empty.
    other.m_rowCount = 0;
    other.m_keySlots.clear();
    other.m_keyCount = 0;
    other.m_selected.clear();
    other.m_selectedItem.reset();
    other.m_publishedRows = 0;
}

// Announces the rows from the last published one up to `end`, which is cut to the row count. With
// 10 rows and 4 published, Publish(7) reports three rows starting at 4. An `end` at or below the
// published count does nothing.
void ReportTable::Publish(std::size_t end) {
    end = std::min(end, m_rowCount);
    if (m_publishedRows >= end)
        return;
    const std::size_t first = m_publishedRows;
    // Raised before the observer is called, so a call back into the table already finds these rows
    // published and does not announce them twice.
    m_publishedRows = end;
    if (m_observer)
        m_observer->RowsAppended(*this, first, end - first);
}

void ReportTable::AddColumn(std::string key, std::string title, int width, Alignment alignment) {
    if (m_observer)
        m_observer->TableAboutToBeReset(*this);
    // The old stride has to be read before the column is added, since Restride needs both layouts.
    std::size_t oldStride = Stride();
    m_columns.push_back(ReportColumn{std::move(key), std::move(title), width, alignment});
    if (m_rowCount > 0)
        Restride(oldStride, Stride());
    // The reset tells the observer of all rows, including those not announced so far, so none may
    // be left for Publish to report again.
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

// Records the setting and tells the observer; the rows themselves move only in Reorder. Unlike
// Order and Sorted, it also puts m_keySource back to 0.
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

// AddColumn does not refuse a repeated key, so with duplicates the first column wins. An unknown
// key gives -1.
int ReportTable::ColumnIndex(std::string_view key) const noexcept {
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].key == key)
            return static_cast<int>(i);
    }
    return -1;
}

// Going from stride 2 to 3, row 1 moves from positions 2-3 to 3-4, and position 5 stays 0, an
// empty cell in the new column.
void ReportTable::Restride(std::size_t oldStride, std::size_t newStride) {
    std::vector<Ref> refs(m_rowCount * newStride, 0);
    for (std::size_t row = 0; row < m_rowCount; ++row) {
        std::copy_n(m_refs.begin() + row * oldStride, std::min(oldStride, newStride),
                    refs.begin() + row * newStride);
    }
    m_refs.swap(refs);
}

// `text` may be a view into this same arena: adding a block does not move the bytes of the
// existing ones.
ReportTable::Ref ReportTable::Store(std::string_view text) {
    if (text.empty())
        return 0;
    const std::size_t bytes = LengthBytes(text.size()) + text.size();
    // Offsets must fit in 32 bits. The two spare blocks cover what Reserve can use beyond `bytes`:
    // the skipped rest of the last block, and the rounding up of a long text to whole places.
    if (m_arena.Size() + bytes + 2 * kArenaBlock > UINT32_MAX) {
        throw std::length_error("report table is full");
    }
    const std::size_t offset = m_arena.Reserve(bytes);
    char* out = WriteLength(m_arena.Write(offset), text.size());
    std::copy(text.begin(), text.end(), out);
    return static_cast<Ref>(offset);
}

void ReportTable::ThrowOutOfRange(const char* what) {
    throw std::out_of_range(what);
}

std::uint32_t ReportTable::HashKey(std::string_view key) noexcept {
    // The library's string hash reads several bytes at a time (keys are whole paths) and mixes
    // every byte into the low bits the index keeps.
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(key));
}

// Rows with an empty key are not indexed, so any number of them may exist and none is ever found
// here.
bool ReportTable::ContainsKey(std::string_view key) const {
    return !key.empty() && ContainsKey(key, HashKey(key));
}

// Probes slot after slot from the hash's place until a free one. The search ends because InsertKey
// keeps at least half the slots free. A slot holds the row number plus one, so that 0 can mark it
// free, and the key text is read only when the full hashes agree.
bool ReportTable::ContainsKey(std::string_view key, std::uint32_t hash) const {
    if (m_keySlots.empty())
        return false;
    const std::size_t mask = m_keySlots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const KeySlot& slot = m_keySlots[i];
        if (slot.row == 0)
            return false;
        if (slot.hash == hash && Load(RefAt(slot.row - 1, 0)) == key)
            return true;
    }
}

// Does not look for duplicates; AddRow has done so before. The index starts at 64 slots and
// doubles when it would become more than half full: the 33rd key makes 66 > 64 and gives 128
// slots.
void ReportTable::InsertKey(std::uint32_t hash, std::size_t row) {
    if ((m_keyCount + 1) * 2 > m_keySlots.size()) {
        RehashKeys(std::max<std::size_t>(64, m_keySlots.size() * 2));
    }
    const std::size_t mask = m_keySlots.size() - 1;
    std::size_t i = hash & mask;
    while (m_keySlots[i].row != 0) {
        i = (i + 1) & mask;
    }
    m_keySlots[i] = KeySlot{hash, static_cast<std::uint32_t>(row + 1)};
    ++m_keyCount;
}

// Places every indexed key in a new array of `slots` slots (a power of two, more than twice the
// keys); the hashes are kept in the slots, so no key is read.
void ReportTable::RehashKeys(std::size_t slots) {
    std::vector<KeySlot> old(slots);
    // After the swap the member holds the new, free slots and `old` the entries still to be
    // placed.
    old.swap(m_keySlots);
    const std::size_t mask = slots - 1;
    for (const KeySlot& slot : old) {
        if (slot.row == 0)
            continue;
        std::size_t i = slot.hash & mask;
        while (m_keySlots[i].row != 0) {
            i = (i + 1) & mask;
        }
        m_keySlots[i] = slot;
    }
}

// A duplicate key throws before anything has changed; ReportView::AddReportRow depends on that to
// skip the row. The new row is not announced here, so its cells can be filled without a notice for
// each.
std::size_t ReportTable::AddRow(std::string_view key, std::string_view text, int icon) {
    const std::uint32_t hash = key.empty() ? 0 : HashKey(key);
    if (!key.empty() && ContainsKey(key, hash)) {
        throw platform::RuntimeError(platform::errnum::kKeyAlreadyInCollection, "ListItems.Add");
    }
    std::size_t row = m_rowCount;
    // The added references are 0, so cells that are never set read as empty text.
    m_refs.resize(m_refs.size() + Stride(), 0);
    m_icons.push_back(icon);
    m_selected.push_back(false);
    ++m_rowCount;
    RefAt(row, 0) = Store(key);
    if (!key.empty())
        InsertKey(hash, row);
    if (!m_columns.empty())
        SetCell(row, 0, text);
    return row;
}

void ReportTable::SetCell(std::size_t row, std::size_t column, std::string_view text) {
    if (row >= m_rowCount || column >= m_columns.size()) {
        throw std::out_of_range("report table cell");
    }
    Ref& ref = RefAt(row, column + 1);
    // Setting the text a cell already has stores nothing and sends no notice.
    if (Load(ref) == text)
        return;
    // Share the bytes of the cell above, or of the row's cell before this one, when it holds the
    // same text: a file's three times are mostly equal, and its alternate name is its name.
    if (row > 0 && Load(RefAt(row - 1, column + 1)) == text) {
        ref = RefAt(row - 1, column + 1);
    } else if (column > 0 && Load(RefAt(row, column)) == text) {
        // Position `column` is the cell before this one, because position 0 holds the key. Column
        // 0 has no such neighbour and is excluded by the test.
        ref = RefAt(row, column);
    } else {
        ref = Store(text);
    }
    // The observer has not heard of rows beyond the published count, so a change in them is not
    // reported.
    if (m_observer && row < m_publishedRows)
        m_observer->CellChanged(*this, row, column);
}

std::string_view ReportTable::Key(std::size_t row) const {
    if (row >= m_rowCount)
        throw std::out_of_range("report table row");
    return Load(RefAt(row, 0));
}

// Each call passes over the whole table, so several rows are better given to RemoveRows together.
void ReportTable::RemoveRow(std::size_t row) {
    if (row >= m_rowCount)
        throw std::out_of_range("report table row");
    RemoveRows({row});
}

// The list may come unsorted and with duplicates. Once it is sorted, checking the last entry
// covers them all, and a bad row throws before anything is changed.
void ReportTable::RemoveRows(std::vector<std::size_t> rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (!rows.empty() && rows.back() >= m_rowCount)
        throw std::out_of_range("report table row");
    if (rows.empty())
        return;
    // Rows still waiting are announced first, so the row numbers in the notices below all refer to
    // rows the observer knows.
    Publish();
    if (m_observer)
        m_observer->RowsAboutToBeRemoved(*this, rows);
    // One pass: every kept row moves down over the removed ones before it.
    const std::size_t stride = Stride();
    std::size_t next = 0;  // position in `rows` of the next row to remove
    std::size_t to = 0;
    std::optional<std::size_t> selectedItem;
    // Removing rows 1 and 3 of five keeps row 0 in place, moves 2 to 1 and 4 to 2, and leaves `to`
    // at 3, the new row count.
    for (std::size_t from = 0; from < m_rowCount; ++from) {
        if (next < rows.size() && rows[next] == from) {
            ++next;
            continue;
        }
        if (to != from) {
            std::copy_n(m_refs.begin() + static_cast<std::ptrdiff_t>(from * stride), stride,
                        m_refs.begin() + static_cast<std::ptrdiff_t>(to * stride));
            m_icons[to] = m_icons[from];
            m_selected[to] = m_selected[from];
        }
        // If the selected item is itself removed, this is never reached for it and the table ends
        // up without one.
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
    // The index forgets the removed rows and follows the others to their new places: a kept row
    // moves down by the number of removed rows before it.
    if (m_keyCount > 0) {
        // The index is rebuilt rather than having slots emptied one by one: a lookup stops at the
        // first free slot, so a gap would hide keys placed beyond it. The stored hashes are
        // enough, and no key text is read.
        std::vector<KeySlot> kept;
        kept.reserve(m_keyCount);
        for (const KeySlot& slot : m_keySlots) {
            if (slot.row == 0)
                continue;
            const std::size_t from = slot.row - 1;
            const auto before = std::lower_bound(rows.begin(), rows.end(), from);
            if (before != rows.end() && *before == from)
                continue;
            // The position found equals the number of removed rows before this one. With rows 1
            // and 3 removed, old row 4 has two before it and becomes row 2, kept in the slot as 3.
            const auto removed = static_cast<std::size_t>(before - rows.begin());
            kept.push_back(KeySlot{slot.hash, static_cast<std::uint32_t>(from - removed + 1)});
        }
        std::fill(m_keySlots.begin(), m_keySlots.end(), KeySlot{});
        m_keyCount = 0;
        for (const KeySlot& slot : kept) {
            InsertKey(slot.hash, slot.row - 1);
        }
    }
    if (m_observer)
        m_observer->RowsRemoved(*this, rows);
}

// Columns and sort settings stay. Clearing the arena together with the references also gives back
// the space of texts that were replaced or removed earlier.
void ReportTable::ClearRows() {
    if (m_observer)
        m_observer->TableAboutToBeReset(*this);
    m_refs.clear();
    m_icons.clear();
    m_arena.Clear();
    m_keySlots.clear();
    m_keyCount = 0;
    m_selected.clear();
    m_selectedItem.reset();
    m_rowCount = 0;
    m_publishedRows = 0;
    if (m_observer)
        m_observer->TableReset(*this);
}

void ReportTable::SetSelected(std::size_t first, std::size_t count, bool selected) {
    // Comparing `count` with the rows left avoids a sum that could overflow. An empty range right
    // after the last row is accepted.
    if (first > m_rowCount || count > m_rowCount - first)
        throw std::out_of_range("report table row");
    bool changed = false;
    for (std::size_t row = first; row < first + count; ++row) {
        if (m_selected[row] != selected) {
            m_selected[row] = selected;
            changed = true;
        }
    }
    // Deselecting a range that holds the selected item clears that item too, whereas selecting a
    // range does not choose one.
    if (!selected && m_selectedItem && *m_selectedItem >= first &&
        *m_selectedItem < first + count) {
        m_selectedItem.reset();
        changed = true;
    }
    if (changed && m_observer)
        m_observer->SelectionChanged(*this);
}

// Makes this row the whole selection as well as the selected item.
void ReportTable::SelectItem(std::size_t row) {
    if (row >= m_rowCount)
        throw std::out_of_range("report table row");
    std::fill(m_selected.begin(), m_selected.end(), false);
    m_selected[row] = true;
    m_selectedItem = row;
    if (m_observer)
        m_observer->SelectionChanged(*this);
}

// Other selected rows stay selected, unlike in SelectItem. Passing no row clears only the item and
// leaves the rows' selection as it is.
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

// `order[i]` is the old row that comes to stand at place i. The right size, every entry in range
// and none repeated together prove a permutation, and this is checked before anything moves.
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
        // Each place takes its row from `order`, and the place that row left is filled next. For
        // order {2, 0, 1}, row 0 is held, place 0 takes row 2, place 2 takes row 1, and place 1
        // closes the cycle with the held row.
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
    // The index keeps each key's slot (its hash is unchanged) and learns the key's new row.
    if (m_keyCount > 0) {
        // `order` leads from new places to old rows, but the index needs the reverse. For {2, 0,
        // 1}, old row 2 is now at 0, row 0 at 1 and row 1 at 2.
        std::vector<std::uint32_t> newRow(m_rowCount);
        for (std::size_t row = 0; row < m_rowCount; ++row) {
            newRow[order[row]] = static_cast<std::uint32_t>(row);
        }
        for (KeySlot& slot : m_keySlots) {
            if (slot.row != 0)
                slot.row = newRow[slot.row - 1] + 1;
        }
    }
    // The search must stop at the first match: m_selectedItem then holds the new row, and going on
    // would compare against that instead of the old one.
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

// Counts reserved space, not just what is in use, and takes the selection at eight rows to a byte.
// Column keys and titles are left out.
std::size_t ReportTable::MemoryUsage() const noexcept {
    return m_arena.Capacity() + m_refs.capacity() * sizeof(Ref) + m_icons.capacity() * sizeof(int) +
           m_selected.capacity() / 8 + m_keySlots.capacity() * sizeof(KeySlot);
}

}  // namespace quillet
