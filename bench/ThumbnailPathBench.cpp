// The thumbnail path of camera pictures: 20 different 24-megapixel baseline JPEGs, each
// decoded at 1/8, box-shrunk to 133 x 100 (with its automatic sharpening), on one thread.
// References in the same run: a bare libjpeg-turbo 1/8 decode of the same bytes (the
// entropy-decoding bound) and one run of vipsthumbnail on one thread over the same files.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <map>
#include <random>
#include <vector>

#include "bench/BareJpeg.h"
#include "bench/BenchPhoto.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/Resample.h"

using namespace velmora;

namespace {

constexpr int kPictures = 20;

const std::vector<QString>& Files() {
  static const std::vector<QString> files = [] {
    QString dir = QDir::tempPath() + "/velmora-bench-thumbpath";
    QDir().mkpath(dir);
    std::vector<QString> out;
    for (int i = 0; i < kPictures; ++i) {
      QString path = QString("%1/photo%2.jpg").arg(dir).arg(i);
      if (!QFile::exists(path)) {
        TBitmap photo = bench::MakePhoto(i);
        SaveJpegFile(&photo, path, 90);
      }
      out.push_back(path);
    }
    return out;
  }();
  return files;
}

std::vector<QByteArray> Bytes() {
  std::vector<QByteArray> out;
  for (const QString& f : Files()) {
    QFile file(f);
    file.open(QIODevice::ReadOnly);
    out.push_back(file.readAll());
  }
  return out;
}

void BM_ThumbnailPath(benchmark::State& state) {
  const auto& files = Files();
  for (auto _ : state) {
    for (const QString& f : files) {
      TBitmap decoded(0, 0, pf24bit), thumb;
      int w = 0, h = 0;
      qint64 size = 0;
      LoadJpegFile(&decoded, f, false, 100, w, h, size);
      BoxDownsample(&decoded, &thumb, 133, 100);
      benchmark::DoNotOptimize(thumb.ScanLine(0));
    }
  }
  state.counters["ms/picture"] = benchmark::Counter(double(kPictures) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThumbnailPath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_BareDecodeEighth(benchmark::State& state) {
  const auto bytes = Bytes();
  std::vector<uchar> rows;
  for (auto _ : state)
    for (const QByteArray& b : bytes) {
      bench::BareDecode(b, rows);
      benchmark::DoNotOptimize(rows.data());
    }
  state.counters["ms/picture"] = benchmark::Counter(double(kPictures) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareDecodeEighth)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

}  // namespace

// Runs the two in-process cases, then times vipsthumbnail over the same files and prints
// the ratios of the per-picture times.
int main(int argc, char** argv) {
  Files();
  ::benchmark::Initialize(&argc, argv);

  struct Collect : benchmark::ConsoleReporter {
    std::map<std::string, double> perPicture;
    void ReportRuns(const std::vector<Run>& runs) override {
      for (const Run& r : runs) perPicture[r.benchmark_name()] = r.GetAdjustedRealTime() / kPictures;
      ConsoleReporter::ReportRuns(runs);
    }
  } reporter;
  ::benchmark::RunSpecifiedBenchmarks(&reporter);

  double ours = 0, bare = 0;
  for (auto& [name, t] : reporter.perPicture) {
    if (name.rfind("BM_ThumbnailPath", 0) == 0) ours = t;
    if (name.rfind("BM_BareDecodeEighth", 0) == 0) bare = t;
  }
  std::printf("\nthumbnail path %.2f ms/picture, bare 1/8 decode %.2f ms/picture: ratio %.3f (goal <= 1.15)\n", ours,
              bare, bare > 0 ? ours / bare : 0.0);

  QString vips = QStandardPaths::findExecutable("vipsthumbnail");
  if (vips.isEmpty()) {
    std::printf("vipsthumbnail not found (scripts/install-deps --bench installs it)\n");
    return 0;
  }
  QString out = QDir::tempPath() + "/velmora-bench-thumbpath/vips";
  QDir().mkpath(out);
  QStringList args{"--size", "133x100", "-o", out + "/%s.jpg"};
  for (const QString& f : Files()) args << f;
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VIPS_CONCURRENCY", "1");
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(vips, args);
    p.waitForFinished(-1);
    best = std::min(best, double(t.nsecsElapsed()) / 1e6 / kPictures);
  }
  std::printf("vipsthumbnail (one thread, best of 3) %.2f ms/picture: ours / vips = %.3f (goal < 1)\n", best,
              best > 0 ? ours / best : 0.0);
  return 0;
}
