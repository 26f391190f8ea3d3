/*
 * Answers the view's queries straight from the table's cells and turns the table's notifications
 * into Qt's model signals. Changes that come as a pair of notifications open a Qt begin/end (or
 * layout) bracket in the first and close it in the second, so the table must send both, in that
 * order. m_rows and m_columns are the size the view has been told of; after construction they
 * change only inside such a bracket. An extra column and extra rows, when set, lie after the
 * table's own, so comparing an index with these two counts decides who supplies the cell.
 */
#include "reportview/widget/ReportTableModel.h"

#include <limits>

#include "platform/Formats.h"
#include "reportview/core/SizeDisplay.h"
#include "reportview/widget/ChangeColumn.h"

namespace quillet {

namespace {

// Qt counts rows in int, the table in std::size_t. Where the latter has 64 bits, 3,000,000,000
// rows become 2,147,483,647 instead of a negative count.
int ClampToInt(std::size_t value) {
    return value > static_cast<std::size_t>(std::numeric_limits<int>::max())
               ? std::numeric_limits<int>::max()
               : static_cast<int>(value);
}

// A size cell's tooltip: the cell as the table holds it and the bytes it stands for, so the exact
// figure is at hand in either unit ("4,892,654 KB = 5,010,077,696 bytes").
QString SizeToolTip(std::string_view cell) {
    const QString text = QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
    const std::optional<double> bytes = SizeCellBytes(cell);
    // A cell that gives no byte count, such as one that is not a size, keeps its bare text as the
    // tooltip.
    if (!bytes) {
        return text;
    }
    return QStringLiteral("%1 = %2 bytes")
        .arg(text, QString::fromStdString(platform::FormatNumber(*bytes, "#,##0")));
}

}  // namespace

void ReportTableModel::SetSizeUnit(SizeUnit unit) {
    if (unit == m_sizeUnit) {
        return;
    }
    m_sizeUnit = unit;
    // An empty table has no valid corner indexes to announce. Only the display role is named
    // because the tooltip text is the same in either unit.
    if (m_rows > 0 && m_columns > 0) {
        emit dataChanged(index(0, 0), index(m_rows - 1, m_columns - 1), {Qt::DisplayRole});
    }
}

ReportTableModel::ReportTableModel(ReportTable& table, QObject* parent)
    : QAbstractTableModel(parent),
      m_table(table),
      m_rows(ClampToInt(table.PublishedRowCount())),
      m_columns(ClampToInt(table.ColumnCount())) {
    // Registered last, once the counts are set, so that a notification finds a model that already
    // knows its size.
    m_table.SetObserver(this);
}

ReportTableModel::~ReportTableModel() {
    // If another observer has been set on the table since, it stays registered.
    if (m_table.Observer() == this) {
        m_table.SetObserver(nullptr);
    }
}

void ReportTableModel::SetExtraColumn(std::shared_ptr<const ReportExtraColumn> extra) {
    // A reset, because both the row and the column count may change. It also makes the view lose
    // its selection, hence rowsRearranged() afterwards.
    beginResetModel();
    m_extra = std::move(extra);
    endResetModel();
    emit rowsRearranged();
}

void ReportTableModel::ExtraChanged() {
    beginResetModel();
    endResetModel();
    emit rowsRearranged();
}

int ReportTableModel::rowCount(const QModelIndex& parent) const {
    // A flat table: a valid parent is a cell, and cells have no children.
    if (parent.isValid()) {
        return 0;
    }
    // Added as std::size_t and clamped afterwards, so the sum cannot overflow int.
    return m_extra ? ClampToInt(static_cast<std::size_t>(m_rows) + m_extra->ExtraRowCount())
                   : m_rows;
}

int ReportTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_columns + (m_extra ? 1 : 0);
}

QVariant ReportTableModel::data(const QModelIndex& index, int role) const {
    // With 5 table rows and 3 table columns, cell (2, 3) is the extra column's value for table row
    // 2, and cell (6, 1) belongs to extra row 1. The row is tested first, so the corner where
    // extra rows meet the extra column, say (6, 3), is asked of ExtraRowData() with column equal
    // to columns.
    if (m_extra && index.isValid() && (index.row() >= m_rows || index.column() == m_columns)) {
        const auto column = static_cast<std::size_t>(index.column());
        const auto columns = static_cast<std::size_t>(m_columns);
        if (index.row() >= m_rows) {
            QVariant value = m_extra->ExtraRowData(static_cast<std::size_t>(index.row() - m_rows),
                                                   column, columns, role);
            // A removed row's size cells are KB texts like the table's: shown in the same unit.
            if (role == Qt::DisplayRole && m_sizeUnit == SizeUnit::Readable &&
                IsSizeCell(index.column())) {
                if (const std::optional<std::string> readable =
                        ReadableSizeCell(value.toString().toStdString())) {
                    return QString::fromStdString(*readable);
                }
            }
            return value;
        }
        return m_extra->RowData(m_table, static_cast<std::size_t>(index.row()), role);
    }
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns) {
        return {};
    }
    const auto row = static_cast<std::size_t>(index.row());
    const auto column = static_cast<std::size_t>(index.column());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole: {
            const std::string_view text = m_table.Cell(row, column);
            // No value rather than an empty string: an empty cell has no tooltip.
            if (role == Qt::ToolTipRole && text.empty()) {
                return {};
            }
            if (IsSizeCell(index.column())) {
                if (role == Qt::DisplayRole && m_sizeUnit == SizeUnit::Readable) {
                    // A size cell that cannot be converted falls through to the plain text below.
                    if (const std::optional<std::string> readable = ReadableSizeCell(text)) {
                        return QString::fromStdString(*readable);
                    }
                } else if (role == Qt::ToolTipRole) {
                    return SizeToolTip(text);
                }
            }
            return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
        }
        case Qt::DecorationRole:
            if (column == 0 && m_icons) {
                return m_icons(m_table.Icon(row));
            }
            return {};
        case Qt::TextAlignmentRole:
            switch (m_table.Column(column).alignment) {
                case Alignment::Right:
                    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
                case Alignment::Center:
                    return QVariant::fromValue(Qt::AlignHCenter | Qt::AlignVCenter);
                default:
                    return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
            }
        default:
            return {};
    }
}

QVariant ReportTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (m_extra && orientation == Qt::Horizontal && section == m_columns) {
        if (role == Qt::DisplayRole) {
            return m_extra->Title();
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        }
        return {};
    }
    // Returning nothing for the vertical header also suppresses the row numbers Qt's base class
    // would supply.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns) {
        return {};
    }
    const ReportColumn& column = m_table.Column(static_cast<std::size_t>(section));
    if (role == Qt::DisplayRole) {
        return QString::fromStdString(column.title);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(
            (column.alignment == Alignment::Right ? Qt::AlignRight : Qt::AlignLeft) |
            Qt::AlignVCenter);
    }
    return {};
}

Qt::ItemFlags ReportTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    if (index.row() >= m_rows) {
        // An extra row (an item gone) can be selected like any row the view shows, but not
        // dragged: the file actions refuse it and say why.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

void ReportTableModel::TableAboutToBeReset(const ReportTable&) {
    beginResetModel();
}

void ReportTableModel::TableReset(const ReportTable&) {
    // Read before endResetModel(), since views ask for the new size as soon as that signal
    // arrives.
    m_rows = ClampToInt(m_table.PublishedRowCount());
    m_columns = ClampToInt(m_table.ColumnCount());
    endResetModel();
    emit rowsRearranged();
    emit sortChanged();
}

void ReportTableModel::RowsAppended(const ReportTable&, std::size_t first, std::size_t count) {
    // Rows can only continue where the view's count ends; a batch starting elsewhere is ignored.
    if (count == 0 || first != static_cast<std::size_t>(m_rows)) {
        return;
    }
    // With m_rows 100, first 100 and count 50, last is 149 and m_rows becomes 150. Once m_rows has
    // reached the int limit, the clamped last falls below it and nothing is inserted. Extra rows,
    // if set, move down behind the new ones.
    const int last = ClampToInt(first + count) - 1;
    if (last < m_rows) {
        return;  // beyond what a view can show
    }
    beginInsertRows({}, m_rows, last);
    m_rows = last + 1;
    endInsertRows();
}

void ReportTableModel::RowsAboutToBeReordered(const ReportTable&) {
    // The hook must run before the signal: Qt's selection model answers the signal by making
    // persistent indexes of what is selected, and RowsReordered() would then have to move them one
    // by one.
    if (m_beforeReorder) {
        m_beforeReorder();
    }
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ReportTableModel::RowsReordered(const ReportTable&, const std::vector<std::uint32_t>& order) {
    // The few persistent indexes (the current row, an edited cell) follow their rows.
    const QModelIndexList from = persistentIndexList();
    if (!from.isEmpty()) {
        // order[i] is the old row that now stands at position i; this inverts it to give the new
        // position of an old row. Order {2, 0, 1} gives newPosition {1, 2, 0}, so an index on old
        // row 0 moves to row 1. The order must be a permutation of 0 to size - 1, or the write
        // below leaves the vector.
        std::vector<std::uint32_t> newPosition(order.size());
        for (std::size_t i = 0; i < order.size(); ++i) {
            newPosition[order[i]] = static_cast<std::uint32_t>(i);
        }
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex& index : from) {
            const auto row = static_cast<std::size_t>(index.row());
            to.push_back(row < newPosition.size()
                             ? createIndex(static_cast<int>(newPosition[row]), index.column())
                             : QModelIndex());
        }
        // Must come between the two layout signals, with both lists in the same sequence; a row
        // outside the order becomes an invalid index.
        changePersistentIndexList(from, to);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit rowsRearranged();
}

// The test for one run relies on rows being ascending without duplicates: {4, 5, 6} gives 6 - 4 +
// 1 = 3, its size, while {4, 6, 7} gives 4 against 3 and resets. An empty list resets too.
void ReportTableModel::RowsAboutToBeRemoved(const ReportTable&,
                                            const std::vector<std::size_t>& rows) {
    // One run of rows is removed as such; scattered rows reset the model (one signal pair per
    // run would cost more than the reset for a large selection).
    const bool oneRun = !rows.empty() && rows.back() - rows.front() + 1 == rows.size();
    // Remembered so that RowsRemoved() closes the bracket with the matching end call.
    m_removingByReset = !oneRun;
    if (oneRun) {
        beginRemoveRows({}, static_cast<int>(rows.front()), static_cast<int>(rows.back()));
    } else {
        beginResetModel();
    }
}

void ReportTableModel::RowsRemoved(const ReportTable&, const std::vector<std::size_t>&) {
    m_rows = ClampToInt(m_table.PublishedRowCount());
    if (m_removingByReset) {
        endResetModel();
    } else {
        endRemoveRows();
    }
    emit rowsRearranged();
}

void ReportTableModel::CellChanged(const ReportTable&, std::size_t row, std::size_t column) {
    // A change in a row or column the view has not been told of has no valid index, so it is
    // dropped; the cell is read from the table when the view first shows it.
    if (row < static_cast<std::size_t>(m_rows) && column < static_cast<std::size_t>(m_columns)) {
        const QModelIndex changed = index(static_cast<int>(row), static_cast<int>(column));
        emit dataChanged(changed, changed);
    }
}

void ReportTableModel::ColumnChanged(const ReportTable&, std::size_t column) {
    emit columnWidthChanged(static_cast<int>(column));
}

void ReportTableModel::SortChanged(const ReportTable&) {
    emit sortChanged();
}

void ReportTableModel::SelectionChanged(const ReportTable&) {
    emit tableSelectionChanged();
}

}  // namespace quillet
