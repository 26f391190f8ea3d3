/*
 * Maps one exact, case-sensitive name to a new widget, which the caller owns if `parent` is null.
 */
#include "reportview/widget/ControlFactory.h"

#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

QWidget* CreateControl(const QString& name, QWidget* parent) {
    if (name == QLatin1String("Quillet.ReportView")) {
        return new ReportViewWidget(parent);
    }
    return nullptr;
}

}  // namespace quillet
