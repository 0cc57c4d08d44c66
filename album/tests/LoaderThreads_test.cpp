#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "album/LoaderThreads.h"
#include "album/Picturelist.h"
#include "foundations/ThumbFile.h"
#include "platform/Messages.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::FakeDialogs;
using velmora::test::TempFolder;
using velmora::test::PumpUntil;

namespace {

// Every notice the list raised, in order: "first 3", "progress 10", "loaded 100".
struct Notices {
  std::vector<std::string> seen;
  bool loaded = false;
  explicit Notices(TPicturelist& list) {
    list.OnFirstPageReady = [this](int n) { seen.push_back("first " + std::to_string(n)); };
    list.OnProgress = [this](int n) { seen.push_back("progress " + std::to_string(n)); };
    list.OnLoaded = [this](int n) {
      seen.push_back("loaded " + std::to_string(n));
      loaded = true;
    };
  }
  std::string Joined() const {
    std::string s;
    for (auto& n : seen) s += n + ", ";
    return s;
  }
};

// An album text of Count missing pictures (fast to "load": each is the cross in a strip)
// with the first page holding FirstPage pictures.
QString MissingAlbum(const TempFolder& temp, int count, int firstPage) {
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(count) + "\r\n";
  for (int n = 1; n <= count; ++n) text += "File" + QByteArray::number(n) + "=*rel*gone" + QByteArray::number(n) + ".jpg\r\n";
  text += "[Pages]\r\nPageCount=1\r\nPicCount0=" + QByteArray::number(firstPage) + "\r\n";
  QString path = temp.File("album.alb");
  test::WriteAll(path, text);
  return path;
}

class Loader : public ::testing::Test {
 protected:
  TempFolder temp;
  FakeDialogs dialogs;
  std::unique_ptr<TPicturelist> list = std::make_unique<TPicturelist>();
  void SetUp() override { list->SetDialogs(&dialogs); }
  void TearDown() override {
    list.reset();
    TPicturelist().CloseThumbFile();
  }
};

}  // namespace

TEST_F(Loader, NoticesWhileReadingAnAlbum) {
  struct Case {
    int count, firstPage;
    std::string notices;
  } cases[] = {
      {3, 3, "first 3, progress 3, loaded 3, "},
      {6, 6, "first 6, progress 6, progress 6, loaded 6, "},
      {25, 1, "first 1, progress 6, progress 8, progress 10, progress 12, progress 14, progress 16, progress 18, "
              "progress 20, progress 22, progress 24, progress 25, loaded 25, "},
  };
  for (const Case& c : cases) {
    list = std::make_unique<TPicturelist>();
    list->SetDialogs(&dialogs);
    dialogs.Answer(mrNoToAll);
    Notices notices(*list);
    list->LoadFromFile(MissingAlbum(temp, c.count, c.firstPage), 100, temp.Path() + "/");
    ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
    EXPECT_EQ(notices.Joined(), c.notices) << c.count;
    EXPECT_TRUE(list->GetIdle());
    EXPECT_EQ(list->CheckInvariants(), "");
  }
  // Only the first prompt of each read is asked: No to All silences the rest.
  EXPECT_EQ(dialogs.MessageTexts().size(), 3u);
  EXPECT_EQ(dialogs.MessageTexts()[0],
            "The file " + temp.Path() + "/gone1.jpg cannot be found. Do you wish to locate it now?");
}

TEST_F(Loader, AHundredPicturesReportEveryTenth) {
  dialogs.Answer(mrNoToAll);
  Notices notices(*list);
  list->LoadFromFile(MissingAlbum(temp, 100, 2), 100, temp.Path() + "/");
  ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
  std::string expected = "first 2, ";
  for (int n = 10; n <= 100; n += 10) expected += "progress " + std::to_string(n) + ", ";
  expected += "progress 100, loaded 100, ";
  EXPECT_EQ(notices.Joined(), expected);
}

TEST_F(Loader, AFolderChosenForAMissingFileIsTriedForTheNextOnes) {
  QDir().mkpath(temp.Path() + "/moved");
  for (int n = 1; n <= 3; ++n) test::WritePicture(temp.Path() + QString("/moved/gone%1.jpg").arg(n), 40, 30, n);
  dialogs.Answer(mrYes).AnswerOpen(temp.Path() + "/moved/gone1.jpg").Answer(mrYes);
  Notices notices(*list);
  list->LoadFromFile(MissingAlbum(temp, 3, 1), 100, temp.Path() + "/");
  ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(list->GetPicture(i)->FileName, temp.Path() + QString("/moved/gone%1.jpg").arg(i + 1));
  ASSERT_EQ(dialogs.MessageTexts().size(), 2u);
  EXPECT_EQ(dialogs.MessageTexts()[1], "Do you wish to add the folder " + temp.Path() + "/moved/ to the the replacement list of " +
                                           temp.Path() + "/, so it can be searched in case a picture file in this album cannot be found?");
}

TEST_F(Loader, AddingFilesAndQueueingTheLastWaitingList) {
  QStringList files;
  for (int i = 0; i < 45; ++i) files << temp.File(QString("gone%1.jpg").arg(i));
  Notices notices(*list);
  list->AddPictures(files);
  ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
  EXPECT_EQ(notices.Joined(), "first 1, progress 21, progress 41, progress 45, loaded 45, ");
  EXPECT_EQ(list->GetPicture(3)->Description, "gone3");

  // While an add runs (it waits for the main thread to take each picture), only the
  // last waiting list is kept; it follows the add, and only its end is announced.
  int loads = 0;
  list->OnLoaded = [&](int) { ++loads; };
  list->AddPictures(files);
  list->AddPictures({temp.File("dropped.jpg")});
  list->AddPictures({temp.File("last.jpg")});
  ASSERT_TRUE(PumpUntil([&] { return loads == 1; }));
  EXPECT_EQ(list->Count(), 91);
  EXPECT_EQ(list->GetPicture(90)->Description, "last");
  EXPECT_TRUE(list->GetIdle());
  list->AddPictures({});  // nothing to add: nothing starts
  EXPECT_TRUE(list->GetIdle());
}

TEST_F(Loader, AStoppedReadPostsNoLoadNoticeButOneRunDeferred) {
  int deferred = 0;
  MessageWindow mainWindow("TMainForm");
  mainWindow.Handler = [&](int msg, qintptr, qintptr) {
    if (msg == TPicturelist::WM_RUNDEFERRED) ++deferred;
    return qintptr(1);
  };
  list->NotifyClassName = "TMainForm";
  dialogs.Answer(mrNoToAll);
  Notices notices(*list);
  list->LoadFromFile(MissingAlbum(temp, 400, 1), 100, temp.Path() + "/");
  list->TerminateThreads();
  list->WaitForThreads();
  ASSERT_TRUE(PumpUntil([&] { return deferred > 0; }));
  PumpUntil([] { return false; }, 100);
  EXPECT_EQ(deferred, 1);
  EXPECT_FALSE(notices.loaded);
  EXPECT_TRUE(list->GetIdle());
  EXPECT_LT(list->Count(), 400);
}

TEST_F(Loader, ARealAlbumLoadsWithItsThumbnailsAndTheCacheServesTheNextOpening) {
  test::AlbumSpec recipe;
  recipe.Count = 6;
  recipe.PerPage = 2;
  QString album = test::MakeAlbum(temp.Path() + "/album", recipe);
  QString thumbs = temp.Path() + "/thumbs";
  QDir().mkpath(thumbs);
  list->SetThumbFolder(thumbs);
  Notices notices(*list);
  list->LoadFromFile(album, 100, temp.Path() + "/album/");
  ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
  EXPECT_EQ(notices.Joined(), "first 2, progress 6, progress 6, loaded 6, ");
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(list->GetPicture(i)->Thumb.Stored()) << i;
  EXPECT_EQ(list->GetPicture(0)->OriginalWidth, 320);
  int records = AlbumThumbFile()->Count();

  // A second opening takes every thumbnail from the store.
  auto again = std::make_unique<TPicturelist>();
  again->SetThumbFolder(thumbs);
  Notices second(*again);
  again->LoadFromFile(album, 100, temp.Path() + "/album/");
  ASSERT_TRUE(PumpUntil([&] { return second.loaded; }));
  EXPECT_EQ(AlbumThumbFile()->Count(), records);
  EXPECT_EQ(again->GetPicture(5)->Thumb.RecordIndex, list->GetPicture(5)->Thumb.RecordIndex);
}

TEST_F(Loader, RemakingThumbnailsAtANewSize) {
  test::AlbumSpec recipe;
  recipe.Count = 3;
  QString album = test::MakeAlbum(temp.Path() + "/album", recipe);
  QString thumbs = temp.Path() + "/thumbs";
  QDir().mkpath(thumbs);
  list->SetThumbFolder(thumbs);
  Notices notices(*list);
  list->LoadFromFile(album, 100, temp.Path() + "/album/");
  ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
  notices.seen.clear();
  notices.loaded = false;
  list->SetThumbSize(150);
  ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
  EXPECT_EQ(notices.Joined(), "progress 1, progress 3, loaded 3, ");
  EXPECT_EQ(list->GetPicture(2)->Thumb.ImageHeight, 150);
  EXPECT_EQ(list->GetPicture(2)->Thumb.ImageWidth, 200);
}
