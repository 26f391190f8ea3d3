#include "reportview/widget/ReportFilesView.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

ReportFilesView::ReportFilesView(ReportViewWidget& owner) : QTableView(&owner), m_owner(owner) {}

void ReportFilesView::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    if (button != Qt::RightButton) {
        QTableView::mousePressEvent(event);
    }
    m_owner.ReportMousePress(event->position().toPoint(), button,
                             event->globalPosition().toPoint());
}

void ReportFilesView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click arrives as this event: it is a press too.
    m_owner.ReportMousePress(event->position().toPoint(), event->button(),
                             event->globalPosition().toPoint());
    if (event->button() != Qt::LeftButton) {
        return;
    }
    m_owner.ReportDoubleClick();
}

void ReportFilesView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The current row stands for the row under the pointer.
            if (currentIndex().isValid()) {
                m_owner.ReportMousePress(visualRect(currentIndex()).center(), Qt::LeftButton, {});
                m_owner.ReportDoubleClick();
            }
            return;
        case Qt::Key_Delete:
            m_owner.DeleteSelectedFiles();
            return;
        case Qt::Key_Menu:
            m_owner.PopupForCurrentRow();
            return;
        default:
            QTableView::keyPressEvent(event);
    }
}

void ReportFilesView::contextMenuEvent(QContextMenuEvent* event) {
    // The right button is handled on its press; this is the keyboard's menu request.
    if (event->reason() != QContextMenuEvent::Mouse) {
        m_owner.PopupForCurrentRow();
    }
}

void ReportFilesView::startDrag(Qt::DropActions) {
    QMimeData* data = m_owner.DragData();
    if (!data) {
        return;
    }
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    // Whatever the drop did (copied, moved or nothing), the folder is listed again.
    m_owner.DragFinished();
}

}  // namespace quillet
