/*
 * Lets Qt fill in a section's style option, then sets the arrow from the header's own sort section
 * and order. SortArrow runs the same preparation without painting, so it reports what the style
 * will be handed.
 */
#include "reportview/widget/ReportHeaderView.h"

#include <QStyleOptionHeader>

namespace quillet {

ReportHeaderView::ReportHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

QStyleOptionHeader::SortIndicator ReportHeaderView::SortArrow(int section) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, section);
    return option.sortIndicator;
}

void ReportHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const {
    // The base class goes first: it writes an arrow too, which the lines below must replace.
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    if (!isSortIndicatorShown() || sortIndicatorSection() != logicalIndex) {
        option->sortIndicator = QStyleOptionHeader::None;
        return;
    }
    option->sortIndicator = sortIndicatorOrder() == Qt::AscendingOrder
                                ? QStyleOptionHeader::SortUp
                                : QStyleOptionHeader::SortDown;
}

}  // namespace quillet
