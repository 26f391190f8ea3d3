// The control's AllocationAsStored property by name: allocated space as the file system stores
// it instead of the rounding to whole clusters (the core's ReportView::AllocationAsStored).
#include "reportview/core/ReportView.h"
#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

bool ReportViewWidget::getAllocationAsStored() const {
    return m_core->AllocationAsStored();
}

void ReportViewWidget::setAllocationAsStored(bool value) {
    m_core->AllocationAsStored(value);
}

}  // namespace quillet
