// The thumbnail path of camera pictures: 20 different 24-megapixel baseline JPEGs, each
// read, decoded at 1/8 and box-shrunk to 133 x 100 (with its automatic sharpening).
// References, measured in the same run and interleaved with it round by round:
//  - bare libjpeg-turbo 1/8 decodes of the same files (read from the file too), three
//    ways: from memory with the library's defaults, as djpeg asks (stdio, RGB rows), and as
//    djpeg -fast asks; the way fastest over the run (lowest median) is the reference;
//  - djpeg -scale 1/8 itself, one process per picture, and vipsthumbnail on one thread
//    over the same files (both as CPU time of the child processes);
//  - on every core: 80 pictures (the 20, four times) made by one thread per core, before
//    and after the same pictures bare-decoded each of the three ways by one thread per core.
// One core is compared by CPU time (the machine may be shared), every core by wall time
// and by the process's CPU time. Each round starts with another of the ways. Printed:
// each round, and the median of the rounds' ratios with the middle half of them.
// Usage: ThumbnailPathBench [rounds] (default 5); the Google Benchmark cases of the path
// and of the bare decode run first unless --benchmark_filter leaves them out.
// ThumbnailPathBench profile path|bare [passes] [threads] runs one side alone (the 80
// pictures on every core, or on that many threads; 1: the 20 on the main thread) for a
// profiler.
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
AllCores EveryCore(const std::function<void(const QString&, std::vector<uchar>&)>& Work, int Threads = 0) {
  const int threads = Threads > 0 ? Threads : std::max(1, int(std::thread::hardware_concurrency()));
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

// "1.034 (middle half 1.012-1.051, 5 rounds)": the median of Ratios with their spread.
std::string Summary(const std::vector<double>& Ratios) {
  char text[96];
  std::snprintf(text, sizeof text, "%.3f (middle half %.3f-%.3f, %zu rounds)", bench::Median(Ratios),
                bench::Quantile(Ratios, 0.25), bench::Quantile(Ratios, 0.75), Ratios.size());
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  Files();
  // "profile path|bare [passes] [threads]": only one side, the 80 pictures on every core or
  // on the given number of threads (1: the 20 on this thread), for a profiler.
  if (argc >= 3 && std::string(argv[1]) == "profile") {
    const bool path = std::string(argv[2]) == "path";
    const int passes = argc >= 4 ? std::max(1, std::atoi(argv[3])) : 5;
    const int threads = argc >= 5 ? std::max(1, std::atoi(argv[4])) : 0;
    std::vector<uchar> rows;
    for (int i = 0; i < passes; ++i) {
      if (threads == 1) {
        const double ms = path ? OneCore(Ours) : OneCore([&](const QString& f) { Bare(bench::BareFlags::Memory, f, rows); });
        std::printf("%s: %.2f ms CPU a picture on this thread\n", path ? "path" : "bare", ms);
        continue;
      }
      const AllCores r = path ? EveryCore([](const QString& f, std::vector<uchar>&) { Ours(f); }, threads)
                              : EveryCore([](const QString& f, std::vector<uchar>& rows) {
                                  Bare(bench::BareFlags::Memory, f, rows);
                                }, threads);
      std::printf("%s: %.2f ms wall, %.2f ms CPU a picture\n", path ? "path" : "bare", r.wallMs, r.cpuMs);
    }
    return 0;
  }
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
  constexpr int kKinds = 3;
  const bench::BareFlags kinds[kKinds] = {bench::BareFlags::Memory, bench::BareFlags::DjpegDefault,
                                          bench::BareFlags::DjpegFast};
  // Per round: the path and each bare way, on one core (CPU) and on every core.
  std::vector<double> pathCpu, pathWall, pathAllCpu;
  std::vector<double> bareCpu[kKinds], bareWall[kKinds], bareAllCpu[kKinds];
  std::vector<double> vsVips, vsDjpeg;
  std::printf("\nInterleaved rounds (load average %.2f at the start), ms a picture:\n", bench::LoadAverage());
  for (int r = 0; r < rounds; ++r) {
    std::vector<uchar> rows;
    // One core: the path and the three bare ways, each round starting with another of them.
    for (int i = 0; i <= kKinds; ++i) {
      const int which = (i + r) % (kKinds + 1);
      if (which == kKinds) {
        pathCpu.push_back(OneCore(Ours));
        continue;
      }
      const bench::BareFlags k = kinds[which];
      bareCpu[which].push_back(OneCore([&](const QString& f) { Bare(k, f, rows); }));
    }
    std::printf("round %d, one core (CPU): path %.2f;", r + 1, pathCpu.back());
    for (int k = 0; k < kKinds; ++k) std::printf(" %s %.2f;", bench::BareFlagsName(kinds[k]), bareCpu[k].back());
    if (!djpeg.isEmpty()) {
      const double ms = Children(djpeg, {"-scale", "1/8", "-outfile", "/dev/null"}, true, false);
      vsDjpeg.push_back(pathCpu.back() / ms);
      std::printf(" djpeg processes %.2f;", ms);
    }
    if (!vips.isEmpty()) {
      const double ms = Children(vips, {"--size", "133x100", "-o", vipsOut + "/%s.jpg"}, false, true);
      vsVips.push_back(pathCpu.back() / ms);
      std::printf(" vipsthumbnail %.2f;", ms);
    }
    // Every core: the path before and after the three bare ways (their order turning from
    // round to round), so that a machine growing busier or quieter meets both alike.
    const AllCores before = EveryCore([](const QString& f, std::vector<uchar>&) { Ours(f); });
    for (int i = 0; i < kKinds; ++i) {
      const int which = (i + r) % kKinds;
      const bench::BareFlags k = kinds[which];
      const AllCores bare = EveryCore([k](const QString& f, std::vector<uchar>& rows) { Bare(k, f, rows); });
      bareWall[which].push_back(bare.wallMs);
      bareAllCpu[which].push_back(bare.cpuMs);
    }
    const AllCores after = EveryCore([](const QString& f, std::vector<uchar>&) { Ours(f); });
    pathWall.push_back((before.wallMs + after.wallMs) / 2);
    pathAllCpu.push_back((before.cpuMs + after.cpuMs) / 2);
    std::printf("\n  every core (%u threads, wall; CPU): path %.2f; %.2f", std::thread::hardware_concurrency(),
                pathWall.back(), pathAllCpu.back());
    for (int k = 0; k < kKinds; ++k)
      std::printf(", %s %.2f; %.2f", bench::BareFlagsName(kinds[k]), bareWall[k].back(), bareAllCpu[k].back());
    std::printf("\n");
    std::fflush(stdout);
  }
  // The reference is the bare way fastest over the whole run (lowest median), and the
  // figure the median of the rounds' ratios to it: the fastest of each round alone would
  // favour the reference by picking its luckiest measurement.
  auto fastest = [&](const std::vector<double>(&Times)[kKinds]) {
    int best = 0;
    for (int k = 1; k < kKinds; ++k)
      if (bench::Median(Times[k]) < bench::Median(Times[best])) best = k;
    return best;
  };
  auto ratios = [](const std::vector<double>& Ours, const std::vector<double>& Theirs) {
    std::vector<double> out;
    for (size_t i = 0; i < Ours.size() && i < Theirs.size(); ++i) out.push_back(Ours[i] / Theirs[i]);
    return out;
  };
  const int oneRef = fastest(bareCpu), allRef = fastest(bareWall);
  std::printf("\nmedian of %d rounds' ratios (load average %.2f at the end):\n", rounds, bench::LoadAverage());
  std::printf("  one core: path / fastest bare 1/8 decode (%s) = %s (goal <= 1.15)\n", bench::BareFlagsName(kinds[oneRef]),
              Summary(ratios(pathCpu, bareCpu[oneRef])).c_str());
  if (!vsDjpeg.empty()) std::printf("  one core: path / djpeg -scale 1/8 processes = %s\n", Summary(vsDjpeg).c_str());
  if (!vsVips.empty())
    std::printf("  one core: path / vipsthumbnail = %s (goal < 1)\n", Summary(vsVips).c_str());
  else
    std::printf("  vipsthumbnail not found (scripts/install-deps --bench installs it)\n");
  std::printf("  every core: path / fastest bare 1/8 decode (%s) = %s wall (goal <= 1.05), %s CPU\n",
              bench::BareFlagsName(kinds[allRef]), Summary(ratios(pathWall, bareWall[allRef])).c_str(),
              Summary(ratios(pathAllCpu, bareAllCpu[allRef])).c_str());
  return 0;
}
