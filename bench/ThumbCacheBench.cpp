// The thumbnail cache: a clean-up of a store of 20,000 records down to half its size (ageing,
// choosing, compacting and renumbering an index of 20,000 names) against copying the bytes
// it keeps with one copy_file_range and a sync; and dragging a picture's outline with the
// stretch handle over a 1920 x 1080 page, one synthetic mouse move per frame, each with
// the screen overlay's repaint. Files go to $TMPDIR (or /tmp).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "album/AlbumThumbStore.h"
#include "album/ThumbCleanup.h"
#include "bench/BenchMain.h"
#include "foundations/FastInifile.h"
#include "foundations/MyHandles.h"
#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"

using namespace velmora;

namespace {

constexpr int kRecords = 20000;
constexpr int kWidth = 64, kHeight = 48;
constexpr qint64 kMB = 1048576;

QTemporaryDir& Folder() {
  static QTemporaryDir dir(QDir::tempPath() + "/thumbcachebench-XXXXXX");
  return dir;
}
QString PathOf(const QString& name) { return Folder().path() + "/" + name; }

// A store of kRecords records, every other one in use (tag 100) and the others unused for
// a while (tag 2), with an index naming each; and its size.
qint64 FixtureSize() {
  static const qint64 size = [] {
    QDir().mkpath(PathOf("fixture"));
    TBitmap thumbs[4];
    for (int s = 0; s < 4; ++s) {
      thumbs[s] = TBitmap(kWidth, kHeight, pf24bit);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth * 3; ++x) thumbs[s].ScanLine(y)[x] = uchar(x * 5 + y * 3 + s * 17);
    }
    {
      TThumbFile store(AlbumThumbStore::StoreName(PathOf("fixture")), false);
      THashIniFile index(AlbumThumbStore::IndexName(PathOf("fixture")), true);
      for (int i = 0; i < kRecords; ++i) {
        const int record = store.AddThumbWithInfo(&thumbs[i % 4], 1600, 1200, i % 2 ? 100 : 2);
        index.WriteInteger(QString("Album%1\\").arg(i / 500), QString("picture%1.jpg").arg(i), record);
      }
      index.UpdateFile();
    }
    return QFileInfo(AlbumThumbStore::StoreName(PathOf("fixture"))).size();
  }();
  return size;
}

void CopyInto(const QString& folder) {
  QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  for (const QString& name : {AlbumThumbStore::StoreName(PathOf("fixture")), AlbumThumbStore::IndexName(PathOf("fixture"))})
    if (!QFile::copy(name, folder + "/" + QFileInfo(name).fileName())) std::abort();
}

void BM_CleanupToHalf(benchmark::State& state) {
  const qint64 size = FixtureSize();
  // Over the limit; the target (10 MB below the cache size) is half the store.
  const qint64 cacheMB = (size / 2) / kMB + 10;
  const QString work = PathOf("work");
  qint64 after = 0;
  // Milliseconds from the start to each stage, of the last run.
  double stages[5] = {};
  std::chrono::steady_clock::time_point t0;
  ThumbCleanupHooks hooks;
  hooks.Stage = [&](ThumbCleanupStage s) {
    stages[int(s)] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  };
  for (auto _ : state) {
    state.PauseTiming();
    CopyInto(work);
    auto store = std::make_unique<AlbumThumbStore>();
    store->Open(work, false);
    state.ResumeTiming();
    t0 = std::chrono::steady_clock::now();
    if (CleanupThumbFolder(*store, work, 1, cacheMB, hooks) != ThumbCleanupResult::Done) std::abort();
    after = store->File()->GetFileSize();
    state.PauseTiming();
    store.reset();
    state.ResumeTiming();
  }
  state.counters["kept_MB"] = double(after) / kMB;
  const char* names[] = {"aged_ms", "index_written_ms", "index_aside_ms", "swapped_ms", "placed_ms"};
  for (int i = 0; i < 5; ++i) state.counters[names[i]] = stages[i];
}

void BM_CopyKeptBytes(benchmark::State& state) {
  const qint64 kept = FixtureSize() / 2;
  const QByteArray from = QFile::encodeName(AlbumThumbStore::StoreName(PathOf("fixture")));
  const QByteArray to = QFile::encodeName(PathOf("copy.tfl"));
  for (auto _ : state) {
    const int in = ::open(from.constData(), O_RDONLY);
    const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    qint64 left = kept;
    while (left > 0) {
      const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(left), 0);
      if (n <= 0) std::abort();
      left -= n;
    }
    ::fdatasync(out);
    ::close(in);
    ::close(out);
  }
}

// The drag: a 1920 x 1080 page with a picture, the handle on it, the press on the picture
// and then one mouse move per iteration; each iteration's time is one frame's GUI work.
struct DragPage {
  QWidget page;
  QLabel* picture = new QLabel(&page);
  TMyHandle handle;
  DragPage() {
    page.resize(1920, 1080);
    picture->setGeometry(400, 300, 640, 480);
    page.show();
    handle.BoxWidth = 8;
    handle.KeepAspect = true;
    handle.aspect = 640.0 / 480;
    handle.Attach(picture);
    QApplication::processEvents();
  }
  void Send(QEvent::Type type, QPoint at, Qt::MouseButtons held) {
    QMouseEvent e(type, QPointF(at), handle.mapToGlobal(QPointF(at)),
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
    QApplication::sendEvent(&handle, &e);
  }
};

void BM_DragOutline(benchmark::State& state) {
  DragPage page;
  const bool resize = state.range(0) != 0;
  const QPoint start = resize ? QPoint(page.handle.width() - 3, page.handle.height() - 3) : QPoint(300, 200);
  if (resize) page.Send(QEvent::MouseMove, start, Qt::NoButton);
  page.Send(QEvent::MouseButtonPress, start, Qt::LeftButton);
  double worst = 0, first = 0;
  int step = 0, slow = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    ++step;
    const QPoint at = start + QPoint((step * 7) % 600 - 300, (step * 5) % 400 - 200);
    page.Send(QEvent::MouseMove, at, Qt::LeftButton);
    QApplication::processEvents();  // the overlay repaints
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    // The first frame shows the overlay window for the first time; it is reported apart.
    if (step == 1) first = ms;
    else worst = std::max(worst, ms);
    slow += ms > 16;
  }
  page.Send(QEvent::MouseButtonRelease, start, Qt::NoButton);
  state.counters["worst_ms"] = worst;
  state.counters["first_ms"] = first;
  state.counters["over_16ms"] = slow;
}

}  // namespace

BENCHMARK(BM_CleanupToHalf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyKeptBytes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DragOutline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(600);

int main(int argc, char** argv) {
  velmora::bench::TimesReporter reporter;
  if (!velmora::bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  std::printf("%d records of %d x %d, %.1f MB, in %s\n", kRecords, kWidth, kHeight, FixtureSize() / 1e6,
              qPrintable(Folder().path()));
  const double cleanup = reporter.entries["BM_CleanupToHalf/iterations:3"].ms;
  const double copy = reporter.entries["BM_CopyKeptBytes/iterations:3"].ms;
  if (cleanup > 0 && copy > 0)
    std::printf("clean-up to half: %.1f ms against one copy_file_range of the kept bytes %.1f ms, ratio %.2fx "
                "(goal: within 1.5x)\n", cleanup, copy, cleanup / copy);
  for (const char* name : {"BM_DragOutline/0/iterations:600", "BM_DragOutline/1/iterations:600"}) {
    const auto& e = reporter.entries[name];
    if (e.ms > 0)
      std::printf("%s: %.2f ms a frame, %.0f updates/s, worst frame %.2f ms after a first of %.2f ms, %d over 16 ms "
                  "(goal: >= 60/s, none over 16 ms)\n",
                  std::string(name).find("/1/") != std::string::npos ? "resize drag" : "move drag", e.ms, 1000 / e.ms,
                  e.counters.at("worst_ms"), e.counters.at("first_ms"), int(e.counters.at("over_16ms")));
  }
  return 0;
}
