// The thumbnail path of camera pictures: 20 different 24-megapixel baseline JPEGs, each
// read, decoded at 1/8 and box-shrunk to 133 x 100 (with its automatic sharpening).
// References, measured in the same run and interleaved with it round by round:
//  - the fastest bare libjpeg-turbo 1/8 decode of the same files (read from the file too):
//    from memory with the library's defaults, as djpeg asks (stdio, RGB rows), and as
//    djpeg -fast asks; the fastest of the three in each round is the reference;
//  - djpeg -scale 1/8 itself, one process per picture, and vipsthumbnail on one thread
//    over the same files (both as CPU time of the child processes);
//  - on every core: 80 pictures (the 20, four times) made by one thread per core against
//    the same pictures bare-decoded by one thread per core.
// One core is compared by CPU time (the machine may be shared), every core by wall time
// and by the process's CPU time. Printed: each round, and the median of the rounds' ratios.
// Usage: ThumbnailPathBench [rounds] (default 5); the Google Benchmark cases of the path
// and of the bare decode run first unless --benchmark_filter leaves them out.
#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <vector>

#include "bench/BareJpeg.h"
#include "bench/BenchMain.h"
#include "bench/BenchPhoto.h"
#include "foundations/Jpeg_IO.h"
#include "foundations/Resample.h"

using namespace velmora;

namespace {

constexpr int kPictures = 20;
constexpr int kAllCoresCopies = 4;  // 80 pictures on every core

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

QByteArray ReadAll(const QString& f) {
  QFile file(f);
  file.open(QIODevice::ReadOnly);
  return file.readAll();
}

// The suite's thumbnail of one file.
void Ours(const QString& f) {
  TBitmap decoded(0, 0, pf24bit), thumb;
  int w = 0, h = 0;
  qint64 size = 0;
  LoadJpegFile(&decoded, f, false, 100, w, h, size);
  BoxDownsample(&decoded, &thumb, 133, 100);
  benchmark::DoNotOptimize(thumb.ScanLine(0));
}

// A bare decode of one file, its reading included.
void Bare(bench::BareFlags flags, const QString& f, std::vector<uchar>& rows) {
  const QByteArray name = QFile::encodeName(f);
  bench::BareDecodeAs(flags, name.constData(), flags == bench::BareFlags::Memory ? ReadAll(f) : QByteArray(), rows);
  benchmark::DoNotOptimize(rows.data());
}

void BM_ThumbnailPath(benchmark::State& state) {
  for (auto _ : state)
    for (const QString& f : Files()) Ours(f);
  state.counters["ms/picture"] = benchmark::Counter(double(kPictures) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ThumbnailPath)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

void BM_BareDecodeEighth(benchmark::State& state) {
  std::vector<uchar> rows;
  for (auto _ : state)
    for (const QString& f : Files()) Bare(bench::BareFlags::Memory, f, rows);
  state.counters["ms/picture"] = benchmark::Counter(double(kPictures) * state.iterations(),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_BareDecodeEighth)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

double RusageMs(int who) {
  rusage u{};
  getrusage(who, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// CPU ms a picture of Work over the 20 files on this thread.
double OneCore(const std::function<void(const QString&)>& Work) {
  const double start = ThreadCpuMs();
  for (const QString& f : Files()) Work(f);
  return (ThreadCpuMs() - start) / kPictures;
}

// CPU ms a picture of the child processes Command starts (one call per picture when
// PerPicture, else one call for all).
double Children(const QString& Program, const QStringList& Args, bool PerPicture, bool OneThread) {
  const double start = RusageMs(RUSAGE_CHILDREN);
  auto run = [&](const QStringList& args) {
    QProcess p;
    if (OneThread) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("VIPS_CONCURRENCY", "1");
      p.setProcessEnvironment(env);
    }
    p.start(Program, args);
    p.waitForFinished(-1);
  };
  if (PerPicture) {
    for (const QString& f : Files()) run(Args + QStringList{f});
  } else {
    QStringList args = Args;
    for (const QString& f : Files()) args << f;
    run(args);
  }
  return (RusageMs(RUSAGE_CHILDREN) - start) / kPictures;
}

struct AllCores {
  double wallMs = 0, cpuMs = 0;  // a picture
};

// The 80 pictures shared out to one thread per core, each taking the next.
AllCores EveryCore(const std::function<void(const QString&, std::vector<uchar>&)>& Work) {
  const int threads = std::max(1, int(std::thread::hardware_concurrency()));
  const int jobs = kPictures * kAllCoresCopies;
  std::atomic<int> next{0};
  const double cpu = RusageMs(RUSAGE_SELF);
  QElapsedTimer wall;
  wall.start();
  std::vector<std::thread> pool;
  for (int t = 0; t < threads; ++t)
    pool.emplace_back([&] {
      std::vector<uchar> rows;
      for (int j; (j = next++) < jobs;) Work(Files()[size_t(j % kPictures)], rows);
    });
  for (std::thread& t : pool) t.join();
  return {wall.nsecsElapsed() / 1e6 / jobs, (RusageMs(RUSAGE_SELF) - cpu) / jobs};
}

double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

}  // namespace

int main(int argc, char** argv) {
  Files();
  int rounds = 5;
  // A bare number is the round count; the rest goes to Google Benchmark.
  std::vector<char*> args{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (argv[i][0] != '-' && std::atoi(argv[i]) > 0) rounds = std::atoi(argv[i]);
    else args.push_back(argv[i]);
  }
  int count = int(args.size());
  bench::TimesReporter reporter;
  if (!bench::RunBenchmarks(count, args.data(), &reporter)) return 1;
  if (const auto* ours = reporter.Find("BM_ThumbnailPath"), *bare = reporter.Find("BM_BareDecodeEighth");
      ours && bare && bare->MedianMs() > 0)
    std::printf("\nGoogle Benchmark, median of the repetitions: path / bare decode = %.3f\n",
                ours->MedianMs() / bare->MedianMs());

  const QString vips = QStandardPaths::findExecutable("vipsthumbnail");
  const QString djpeg = QStandardPaths::findExecutable("djpeg");
  const QString vipsOut = QDir::tempPath() + "/velmora-bench-thumbpath/vips";
  QDir().mkpath(vipsOut);
  const bench::BareFlags kinds[] = {bench::BareFlags::Memory, bench::BareFlags::DjpegDefault,
                                    bench::BareFlags::DjpegFast};
  std::vector<double> vsBare, vsVips, vsDjpeg, allWall, allCpu;
  std::printf("\nInterleaved rounds (load average %.2f at the start), CPU ms a picture on one core:\n", LoadAverage());
  for (int r = 0; r < rounds; ++r) {
    std::vector<uchar> rows;
    const double ours = OneCore(Ours);
    double fastest = 1e30;
    bench::BareFlags best = bench::BareFlags::Memory;
    std::string bareText;
    for (bench::BareFlags k : kinds) {
      const double ms = OneCore([&](const QString& f) { Bare(k, f, rows); });
      if (ms < fastest) fastest = ms, best = k;
      bareText += " " + std::string(bench::BareFlagsName(k)) + " " + std::to_string(ms).substr(0, 6) + ";";
    }
    vsBare.push_back(ours / fastest);
    std::printf("round %d: path %.2f; bare:%s path / fastest bare %.3f", r + 1, ours, bareText.c_str(), ours / fastest);
    if (!djpeg.isEmpty()) {
      const double ms = Children(djpeg, {"-scale", "1/8", "-outfile", "/dev/null"}, true, false);
      vsDjpeg.push_back(ours / ms);
      std::printf("; djpeg process %.2f (path / djpeg %.3f)", ms, ours / ms);
    }
    if (!vips.isEmpty()) {
      const double ms = Children(vips, {"--size", "133x100", "-o", vipsOut + "/%s.jpg"}, false, true);
      vsVips.push_back(ours / ms);
      std::printf("; vipsthumbnail %.2f (path / vips %.3f)", ms, ours / ms);
    }
    // Every core: the path against the fastest bare way of this round.
    const AllCores path = EveryCore([](const QString& f, std::vector<uchar>&) { Ours(f); });
    const AllCores bare = EveryCore([best](const QString& f, std::vector<uchar>& rows) { Bare(best, f, rows); });
    allWall.push_back(path.wallMs / bare.wallMs);
    allCpu.push_back(path.cpuMs / bare.cpuMs);
    std::printf("\n  every core (%u threads): path %.2f ms wall, %.2f ms CPU a picture; bare (%s) %.2f wall, %.2f CPU: "
                "ratio %.3f wall, %.3f CPU\n",
                std::thread::hardware_concurrency(), path.wallMs, path.cpuMs, bench::BareFlagsName(best), bare.wallMs,
                bare.cpuMs, path.wallMs / bare.wallMs, path.cpuMs / bare.cpuMs);
    std::fflush(stdout);
  }
  std::printf("\nmedian of %d rounds (load average %.2f at the end):\n", rounds, LoadAverage());
  std::printf("  one core: path / fastest bare 1/8 decode = %.3f (goal <= 1.15)\n", bench::Median(vsBare));
  if (!vsDjpeg.empty()) std::printf("  one core: path / djpeg -scale 1/8 processes = %.3f\n", bench::Median(vsDjpeg));
  if (!vsVips.empty())
    std::printf("  one core: path / vipsthumbnail = %.3f (goal < 1)\n", bench::Median(vsVips));
  else
    std::printf("  vipsthumbnail not found (scripts/install-deps --bench installs it)\n");
  std::printf("  every core: path / bare = %.3f wall, %.3f CPU (goal <= 1.05)\n", bench::Median(allWall),
              bench::Median(allCpu));
  return 0;
}
