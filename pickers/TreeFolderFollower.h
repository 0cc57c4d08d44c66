#pragma once
// Keeps a folder tree brought to the folder a picker shows while the tree is read in.
//
// A folder tree learns its rows folder by folder, on the model's own thread: a picker that
// opens on a folder deep down shows its row at once, and the rows of the folders above it
// come in afterwards. Those above the tree's top row are held in place (TreeRowAnchor), so
// they push the shown folder's row down, out of sight. The follower brings the tree back
// to the row as each folder above it is read and sorted, until all of them are, or until
// the user scrolls the tree: from then on it stays where they put it, whatever folders
// change on the disk.
#include <QObject>
#include <QSet>
#include <QString>

class QFileSystemModel;
class QTreeView;

namespace velmora {

class TreeFolderFollower : public QObject {
 public:
  // Made after the tree has its model and its TreeRowAnchor, so that the follower scrolls
  // after the anchor has put its row back.
  TreeFolderFollower(QTreeView* Tree, QFileSystemModel* Model);
  // The picker now shows Folder: the tree's current row goes to it (without the tree
  // telling its current-row listeners) once it is there, and the tree follows it.
  void Follow(const QString& Folder);

 private:
  void FolderRead(const QString& Path);
  bool FoldersAboveRead() const;
  void MakeCurrent();

  QTreeView* tree_;
  QFileSystemModel* model_;
  QString folder_;
  // The tree's folders read so far, without a trailing "/".
  QSet<QString> read_;
  bool following_ = false;
  // Rows came into the tree since the model last sorted; the sort after the last folder
  // above the shown one was read is still to come.
  bool rowsCame_ = false;
  bool sortToCome_ = false;
  // Counts the user's scrolls of the tree: a scroll to the folder asked for before one is
  // not made.
  quint64 scrolled_ = 0;
};

}  // namespace velmora
