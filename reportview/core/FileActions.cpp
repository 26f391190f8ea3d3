// The file actions' Delete on the report table: refuse the protected rows, hand the other paths to
// the host's trash in one request, and take out of the table only the rows whose files are gone.
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportRowPath.h"
#include "reportview/core/ReportView.h"

namespace quillet {

namespace {

// Message boxes of the control library's own carry its title.
constexpr const char* kLibraryTitle = "Quillet";

// The attribute words that make a row protected, as they begin in an "Attributes" cell.
bool IsProtected(std::string_view attributes) {
    for (const char* word : {"Hid", "Sys", "Ali", "Vol"}) {
        if (attributes.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string> ReportView::DeleteSelectedFiles(
    const std::function<void(const std::vector<std::string>&)>& deleteFiles) {
    if (m_bScanning) {
        return {};
    }
    std::vector<std::string> paths;
    for (std::size_t row : m_lvFiles.SelectedRows()) {
        std::string path = RowFullPath(m_lvFiles, row);
        if (path.empty()) {
            continue;  // no file of its own (an empty name): nothing to act on
        }
        const std::string name(m_lvFiles.Text(row));
        if (m_lvFiles.ColumnCount() > kAttributesColumn &&
            IsProtected(m_lvFiles.Cell(row, kAttributesColumn))) {
            platform::MessageBox(
                name + " is a system file and cannot be deleted through Dunmere Pro.",
                platform::mb::kOkOnly | platform::mb::kInformation, kLibraryTitle);
            continue;
        }
        paths.push_back(std::move(path));
    }
    if (deleteFiles) {
        deleteFiles(paths);
    }
    // Only rows whose files are gone now leave the table: a refused row, a file the user kept or
    // one the trash could not take stays. Rows of a loaded report have no key and always stay.
    std::vector<std::size_t> gone;
    for (std::size_t row : m_lvFiles.SelectedRows()) {
        if (m_lvFiles.Key(row).empty()) {
            continue;
        }
        const std::string path = RowFullPath(m_lvFiles, row);
        if (!path.empty() && !platform::PathExists(path)) {
            gone.push_back(row);
        }
    }
    m_lvFiles.RemoveRows(std::move(gone));
    return paths;
}

}  // namespace quillet
