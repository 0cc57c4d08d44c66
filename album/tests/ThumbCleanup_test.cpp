#include "album/ThumbCleanup.h"

#include "album/AlbumThumbStore.h"
#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"
#include "testsupport/TestSupport.h"

#include <QDir>
#include <QFile>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velmora;
using velmora::test::TempFolder;
using velmora::test::WriteAll;

namespace {

constexpr qint64 kMB = 1048576;

TEST(ThumbCleanupPlan, DropsLeastRecentlyUsedFirst) {
  struct Case {
    const char* name;
    std::vector<int> tags;
    std::vector<qint64> sizes;
    qint64 fileSize, limitMB, cacheMB;
    std::vector<int> expected;
    bool compact;
  } cases[] = {
      {"below the limit: only aged", {100, 50, 2, 1}, {kMB, kMB, kMB, kMB}, 4 * kMB, 64, 64, {99, 49, 1, 1}, false},
      {"below the limit with an unused record", {100, 0}, {kMB, kMB}, 2 * kMB, 64, 64, {99, 0}, true},
      {"70 MB over 64: oldest go until 54 MB",
       {100, 1, 30, 2, 3, 100, 2},
       {10 * kMB, 4 * kMB, 10 * kMB, 5 * kMB, 6 * kMB, 20 * kMB, 15 * kMB},
       70 * kMB, 64, 64,
       // Aged: 99,1,29,1,2,99,1. Age 1: record 1 (66), record 3 (61), record 6 (46 <= 54): stop.
       {99, 0, 29, 0, 2, 99, 0}, true},
      {"unused before oldest", {0, 2, 0}, {2 * kMB, 2 * kMB, 2 * kMB}, 13 * kMB, 12, 20, {0, 1, 0}, true},
      {"records in use are never dropped", {100, 101, 100}, {30 * kMB, 30 * kMB, 30 * kMB}, 90 * kMB, 10, 10,
       {99, 100, 99}, false},
      // 3000 MB is more bytes than an int holds: the limit must not wrap to a negative size.
      {"limits beyond 2 GB", {5, 5}, {kMB, kMB}, 2 * kMB, 3000, 3000, {4, 4}, false},
      {"store beyond 4 GB over a 4 GB limit", {1, 100}, {3 * 1024 * kMB, 2 * 1024 * kMB}, 5 * 1024 * kMB, 4096, 4096,
       {0, 99}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ThumbCleanupPlan plan = PlanThumbCleanup(c.tags, c.sizes, c.fileSize, c.limitMB, c.cacheMB);
    EXPECT_EQ(plan.Tags, c.expected);
    EXPECT_EQ(plan.Compact, c.compact);
  }
}

TEST(ThumbCleanupPlan, IndexMapIsInverted) {
  struct Case {
    const char* name;
    std::vector<int> indexMap;
    int oldCount;
    std::vector<int> expected;
  } cases[] = {
      {"nothing dropped", {0, 1, 2}, 3, {0, 1, 2}},
      {"middle dropped", {0, 2, 3}, 4, {0, -1, 1, 2}},
      {"first and last dropped", {1, 2}, 4, {-1, 0, 1, -1}},
      {"all dropped", {}, 2, {-1, -1}},
      {"appended records past the old ones", {1, 2, 3}, 2, {-1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(InvertIndexMap(c.indexMap, c.oldCount), c.expected) << c.name;
}

TEST(ThumbCleanupIndex, KeysAreRenumberedOrDeleted) {
  TempFolder dir;
  const QString name = dir.File("Thumbs20.dat");
  WriteAll(name, "[Header]\r\nVersion=3\r\n[Images\\]\r\na.jpg=0\r\nb.jpg=1\r\nc.jpg=2\r\nd.jpg=x\r\ne.jpg=9\r\n"
                 "[Other\\]\r\nf.jpg=3\r\ng.jpg=1\r\n");
  THashIniFile index(name, true);
  RenumberThumbIndex(index, {-1, 0, 1, 2});
  QStringList keys;
  index.ReadSection("Images\\", keys);
  EXPECT_EQ(keys, (QStringList{"b.jpg", "c.jpg"}));
  EXPECT_EQ(index.ReadInteger("Images\\", "b.jpg", -5), 0);
  EXPECT_EQ(index.ReadInteger("Images\\", "c.jpg", -5), 1);
  EXPECT_EQ(index.ReadInteger("Other\\", "f.jpg", -5), 2);
  EXPECT_EQ(index.ReadInteger("Other\\", "g.jpg", -5), 0);
  EXPECT_EQ(index.ReadInteger("Header", "Version", -5), 3);
}

TEST(ThumbCleanupOldBitmaps, OnlyNumberedBitmapsAreDeleted) {
  TempFolder dir;
  QDir(dir.Path()).mkdir("thumbs");
  const QString folder = dir.File("thumbs");
  for (const char* file : {"th1.bmp", "th22.bmp", "thx.bmp", "th3.bmp"}) WriteAll(folder + "/" + file, "b");
  WriteAll(dir.File("th.bmp"), "keep");
  WriteAll(dir.File("victim.bmp"), "keep");
  WriteAll(folder + "/Thumbs.dat",
           "[General]\r\nx=3\r\n[Pics]\r\na=1\r\nb=22\r\nc=x\r\nd=/../victim\r\ne=/../\r\nf=\r\ng=1.5\r\n");
  EXPECT_EQ(DeleteOldThumbBitmaps(folder), 2);
  EXPECT_FALSE(QFile::exists(folder + "/th1.bmp"));
  EXPECT_FALSE(QFile::exists(folder + "/th22.bmp"));
  EXPECT_TRUE(QFile::exists(folder + "/thx.bmp"));
  EXPECT_TRUE(QFile::exists(folder + "/th3.bmp")) << "named only in [General]";
  EXPECT_TRUE(QFile::exists(dir.File("th.bmp")));
  EXPECT_TRUE(QFile::exists(dir.File("victim.bmp")));
}

// Giving up a thumbnails folder deletes the cache's own files only: a folder the user
// picked keeps its photos and its folders, and a link of a cache's name goes, not what it
// leads to.
TEST(ThumbStoreFiles, OnlyTheCachesOwnFilesAreDeleted) {
  TempFolder dir;
  QDir(dir.Path()).mkdir("thumbs");
  const QString folder = dir.File("thumbs");
  struct Entry {
    const char* name;
    bool deleted;
  } entries[] = {
      {"Album20.tfl", true},           {"Album20.jtf", true},
      {"Thumbs20.dat", true},          {"Thumbs.dat", true},
      {"Albums.tfl", true},            {"th7.bmp", true},  // named by the old index
      {"Album20.tfl.~part-x1", true},  {"Thumbs20.dat.~new", true},
      {"holiday.jpg", false},          {"th8.bmp", false},  // not named by it
      {"album20.tfl", false},          {"Album20.tfl.bak", false},
      {"notes.txt", false},
  };
  for (const Entry& e : entries) WriteAll(folder + "/" + e.name, "x");
  WriteAll(folder + "/Thumbs.dat", "[Pics]\r\na=7\r\n");
  QDir(folder).mkpath("Thumbs20.dat.~old/inside");  // a folder of a cache's name
  WriteAll(folder + "/Thumbs20.dat.~old/inside/photo.jpg", "keep");
  QDir(folder).mkpath("trip");
  WriteAll(folder + "/trip/photo.jpg", "keep");
  // The packed store is a link to a file elsewhere.
  QFile::remove(folder + "/Album20.jtf");
  WriteAll(dir.File("elsewhere.jtf"), "keep");
  ASSERT_TRUE(QFile::link(dir.File("elsewhere.jtf"), folder + "/Album20.jtf"));

  EXPECT_EQ(DeleteThumbStoreFiles(folder), 8);
  for (const Entry& e : entries)
    EXPECT_EQ(QFileInfo(folder + "/" + e.name).exists() || QFileInfo(folder + "/" + e.name).isSymLink(), !e.deleted)
        << e.name;
  EXPECT_TRUE(QFile::exists(dir.File("elsewhere.jtf"))) << "the link went, not its file";
  EXPECT_TRUE(QFile::exists(folder + "/Thumbs20.dat.~old/inside/photo.jpg"));
  EXPECT_TRUE(QFile::exists(folder + "/trip/photo.jpg"));
  EXPECT_EQ(DeleteThumbStoreFiles(dir.File("missing")), 0);
}

// A store of Pictures records, picture n's record carrying A = 1000 + n, half of them in
// use (tag 100) and the others unused long since, and an index naming each.
struct Fixture {
  TempFolder dir;
  QString folder = dir.Path();
  static constexpr int Pictures = 120;

  void Make() {
    TThumbFile store(AlbumThumbStore::StoreName(folder), false);
    THashIniFile index(AlbumThumbStore::IndexName(folder), true);
    index.WriteInteger("Header", "Version", 1);
    for (int n = 0; n < Pictures; ++n) {
      TBitmap thumb = velmora::test::PictureBitmap(64, 48, n);
      const int record = store.AddThumbWithInfo(&thumb, 1000 + n, 48, n % 2 ? 100 : 3);
      index.WriteInteger("Pics\\", QString("p%1.jpg").arg(n), record);
    }
    store.Flush();
    index.UpdateFile();
  }

  // Every name the index still holds leads to its own picture's record. Returns how many.
  int CheckConsistent() {
    TThumbFile store(AlbumThumbStore::StoreName(folder), true);
    if (!QFile::exists(AlbumThumbStore::IndexName(folder))) return 0;
    THashIniFile index(AlbumThumbStore::IndexName(folder), true);
    QStringList keys;
    index.ReadSection("Pics\\", keys);
    for (const QString& key : keys) {
      const int n = key.mid(1, key.size() - 5).toInt();
      const int record = index.ReadInteger("Pics\\", key, -1);
      EXPECT_GE(record, 0) << key.toStdString();
      EXPECT_LT(record, store.Count()) << key.toStdString();
      if (record < 0 || record >= store.Count()) continue;
      int a = 0, b = 0;
      store.GetThumbInfo(record, a, b);
      EXPECT_EQ(a, 1000 + n) << key.toStdString() << " has another picture's thumbnail";
    }
    return int(keys.size());
  }
};

TEST(ThumbCleanupRun, DropsCompactsAndRenumbersIndexAndCaller) {
  Fixture f;
  f.Make();
  AlbumThumbStore store;
  ASSERT_TRUE(store.Open(f.folder, false));
  std::vector<int> seen;
  bool reattached = false;
  ThumbCleanupHooks hooks;
  hooks.Renumber = [&](const std::vector<int>& oldToNew) { seen = oldToNew; };
  hooks.Reattach = [&] { reattached = true; };
  // A 1 MB limit and a 10 MB cache: the target is 0, the unused half goes.
  EXPECT_EQ(CleanupThumbFolder(store, f.folder, 1, 10, hooks), ThumbCleanupResult::Done);
  EXPECT_TRUE(reattached);
  EXPECT_EQ(store.File()->Count(), Fixture::Pictures / 2);
  ASSERT_EQ(int(seen.size()), Fixture::Pictures);
  EXPECT_EQ(seen[0], -1);
  EXPECT_EQ(seen[1], 0);
  EXPECT_EQ(seen[119], 59);
  store.Close();
  EXPECT_EQ(f.CheckConsistent(), Fixture::Pictures / 2);
  EXPECT_FALSE(QFile::exists(AlbumThumbStore::IndexName(f.folder) + ".~new"));
  EXPECT_FALSE(QFile::exists(AlbumThumbStore::IndexName(f.folder) + ".~old"));
}

TEST(ThumbCleanupRun, RefusesWhereItMustNotRun) {
  Fixture f;
  f.Make();
  const QByteArray before = test::ReadAll(AlbumThumbStore::StoreName(f.folder));
  {
    AlbumThumbStore cd;
    ASSERT_TRUE(cd.Open(f.folder, true));
    EXPECT_EQ(CleanupThumbFolder(cd, f.folder, 1, 10), ThumbCleanupResult::ReadOnlyStore);
  }
  EXPECT_EQ(test::ReadAll(AlbumThumbStore::StoreName(f.folder)), before) << "a CD's store is not touched";

  AlbumThumbStore store;
  ASSERT_TRUE(store.Open(f.folder, false));
  ASSERT_TRUE(store.OpenIndex(f.folder));
  EXPECT_EQ(CleanupThumbFolder(store, f.folder, 1, 10), ThumbCleanupResult::IndexInUse);
  store.CloseIndex(false);

  // A clean-up started from inside another (the event loop run by its progress hook).
  ThumbCleanupResult inner = ThumbCleanupResult::Done;
  ThumbCleanupHooks hooks;
  hooks.Progress = [&] { inner = CleanupThumbFolder(store, f.folder, 1, 10); };
  EXPECT_EQ(CleanupThumbFolder(store, f.folder, 1, 10, hooks), ThumbCleanupResult::Done);
  EXPECT_EQ(inner, ThumbCleanupResult::AlreadyRunning);
}

TEST(ThumbCleanupRun, FailureClearsTheRunningFlagAndKeepsTheIndex) {
  Fixture f;
  f.Make();
  AlbumThumbStore store;
  ASSERT_TRUE(store.Open(f.folder, false));
  ThumbCleanupHooks failing;
  failing.Stage = [](ThumbCleanupStage s) {
    if (s == ThumbCleanupStage::IndexSetAside) throw EFileError("disk gone");
  };
  EXPECT_THROW(CleanupThumbFolder(store, f.folder, 1, 10, failing), EFileError);
  EXPECT_EQ(store.File()->Count(), Fixture::Pictures) << "the old store stays";
  EXPECT_TRUE(QFile::exists(AlbumThumbStore::IndexName(f.folder))) << "its index goes back";
  store.Close();
  EXPECT_EQ(f.CheckConsistent(), Fixture::Pictures) << "the old index names the old records";
  ASSERT_TRUE(store.Open(f.folder, false));
  for (int i = 1; i < Fixture::Pictures; i += 2) store.File()->SetTag(i, 100);  // the album in use again
  EXPECT_EQ(CleanupThumbFolder(store, f.folder, 1, 10), ThumbCleanupResult::Done) << "the flag was cleared";
  EXPECT_EQ(store.File()->Count(), Fixture::Pictures / 2);
  store.Close();
  EXPECT_EQ(f.CheckConsistent(), Fixture::Pictures / 2);
}

// The clean-up after a load: the worker reads and ages, the caller's thread compacts; the
// running flag is held from the start to the finish, also when a close stops the worker.
TEST(ThumbCleanupInBackground, AgesOnTheWorkerAndCompactsOnFinish) {
  enum class Between { Nothing, UserCleanup, Close };
  struct Case {
    const char* name;
    Between between;
    ThumbCleanupResult finished;
    int records;  // in the store afterwards
  } cases[] = {
      {"left alone", Between::Nothing, ThumbCleanupResult::Done, Fixture::Pictures / 2},
      {"a user's clean-up meanwhile is refused", Between::UserCleanup, ThumbCleanupResult::Done,
       Fixture::Pictures / 2},
      {"the store closed meanwhile", Between::Close, ThumbCleanupResult::NoStore, Fixture::Pictures},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.Make();
    AlbumThumbStore store;
    ASSERT_TRUE(store.Open(f.folder, false));
    std::atomic<bool> aged{false};
    std::thread::id agedOn;
    BackgroundThumbCleanup cleanup;
    ASSERT_EQ(cleanup.Start(store, f.folder, 1, 10,
                            [&] {
                              agedOn = std::this_thread::get_id();
                              aged.store(true);
                            }),
              ThumbCleanupResult::Done);
    EXPECT_TRUE(cleanup.Running());
    if (c.between == Between::UserCleanup) {
      EXPECT_EQ(CleanupThumbFolder(store, f.folder, 1, 10), ThumbCleanupResult::AlreadyRunning);
    }
    if (c.between == Between::Close) store.Close();
    while (!aged.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::vector<int> renumbered;
    ThumbCleanupHooks hooks;
    hooks.Renumber = [&](const std::vector<int>& oldToNew) { renumbered = oldToNew; };
    EXPECT_EQ(cleanup.Finish(hooks), c.finished);
    EXPECT_FALSE(cleanup.Running());
    EXPECT_NE(agedOn, std::this_thread::get_id()) << "the ageing ran on a worker";
    if (c.between != Between::Close) {
      ASSERT_EQ(int(renumbered.size()), Fixture::Pictures);
      EXPECT_EQ(renumbered[1], 0);
    }
    store.Close();
    EXPECT_EQ(f.CheckConsistent(), c.records);
    // The running flag was released: the next clean-up runs.
    ASSERT_TRUE(store.Open(f.folder, false));
    EXPECT_EQ(CleanupThumbFolder(store, f.folder, 1, 10), ThumbCleanupResult::Done);
  }
}

// A child process runs a clean-up and is killed with SIGKILL at a given point; the store and
// index it leaves must open, and every name must lead to its own picture's record.
TEST(ThumbCleanupRun, KilledMidwayLeavesAConsistentCache) {
  struct Case {
    const char* name;
    int stage;     // ThumbCleanupStage to die at, or -1
    int progress;  // the n-th progress call to die at, or 0
  } cases[] = {
      {"while scanning", -1, 3},
      {"while copying", -1, Fixture::Pictures / 2 + 10},
      {"index written", int(ThumbCleanupStage::IndexWritten), 0},
      {"index set aside", int(ThumbCleanupStage::IndexSetAside), 0},
      {"store swapped", int(ThumbCleanupStage::StoreSwapped), 0},
      {"index placed", int(ThumbCleanupStage::IndexPlaced), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.Make();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      AlbumThumbStore store;
      if (!store.Open(f.folder, false)) _exit(3);
      int calls = 0;
      ThumbCleanupHooks hooks;
      hooks.Progress = [&] {
        if (++calls == c.progress) ::kill(::getpid(), SIGKILL);
      };
      hooks.Stage = [&](ThumbCleanupStage s) {
        if (int(s) == c.stage) ::kill(::getpid(), SIGKILL);
      };
      try {
        CleanupThumbFolder(store, f.folder, 1, 10, hooks);
      } catch (...) {
        _exit(4);
      }
      _exit(5);  // the point was never reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "child exit " << WEXITSTATUS(status);

    const int names = f.CheckConsistent();
    if (c.stage == int(ThumbCleanupStage::IndexPlaced) || c.stage < int(ThumbCleanupStage::IndexSetAside)) {
      EXPECT_GT(names, 0) << "the index is used, not lost";
    }
    // The next run cleans up what the killed one left and works.
    AlbumThumbStore store;
    ASSERT_TRUE(store.Open(f.folder, false));
    EXPECT_EQ(CleanupThumbFolder(store, f.folder, 1, 10), ThumbCleanupResult::Done);
    store.Close();
    f.CheckConsistent();
    EXPECT_FALSE(QFile::exists(AlbumThumbStore::IndexName(f.folder) + ".~new"));
  }
}

}  // namespace
