/*
 * Shows folders through one of two models: a QFileSystemModel that lists folders in the
 * background, or an item model that starts with the volumes and is filled folder by folder.
 * SetRootMode swaps the model and carries the selection across as a path, because an index means
 * nothing in the other model. SelectPath finds that path again, opens its parents and makes it
 * current, and the current selection model's change signal is passed on as selectedFolderChanged.
 * In the item model, expanding an item and walking down to a path both rely on FillChildren, which
 * lists a folder once.
 */
#include "analyst/FolderTree.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QItemSelectionModel>
#include <QtGui/QFileSystemModel>
#include <QtGui/QStandardItemModel>
#include <QtWidgets/QFileIconProvider>
#include <QtWidgets/QHeaderView>

#include <algorithm>

#include "platform/Volume.h"

namespace analyst {

namespace {

// Each folder item of the drive model carries its path and whether its real children are in; a
// placeholder row carries neither.
constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kFilledRole = Qt::UserRole + 2;
// Both models list with this filter, so they agree on hidden folders. Links are left out, so a
// link to a parent cannot lead the tree in a circle.
constexpr auto kFolderFilter = QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks;

// A folder that cannot be read lists as empty, so it counts as having no subfolders.
bool HasSubFolders(const QString& path) {
    return !QDir(path).entryList(kFolderFilter, QDir::NoSort).isEmpty();
}

// True when `path` is `folder` or lies below it.
bool IsAtOrBelow(const QString& path, const QString& folder) {
    // The general test below would look for "//" here, which no cleaned path starts with.
    if (folder == QStringLiteral("/")) {
        return path.startsWith(QLatin1Char('/'));
    }
    // The added separator keeps "/home/ab" from counting as below "/home/a".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

}  // namespace

FolderTree::FolderTree(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("tvTreeView"));
    setHeaderHidden(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);

    m_files = new QFileSystemModel(this);
    m_files->setFilter(kFolderFilter);
    m_files->setReadOnly(true);
#ifdef _WIN32
    // Above the drives: the computer, whose children are the drive letters.
    m_files->setRootPath(QString());
#else
    m_files->setRootPath(QStringLiteral("/"));
#endif

    // The model lists folders in the background: once the folders on the way to the selected one
    // are in, the selection is brought into view.
    connect(m_files, &QFileSystemModel::directoryLoaded, this, [this] {
        // Folders can finish loading while Drive View is on, when the current index belongs to the
        // other model.
        if (model() == m_files && currentIndex().isValid()) {
            scrollTo(currentIndex(), QAbstractItemView::PositionAtCenter);
        }
    });

    m_drives = new QStandardItemModel(this);
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        if (model() == m_drives) {
            FillChildren(m_drives->itemFromIndex(index));
        }
    });
    SetRootMode(Mode::Tree);
}

void FolderTree::SetRootMode(Mode mode) {
    // Read before anything else: clearing m_drives or setting another model loses the current
    // index.
    const QString selected = SelectedPath();
    m_mode = mode;
    if (mode == Mode::Tree) {
        setModel(m_files);
        for (int column = 1; column < m_files->columnCount(); ++column) {
            hideColumn(column);
        }
        setRootIsDecorated(true);
    } else {
        // The volumes are read anew on each switch, which also drops every folder filled so far.
        m_drives->clear();
        std::vector<QString> points;
#ifdef _WIN32
        // The drive letters (C:\, D:\ ...), each a top-level item.
        for (const QFileInfo& drive : QDir::drives()) {
            points.push_back(QDir::toNativeSeparators(drive.absoluteFilePath()));
        }
#else
        std::vector<platform::MountEntry> mounts = platform::VolumeTable().Mounts();
        for (const platform::MountEntry& mount : mounts) {
            if (platform::IsPseudoFileSystem(mount.fsType)) {
                continue;
            }
            const QString point = QString::fromStdString(mount.mountPoint);
            // A mount point listed twice gets one item, and a mount on a single file gets none.
            if (std::find(points.begin(), points.end(), point) == points.end() &&
                QFileInfo(point).isDir()) {
                points.push_back(point);
            }
        }
#endif
        std::sort(points.begin(), points.end());
        for (const QString& point : points) {
            m_drives->appendRow(NewFolderItem(point, point));
        }
        setModel(m_drives);
        setRootIsDecorated(true);
    }
    header()->setStretchLastSection(true);
    if (!selected.isEmpty()) {
        SelectPath(selected);
    }
}

QString FolderTree::SelectedPath() const {
    const QModelIndex index = currentIndex();
    if (!index.isValid()) {
        return {};
    }
    if (model() == m_files) {
        // The model's paths use "/"; the report's paths, and what they are compared with, the
        // system's separator ("\" on Windows).
        return QDir::toNativeSeparators(m_files->filePath(index));
    }
    return index.data(kPathRole).toString();
}

bool FolderTree::SelectPath(const QString& path) {
    // Items are matched by plain text, so "/home/a/../b/" has to become "/home/b" first.
    const QString wanted = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QModelIndex found;
    if (m_mode == Mode::Tree) {
        found = m_files->index(wanted);
    } else {
        // The volume that holds the folder most closely, then down folder by folder.
        QStandardItem* item = nullptr;
        // The longest matching mount point wins: for "/home/a/b" with volumes "/" (1) and "/home"
        // (5), the walk starts at "/home". If none matches, item stays null.
        int best = -1;
        for (int row = 0; row < m_drives->rowCount(); ++row) {
            QStandardItem* volume = m_drives->item(row);
            const QString point = volume->data(kPathRole).toString();
            if (IsAtOrBelow(wanted, point) && point.size() > best) {
                best = static_cast<int>(point.size());
                item = volume;
            }
        }
        // Each round fills the item, then steps to the child at or above the wanted path. When no
        // child fits, item becomes null and the search ends with false.
        while (item && item->data(kPathRole).toString() != wanted) {
            FillChildren(item);
            QStandardItem* next = nullptr;
            for (int row = 0; row < item->rowCount(); ++row) {
                QStandardItem* child = item->child(row);
                const QString childPath = child->data(kPathRole).toString();
                if (!childPath.isEmpty() && IsAtOrBelow(wanted, childPath)) {
                    next = child;
                    break;
                }
            }
            item = next;
        }
        if (item) {
            found = item->index();
        }
    }
    if (!found.isValid()) {
        return false;
    }
    // In Drive View expanding calls FillChildren again, but the walk has already marked these
    // items as filled. Their rows are not rebuilt, so `found` stays valid.
    for (QModelIndex up = found.parent(); up.isValid(); up = up.parent()) {
        expand(up);
    }
    setCurrentIndex(found);
    scrollTo(found, QAbstractItemView::PositionAtCenter);
    return true;
}

// The item has no owner until the caller appends it to a model or parent. Making one reads the
// folder from disk to decide on the placeholder, so filling a folder costs one more listing per
// child.
QStandardItem* FolderTree::NewFolderItem(const QString& name, const QString& path) {
    static const QFileIconProvider icons;
    auto* item = new QStandardItem(icons.icon(QFileIconProvider::Folder), name);
    item->setData(path, kPathRole);
    item->setData(false, kFilledRole);
    item->setEditable(false);
    if (HasSubFolders(path)) {
        item->appendRow(new QStandardItem());  // a placeholder until the folder is opened
    }
    return item;
}

// Later calls return at once, so changes on disk show up only after SetRootMode has rebuilt the
// items.
void FolderTree::FillChildren(QStandardItem* item) {
    if (!item || item->data(kFilledRole).toBool()) {
        return;
    }
    item->setData(true, kFilledRole);
    item->removeRows(0, item->rowCount());
    const QString path = item->data(kPathRole).toString();
    const QStringList names =
        QDir(path).entryList(kFolderFilter, QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    for (const QString& name : names) {
        // Below "/" this gives "/usr", not "//usr", which SelectPath could not match.
        const QString childPath =
            path.endsWith(QLatin1Char('/')) ? path + name : path + QLatin1Char('/') + name;
        item->appendRow(NewFolderItem(name, childPath));
    }
}

// setModel installs a fresh selection model through this override, so the connection has to be
// made here each time. The path is asked of the tree when the signal comes, so it is "" when no
// folder is current.
void FolderTree::setSelectionModel(QItemSelectionModel* selectionModel) {
    QTreeView::setSelectionModel(selectionModel);
    if (selectionModel) {
        connect(selectionModel, &QItemSelectionModel::currentChanged, this,
                [this] { emit selectedFolderChanged(SelectedPath()); });
    }
}

}  // namespace analyst
