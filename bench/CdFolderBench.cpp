// Writing the CD folder of one album of 500 camera pictures (12 MP JPEGs, about 2.2 GB)
// against `cp -r` of the same pictures in the same run, each into a fresh folder on the
// same file system, everything written back to disk and dropped from the page cache
// before each step, the order alternating between runs. The goal: the CD
// folder (copies, thumbnails, albums, "Oskel.ini") within 1.3 times the plain copy, as the
// median of the runs' ratios.
// Usage: CdFolderBench [runs]   (pictures kept in $VELMORA_BENCH_DIR or the temp folder)
//        CdFolderBench --giant   the peak memory of a CD of 16 pictures whose headers claim
//                                60000 x 60000 pixels (goal: under 400 MB)
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QImage>
#include <QRandomGenerator>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

#include "bench/CdBench.h"
#include "export/CdFolder.h"

using namespace velmora;

namespace {

// A JPEG of about 200 KB of noise whose frame header claims 60000 x 60000 pixels: the
// decoder believes it, and a thumbnail of it is an eighth-scale decode of 3.6 gigapixels.
QByteArray GiantHeaderJpeg(int Seed) {
  QImage noise(320, 320, QImage::Format_RGB32);
  QRandomGenerator random(quint32(Seed + 1));
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random.generate() | 0xff000000u);
  QByteArray bytes;
  {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    noise.save(&buffer, "JPG", 100);
  }
  for (int i = 2; i + 9 < bytes.size();) {
    const uchar marker = uchar(bytes[i + 1]);
    const int length = (uchar(bytes[i + 2]) << 8) | uchar(bytes[i + 3]);
    if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) {
      for (int k : {5, 7}) {
        bytes[i + k] = char(60000 >> 8);
        bytes[i + k + 1] = char(60000 & 0xff);
      }
      break;
    }
    i += 2 + length;
  }
  return bytes;
}

long PeakKb() {
  rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

int Giant(const QString& Root) {
  const QString dir = Root + "/giant";
  QDir(dir).removeRecursively();
  QDir().mkpath(dir + "/cd");
  QByteArray album = "[Pictures]\r\nNumber=16\r\n";
  for (int n = 1; n <= 16; ++n) {
    const QString file = QString("%1/giant%2.jpg").arg(dir).arg(n);
    QFile f(file);
    f.open(QIODevice::WriteOnly);
    f.write(GiantHeaderJpeg(n));
    album += "File" + QByteArray::number(n) + "=" + file.toUtf8() + "\r\n";
  }
  {
    QFile f(dir + "/Giant.alb");
    f.open(QIODevice::WriteOnly);
    f.write(album);
  }
  CdFolderRequest request;
  request.CdFolder = dir + "/cd";
  request.ProgramFolder = QCoreApplication::applicationDirPath();
  request.Albums = {{dir + "/Giant.alb", "Giant"}};
  const long before = PeakKb();
  QElapsedTimer t;
  t.start();
  const CdFolderResult r = BuildCdFolder(request);
  std::printf("16 pictures claiming 60000 x 60000: %s in %.1f s; peak memory %.0f MB (%.0f MB before the build; goal under 400 MB)\n",
              r.Ok ? "built" : qPrintable("failed: " + r.Error), double(t.elapsed()) / 1000.0, PeakKb() / 1024.0,
              before / 1024.0);
  QDir(dir).removeRecursively();
  return r.Ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--giant") return Giant(bench::CdBenchRoot());
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
  const QString root = bench::CdBenchRoot();
  const QStringList pictures = bench::CameraPictures(root + "/camera", 500);
  qint64 bytes = 0;
  for (const QString& f : pictures) bytes += QFileInfo(f).size();
  const QString album = root + "/camera/Camera.alb";
  {
    QFile f(album);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bench::AlbumText(pictures, 4));
  }
  const QString programs = QCoreApplication::applicationDirPath();
  std::printf("album of %lld pictures, %.2f GB; programs from %s\n", (long long)pictures.size(), bytes / 1e9,
              qPrintable(programs));

  std::vector<double> copies, cds, ratios;
  const QString out = root + "/out";
  // Each step starts from the same state: the pictures in the page cache, nothing the
  // other step wrote still there. The one that goes second would otherwise pay for
  // writing back and reclaiming the first one's 2 GB; the order alternates as well.
  auto settle = [&](const QString& Written) {
    bench::DropFromPageCache(Written);
    QDir(Written).removeRecursively();
    ::sync();
  };
  auto copy = [&] {
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute("cp", {"-r", root + "/camera", out + "/copy"});
    copies.push_back(double(t.nsecsElapsed()) / 1e6);
    if (rc != 0) std::printf("cp failed (%d)\n", rc);
    settle(out + "/copy");
  };
  auto cd = [&] {
    CdFolderRequest request;
    request.CdFolder = out + "/cd";
    request.ProgramFolder = programs;
    request.Author = "Bench";
    request.DiskTitle = "Bench";
    request.Albums = {{album, "Camera"}};
    request.ThumbSize = 110;
    QElapsedTimer t;
    t.start();
    const CdFolderResult r = BuildCdFolder(request);
    cds.push_back(double(t.nsecsElapsed()) / 1e6);
    if (!r.Ok) std::printf("CD folder failed: %s\n", qPrintable(r.Error));
    settle(out + "/cd/" + kCdFolderName);
  };
  QDir(out).removeRecursively();
  QDir().mkpath(out + "/cd");
  ::sync();
  for (int run = 0; run < runs; ++run) {
    if (run % 2 == 0) {
      copy();
      cd();
    } else {
      cd();
      copy();
    }
    ratios.push_back(cds.back() / copies.back());
    std::printf("run %d (%s first): cp -r %.0f ms, CD folder %.0f ms (%.2f x)\n", run + 1, run % 2 ? "CD" : "cp",
                copies.back(), cds.back(), cds.back() / copies.back());
  }
  QDir(out).removeRecursively();
  // The ratio is each run's own, its two steps side by side under the same load; their
  // median, not the ratio of the medians of times from different runs.
  std::printf("median: cp -r %.0f ms, CD folder %.0f ms; median of the runs' ratios %.2f x the copy (goal 1.3)\n",
              bench::Median(copies), bench::Median(cds), bench::Median(ratios));
  return 0;
}
