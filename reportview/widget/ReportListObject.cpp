/*
 * Answers a host's requests from the table in the control's core at the moment of the call; no row
 * data is cached here. Row() turns a host's 1-based row into a table position and throws when
 * there is no such row, so the row readers go through it first. Column header objects are made on
 * first request and then kept, and they too read the table afresh each time.
 */
#include "reportview/widget/ReportListObject.h"

#include <QTableView>

#include "platform/Error.h"
#include "reportview/widget/ReportViewWidget.h"

namespace quillet {

namespace {

[[noreturn]] void IndexOutOfBounds(const char* source) {
    throw platform::RuntimeError(platform::errnum::kInvalidArgument, source);
}

}  // namespace

ColumnHeaderObject::ColumnHeaderObject(ReportViewWidget& owner, int index, QObject* parent)
    : QObject(parent), m_owner(owner), m_index(index) {}

QString ColumnHeaderObject::Key() const {
    return QString::fromStdString(
        m_owner.Core().ReportList().Column(static_cast<std::size_t>(m_index - 1)).key);
}

QString ColumnHeaderObject::Text() const {
    return QString::fromStdString(
        m_owner.Core().ReportList().Column(static_cast<std::size_t>(m_index - 1)).title);
}

// A column still at kDefaultWidth has no width of its own to report, so the view's pixel width is
// converted to twips instead.
int ColumnHeaderObject::Width() const {
    const int width =
        m_owner.Core().ReportList().Column(static_cast<std::size_t>(m_index - 1)).width;
    if (width != kDefaultWidth) {
        return width;
    }
    return m_owner.PixelsToTwips(m_owner.lvFiles()->columnWidth(m_index - 1));
}

void ColumnHeaderObject::setWidth(int twips) {
    // Negative widths are stored as 0, so -50 hides the column just as 0 does.
    m_owner.Core().ReportList().SetColumnWidth(static_cast<std::size_t>(m_index - 1),
                                               twips < 0 ? 0 : twips);
}

int ColumnHeaderObject::Alignment() const {
    return static_cast<int>(
        m_owner.Core().ReportList().Column(static_cast<std::size_t>(m_index - 1)).alignment);
}

ReportListObject::ReportListObject(ReportViewWidget& owner) : QObject(&owner), m_owner(owner) {
    setObjectName(QStringLiteral("lvFiles"));
}

const ReportTable& ReportListObject::Table() const {
    return m_owner.Core().ReportList();
}

ReportTable& ReportListObject::Table() {
    return m_owner.Core().ReportList();
}

std::size_t ReportListObject::Row(int index) const {
    // With 3 rows, 1..3 become 0..2, while 0 and 4 throw. The test for below 1 is needed: 0 would
    // pass the second test and wrap to a huge position.
    if (index < 1 || static_cast<std::size_t>(index) > Table().RowCount()) {
        IndexOutOfBounds("ListItems");
    }
    return static_cast<std::size_t>(index - 1);
}

int ReportListObject::Count() const {
    return static_cast<int>(Table().RowCount());
}

int ReportListObject::ColumnCount() const {
    return static_cast<int>(Table().ColumnCount());
}

int ReportListObject::SortKey() const {
    return Table().SortKey();
}

void ReportListObject::setSortKey(int column) {
    Table().SortKey(column);
}

int ReportListObject::SortOrder() const {
    return static_cast<int>(Table().Order());
}

void ReportListObject::setSortOrder(int order) {
    // Any value other than 0 sorts descending, not just 1.
    Table().Order(order == 0 ? quillet::SortOrder::Ascending : quillet::SortOrder::Descending);
}

bool ReportListObject::Sorted() const {
    return Table().Sorted();
}

void ReportListObject::setSorted(bool sorted) {
    Table().Sorted(sorted);
}

QString ReportListObject::Text(int index) const {
    const std::string_view text = Table().Text(Row(index));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString ReportListObject::Key(int index) const {
    const std::string_view key = Table().Key(Row(index));
    return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
}

QString ReportListObject::CellText(int index, int column) const {
    // The row is checked before the column, so when both are out of range the error names
    // ListItems.
    const std::size_t row = Row(index);
    if (column < 1 || static_cast<std::size_t>(column) > Table().ColumnCount()) {
        IndexOutOfBounds("SubItems");
    }
    const std::string_view text = Table().Cell(row, static_cast<std::size_t>(column - 1));
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

bool ReportListObject::Selected(int index) const {
    return Table().Selected(Row(index));
}

QObject* ReportListObject::ColumnHeaders(int index) {
    if (index < 1 || index > ColumnCount()) {
        return nullptr;
    }
    // Slots are filled on demand: asking for header 5 first makes five slots, the first four still
    // null.
    if (m_headers.size() < static_cast<std::size_t>(index)) {
        m_headers.resize(static_cast<std::size_t>(index), nullptr);
    }
    // A reference to the slot, so the new object is stored in it and later calls return the same
    // one. This object is its Qt parent and deletes it.
    ColumnHeaderObject*& header = m_headers[static_cast<std::size_t>(index - 1)];
    if (!header) {
        header = new ColumnHeaderObject(m_owner, index, this);
    }
    return header;
}

}  // namespace quillet
