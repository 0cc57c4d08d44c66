// The automatic layout of every picture of every page, as the all-pages command runs it:
// albums of 1,000 and 5,000 pictures on pages of one to four (about 1,700 pages for
// 5,000), every page titled, every picture described (short captions and sentences that
// wrap), measured with the real font metrics. Goal: 5,000 pictures in under 300 ms, and a
// cost that grows with the page count alone (5,000 / 1,000 near 5).
#include <benchmark/benchmark.h>

#include <QFont>
#include <QGuiApplication>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "page/AutoLayout.h"

using namespace velmora;

namespace {

constexpr double kGoalMs = 300;

struct BenchPicture {
  int Width, Height;
  QString Description;
};

struct BenchPage {
  QString Title;
  int First, Count;
};

struct BenchAlbum {
  std::vector<BenchPicture> Pictures;
  std::vector<BenchPage> Pages;
};

// Pages of 3, 2, 4, 1, 4, 3, 4, 3 pictures in turn (three on average); landscapes,
// portraits and panoramas; descriptions from none to three lines' worth.
BenchAlbum MakeAlbum(int Count) {
  static const int kPageSizes[] = {3, 2, 4, 1, 4, 3, 4, 3};
  static const QSize kShapes[] = {{4000, 3000}, {3000, 4000}, {6000, 2000}, {2048, 1536}, {1536, 2048}};
  static const QStringList kWords = QString("harbour boats evening light the old town market square with bridge over "
                                            "river and hills behind our friends at dinner on terrace")
                                        .split(' ');
  BenchAlbum album;
  album.Pictures.reserve(size_t(Count));
  for (int i = 0; i < Count; ++i) {
    const QSize shape = kShapes[i % 5];
    QString text;
    const int words = (i * 7) % 40;  // 0 to 39 words
    for (int w = 0; w < words; ++w) text += (w ? " " : "") + kWords[(i + w * 3) % kWords.size()];
    album.Pictures.push_back({shape.width(), shape.height(), text + (i % 3 == 0 ? QString(" %1").arg(i) : "")});
  }
  for (int first = 0, p = 0; first < Count; ++p) {
    const int n = std::min(kPageSizes[p % 8], Count - first);
    album.Pages.push_back({QString("Day %1 of the journey").arg(p + 1), first, n});
    first += n;
  }
  return album;
}

const BenchAlbum& Album(int Count) {
  static std::map<int, BenchAlbum> albums;
  auto it = albums.find(Count);
  if (it == albums.end()) it = albums.emplace(Count, MakeAlbum(Count)).first;
  return it->second;
}

// What the window hands the layout for a 1,200 x 800 page of a scaled album on a
// 1280-pixel screen.
LayoutSettings Settings() {
  LayoutSettings s;
  s.Scaled = true;
  s.ScreenScale = double(1280.0f / 1152.0f);
  s.FramesOn = true;
  s.FrameWidth = 12;
  s.TitleBaseSize = 16;
  s.DescriptionBaseSize = 11;
  return s;
}

// Lays out every picture of every page; returns a checksum so nothing is left out.
double LayOutAll(const BenchAlbum& album, int Kind, const TextMetrics& metrics) {
  const LayoutSettings settings = Settings();
  double sum = 0;
  for (const BenchPage& page : album.Pages) {
    LayoutPageInput in;
    in.PageWidth = 1200;
    in.PageHeight = 800;
    in.Title = page.Title;
    in.TitleTop = 10;
    in.TitleHeight = 32;
    in.CopyrightHeight = 18;
    in.PictureCount = page.Count;
    for (int i = page.First; i < page.First + page.Count; ++i) {
      in.Position = i - page.First + 1;
      const BenchPicture& p = album.Pictures[size_t(i)];
      LayoutPictureInput pic;
      pic.ShownWidth = pic.OriginalWidth = p.Width;
      pic.ShownHeight = pic.OriginalHeight = p.Height;
      pic.Description = p.Description;
      if (page.Count == 2) {
        const int other = in.Position == 1 ? i + 1 : i - 1;
        pic.NeighbourDescription = album.Pictures[size_t(other)].Description;
      }
      const LayoutPlacement placed = ComputeAutoLayout(Kind, in, pic, settings, metrics);
      sum += double(placed.Width) + double(placed.DescTop);
    }
  }
  return sum;
}

void BM_AutoLayoutAllPages(benchmark::State& state) {
  const BenchAlbum& album = Album(int(state.range(0)));
  const int kind = int(state.range(1));
  {
    // Qt's font engine and glyph caches are warm in a running program; the first run of
    // the process is not what is measured.
    QFont font("Liberation Sans");
    const QFontMetricsTextMetrics warm(font);
    benchmark::DoNotOptimize(LayOutAll(Album(1000), kind, warm));
  }
  for (auto _ : state) {
    // The metrics are made anew, as when the description font changed: their per-size
    // cache is part of the cost.
    const auto start = std::chrono::steady_clock::now();
    QFont font("Liberation Sans");
    font.setPointSize(11);
    const QFontMetricsTextMetrics metrics(font);
    benchmark::DoNotOptimize(LayOutAll(album, kind, metrics));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["pictures"] = double(album.Pictures.size());
  state.counters["pages"] = double(album.Pages.size());
}
BENCHMARK(BM_AutoLayoutAllPages)
    ->ArgsProduct({{1000, 5000}, {lkBestFit, lkMaximized}})
    ->ArgNames({"pictures", "kind"})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Collects the 5,000 and 1,000 figures for the closing lines.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      const std::string name = run.benchmark_name();
      const int pictures = int(run.counters.at("pictures"));
      const int kind = name.find("kind:0") != std::string::npos ? 0 : 2;
      ms[{kind, pictures}] = run.GetAdjustedRealTime();
      pages[pictures] = int(run.counters.at("pages"));
    }
  }
  std::map<std::pair<int, int>, double> ms;
  std::map<int, int> pages;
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
  for (int kind : {0, 2}) {
    const auto small = reporter.ms.find({kind, 1000}), large = reporter.ms.find({kind, 5000});
    if (small == reporter.ms.end() || large == reporter.ms.end()) continue;
    std::printf("kind %d: 1,000 pictures (%d pages) %.1f ms, 5,000 pictures (%d pages) %.1f ms "
                "(%.2f of the %.0f ms goal); 5,000 / 1,000 = %.2f (linear: 5)\n",
                kind, reporter.pages[1000], small->second, reporter.pages[5000], large->second,
                large->second / kGoalMs, kGoalMs, large->second / small->second);
  }
  return 0;
}
