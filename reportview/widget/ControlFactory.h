#pragma once
// Creates a control of this library by its name, as a host's window system does:
// "Quillet.ReportView" makes a ReportViewWidget; any other name gives nullptr.

#include <QString>

class QWidget;

namespace quillet {

QWidget* CreateControl(const QString& name, QWidget* parent = nullptr);

}  // namespace quillet
