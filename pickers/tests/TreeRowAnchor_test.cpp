#include "pickers/TreeRowAnchor.h"

#include <QCursor>
#include <QStandardItemModel>
#include <QTreeView>
#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

// A tree of 60 folders, scrolled to folder 20 at the top, with the pointer over folder 25
// or away from the tree; then folders come or go. The row under the pointer (else the top
// row) stays at its place on the screen, and so do the rows around it that did not change.
TEST(TreeRowAnchor, RowsStayWhereTheyAreWhileFoldersComeAndGo) {
  enum class Change { InsertAbove, InsertBelow, RemoveAbove, RemoveBelow, SortAboveIn };
  struct Case {
    const char* name;
    Change change;
    bool pointerOver;
  } cases[] = {
      {"a folder comes above the pointer", Change::InsertAbove, true},
      {"a folder comes below it", Change::InsertBelow, true},
      {"a folder above it goes", Change::RemoveAbove, true},
      {"a folder below it goes", Change::RemoveBelow, true},
      {"the folders are sorted anew, one moving above it", Change::SortAboveIn, true},
      {"pointer away: the top row stays", Change::RemoveAbove, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QStandardItemModel model;
    for (int i = 0; i < 60; ++i) model.appendRow(new QStandardItem(QString("folder %1").arg(i, 2, 10, QChar('0'))));
    QTreeView tree;
    tree.setHeaderHidden(true);
    TreeRowAnchor::SetModel(&tree, &model);
    tree.resize(200, 300);
    tree.show();
    test::PumpUntil([] { return false; }, 20);
    const int rowHeight = tree.visualRect(model.index(1, 0)).top() - tree.visualRect(model.index(0, 0)).top();
    ASSERT_GT(rowHeight, 0);
    tree.scrollTo(model.index(20, 0), QAbstractItemView::PositionAtTop);
    const QPersistentModelIndex watched = model.index(c.pointerOver ? 25 : 20, 0);
    const QPersistentModelIndex neighbour = model.index(c.pointerOver ? 24 : 21, 0);
    const int watchedTop = tree.visualRect(watched).top(), neighbourTop = tree.visualRect(neighbour).top();
    QCursor::setPos(c.pointerOver ? tree.viewport()->mapToGlobal(tree.visualRect(watched).center())
                                  : tree.mapToGlobal(QPoint(-50, -50)));
    switch (c.change) {
      case Change::InsertAbove: model.insertRow(22, new QStandardItem("new")); break;
      case Change::InsertBelow: model.insertRow(27, new QStandardItem("new")); break;
      case Change::RemoveAbove: model.removeRow(c.pointerOver ? 22 : 10); break;
      case Change::RemoveBelow: model.removeRow(27); break;
      case Change::SortAboveIn:
        model.item(50)->setText("folder 21a");
        model.sort(0);
        break;
    }
    test::PumpUntil([] { return false; }, 20);
    EXPECT_EQ(tree.visualRect(watched).top(), watchedTop) << "the row under the pointer stays";
    EXPECT_EQ(tree.indexAt(tree.visualRect(watched).center()), QModelIndex(watched)) << "a click lands on it";
    EXPECT_EQ(tree.visualRect(neighbour).top(), neighbourTop) << "its neighbour too";
  }
}

}  // namespace
}  // namespace velmora
