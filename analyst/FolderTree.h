#pragma once
// The main window's folder tree (`tvTreeView`): the folders of the file system, one to be scanned
// selected. Tree View shows one tree from "/" with the home folder opened and selected; Drive View
// shows the mounted volumes (kernel interfaces left out) as top-level items. Folders are listed
// when opened; hidden folders are listed too, since they often hold what fills a disk.

#include <QtCore/QString>
#include <QtWidgets/QTreeView>

class QFileSystemModel;
class QStandardItem;
class QStandardItemModel;

namespace analyst {

class FolderTree : public QTreeView {
    Q_OBJECT
  public:
    enum class Mode { Tree, Drives };

    explicit FolderTree(QWidget* parent = nullptr);

    Mode RootMode() const noexcept { return m_mode; }
    // Roots the tree at "/" (Tree View) or at the volumes (Drive View); the selected folder stays
    // selected when the new tree holds it.
    void SetRootMode(Mode mode);

    // The full path of the selected folder ("" when none is selected).
    QString SelectedPath() const;
    // Opens the tree down to `path` and selects it; false when the tree does not hold it.
    bool SelectPath(const QString& path);

    // Each new model brings its selection model; the tree follows it to tell of the selection.
    void setSelectionModel(QItemSelectionModel* selectionModel) override;

  signals:
    // The selected folder changed (by the user, SelectPath or a new root).
    void selectedFolderChanged(const QString& path);

  public:
  private:
    void FillChildren(QStandardItem* item);
    QStandardItem* NewFolderItem(const QString& name, const QString& path);

    Mode m_mode = Mode::Tree;
    QFileSystemModel* m_files = nullptr;
    QStandardItemModel* m_drives = nullptr;
};

}  // namespace analyst
