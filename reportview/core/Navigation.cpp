// Moving through the report: down into a folder row and up to the parent of the folder the report
// shows. Neither keeps a history: each step works out the new folder path from the current path or
// from the rows, and scans it with ExecuteScan as the search settings stand.
//
// Paths follow the platform's rules: "/" joins and splits them, and the root "/" is the one folder
// path that keeps its separator.
#include <optional>
#include <string>

#include "platform/FileSystem.h"
#include "platform/Host.h"
#include "reportview/core/ReportColumns.h"
#include "reportview/core/ReportRowPath.h"
#include "reportview/core/ReportView.h"

namespace quillet {

namespace {

// Message boxes without a caption of their own carry the product's name.
constexpr const char* kDefaultCaption = "Dunmere Analyst";

// The parent of `folder` with its trailing separator: "/a/b" gives "/a/", "/a" gives "/" (on
// Windows "C:\a" gives "C:\"). A drive root (and anything without a separator) has no parent: "".
std::string ParentWithSeparator(const std::string& folder) {
    if (folder.empty()) {
        return {};
    }
    const std::string_view withoutLast(folder.data(), folder.size() - 1);
    for (std::size_t i = withoutLast.size(); i > 0; --i) {
        if (platform::IsPathSeparator(withoutLast[i - 1])) {
            return std::string(withoutLast.substr(0, i));
        }
    }
    return {};
}

}  // namespace

void ReportView::DrillDown(const std::string& Item) {
    // A request from the host's event processing during a scan would start a second scan inside
    // the first one.
    if (m_bScanning) {
        return;
    }
    if (m_bRescanRequired) {
        platform::MessageBox(
            "Drill down data is not available. Please select the desired folder and rescan.",
            platform::mb::kOkOnly | platform::mb::kExclamation, kDefaultCaption);
        return;
    }

    // Each row of that name is selected in turn: the last one is entered; any file row of that
    // name refuses (and stays selected).
    std::optional<std::size_t> selected;
    for (std::size_t row = 0; row < m_lvFiles.RowCount(); ++row) {
        if (m_lvFiles.Text(row) != Item) {
            continue;
        }
        selected = row;
        m_lvFiles.SelectItem(row);
        if (!IsFolderRow(m_lvFiles, row)) {
            m_bStatusVisible = false;
            return;
        }
    }
    if (!selected) {
        return;  // no row of that name: nothing to enter, nothing changes
    }

    m_bStatusVisible = true;
    const std::string name(m_lvFiles.Text(*selected));
    if (!m_szCurrentPath.empty() && platform::IsPathSeparator(m_szCurrentPath.back())) {
        m_szCurrentPath += name;
    } else {
        m_szCurrentPath += platform::PathSeparator() + name;
    }
    if (m_szCurrentPath != m_szRootPath) {
        m_lvFiles.ClearRows();
        const std::string folder = m_szCurrentPath;
        ExecuteScan(folder);
    }
    // Hidden whatever the scan's outcome: a cancelled or failed scan's text is not left showing.
    m_bStatusVisible = false;
}

void ReportView::GoUp() {
    if (m_bScanning || m_lvFiles.RowCount() == 0) {
        return;
    }
    // The first row's parent stands for the folder the report shows; in a filtered report it may
    // lie deep below the scanned folder.
    const std::string shown(m_lvFiles.Cell(0, kParentColumn));
    const std::string parent = ParentWithSeparator(shown);
    if (parent.empty()) {
        return;  // the root of the file system has nothing above it
    }

    m_bStatusVisible = true;
    if (parent == platform::DriveRootOf(parent)) {
        // Going up to the drive root ("/", "C:\") scans the whole drive: ask first.
        const int answer = platform::MessageBox(
            "You are about to scan the entire " + parent + " drive. " +
                "Do you want to continue this operation?",
            platform::mb::kYesNo | platform::mb::kQuestion, "Full drive scan...");
        if (answer == platform::mb::kYes) {
            m_lvFiles.ClearRows();
            m_szCurrentPath = parent;
            ExecuteScan(parent);
        }
    } else {
        m_lvFiles.ClearRows();
        m_szCurrentPath = parent.substr(0, parent.size() - 1);
        const std::string folder = m_szCurrentPath;
        ExecuteScan(folder);
    }
    m_bStatusVisible = false;
}

}  // namespace quillet
