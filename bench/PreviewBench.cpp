// The preview window drawing a 24 MP JPEG at "fit" on a 1920 x 1080 screen: the reduced
// (scaled) decode and the render, against the full-resolution decode of the same file
// that the reduced decode avoids, measured in the same run.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "BenchPhoto.h"
#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "pickers/Previewform.h"
#include "platform/ScreenInfo.h"

using namespace velmora;

namespace {

const QString& PhotoFile() {
  static QTemporaryDir folder(QDir::tempPath() + "/previewbench-XXXXXX");
  static const QString file = [] {
    const QString path = folder.path() + "/photo.jpg";
    bench::MakePhoto(1).Image().save(path, "JPG", 90);
    return path;
  }();
  return file;
}

std::unique_ptr<TPictureObject> Photo() {
  return std::make_unique<TPictureObject>("", true, 0, nullptr, std::make_shared<TBitmap>(0, 20), false, 0, 20, 0,
                                          PhotoFile());
}

FixedScreenInfo& Screen() {
  static FixedScreenInfo screen(QSize(1920, 1080), QRect(0, 0, 1920, 1040));
  return screen;
}

void BM_PreviewFit24MP(benchmark::State& state) {
  auto picture = Photo();
  TViewForm form(Screen());
  for (auto _ : state) {
    form.SetPicture(nullptr);
    form.SetPicture(picture.get());
    benchmark::DoNotOptimize(form.View()->Bitmap()->Width());
  }
  state.counters["zoom_percent"] = ZoomPercent(form.ZoomIndex());
}
BENCHMARK(BM_PreviewFit24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FullDecode24MP(benchmark::State& state) {
  auto picture = Photo();
  for (auto _ : state) {
    TBitmap bitmap;
    picture->LoadPicture(&bitmap, false, 1080);
    benchmark::DoNotOptimize(bitmap.Width());
  }
}
BENCHMARK(BM_FullDecode24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) ms[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> ms;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto fit = reporter.ms.find("BM_PreviewFit24MP/real_time");
  const auto full = reporter.ms.find("BM_FullDecode24MP/real_time");
  if (fit != reporter.ms.end() && full != reporter.ms.end())
    std::printf("24 MP at fit: %.1f ms drawn, %.1f ms for a bare full decode (ratio %.2f)\n", fit->second,
                full->second, fit->second / full->second);
  return 0;
}
