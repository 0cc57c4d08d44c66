// The thumbnail list over a folder of 12-megapixel JPEGs, as a user meets it: how soon the
// first screenful (20 thumbnails) is ready, how long all of them take against bare 1/8
// decodes of the same files shared out over the workers used, how long the GUI thread is
// kept from its 1 ms timer meanwhile, and how fast the same folder met again is served
// from the list's own cache. A plain timed program (the figures are one scenario, not a
// loop of equal iterations).
//
//   ThumblistBench [--count N] [--workers W]
// The pictures are made once and kept in the system temp folder.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <time.h>
#include <vector>

#include "bench/BareJpeg.h"
#include "bench/BenchPhoto.h"
#include "foundations/Jpeg_IO.h"
#include "pickers/Thumblist.h"
#include "platform/Messages.h"

using namespace velmora;

namespace {

constexpr int kDistinct = 16;  // different pictures; the folder repeats them under other names
constexpr int kWidth = 4000, kHeight = 3000;
constexpr int kFirstScreen = 20;

QStringList Folder(int count) {
  const QString dir = QDir::tempPath() + "/velmora-bench-thumblist";
  QDir().mkpath(dir);
  std::vector<QString> sources(kDistinct);
  std::vector<std::thread> makers;
  for (int i = 0; i < kDistinct; ++i) {
    sources[size_t(i)] = QString("%1/source%2.jpg").arg(dir).arg(i);
    if (QFile::exists(sources[size_t(i)])) continue;
    makers.emplace_back([&sources, i] {
      TBitmap photo = bench::MakePhoto(i + 1, kWidth, kHeight);
      SaveJpegFile(&photo, sources[size_t(i)] + ".part", 90);
      QFile::rename(sources[size_t(i)] + ".part", sources[size_t(i)]);
    });
  }
  for (auto& t : makers) t.join();
  QStringList files;
  for (int n = 0; n < count; ++n) {
    const QString path = QString("%1/photo%2.jpg").arg(dir).arg(n, 4, 10, QChar('0'));
    if (!QFile::exists(path)) QFile::copy(sources[size_t(n % kDistinct)], path);
    files << path;
  }
  return files;
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reading and 1/8 decoding every file on one thread, in ms.
double BareDecodes(const QStringList& files) {
  std::vector<unsigned char> rows;
  QElapsedTimer timer;
  timer.start();
  for (const QString& f : files) bench::BareDecode(ReadFile(f), rows);
  return double(timer.nsecsElapsed()) / 1e6;
}

// The same decodes shared out over Threads threads at once, in ms: what the machine gives
// that many threads of decoding just now.
double BareDecodesParallel(const QStringList& files, int threads) {
  std::atomic<int> next{0};
  QElapsedTimer timer;
  timer.start();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      std::vector<unsigned char> rows;
      for (int i = next++; i < files.size(); i = next++) bench::BareDecode(ReadFile(files[i]), rows);
    });
  for (auto& t : pool) t.join();
  return double(timer.nsecsElapsed()) / 1e6;
}

// The longest gap between 1 ms timer ticks over Ms with nothing else running: the
// scheduling noise of the machine, against which the gap during the run is read.
double IdleGap(int Ms) {
  double longest = 0;
  QElapsedTimer since, total;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longest = std::max(longest, double(since.nsecsElapsed()) / 1e6);
    since.restart();
  });
  since.start();
  total.start();
  ticker.start();
  while (total.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  return longest;
}

// Times every event the GUI thread handles: the longest is the longest the list's own
// work (its messages, its timers) kept the GUI thread from anything else.
class TimedApplication : public QGuiApplication {
 public:
  using QGuiApplication::QGuiApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = ThreadCpuMs();
    const bool done = QGuiApplication::notify(receiver, event);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    const double cpu = ThreadCpuMs() - cpuBefore;
    if (timing && ms > longestEventMs) {
      longestEventMs = ms;
      longestEventType = int(event->type());
    }
    if (timing) longestEventCpuMs = std::max(longestEventCpuMs, cpu);
    return done;
  }
  // CPU time of the calling thread: a wall time longer than it is time the machine gave
  // to other threads.
  static double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
  }
  double longestEventCpuMs = 0;
  bool timing = false;
  double longestEventMs = 0;
  int longestEventType = 0;
};

bool Settled(const TThumblist& list) {
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetThumbIndex(i) < 0 && !list.GetThumbFailed(i)) return false;
  return true;
}

bool FirstScreenReady(const TThumblist& list) {
  for (int i = 0; i < std::min(kFirstScreen, list.Count()); ++i)
    if (list.GetThumbIndex(i) < 0 && !list.GetThumbFailed(i)) return false;
  return true;
}

struct RunFigures {
  double firstScreenMs = -1, allMs = 0, longestGapMs = 0;
};

RunFigures MakeAll(TThumblist& list, const QStringList& files) {
  RunFigures figures;
  QElapsedTimer timer, sinceTick;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    figures.longestGapMs = std::max(figures.longestGapMs, double(sinceTick.nsecsElapsed()) / 1e6);
    sinceTick.restart();
  });
  Subscription ready = list.OnThumbsReady.Connect([&](TThumblist*) {
    if (figures.firstScreenMs < 0 && FirstScreenReady(list)) figures.firstScreenMs = double(timer.nsecsElapsed()) / 1e6;
  });
  timer.start();
  sinceTick.start();
  ticker.start();
  list.Assign(files);
  // The same gap also counts the time Assign itself held the GUI thread.
  while (!(Settled(list) && list.ThreadIds().empty())) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    TThread::CheckSynchronize();
  }
  figures.allMs = double(timer.nsecsElapsed()) / 1e6;
  ticker.stop();
  return figures;
}

// Looks up every file of the folder in the list's cache and draws its thumbnail: what a
// list of a folder met again costs. Thumbnails per second.
double ServeAgain(TThumblist& list, const QStringList& files) {
  QImage canvas(200, 120, QImage::Format_RGB32);
  QPainter painter(&canvas);
  QElapsedTimer timer;
  timer.start();
  list.Clear();
  for (const QString& f : files) list.Add(f);
  int drawn = 0;
  for (int i = 0; i < list.Count(); ++i) {
    if (list.GetThumbIndex(i) < 0) continue;
    list.DrawThumb(painter, canvas.rect(), i);
    ++drawn;
  }
  const double seconds = double(timer.nsecsElapsed()) / 1e9;
  if (drawn != files.size()) std::printf("  (only %d of %lld served from the cache)\n", drawn, qlonglong(files.size()));
  return drawn / seconds;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  TimedApplication app(argc, argv);
  app.installEventFilter(new PostedMessageHandOver(&app));
  int count = 1000;
  int workers = std::clamp(QThread::idealThreadCount() / 2, 1, 4);
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == "--count") count = std::max(1, args[i + 1].toInt());
    if (args[i] == "--workers") workers = std::max(1, args[i + 1].toInt());
  }

  std::printf("Folder of %d JPEGs of %d x %d (%d different), %d worker(s), thumb height 80\n", count, kWidth,
              kHeight, kDistinct, workers);
  const QStringList files = Folder(count);
  for (const QString& f : files) ReadFile(f);  // into the page cache, as for the bare decodes

  const double bare = BareDecodes(files);
  const double reference = bare / workers;
  std::printf("bare 1/8 decodes: %.0f ms on one thread (%.1f ms each); / %d workers = %.0f ms\n", bare, bare / count,
              workers, reference);

  const double parallel = BareDecodesParallel(files, workers);
  std::printf("the same bare decodes on %d threads at once: %.0f ms (%.2f x one thread's / %d)\n", workers, parallel,
              parallel / reference, workers);
  std::printf("longest gap between 1 ms GUI timer ticks with nothing running: %.1f ms\n", IdleGap(2000));

  QTemporaryDir cache;
  double again = 0;
  {
    TThumblist list;
    list.Workers = workers;
    list.SetThumbFolder(cache.path());
    app.timing = true;
    const RunFigures run = MakeAll(list, files);
    app.timing = false;
    std::printf("first %d thumbnails ready: %.0f ms (goal < 300 ms)\n", kFirstScreen, run.firstScreenMs);
    std::printf("all %d made: %.0f ms = %.2f x the bare decodes per worker (goal <= 1.2); %.2f x the bare decodes "
                "on %d threads at once\n",
                count, run.allMs, run.allMs / reference, run.allMs / parallel, workers);
    std::printf("longest gap between 1 ms GUI timer ticks: %.1f ms (goal <= 16 ms); longest single event the GUI "
                "thread handled: %.2f ms (event type %d); most GUI-thread CPU time one event took: %.2f ms\n",
                run.longestGapMs, app.longestEventMs, app.longestEventType, app.longestEventCpuMs);
    again = ServeAgain(list, files);
  }
  // The list kept its cache files; a new one reads the index from disk.
  TThumblist later;
  later.SetThumbFolder(cache.path());
  const double fresh = ServeAgain(later, files);
  std::printf("met again, same list: %.0f thumbnails/s; a new list on the kept cache: %.0f thumbnails/s "
              "(goal > 2000/s)\n",
              again, fresh);
  return 0;
}
