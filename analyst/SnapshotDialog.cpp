/*
 * Lets the user pick what to compare the current report with: an earlier snapshot from a list, or
 * a saved report that a callback finds. The constructor fills the list and, beside it, a vector of
 * paths; the shared row number turns the selected line back into a file. Both ways of choosing set
 * m_chosen before they call accept(), so ChooseSnapshot can read the path once the modal loop has
 * ended.
 */
#include "analyst/SnapshotDialog.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "platform/Formats.h"
#include "reportview/core/SizeDisplay.h"

namespace analyst {

// The recorded time is in seconds since 1970 and is shown in the user's local time.
QString SnapshotLine(const quillet::SnapshotInfo& info) {
    const QString when = QDateTime::fromSecsSinceEpoch(info.header.recorded)
                             .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const std::string total = quillet::ReadableSize(static_cast<double>(info.header.totalSize));
    const std::string files =
        platform::FormatNumber(static_cast<double>(info.header.fileCount), "###,##0");
    // One arg() call with all three texts fills the places in a single pass, so a "%" sign inside
    // a value is not taken for a place.
    return QStringLiteral("%1   %2 in %3 files")
        .arg(when, QString::fromStdString(total), QString::fromStdString(files));
}

SnapshotDialog::SnapshotDialog(QWidget* owner, const std::vector<quillet::SnapshotInfo>& snapshots,
                               std::function<QString(QWidget*)> chooseReport)
    : QDialog(owner) {
    setObjectName(QStringLiteral("dlgCompareSnapshot"));
    setWindowTitle(QStringLiteral("Compare With Snapshot"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(snapshots.empty()
                                 ? QStringLiteral("There is no earlier snapshot of this folder. "
                                                  "A saved report can be compared instead.")
                                 : QStringLiteral("Earlier scans of this folder:"),
                             this);
    label->setWordWrap(true);
    layout->addWidget(label);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("lstSnapshots"));
    for (const quillet::SnapshotInfo& info : snapshots) {
        m_list->addItem(SnapshotLine(info));
        // Added in the same step as the list line, because the row is later used as the index
        // here. Sorting or filtering the list alone would pair lines with the wrong files.
        m_files.push_back(QString::fromStdString(info.file));
    }
    if (m_list->count() > 0) {
        m_list->setCurrentRow(0);
    }
    layout->addWidget(m_list, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* report =
        buttons->addButton(QStringLiteral("&Report File..."), QDialogButtonBox::ActionRole);
    // With no snapshots there is no row to accept, which leaves the report button as the way to a
    // result.
    buttons->button(QDialogButtonBox::Ok)->setEnabled(m_list->count() > 0);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        const int row = m_list->currentRow();
        // currentRow() is -1 when no row is current; the dialog then stays open.
        if (row >= 0 && static_cast<std::size_t>(row) < m_files.size()) {
            m_chosen = m_files[static_cast<std::size_t>(row)];
            accept();
        }
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double click sends the button box's own signal, so it runs the same row check as OK.
    connect(m_list, &QListWidget::itemDoubleClicked, buttons, &QDialogButtonBox::accepted);
    // The callback is captured by value since the click comes long after the constructor's
    // parameter has gone. An empty path, or no callback, leaves the dialog open with the list
    // still usable.
    connect(report, &QPushButton::clicked, this, [this, chooseReport] {
        const QString file = chooseReport ? chooseReport(this) : QString();
        if (!file.isEmpty()) {
            m_chosen = file;
            accept();
        }
    });
    resize(480, 320);
}

QString ChooseSnapshot(QWidget* owner, const std::vector<quillet::SnapshotInfo>& snapshots,
                       const std::function<QString(QWidget*)>& chooseReport) {
    SnapshotDialog dialog(owner, snapshots, chooseReport);
    return dialog.exec() == QDialog::Accepted ? dialog.Chosen() : QString();
}

}  // namespace analyst
