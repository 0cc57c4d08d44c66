// Writing the CD folder of one album of 500 camera pictures (12 MP JPEGs, about 2.2 GB)
// against `cp -r` of the same pictures in the same run, each into a fresh folder on the
// same file system, everything written back to disk and dropped from the page cache
// before each step, the order alternating between runs. The goal: the CD
// folder (copies, thumbnails, albums, "Oskel.ini") within 1.3 times the plain copy.
// Usage: CdFolderBench [runs]   (pictures kept in $VELMORA_BENCH_DIR or the temp folder)
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <cstdio>
#include <unistd.h>

#include "bench/CdBench.h"
#include "export/CdFolder.h"

using namespace velmora;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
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

  std::vector<double> copies, cds;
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
    std::printf("run %d (%s first): cp -r %.0f ms, CD folder %.0f ms (%.2f x)\n", run + 1, run % 2 ? "CD" : "cp",
                copies.back(), cds.back(), cds.back() / copies.back());
  }
  QDir(out).removeRecursively();
  const double copied = bench::Median(copies), made = bench::Median(cds);
  std::printf("median: cp -r %.0f ms, CD folder %.0f ms: %.2f x the copy (goal 1.3)\n", copied, made, made / copied);
  return 0;
}
