#include "pickers/TreeFolderFollower.h"

#include <QFileInfo>
#include <QFileSystemModel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeView>
#include <utility>

#include "platform/AppFolders.h"

namespace velmora {

TreeFolderFollower::TreeFolderFollower(QTreeView* Tree, QFileSystemModel* Model)
    : QObject(Tree), tree_(Tree), model_(Model) {
  connect(model_, &QFileSystemModel::directoryLoaded, this, &TreeFolderFollower::FolderRead);
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] { rowsCame_ = true; });
  connect(model_, &QAbstractItemModel::layoutChanged, this, [this] {
    rowsCame_ = false;
    if (following_ || std::exchange(sortToCome_, false))
      tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
  // Scrolled by the user, by the scroll bar, the wheel or its keys.
  connect(tree_->verticalScrollBar(), &QAbstractSlider::actionTriggered, this, [this] {
    ++scrolled_;
    following_ = sortToCome_ = false;
  });
}

void TreeFolderFollower::Follow(const QString& Folder) {
  folder_ = WithoutSlash(Folder);
  const QModelIndex row = model_->index(folder_);
  following_ = !row.isValid() || !FoldersAboveRead();
  sortToCome_ = false;
  if (row.isValid() && tree_->currentIndex() != row) {
    MakeCurrent();
    tree_->scrollTo(row);
  }
}

void TreeFolderFollower::FolderRead(const QString& Path) {
  read_.insert(WithoutSlash(Path));
  if (!following_ || !WithSlash(folder_).startsWith(WithSlash(Path))) return;
  const QModelIndex row = model_->index(folder_);
  if (!row.isValid()) return;
  following_ = !FoldersAboveRead();
  // The model sorts the rows that came a moment later, which moves them once more.
  if (!following_) sortToCome_ = rowsCame_;
  if (tree_->currentIndex() != row) MakeCurrent();
  // After the tree has laid out the rows just read.
  QTimer::singleShot(0, tree_, [this, scrolled = scrolled_] {
    if (scrolled == scrolled_) tree_->scrollTo(tree_->currentIndex(), QAbstractItemView::PositionAtCenter);
  });
}

bool TreeFolderFollower::FoldersAboveRead() const {
  for (QString up = folder_; up != u"/" && !up.isEmpty();) {
    up = WithoutSlash(QFileInfo(up).path());
    if (!read_.contains(up)) return false;
  }
  return true;
}

void TreeFolderFollower::MakeCurrent() {
  // The picker already shows the folder: the tree only catches up with it.
  const QSignalBlocker block(tree_->selectionModel());
  tree_->setCurrentIndex(model_->index(folder_));
  tree_->viewport()->update();
}

}  // namespace velmora
