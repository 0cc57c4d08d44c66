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
#include "BenchMain.h"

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

}  // namespace

int main(int argc, char** argv) {
  velmora::bench::TimesReporter reporter;
  if (!velmora::bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  const auto* fit = reporter.Find("BM_PreviewFit24MP");
  const auto* full = reporter.Find("BM_FullDecode24MP");
  if (fit && full)
    std::printf("24 MP at fit: %.1f ms drawn, %.1f ms for a bare full decode (ratio %.2f)\n", fit->ms, full->ms,
                fit->ms / full->ms);
  return 0;
}
