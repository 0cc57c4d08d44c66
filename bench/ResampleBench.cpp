// Resampling speed in source megapixels per second: the box-filter shrink of a 12 MP photo
// to a thumbnail, and a Lanczos3 enlargement of a 1024-wide page picture to 1920 wide.
// References measured in the same run: copying the source pixels once (memcpy), and Qt's
// own smooth scaling of the same picture.
#include <benchmark/benchmark.h>

#include <QImage>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchPhoto.h"
#include "foundations/Resample.h"

using namespace velmora;

namespace {

const TBitmap& Photo() {
  static const TBitmap photo = bench::MakePhoto(0, 4000, 3000);
  return photo;
}

const TBitmap& Page() {
  static const TBitmap page = bench::MakePhoto(0, 1024, 768);
  return page;
}

void SetRate(benchmark::State& state, const TBitmap& source) {
  state.counters["MP/s"] = benchmark::Counter(double(state.iterations()) * source.Width() * source.Height() / 1e6,
                                              benchmark::Counter::kIsRate);
}

void BM_BoxDownsample(benchmark::State& state) {
  TBitmap source = Photo(), target;
  for (auto _ : state) {
    BoxDownsample(&source, &target, 160, 120);
    benchmark::DoNotOptimize(target.ScanLine(0));
  }
  SetRate(state, source);
}
BENCHMARK(BM_BoxDownsample)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FastShrink(benchmark::State& state) {
  TBitmap source = Photo(), target;
  for (auto _ : state) {
    FastShrink(&source, &target, 160, 120);
    benchmark::DoNotOptimize(target.ScanLine(0));
  }
  SetRate(state, source);
}
BENCHMARK(BM_FastShrink)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtSmoothShrink(benchmark::State& state) {
  const QImage source = Photo().Image();
  for (auto _ : state)
    benchmark::DoNotOptimize(source.scaled(160, 120, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  SetRate(state, Photo());
}
BENCHMARK(BM_QtSmoothShrink)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Lanczos3Stretch(benchmark::State& state) {
  TBitmap source = Page();
  for (auto _ : state) {
    TBitmap target(1920, 1440);
    FilterStretch(rfLanczos3, &source, &target);
    benchmark::DoNotOptimize(target.ScanLine(0));
  }
  SetRate(state, source);
}
BENCHMARK(BM_Lanczos3Stretch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QtSmoothStretch(benchmark::State& state) {
  const QImage source = Page().Image();
  for (auto _ : state)
    benchmark::DoNotOptimize(source.scaled(1920, 1440, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  SetRate(state, Page());
}
BENCHMARK(BM_QtSmoothStretch)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpySource(benchmark::State& state) {
  const TBitmap& source = Photo();
  std::vector<uchar> copy(size_t(source.ImageSize()));
  for (auto _ : state) {
    std::memcpy(copy.data(), source.Image().constBits(), copy.size());
    benchmark::DoNotOptimize(copy.data());
  }
  SetRate(state, source);
}
BENCHMARK(BM_MemcpySource)->Unit(benchmark::kMillisecond)->UseRealTime();

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      auto it = run.counters.find("MP/s");
      if (it != run.counters.end() && run.run_type == Run::RT_Iteration)
        rates[run.benchmark_name()] = double(it->second);
    }
  }
  double Rate(const std::string& prefix) const {
    for (const auto& [name, rate] : rates)
      if (name.rfind(prefix, 0) == 0) return rate;
    return 0;
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double box = reporter.Rate("BM_BoxDownsample"), memcpyRate = reporter.Rate("BM_MemcpySource"),
               qtShrink = reporter.Rate("BM_QtSmoothShrink"), lanczos = reporter.Rate("BM_Lanczos3Stretch"),
               qtStretch = reporter.Rate("BM_QtSmoothStretch");
  if (box > 0 && memcpyRate > 0)
    std::printf(
        "BoxDownsample 4000x3000 -> 160x120: %.0f MP/s; memcpy of the source %.0f MP/s (%.1fx), "
        "Qt smooth scale %.0f MP/s\n",
        box, memcpyRate, memcpyRate / box, qtShrink);
  if (lanczos > 0)
    std::printf(
        "Lanczos3 FilterStretch 1024x768 -> 1920x1440: %.0f MP/s (%.1f ms a picture); Qt smooth scale %.0f MP/s\n",
        lanczos, 1024.0 * 768 / 1e6 / lanczos * 1e3, qtStretch);
  return 0;
}
