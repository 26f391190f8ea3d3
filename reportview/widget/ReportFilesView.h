#pragma once
// The report table's view inside the report control: its mouse, keyboard and drag events go to
// the control's file actions (ReportViewFileActions.cpp); the view's own sorting stays off.
// Owned by the control (a Qt child); it keeps a reference to the control, which outlives it.

#include <QTableView>

namespace quillet {

class ReportViewWidget;

class ReportFilesView final : public QTableView {
  public:
    explicit ReportFilesView(ReportViewWidget& owner);

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void startDrag(Qt::DropActions) override;

  private:
    ReportViewWidget& m_owner;
};

}  // namespace quillet
