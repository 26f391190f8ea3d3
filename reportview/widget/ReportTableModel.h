#pragma once
// A Qt item model over one of the report control's tables, read in place: no copy of the rows and
// nothing kept per row, so a report of a million rows costs the view nothing per row. The model
// is the table's observer and turns its notifications into the model's signals; it shows only the
// rows the table has published. Sorting is not the view's: a header click goes to the core.
//
// Sizes may be shown in readable units (SetSizeUnit): the cells the model is told hold KB texts
// (SetSizeColumns) are then displayed as "4.67 GiB". Only what the view shows changes: the table's
// cells, which sorting, saving and printing read, stay the KB texts. A size cell's tooltip gives
// the bytes it stands for in either unit.

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <memory>
#include <vector>

#include "reportview/core/ReportTable.h"
#include "reportview/widget/quillet_widget_export.h"

namespace quillet {

class ReportExtraColumn;

class QUILLET_WIDGET_EXPORT ReportTableModel final : public QAbstractTableModel,
                                                     private ReportTableObserver {
    Q_OBJECT

  public:
    // The icon shown for an icon index (empty: no icon).
    using IconSource = std::function<QIcon(int index)>;
    // How size cells are displayed: as the table holds them ("4,892,654 KB") or in B, KiB, MiB,
    // GiB and TiB with three significant digits ("4.67 GiB").
    enum class SizeUnit { Kilobytes, Readable };

    // Observes `table` (which must outlive the model) until the model is destroyed.
    explicit ReportTableModel(ReportTable& table, QObject* parent = nullptr);
    ~ReportTableModel() override;

    void SetIconSource(IconSource source) { m_icons = std::move(source); }
    // Called just before rows change their order, so the view can drop its selection (the table
    // keeps it) instead of following every selected row through the new order.
    void SetBeforeReorder(std::function<void()> hook) { m_beforeReorder = std::move(hook); }

    // Which columns hold KB texts (position = column; missing positions hold none).
    void SetSizeColumns(std::vector<bool> columns) { m_sizeColumns = std::move(columns); }
    bool IsSizeCell(int column) const noexcept {
        return column >= 0 && static_cast<std::size_t>(column) < m_sizeColumns.size() &&
               m_sizeColumns[static_cast<std::size_t>(column)];
    }
    // Changes how size cells are displayed; the view repaints them.
    void SetSizeUnit(SizeUnit unit);
    SizeUnit GetSizeUnit() const noexcept { return m_sizeUnit; }
    // A column after the table's columns and rows after its rows (ChangeColumn.h), or none. The
    // table's rows keep their positions; the view is reset. ExtraChanged() after the extra
    // column's contents changed.
    void SetExtraColumn(std::shared_ptr<const ReportExtraColumn> extra);
    const std::shared_ptr<const ReportExtraColumn>& ExtraColumn() const noexcept { return m_extra; }
    void ExtraChanged();

    const ReportTable& Table() const noexcept { return m_table; }
    ReportTable& Table() noexcept { return m_table; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  signals:
    // A column's width changed in the table (twips).
    void columnWidthChanged(int column);
    // The table's sort column or direction changed.
    void sortChanged();
    // The table's selection changed (by the core, or mirrored from the view).
    void tableSelectionChanged();
    // The rows were replaced, reordered or removed (the view's selection must be rebuilt).
    void rowsRearranged();

  private:
    void TableAboutToBeReset(const ReportTable&) override;
    void TableReset(const ReportTable&) override;
    void RowsAppended(const ReportTable&, std::size_t first, std::size_t count) override;
    void RowsAboutToBeReordered(const ReportTable&) override;
    void RowsReordered(const ReportTable&, const std::vector<std::uint32_t>& order) override;
    void RowsAboutToBeRemoved(const ReportTable&, const std::vector<std::size_t>& rows) override;
    void RowsRemoved(const ReportTable&, const std::vector<std::size_t>& rows) override;
    void CellChanged(const ReportTable&, std::size_t row, std::size_t column) override;
    void ColumnChanged(const ReportTable&, std::size_t column) override;
    void SortChanged(const ReportTable&) override;
    void SelectionChanged(const ReportTable&) override;

    ReportTable& m_table;
    int m_rows = 0;  // rows the view knows of
    int m_columns = 0;
    bool m_removingByReset = false;
    IconSource m_icons;
    std::vector<bool> m_sizeColumns;
    SizeUnit m_sizeUnit = SizeUnit::Kilobytes;
    std::function<void()> m_beforeReorder;
    std::shared_ptr<const ReportExtraColumn> m_extra;
};

}  // namespace quillet
