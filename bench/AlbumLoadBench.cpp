// Opening albums: the time from LoadFromFile to the first-page and the end notices.
//  - cold: 200 camera pictures (24 MP JPEGs, 200 distinct files) and no thumbnail cache;
//    references in the same run: 200 bare libjpeg-turbo 1/8 decodes of the same files one
//    after the other, and the first page's four decoded at once, one thread each (the
//    first page's goal is 1.3 times that).
//  - warm: 1,000, 5,000, 20,000 and 100,000 pictures whose thumbnails are all in the
//    store, its record headers read into the page cache just before, each opened in a fresh
//    process 20 ms after the head's threads are started (as the generator starts them at
//    its start) and its list made, the sizes taking turns; time (and the process's CPU time) to the first-page
//    notice (goal: within 1.5 times the 1,000 album's of the same round) and to the end
//    notice (goal 500 ms at 20,000), and whether the opening wrote the store or its index.
//  - memory: 8 PNGs of 8000 x 6000 and no cache; peak memory and time without the
//    decode-ahead pool, with it unbounded, and with its memory budget.
// Usage: AlbumLoadBench [cold|warm|memory|cold-first-page] (all but the last when no
// argument); AlbumLoadBench warm-first-page <count> opens a warm album once and stops at its
// first page (to profile what comes before it); AlbumLoadBench head <count> reads the head
// of a warm album's file (made by an earlier warm run) 30 times in one process.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <sys/stat.h>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include <QImageWriter>
#include <limits>
#include <map>

#include "album/AlbumReader.h"
#include "album/LoaderThreads.h"
#include "album/Picturelist.h"
#include "bench/BareJpeg.h"
#include "bench/BenchMain.h"
#include "bench/BenchPhoto.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/ThumbFile.h"
#include "platform/Exception.h"
#include "platform/Thread.h"

using namespace velmora;

namespace {

constexpr int kBase = 20;

// 20 different photos, each written under 10 names with a comment of its own after the
// start marker: 200 distinct files (their own bytes, their own pages in the page cache), as
// a camera's are, that decode to 20 pictures.
QStringList CameraFiles(const QString& dir) {
  QDir().mkpath(dir);
  QStringList files;
  for (int i = 0; i < kBase; ++i) {
    QString base = QString("%1/base%2.jpg").arg(dir).arg(i);
    if (!QFile::exists(base)) {
      TBitmap photo = bench::MakePhoto(i);
      SaveJpegFile(&photo, base, 90);
    }
    QByteArray bytes;
    for (int k = 0; k < 10; ++k) {
      QString name = QString("%1/IMG_%2.jpg").arg(dir).arg(i * 10 + k, 4, 10, QChar('0'));
      // Links left by older runs of this bench are replaced by files of their own.
      if (QFileInfo(name).isSymLink()) QFile::remove(name);
      if (!QFile::exists(name)) {
        if (bytes.isEmpty()) {
          QFile in(base);
          in.open(QIODevice::ReadOnly);
          bytes = in.readAll();
        }
        QFile out(name);
        out.open(QIODevice::WriteOnly);
        out.write(bench::DistinctJpeg(bytes, "distinct copy " + QByteArray::number(i * 10 + k)));
      }
      files << name;
    }
  }
  return files;
}

QString WriteAlbum(const QString& path, const QStringList& files) {
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(files.size()) + "\r\n";
  for (int n = 0; n < files.size(); ++n)
    text += "File" + QByteArray::number(n + 1) + "=" + files[n].toUtf8() + "\r\nDesc" + QByteArray::number(n + 1) +
            "=Picture\r\n";
  text += "[Pages]\r\nPageCount=" + QByteArray::number((files.size() + 3) / 4) + "\r\n";
  for (int p = 0; p < (files.size() + 3) / 4; ++p)
    text += "PicCount" + QByteArray::number(p) + "=" + QByteArray::number(std::min(4, int(files.size()) - p * 4)) + "\r\n";
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(text);
  return path;
}


struct Timing {
  double firstPage = -1, end = -1;
  // CPU time of the whole process, all its threads, from the start to the end notice: on a
  // loaded machine a steadier measure of the work than the time on the clock.
  double endCpu = -1;
  // The opening's start and its first-page notice on CLOCK_MONOTONIC, in seconds: the
  // window to take from a profile recorded with `perf record -k CLOCK_MONOTONIC`.
  double startClock = 0, firstPageClock = 0;
};

double ProcessCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

double MonotonicSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// UntilFirstPage: returns at the first-page notice (the rest of the load is stopped), for a
// profile of what comes before it.
Timing Open(const QString& album, const QString& thumbs, bool UntilFirstPage = false) {
  // The generator starts the threads a large album's head is read on when it starts, well
  // before an album is opened.
  PrepareAlbumHeadReading();
  TPicturelist list;
  list.SetThumbFolder(thumbs);
  QThread::msleep(20);
  QElapsedTimer t;
  Timing result;
  bool done = false;
  const Subscription firstPage = list.OnFirstPageReady.Connect([&](int) {
    if (result.firstPage < 0) {
      result.firstPage = t.nsecsElapsed() / 1e6;
      result.firstPageClock = MonotonicSeconds();
    }
    if (UntilFirstPage) done = true;
  });
  double cpuStart = 0;
  const Subscription loaded = list.OnLoaded.Connect([&](int) {
    result.end = t.nsecsElapsed() / 1e6;
    result.endCpu = ProcessCpuMs() - cpuStart;
    done = true;
  });
  result.startClock = MonotonicSeconds();
  cpuStart = ProcessCpuMs();
  t.start();
  list.LoadFromFile(album, 100, QFileInfo(album).path() + "/");
  // Sleeps until a worker's handover or a notice arrives: a polling loop here would take a
  // core from the decoders it measures.
  while (!done) {
    TThread::CheckSynchronize();
    if (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  list.CloseThumbFile();
  return result;
}

// The files decoded at once, one thread each, as the first page's pictures could be.
double ParallelBareDecodes(const QStringList& files) {
  QElapsedTimer t;
  t.start();
  std::vector<std::thread> threads;
  for (const QString& f : files)
    threads.emplace_back([f] {
      QFile file(f);
      file.open(QIODevice::ReadOnly);
      QByteArray bytes = file.readAll();
      std::vector<uchar> rows;
      bench::BareDecode(bytes, rows);
    });
  for (std::thread& thread : threads) thread.join();
  return t.nsecsElapsed() / 1e6;
}

double BareDecodes(const QStringList& files) {
  QElapsedTimer t;
  t.start();
  std::vector<uchar> rows;
  for (const QString& f : files) {
    QFile file(f);
    file.open(QIODevice::ReadOnly);
    QByteArray bytes = file.readAll();
    bench::BareDecode(bytes, rows);
  }
  return t.nsecsElapsed() / 1e6;
}

// FirstPageOnly: only the first page against its own decodes (a quick look at that goal).
void Cold(const QString& root, bool FirstPageOnly = false) {
  QStringList files = CameraFiles(root + "/camera");
  QString album = WriteAlbum(root + "/camera/cold.alb", files);
  auto coldOpen = [&](int threads) {
    SetLoaderDecodeThreads(threads);
    QString thumbs = root + "/cold-thumbs";
    QDir(thumbs).removeRecursively();
    QDir().mkpath(thumbs);
    return Open(album, thumbs);
  };
  double one = 1e30, all = 1e30, bare = 1e30;
  std::vector<double> firstPages, firstPageBares;
  constexpr int kRuns = 5;
  for (int run = 0; run < kRuns; ++run) {
    if (run < 3 && !FirstPageOnly) one = std::min(one, coldOpen(-1).end);
    const Timing pool = coldOpen(0);
    all = std::min(all, pool.end);
    firstPages.push_back(pool.firstPage);
    firstPageBares.push_back(ParallelBareDecodes(files.mid(0, 4)));
    if (run < 3 && !FirstPageOnly) bare = std::min(bare, BareDecodes(files));
  }
  SetLoaderDecodeThreads(0);
  int cores = QThread::idealThreadCount();
  const double firstPage = bench::Median(firstPages), firstPageBare = bench::Median(firstPageBares);
  std::printf("cold album, first page of 4: %.0f ms to the first-page notice (runs:", firstPage);
  for (double ms : firstPages) std::printf(" %.0f", ms);
  std::printf("); its 4 bare 1/8 decodes at once %.0f ms (runs:", firstPageBare);
  for (double ms : firstPageBares) std::printf(" %.0f", ms);
  std::printf("); ratio of the medians %.2f (goal <= 1.3)\n", firstPage / firstPageBare);
  if (FirstPageOnly) return;
  std::printf("cold album, 200 x 24 MP, one loader thread: %.0f ms to the end notice; 200 bare 1/8 decodes %.0f ms; "
              "ratio %.3f (goal <= 1.25)\n",
              one, bare, one / bare);
  std::printf("cold album with the decode-ahead pool on %d cores: %.0f ms; speed-up %.2f = %.2f x cores "
              "(goal >= 0.75 x cores)\n",
              cores, all, one / all, one / all / cores);
}

// An album of Count pictures, all links to one small JPEG, and its thumbs folder.
struct WarmAlbum {
  QString album, thumbs;
};

WarmAlbum WarmAlbumOf(const QString& root, int count) {
  const QString dir = root + "/warm" + QString::number(count);
  return {dir + "/warm.alb", dir + "/thumbs"};
}

WarmAlbum MakeWarmAlbum(const QString& root, int count) {
  const QString dir = root + "/warm" + QString::number(count);
  QDir().mkpath(dir);
  const WarmAlbum made = WarmAlbumOf(root, count);
  QDir().mkpath(made.thumbs);
  QStringList files;
  for (int i = 0; i < count; ++i) files << QString("%1/pic%2.jpg").arg(dir).arg(i, 5, 10, QChar('0'));
  if (!QFile::exists(files.back())) {
    QString base = dir + "/base.jpg";
    TBitmap small(640, 480, pf24bit);
    small.Fill(0x336699);
    SaveJpegFile(&small, base, 80);
    for (const QString& f : files) QFile::link(base, f);
  }
  WriteAlbum(made.album, files);
  return made;
}

qint64 ModifiedNs(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

// One warm opening, the first of its process: the store was filled by an earlier one.
void WarmOnce(const QString& root, int count, bool UntilFirstPage = false) {
  // Made by the parent of this run: the process measured holds nothing the bench made
  // (a large album's text built here leaves the heap full of freed pieces that the
  // opening's first large allocation would sweep up).
  const WarmAlbum warm = WarmAlbumOf(root, count);
  const QString store = warm.thumbs + "/Album20.tfl", index = warm.thumbs + "/Thumbs20.dat";
  const qint64 storeBefore = ModifiedNs(store), indexBefore = ModifiedNs(index);
  const Timing t = Open(warm.album, warm.thumbs, UntilFirstPage);
  const bool written = ModifiedNs(store) != storeBefore || ModifiedNs(index) != indexBefore;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("warm %6d pictures: first page %6.1f ms, end %7.1f ms%s (CPU %.0f ms); disk written: %s; "
              "peak RSS %.0f MB\n",
              count, t.firstPage, t.end, count == 20000 ? " (goal 500)" : "", t.endCpu, written ? "YES" : "no",
              usage.ru_maxrss / 1024.0);
  if (UntilFirstPage) std::printf("perf report --time %.6f,%.6f\n", t.startClock, t.firstPageClock);
  std::fflush(stdout);
}

// Reads every record header of the album's store, in this process: what a warm opening walks
// is then in the page cache. On a machine whose memory others use, the store's pages (a
// 20,000 album's is 800 MB, one page of it a record) were often gone by the next round, and
// an opening then waited for the disk a record at a time, up to 7 s instead of 0.5 s.
void WarmStorePages(const WarmAlbum& warm) {
  try {
    TThumbFile store(warm.thumbs + "/Album20.tfl", true);
    store.Count();
  } catch (const Exception&) {
    // no store: the opening makes one
  }
}

// An album file of Count pictures with the keys a saved album has for pictures placed on
// their pages (their places, their descriptions' places, each page's timing), in the
// sections' order of a saved album: some ten lines a picture against the warm albums' two.
QString PlacedAlbum(const QString& root, int Count) {
  const QString path = root + "/placed" + QString::number(Count) + ".alb";
  if (QFile::exists(path)) return path;
  QByteArray text = "[General]\r\nTitle=Placed\r\n[Pictures]\r\nNumber=" + QByteArray::number(Count) + "\r\n";
  for (int n = 1; n <= Count; ++n) {
    const QByteArray k = QByteArray::number(n);
    text += "File" + k + "=Pictures\\IMG_" + QByteArray::number(n) + ".jpg\r\nDesc" + k + "=A picture of day " + k +
            "\r\nLeft" + k + "=0.05\r\nTop" + k + "=0.1\r\nWidth" + k + "=0.4\r\nHeight" + k + "=0.35\r\n";
  }
  const int pages = (Count + 3) / 4;
  text += "[Thumbs]\r\nPretty=1\r\n[Pages]\r\nPageCount=" + QByteArray::number(pages) + "\r\nScaled=1\r\n";
  for (int p = 0; p < pages; ++p) text += "PicCount" + QByteArray::number(p) + "=4\r\n";
  text += "[Conductor]\r\n";
  for (int p = 0; p < pages; ++p) text += "Timing" + QByteArray::number(p) + "=5000\r\n";
  text += "[DescriptionSizing]\r\n";
  for (int n = 1; n <= Count; ++n) {
    const QByteArray k = QByteArray::number(n);
    text += "NewLeft" + k + "=0.05\r\nNewTop" + k + "=0.5\r\nWidth" + k + "=0.4\r\n";
  }
  QFile f(path);
  f.open(QIODevice::WriteOnly | QIODevice::Truncate);
  f.write(text);
  return path;
}

// The read of a warm album's file before its first page, alone and again and again in this
// process, then of an album file of as many pictures placed on their pages: what it costs
// against the album's size, for working on it.
void HeadOnly(const QString& root, int count) {
  const WarmAlbum warm = WarmAlbumOf(root, count);
  const QString placed = PlacedAlbum(root, count);
  // [file][0: on one thread, 1: in stretches as its size says]
  std::vector<double> times[2][2];
  int pictures[2] = {0, 0};
  // Each file 60 times in a row, one thread and stretches taking turns: read by turns, the
  // files evicted each other from the caches.
  for (int i = 0; i < 120; ++i) {
    const int which = i / 60, split = i % 2;
    QElapsedTimer t;
    t.start();
    const TAlbumHead head = ReadAlbumHead(which == 0 ? warm.album : placed, split ? 0 : 1);
    times[which][split].push_back(t.nsecsElapsed() / 1e6);
    pictures[which] = head.PictureCount();
  }
  const char* const names[2] = {"album file head", "placed album file head"};
  for (int which = 0; which < 2; ++which)
    for (int split = 0; split < 2; ++split)
      std::printf("%s of %d pictures (%d counted), %s: median %.2f ms, fastest %.2f ms\n", names[which], count,
                  pictures[which], split ? "in stretches" : "one thread", bench::Median(times[which][split]),
                  *std::min_element(times[which][split].begin(), times[which][split].end()));
}

// Each measured opening runs in a fresh process, as the user's first opening does. The
// sizes take turns round by round, so that each large album's first page is compared with
// the 1,000-picture album's of the same round (goal: within 1.5 times), on a machine whose
// load changes; the medians of the rounds are printed. Each round begins with another size,
// so that none is always measured first (or right after the largest).
void Warm(const QString& root, const QString& self) {
  constexpr int kRuns = 8;
  const int counts[] = {1000, 5000, 20000, 100000};
  for (int count : counts) {
    const WarmAlbum warm = MakeWarmAlbum(root, count);
    Open(warm.album, warm.thumbs);  // fills the store
  }
  std::map<int, std::vector<double>> firstPages, ends, endCpus, ratios;
  auto loadAverage = [] {
    QFile f("/proc/loadavg");
    f.open(QIODevice::ReadOnly);
    return f.readAll().split(' ').value(0).toDouble();
  };
  std::printf("warm openings, load average %.2f at the start\n", loadAverage());
  for (int run = 0; run < kRuns; ++run) {
    std::map<int, double> firstPage;
    for (size_t turn = 0; turn < std::size(counts); ++turn) {
      const int count = counts[(turn + size_t(run)) % std::size(counts)];
      WarmStorePages(WarmAlbumOf(root, count));
      QProcess child;
      child.start(self, {"warm-once", QString::number(count)});
      child.waitForFinished(-1);
      const QByteArray line = child.readAllStandardOutput();
      std::fputs(line.constData(), stdout);
      static const QRegularExpression figures(R"(first page +([\d.]+) ms.*end +([\d.]+) ms.*CPU ([\d.]+) ms)");
      const QRegularExpressionMatch m = figures.match(QString::fromUtf8(line));
      if (!m.hasMatch()) continue;
      firstPage[count] = m.captured(1).toDouble();
      firstPages[count].push_back(firstPage[count]);
      ends[count].push_back(m.captured(2).toDouble());
      endCpus[count].push_back(m.captured(3).toDouble());
    }
    for (int count : counts)
      if (firstPage.count(count) && firstPage.count(1000) && firstPage[1000] > 0)
        ratios[count].push_back(firstPage[count] / firstPage[1000]);
  }
  std::printf("medians of %d rounds (load average %.2f at the end):\n", kRuns, loadAverage());
  for (int count : counts)
    std::printf("warm %6d pictures: first page %6.1f ms, %.2f x the 1,000 album's of the same round (goal <= 1.5); "
                "end %7.1f ms%s, CPU %.0f ms\n",
                count, bench::Median(firstPages[count]), bench::Median(ratios[count]), bench::Median(ends[count]),
                count == 20000 ? " (goal 500)" : "", bench::Median(endCpus[count]));
  std::fflush(stdout);
}

// The process's peak resident memory is reset to what it holds now (Linux 4.0 and later).
void ResetPeakMemory() {
  QFile refs("/proc/self/clear_refs");
  if (refs.open(QIODevice::WriteOnly)) refs.write("5");
}

double PeakMemoryMB() {
  QFile status("/proc/self/status");
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
  return -1;
}

void Memory(const QString& root) {
  const QString dir = root + "/large";
  QDir().mkpath(dir);
  const QString base = dir + "/base.png";
  if (!QFile::exists(base)) {
    QImage big(8000, 6000, QImage::Format_RGB888);
    for (int y = 0; y < big.height(); ++y) {
      uchar* p = big.scanLine(y);
      for (int x = 0; x < big.width(); ++x, p += 3) {
        p[0] = uchar(x * 255 / big.width());
        p[1] = uchar(y * 255 / big.height());
        p[2] = uchar((x ^ y) & 0xFF);
      }
    }
    QImageWriter writer(base, "png");
    writer.setQuality(90);  // light compression: the bench is about decoding
    writer.write(big);
  }
  QStringList files;
  for (int i = 0; i < 8; ++i) {
    const QString name = QString("%1/large%2.png").arg(dir).arg(i);
    if (!QFile::exists(name)) QFile::link(base, name);
    files << name;
  }
  const QString album = WriteAlbum(dir + "/large.alb", files);
  struct Config {
    const char* name;
    int threads;
    qint64 budget;
  } configs[] = {
      {"no decode-ahead", -1, 0},
      {"decode-ahead, one decode per core", 0, std::numeric_limits<qint64>::max()},
      {"decode-ahead within its memory budget", 0, 0},
  };
  for (const Config& c : configs) {
    SetLoaderDecodeThreads(c.threads);
    SetLoaderDecodeBudget(c.budget);
    const QString thumbs = root + "/large-thumbs";
    QDir(thumbs).removeRecursively();
    QDir().mkpath(thumbs);
    ResetPeakMemory();
    const double ms = Open(album, thumbs).end;
    std::printf("8 PNGs of 8000 x 6000, %s: peak RSS %.0f MB, %.0f ms to the end notice\n", c.name, PeakMemoryMB(), ms);
  }
  SetLoaderDecodeThreads(0);
  SetLoaderDecodeBudget(0);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QString root = QDir::tempPath() + "/velmora-bench-album";
  QString which = argc > 1 ? argv[1] : "";
  if ((which == "warm-once" || which == "warm-first-page") && argc > 2) {
    WarmOnce(root, QString(argv[2]).toInt(), which == "warm-first-page");
    return 0;
  }
  if (which == "head" && argc > 2) {
    HeadOnly(root, QString(argv[2]).toInt());
    return 0;
  }
  if (which.isEmpty() || which == "warm") Warm(root, QCoreApplication::applicationFilePath());
  if (which.isEmpty() || which == "cold") Cold(root);
  if (which == "cold-first-page") Cold(root, true);
  if (which.isEmpty() || which == "memory") Memory(root);
  return 0;
}
