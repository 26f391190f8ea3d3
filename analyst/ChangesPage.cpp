/*
 * Picks the changes with the largest effect out of a comparison and lists them in a tree widget,
 * one flat row per change. LargestChanges filters and ranks, and its result goes to Show, which
 * keeps the vector and builds the rows from it. Each row carries its index into that kept vector,
 * so a click leads from the item back to the change, and FolderOfChange turns it into the folder
 * that is signalled. The rows and the vector therefore have to be replaced together, as Show and
 * Clear do.
 */
#include "analyst/ChangesPage.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTreeWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cstdlib>

#include "reportview/widget/ChangeColumn.h"

namespace analyst {

namespace {

using quillet::ChangeKind;
using quillet::PathChange;

// A move is ranked by the bytes moved, whatever its Delta() says. Other changes count by the
// amount of their delta, so a shrink of 5000 ranks level with a growth of 5000.
std::uint64_t Weight(const PathChange& change) {
    if (change.kind == ChangeKind::Moved) {
        return change.newSize;
    }
    const std::int64_t delta = change.Delta();
    return static_cast<std::uint64_t>(delta < 0 ? -delta : delta);
}

// The folder itself is not below itself, and the '/' test keeps siblings with a common prefix
// apart: "a/bc" starts with "a/b", but its character at 3 is 'c', so it is not below "a/b".
bool Below(std::string_view path, std::string_view folder) {
    return folder.empty() ||
           (path.size() > folder.size() && path.substr(0, folder.size()) == folder &&
            path[folder.size()] == '/');
}

QString FromUtf8(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

enum Column { kChange, kKind, kPath, kColumns };

}  // namespace

std::vector<PathChange> LargestChanges(const std::vector<PathChange>& changes,
                                       std::string_view below, std::size_t count) {
    // Pointers into `changes` are sorted, so only the entries finally kept are copied.
    std::vector<const PathChange*> chosen;
    for (const PathChange& change : changes) {
        const bool sumOnly =
            change.entryKind == quillet::EntryKind::Folder &&
            (change.kind == ChangeKind::Grown || change.kind == ChangeKind::Shrunk);
        if (sumOnly) {
            continue;
        }
        // A move counts when either end lies below the folder, so one that left it is listed too.
        if (Below(change.path, below) ||
            (!change.fromPath.empty() && Below(change.fromPath, below))) {
            chosen.push_back(&change);
        }
    }
    const auto larger = [](const PathChange* a, const PathChange* b) {
        const std::uint64_t wa = Weight(*a);
        const std::uint64_t wb = Weight(*b);
        // Equal weights fall back to the path, which keeps the order the same from one call to the
        // next.
        return wa != wb ? wa > wb : a->path < b->path;
    };
    // Capped so that the middle iterator below stays in range: 100 asked for with 7 chosen gives
    // 7.
    const std::size_t kept = std::min(count, chosen.size());
    std::partial_sort(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(kept),
                      chosen.end(), larger);
    std::vector<PathChange> largest;
    largest.reserve(kept);
    for (std::size_t i = 0; i < kept; ++i) {
        largest.push_back(*chosen[i]);
    }
    return largest;
}

std::string FolderOfChange(const PathChange& change) {
    // "a/b/c.txt" gives "a/b"; "c.txt" has no slash and gives "", the compared folder itself.
    const std::size_t slash = change.path.rfind('/');
    return slash == std::string::npos ? std::string() : change.path.substr(0, slash);
}

ChangesPage::ChangesPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ChangesPage"));
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lblChanges"));
    m_caption->setWordWrap(true);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("lstChanges"));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setColumnCount(kColumns);
    m_list->setHeaderLabels(
        {QStringLiteral("Change"), QStringLiteral("What"), QStringLiteral("Path")});
    m_list->header()->setStretchLastSection(true);
    m_list->setToolTip(QStringLiteral("Click a change to show its folder in the report"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_caption);
    layout->addWidget(m_list, 1);
    connect(m_list, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnItemActivated(item); });
}

void ChangesPage::Show(const QString& caption, std::vector<PathChange> changes, bool readable) {
    m_caption->setText(caption);
    m_changes = std::move(changes);
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    for (std::size_t i = 0; i < m_changes.size(); ++i) {
        const PathChange& change = m_changes[i];
        auto* item = new QTreeWidgetItem;
        item->setText(kChange, quillet::FormatSizeChange(change.Delta(), readable));
        item->setTextAlignment(kChange, Qt::AlignRight | Qt::AlignVCenter);
        const std::int64_t delta = change.Delta();
        // A change of zero, such as a move may have, keeps the list's normal text colour.
        if (delta != 0) {
            item->setForeground(kChange, delta > 0 ? quillet::ChangeColumn::GrowthColor()
                                                   : quillet::ChangeColumn::ShrinkColor());
        }
        QString kind = FromUtf8(std::string(quillet::ChangeKindText(change.kind)));
        if (change.entryKind == quillet::EntryKind::Folder) {
            kind += QStringLiteral(" folder");
        }
        item->setText(kKind, kind);
        QString path = FromUtf8(change.path);
        if (!change.fromPath.empty()) {
            path += QStringLiteral("  (from %1)").arg(FromUtf8(change.fromPath));
        }
        item->setText(kPath, path);
        item->setToolTip(kPath, path);
        // OnItemActivated reads this index from the same column and role; change both together.
        item->setData(kChange, Qt::UserRole, static_cast<qulonglong>(i));
        items.push_back(item);
    }
    m_list->addTopLevelItems(items);
    m_list->resizeColumnToContents(kChange);
    m_list->resizeColumnToContents(kKind);
}

void ChangesPage::Clear() {
    m_caption->clear();
    m_list->clear();
    m_changes.clear();
}

void ChangesPage::OnItemActivated(QTreeWidgetItem* item) {
    if (!item) {
        return;
    }
    const auto index = static_cast<std::size_t>(item->data(kChange, Qt::UserRole).toULongLong());
    if (index < m_changes.size()) {
        // The folder is a string of its own by the time the signal goes out, so a slot that
        // refills the page does not alter what it was handed.
        emit folderChosen(FromUtf8(FolderOfChange(m_changes[index])));
    }
}

}  // namespace analyst
