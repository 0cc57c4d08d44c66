// The thumbnail list over a folder of 12-megapixel JPEGs, as a user meets it: how soon the
// first screenful (20 thumbnails) is ready, how long all of them take against bare 1/8
// decodes of the same files shared out over the workers used, how long the GUI thread is
// kept from its 1 ms timer meanwhile, and how fast the same folder met again is served
// from the list's own cache. Then giant pictures: how long closing the thumbnail list, the
// image file picker and the album preview takes while a 12000 x 12000 PNG is being read,
// and the peak memory of stepping through four albums of giant pictures in the preview.
// A plain timed program (the figures are one scenario, not a loop of equal iterations).
//
//   ThumblistBench [--count N] [--workers W] [--giants-only]
// The pictures are made once and kept in the system temp folder.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <functional>
#include <cstdio>
#include <thread>
#include <time.h>
#include <vector>

#include "bench/BareJpeg.h"
#include "bench/BenchPhoto.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/PictureFormats.h"
#include "foundations/ReducedDecode.h"
#include "pickers/AlbumBrowseF.h"
#include "pickers/Folderlist.h"
#include "pickers/Thumblist.h"
#include "platform/Messages.h"
#include "platform/ScreenInfo.h"
#include <QAbstractItemModel>
#include <mutex>
#include <unistd.h>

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
class TimedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = ThreadCpuMs();
    const bool done = QApplication::notify(receiver, event);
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

// ---- giant pictures -------------------------------------------------------------------------

constexpr int kGiant = 12000;

// A 12000 x 12000 PNG of photo-like content (made once: it takes a while).
QString GiantPng() {
  const QString dir = QDir::tempPath() + "/velmora-bench-thumblist";
  QDir().mkpath(dir);
  const QString path = dir + "/giant.png";
  if (QFile::exists(path)) return path;
  QImage giant(kGiant, kGiant, QImage::Format_RGB888);
  const TBitmap tile = bench::MakePhoto(7, 3000, 3000);
  QPainter painter(&giant);
  for (int y = 0; y < kGiant; y += 3000)
    for (int x = 0; x < kGiant; x += 3000) painter.drawImage(x, y, tile.Image());
  painter.end();
  QImageWriter writer(path + ".part", "png");
  writer.setQuality(70);
  writer.write(giant);
  QFile::rename(path + ".part", path);
  return path;
}

// A hard link to File under Name in Folder: another picture to the caches, no disk space.
QString LinkTo(const QString& File, const QString& Folder, const QString& Name) {
  QDir().mkpath(Folder);
  const QString path = Folder + "/" + Name;
  QFile::remove(path);
  if (::link(QFile::encodeName(File).constData(), QFile::encodeName(path).constData()) != 0) QFile::copy(File, path);
  return path;
}

// The resident memory of the process, sampled every 2 ms while it runs: the peak.
class RssPeak {
 public:
  RssPeak() : thread_([this] { Run(); }) {}
  ~RssPeak() {
    stop_ = true;
    thread_.join();
  }
  static double RssMb() {
    QFile status("/proc/self/statm");
    if (!status.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = status.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(::sysconf(_SC_PAGESIZE)) / (1 << 20) : 0;
  }
  double PeakMb() {
    std::lock_guard lock(lock_);
    return peak_;
  }

 private:
  void Run() {
    while (!stop_) {
      const double now = RssMb();
      {
        std::lock_guard lock(lock_);
        peak_ = std::max(peak_, now);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  std::atomic<bool> stop_{false};
  std::mutex lock_;
  double peak_ = 0;
  std::thread thread_;
};

void Pump(int Ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < Ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    TThread::CheckSynchronize();
  }
}

double SinceMs(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

// Time until the handed-over workers have ended, in ms.
double DetachedEndMs() {
  QElapsedTimer timer;
  timer.start();
  while (DetachedThreadCount() > 0) Pump(1);
  return SinceMs(timer);
}

// Time (ms) and memory (MB beyond what was resident before) of one read.
std::pair<double, double> Measured(const std::function<void(TBitmap&, int&, int&, qint64&)>& Read) {
  const double before = RssPeak::RssMb();
  RssPeak peak;
  QElapsedTimer timer;
  timer.start();
  TBitmap out;
  int w = 0, h = 0;
  qint64 bytes = 0;
  Read(out, w, h, bytes);
  return {SinceMs(timer), peak.PeakMb() - before};
}

// What a close used to wait for: the whole decode of the giant, against the reduced read
// that replaces it.
void GiantReads(const QString& giant) {
  const auto [wholeMs, wholeMb] =
      Measured([&](TBitmap& out, int& w, int& h, qint64& bytes) { ReadPicture(giant, out, w, h, bytes); });
  const auto [reducedMs, reducedMb] = Measured(
      [&](TBitmap& out, int& w, int& h, qint64& bytes) { ReadPictureReduced(giant, 80, out, w, h, bytes); });
  std::printf("%d x %d PNG read whole: %.0f ms, %.0f MB more; read reduced for an 80-pixel thumbnail: %.0f ms, "
              "%.0f MB more\n",
              kGiant, kGiant, wholeMs, wholeMb, reducedMs, reducedMb);
}

void GiantCloses(const QString& giant) {
  const QString folder = QDir::tempPath() + "/velmora-bench-thumblist/giantfolder";
  LinkTo(giant, folder, "giant.png");
  {
    QTemporaryDir cache;
    auto list = std::make_unique<TThumblist>();
    list->SetThumbFolder(cache.path());
    list->Assign({folder + "/giant.png"});
    Pump(500);  // well into the decode
    QElapsedTimer timer;
    timer.start();
    list.reset();
    const double close = SinceMs(timer);
    std::printf("thumbnail list closed 0.5 s into a %d x %d PNG: %.1f ms (goal: no wait); the worker ended "
                "%.0f ms later\n",
                kGiant, kGiant, close, DetachedEndMs());
  }
  {
    TForm2 picker;
    picker.show();
    picker.BrowseTo(folder);
    QElapsedTimer listing;
    listing.start();
    while (picker.ListModel()->rowCount(picker.ListRoot()) < 1 && listing.elapsed() < 10000) Pump(5);
    const QModelIndex root = picker.ListRoot();
    for (int r = 0; r < picker.ListModel()->rowCount(root); ++r)
      picker.ListModel()->index(r, 0, root).data(Qt::DecorationRole);
    Pump(500);
    picker.AddedCount = 1;
    QElapsedTimer timer;
    timer.start();
    picker.done(QDialog::Accepted);
    const double close = SinceMs(timer);
    std::printf("image file picker closed 0.5 s into the same PNG: %.1f ms (goal: no wait); the workers ended "
                "%.0f ms later\n",
                close, DetachedEndMs());
  }
}

void GiantAlbums(const QString& giant) {
  const QString root = QDir::tempPath() + "/velmora-bench-thumblist/giantalbums";
  QStringList albums;
  for (int a = 1; a <= 4; ++a) {
    const QString folder = root + QString("/album%1").arg(a);
    const QString picture = LinkTo(giant, folder, QString("giant%1.png").arg(a));
    const QString album = folder + "/album.alb";
    QFile file(album);
    file.open(QIODevice::WriteOnly);
    file.write("[Pictures]\r\nNumber=1\r\nFile1=" + QFile::encodeName(picture) + "\r\nDesc1=giant\r\n");
    albums << album;
  }
  FixedScreenInfo screen(QSize(1920, 1080), QRect(0, 0, 1920, 1040));
  QTemporaryDir cache;
  const double before = RssPeak::RssMb();
  RssPeak peak;
  QElapsedTimer timer;
  double close = 0;
  {
    auto browser = std::make_unique<TAlbumBrowser>(nullptr, screen, cache.path());
    browser->show();
    for (const QString& album : albums) {
      browser->SetAlbumFile(album);
      Pump(300);
    }
    QElapsedTimer last;
    last.start();
    while (browser->Reading() || browser->Thumbs().GetThumbIndex(0) < 0) Pump(5);
    std::printf("the last album's thumbnail was ready %.0f ms after the others' were left\n", SinceMs(last));
    timer.start();
    browser.reset();
    close = SinceMs(timer);
  }
  const double ended = DetachedEndMs();
  std::printf("open-album preview stepped through 4 albums of a %d x %d PNG, 0.3 s each: peak %.0f MB over the "
              "%.0f MB before (goal: one reduced read at a time); closed in %.1f ms, workers ended %.0f ms later\n",
              kGiant, kGiant, peak.PeakMb() - before, before, close, ended);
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
  if (args.contains("--giants-only")) {
    const QString giant = GiantPng();
    GiantReads(giant);
    GiantCloses(giant);
    GiantAlbums(giant);
    return 0;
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
  const QString giant = GiantPng();
  GiantReads(giant);
  GiantCloses(giant);
  GiantAlbums(giant);
  return 0;
}
