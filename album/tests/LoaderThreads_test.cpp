#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include "album/LoaderThreads.h"
#include "album/ReadAhead.h"
#include "album/Picturelist.h"
#include "album/AlbumThumbStore.h"
#include "album/ThumbImage.h"
#include "foundations/ScrollBox.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"
#include "platform/Messages.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/OrientedPictures.h"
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
  Subscription first, progress, end;
  explicit Notices(TPicturelist& list) {
    first = list.OnFirstPageReady.Connect([this](int n) { seen.push_back("first " + std::to_string(n)); });
    progress = list.OnProgress.Connect([this](int n) { seen.push_back("progress " + std::to_string(n)); });
    end = list.OnLoaded.Connect([this](int n) {
      seen.push_back("loaded " + std::to_string(n));
      loaded = true;
    });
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
  // The store the lists of a test share, as the main window's is shared by its albums.
  AlbumThumbStore store;
  std::unique_ptr<TPicturelist> list = NewList();
  void SetUp() override { list->SetDialogs(&dialogs); }
  void TearDown() override { list.reset(); }
  std::unique_ptr<TPicturelist> NewList() {
    auto made = std::make_unique<TPicturelist>();
    made->SetThumbStore(&store);
    return made;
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
    list = NewList();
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

// The reader does not wait for the main thread to take its pictures; each notice still
// finds in the list every picture it counts, in album order.
TEST_F(Loader, EveryNoticeFindsThePicturesItCounts) {
  struct Case {
    int count, firstPage;
  } cases[] = {{1, 1}, {7, 3}, {300, 4}, {1000, 50}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    list = NewList();
    list->SetDialogs(&dialogs);
    dialogs.Answer(mrNoToAll);
    std::vector<std::string> short_;  // notices that found fewer pictures than they count
    auto check = [&](const char* what, int n) {
      if (list->Count() < n) short_.push_back(std::string(what) + " " + std::to_string(n));
      for (int i = 0; i < list->Count(); ++i)
        if (list->GetPicture(i)->Index != i ||
            !list->GetPicture(i)->FileName.endsWith(QString("/gone%1.jpg").arg(i + 1))) {
          short_.push_back(std::string(what) + " out of order at " + std::to_string(i));
          break;
        }
    };
    bool loaded = false;
    Subscription first = list->OnFirstPageReady.Connect([&](int n) { check("first", n); });
    Subscription progress = list->OnProgress.Connect([&](int n) { check("progress", n); });
    Subscription end = list->OnLoaded.Connect([&](int n) {
      check("loaded", n);
      loaded = true;
    });
    list->LoadFromFile(MissingAlbum(temp, c.count, c.firstPage), 100, temp.Path() + "/");
    ASSERT_TRUE(PumpUntil([&] { return loaded; }));
    EXPECT_TRUE(short_.empty()) << testing::PrintToString(short_);
    EXPECT_EQ(list->Count(), c.count);
  }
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

// Far into a large album, where the pictures' files are looked at ahead of the reader: a
// file found gone there is still looked for in the folder chosen for an earlier one, and the
// one question asked after "No to all" is the last.
TEST_F(Loader, AFolderChosenForAMissingFileServesPicturesFarIntoTheAlbum) {
  QDir().mkpath(temp.Path() + "/moved");
  for (const int n : {1, 50}) test::WritePicture(temp.Path() + QString("/moved/gone%1.jpg").arg(n), 40, 30, n);
  dialogs.Answer(mrYes).AnswerOpen(temp.Path() + "/moved/gone1.jpg").Answer(mrYes).Answer(mrNoToAll);
  Notices notices(*list);
  list->LoadFromFile(MissingAlbum(temp, 120, 1), 100, temp.Path() + "/");
  ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
  ASSERT_EQ(list->Count(), 120);
  for (int i = 0; i < 120; ++i) {
    const QString folder = i == 0 || i == 49 ? "/moved/" : "/";
    EXPECT_EQ(list->GetPicture(i)->FileName, temp.Path() + folder + QString("gone%1.jpg").arg(i + 1)) << i;
  }
  EXPECT_EQ(dialogs.MessageTexts().size(), 3u);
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
  notices.end.Disconnect();
  const Subscription counting = list->OnLoaded.Connect([&](int) { ++loads; });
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
  // The list lacks pictures the file has: a save must ask first.
  EXPECT_TRUE(list->LoadIncomplete);
}

// Thousands of pictures whose files are gone cost one cross between them, not a strip each.
TEST_F(Loader, MissingPicturesShareOnePlaceholder) {
  dialogs.Answer(mrNoToAll);
  list->LoadFromFile(MissingAlbum(temp, 2000, 1), 100, temp.Path() + "/");
  list->WaitForThreads();
  PumpUntil([&] { return list->Count() == 2000; });
  ASSERT_EQ(list->Count(), 2000);
  EXPECT_LE(list->Strips.size(), size_t(1));
  const TPictureObject& first = *list->GetPicture(0);
  ASSERT_TRUE(first.Thumb.Strip);
  for (int i = 1; i < list->Count(); ++i) ASSERT_EQ(list->GetPicture(i)->Thumb.Strip, first.Thumb.Strip) << i;
  // And it is the cross, at the thumbnail's size.
  EXPECT_EQ(first.Thumb.ImageHeight, 100);
  EXPECT_GE(first.Thumb.Strip->Height(), first.Thumb.ImageHeight);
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
  // The first page is announced with its own page read; every page is there by the end.
  int pagesAtFirst = -1;
  const Subscription first = list->OnFirstPageReady.Connect([&](int) { pagesAtFirst = list->GetPageCount(); });
  list->LoadFromFile(album, 100, temp.Path() + "/album/");
  ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
  EXPECT_EQ(notices.Joined(), "first 2, progress 6, progress 6, loaded 6, ");
  EXPECT_GE(pagesAtFirst, 1);
  ASSERT_EQ(list->GetPageCount(), 3);
  for (int p = 0; p < 3; ++p) {
    EXPECT_EQ(list->GetPage(p)->FirstPicture, 2 * p);
    EXPECT_EQ(list->GetPage(p)->PictureCount, 2);
    EXPECT_EQ(list->GetPage(p)->Title, QString("Page %1").arg(p + 1));
  }
  EXPECT_EQ(list->CheckInvariants(), "");
  for (int i = 0; i < 6; ++i) EXPECT_TRUE(list->GetPicture(i)->Thumb.Stored()) << i;
  EXPECT_EQ(list->GetPicture(0)->OriginalWidth, 320);
  int records = store.File()->Count();

  // A second opening takes every thumbnail from the store.
  auto again = NewList();
  again->SetThumbFolder(thumbs);
  Notices second(*again);
  again->LoadFromFile(album, 100, temp.Path() + "/album/");
  ASSERT_TRUE(PumpUntil([&] { return second.loaded; }));
  EXPECT_EQ(store.File()->Count(), records);
  EXPECT_EQ(again->GetPicture(5)->Thumb.RecordIndex, list->GetPicture(5)->Thumb.RecordIndex);
}

// Photos from cameras and phones carry the turn that shows them upright; an added one takes
// it as its rotation code, so that its thumbnail and its rendering show the scene upright,
// while an album keeps the codes it stores.
TEST_F(Loader, CameraPhotosAreAddedUprightAndAnAlbumKeepsTheRotationItStores) {
  struct Case {
    const char* Name;
    int Orientation;
    uint8_t Code;
  } cases[] = {
      {"AsTaken", 1, 0},    {"Mirrored", 2, 4},    {"HalfTurned", 3, 3}, {"Flipped", 4, 5},
      {"Transposed", 5, 7}, {"TurnedLeft", 6, 1}, {"Transversed", 7, 6}, {"TurnedRight", 8, 2},
  };
  const QString camera = temp.Path() + "/camera";
  QDir().mkpath(camera);
  std::vector<test::OrientedFile> files;
  QStringList paths;
  for (const Case& c : cases) {
    files.push_back({camera + "/" + c.Name + ".jpg", c.Orientation});
    paths << files.back().Path;
  }
  ASSERT_EQ(test::WriteOrientedPictures(files, 64, 48), "");
  const QString thumbs = temp.Path() + "/thumbs";
  QDir().mkpath(thumbs);
  list->SetThumbFolder(thumbs);
  Notices notices(*list);
  list->AddPictures(paths);
  ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));
  ASSERT_EQ(list->Count(), 8);
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(cases[i].Name);
    TPictureObject& picture = *list->GetPicture(i);
    EXPECT_EQ(picture.Rotation, cases[i].Code);
    QString why;
    TBitmap shown;
    ASSERT_TRUE(picture.RenderBitmap(&shown, 64, 48, 2));
    EXPECT_TRUE(test::ShowsUprightScene(shown.Image(), &why)) << "page: " << why.toStdString();
    ASSERT_TRUE(picture.Thumb.Stored());
    TBitmap thumbnail;
    int a = 0, b = 0, tag = 0;
    store.File()->GetThumbWithInfo(&thumbnail, picture.Thumb.RecordIndex, a, b, tag);
    EXPECT_TRUE(test::ShowsUprightScene(thumbnail.Image(), &why)) << "thumbnail: " << why.toStdString();
    EXPECT_GT(picture.Thumb.ImageWidth, picture.Thumb.ImageHeight);
  }

  // An album that names the same files keeps the codes it stores, also none.
  QByteArray text = "[Pictures]\r\nNumber=2\r\nFile1=" + paths[5].toUtf8() + "\r\nFile2=" + paths[7].toUtf8() +
                    "\r\nRotation2=3\r\n[Pages]\r\nPageCount=2\r\n";
  const QString album = temp.File("stored.alb");
  test::WriteAll(album, text);
  auto reread = NewList();
  reread->SetThumbFolder(thumbs);
  Notices read(*reread);
  reread->LoadFromFile(album, 100, temp.Path() + "/");
  ASSERT_TRUE(PumpUntil([&] { return read.loaded; }));
  ASSERT_EQ(reread->Count(), 2);
  EXPECT_EQ(reread->GetPicture(0)->Rotation, 0);
  EXPECT_EQ(reread->GetPicture(1)->Rotation, 3);
  // The store's upright thumbnail of the first is not the one this album's code shows.
  EXPECT_LT(reread->GetPicture(0)->Thumb.ImageWidth, reread->GetPicture(0)->Thumb.ImageHeight);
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

// An album naming a few files again and again: each file's thumbnail is made once, for its
// first picture, and every later picture of the file finds it in the store, however far
// ahead of the reader its file was looked up in the index; a second opening makes none.
TEST_F(Loader, AFileNamedAgainFindsTheThumbnailMadeForItsFirstPicture) {
  test::AlbumSpec recipe;
  recipe.Count = 3;
  recipe.Width = 64;
  recipe.Height = 48;
  test::MakeAlbum(temp.Path() + "/album", recipe);
  constexpr int kCount = 150;
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(kCount) + "\r\n";
  for (int n = 1; n <= kCount; ++n)
    text += "File" + QByteArray::number(n) + "=*rel*Pictures\\pic" + QByteArray::number((n - 1) % 3 + 1) + ".jpg\r\n";
  text += "[Pages]\r\nPageCount=1\r\nPicCount0=2\r\n";
  const QString album = temp.Path() + "/album/repeat.alb";
  test::WriteAll(album, text);
  const QString thumbs = temp.Path() + "/thumbs";
  QDir().mkpath(thumbs);
  for (const char* opening : {"cold", "warm"}) {
    auto read = NewList();
    read->SetThumbFolder(thumbs);
    Notices notices(*read);
    read->LoadFromFile(album, 100, temp.Path() + "/album/");
    ASSERT_TRUE(PumpUntil([&] { return notices.loaded; })) << opening;
    ASSERT_EQ(read->Count(), kCount) << opening;
    EXPECT_EQ(store.File()->Count(), 3) << opening;
    for (int i = 0; i < kCount; ++i) {
      ASSERT_TRUE(read->GetPicture(i)->Thumb.Stored()) << opening << " " << i;
      EXPECT_EQ(read->GetPicture(i)->Thumb.RecordIndex, read->GetPicture(i % 3)->Thumb.RecordIndex)
          << opening << " " << i;
    }
  }
}

namespace {
// An album of the pictures named, in one folder, all on one page.
QString AlbumOf(const QString& folder, const QStringList& names) {
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(names.size()) + "\r\n";
  for (int n = 0; n < names.size(); ++n) text += "File" + QByteArray::number(n + 1) + "=*rel*" + names[n].toUtf8() + "\r\n";
  text += "[Pages]\r\nPageCount=1\r\nPicCount0=" + QByteArray::number(names.size()) + "\r\n";
  QString path = folder + "/album.alb";
  test::WriteAll(path, text);
  return path;
}

// Files may not grow past their present size while it lives (writes fail with EFBIG).
class NoFileGrowth {
 public:
  explicit NoFileGrowth(qint64 limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = saved_;
    lower.rlim_cur = rlim_t(limit);
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~NoFileGrowth() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};
}  // namespace

// A thumbnail the store cannot take stays in a strip, and every picture still loads.
TEST_F(Loader, ThumbnailsTheStoreCannotTakeStayInStripsAndTheWholeAlbumLoads) {
  const QString folder = temp.Path() + "/pics";
  QDir().mkpath(folder);
  const QStringList names = {"a.jpg", "panorama.jpg", "d.jpg", "e.jpg", "f.jpg"};
  for (int i = 0; i < names.size(); ++i)
    test::WritePicture(folder + "/" + names[i], names[i] == "panorama.jpg" ? 16000 : 400, names[i] == "panorama.jpg" ? 600 : 300, i);
  const QString album = AlbumOf(folder, names);
  struct Case {
    const char* what;
    bool writeError;
  } cases[] = {
      {"a panorama that once made a thumbnail wider than the store takes", false},
      {"a store that cannot be written", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    list = NewList();
    list->SetDialogs(&dialogs);
    store.Close();
    const QString thumbs = temp.Path() + "/thumbs" + QString::number(n++);
    QDir().mkpath(thumbs);
    list->SetThumbFolder(thumbs);
    ASSERT_TRUE(list->GetThumbFile()) << c.what;
    std::unique_ptr<NoFileGrowth> full;
    if (c.writeError) full = std::make_unique<NoFileGrowth>(QFileInfo(list->ThumbFileName()).size());
    Notices notices(*list);
    list->LoadFromFile(album, 180, folder + "/");
    ASSERT_TRUE(PumpUntil([&] { return notices.loaded; })) << c.what;
    full.reset();
    EXPECT_EQ(notices.seen.back(), "loaded 5") << c.what;
    ASSERT_EQ(list->Count(), 5) << c.what;
    EXPECT_EQ(list->LastThreadError, "") << c.what;
    EXPECT_FALSE(list->LoadIncomplete) << c.what;
    for (int i = 0; i < 5; ++i) {
      const ThumbState& thumb = list->GetPicture(i)->Thumb;
      EXPECT_EQ(thumb.Stored(), !c.writeError) << c.what << " " << i;
      EXPECT_TRUE(thumb.Stored() || thumb.Strip) << c.what << " " << i;
      EXPECT_EQ(thumb.ImageHeight, 180) << c.what << " " << i;
    }
    EXPECT_EQ(list->GetPicture(1)->Thumb.ImageWidth, MaxThumbWidth(180)) << c.what;
  }
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
}

namespace {
// Dialogs whose missing-file prompt fails: an error inside the reader's work.
class FailingPrompt : public FakeDialogs {
 public:
  TModalResult Message(const MessageRequest& request) override {
    if (request.Text.startsWith("The file ")) throw Exception("the prompt could not be shown");
    return FakeDialogs::Message(request);
  }
};
}  // namespace

TEST_F(Loader, AnErrorThatEndsTheReadIsShownAndTheAlbumIsMarkedIncomplete) {
  const QString folder = temp.Path() + "/pics";
  QDir().mkpath(folder);
  test::WritePicture(folder + "/a.jpg", 40, 30);
  FailingPrompt failing;
  failing.Answer(mrOk);
  list->SetDialogs(&failing);
  Notices notices(*list);
  list->LoadFromFile(AlbumOf(folder, {"a.jpg", "gone.jpg", "c.jpg"}), 100, folder + "/");
  ASSERT_TRUE(PumpUntil([&] { return failing.MessageTexts().size() == 1; }));
  EXPECT_EQ(list->Count(), 1);
  EXPECT_TRUE(list->LoadIncomplete);
  EXPECT_EQ(failing.MessageTexts()[0],
            "Loading stopped because of an error: the prompt could not be shown\n\nOnly 1 pictures of the album could be "
            "read. Saving the album now would leave out the others.");

  // A later complete read of another list is not marked.
  auto whole = NewList();
  Notices second(*whole);
  whole->LoadFromFile(AlbumOf(folder, {"a.jpg"}), 100, folder + "/");
  ASSERT_TRUE(PumpUntil([&] { return second.loaded; }));
  EXPECT_FALSE(whole->LoadIncomplete);
}

TEST_F(Loader, NoMissingFileQuestionOnceAStopWasAsked) {
  list->LoadFromFile(MissingAlbum(temp, 3, 1), 100, temp.Path() + "/");
  // The reader's first call into the main thread reads the pages; its next asks about the
  // first missing file, and waits there for the main thread.
  QElapsedTimer waited;
  waited.start();
  // One call only: the question, queued while the pages are read, must wait for the stop.
  while (TThread::CheckSynchronize(1) == 0 && waited.elapsed() < 20000) QThread::msleep(2);
  QThread::msleep(300);
  list->TerminateThreads();
  list->WaitForThreads();
  EXPECT_TRUE(dialogs.MessageTexts().isEmpty());
  EXPECT_TRUE(list->GetIdle());
}

// Remaking thumbnails while their controls paint: the controls only ever see thumb state
// the main thread set (clean under ThreadSanitizer).
TEST_F(Loader, ThumbnailsAreRemadeWhileTheirControlsPaint) {
  test::AlbumSpec recipe;
  recipe.Count = 24;
  recipe.PerPage = 4;
  const QString album = test::MakeAlbum(temp.Path() + "/album", recipe);
  for (bool withStore : {true, false}) {
    list = NewList();
    list->SetDialogs(&dialogs);
    store.Close();
    if (withStore) {
      const QString thumbs = temp.Path() + "/thumbs";
      QDir().mkpath(thumbs);
      list->SetThumbFolder(thumbs);
    }
    Notices notices(*list);
    list->LoadFromFile(album, 60, temp.Path() + "/album/");
    ASSERT_TRUE(PumpUntil([&] { return notices.loaded; }));

    ScrollBox view;
    view.resize(900, 700);
    std::vector<TThumbImage*> controls;
    for (int i = 0; i < list->Count(); ++i) {
      auto* control = new TThumbImage(&list->GetPicture(i)->Thumb, view.Client());
      control->SetView(&view);
      control->setGeometry(10 + (i % 6) * 140, 10 + (i / 6) * 140, 133, 100);
      controls.push_back(control);
    }
    view.show();
    notices.seen.clear();
    notices.loaded = false;
    list->SetThumbSize(100);
    QElapsedTimer waited;
    waited.start();
    int paints = 0;
    while (!notices.loaded && waited.elapsed() < 20000) {
      view.viewport()->grab();
      ++paints;
      TThread::CheckSynchronize();
      QCoreApplication::processEvents();
    }
    ASSERT_TRUE(notices.loaded) << withStore;
    EXPECT_GT(paints, 0);
    EXPECT_EQ(notices.Joined(), "progress 1, progress 21, progress 24, loaded 24, ") << withStore;
    const QImage shown = view.viewport()->grab().toImage();
    for (int i = 0; i < list->Count(); ++i) {
      const ThumbState& thumb = list->GetPicture(i)->Thumb;
      EXPECT_EQ(thumb.ImageHeight, 100) << i;
      EXPECT_EQ(thumb.Stored(), withStore) << i;
      const QPoint middle = controls[size_t(i)]->geometry().center();
      EXPECT_NE(shown.pixel(middle) & 0xFFFFFF, 0xFFFFFFu) << withStore << " " << i;
    }
  }
}

// The decode-ahead budget only decides how many decodes run at once: the album, its
// thumbnails and its notices come out the same.
TEST_F(Loader, TheDecodeBudgetChangesNothingButMemory) {
  test::AlbumSpec recipe;
  recipe.Count = 8;
  recipe.PerPage = 2;
  const QString album = test::MakeAlbum(temp.Path() + "/album", recipe);
  struct Outcome {
    std::string notices;
    std::vector<int> widths;
    bool operator==(const Outcome&) const = default;
  };
  auto load = [&](int threads, qint64 budget) {
    SetLoaderDecodeThreads(threads);
    SetLoaderDecodeBudget(budget);
    list = NewList();
    list->SetDialogs(&dialogs);
    Notices notices(*list);
    list->LoadFromFile(album, 100, temp.Path() + "/album/");
    EXPECT_TRUE(PumpUntil([&] { return notices.loaded; }));
    Outcome out{notices.Joined(), {}};
    for (int i = 0; i < list->Count(); ++i) out.widths.push_back(list->GetPicture(i)->Thumb.ImageWidth);
    return out;
  };
  const Outcome plain = load(-1, 0);
  EXPECT_EQ(plain.widths.size(), 8u);
  EXPECT_EQ(load(4, 0), plain);
  EXPECT_EQ(load(4, 1), plain);  // one decode at a time
  SetLoaderDecodeThreads(0);
  SetLoaderDecodeBudget(0);
  EXPECT_EQ(LoaderDecodeBudget(), kDefaultDecodeBudget);
}

TEST(ThumbDecodeBytes, FollowsTheDecodeEachFileGets) {
  TempFolder temp;
  test::WritePicture(temp.File("a.jpg"), 1600, 1200);
  test::WritePicture(temp.File("a.png"), 800, 600);
  const qint64 jpegBytes = QFileInfo(temp.File("a.jpg")).size();
  struct Case {
    const char* name;
    QString path;
    bool pretty;
    qint64 expected;
  } cases[] = {
      {"JPEG decoded at 1/8 for 100 rows", temp.File("a.jpg"), false, jpegBytes + 201 * 151 * 3},
      {"JPEG decoded at 1/4 for 200 rows", temp.File("a.jpg"), true, jpegBytes + 401 * 301 * 3},
      {"PNG decoded whole, then copied to 24 bits", temp.File("a.png"), false, 800 * 600 * 7},
      {"a missing file", temp.File("gone.jpg"), false, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ThumbDecodeBytes(c.path, 100, c.pretty), c.expected) << c.name;
}

namespace {

// What a ReadAhead run did: the items the thread was asked to make, in order, and the items
// the reader took with the thread's value.
struct AheadRun {
  std::vector<int> made, valued;
};

// Reads items 1 to Last through a ReadAhead whose thread makes item m as m * 10, fails for
// the items of Fails (raising for odd ones, giving nothing for even ones; never two in a
// row, nor the last), and stops at BlockAt until the reader has come to TakenWhileBlocked
// items from BlockAt on. The reader takes those at once, and the items it claimed with them;
// any other item once the thread has handed it over (a failed one: the next one).
AheadRun RunAhead(int Last, int Ring, int BlockAt, int TakenWhileBlocked, const std::set<int>& Fails) {
  std::mutex lock;
  std::condition_variable changed;
  AheadRun run;
  bool open = BlockAt == 0, entered = false;
  {
    ReadAhead<int> ahead;
    ahead.Start(1, Last, [&](int m) -> std::optional<int> {
      {
        std::unique_lock<std::mutex> guard(lock);
        run.made.push_back(m);
        changed.notify_all();
        if (m == BlockAt) {
          entered = true;
          changed.notify_all();
          changed.wait(guard, [&] { return open; });
        }
      }
      if (Fails.count(m)) {
        if (m % 2) throw std::runtime_error("unreadable");
        return std::nullopt;
      }
      return m * 10;
    }, Ring);
    int takenWhileBlocked = 0, claimedUpTo = 0;
    for (int n = 1; n <= Last; ++n) {
      const bool blocked = BlockAt > 0 && n >= BlockAt && takenWhileBlocked < TakenWhileBlocked;
      if (blocked) {
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return entered; });
        // The first item the thread is making: the reader claims it and the next few.
        if (n == BlockAt) claimedUpTo = n + ReadAhead<int>::kReaderClaims - 1;
      } else if (n > claimedUpTo) {
        const int handed = Fails.count(n) ? n + 1 : n;
        while (!ahead.Peek(handed)) std::this_thread::yield();
      }
      std::optional<int> value = ahead.Take(n);
      if (value) {
        EXPECT_EQ(*value, n * 10) << n;
        run.valued.push_back(n);
      }
      if (blocked && ++takenWhileBlocked == TakenWhileBlocked) {
        // On once the thread has claimed its next item: the items taken meanwhile then find
        // it past them.
        std::unique_lock<std::mutex> guard(lock);
        const size_t made = run.made.size();
        open = true;
        changed.notify_all();
        changed.wait(guard, [&] { return run.made.size() > made; });
      }
    }
  }
  return run;
}

std::vector<int> Range(int From, int To) {
  std::vector<int> items;
  for (int n = From; n <= To; ++n) items.push_back(n);
  return items;
}

std::vector<int> Joined(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

TEST(ReadAhead, EachItemIsMadeOnceButTheOneInTheMakingWhenTheReaderComesToIt) {
  constexpr int k = ReadAhead<int>::kReaderClaims;
  struct Case {
    const char* name;
    int last, ring, blockAt, takenWhileBlocked;
    std::set<int> fails;
    std::vector<int> made, valued;
  } cases[] = {
      {"the thread makes every item ahead", 40, 512, 0, 0, {}, Range(1, 40), Range(1, 40)},
      {"a ring shorter than the album: the thread waits for the reader", 40, 4, 0, 0, {}, Range(1, 40), Range(1, 40)},
      {"items whose making raises or gives nothing are the reader's", 12, 512, 0, 0, {5, 8}, Range(1, 12),
       Joined(Joined(Range(1, 4), {6, 7}), Range(9, 12))},
      {"the reader at the item in the making makes the next ones itself", 3 + k + 4, 512, 3, 1, {},
       Joined(Range(1, 3), Range(3 + k, 3 + k + 4)), Joined(Range(1, 2), Range(3 + k, 3 + k + 4))},
      {"a thread held up at the first item goes on past the reader's claim", 10 + k + 2, 512, 1, 10, {},
       Joined({1}, Range(1 + k, 10 + k + 2)), Range(1 + k, 10 + k + 2)},
  };
  for (const Case& c : cases) {
    const AheadRun run = RunAhead(c.last, c.ring, c.blockAt, c.takenWhileBlocked, c.fails);
    EXPECT_EQ(run.made, c.made) << c.name;
    EXPECT_EQ(run.valued, c.valued) << c.name;
  }
}

TEST(ReadAhead, AReaderThatStopsEarlyEndsTheThreadWaitingForRoom) {
  std::atomic<int> made{0};
  {
    ReadAhead<int> ahead;
    ahead.Start(1, 1000, [&](int m) -> std::optional<int> {
      ++made;
      return m;
    }, 4);
    while (!ahead.Peek(2)) std::this_thread::yield();
    EXPECT_EQ(ahead.Take(1).value_or(0), 1);
  }
  // Four ahead of the item taken, and at most the one it claimed when it saw no room.
  EXPECT_LE(made.load(), 6);
}

// Several threads, each making every k-th item: every item is made once, by its stripe's
// thread, and the reader takes them in order with their values, whatever the ring.
TEST(StripedReadAhead, EveryItemIsMadeOnceByItsStripeAndTakenInOrder) {
  struct Case {
    const char* name;
    int from, last, stripes, ring;
  } cases[] = {
      {"one stripe is a plain read ahead", 1, 40, 1, 512},
      {"three stripes", 5, 100, 3, 512},
      {"more stripes than items", 1, 3, 8, 512},
      {"a short ring: the threads wait for the reader", 1, 200, 4, 8},
  };
  for (const Case& c : cases) {
    std::mutex lock;
    std::multiset<int> made;
    std::set<std::thread::id> threads;
    {
      StripedReadAhead<int> ahead;
      ahead.Start(c.from, c.last, [&](int m) -> std::optional<int> {
        std::lock_guard<std::mutex> guard(lock);
        made.insert(m);
        threads.insert(std::this_thread::get_id());
        return m * 10;
      }, c.stripes, c.ring);
      for (int n = c.from; n <= c.last; ++n) {
        while (!ahead.Peek(n)) std::this_thread::yield();
        EXPECT_EQ(ahead.Take(n).value_or(-1), n * 10) << c.name << " " << n;
      }
    }
    const std::vector<int> all = Range(c.from, c.last);
    EXPECT_EQ(made, std::multiset<int>(all.begin(), all.end())) << c.name;
    EXPECT_EQ(int(threads.size()), std::min(c.stripes, c.last - c.from + 1)) << c.name;
  }
}

// A stripe whose thread is held up leaves its items to the reader, which never waits for it;
// the other stripes' items still come from their threads.
TEST(StripedReadAhead, AHeldUpStripeLeavesItsItemsToTheReader) {
  std::mutex lock;
  std::condition_variable changed;
  bool open = false;
  std::atomic<int> madeByThreads{0};
  std::vector<int> valued;
  {
    StripedReadAhead<int> ahead;
    ahead.Start(1, 30, [&](int m) -> std::optional<int> {
      if (m % 3 == 2) {  // the second stripe's thread stops at its first item
        std::unique_lock<std::mutex> guard(lock);
        changed.wait(guard, [&] { return open; });
      }
      ++madeByThreads;
      return m;
    }, 3);
    for (int n = 1; n <= 30; ++n) {
      if (n % 3 != 2)
        while (!ahead.Peek(n)) std::this_thread::yield();
      if (std::optional<int> value = ahead.Take(n)) {
        EXPECT_EQ(*value, n);
        valued.push_back(n);
      }
    }
    {
      std::lock_guard<std::mutex> guard(lock);
      open = true;
    }
    changed.notify_all();
  }
  std::vector<int> expected;
  for (int n = 1; n <= 30; ++n)
    if (n % 3 != 2) expected.push_back(n);
  EXPECT_EQ(valued, expected);
}
