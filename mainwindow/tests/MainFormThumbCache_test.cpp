// The main window's thumbnail cache commands, run over a small album in a sandbox.
#include <QAction>
#include <QDir>
#include <QImage>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

#include "album/Picturelist.h"
#include "album/ThumbCleanup.h"
#include "dialogs/ThumbSizeU.h"
#include "dialogs/ThumbsCacheU.h"
#include <QCheckBox>
#include <QSpinBox>
#include "foundations/PictureControls.h"
#include "foundations/ThumbFile.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static AlbumThumbStore& Store(TMainForm& Form) { return Form.ThumbStore; }
  static QString ThumbFolder(TMainForm& Form) { return Form.ListThumbFolder(); }
  static DuzevSettings& Settings(TMainForm& Form) { return Form.Settings; }
  static qint64& CleanupLimit(TMainForm& Form) { return Form.CleanupLimit; }
  static auto& ThumbSizeDialog(TMainForm& Form) { return Form.thumbSizeDialogHook_; }
  static const PageControls& Controls(TMainForm& Form) { return Form.Page; }
  static int UsableWidth(const TMainForm& Form) { return Form.UsableWidth(); }
  static int ThumbSize(const TMainForm& Form) { return Form.Album.ThumbSize; }
  static int ScrollBarWidth(const TMainForm& Form) { return Form.Arrangement.ScrollBarWidth; }
  static void Select(TMainForm& Form, int Index) { Form.SelectAlone(Index); }
  static auto& CacheDialog(TMainForm& Form) { return Form.thumbsCacheDialogHook_; }
  static auto& ChooseFolder(TMainForm& Form) { return Form.chooseThumbFolder_; }
  static void LoadFinished(TMainForm& Form) { Form.LoadFinished(); }
  static bool CleaningUp(TMainForm& Form) { return Form.autoCleanup_.Running(); }
};
}  // namespace velmora

using namespace velmora;

namespace {

class ThumbCacheCommands : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> MakeWithAlbum(const std::function<void(TMainForm&)>& BeforeOpen = {}) {
    auto window = MakeSandboxWindow();
    if (BeforeOpen) BeforeOpen(*window);
    window->OpenAlbum(test::MakeAlbum(temp.Path(), {"trip.alb", 3, 640, 480}));
    EXPECT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      if (!list || !list->GetIdle() || list->GetSelectedCount() == 0) return false;
      for (int i = 0; i < list->Count(); ++i)
        if (!list->GetPicture(i)->Thumb.Stored()) return false;
      return true;
    }));
    return window;
  }
};

TEST(ExportedThumbNames, NumberPaddedToThreeDigitsAndPictureName) {
  EXPECT_EQ(ExportedThumbName(0, "/photos/trip/pic1.jpg"), "th_000 pic1.bmp");
  EXPECT_EQ(ExportedThumbName(42, "/photos/a.b.jpeg"), "th_042 a.b.bmp");
  EXPECT_EQ(ExportedThumbName(1199, "/photos/last.jpg"), "th_1199 last.bmp");
}

TEST_F(ThumbCacheCommands, ThumbSizeWithoutAlbumSaysSoAndStops) {
  auto window = MakeSandboxWindow();
  bool shown = false;
  MainFormProbe::ThumbSizeDialog(*window) = [&](TThumbSizeForm&) { shown = true; };
  dialogs.Answer(mrOk);
  window->Actions()["acThumbSize"]->trigger();
  EXPECT_FALSE(shown);
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"You need to either open or create an album first."});
}

TEST_F(ThumbCacheCommands, ExportWritesEveryThumbnailOverExistingFiles) {
  auto window = MakeWithAlbum();
  TPicturelist* list = MainFormProbe::Document(*window).Picturelist.get();
  const QString out = temp.File("export");
  QDir().mkpath(out);
  const QString first = out + "/" + ExportedThumbName(0, list->GetPicture(0)->FileName);
  test::WriteAll(first, "not a bitmap");
  dialogs.Answer(mrYes).AnswerFolder(out).Answer(mrOk);
  window->Actions()["acExportThumbs"]->trigger();
  for (int i = 0; i < list->Count(); ++i) {
    const QImage image(out + "/" + ExportedThumbName(i, list->GetPicture(i)->FileName), "BMP");
    EXPECT_FALSE(image.isNull()) << i;
    EXPECT_GT(image.width(), 0);
  }
  EXPECT_EQ(QDir(out).entryList(QDir::Files).size(), list->Count()) << "no temporaries left";
  ASSERT_FALSE(dialogs.MessageTexts().isEmpty());
  EXPECT_TRUE(dialogs.MessageTexts().last().startsWith("Thumbs have been stored in " + out));
}

TEST_F(ThumbCacheCommands, CleanupKeepsTheAlbumsThumbnailsShowing) {
  int stale = 0;
  auto window = MakeWithAlbum([&](TMainForm& w) {
    // Two big, long unused thumbnails (4.5 MB each) stand before the album's in the store.
    TThumbFile* store = MainFormProbe::Store(w).Open(MainFormProbe::ThumbFolder(w), false);
    ASSERT_TRUE(store);
    for (int i = 0; i < 2; ++i) {
      TBitmap old = test::PictureBitmap(1500, 1000, i);
      stale += store->AddThumbWithInfo(&old, 7, 7, 1) >= 0;
    }
  });
  ASSERT_EQ(stale, 2);
  TPicturelist* list = MainFormProbe::Document(*window).Picturelist.get();
  TThumbFile* store = MainFormProbe::Store(*window).File();
  ASSERT_TRUE(store);
  const int before = store->Count();
  ASSERT_GE(before, 5);
  // Over a 1 MB limit, down to 1 MB (10 MB below 11): the oldest go, the album's stay.
  MainFormProbe::CleanupLimit(*window) = 1;
  MainFormProbe::Settings(*window).ThumbsCacheSize = 11;
  dialogs.Answer(mrYes);
  window->Actions()["acCleanupThumbs"]->trigger();
  EXPECT_EQ(store->Count(), before - 2);
  for (int i = 0; i < list->Count(); ++i) {
    const ThumbState& thumb = list->GetPicture(i)->Thumb;
    ASSERT_TRUE(thumb.Stored()) << i;
    int a = 0, b = 0;
    store->GetThumbInfo(thumb.RecordIndex, a, b);
    EXPECT_EQ(a, 640) << "picture " << i << " still names its own record";
  }
}

// The user's clean-up works towards the cache size chosen, which every load's end takes
// as its limit; not towards the size the program started with.
TEST_F(ThumbCacheCommands, TheUsersCleanupWorksTowardsTheCacheSizeChosen) {
  auto window = MakeWithAlbum([](TMainForm& w) { MainFormProbe::Settings(w).ThumbsCacheSize = 11; });
  // The thumbnails are in before the load's end has run: wait for that end, which sets
  // the limit, and for its clean-up; under load the two are far apart.
  ASSERT_TRUE(test::PumpUntil([&] {
    return MainFormProbe::CleanupLimit(*window) == 11 && !MainFormProbe::CleaningUp(*window);
  })) << "the load's end takes the cache size chosen as the limit";
  // Three big, long unused thumbnails (4.5 MB each) come after the load: the store is over
  // 11 MB, far below the 64 MB of the start.
  TThumbFile* store = MainFormProbe::Store(*window).File();
  ASSERT_TRUE(store);
  const int before = store->Count();
  for (int i = 0; i < 3; ++i) {
    TBitmap old = test::PictureBitmap(1500, 1000, i);
    ASSERT_GE(store->AddThumbWithInfo(&old, 7, 7, 1), 0);
  }
  dialogs.Answer(mrYes);
  window->Actions()["acCleanupThumbs"]->trigger();
  EXPECT_EQ(store->Count(), before) << "the three unused ones are dropped, the album's kept";
}

// The clean-up after a load reads and ages the store on a worker: the end of a load does
// not wait for the store's lock, which a loader or a painting thread may hold a while.
TEST_F(ThumbCacheCommands, TheCleanupAfterALoadDoesNotHoldUpTheGuiThread) {
  auto window = MakeWithAlbum();
  ASSERT_TRUE(test::PumpUntil([&] { return !MainFormProbe::CleaningUp(*window); }));
  TPicturelist* list = MainFormProbe::Document(*window).Picturelist.get();
  TThumbFile* store = MainFormProbe::Store(*window).File();
  ASSERT_TRUE(store);
  const int record = list->GetPicture(0)->Thumb.RecordIndex;
  const int tag = store->GetTag(record);
  std::mutex m;
  std::condition_variable changed;
  bool locked = false, release = false, holding = true;
  std::thread holder([&] {
    std::lock_guard<std::mutex> store(ThumbFileLock);
    std::unique_lock<std::mutex> lock(m);
    locked = true;
    changed.notify_all();
    // Long enough for any machine; a GUI thread that waits for the lock waits this long.
    changed.wait_for(lock, std::chrono::seconds(5), [&] { return release; });
    holding = false;
  });
  {
    std::unique_lock<std::mutex> lock(m);
    changed.wait(lock, [&] { return locked; });
  }
  MainFormProbe::LoadFinished(*window);
  bool returnedWhileHeld;
  {
    std::lock_guard<std::mutex> lock(m);
    returnedWhileHeld = holding;
    release = true;
  }
  changed.notify_all();
  holder.join();
  EXPECT_TRUE(returnedWhileHeld);
  ASSERT_TRUE(test::PumpUntil([&] { return !MainFormProbe::CleaningUp(*window); }));
  EXPECT_EQ(store->GetTag(record), tag - 1) << "aged once";
}

// The column switch takes the column's width from the window on the column's side, so
// the page keeps its size; showing it again gives the width back.
TEST_F(ThumbCacheCommands, ShowThumbNailsHidesAndShowsTheColumnBesideAPageOfTheSameSize) {
  auto window = MakeWithAlbum();
  window->resize(1000, 760);
  window->show();
  ASSERT_TRUE(test::PumpUntil([&] { return window->centralWidget()->width() > 900; }));
  QAction* column = window->Actions()["acThumbNails"];
  ASSERT_TRUE(column->isChecked());
  MainFormProbe::Document(*window).Modified = false;
  const QRect before = window->geometry();
  const int usable = MainFormProbe::UsableWidth(*window);
  const int c = MainFormProbe::ThumbSize(*window) + MainFormProbe::ScrollBarWidth(*window) + 8;
  column->trigger();
  EXPECT_FALSE(column->isChecked());
  EXPECT_TRUE(MainFormProbe::Controls(*window).Scrollbox1->isHidden());
  ASSERT_TRUE(test::PumpUntil([&] { return window->geometry().width() == before.width() - c; }));
  EXPECT_EQ(window->geometry().right(), before.right()) << "the column was at the left: the left edge moved";
  ASSERT_TRUE(test::PumpUntil([&] { return MainFormProbe::UsableWidth(*window) == usable; }))
      << MainFormProbe::UsableWidth(*window) << " " << usable;
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  column->trigger();
  EXPECT_TRUE(column->isChecked());
  EXPECT_FALSE(MainFormProbe::Controls(*window).Scrollbox1->isHidden());
  ASSERT_TRUE(test::PumpUntil([&] { return window->geometry() == before; }));
}

// Remaking one thumbnail reads its picture's file as it is now.
TEST_F(ThumbCacheCommands, RefreshThumbMakesTheSelectedThumbnailFromTheFileAgain) {
  auto window = MakeWithAlbum();
  TPicturelist* list = MainFormProbe::Document(*window).Picturelist.get();
  TPictureObject& picture = *list->GetPicture(1);
  QImage blue(640, 480, QImage::Format_RGB32);
  blue.fill(QColor(0, 0, 255));
  ASSERT_TRUE(blue.save(picture.FileName));
  auto centre = [&] {
    TBitmap thumb;
    MainFormProbe::Store(*window).File()->GetThumb(&thumb, picture.Thumb.RecordIndex);
    return thumb.Image().pixelColor(thumb.Image().width() / 2, thumb.Image().height() / 2);
  };
  ASSERT_NE(centre(), QColor(0, 0, 255));
  MainFormProbe::Select(*window, 1);
  window->Actions()["acRefreshThumb"]->trigger();
  ASSERT_TRUE(picture.Thumb.Stored());
  const QColor now = centre();
  EXPECT_LT(now.red(), 16);
  EXPECT_GT(now.blue(), 240);
}

// The cache settings: a permanent folder chosen takes the album's thumbnails; given up
// without deleting, its store is packed beside it; chosen again, the store comes back
// from the pack.
TEST_F(ThumbCacheCommands, CacheSettingsMoveTheStoreToAPermanentFolderAndPackItWhenGivenUp) {
  auto window = MakeWithAlbum();
  TPicturelist* list = MainFormProbe::Document(*window).Picturelist.get();
  const QString folder = temp.File("thumbs");
  QDir().mkpath(folder);
  bool keep = true;
  int limit = 80;
  MainFormProbe::CacheDialog(*window) = [&](TThumbsCacheForm& dialog) {
    dialog.SpinEdit1->setValue(limit);
    dialog.CheckBox1->setChecked(keep);
    dialog.setResult(QDialog::Accepted);
  };
  QString asked;
  MainFormProbe::ChooseFolder(*window) = [&](const QString& caption, const QString&) {
    asked = caption;
    return folder;
  };
  auto storeReady = [&] {
    if (!list->GetIdle()) return false;
    for (int i = 0; i < list->Count(); ++i)
      if (!list->GetPicture(i)->Thumb.Stored()) return false;
    return true;
  };
  window->Actions()["acThumbCache"]->trigger();
  EXPECT_EQ(asked, "Pick a thumbs folder");
  EXPECT_EQ(MainFormProbe::Settings(*window).ThumbPath, folder);
  EXPECT_EQ(MainFormProbe::Settings(*window).ThumbsCacheSize, 80);
  ASSERT_TRUE(test::PumpUntil(storeReady));
  EXPECT_EQ(MainFormProbe::ThumbFolder(*window), folder);
  EXPECT_TRUE(QFileInfo::exists(folder + "/Album20.tfl"));

  keep = false;
  dialogs.Answer(mrNo);  // keep the folder's content: the store is packed
  window->Actions()["acThumbCache"]->trigger();
  EXPECT_TRUE(dialogs.MessageTexts().value(0).startsWith("OK to delete the thumbnail files in " + folder));
  EXPECT_TRUE(MainFormProbe::Settings(*window).ThumbPath.isEmpty());
  EXPECT_TRUE(QFileInfo::exists(folder + "/Album20.jtf"));
  EXPECT_FALSE(QFileInfo::exists(folder + "/Album20.tfl"));
  ASSERT_TRUE(test::PumpUntil(storeReady));

  keep = true;
  window->Actions()["acThumbCache"]->trigger();
  ASSERT_TRUE(test::PumpUntil(storeReady));
  EXPECT_EQ(MainFormProbe::Settings(*window).ThumbPath, folder);
  {
    TThumbFile rebuilt(folder + "/Album20.tfl", true);
    EXPECT_GE(rebuilt.Count(), list->Count()) << "the store came back from the pack";
  }

  // Given up with Yes: the cache goes, the folder's other content stays.
  test::WriteAll(folder + "/holiday.jpg", "a photo the user keeps here");
  QDir().mkpath(folder + "/trip");
  test::WriteAll(folder + "/trip/day1.jpg", "another");
  keep = false;
  dialogs.Answer(mrYes);
  window->Actions()["acThumbCache"]->trigger();
  ASSERT_TRUE(test::PumpUntil(storeReady));
  EXPECT_TRUE(MainFormProbe::Settings(*window).ThumbPath.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(folder + "/Album20.tfl"));
  EXPECT_FALSE(QFileInfo::exists(folder + "/Thumbs20.dat"));
  EXPECT_TRUE(QFileInfo::exists(folder + "/holiday.jpg"));
  EXPECT_TRUE(QFileInfo::exists(folder + "/trip/day1.jpg"));
}

}  // namespace
