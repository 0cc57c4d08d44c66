// The kept renders of the album page: what finds a kept bitmap and what misses it, the
// byte bound, and the renders made on workers.
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

#include "album/Picturelist.h"
#include "page/RenderCache.h"
#include "testsupport/ImageCompare.h"
#include "testsupport/TestSupport.h"


using namespace velmora;

namespace {

// Sets a file's modification time to the given nanoseconds since the epoch.
void SetModified(const QString& Path, qint64 Ns) { ASSERT_TRUE(test::SetModified(Path, Ns)) << Path.toStdString(); }

class RenderKeys : public ::testing::Test {
 public:
  test::TempFolder temp;
  QString file = temp.File("beach.jpg");
  std::unique_ptr<TPictureObject> picture;

  void SetUp() override {
    test::WritePicture(file, 64, 48, 1);
    SetModified(file, qint64(1600000000) * 1000000000 + 5);
    picture = std::make_unique<TPictureObject>("Beach", true, 0, nullptr, nullptr, false, 0, 100, 0, file);
  }
  RenderKey Key(QSize Box = {40, 30}, int Mode = 2) { return MakeRenderKey(*picture, Box, Mode); }
};

TEST_F(RenderKeys, EveryInputThatChangesThePixelsChangesTheKey) {
  struct Case {
    const char* name;
    std::function<RenderKey(RenderKeys&)> change;
  } cases[] = {
      {"another file", [](RenderKeys& t) {
         test::WritePicture(t.temp.File("dune.jpg"), 64, 48, 1);
         t.picture->FileName = t.temp.File("dune.jpg");
         return t.Key();
       }},
      {"a wider box", [](RenderKeys& t) { return t.Key({41, 30}); }},
      {"a taller box", [](RenderKeys& t) { return t.Key({40, 31}); }},
      {"another stretch mode", [](RenderKeys& t) { return t.Key({40, 30}, 3); }},
      {"a quarter turn", [](RenderKeys& t) {
         t.picture->Rotation = 1;
         return t.Key();
       }},
      {"a mirror", [](RenderKeys& t) {
         t.picture->Rotation = 4;
         return t.Key();
       }},
      {"sharpened", [](RenderKeys& t) {
         t.picture->Sharpen = 2.5f;
         return t.Key();
       }},
      {"the file rewritten at another size", [](RenderKeys& t) {
         test::WritePicture(t.file, 80, 60, 2);
         SetModified(t.file, qint64(1600000000) * 1000000000 + 5);
         return t.Key();
       }},
      {"the file touched a nanosecond later", [](RenderKeys& t) {
         SetModified(t.file, qint64(1600000000) * 1000000000 + 6);
         return t.Key();
       }},
      {"the file replaced by another of its size and time", [](RenderKeys& t) {
         const QString other = t.temp.File("other.jpg");
         QFile::copy(t.file, other);
         SetModified(other, qint64(1600000000) * 1000000000 + 5);
         ::rename(QFile::encodeName(other).constData(), QFile::encodeName(t.file).constData());
         return t.Key();
       }},
      {"the file gone", [](RenderKeys& t) {
         QFile::remove(t.file);
         return t.Key();
       }},
  };
  for (const Case& c : cases) {
    SetUp();
    const RenderKey before = Key();
    EXPECT_NE(c.change(*this), before) << c.name;
  }
}

TEST_F(RenderKeys, WhatLeavesThePixelsAloneFindsTheSameKey) {
  const RenderKey before = Key();
  picture->SetDescription("Another description");
  picture->Left = 0.25f;
  picture->SetIndex(7);
  picture->DisplayCopyright = true;
  EXPECT_EQ(Key(), before);
}

RenderKey Named(const char* Name) {
  RenderKey k;
  k.FileName = Name;
  k.Box = {10, 10};
  return k;
}

TEST(RenderCacheBound, TheLeastRecentlyUsedGoesFirst) {
  const qint64 each = TBitmap(100, 100, pf24bit).ImageSize();
  RenderCache cache(3 * each);
  for (const char* n : {"a", "b", "c"}) cache.Insert(Named(n), TBitmap(100, 100, pf24bit));
  TBitmap found;
  ASSERT_TRUE(cache.Find(Named("a"), found));  // "b" is now the oldest
  cache.Insert(Named("d"), TBitmap(100, 100, pf24bit));
  EXPECT_FALSE(cache.Find(Named("b"), found));
  for (const char* n : {"a", "c", "d"}) EXPECT_TRUE(cache.Find(Named(n), found)) << n;
  EXPECT_EQ(cache.Bytes(), 3 * each);
}

TEST(RenderCacheBound, BytesStayCountedOnce) {
  const qint64 each = TBitmap(100, 100, pf24bit).ImageSize();
  struct Case {
    const char* name;
    std::function<void(RenderCache&)> act;
    qint64 bytes;
    int count;
  } cases[] = {
      {"the same key kept twice", [](RenderCache& c) {
         c.Insert(Named("a"), TBitmap(100, 100, pf24bit));
         c.Insert(Named("a"), TBitmap(100, 100, pf24bit));
       }, each, 1},
      {"a bitmap larger than the bound is not kept and drops nothing", [](RenderCache& c) {
         c.Insert(Named("a"), TBitmap(100, 100, pf24bit));
         c.Insert(Named("huge"), TBitmap(400, 400, pf24bit));
       }, each, 1},
      {"a larger bitmap under a kept key", [](RenderCache& c) {
         c.Insert(Named("a"), TBitmap(100, 100, pf24bit));
         c.Insert(Named("a"), TBitmap(100, 200, pf24bit));
       }, 2 * each, 1},
      {"cleared", [](RenderCache& c) {
         c.Insert(Named("a"), TBitmap(100, 100, pf24bit));
         c.Clear();
       }, 0, 0},
  };
  for (const Case& c : cases) {
    RenderCache cache(3 * each);
    c.act(cache);
    EXPECT_EQ(cache.Bytes(), c.bytes) << c.name;
    EXPECT_EQ(cache.Count(), c.count) << c.name;
  }
}

TEST(RenderDetachedOnWorker, GivesThePixelsOfThePicturesOwnRender) {
  test::TempFolder temp;
  const QString file = temp.File("tall.jpg");
  test::WritePicture(file, 400, 300, 3);
  for (uint8_t rotation : {uint8_t(0), uint8_t(1), uint8_t(6)}) {
    for (int mode : {0, 1, 2, 3}) {
      TPictureObject picture("", true, rotation, nullptr, nullptr, false, 0, 100, 0, file);
      picture.Sharpen = 2.0f;
      TBitmap own;
      ASSERT_TRUE(picture.RenderBitmap(&own, 90, 70, mode));
      RenderJob job;
      job.Key = MakeRenderKey(picture, {90, 70}, mode);
      RenderResult detached;
      std::thread worker([&] { detached = RenderDetached(job); });
      worker.join();
      ASSERT_TRUE(detached.Rendered);
      EXPECT_TRUE(test::SameBitmap(detached.Bitmap, own)) << int(rotation) << " " << mode;
      EXPECT_EQ(QSize(detached.OriginalWidth, detached.OriginalHeight), QSize(400, 300));
    }
  }
}

TEST(ParallelRendersOnWorkers, MoreRendersThanWorkersAllComeBackAndClearDropsTheRest) {
  test::TempFolder temp;
  std::vector<QString> files;
  for (int n = 0; n < ParallelRenders::kWorkers * 2 + 1; ++n) {
    files.push_back(temp.File("p" + QString::number(n) + ".jpg"));
    test::WritePicture(files.back(), 200 + n, 150, n);
  }
  ParallelRenders renders;
  std::vector<RenderKey> keys;
  for (const QString& file : files) {
    TPictureObject picture("", true, 0, nullptr, nullptr, false, 0, 100, 0, file);
    RenderJob job;
    job.Key = MakeRenderKey(picture, {60, 40}, 2);
    renders.Start(job);
    keys.push_back(job.Key);
  }
  // Taken in the opposite order: each is still there, with its own file's facts.
  for (size_t i = keys.size(); i-- > 0;) {
    ASSERT_TRUE(renders.Pending(keys[i]));
    const RenderResult r = renders.Take(keys[i]);
    ASSERT_TRUE(r.Rendered);
    EXPECT_EQ(r.OriginalWidth, 200 + int(i));
    EXPECT_FALSE(renders.Pending(keys[i]));
  }
  // Started and dropped at once: nothing is left to take, and the workers are free again.
  for (const RenderKey& key : keys) {
    RenderJob job;
    job.Key = key;
    renders.Start(job);
  }
  renders.Clear();
  for (const RenderKey& key : keys) EXPECT_FALSE(renders.Pending(key));
  RenderJob again;
  again.Key = keys[0];
  renders.Start(again);
  EXPECT_TRUE(renders.Take(keys[0]).Rendered);
}

// A page change that drops the renders of the page it leaves goes on at once: it neither
// waits for the renders under way nor queues its own behind them, and a dropped render's
// late result is nobody's. A window that closes, its renders' owner going, does not wait
// for them either, and the renders it had not begun never run.
TEST(ParallelRendersOnWorkers, ClearLeavesTheRendersUnderWayBehindAndTheirResultsUnread) {
  auto owner = std::make_unique<ParallelRenders>();
  ParallelRenders& renders = *owner;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::vector<std::future<void>> begun;
  std::vector<RenderKey> keys;
  // A worker busy with a held render of each key, every worker there is.
  for (int n = 0; n < ParallelRenders::kWorkers; ++n) {
    auto started = std::make_shared<std::promise<void>>();
    begun.push_back(started->get_future());
    RenderKey key;
    key.FileName = "held" + QString::number(n);
    key.Box = {10, 10};
    keys.push_back(key);
    renders.Start(key, [started, released] {
      started->set_value();
      released.wait();
      RenderResult late;
      late.Rendered = true;
      late.OriginalWidth = 1;
      return late;
    });
  }
  for (auto& b : begun) b.wait();
  // Should the renders wait for the held ones, those are let go after a minute: the test
  // then fails instead of hanging.
  std::promise<void> finished;
  std::thread guard([&, done = finished.get_future()] {
    if (done.wait_for(std::chrono::minutes(1)) != std::future_status::ready) release.set_value();
  });
  const auto held = [&] { return released.wait_for(std::chrono::seconds(0)) != std::future_status::ready; };
  renders.Clear();
  const bool heldWhileCleared = held();
  for (const RenderKey& key : keys) EXPECT_FALSE(renders.Pending(key));
  // The same keys again, the held renders still running: each new render comes back with
  // its own result, not the held one's.
  for (const RenderKey& key : keys)
    renders.Start(key, [] {
      RenderResult fresh;
      fresh.Rendered = true;
      fresh.OriginalWidth = 2;
      return fresh;
    });
  for (const RenderKey& key : keys) {
    EXPECT_TRUE(renders.Pending(key));
    if (renders.Pending(key)) { EXPECT_EQ(renders.Take(key).OriginalWidth, 2) << key.FileName.toStdString(); }
  }
  const bool heldWhileTaken = held();
  // As many held renders again, not dropped, and one more queued behind them; each
  // closure holds a token, so that all of them are known gone when it is.
  auto token = std::make_shared<int>(0);
  std::atomic<bool> queuedRan{false};
  for (int n = 0; n <= ParallelRenders::kWorkers; ++n) {
    RenderKey key;
    key.FileName = "last" + QString::number(n);
    renders.Start(key, [released, token, &queuedRan, queued = n == ParallelRenders::kWorkers] {
      if (queued) queuedRan = true;
      released.wait();
      return RenderResult();
    });
  }
  const std::weak_ptr<int> closures = token;
  token.reset();
  owner.reset();
  const bool heldWhileGone = held();
  finished.set_value();
  guard.join();
  EXPECT_TRUE(heldWhileCleared) << "Clear waited for the renders under way";
  EXPECT_TRUE(heldWhileTaken) << "the new renders waited for the dropped ones";
  EXPECT_TRUE(heldWhileGone) << "the end of the renders' owner waited for them";
  if (heldWhileGone) release.set_value();
  // Every closure has gone once the held renders have ended; the queued one never ran.
  for (int i = 0; i < 60000 && !closures.expired(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(closures.expired());
  EXPECT_FALSE(queuedRan);
}

}  // namespace
