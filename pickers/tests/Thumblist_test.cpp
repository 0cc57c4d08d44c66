#include <QFile>
#include <QImage>
#include <QPainter>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <set>
#include <sys/stat.h>

#include "foundations/FastInifile.h"
#include "foundations/ReducedDecode.h"
#include "foundations/ThumbFile.h"
#include "pickers/Thumblist.h"
#include "platform/Exception.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

// A worker that counts its decodes and may run a step before each.
class ProbeThread : public TMakeThumbsThread {
 public:
  ProbeThread(std::atomic<int>* Decodes, std::function<void(const QString&)> Before)
      : decodes_(Decodes), before_(std::move(Before)) {}
  ~ProbeThread() override { TerminateAndWait(); }
  void Decode(const QString& FileName, TBitmap* Bitmap, bool& Ok) { TMakeThumbsThread::MakeThumb(FileName, Bitmap, Ok); }

 protected:
  void MakeThumb(const QString& FileName, TBitmap* Bitmap, bool& Ok) override {
    if (before_) before_(FileName);
    if (decodes_) ++*decodes_;
    TMakeThumbsThread::MakeThumb(FileName, Bitmap, Ok);
  }

 private:
  std::atomic<int>* decodes_;
  std::function<void(const QString&)> before_;
};

void UseProbe(TThumblist& list, std::atomic<int>* decodes, std::function<void(const QString&)> before = {}) {
  list.ThreadClass = [decodes, before] { return std::make_unique<ProbeThread>(decodes, before); };
}

// Every item has its thumbnail or is known to have none, and no thread is left.
bool Settled(const TThumblist& list) {
  if (!list.ThreadIds().empty()) return false;
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetThumbIndex(i) < 0 && !list.GetThumbFailed(i)) return false;
  return true;
}

QStringList Jpegs(const TempFolder& temp, int count, int width = 40, int height = 30) {
  QStringList files;
  for (int n = 0; n < count; ++n) {
    files << temp.File(QString("p%1.jpg").arg(n, 3, 10, QChar('0')));
    test::WritePicture(files.back(), width, height, n);
  }
  return files;
}

// Holds a worker in its decode until opened (or for 20 s at most, so that a test that
// fails does not hang), so a test can act while it is busy.
class Gate {
 public:
  void Pass() {
    std::unique_lock lock(m_);
    entered_ = true;
    cv_.notify_all();
    cv_.wait_for(lock, std::chrono::seconds(20), [&] { return open_; });
    passed_ = true;
  }
  bool WaitEntered() {
    std::unique_lock lock(m_);
    return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return entered_; });
  }
  void Open() {
    {
      std::lock_guard lock(m_);
      open_ = true;
    }
    cv_.notify_all();
  }
  bool Passed() {
    std::lock_guard lock(m_);
    return passed_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool entered_ = false, open_ = false, passed_ = false;
};

void MakeFifo(const QString& path) { ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0); }

}  // namespace

// Readable pictures get a thumbnail of the list's height; anything that cannot be read,
// whatever the reason, gets the placeholder, and none of them holds the worker up.
TEST(Thumblist, EveryFileGetsAThumbnailOrThePlaceholder) {
  TempFolder temp, cache;
  test::WritePicture(temp.File("photo.jpg"), 160, 120, 1);
  test::WritePicture(temp.File("upright.jpg"), 60, 120, 2);
  test::WritePicture(temp.File("picture.bmp"), 90, 60, 3);
  test::WritePicture(temp.File("drawing.png"), 120, 120, 4);
  test::WriteAll(temp.File("broken.jpg"), QByteArray("\xFF\xD8\xFF\xE0 not really a jpeg", 22));
  test::WriteAll(temp.File("cut.jpg"), test::ReadAll(temp.File("photo.jpg")).left(200));
  test::WriteAll(temp.File("empty.jpg"), QByteArray());
  test::WriteAll(temp.File("notes.txt"), "text");
  MakeFifo(temp.File("pipe.jpg"));
  struct Case {
    const char* name;
    QString file;
    int width;  // 0: the placeholder
  } cases[] = {
      {"a landscape JPEG", temp.File("photo.jpg"), 80},
      {"an upright JPEG", temp.File("upright.jpg"), 30},
      {"a BMP", temp.File("picture.bmp"), 90},
      {"a PNG through the general readers", temp.File("drawing.png"), 60},
      {"a broken JPEG", temp.File("broken.jpg"), 0},
      {"a JPEG cut short", temp.File("cut.jpg"), 0},
      {"a 0-byte file", temp.File("empty.jpg"), 0},
      {"a file of no picture type", temp.File("notes.txt"), 0},
      {"a FIFO", temp.File("pipe.jpg"), 0},
      {"a file that does not exist", temp.File("gone.jpg"), 0},
      {"a folder", temp.Path(), 0},
  };
  TThumblist list;
  list.SetThumbSize(60);
  list.SetThumbFolder(cache.Path());
  QStringList files;
  for (const Case& c : cases) files << c.file;
  list.Assign(files);
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const Case& c = cases[i];
    if (c.width > 0) {
      ASSERT_GE(list.GetThumbIndex(i), 0) << c.name;
      EXPECT_FALSE(list.GetThumbFailed(i)) << c.name;
      EXPECT_EQ(list.Store()->GetThumbRect(list.GetThumbIndex(i)), QRect(0, 0, c.width, 60)) << c.name;
      EXPECT_EQ(list.GetThumbWidth(i), c.width) << c.name;
    } else {
      EXPECT_EQ(list.GetThumbIndex(i), -1) << c.name;
      EXPECT_TRUE(list.GetThumbFailed(i)) << c.name;
      EXPECT_EQ(list.GetThumbWidth(i), 80) << c.name << ": the 4:3 placeholder";
    }
  }
}

// A file removed while the worker runs: it gets the placeholder, the rest go on.
TEST(Thumblist, AFileDeletedMidRunGetsThePlaceholder) {
  TempFolder temp, cache;
  const QStringList files = Jpegs(temp, 6);
  TThumblist list;
  list.SetThumbSize(30);
  list.SetThumbFolder(cache.Path());
  UseProbe(list, nullptr, [&](const QString& file) {
    if (file == files[1]) QFile::remove(files[4]);
  });
  list.Assign(files);
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
  for (int i = 0; i < files.size(); ++i) EXPECT_EQ(list.GetThumbFailed(i), i == 4) << i;
}

// The worker is called for files that vanished between the listing and the decode: it
// answers "no thumbnail" rather than failing.
TEST(Thumblist, TheWorkerAnswersFalseForAMissingFile) {
  TempFolder temp;
  ProbeThread probe(nullptr, {});
  TBitmap bitmap;
  bool ok = true;
  EXPECT_NO_THROW(probe.Decode(temp.File("gone.jpg"), &bitmap, ok));
  EXPECT_FALSE(ok);
  EXPECT_THROW(probe.Decode(temp.File("gone.jpg"), nullptr, ok), Exception);
}

// Thumbnails already made are taken from the cache, in the same list and in a later one
// over the same folder, without decoding the picture again.
TEST(Thumblist, AFileMetAgainIsServedFromTheCache) {
  TempFolder temp, cache;
  QStringList files = Jpegs(temp, 5);
  files << files[2];  // listed twice: one thumbnail
  std::atomic<int> decodes{0};
  std::vector<int> records;
  {
    TThumblist list;
    list.SetThumbSize(30);
    list.SetThumbFolder(cache.Path());
    UseProbe(list, &decodes);
    list.Assign(files);
    ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
    EXPECT_EQ(decodes.load(), 5);
    EXPECT_EQ(list.Store()->Count(), 5);
    EXPECT_EQ(list.GetThumbIndex(5), list.GetThumbIndex(2));

    list.Assign(files);
    for (int i = 0; i < list.Count(); ++i) records.push_back(list.GetThumbIndex(i));
    for (int i = 0; i < list.Count(); ++i) EXPECT_GE(records[size_t(i)], 0) << "known at once: " << i;
    ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
    EXPECT_EQ(decodes.load(), 5);
  }
  ASSERT_TRUE(QFile::exists(ThumblistIndexName(cache.Path())));
  {
    // The cache's two files as one seed: the index's length, the index, the store.
    const QByteArray index = test::ReadAll(ThumblistIndexName(cache.Path()));
    const quint32 length = quint32(index.size());
    test::KeepFuzzSeed("ThumbCacheFuzz", QByteArray(reinterpret_cast<const char*>(&length), 4) + index +
                                             test::ReadAll(ThumblistStoreName(cache.Path())));
  }
  TThumblist later;
  later.SetThumbSize(30);
  later.SetThumbFolder(cache.Path());
  UseProbe(later, &decodes);
  for (const QString& file : files) later.Add(file);
  for (int i = 0; i < later.Count(); ++i) EXPECT_EQ(later.GetThumbIndex(i), records[size_t(i)]) << i;
  later.StartThread();
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(later); }));
  EXPECT_EQ(decodes.load(), 5);
}

TEST(Thumblist, TheCacheFilesGoWithTheListOnlyWhenAskedTo) {
  for (bool deleteFiles : {false, true}) {
    TempFolder temp, cache;
    {
      TThumblist list;
      list.DeleteFilesOnDestroy = deleteFiles;
      list.SetThumbFolder(cache.Path());
      list.Assign(Jpegs(temp, 2));
      ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
    }
    EXPECT_EQ(QFile::exists(ThumblistIndexName(cache.Path())), !deleteFiles) << deleteFiles;
    EXPECT_EQ(QFile::exists(ThumblistStoreName(cache.Path())), !deleteFiles) << deleteFiles;
  }
}

TEST(Thumblist, AMissingCacheFolderIsRefused) {
  TempFolder temp;
  TThumblist list;
  try {
    list.SetThumbFolder(temp.File("gone"));
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "Temp thumb-folder does not exist");
  }
}

// A damaged cache left behind is a lost cache: the list starts an empty one.
TEST(Thumblist, ADamagedCacheStartsEmpty) {
  TempFolder temp, cache;
  test::WriteAll(ThumblistStoreName(cache.Path()), QByteArray(300, 'x'));
  test::WriteAll(ThumblistIndexName(cache.Path()), "[" + QFile::encodeName(temp.Path()) + "/]\r\np000.jpg=7\r\n");
  TThumblist list;
  list.SetThumbFolder(cache.Path());
  list.Assign(Jpegs(temp, 1));
  EXPECT_EQ(list.GetThumbIndex(0), -1);
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
  EXPECT_EQ(list.GetThumbIndex(0), 0);
}

// A cache another list holds is neither taken over nor, when the second list goes,
// deleted under the first.
TEST(Thumblist, ACacheInUseIsLeftToItsList) {
  TempFolder temp, cache;
  TThumblist first;
  first.SetThumbFolder(cache.Path());
  first.Assign(Jpegs(temp, 2));
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(first); }));
  {
    TThumblist second;
    second.DeleteFilesOnDestroy = true;
    EXPECT_THROW(second.SetThumbFolder(cache.Path()), Exception);
    EXPECT_EQ(second.Store(), nullptr);
    EXPECT_TRUE(second.ThumbFolder().isEmpty());
    second.Assign(Jpegs(temp, 1));
    EXPECT_TRUE(second.ThreadIds().empty()) << "no cache, no thread";
  }
  EXPECT_TRUE(QFile::exists(ThumblistStoreName(cache.Path())));
  EXPECT_EQ(first.Store()->Count(), 2);
  first.Assign(first.FileNames());
  EXPECT_GE(first.GetThumbIndex(1), 0);
}

TEST(Thumblist, ThumbSizeIsSetOnceAndKeptSane) {
  struct Case {
    const char* name;
    int first, later, kept;
  } cases[] = {
      {"a usual size", 61, 100, 61},
      {"zero", 0, 50, kMinListThumbSize},
      {"negative", -20, 50, kMinListThumbSize},
      {"huge", 1 << 30, 50, kMaxListThumbSize},
  };
  for (const Case& c : cases) {
    TThumblist list;
    EXPECT_EQ(list.ThumbSize(), 80) << c.name;
    list.SetThumbSize(c.first);
    list.SetThumbSize(c.later);
    EXPECT_EQ(list.ThumbSize(), c.kept) << c.name;
  }
}

// Progress comes in batches: after the second file, then after more than count / 25 + 4
// new thumbnails, and once at the end.
TEST(Thumblist, ProgressIsReportedInBatches) {
  struct Case {
    const char* name;
    int files;
    int messages;
  } cases[] = {
      {"one file: only the end", 1, 1},
      {"two files: the second, then the end", 2, 2},
      {"100 files: the second, every ninth after it, the end", 100, 12},
  };
  TempFolder temp;
  const QStringList all = Jpegs(temp, 100, 16, 12);
  for (const Case& c : cases) {
    TempFolder cache;
    TThumblist list;
    list.ReportInterval = 0;
    list.SetThumbSize(12);
    list.SetThumbFolder(cache.Path());
    int messages = 0;
    list.OnThumbsReady.ConnectForLife([&](TThumblist* sender) {
      EXPECT_EQ(sender, &list);
      ++messages;
    });
    list.Assign(all.mid(0, c.files));
    ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); })) << c.name;
    EXPECT_EQ(messages, c.messages) << c.name;
  }
}

// A message names its thread by id: one from a thread that a newer start replaced, or
// from no thread of this list, changes nothing.
TEST(Thumblist, MessagesOfReplacedThreadsAreIgnored) {
  TempFolder temp, cache;
  const QStringList files = Jpegs(temp, 4);
  Gate gate;
  std::atomic<int> made{0};
  TThumblist list;
  list.SetThumbFolder(cache.Path());
  list.ThreadClass = [&] {
    const bool first = made++ == 0;
    return std::make_unique<ProbeThread>(nullptr, [&gate, first](const QString&) {
      if (first) gate.Pass();
    });
  };
  int ready = 0;
  list.OnThumbsReady.ConnectForLife([&](TThumblist*) { ++ready; });
  list.Assign(files);
  ASSERT_TRUE(gate.WaitEntered());
  const quint64 old = list.ThreadIds().at(0);
  list.StartThread();
  ASSERT_EQ(list.ThreadIds().size(), 2u);

  EXPECT_EQ(SendMessage(list.NotifyWindow(), WM_THUMBSMADE, qintptr(old), 0), 1);
  EXPECT_EQ(SendMessage(list.NotifyWindow(), WM_THUMBSMADE, qintptr(987654321), 0), 1);
  EXPECT_EQ(ready, 0);
  gate.Open();
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
  EXPECT_GT(ready, 0);
  for (int i = 0; i < files.size(); ++i) EXPECT_GE(list.GetThumbIndex(i), 0) << i;
  // The replaced thread's message now names no thread at all.
  const int before = ready;
  EXPECT_EQ(SendMessage(list.NotifyWindow(), WM_THUMBSMADE, qintptr(old), 0), 1);
  EXPECT_EQ(ready, before);
}

// Threads asked to end (an album of nothing chosen after one with pictures) stop at their
// next file and report nothing more.
TEST(Thumblist, TerminatedThreadsReportNothing) {
  TempFolder temp, cache;
  const QStringList files = Jpegs(temp, 5);
  Gate gate;
  TThumblist list;
  list.SetThumbFolder(cache.Path());
  UseProbe(list, nullptr, [&](const QString&) { gate.Pass(); });
  int ready = 0;
  list.OnThumbsReady.ConnectForLife([&](TThumblist*) { ++ready; });
  list.Assign(files);
  ASSERT_TRUE(gate.WaitEntered());
  const quint64 id = list.ThreadIds().at(0);
  list.TerminateThreads();
  EXPECT_EQ(SendMessage(list.NotifyWindow(), WM_THUMBSMADE, qintptr(id), 0), 1);
  gate.Open();
  ASSERT_TRUE(test::PumpUntil([&] { return list.ThreadIds().empty(); }));
  EXPECT_EQ(ready, 0);
  for (int i = 1; i < files.size(); ++i) EXPECT_EQ(list.GetThumbIndex(i), -1) << i;
}

// Several workers share one list: every file is decoded once and gets its own record.
TEST(Thumblist, SeveralWorkersMakeEachThumbnailOnce) {
  TempFolder temp, cache;
  const QStringList files = Jpegs(temp, 40);
  std::atomic<int> decodes{0};
  TThumblist list;
  list.Workers = 4;
  list.SetThumbSize(20);
  list.SetThumbFolder(cache.Path());
  UseProbe(list, &decodes);
  list.Assign(files);
  EXPECT_EQ(list.ThreadIds().size(), 4u);
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
  EXPECT_EQ(decodes.load(), 40);
  std::set<int> records;
  for (int i = 0; i < list.Count(); ++i) records.insert(list.GetThumbIndex(i));
  EXPECT_EQ(records.size(), 40u);
  EXPECT_EQ(*records.begin(), 0);
}

// Stopping waits for busy workers and leaves none behind; a new folder starts over in a
// cache of its own.
TEST(Thumblist, StoppingWhileBusyEndsEveryWorker) {
  TempFolder temp, cache, other;
  const QStringList files = Jpegs(temp, 30, 200, 150);
  TThumblist list;
  list.Workers = 3;
  list.SetThumbFolder(cache.Path());
  list.Assign(files);
  list.StartThread();
  list.StopThreads();
  EXPECT_TRUE(list.ThreadIds().empty());
  list.Assign(files);
  list.SetThumbFolder(other.Path());
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.GetThumbIndex(i), -1) << "a new cache knows nothing";
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
  EXPECT_EQ(list.Store()->FileName(), ThumblistStoreName(other.Path()));
}

namespace {
// The box of the pixels that are not white.
QRect Drawn(const QImage& image) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (qRed(p) + qGreen(p) + qBlue(p) < 3 * 250) box |= QRect(x, y, 1, 1);
    }
  return box;
}
}  // namespace

TEST(Thumblist, DrawThumbCentresTheThumbnail) {
  TempFolder temp, cache;
  QImage dark(160, 120, QImage::Format_RGB32);
  dark.fill(QColor(20, 40, 120));
  ASSERT_TRUE(dark.save(temp.File("dark.jpg"), "JPEG", 95));
  TThumblist list;
  list.SetThumbSize(60);
  list.SetThumbFolder(cache.Path());
  list.Assign({temp.File("dark.jpg"), temp.File("gone.jpg")});
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
  struct Case {
    const char* name;
    int item;
    QRect rect;
    QRect drawn;
  } cases[] = {
      {"in a wide cell", 0, QRect(0, 0, 200, 100), QRect(60, 20, 80, 60)},
      {"in an offset cell", 0, QRect(10, 5, 100, 70), QRect(20, 10, 80, 60)},
      {"an item outside the list", 2, QRect(0, 0, 200, 100), QRect()},
      {"a negative item", -1, QRect(0, 0, 200, 100), QRect()},
  };
  for (const Case& c : cases) {
    QImage canvas(220, 110, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
      QPainter painter(&canvas);
      list.DrawThumb(painter, c.rect, c.item);
    }
    EXPECT_EQ(Drawn(canvas), c.drawn) << c.name;
  }
  // The placeholder is centred the same way.
  QImage canvas(220, 110, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    list.DrawThumb(painter, QRect(0, 0, 200, 100), 1);
  }
  const QRect cross = Drawn(canvas);
  ASSERT_FALSE(cross.isEmpty());
  EXPECT_TRUE(QRect(60, 20, 80, 60).contains(cross)) << "placeholder drawn at " << cross.x() << "," << cross.y();
}

// Closing the list, or pointing it at another cache, leaves a decode in progress to end on
// its own: neither waits for it, and what it makes afterwards goes nowhere.
TEST(Thumblist, ClosingOrSwitchingNeverWaitsForADecode) {
  struct Case {
    const char* name;
    bool close;  // else: a new cache folder
  } cases[] = {{"closing", true}, {"another cache", false}};
  for (const Case& c : cases) {
    TempFolder temp, cache, other;
    const QStringList files = Jpegs(temp, 3);
    Gate slow;
    auto list = std::make_unique<TThumblist>();
    list->DeleteFilesOnDestroy = true;
    list->SetThumbFolder(cache.Path());
    UseProbe(*list, nullptr, [&](const QString& file) {
      if (file == files[0]) slow.Pass();
    });
    list->Assign(files);
    ASSERT_TRUE(slow.WaitEntered()) << c.name;
    if (c.close) {
      list.reset();
      EXPECT_FALSE(slow.Passed()) << c.name << ": the list waited for the decode";
      EXPECT_FALSE(QFile::exists(ThumblistStoreName(cache.Path()))) << c.name;
    } else {
      list->SetThumbFolder(other.Path());
      EXPECT_FALSE(slow.Passed()) << c.name << ": the list waited for the decode";
    }
    slow.Open();
    ASSERT_TRUE(test::PumpUntil([&] { return DetachedThreadCount() == 0; })) << c.name;
    if (!c.close) {
      ASSERT_TRUE(test::PumpUntil([&] { return Settled(*list); })) << c.name;
      EXPECT_EQ(list->Store()->Count(), 3) << c.name << ": the new cache has each file once";
    }
  }
}

// Pictures decoded whole wait for room in the process's decode budget, and a worker that
// is no longer wanted gives up waiting.
TEST(Thumblist, WholeDecodesWaitForTheBudget) {
  TempFolder temp, cache;
  test::WritePicture(temp.File("a.ppm"), 300, 200, 1);
  DecodeBudget& budget = DecodeBudget::Shared();
  ASSERT_TRUE(budget.Acquire(budget.Bytes(), {}));
  TThumblist list;
  list.SetThumbSize(40);
  list.SetThumbFolder(cache.Path());
  list.Assign({temp.File("a.ppm")});
  const bool waited = test::PumpUntil([&] { return budget.Waiting() == 1; }, 5000);
  EXPECT_TRUE(waited) << "the worker decoded without room in the budget";
  list.TerminateThreads();
  EXPECT_TRUE(test::PumpUntil([&] { return list.ThreadIds().empty(); }));
  EXPECT_EQ(budget.Waiting(), 0);
  EXPECT_EQ(list.GetThumbIndex(0), -1);
  EXPECT_FALSE(list.GetThumbFailed(0)) << "given up, not unreadable";

  list.StartThread();
  budget.Release(budget.Bytes());
  ASSERT_TRUE(test::PumpUntil([&] { return Settled(list); }));
  EXPECT_EQ(list.GetThumbWidth(0), 60);
  EXPECT_EQ(budget.InFlight(), 0);
}
