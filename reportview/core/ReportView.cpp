// The control's settings, tables and panels: creation defaults, the 16-bit setting checks, Clear,
// Reset, BuildView and the column click on the report table.
#include "reportview/core/ReportView.h"
#include "reportview/core/ScanHistory.h"
#include "reportview/core/SnapshotTaker.h"

#include <limits>

#include "reportview/core/ColumnSort.h"

namespace quillet {

namespace {

// The range is checked while the value is still 64 bits wide, because the narrowing cast would
// wrap silently: 40000 would become -25536. Both limits, -32768 and 32767, pass; anything beyond
// raises the overflow error with the property's name.
std::int16_t CheckedInt16(std::int64_t value, const char* property) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
        throw platform::RuntimeError(platform::errnum::kOverflow, property);
    }
    return static_cast<std::int16_t>(value);
}

}  // namespace

ReportView::ReportView()
    : m_fileSystemFactory(platform::CreateFileSystem),
      m_typeProvider(platform::CreatePlainTypeProvider()) {}

// Defined here because the header only forward-declares types held by unique_ptr, such as
// SnapshotTaker, and destroying them needs the complete type.
ReportView::~ReportView() = default;

// Only the 16-bit range is checked, so 99 is stored although SearchTypes has no such value.
void ReportView::FileSearchType(std::int64_t value) {
    m_nFileSearchType = CheckedInt16(value, "FileSearchType");
}

void ReportView::FileDateType(std::int64_t value) {
    m_nFileDateType = CheckedInt16(value, "FileDateType");
}

void ReportView::FileDateParam(std::int64_t value) {
    m_nFileDateParam = CheckedInt16(value, "FileDateParam");
}

void ReportView::FileDateValue(std::int64_t value) {
    m_nFileDateValue = CheckedInt16(value, "FileDateValue");
}

void ReportView::SetFileSystemFactory(FileSystemFactory factory) {
    // An empty factory restores the platform's own, so the member stays callable.
    m_fileSystemFactory =
        factory ? std::move(factory) : FileSystemFactory(platform::CreateFileSystem);
}

void ReportView::SetTypeProvider(std::shared_ptr<platform::TypeProvider> provider) {
    m_typeProvider = provider ? std::move(provider) : platform::CreatePlainTypeProvider();
    // The cached type texts and icon positions came from the previous provider; kept, they would
    // mix with the new one's answers.
    m_fileTypes.clear();
    m_folderIcon.reset();
}

void ReportView::Clear() {
    m_lvFiles.ClearRows();
    m_lvReport.ClearRows();
    m_lvFolderReport.ClearRows();
    // m_dtOrigin keeps its old time, so it has meaning only while the origin is not None.
    m_eOrigin = ReportOrigin::None;
}

void ReportView::Reset() {
    m_szStatus.clear();
    m_bStatusVisible = true;
}

void ReportView::SortByColumn(ReportTable& table, int column) {
    quillet::SortByColumn(table, column);  // the column sort itself, not this member
}

void ReportView::BuildView() {
    struct ColumnSpec {
        const char* key;
        const char* title;
        int width;
        Alignment alignment;
    };
    // Order matters: a row's place here is its 0-based position in the table, while header clicks
    // count from 1. Columns of width 0 are hidden but still hold cells, such as the "Parent" that
    // Delete builds its paths from.
    static constexpr ColumnSpec kReportColumns[] = {
        {"Col1", "Name", kDefaultWidth, Alignment::Left},
        {"Col2", "Alt Name", 0, Alignment::Left},
        {"Col3", "Folders", 0, Alignment::Right},
        {"Col4", "Files", 0, Alignment::Right},
        {"Col5", "Size", 1200, Alignment::Right},
        {"Col6", "Allocated", 1200, Alignment::Right},
        {"Col7", "Lost", 1200, Alignment::Right},
        {"Col8", "% of Folder", kDefaultWidth, Alignment::Right},
        {"Col9", "Type", 1200, Alignment::Left},
        {"Col10", "Parent", 0, Alignment::Left},
        {"Col11", "Created", kDefaultWidth, Alignment::Right},
        {"Col12", "Accessed", kDefaultWidth, Alignment::Right},
        {"Col13", "Modified", kDefaultWidth, Alignment::Right},
        {"Col14", "Attributes", 1200, Alignment::Left},
        {"", "", 0, Alignment::Left},  // the sort-key column
    };
    for (const ColumnSpec& column : kReportColumns) {
        m_lvFiles.AddColumn(column.key, column.title, column.width, column.alignment);
    }
    m_lvFiles.GridLines(true);
    // Counted from 0, so 8 is "Col9".
    m_lvFiles.SortKey(8);  // "Type"
    m_lvFiles.Order(SortOrder::Ascending);
    m_lvFiles.Sorted(true);
    // Must follow the three setters above, which count as choosing an order.
    m_lvFiles.SortChosen(false);  // the defaults: rows stand as found until an order is chosen
    // Both tables keep ReportTable's initial sort settings, with sorting off.
    for (ReportTable* table : {&m_lvReport, &m_lvFolderReport}) {
        table->AddColumn("Col1", "", 900, Alignment::Left);
        table->AddColumn("Col2", "", 1000, Alignment::Right);
    }
}

}  // namespace quillet
