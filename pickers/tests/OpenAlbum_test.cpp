#include "pickers/OpenAlbumU.h"

#include <QAbstractItemModel>
#include <QFile>
#include <QItemSelectionModel>
#include <QTreeView>
#include <gtest/gtest.h>

#include "pickers/AlbumBrowseF.h"
#include "pickers/FilepickerF.h"
#include "platform/ScreenInfo.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

const FixedScreenInfo kScreen{QSize(1024, 768), QRect(0, 0, 1024, 740), 16};

// Selects the listed file called name; false when the list does not show it.
bool SelectListed(TFilePicker& picker, const QString& name) {
  QTreeView* list = picker.List();
  const QModelIndex root = list->rootIndex();
  for (int row = 0; row < list->model()->rowCount(root); ++row) {
    const QModelIndex index = list->model()->index(row, 0, root);
    if (index.data().toString() != name) continue;
    list->selectionModel()->select(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return true;
  }
  return false;
}

TEST(OpenAlbumDialog, ThePreviewFollowsTheSelectedAlbumAndIgnoresBackups) {
  test::TempFolder folder;
  test::TempFolder temp;
  const QString album = test::MakeAlbum(folder.Path(), {.Name = "trip.alb", .Count = 3});
  ASSERT_TRUE(QFile::copy(album, folder.File("trip.~alb")));
  test::WriteAll(folder.File("notes.txt"), "not listed");

  TOpenAlbumDialog dialog(nullptr, kScreen, temp.Path());
  EXPECT_EQ(dialog.windowTitle(), "Open Duzev");
  EXPECT_EQ(dialog.FilePicker1()->Filter(), "*.alb;*.~alb");
  ASSERT_TRUE(dialog.BrowseTo(folder.Path()));
  ASSERT_TRUE(test::PumpUntil([&] { return dialog.FilePicker1()->ListedCount() == 2; }, 10000));

  ASSERT_TRUE(SelectListed(*dialog.FilePicker1(), "trip.alb"));
  EXPECT_EQ(dialog.SelectedFile(), album);
  EXPECT_EQ(dialog.AlbumBrowser1()->AlbumFile(), album);
  // Three pictures and the filler, once the album is read.
  EXPECT_TRUE(test::PumpUntil([&] { return dialog.AlbumBrowser1()->Rows().size() == 4u; }));

  ASSERT_TRUE(SelectListed(*dialog.FilePicker1(), "trip.~alb"));
  EXPECT_EQ(dialog.SelectedFile(), folder.File("trip.~alb"));
  EXPECT_TRUE(dialog.AlbumBrowser1()->Rows().empty());
}

TEST(OpenAlbumDialog, NothingSelectedChoosesNothing) {
  test::TempFolder temp;
  TOpenAlbumDialog dialog(nullptr, kScreen, temp.Path());
  EXPECT_TRUE(dialog.SelectedFile().isEmpty());
  EXPECT_FALSE(dialog.BrowseTo(temp.File("missing")));
}

}  // namespace
}  // namespace velmora
