#pragma once
// Keeps the rows of a folder tree where they stand on the screen while its model changes.
//
// A watched folder changes at any moment (a temp folder does all the time): folders come
// and go, and the model sorts them in. The tree then moved every row below the change, so
// a click aimed at one folder landed on the next. Now the row under the pointer (with the
// pointer elsewhere, the top row shown) keeps its place: rows that come or go above it
// scroll the tree by their height; those below it change nothing that is seen.
#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemModel;
class QTreeView;

namespace velmora {

class TreeRowAnchor : public QObject {
 public:
  // Gives Tree its Model and keeps its rows in place from now on; Tree scrolls by pixels.
  // The row is taken before the tree hears of a change (it forgets its rows when some go)
  // and put back after the tree has taken the change in.
  static void SetModel(QTreeView* Tree, QAbstractItemModel* Model);

 private:
  explicit TreeRowAnchor(QTreeView* Tree);
  // Before a change: which row is held, and where.
  void Hold();
  // After it: the held row back where it was.
  void Restore();

  QTreeView* tree_;
  QPersistentModelIndex held_;
  int heldTop_ = 0;
};

}  // namespace velmora
