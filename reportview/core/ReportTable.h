#pragma once
// The table model behind each of the control's three tables: ordered columns (key, title, width in
// twips, alignment), rows (text, icon index, unique key, one text cell per further column), and the
// sort settings. Views read it; the scan, sorting, navigation and report files write it.
//
// Rows are stored compactly because a filtered search can put hundreds of thousands of them in the
// report: every text lives once in one byte arena and a row holds 32-bit references to it. A cell
// equal to the same column's cell in the row above shares its bytes (parents, types, attributes and
// "0" counts repeat down a report). Texts are returned as std::string_view into the arena; a view
// stays valid until the table is next changed.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quillet {

enum class Alignment { Left, Right, Center };

struct ReportColumn {
    std::string key;    // "Col1" ... ; empty for the hidden sort-key column
    std::string title;  // header text
    int width = -1;     // twips; 0 hides the column; kDefaultWidth is the view's own default
    Alignment alignment = Alignment::Left;
};

inline constexpr int kDefaultWidth = -1;

enum class SortOrder { Ascending = 0, Descending = 1 };

class ReportTable {
  public:
    // --- columns. Column positions count from 0 here; column 0 holds the row's text. ---
    void AddColumn(std::string key, std::string title, int width, Alignment alignment);
    std::size_t ColumnCount() const noexcept { return m_columns.size(); }
    const ReportColumn& Column(std::size_t index) const { return m_columns.at(index); }
    void SetColumnWidth(std::size_t index, int width) { m_columns.at(index).width = width; }
    // Index of the column with `key`, or -1.
    int ColumnIndex(std::string_view key) const noexcept;

    // --- rows ---
    std::size_t RowCount() const noexcept { return m_rowCount; }
    // Appends a row and returns its position. A non-empty key must be unique in the table: a key
    // already present raises error 457 and adds nothing. Rows loaded from report files have no key.
    std::size_t AddRow(std::string_view key, std::string_view text, int icon = 0);
    // The row's text is the cell of column 0; cells of columns 1.. are the further columns.
    std::string_view Text(std::size_t row) const { return Cell(row, 0); }
    std::string_view Cell(std::size_t row, std::size_t column) const;
    void SetCell(std::size_t row, std::size_t column, std::string_view text);
    std::string_view Key(std::size_t row) const;
    int Icon(std::size_t row) const { return m_icons.at(row); }
    bool ContainsKey(std::string_view key) const;
    void RemoveRow(std::size_t row);
    // Removes every row; columns and sort settings stay.
    void ClearRows();
    // Puts the rows in a new order: row i of the result is the old row order[i]. `order` must be a
    // permutation of 0..RowCount()-1.
    void Reorder(const std::vector<std::uint32_t>& order);

    // --- sort settings: the column (0-based) and direction rows are kept in, and whether sorting
    // is on. Setting them does not reorder; sorting is done by the control's column sort. ---
    int SortKey() const noexcept { return m_sortKey; }
    void SortKey(int column) noexcept { m_sortKey = column; }
    SortOrder Order() const noexcept { return m_sortOrder; }
    void Order(SortOrder order) noexcept { m_sortOrder = order; }
    bool Sorted() const noexcept { return m_sorted; }
    void Sorted(bool sorted) noexcept { m_sorted = sorted; }
    bool GridLines() const noexcept { return m_gridLines; }
    void GridLines(bool on) noexcept { m_gridLines = on; }

    // Bytes held by the rows (arena, references, key index); for benchmarks and memory checks.
    std::size_t MemoryUsage() const noexcept;

  private:
    using Ref = std::uint32_t;  // offset of a length-prefixed text in m_arena; 0 is the empty text
    std::size_t Stride() const noexcept { return m_columns.size() + 1; }  // + the key
    Ref Store(std::string_view text);
    std::string_view Load(Ref ref) const;
    Ref& RefAt(std::size_t row, std::size_t slot);
    Ref RefAt(std::size_t row, std::size_t slot) const;
    void Restride(std::size_t oldStride, std::size_t newStride);
    static std::uint64_t HashKey(std::string_view key) noexcept;

    std::vector<ReportColumn> m_columns;
    std::vector<char> m_arena{0};  // starts with the empty text at offset 0
    std::vector<Ref> m_refs;       // RowCount() * Stride(): the key, then the cells
    std::vector<int> m_icons;
    std::size_t m_rowCount = 0;
    // Hashes of the keys in the table; a hash hit is confirmed against the stored keys.
    std::unordered_multiset<std::uint64_t> m_keyHashes;
    int m_sortKey = 0;
    SortOrder m_sortOrder = SortOrder::Ascending;
    bool m_sorted = false;
    bool m_gridLines = false;
};

}  // namespace quillet
