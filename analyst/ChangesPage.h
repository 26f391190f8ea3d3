#pragma once
// The "Changes" page beside the report and the chart while a comparison is on: the largest
// changes anywhere below the folder the report shows, largest first, each a click away from its
// folder (the page asks for that folder to be shown: folderChosen).
//
// Changes of folders that are only the sum of what changed below them (a folder grown or shrunk)
// are left out, so the list names the files, and the folders new, removed, moved or replaced as a
// whole, that make up the change.

#include <QtWidgets/QWidget>

#include <string>
#include <string_view>
#include <vector>

#include "reportview/core/SnapshotCompare.h"

class QLabel;
class QTreeWidget;
class QTreeWidgetItem;

namespace analyst {

// The `count` largest changes (by the size of the change, moves by the size moved) of `changes`
// that lie below the relative folder `below` ("" for all), largest first.
std::vector<quillet::PathChange> LargestChanges(const std::vector<quillet::PathChange>& changes,
                                                std::string_view below, std::size_t count);

// The folder (relative) a change is seen in: where the item lies now, or lay when it is gone.
std::string FolderOfChange(const quillet::PathChange& change);

class ChangesPage final : public QWidget {
    Q_OBJECT
  public:
    static constexpr std::size_t kLargest = 100;

    explicit ChangesPage(QWidget* parent = nullptr);

    // Shows `changes` (LargestChanges' result) with `caption` above them; sizes in KB or, with
    // `readable`, in binary units.
    void Show(const QString& caption, std::vector<quillet::PathChange> changes, bool readable);
    void Clear();

    QTreeWidget* List() const noexcept { return m_list; }
    QLabel* Caption() const noexcept { return m_caption; }
    const std::vector<quillet::PathChange>& Shown() const noexcept { return m_changes; }

  signals:
    // The folder (relative to the compared folder) of the change clicked.
    void folderChosen(const QString& folder);

  private:
    void OnItemActivated(QTreeWidgetItem* item);

    QLabel* m_caption = nullptr;
    QTreeWidget* m_list = nullptr;
    std::vector<quillet::PathChange> m_changes;
};

}  // namespace analyst
