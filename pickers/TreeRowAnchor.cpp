#include "pickers/TreeRowAnchor.h"

#include <QCursor>
#include <QScrollBar>
#include <QTreeView>

namespace velmora {

TreeRowAnchor::TreeRowAnchor(QTreeView* Tree) : QObject(Tree), tree_(Tree) {}

void TreeRowAnchor::SetModel(QTreeView* Tree, QAbstractItemModel* Model) {
  auto* anchor = new TreeRowAnchor(Tree);
  // Rows of a folder tree are all of one height, but a folder comes in as one row: the
  // tree must scroll by exactly that row's pixels.
  Tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Connected before the tree's own handlers: the row is taken while the tree still knows
  // its rows.
  connect(Model, &QAbstractItemModel::rowsAboutToBeInserted, anchor, [anchor] { anchor->Hold(); });
  connect(Model, &QAbstractItemModel::rowsAboutToBeRemoved, anchor, [anchor] {
    anchor->removing_ = true;
    anchor->Hold();
  });
  connect(Model, &QAbstractItemModel::layoutAboutToBeChanged, anchor, [anchor] { anchor->Hold(); });
  Tree->setModel(Model);
  // Connected after them: the tree has taken the change in when the row is put back.
  connect(Model, &QAbstractItemModel::rowsInserted, anchor, [anchor] { anchor->Restore(); });
  connect(Model, &QAbstractItemModel::rowsRemoved, anchor, [anchor] {
    anchor->removing_ = false;
    anchor->Restore();
  });
  connect(Model, &QAbstractItemModel::layoutChanged, anchor, [anchor] { anchor->Restore(); });
}

bool TreeRowAnchor::Removing(const QTreeView* Tree) {
  const auto* anchor = Tree->findChild<TreeRowAnchor*>(QString(), Qt::FindDirectChildrenOnly);
  return anchor && anchor->removing_;
}

void TreeRowAnchor::Hold() {
  const QPoint pointer = tree_->viewport()->mapFromGlobal(QCursor::pos());
  const QPoint at = tree_->viewport()->rect().contains(pointer) ? pointer : QPoint(0, 0);
  held_ = tree_->indexAt(at);
  heldTop_ = held_.isValid() ? tree_->visualRect(held_).top() : 0;
}

void TreeRowAnchor::Restore() {
  if (!held_.isValid()) return;
  // The tree lays out a change only when it next paints; laid out now, the row's place
  // and the scroll range are those after the change.
  tree_->doItemsLayout();
  const QRect now = tree_->visualRect(held_);
  held_ = QPersistentModelIndex();
  if (!now.isValid() || now.top() == heldTop_) return;
  QScrollBar* bar = tree_->verticalScrollBar();
  bar->setValue(bar->value() + now.top() - heldTop_);
}

}  // namespace velmora
