#pragma once
// Creates a control of this library by its name, as a host's window system does:
// "Quillet.ReportView" makes a ReportViewWidget; any other name gives nullptr.

#include <QString>
#include "reportview/widget/quillet_widget_export.h"

class QWidget;

namespace quillet {

QUILLET_WIDGET_EXPORT QWidget* CreateControl(const QString& name, QWidget* parent = nullptr);

}  // namespace quillet
