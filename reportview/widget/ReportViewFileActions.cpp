// The report table's file actions: the hit test and popup menu, open, drill down on a
// double-click, delete to the trash, properties, and dragging rows out as files.
#include <QDesktopServices>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMimeData>
#include <QUrl>
#include <cstring>

#include "platform/Host.h"
#include "platform/Trash.h"
#ifdef _WIN32
#include "platform/Shell.h"
#endif
#include "reportview/core/ReportRowPath.h"
#ifndef _WIN32
#include "reportview/widget/FilePropertiesDialog.h"
#endif
#include "reportview/widget/ReportFilesView.h"
#include "reportview/widget/ReportTableModel.h"
#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

namespace {

// Where a deleted file goes, as the system's own desktop names it.
#ifdef _WIN32
const std::string kTrash = "Recycle Bin";
#else
const std::string kTrash = "Trash";
#endif

}  // namespace

// The result can be empty for a row without a path; CopySelectedPaths and DragData leave such rows
// out.
std::string ReportViewWidget::RowPath(std::size_t row) const {
    return RowFullPath(m_core->ReportList(), row);
}

// A row the view shows after the report's rows: an item gone since the scan compared with.
std::optional<QString> ReportViewWidget::GoneItemAt(int viewRow) const {
    const auto tableRows = static_cast<int>(m_core->ReportList().RowCount());
    if (viewRow < tableRows || viewRow >= m_filesModel->rowCount()) {
        return std::nullopt;
    }
    return m_filesModel->index(viewRow, 0).data().toString();
}

QString ReportViewWidget::GoneItemReason(const QString& name) {
    return tr("'%1' is no longer there (it is gone since the scan compared with): "
              "it cannot be opened, deleted or dragged.")
        .arg(name);
}

// The popup menu for `row` of the view: every entry for a report row; for an item gone, the
// entries disabled and the reason in their tooltips.
void ReportViewWidget::PreparePopupMenu(const std::optional<QString>& gone) {
    m_mnuPopupMenu->setToolTipsVisible(gone.has_value());
    for (QAction* action : m_mnuPopupMenu->actions()) {
        if (action->isSeparator()) {
            continue;
        }
        action->setEnabled(!gone);
        action->setToolTip(gone ? GoneItemReason(*gone) : action->text().remove(QLatin1Char('&')));
    }
}

void ReportViewWidget::ReportMousePress(const QPoint& pos, Qt::MouseButton button,
                                        const QPoint& globalPos) {
    const QModelIndex hit = m_lvFiles->indexAt(pos);
    const ReportTable& table = m_core->ReportList();
    m_bItemHit = hit.isValid() && static_cast<std::size_t>(hit.row()) < table.RowCount() &&
                 !table.Text(static_cast<std::size_t>(hit.row())).empty();
    if (button != Qt::RightButton) {
        return;
    }
    QItemSelectionModel* selection = m_lvFiles->selectionModel();
    if (hit.isValid()) {
        if (const std::optional<QString> gone = GoneItemAt(hit.row())) {
            // An item gone: selected like any row, its menu says why nothing can be done.
            selection->select(hit, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            selection->setCurrentIndex(hit, QItemSelectionModel::NoUpdate);
            m_szSelectedFile.clear();
            PreparePopupMenu(gone);
            m_mnuPopupMenu->popup(globalPos);
            return;
        }
    }
    if (!m_bItemHit) {
        return;
    }
    const auto row = static_cast<std::size_t>(hit.row());
    // A right-click on a row outside the selection selects that row; on a selected row the
    // selection stays, so Delete acts on all of it.
    if (!table.Selected(row)) {
        selection->select(hit, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    selection->setCurrentIndex(hit, QItemSelectionModel::NoUpdate);
    m_szSelectedFile = QString::fromStdString(RowPath(row));
    PreparePopupMenu(std::nullopt);
    m_mnuPopupMenu->popup(globalPos);
}

void ReportViewWidget::PopupForCurrentRow() {
    const QModelIndex current = m_lvFiles->currentIndex();
    const ReportTable& table = m_core->ReportList();
    if (current.isValid()) {
        if (const std::optional<QString> gone = GoneItemAt(current.row())) {
            m_bItemHit = false;
            m_szSelectedFile.clear();
            PreparePopupMenu(gone);
            const QRect cell = m_lvFiles->visualRect(current);
            m_mnuPopupMenu->popup(m_lvFiles->viewport()->mapToGlobal(cell.bottomLeft()));
            return;
        }
    }
    if (!current.isValid() || static_cast<std::size_t>(current.row()) >= table.RowCount() ||
        table.Text(static_cast<std::size_t>(current.row())).empty()) {
        return;
    }
    m_bItemHit = true;
    const auto row = static_cast<std::size_t>(current.row());
    if (!table.Selected(row)) {
        m_lvFiles->selectionModel()->select(
            current, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    m_szSelectedFile = QString::fromStdString(RowPath(row));
    PreparePopupMenu(std::nullopt);
    const QRect cell = m_lvFiles->visualRect(current);
    m_mnuPopupMenu->popup(m_lvFiles->viewport()->mapToGlobal(cell.bottomLeft()));
}

void ReportViewWidget::ReportDoubleClick() {
    if (!m_bItemHit) {
        return;
    }
    const ReportTable& table = m_core->ReportList();
    // The core's selected item comes first, and the view's current row stands in when there is
    // none. The range check below covers both sources.
    std::optional<std::size_t> row = table.SelectedItem();
    const QModelIndex current = m_lvFiles->currentIndex();
    if (!row && current.isValid()) {
        row = static_cast<std::size_t>(current.row());
    }
    if (!row || *row >= table.RowCount()) {
        return;
    }
    if (!IsFolderRow(table, *row)) {
        m_szSelectedFile = QString::fromStdString(RowPath(*row));
        OpenSelectedFile();
        return;
    }
    const std::string_view name = table.Text(*row);
    // The text is a view with a length, so the size is passed along, and it is copied into a
    // QString before DrillDown can change the table's rows. The core gets the row's text here, not
    // its full path.
    DrillDown(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

void ReportViewWidget::OpenSelectedFile() {
    if (m_szSelectedFile.isEmpty()) {
        return;
    }
#ifdef _WIN32
    // The shell's default action for the file; the shell reports its own failures.
    platform::ShellOpen(m_szSelectedFile.toStdString());
#else
    // The desktop's default application; it reports its own failures.
    m_desktop.openUrl(QUrl::fromLocalFile(m_szSelectedFile));
#endif
}

void ReportViewWidget::ShowProperties() {
    if (m_szSelectedFile.isEmpty()) {
        return;
    }
#ifdef _WIN32
    // The shell's own properties dialog of the file.
    platform::ShellProperties(m_szSelectedFile.toStdString());
#else
    auto* dialog = new FilePropertiesDialog(m_szSelectedFile, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
#endif
}

void ReportViewWidget::DeleteSelectedFiles() {
    MirrorSelectionToCore();
    const std::size_t rowsBefore = m_core->ReportList().RowCount();
    if (m_core->ReportList().SelectedRows().empty()) {
        // Only items gone are selected (or none): say why nothing is deleted.
        for (const QItemSelectionRange& range : m_lvFiles->selectionModel()->selection()) {
            if (const std::optional<QString> gone = GoneItemAt(range.top())) {
                platform::MessageBox(GoneItemReason(*gone).toStdString(),
                                     platform::mb::kOkOnly | platform::mb::kInformation,
                                     "Delete File");
                return;
            }
        }
    }
    m_core->DeleteSelectedFiles([](const std::vector<std::string>& paths) { AskAndTrash(paths); });
    SyncFromCore();
    if (const std::size_t rows = m_core->ReportList().RowCount(); rows < rowsBefore) {
        emit rowsDeleted(static_cast<int>(rowsBefore - rows));
    }
    emit reportChanged();
}

void ReportViewWidget::AskAndTrash(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        return;  // nothing to ask about and nothing to move
    }
    // One confirmation for all of them, then each goes to the trash.
    std::string question;
    std::string caption;
    // The question names the full paths it acts on, so what a row shows can never hide
    // which file goes.
    if (paths.size() == 1) {
        question = "Are you sure you want to move '" + paths.front() + "' to the " + kTrash + "?";
        caption = "Delete File";
    } else {
        question = "Are you sure you want to move these " + std::to_string(paths.size()) +
                   " items to the " + kTrash + "?";
        constexpr std::size_t kListed = 10;
        for (std::size_t i = 0; i < paths.size() && i < kListed; ++i) {
            question += "\n" + paths[i];
        }
        if (paths.size() > kListed) {
            question += "\n... and " + std::to_string(paths.size() - kListed) + " more";
        }
        caption = "Delete Multiple Items";
    }
    if (platform::MessageBox(question, platform::mb::kYesNo | platform::mb::kQuestion, caption) !=
        platform::mb::kYes) {
        return;
    }
    std::vector<std::string> failed;  // each path with why it stayed
    std::vector<std::string> lost;    // gone, but not into the Trash
    for (const std::string& path : paths) {
        if (const int error = platform::MoveToTrash(path); error == platform::kNotInTrash) {
            lost.push_back(path);
        } else if (error != 0) {
            failed.push_back(path + " (" + std::strerror(error) + ")");
        }
    }
    if (!failed.empty() || !lost.empty()) {
        std::string text;
        if (!failed.empty()) {
            text = "These items could not be moved to the " + kTrash + " and were kept:";
            for (const std::string& line : failed) {
                text += "\n" + line;
            }
        }
        if (!lost.empty()) {
            text += std::string(text.empty() ? "" : "\n\n") +
                    "These items are gone but are not in the " + kTrash +
                    " (the system may have deleted them for good):";
            for (const std::string& line : lost) {
                text += "\n" + line;
            }
        }
        platform::MessageBox(text, platform::mb::kOkOnly | platform::mb::kExclamation,
                             "Delete File");
    }
}

void ReportViewWidget::ActOnItem(const QString& path, std::optional<std::size_t> row) {
    m_szSelectedFile = path;
    m_lvFiles->clearSelection();
    if (row && *row < m_core->ReportList().RowCount()) {
        m_lvFiles->selectRow(static_cast<int>(*row));
        m_lvFiles->scrollTo(m_filesModel->index(static_cast<int>(*row), 0));
    }
    MirrorSelectionToCore();
}

bool ReportViewWidget::DeleteItem(const QString& path) {
    if (path.isEmpty() || m_core->IsScanning()) {
        return false;
    }
    const std::string item = path.toStdString();
    AskAndTrash({item});
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        return false;
    }
    // Its folder's row is counted again.
    Run([&] { m_core->ScanCurrentFolder(); });
    SyncFromCore();
    emit reportChanged();
    return true;
}

// Builds the drag from the core's selected rows, as file URLs. The object has no parent, so it
// passes to the caller; nullptr means that no selected row has a path and there is nothing to
// drag.
QMimeData* ReportViewWidget::DragData() const {
    const ReportTable& table = m_core->ReportList();
    QList<QUrl> urls;
    for (std::size_t row : table.SelectedRows()) {
        if (const std::string path = RowPath(row); !path.empty()) {
            urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
        }
    }
    if (urls.isEmpty()) {
        return nullptr;
    }
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

void ReportViewWidget::DragFinished() {
    // The drop target may have moved the files away, so the folder is read again to bring the rows
    // back in line with the disk.
    Run([&] { m_core->ScanCurrentFolder(); });
}

}  // namespace quillet
