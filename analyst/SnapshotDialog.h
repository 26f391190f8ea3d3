#pragma once
// The "Compare With Snapshot" dialog: the snapshots of the folder on screen, newest first, each
// with the date it was recorded and the folder's total then, and a button that chooses a saved
// report (.xml) instead.

#include <QtCore/QString>
#include <QtWidgets/QDialog>

#include <functional>
#include <vector>

#include "reportview/core/ScanHistory.h"

class QListWidget;

namespace analyst {

// One line of the list: "2026-12-15 14:02   4.67 GiB in 12,345 files".
QString SnapshotLine(const quillet::SnapshotInfo& info);

class SnapshotDialog final : public QDialog {
    Q_OBJECT
  public:
    SnapshotDialog(QWidget* owner, const std::vector<quillet::SnapshotInfo>& snapshots,
                   std::function<QString(QWidget*)> chooseReport);

    QListWidget* List() const noexcept { return m_list; }
    // The file chosen: a snapshot, a report, or "".
    const QString& Chosen() const noexcept { return m_chosen; }

  private:
    QListWidget* m_list = nullptr;
    std::vector<QString> m_files;
    QString m_chosen;
};

// Shows the dialog and returns the file chosen ("" when cancelled).
QString ChooseSnapshot(QWidget* owner, const std::vector<quillet::SnapshotInfo>& snapshots,
                       const std::function<QString(QWidget*)>& chooseReport);

}  // namespace analyst
