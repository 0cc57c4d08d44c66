// Writing the CD folder of one album of 500 camera pictures (12 MP JPEGs, about 2.2 GB)
// against `cp -r` of the same pictures in the same run, each into a fresh folder on the
// same file system, everything written back to disk before each step. The goal: the CD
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
  const QStringList pictures = bench::CameraPictures(root + "/pictures", 500);
  qint64 bytes = 0;
  for (const QString& f : pictures) bytes += QFileInfo(f).size();
  const QString album = root + "/pictures/Camera.alb";
  {
    QFile f(album);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bench::AlbumText(pictures, 4));
  }
  const QString programs = QCoreApplication::applicationDirPath();
  std::printf("album of %lld pictures, %.2f GB; programs from %s\n", (long long)pictures.size(), bytes / 1e9,
              qPrintable(programs));

  std::vector<double> copies, cds;
  for (int run = 0; run < runs; ++run) {
    const QString out = root + "/out";
    QDir(out).removeRecursively();
    QDir().mkpath(out + "/cd");
    ::sync();
    QElapsedTimer t;
    t.start();
    const int rc = QProcess::execute("cp", {"-r", root + "/pictures", out + "/copy"});
    copies.push_back(double(t.nsecsElapsed()) / 1e6);
    if (rc != 0) std::printf("cp failed (%d)\n", rc);
    ::sync();
    CdFolderRequest request;
    request.CdFolder = out + "/cd";
    request.ProgramFolder = programs;
    request.Author = "Bench";
    request.DiskTitle = "Bench";
    request.Albums = {{album, "Camera"}};
    request.ThumbSize = 110;
    t.restart();
    const CdFolderResult r = BuildCdFolder(request);
    cds.push_back(double(t.nsecsElapsed()) / 1e6);
    if (!r.Ok) std::printf("CD folder failed: %s\n", qPrintable(r.Error));
    std::printf("run %d: cp -r %.0f ms, CD folder %.0f ms (%.2f x)\n", run + 1, copies.back(), cds.back(),
                cds.back() / copies.back());
    QDir(out).removeRecursively();
  }
  const double copy = bench::Median(copies), cd = bench::Median(cds);
  std::printf("median: cp -r %.0f ms, CD folder %.0f ms: %.2f x the copy (goal 1.3)\n", copy, cd, cd / copy);
  return 0;
}
