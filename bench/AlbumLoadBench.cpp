// Opening albums: the time from LoadFromFile to the end notice.
//  - cold: 200 camera pictures (24 MP JPEGs) and no thumbnail cache; reference in the
//    same run: 200 bare libjpeg-turbo 1/8 decodes of the same files.
//  - warm: 5,000 pictures whose thumbnails are all in the store; time to the first-page
//    notice and to the end notice, and the peak memory against the thumbnails' raw bytes.
//  - memory: 8 PNGs of 8000 x 6000 and no cache; peak memory and time without the
//    decode-ahead pool, with it unbounded, and with its memory budget.
// Usage: AlbumLoadBench [cold|warm|memory] (all when no argument).
#include <cstddef>
#include <cstdio>
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>
#include <random>

#include <QImageWriter>
#include <limits>

#include "album/LoaderThreads.h"
#include "album/Picturelist.h"
#include "bench/BareJpeg.h"
#include "bench/BenchPhoto.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/ThumbFile.h"
#include "platform/Thread.h"

using namespace velmora;

namespace {

constexpr int kBase = 20;

// 20 different photos, each under 10 names: 200 files the cache sees as 200 pictures.
QStringList CameraFiles(const QString& dir) {
  QDir().mkpath(dir);
  QStringList files;
  for (int i = 0; i < kBase; ++i) {
    QString base = QString("%1/base%2.jpg").arg(dir).arg(i);
    if (!QFile::exists(base)) {
      TBitmap photo = bench::MakePhoto(i);
      SaveJpegFile(&photo, base, 90);
    }
    for (int k = 0; k < 10; ++k) {
      QString name = QString("%1/IMG_%2.jpg").arg(dir).arg(i * 10 + k, 4, 10, QChar('0'));
      if (!QFile::exists(name)) QFile::link(base, name);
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
};

Timing Open(const QString& album, const QString& thumbs) {
  TPicturelist list;
  list.SetThumbFolder(thumbs);
  QElapsedTimer t;
  Timing result;
  bool done = false;
  const Subscription firstPage = list.OnFirstPageReady.Connect([&](int) {
    if (result.firstPage < 0) result.firstPage = t.nsecsElapsed() / 1e6;
  });
  const Subscription loaded = list.OnLoaded.Connect([&](int) {
    result.end = t.nsecsElapsed() / 1e6;
    done = true;
  });
  t.start();
  list.LoadFromFile(album, 100, QFileInfo(album).path() + "/");
  while (!done) {
    TThread::CheckSynchronize();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  list.CloseThumbFile();
  return result;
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

void Cold(const QString& root) {
  QStringList files = CameraFiles(root + "/camera");
  QString album = WriteAlbum(root + "/camera/cold.alb", files);
  auto coldOpen = [&](int threads) {
    SetLoaderDecodeThreads(threads);
    QString thumbs = root + "/cold-thumbs";
    QDir(thumbs).removeRecursively();
    QDir().mkpath(thumbs);
    return Open(album, thumbs).end;
  };
  double one = 1e30, all = 1e30, bare = 1e30;
  for (int run = 0; run < 3; ++run) {
    one = std::min(one, coldOpen(-1));
    all = std::min(all, coldOpen(0));
    bare = std::min(bare, BareDecodes(files));
  }
  SetLoaderDecodeThreads(0);
  int cores = QThread::idealThreadCount();
  std::printf("cold album, 200 x 24 MP, one loader thread: %.0f ms to the end notice; 200 bare 1/8 decodes %.0f ms; "
              "ratio %.3f (goal <= 1.25)\n",
              one, bare, one / bare);
  std::printf("cold album with the decode-ahead pool on %d cores: %.0f ms; speed-up %.2f = %.2f x cores "
              "(goal >= 0.7 x cores)\n",
              cores, all, one / all, one / all / cores);
}

void Warm(const QString& root) {
  constexpr int kCount = 5000;
  QString dir = root + "/warm";
  QDir().mkpath(dir);
  QString thumbs = root + "/warm-thumbs";
  QDir().mkpath(thumbs);
  QStringList files;
  for (int i = 0; i < kCount; ++i) files << QString("%1/pic%2.jpg").arg(dir).arg(i, 5, 10, QChar('0'));
  if (!QFile::exists(files.back())) {
    QString base = dir + "/base.jpg";
    TBitmap small(640, 480, pf24bit);
    small.Fill(0x336699);
    SaveJpegFile(&small, base, 80);
    for (const QString& f : files) QFile::link(base, f);
  }
  QString album = WriteAlbum(dir + "/warm.alb", files);
  Open(album, thumbs);  // fills the store
  Timing best{1e30, 1e30};
  for (int run = 0; run < 3; ++run) {
    Timing t = Open(album, thumbs);
    best.firstPage = std::min(best.firstPage, t.firstPage);
    best.end = std::min(best.end, t.end);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  double raw = double(kCount) * (((133 * 3 + 3) & ~3) * 100) / (1 << 20);
  std::printf("warm album, 5000 pictures from the store: first page %.1f ms (goal 150), end %.0f ms (goal 1500); "
              "peak RSS %.0f MB, thumbnails' raw bytes %.0f MB\n",
              best.firstPage, best.end, usage.ru_maxrss / 1024.0, raw);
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
  if (which.isEmpty() || which == "warm") Warm(root);
  if (which.isEmpty() || which == "cold") Cold(root);
  if (which.isEmpty() || which == "memory") Memory(root);
  return 0;
}
