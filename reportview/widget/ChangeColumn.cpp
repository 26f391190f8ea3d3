/*
 * Works out what the change column and the rows of gone items show, one cell and role at a time.
 * SetLevel loads the changes of one folder; Find then matches a report row to them by parent
 * folder and name, and RowChange, OrderByChange and RowData all go through it. ExtraRowData
 * instead indexes the sorted list of gone items, and shares ChangeCell with RowData for the
 * wording of a change. Nothing here signals that the level was replaced, so whoever calls SetLevel
 * has to refresh the view.
 */
#include "reportview/widget/ChangeColumn.h"

#include <QFont>
#include <algorithm>
#include <cmath>
#include <numeric>

#include "platform/Formats.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportTable.h"
#include "reportview/core/SizeDisplay.h"

namespace quillet {

namespace {

// The result points into `path`, so the path must outlive it. "a/b.txt" gives "b.txt", and a path
// without a slash comes back whole.
std::string_view LastPart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A gone item's size as the report's size cells write it.
QString KilobyteCell(std::uint64_t bytes) {
    return FromUtf8(platform::FormatNumber(static_cast<double>(bytes) / 1024, "###,##0 KB"));
}

}  // namespace

QString FormatSizeChange(std::int64_t bytes, bool readable) {
    if (readable) {
        const std::string text = ReadableSize(static_cast<double>(bytes));
        return (bytes > 0 ? QStringLiteral("+") : QString()) + FromUtf8(text);
    }
    // Rounded before the sign is chosen, so sign and figure agree: 512 bytes become 1 and give "+1
    // KB", while 500 bytes become 0 and get no plus.
    const double kilobytes = std::round(static_cast<double>(bytes) / 1024);
    std::string text = kilobytes > 0 ? "+" : "";
    platform::AppendFormattedNumber(text, kilobytes, "###,##0 KB");
    if (kilobytes == 0) {
        text = "0 KB";  // no "-0 KB" for a loss of a few bytes
    }
    return FromUtf8(text);
}

QColor ChangeColumn::GrowthColor() {
    return {0xb0, 0x1c, 0x1c};
}

QColor ChangeColumn::ShrinkColor() {
    return {0x1a, 0x7f, 0x2e};
}

QColor ChangeColumn::RemovedColor() {
    return {0x80, 0x80, 0x80};
}

// Replaces the previous level completely. `folder` must be spelled exactly as the Parent cells
// are, because Find compares the two as plain text.
void ChangeColumn::SetLevel(std::string folder, std::vector<PathChange> present,
                            std::vector<PathChange> gone) {
    m_folder = std::move(folder);
    m_byName.clear();
    for (PathChange& change : present) {
        // The name is copied out before the change is moved, since LastPart only views
        // change.path. If two entries share a last part, the later one wins.
        std::string name(LastPart(change.path));
        m_byName[std::move(name)] = std::move(change);
    }
    m_removed = std::move(gone);
    // Row numbers given to ExtraRowData refer to this sorted order. Items of equal size stay in
    // the order the caller gave.
    std::stable_sort(
        m_removed.begin(), m_removed.end(),
        [](const PathChange& a, const PathChange& b) { return a.oldSize > b.oldSize; });
}

// Gives null for a row without a known change. The pointer leads into m_byName, so it is good only
// until the next SetLevel. The parent check keeps an entry of the same name in another folder from
// matching: with m_folder "/a", a row "x" under "/b" finds nothing.
const PathChange* ChangeColumn::Find(const ReportTable& table, std::size_t row) const {
    if (m_byName.empty() || row >= table.RowCount() || table.Cell(row, kParentColumn) != m_folder) {
        return nullptr;
    }
    const auto it = m_byName.find(std::string(table.Text(row)));
    return it == m_byName.end() ? nullptr : &it->second;
}

std::int64_t ChangeColumn::RowChange(const ReportTable& table, std::size_t row) const {
    const PathChange* change = Find(table, row);
    return change ? change->Delta() : 0;
}

// Returns row numbers and leaves the table itself alone. Changes of 0, 5 and -3 give the order 1,
// 0, 2 with growth first, and 2, 0, 1 otherwise.
std::vector<std::uint32_t> ChangeColumn::OrderByChange(const ReportTable& table,
                                                       bool growthFirst) const {
    // Looked up once per row up front, so that the sort compares plain numbers instead of
    // searching the map at each comparison.
    std::vector<std::int64_t> changes(table.RowCount());
    for (std::size_t row = 0; row < changes.size(); ++row) {
        changes[row] = RowChange(table, row);
    }
    std::vector<std::uint32_t> order(changes.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return growthFirst ? changes[a] > changes[b] : changes[a] < changes[b];
    });
    return order;
}

QString ChangeColumn::Title() const {
    return QStringLiteral("Change");
}

// A null `change` stands for an unchanged row: it shows a zero change, has the tooltip "unchanged"
// and gets no colour.
QVariant ChangeColumn::ChangeCell(const PathChange* change, int role) const {
    const std::int64_t delta = change ? change->Delta() : 0;
    switch (role) {
        case Qt::DisplayRole:
            return FormatSizeChange(delta, m_readable);
        case Qt::ToolTipRole: {
            if (!change) {
                return QStringLiteral("unchanged");
            }
            QString text = FromUtf8(ChangeKindText(change->kind));
            if (!change->fromPath.empty()) {
                text += (change->newSize == 0 && change->kind == ChangeKind::Moved ? " to "
                                                                                   : " from ") +
                        FromUtf8(change->kind == ChangeKind::Moved && change->newSize == 0
                                     ? change->path
                                     : change->fromPath);
            }
            return text + QStringLiteral(": ") + FormatSizeChange(delta, m_readable);
        }
        case Qt::ForegroundRole:
            if (delta > 0) {
                return GrowthColor();
            }
            if (delta < 0) {
                return ShrinkColor();
            }
            return {};
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        default:
            return {};
    }
}

QVariant ChangeColumn::RowData(const ReportTable& table, std::size_t row, int role) const {
    return ChangeCell(Find(table, row), role);
}

// Extra rows count from 0 here, not from the end of the report. A row past the end, or a role that
// is not handled, gives an empty QVariant.
QVariant ChangeColumn::ExtraRowData(std::size_t row, std::size_t column, std::size_t columns,
                                    int role) const {
    if (row >= m_removed.size()) {
        return {};
    }
    const PathChange& gone = m_removed[row];
    const bool moved = gone.kind == ChangeKind::Moved;
    // The extra column's number is one past the report's last column, so it is dealt with before
    // the switch on the report's own columns.
    if (column == columns) {
        // Answered before ChangeCell is asked, which would colour the loss green like a shrunken
        // row.
        if (role == Qt::ForegroundRole) {
            return RemovedColor();
        }
        if (role == Qt::DisplayRole) {
            // The mark sits beside the change, which is shown beside the size: a name column too
            // narrow for it never hides it.
            return ChangeCell(&gone, role).toString() +
                   (moved ? QStringLiteral(" (moved)") : QStringLiteral(" (removed)"));
        }
        return ChangeCell(&gone, role);
    }
    switch (role) {
        case Qt::DisplayRole:
        case Qt::ToolTipRole:
            switch (column) {
                case kNameColumn: {
                    // A moved item is listed under the name it had in this folder; its `path`
                    // already names the new place.
                    const QString name = FromUtf8(LastPart(moved ? gone.fromPath : gone.path));
                    // Both texts go into one arg call, which fills the places in a single pass, so
                    // a file name that itself contains "%2" is left as it is.
                    if (role == Qt::ToolTipRole) {
                        // A moved item names where it went (its path below the compared folder).
                        return moved ? QStringLiteral("%1: moved to %2")
                                           .arg(name, FromUtf8(gone.path))
                                     : QStringLiteral("%1: removed").arg(name);
                    }
                    return name;
                }
                case kSizeColumn:
                    return KilobyteCell(gone.oldSize);
                case kTypeColumn:
                    // Only folders get a type text; the cell stays empty for other gone items.
                    return gone.entryKind == EntryKind::Folder ? QStringLiteral("File Folder")
                                                               : QString();
                case kParentColumn:
                    return FromUtf8(m_folder);
                default:
                    return {};
            }
        case Qt::ForegroundRole:
            return RemovedColor();
        case Qt::FontRole: {
            QFont font;
            font.setItalic(true);
            font.setStrikeOut(column == kNameColumn);  // the size it had stays readable
            return font;
        }
        case Qt::TextAlignmentRole:
            return column == kSizeColumn ? QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter)
                                         : QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        default:
            return {};
    }
}

}  // namespace quillet
