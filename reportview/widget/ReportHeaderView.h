#pragma once
// The report table's column header. Its sort arrow shows the direction the rows stand in, as
// desktop lists do: up for ascending (smallest first), down for descending (largest first). Qt's
// own header hands the style the opposite arrow for each order.

#include <QHeaderView>

#include "reportview/widget/quillet_widget_export.h"

namespace quillet {

class QUILLET_WIDGET_EXPORT ReportHeaderView : public QHeaderView {
    Q_OBJECT
  public:
    explicit ReportHeaderView(QWidget* parent = nullptr);

    // The arrow the style is asked to draw on `section` (None where there is no indicator).
    QStyleOptionHeader::SortIndicator SortArrow(int section) const;

  protected:
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
};

}  // namespace quillet
