#pragma once
// The report table while a comparison is on: a "Change" column after the report's own columns
// (the signed change in size of each row, coloured: growth red, shrink green) and, after the
// report's rows, a row for each item of the folder shown that is gone (greyed, its name in italics
// and struck out, its change marked "(removed)" or "(moved)"). A view-layer addition: the report's
// cells, files and interface stay as they are; the report table's model asks this object for the
// extra column and rows.
//
// The comparison's owner (the main window's comparison) gives, per folder shown, what changed
// among its direct entries (SetLevel); the column looks rows up by their full path. Sizes are
// formatted by FormatSizeChange, in KB like the report's size cells unless readable units are set.

#include <QColor>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "reportview/core/SnapshotCompare.h"
#include "reportview/widget/quillet_widget_export.h"

namespace quillet {

class ReportTable;

// A signed change in size: "+1,234 KB", "-12 KB", "0 KB" (rounded to the kilobyte, as the size
// cells); with `readable` in binary units ("+1.21 MiB").
QUILLET_WIDGET_EXPORT QString FormatSizeChange(std::int64_t bytes, bool readable = false);

// What the extra column and rows show, asked by ReportTableModel.
class QUILLET_WIDGET_EXPORT ReportExtraColumn {
  public:
    virtual ~ReportExtraColumn() = default;
    virtual QString Title() const = 0;
    // The extra column's cell of report row `row` for `role`.
    virtual QVariant RowData(const ReportTable& table, std::size_t row, int role) const = 0;
    // Rows shown after the report's rows.
    virtual std::size_t ExtraRowCount() const = 0;
    // Cell `column` of extra row `row`; `column` == the report's column count is the extra column.
    virtual QVariant ExtraRowData(std::size_t row, std::size_t column, std::size_t columns,
                                  int role) const = 0;
};

class QUILLET_WIDGET_EXPORT ChangeColumn final : public ReportExtraColumn {
  public:
    static QColor GrowthColor();
    static QColor ShrinkColor();
    static QColor RemovedColor();

    // The folder shown (absolute, as the report's Parent cells name it) and what changed among its
    // direct entries: `present` those on screen (new, grown, shrunk, replaced, moved in), found by
    // the last part of their path; `gone` those no longer there (removed, or moved away: a Moved
    // change whose `fromPath` lies in this folder, shown with its old size as a loss).
    void SetLevel(std::string folder, std::vector<PathChange> present,
                  std::vector<PathChange> gone);
    void SetReadableSizes(bool readable) { m_readable = readable; }
    const std::string& Folder() const noexcept { return m_folder; }

    // The change of report row `row` (0 when nothing changed), and whether it is known at all.
    std::int64_t RowChange(const ReportTable& table, std::size_t row) const;
    // The removed items of the folder shown, largest first.
    const std::vector<PathChange>& Removed() const noexcept { return m_removed; }
    // The order of the report's rows by their change, largest growth first (or largest shrink
    // first when `growthFirst` is false); ties keep their order.
    std::vector<std::uint32_t> OrderByChange(const ReportTable& table, bool growthFirst) const;

    QString Title() const override;
    QVariant RowData(const ReportTable& table, std::size_t row, int role) const override;
    std::size_t ExtraRowCount() const override { return m_removed.size(); }
    QVariant ExtraRowData(std::size_t row, std::size_t column, std::size_t columns,
                          int role) const override;

  private:
    const PathChange* Find(const ReportTable& table, std::size_t row) const;
    QVariant ChangeCell(const PathChange* change, int role) const;

    std::string m_folder;
    std::unordered_map<std::string, PathChange> m_byName;  // present entries that changed
    std::vector<PathChange> m_removed;
    bool m_readable = false;
};

}  // namespace quillet
