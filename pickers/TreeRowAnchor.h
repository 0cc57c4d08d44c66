#pragma once
// Keeps the rows of a folder tree where they stand on the screen while its model changes.
//
// A watched folder changes at any moment (a temp folder does all the time): folders come
// and go, and the model sorts them in. The tree then moved every row below the change, so
// a click aimed at one folder landed on the next. Now the row under the pointer (with the
// pointer elsewhere, the top row shown) keeps its place: rows that come or go above it
// scroll the tree by their height; those below it change nothing that is seen.
//
// A tree makes a neighbour current when the model removes the current row. The model of a
// folder tree reads folders on a thread of its own and may hand over a listing read just
// before a folder was made: the folder's row goes for a moment, though the folder is
// there. Such a current row is the model's doing, not the user's choice, and Removing()
// lets the owner tell the two apart.
#include <QObject>
#include <QPersistentModelIndex>

class QAbstractItemModel;
class QTreeView;

namespace velmora {

class TreeRowAnchor : public QObject {
  Q_OBJECT
 public:
  // Gives Tree its Model and keeps its rows in place from now on; Tree scrolls by pixels.
  // The row is taken before the tree hears of a change (it forgets its rows when some go)
  // and put back after the tree has taken the change in.
  static void SetModel(QTreeView* Tree, QAbstractItemModel* Model);
  // Whether Tree's model is removing rows now (from announcing the removal until it is
  // done): a current row the tree moves meanwhile was not chosen.
  static bool Removing(const QTreeView* Tree);

 private:
  explicit TreeRowAnchor(QTreeView* Tree);
  // Before a change: which row is held, and where.
  void Hold();
  // After it: the held row back where it was.
  void Restore();

  QTreeView* tree_;
  QPersistentModelIndex held_;
  int heldTop_ = 0;
  bool removing_ = false;
};

}  // namespace velmora
