#pragma once
// The report table as a host reaches it through the control's ReportList: the row count, the
// texts of the rows and their cells, the column headers with their widths in twips (0 hides a
// column), and the sort column, direction and switch. Rows and columns count from 1, as a host's
// collections do; column 1 is the row's text ("Name").

#include <QObject>
#include <QString>
#include <vector>
#include "reportview/widget/quillet_widget_export.h"

namespace quillet {

class ReportTable;
class ReportViewWidget;

class QUILLET_WIDGET_EXPORT ColumnHeaderObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Index READ Index CONSTANT)
    Q_PROPERTY(QString Key READ Key)
    Q_PROPERTY(QString Text READ Text)
    Q_PROPERTY(int Width READ Width WRITE setWidth)
    Q_PROPERTY(int Alignment READ Alignment)

  public:
    ColumnHeaderObject(ReportViewWidget& owner, int index, QObject* parent);
    int Index() const noexcept { return m_index; }
    QString Key() const;
    QString Text() const;
    // Twips: a column at the view's own default width reads as what the view shows.
    int Width() const;
    void setWidth(int twips);
    // 0 left, 1 right, 2 centre.
    int Alignment() const;

  private:
    ReportViewWidget& m_owner;
    int m_index;
};

class QUILLET_WIDGET_EXPORT ReportListObject : public QObject {
    Q_OBJECT
    Q_PROPERTY(int Count READ Count)
    Q_PROPERTY(int ColumnCount READ ColumnCount)
    Q_PROPERTY(int SortKey READ SortKey WRITE setSortKey)
    Q_PROPERTY(int SortOrder READ SortOrder WRITE setSortOrder)
    Q_PROPERTY(bool Sorted READ Sorted WRITE setSorted)

  public:
    explicit ReportListObject(ReportViewWidget& owner);

    int Count() const;
    int ColumnCount() const;
    // The sort column, counted from 0 as the list's sort key is (0 Name .. 13 Attributes, 14 the
    // sort-key column), and the direction: 0 ascending, 1 descending.
    int SortKey() const;
    void setSortKey(int column);
    int SortOrder() const;
    void setSortOrder(int order);
    bool Sorted() const;
    void setSorted(bool sorted);

    // Row `index` (1..Count): its text, its key, the cell of column `column` (1..ColumnCount).
    Q_INVOKABLE QString Text(int index) const;
    Q_INVOKABLE QString Key(int index) const;
    Q_INVOKABLE QString CellText(int index, int column) const;
    Q_INVOKABLE bool Selected(int index) const;
    // Column header `index` (1..ColumnCount); nullptr outside.
    Q_INVOKABLE QObject* ColumnHeaders(int index);

  private:
    const ReportTable& Table() const;
    ReportTable& Table();
    std::size_t Row(int index) const;

    ReportViewWidget& m_owner;
    std::vector<ColumnHeaderObject*> m_headers;
};

}  // namespace quillet
