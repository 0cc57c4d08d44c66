// The music list, music fit and transitions dialogs.
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeView>
#include <gtest/gtest.h>

#include "pickers/FilepickerF.h"
#include "platform/MusicPlayer.h"
#include "presentation/MusicLengthForm.h"
#include "presentation/MusicListForm.h"
#include "presentation/TransitionsForm.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
static bool operator==(const MusicEntry& a, const MusicEntry& b) { return a.File == b.File && a.StartPage == b.StartPage; }
}  // namespace velmora

using namespace velmora;
using velmora::test::FakeDialogs;
using velmora::test::TempFolder;

namespace {

TEST(TransitionsDialog, EachItemCarriesItsKindAndTheSetKeepsOnlyTheirs) {
  TTransitionsForm form;
  QStringList captions;
  std::vector<int> kinds;
  for (int i = 0; i < form.CheckListBox1->count(); ++i) {
    captions << form.CheckListBox1->item(i)->text();
    kinds.push_back(form.CheckListBox1->item(i)->data(Qt::UserRole).toInt());
  }
  EXPECT_EQ(captions, (QStringList{"LeftRight", "RightLeft", "TopBottom", "BottomTop", "RectangleOut", "RectangleIn",
                                   "PaintDrop", "RandomPixels", "RandomBlocks", "Fade", "SpotFade", "ZoomFade"}));
  EXPECT_EQ(kinds, (std::vector<int>{4, 3, 1, 2, 8, 9, 10, 6, 7, 5, 11, 12}));
  // A stored mask may carry trNone and the unused bits 13..15: only the twelve come back.
  form.SetEnabledKinds(TTransitionSet::FromMask(0xFFFF));
  EXPECT_EQ(form.EnabledKinds(), TTransitionSet::Range(trTopBottom, trZoomFade));
  form.SetEnabledKinds(TransitionSetOfKinds({trFade}));
  EXPECT_EQ(form.EnabledKinds(), TransitionSetOfKinds({trFade}));
  EXPECT_EQ(form.UpDown1->minimum(), 500);
  EXPECT_EQ(form.UpDown1->maximum(), 30000);
  EXPECT_EQ(form.UpDown1->value(), 1000);
}

TEST(MusicFitDialog, StartsWithKeptStartPagesAndTwoSecondsPause) {
  TMusicLengthForm form;
  EXPECT_FALSE(form.AllowChange());
  EXPECT_EQ(form.Pause(), 2000);
  form.RadioButton2->setChecked(true);
  EXPECT_TRUE(form.AllowChange());
}

class MusicListDialog : public ::testing::Test {
 protected:
  TempFolder folder;
  FakeDialogs dialogs;
  FakeMusicPlayer player;

  QStringList Column(TMusicListForm& form, int c) {
    QStringList cells;
    for (int r = 0; r < form.StringGrid1->rowCount(); ++r)
      cells << (form.StringGrid1->item(r, c) ? form.StringGrid1->item(r, c)->text() : QString());
    return cells;
  }
  // Shows the folder in the picker and selects the file named Name in its list.
  void Pick(TMusicListForm& form, const QString& Name, int Listed) {
    TFilePicker& picker = *form.FilePicker1;
    picker.BrowseTo(folder.Path());
    ASSERT_TRUE(test::PumpUntil([&] { return picker.ListedCount() == Listed; }));
    QAbstractItemModel* model = picker.List()->model();
    const QModelIndex root = picker.List()->rootIndex();
    for (int r = 0; r < model->rowCount(root); ++r) {
      const QModelIndex at = model->index(r, 0, root);
      if (model->data(at).toString() != Name) continue;
      picker.List()->selectionModel()->select(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      return;
    }
    FAIL() << "not listed: " << Name.toStdString();
  }
};

TEST_F(MusicListDialog, AddingAndRemovingRows) {
  test::WriteAll(folder.File("song.mp3"), "x");
  test::WriteAll(folder.File("tune.mid"), "x");
  test::WriteAll(folder.File("photo.jpg"), "x");
  player.AddFile(folder.File("song.mp3"), 19600);
  player.AddFile(folder.File("tune.mid"), 4000);
  TMusicListForm form({}, nullptr, &player, &dialogs);
  EXPECT_EQ(form.StringGrid1->horizontalHeaderItem(1)->text(), "Start Page");
  form.ProposedStartPage = 3;
  Pick(form, "song.mp3", 2);
  EXPECT_EQ(form.Label3->text(), "20 sec") << "the picked file's length";
  form.BitBtn3Click();
  Pick(form, "tune.mid", 2);
  form.ProposedStartPage = 1;
  form.BitBtn3Click();
  EXPECT_EQ(Column(form, 0), (QStringList{"1", "2"}));
  EXPECT_EQ(Column(form, 2), (QStringList{"song.mp3", "tune.mid"}));
  EXPECT_EQ(Column(form, 3), (QStringList{folder.Path() + "/", folder.Path() + "/"}));
  EXPECT_EQ(form.MusicList(), (TMusicList{{folder.File("tune.mid"), 0}, {folder.File("song.mp3"), 2}}));

  // A start page typed into the table counts.
  form.StringGrid1->item(1, 1)->setText("7");
  EXPECT_EQ(form.MusicList().back().StartPage, 6);

  form.SelectRow(0);
  form.BitBtn4Click();
  EXPECT_EQ(Column(form, 0), (QStringList{"1"})) << "renumbered";
  EXPECT_EQ(Column(form, 2), (QStringList{"tune.mid"}));
  form.SelectRow(0);
  form.BitBtn4Click();
  EXPECT_EQ(form.StringGrid1->rowCount(), 1) << "the only row is emptied, not dropped";
  EXPECT_EQ(Column(form, 2), (QStringList{""}));
  EXPECT_TRUE(form.MusicList().empty());
}

// Choosing a music file reads its length from the file itself: the sound output is not
// opened for it, so a computer without sound takes valid music without a word.
TEST_F(MusicListDialog, AFileIsMeasuredWithoutTheSoundOutput) {
  test::WriteAll(folder.File("song.mp3"), "x");
  player.AddFile(folder.File("song.mp3"), 61400);
  player.SetNoSoundOutput("There is no sound output: no such device.");
  TMusicListForm form({}, nullptr, &player, &dialogs);
  Pick(form, "song.mp3", 1);
  EXPECT_EQ(form.Label3->text(), "61 sec");
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
  EXPECT_EQ(player.Opens(), 0) << "nothing is played to measure it";
}

TEST_F(MusicListDialog, RowsMovedByTheirHeaderKeepTheirNewOrder) {
  TMusicListForm form({}, nullptr, &player, &dialogs);
  form.SetMusicList(TMusicList{{"/m/a.mp3", 0}, {"/m/b.mp3", 0}, {"/m/c.mp3", 2}});
  form.StringGrid1->verticalHeader()->moveSection(0, 1);
  EXPECT_EQ(Column(form, 2), (QStringList{"b.mp3", "a.mp3", "c.mp3"}));
  EXPECT_EQ(Column(form, 0), (QStringList{"1", "2", "3"}));
  EXPECT_EQ(form.StringGrid1->verticalHeader()->visualIndex(0), 0) << "the table shows the rows in their order";
  // Equal start pages keep the order the user gave them.
  EXPECT_EQ(form.MusicList(), (TMusicList{{"/m/b.mp3", 0}, {"/m/a.mp3", 0}, {"/m/c.mp3", 2}}));
}

TEST_F(MusicListDialog, AFileThatWillNotOpenIsSaidAndRetriedOnce) {
  test::WriteAll(folder.File("broken.wav"), "not a sound");
  TMusicListForm form({}, nullptr, &player, &dialogs);
  dialogs.Answer(mrRetry);
  Pick(form, "broken.wav", 1);
  EXPECT_EQ(dialogs.MessageTexts(), (QStringList{"Opening file " + folder.File("broken.wav") + " failed"}))
      << "the second failure is not asked about again";
  EXPECT_EQ(dialogs.History().back().message.Buttons, mbAbortRetry);
  EXPECT_EQ(form.Label3->text(), QString());
}

}  // namespace
