// Arranging the light table of 1,000, 5,000 and 20,000 thumbnails under the offscreen
// platform: the controls made (thumb, caption and three bars per picture), laid out, and
// the first paint of the shown window, against the goal of 1.5 s and 500 MB at 5,000;
// closing it, and arranging it again after a change; and the album view's thumbnail
// column of up to 100,000. Closing and rearranging should grow
// no faster than the album. The thumbnails come from the album store, as in a real album;
// each list is built once, outside the timing.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QPainter>
#include <chrono>
#include <map>
#include <string>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "album/ThumbImage.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/PictureControls.h"
#include "BenchMain.h"

using namespace velmora;

namespace {

constexpr int kPictures = 5000;
constexpr double kGoalSeconds = 1.5;
constexpr double kGoalMB = 500;

double PeakMB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

double CurrentMB() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Count pictures of one small JPEG: the first makes the store record, the rest find it.
TPicturelist& Album(int count) {
  static QTemporaryDir folder(QDir::tempPath() + "/lighttablebench-XXXXXX");
  static std::map<int, TPicturelist*> lists;
  TPicturelist*& list = lists[count];
  if (!list) {
    const QString picture = folder.path() + "/pic.jpg";
    if (!QFile::exists(picture)) {
      QImage image(320, 240, QImage::Format_RGB32);
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) image.setPixel(x, y, qRgb(x % 256, y, (x + y) % 256));
      image.save(picture, "JPG");
    }
    list = new TPicturelist(count);
    list->SetThumbFolder(folder.path());
    for (int i = 0; i < count; ++i) list->AddPicture("", picture);
  }
  return *list;
}

// A 1280 x 900 window with the scroll box the light table lives in, shown.
TBackBmpScrollbox* ShowView(QWidget& window) {
  window.resize(1280, 900);
  auto* view = new TBackBmpScrollbox(&window);
  view->setGeometry(0, 0, 1280, 900);
  window.show();
  return view;
}

// The light table of the whole album in such a window, arranged and painted once.
struct ShownLightTable {
  explicit ShownLightTable(TPicturelist& list) : view(ShowView(window)), table(&list, view) {
    table.PrepareLightTable(0, list.Count() - 1, nullptr);
    table.ArrangeLightTable(0, list.Count() - 1);
    QApplication::processEvents();
  }
  QWidget window;
  TBackBmpScrollbox* view;
  TLightTable table;
};

void BM_ArrangeLightTable(benchmark::State& state) {
  TPicturelist& list = Album(int(state.range(0)));
  double grownMB = 0, freeSeconds = 0;
  for (auto _ : state) {
    QWidget window;
    TBackBmpScrollbox* view = ShowView(window);
    QApplication::processEvents();
    const double before = CurrentMB();

    const auto start = std::chrono::steady_clock::now();
    auto table = std::make_unique<TLightTable>(&list, view);
    table->PrepareLightTable(0, list.Count() - 1, nullptr);
    table->ArrangeLightTable(0, list.Count() - 1);
    // The first paint as the event loop brings it, with the requests the new controls posted.
    QApplication::processEvents();
    const auto arranged = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(arranged - start).count());
    grownMB = std::max(grownMB, CurrentMB() - before);
    benchmark::DoNotOptimize(view->Range(Qt::Vertical));
    // Closing the album frees every control.
    table.reset();
    freeSeconds = std::max(freeSeconds, std::chrono::duration<double>(std::chrono::steady_clock::now() - arranged).count());
  }
  state.counters["pictures"] = list.Count();
  state.counters["grown_MB"] = grownMB;
  state.counters["peak_MB"] = PeakMB();
  state.counters["free_ms"] = freeSeconds * 1000;
}
BENCHMARK(BM_ArrangeLightTable)->Arg(1000)->Arg(kPictures)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// The album view's thumbnail column of the whole album, arranged as the window arranges it
// while the album loads and at its end, then scrolled a screen at a time ten times: the
// controls near the shown area made, the first paint, and the memory they take.
void BM_ArrangeThumbColumn(benchmark::State& state) {
  TPicturelist& list = Album(int(state.range(0)));
  double grownMB = 0;
  for (auto _ : state) {
    QWidget window;
    TBackBmpScrollbox* view = ShowView(window);
    view->resize(140, 900);
    QApplication::processEvents();
    const double before = CurrentMB();

    const auto start = std::chrono::steady_clock::now();
    auto table = std::make_unique<TLightTable>(&list, view);
    for (int again = 0; again < 2; ++again) {
      table->PrepareThumbColumn(0, list.Count() - 1, nullptr);
      table->ArrangeThumbColumn(0, list.Count() - 1);
      QApplication::processEvents();
    }
    for (int screen = 1; screen <= 10; ++screen) {
      view->SetPosition(Qt::Vertical, view->Position(Qt::Vertical) + view->ClientHeight());
      QApplication::processEvents();
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    grownMB = std::max(grownMB, CurrentMB() - before);
    benchmark::DoNotOptimize(view->Range(Qt::Vertical));
    table.reset();
  }
  state.counters["pictures"] = list.Count();
  state.counters["grown_MB"] = grownMB;
}
BENCHMARK(BM_ArrangeThumbColumn)->Arg(1000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Closing the album: every control of an arranged, shown light table freed.
void BM_CloseLightTable(benchmark::State& state) {
  TPicturelist& list = Album(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto shown = std::make_unique<ShownLightTable>(list);
    const auto start = std::chrono::steady_clock::now();
    shown.reset();
    QApplication::processEvents();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CloseLightTable)->Arg(1000)->Arg(kPictures)->Arg(20000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

// Arranging again after a change (every cell already made): what a drop or a page break costs.
void BM_RearrangeLightTable(benchmark::State& state) {
  TPicturelist& list = Album(int(state.range(0)));
  ShownLightTable shown(list);
  TLightTable& table = shown.table;
  bool split = false;
  for (auto _ : state) {
    list.SplitOrMergePage(split ? 1 : 2);  // moves nothing but changes two page marks
    split = !split;
    table.ArrangeLightTable(0, list.Count() - 1);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_RearrangeLightTable)->Arg(1000)->Arg(kPictures)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Dropping three pictures behind the first: every later cell moves one place on.
void BM_DropThreeBehindTheFirst(benchmark::State& state) {
  const int count = int(state.range(0));
  TPicturelist& list = Album(count);
  ShownLightTable shown(list);
  TLightTable& table = shown.table;
  const int first = count * 2 / 5;
  for (auto _ : state) {
    list.DeselectAll();
    for (int i : {first, count * 3 / 5, count * 4 / 5}) list.AddToSelection(&list.GetPicture(i)->Thumb);
    table.DropOnFrame(table.ControlsOf(0)->RightFrame, table.Thumb(first));
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DropThreeBehindTheFirst)->Arg(1000)->Arg(kPictures)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Taking every control off the view and arranging all again (a resize of the window).
void BM_DetachAndArrange5000(benchmark::State& state) {
  TPicturelist& list = Album(kPictures);
  ShownLightTable shown(list);
  TLightTable& table = shown.table;
  for (auto _ : state) {
    table.DetachControls();
    table.ArrangeLightTable(0, list.Count() - 1);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_DetachAndArrange5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// One scroll step of a row: the view moves all 25,000 controls.
void BM_ScrollARow5000(benchmark::State& state) {
  TPicturelist& list = Album(kPictures);
  ShownLightTable shown(list);
  TBackBmpScrollbox* view = shown.view;
  int step = 150;
  for (auto _ : state) {
    if (view->Position(Qt::Vertical) + step > view->MaxPosition(Qt::Vertical) || view->Position(Qt::Vertical) + step < 0)
      step = -step;
    view->SetPosition(Qt::Vertical, view->Position(Qt::Vertical) + step);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ScrollARow5000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Painting the whole 1280 x 900 view with a small background texture (side x side
// pixels), as a full repaint of the light table or of the album view does. The reference
// is the texture drawn one copy at a time over the view, measured in the same run.
QImage BenchTexture(int side) {
  QImage texture(side, side, QImage::Format_BGR888);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) texture.setPixel(x, y, qRgb(60 * x, 50 * y, 90));
  return texture;
}

struct PaintableBox : TBackBmpScrollbox {
  using TBackBmpScrollbox::PaintBackground;
};

void BM_PaintSmallTexture(benchmark::State& state) {
  const int side = int(state.range(0));
  QWidget window;
  window.resize(1280, 900);
  auto* view = new PaintableBox;
  view->setParent(&window);
  view->setGeometry(0, 0, 1280, 900);
  TBitmap texture(BenchTexture(side));
  view->SetBackBmp(&texture);
  window.show();
  QApplication::processEvents();
  QImage canvas(view->Client()->size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&canvas);
    view->PaintBackground(p, canvas.rect());
  }
  benchmark::DoNotOptimize(canvas.bits());
}
BENCHMARK(BM_PaintSmallTexture)->Arg(1)->Arg(2)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

void BM_PaintSmallTextureOneByOne(benchmark::State& state) {
  const int side = int(state.range(0));
  TBitmap texture(BenchTexture(side));
  QImage canvas(1280 - 17, 900, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    QPainter p(&canvas);
    TileBitmap(&texture, p, side, side, canvas.width(), canvas.height(), 0, 0);
  }
  benchmark::DoNotOptimize(canvas.bits());
}
BENCHMARK(BM_PaintSmallTextureOneByOne)->Arg(1)->Arg(2)->Arg(4)->Arg(64)->Unit(benchmark::kMillisecond);

class GoalReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const std::string name = run.benchmark_name();
      if (run.run_type == Run::RT_Iteration && name.rfind("BM_PaintSmallTexture", 0) == 0) {
        const std::string side = name.substr(name.rfind('/') + 1);
        (name.rfind("BM_PaintSmallTextureOneByOne", 0) == 0 ? oneByOne : tiled)[side] = run.GetAdjustedRealTime();
      }
      for (const char* linear : {"BM_ArrangeLightTable/", "BM_CloseLightTable/", "BM_RearrangeLightTable/",
                                 "BM_DropThreeBehindTheFirst/"})
        if (run.run_type == Run::RT_Iteration && name.rfind(linear, 0) == 0) {
          const int count = std::atoi(name.c_str() + std::strlen(linear));
          if (count > 0) perPicture[std::string(linear, std::strlen(linear) - 1)][count] = run.GetAdjustedRealTime() * 1000 / count;
        }
      if (name.rfind("BM_ArrangeLightTable/" + std::to_string(kPictures), 0) == 0 && run.run_type == Run::RT_Iteration) {
        seconds = run.GetAdjustedRealTime() / 1000.0;
        peak = double(run.counters.at("peak_MB"));
      }
    }
  }
  double seconds = 0, peak = 0;
  std::map<std::string, double> tiled, oneByOne;  // ms per paint by texture side
  // Microseconds per picture by album size: flat when the time grows with the album.
  std::map<std::string, std::map<int, double>> perPicture;
};

}  // namespace

int main(int argc, char** argv) {
  GoalReporter reporter;
  if (!velmora::bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  if (reporter.seconds > 0)
    std::printf("light table of %d: %.3f s (%.2f of the %.1f s goal), peak %.0f MB (%.2f of %.0f MB)\n", kPictures,
                reporter.seconds, reporter.seconds / kGoalSeconds, kGoalSeconds, reporter.peak,
                reporter.peak / kGoalMB, kGoalMB);
  for (const auto& [name, bySize] : reporter.perPicture) {
    std::printf("%s per picture:", name.c_str());
    for (const auto& [count, us] : bySize) std::printf("  %d: %.1f us", count, us);
    std::printf("\n");
  }
  for (const auto& [side, ms] : reporter.tiled)
    if (reporter.oneByOne.count(side))
      std::printf("background %sx%s over the view: %.3f ms per paint, %.3f ms one copy at a time (ratio %.3f)\n",
                  side.c_str(), side.c_str(), ms, reporter.oneByOne[side], ms / reporter.oneByOne[side]);
  return 0;
}
