#pragma once
// The table model behind each of the control's three tables: ordered columns (key, title, width in
// twips, alignment), rows (text, icon index, unique key, one text cell per further column), and the
// sort settings. Views read it; the scan, sorting, navigation and report files write it.
//
// Rows are stored compactly because a filtered search can put hundreds of thousands of them in the
// report: every text lives once in a byte arena and a row holds 32-bit references to it. The arena
// grows by fixed blocks, so growing never copies the texts (a doubling buffer would hold the old
// and the new copy at once, half again the report's size at the worst moment). A cell
// equal to the same column's cell in the row above shares its bytes (parents, types, attributes and
// "0" counts repeat down a report), and so does a cell equal to the one before it in its row (a
// file's three times). Texts are returned as std::string_view into the arena; a view
// stays valid until the table is next changed.
//
// A view over the table (the GUI's item models) registers one ReportTableObserver and is told of
// every change before and after it happens, so it never reads a row that is gone. Appended rows
// are announced in batches: AddRow only stores the row, and Publish() tells the observer about the
// rows added since the last announcement (the control publishes the rows a scan has settled before
// it lets the host process events, and every row at the end of each scan). A view shows RowCount()
// only as far as it was told.
//
// The table also keeps which rows are selected and which one is the selected item (the row a
// drill-down or a click chose last); a view mirrors that selection both ways.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include "reportview/core/quillet_export.h"

namespace quillet {

class ReportTable;

// Told of the changes of one table. Every "about to" call comes before the rows change, its pair
// after; between the two the observer must not read the table.
class QUILLET_EXPORT ReportTableObserver {
  public:
    virtual ~ReportTableObserver() = default;
    // Anything may change: the columns, every row (emptied, or replaced by a loaded report).
    virtual void TableAboutToBeReset(const ReportTable&) {}
    virtual void TableReset(const ReportTable&) {}
    // Rows [first, first + count) were added at the end and may be read from now on.
    virtual void RowsAppended(const ReportTable&, std::size_t /*first*/, std::size_t /*count*/) {}
    // The same rows are about to stand in a new order; afterwards row i is the old row order[i].
    virtual void RowsAboutToBeReordered(const ReportTable&) {}
    virtual void RowsReordered(const ReportTable&, const std::vector<std::uint32_t>& /*order*/) {}
    // The rows at `rows` (ascending, distinct) are about to leave the table / have left it.
    virtual void RowsAboutToBeRemoved(const ReportTable&,
                                      const std::vector<std::size_t>& /*rows*/) {}
    virtual void RowsRemoved(const ReportTable&, const std::vector<std::size_t>& /*rows*/) {}
    // One cell of a row the observer knows changed its text.
    virtual void CellChanged(const ReportTable&, std::size_t /*row*/, std::size_t /*column*/) {}
    // A column's width, or the sort column or direction, changed.
    virtual void ColumnChanged(const ReportTable&, std::size_t /*column*/) {}
    virtual void SortChanged(const ReportTable&) {}
    // The selected rows or the selected item changed.
    virtual void SelectionChanged(const ReportTable&) {}
};

enum class Alignment { Left, Right, Center };

struct ReportColumn {
    std::string key;    // "Col1" ... ; empty for the hidden sort-key column
    std::string title;  // header text
    int width = -1;     // twips; 0 hides the column; kDefaultWidth is the view's own default
    Alignment alignment = Alignment::Left;
};

inline constexpr int kDefaultWidth = -1;

enum class SortOrder { Ascending = 0, Descending = 1 };

class QUILLET_EXPORT ReportTable {
  public:
    ReportTable() = default;
    // A copy or a moved-from table starts without observer and with nothing to publish.
    ReportTable(const ReportTable& other);
    ReportTable(ReportTable&& other) noexcept;
    // Taking another table's columns and rows keeps this table's observer, which is told of a
    // reset (a loaded report replaces the one on screen this way).
    ReportTable& operator=(const ReportTable& other);
    ReportTable& operator=(ReportTable&& other) noexcept;
    ~ReportTable() = default;

    // --- the one observer (nullptr: none). Not owned; it must stay until it is replaced. ---
    void SetObserver(ReportTableObserver* observer) noexcept { m_observer = observer; }
    ReportTableObserver* Observer() const noexcept { return m_observer; }
    // Tells the observer about the rows appended since the last announcement.
    void Publish() { Publish(m_rowCount); }
    // The same for the appended rows before row `end` only: the rows from `end` on may still
    // change without the observer being told (a scan's rows whose share is not known yet).
    void Publish(std::size_t end);
    // Rows the observer has been told about (every other change publishes first).
    std::size_t PublishedRowCount() const noexcept { return m_publishedRows; }

    // --- columns. Column positions count from 0 here; column 0 holds the row's text. ---
    void AddColumn(std::string key, std::string title, int width, Alignment alignment);
    std::size_t ColumnCount() const noexcept { return m_columns.size(); }
    const ReportColumn& Column(std::size_t index) const { return m_columns.at(index); }
    void SetColumnWidth(std::size_t index, int width);
    // Index of the column with `key`, or -1.
    int ColumnIndex(std::string_view key) const noexcept;

    // --- rows ---
    std::size_t RowCount() const noexcept { return m_rowCount; }
    // Appends a row and returns its position. A non-empty key must be unique in the table: a key
    // already present raises error 457 and adds nothing. Rows loaded from report files have no key.
    std::size_t AddRow(std::string_view key, std::string_view text, int icon = 0);
    // The row's text is the cell of column 0; cells of columns 1.. are the further columns.
    std::string_view Text(std::size_t row) const { return Cell(row, 0); }
    std::string_view Cell(std::size_t row, std::size_t column) const {
        if (row >= m_rowCount || column >= m_columns.size()) {
            ThrowOutOfRange("report table cell");
        }
        return Load(RefAt(row, column + 1));
    }
    void SetCell(std::size_t row, std::size_t column, std::string_view text);
    std::string_view Key(std::size_t row) const;
    int Icon(std::size_t row) const { return m_icons.at(row); }
    bool ContainsKey(std::string_view key) const;
    void RemoveRow(std::size_t row);
    // Removes the rows at the given positions (any order, repeats allowed) in one pass over the
    // table; the others keep their order.
    void RemoveRows(std::vector<std::size_t> rows);
    // Removes every row; columns and sort settings stay.
    void ClearRows();
    // Puts the rows in a new order: row i of the result is the old row order[i]. `order` must be a
    // permutation of 0..RowCount()-1.
    void Reorder(const std::vector<std::uint32_t>& order);

    // --- selection ---
    bool Selected(std::size_t row) const { return row < m_selected.size() && m_selected[row]; }
    // Selects or deselects rows [first, first + count).
    void SetSelected(std::size_t first, std::size_t count, bool selected);
    void Selected(std::size_t row, bool selected) { SetSelected(row, 1, selected); }
    // Makes `row` the only selected row and the selected item.
    void SelectItem(std::size_t row);
    void ClearSelection();
    // The selected rows in table order.
    std::vector<std::size_t> SelectedRows() const;
    // The selected item: the row chosen last, while it is still selected.
    std::optional<std::size_t> SelectedItem() const noexcept { return m_selectedItem; }
    void SelectedItem(std::optional<std::size_t> row);

    // --- sort settings: the column (0-based) and direction rows are kept in, and whether sorting
    // is on. Setting them does not reorder; sorting is done by the control's column sort. ---
    int SortKey() const noexcept { return m_sortKey; }
    void SortKey(int column);
    SortOrder Order() const noexcept { return m_sortOrder; }
    void Order(SortOrder order);
    bool Sorted() const noexcept { return m_sorted; }
    void Sorted(bool sorted);
    // Whether the sort settings were chosen (by a column click, or by a host through SortKey,
    // Order or Sorted) rather than left at BuildView's defaults. Rows a scan adds are placed by
    // the settings only once they were chosen; until then a report lists its rows in the order
    // the walk found them.
    bool SortChosen() const noexcept { return m_sortChosen; }
    void SortChosen(bool chosen) noexcept { m_sortChosen = chosen; }
    // The report column (1..14) whose sort keys the rows were last ordered by, when a column click
    // ordered them by the sort-key column (which is empty again afterwards); 0 otherwise. Rows a
    // later scan adds are placed by these keys.
    int KeySource() const noexcept { return m_keySource; }
    void KeySource(int column) noexcept { m_keySource = column; }
    bool GridLines() const noexcept { return m_gridLines; }
    void GridLines(bool on) noexcept { m_gridLines = on; }

    // Bytes held by the rows (arena, references, key index); for benchmarks and memory checks.
    std::size_t MemoryUsage() const noexcept;

  private:
    using Ref = std::uint32_t;  // offset of a length-prefixed text in m_arena; 0 is the empty text
    std::size_t Stride() const noexcept { return m_columns.size() + 1; }  // + the key
    Ref Store(std::string_view text);
    // Read for every cell of every row a view or a printer shows: kept inline.
    std::string_view Load(Ref ref) const noexcept {
        const char* p = m_arena.At(ref);
        auto byte = static_cast<unsigned char>(*p++);
        if (!(byte & 0x80)) {
            return {p, byte};  // most texts are shorter than 128 bytes
        }
        std::size_t length = byte & 0x7F;
        for (int shift = 7;; shift += 7) {
            byte = static_cast<unsigned char>(*p++);
            length |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80)) {
                return {p, length};
            }
        }
    }
    Ref& RefAt(std::size_t row, std::size_t slot) noexcept { return m_refs[row * Stride() + slot]; }
    Ref RefAt(std::size_t row, std::size_t slot) const noexcept {
        return m_refs[row * Stride() + slot];
    }
    [[noreturn]] static void ThrowOutOfRange(const char* what);
    void Restride(std::size_t oldStride, std::size_t newStride);
    static std::uint32_t HashKey(std::string_view key) noexcept;
    bool ContainsKey(std::string_view key, std::uint32_t hash) const;
    void InsertKey(std::uint32_t hash, std::size_t row);
    void RehashKeys(std::size_t slots);
    void TakeRows(ReportTable& other) noexcept;

    std::vector<ReportColumn> m_columns;
    // The texts, kArenaBlock bytes a block; a text never spans two blocks, and one longer than a
    // block has a block of its own that takes the places of as many blocks as it needs (those
    // places stay empty). Offset 0 holds the empty text.
    class Arena {
      public:
        Arena() { Clear(); }
        Arena(const Arena& other);
        Arena& operator=(const Arena& other);
        Arena(Arena&&) noexcept = default;
        Arena& operator=(Arena&&) noexcept = default;
        ~Arena() = default;
        void Clear();
        std::size_t Size() const noexcept { return m_size; }
        std::size_t Capacity() const noexcept;
        const char* At(std::size_t offset) const noexcept {
            return m_blocks[offset / kArenaBlock].data.get() + offset % kArenaBlock;
        }
        // Room for `bytes` contiguous bytes; returns their offset.
        std::size_t Reserve(std::size_t bytes);
        char* Write(std::size_t offset) noexcept {
            return m_blocks[offset / kArenaBlock].data.get() + offset % kArenaBlock;
        }

      private:
        struct Block {
            std::unique_ptr<char[]> data;
            std::size_t size = 0;  // bytes allocated (0 for a place taken by a long text)
        };
        std::vector<Block> m_blocks;
        std::size_t m_size = 0;  // the next free offset
    };
    static constexpr std::size_t kArenaBlock = std::size_t{1} << 20;
    Arena m_arena;
    std::vector<Ref> m_refs;  // RowCount() * Stride(): the key, then the cells
    std::vector<int> m_icons;
    std::size_t m_rowCount = 0;
    // The index of the rows' keys: open addressing with linear probing, in one array. A slot holds
    // the key's hash and its row + 1 (0: an empty slot); a probe reads a stored key only where the
    // hashes agree, so a hit is confirmed against the one row it names. The array is empty or a
    // power of two in size, and at most half full.
    struct KeySlot {
        std::uint32_t hash = 0;
        std::uint32_t row = 0;
    };
    std::vector<KeySlot> m_keySlots;
    std::size_t m_keyCount = 0;
    int m_sortKey = 0;
    SortOrder m_sortOrder = SortOrder::Ascending;
    bool m_sorted = false;
    bool m_gridLines = false;
    int m_keySource = 0;
    bool m_sortChosen = false;
    std::vector<bool> m_selected;  // one flag per row
    std::optional<std::size_t> m_selectedItem;
    ReportTableObserver* m_observer = nullptr;
    std::size_t m_publishedRows = 0;
};

}  // namespace quillet
