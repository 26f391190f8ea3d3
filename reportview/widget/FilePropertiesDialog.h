#pragma once
// The properties of one file or folder, as a file manager shows them: name, type, location, size
// and size on disk, the times it was created, modified and accessed, its attributes, permissions
// and owner. Read once when the dialog opens; nothing in it changes the file.

#include <QDialog>
#include <QString>
#include "reportview/widget/quillet_widget_export.h"

class QFormLayout;

namespace quillet {

class QUILLET_WIDGET_EXPORT FilePropertiesDialog : public QDialog {
    Q_OBJECT

  public:
    explicit FilePropertiesDialog(const QString& path, QWidget* parent = nullptr);

    // The value shown beside `label` ("Size:", "Owner:" ...), or "" when there is none.
    QString Value(const QString& label) const;

  private:
    void AddRow(const QString& label, const QString& value);

    QFormLayout* m_form = nullptr;
};

}  // namespace quillet
