// Composing the scene of a page of four pictures, every one described (a line to a few
// wrapped lines) and with its copyright line, the page titled, frames and bevels on, at
// 1,200 x 800 in a scaled album. Goal: under 1 ms a page. Reference, measured in the same
// run: measuring the same texts alone with the font metrics the scene uses (its floor).
#include <benchmark/benchmark.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <cstdio>
#include <map>

#include "album/Picturelist.h"
#include "page/PageScene.h"

using namespace velmora;

namespace {

constexpr double kGoalMs = 1.0;

const char* const kDescriptions[] = {
    "The harbour",
    "Evening light over the old town, the market square with its bridge over the river",
    "Our friends at dinner on the terrace, the hills behind them going dark one after another as the sun set",
    "Boats",
};

struct BenchAlbum {
  TPicturelist list;
  DisplaySettings display;
  AlbumSettings settings;
  BenchAlbum() {
    for (int i = 0; i < 4; ++i) {
      TPictureObject* p = list.AddPicture(kDescriptions[i], QString("/bench/p%1.jpg").arg(i));
      p->Description = kDescriptions[i];
      p->DisplayCopyright = true;
      p->CopyrightName = "A. Photographer";
      SetPlacement(*p, Placement{float(i % 2) * 0.9f + 0.05f, 0.08f + float(i / 2) * 0.42f, 280, 200, 0, 215, 200});
    }
    while (list.GetPage(0)->PictureCount < 4) list.ExtendPage(0);
    list.GetPage(0)->Title = "Day one of the journey";
    display.TitleFont.Name = display.DescriptionFont.Name = "Liberation Sans";
    display.FramesOn = true;
    display.BevelRaised = true;
  }
};

void BM_ComposeFourPicturePage(benchmark::State& state) {
  static BenchAlbum album;
  const PageSceneScreen screen{1280.0 / 1152.0};
  // Qt's font engine and glyph caches are warm in a running program.
  benchmark::DoNotOptimize(ComposePageScene(album.list, 0, album.display, album.settings, {1200, 800}, screen));
  for (auto _ : state) {
    const PageScene scene = ComposePageScene(album.list, 0, album.display, album.settings, {1200, 800}, screen);
    benchmark::DoNotOptimize(scene.Slots.data());
  }
}
BENCHMARK(BM_ComposeFourPicturePage)->Unit(benchmark::kMicrosecond);

void BM_MeasureTheSameTexts(benchmark::State& state) {
  QFont title("Liberation Sans"), text("Liberation Sans"), plain = QGuiApplication::font();
  title.setPointSize(18);
  text.setPointSize(12);
  for (auto _ : state) {
    int sum = 0;
    const QFontMetrics t(title), d(text), p(plain);
    sum += t.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, "Day one of the journey").width();
    sum += p.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, "1").width();
    for (const char* description : kDescriptions) {
      sum += d.boundingRect(0, 0, 225, 2000, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, description).height();
      sum += p.boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, " \u00A9 A. Photographer").width();
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_MeasureTheSameTexts)->Unit(benchmark::kMicrosecond);

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration) us[run.benchmark_name()] = run.GetAdjustedRealTime();
  }
  std::map<std::string, double> us;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto compose = reporter.us.find("BM_ComposeFourPicturePage"), measure = reporter.us.find("BM_MeasureTheSameTexts");
  if (compose != reporter.us.end() && measure != reporter.us.end())
    std::printf("a page of four: %.1f us (%.2f of the %.0f ms goal), %.2f x measuring its texts alone (%.1f us)\n",
                compose->second, compose->second / 1000.0 / kGoalMs, kGoalMs, compose->second / measure->second,
                measure->second);
  return 0;
}
