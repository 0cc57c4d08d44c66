// The transition at a page change, end to end through the main window: a shown window
// whose page area is 1920 x 1080 turns between the pages of a small album of generated
// pictures with "Show enabled viewer transitions" on. Each page change takes the old
// page's snapshot, composes the new page, takes its snapshot and plays the transition
// (1800 ms, the album default) over the overlay under the real clock. The first change of
// each run is the first after the album opened, its time to its first frame printed apart.
// Goal: >= 60 animation frames a second at 1920 x 1080 for the fades; every other kind's
// frames a second are printed beside them.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QThread>
#include <QWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <vector>

#include "foundations/BitmapContainer.h"
#include "foundations/Transitions.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "testsupport/PaintCounter.h"
#include "BenchMain.h"
#include "BenchWindow.h"

using namespace velmora;

namespace {

constexpr int kPageWidth = 1920, kPageHeight = 1080;
constexpr int kPictures = 8, kPerPage = 2;

// Smooth colour fields, different on every picture, so that every page looks different.
QImage Picture(int seed) {
  QImage image(1200, 900, QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x)
      p[x] = qRgb((x / 5 + seed * 70) & 255, (y / 4 + seed * 30) & 255, ((x + y) / 9 + seed * 110) & 255);
  }
  return image;
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

template <class Done>
bool PumpUntil(Done done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

struct Fixture {
  QTemporaryDir dir;
  bench::BenchWindow make{QSize(2560, 1600)};
  std::unique_ptr<TMainForm> window;
  QWidget* overlay = nullptr;

  explicit Fixture(TTransitions kind) {
    QDir().mkpath(dir.filePath("Pictures"));
    QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(kPictures) + "\r\n";
    for (int n = 1; n <= kPictures; ++n) {
      const QByteArray k = QByteArray::number(n);
      if (!Picture(n).save(dir.filePath("Pictures/p" + QString::number(n) + ".jpg"), "JPEG", 90)) std::abort();
      text += "File" + k + "=*rel*Pictures\\p" + k + ".jpg\r\nDesc" + k + "=Picture " + k + "\r\n";
    }
    text += "[Pages]\r\nPageCount=" + QByteArray::number(kPictures / kPerPage) + "\r\n";
    for (int p = 0; p < kPictures / kPerPage; ++p)
      text += "PicCount" + QByteArray::number(p) + "=" + QByteArray::number(kPerPage) + "\r\nTitle" +
              QByteArray::number(p) + "=Page " + QByteArray::number(p + 1) + "\r\n";
    text += "[Transitions]\r\nGlobalEnabled=" + QByteArray::number(1u << kind) + "\r\nGlobalTransitTime=1800\r\n";
    const QString album = dir.filePath("album.alb");
    bench::WriteFixture(album, text);
    window = make.Make(dir.path());
    window->show();
    // Switched on before the album opens, as a user who keeps the setting has it: the first
    // change timed is the first after opening.
    window->SetImageTransitions(true);
    window->OpenAlbum(album);
    auto* image1 = window->findChild<TBitmapContainer*>("Image1");
    auto* panel2 = window->findChild<QWidget*>("Panel2");
    if (!PumpUntil([&] { return image1->isVisible() && panel2->isHidden(); }, 60000)) std::abort();
    // The album brings its own window bounds: the page area is made full HD afterwards.
    for (int i = 0; i < 5 && (window->UsableWidth() != kPageWidth || window->UsableHeight() != kPageHeight); ++i) {
      window->resize(window->width() + kPageWidth - window->UsableWidth(),
                     window->height() + kPageHeight - window->UsableHeight());
      Pump(50);
    }
    // The window lays its page out again a moment after its last resize (resizeSettle_,
    // 200 ms); the first change then comes after a short look at the page, as a user's would.
    Pump(1000);
    overlay = window->findChild<QWidget*>("PageTransitionOverlay");
    if (!overlay) std::abort();
  }
};

void PageChanges(benchmark::State& state, TTransitions kind) {
  Fixture f(kind);
  if (f.window->UsableWidth() != kPageWidth || f.window->UsableHeight() != kPageHeight) {
    state.SkipWithError("the page area could not be made 1920 x 1080");
    return;
  }
  test::PaintCounter counter;
  f.overlay->installEventFilter(&counter);
  using Clock = std::chrono::steady_clock;
  int steps = 0;
  Clock::time_point firstStep, lastStep;
  // The longest wait for a frame: from the change's start to its first frame, between two
  // frames, and from the last frame to the change's end.
  double leadIn = 0, longestGap = 0, tail = 0;
  std::vector<double> leadIns;
  TransitionStepHook = [&](QObject*, bool&) {
    const Clock::time_point now = Clock::now();
    if (steps++ > 0) longestGap = std::max(longestGap, std::chrono::duration<double>(now - lastStep).count());
    lastStep = now;
    if (steps == 1) firstStep = lastStep;
  };
  QAction* next = f.window->Actions()["acNext"];
  QAction* previous = f.window->Actions()["acPrevious"];
  int page = 0;
  double seconds = 0, animating = 0, frames = 0, paints = 0;
  for (auto _ : state) {
    steps = 0;
    counter.paints = 0;
    // Forwards to the last page, then back again.
    const bool forward = (page / (kPictures / kPerPage - 1)) % 2 == 0;
    ++page;
    const auto start = Clock::now();
    (forward ? next : previous)->trigger();
    const auto end = Clock::now();
    seconds += std::chrono::duration<double>(end - start).count();
    if (steps > 1) animating += std::chrono::duration<double>(lastStep - firstStep).count();
    if (steps > 0) {
      leadIns.push_back(std::chrono::duration<double>(firstStep - start).count());
      leadIn = std::max(leadIn, leadIns.back());
      tail = std::max(tail, std::chrono::duration<double>(end - lastStep).count());
    }
    frames += steps;
    paints += counter.paints;
    state.PauseTiming();
    Pump(30);
    state.ResumeTiming();
  }
  TransitionStepHook = nullptr;
  state.counters["frames/s"] = seconds > 0 ? frames / seconds : 0;
  state.counters["animating frames/s"] = animating > 0 ? (frames - double(state.iterations())) / animating : 0;
  state.counters["painted/s"] = seconds > 0 ? paints / seconds : 0;
  state.counters["frames"] = frames / double(state.iterations());
  state.counters["other ms"] = 1000 * (seconds - animating) / double(state.iterations());
  state.counters["first frame ms"] = 1000 * leadIn;
  // The first change after opening the album on its own: the page it shows was never the
  // one after an animated change.
  state.counters["first change first frame ms"] = leadIns.empty() ? 0 : 1000 * leadIns.front();
  std::sort(leadIns.begin(), leadIns.end());
  state.counters["first frame median ms"] = leadIns.empty() ? 0 : 1000 * leadIns[leadIns.size() / 2];
  state.counters["frame gap ms"] = 1000 * longestGap;
  state.counters["after last ms"] = 1000 * tail;
}

// The reference, in the same run: the frames a second of a bare fade loop on this machine
// now, a plain window of the page area's size whose every frame is one 32-bit blend of two
// full-HD pictures into the picture it paints, a repaint of all of it and the fades' 10 ms
// pause, for as long as a page change's fade lasts.
class BareFrames : public QWidget {
 public:
  QImage frame{kPageWidth, kPageHeight, QImage::Format_RGB32};
  BareFrames() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(kPageWidth, kPageHeight);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, frame);
  }
};

void BM_BareFadeFrames(benchmark::State& state) {
  TBitmap a(Picture(1).scaled(kPageWidth, kPageHeight).convertToFormat(QImage::Format_RGB32));
  TBitmap b(Picture(2).scaled(kPageWidth, kPageHeight).convertToFormat(QImage::Format_RGB32));
  BareFrames window;
  window.show();
  Pump(200);
  double frames = 0, seconds = 0;
  for (auto _ : state) {
    TBitmap target(window.frame);
    window.frame = QImage();
    QElapsedTimer t;
    t.start();
    int n = 0;
    while (t.elapsed() < 1800) {
      BlendBitmapsMMX(&a, &b, &target, 255 - int(t.elapsed() * 255 / 1800), 0, 0, 0, 0, kPageWidth, kPageHeight);
      std::swap(window.frame, target.Image());
      window.repaint();
      std::swap(window.frame, target.Image());
      ++n;
      QThread::msleep(10);
    }
    frames += n;
    seconds += double(t.nsecsElapsed()) / 1e9;
    window.frame = target.Image();
  }
  state.counters["frames/s"] = frames / seconds;
}
BENCHMARK(BM_BareFadeFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_PageChangeFade(benchmark::State& state) { PageChanges(state, trFade); }
BENCHMARK(BM_PageChangeFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
void BM_PageChangeSpotFade(benchmark::State& state) { PageChanges(state, trSpotFade); }
BENCHMARK(BM_PageChangeSpotFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
void BM_PageChangeZoomFade(benchmark::State& state) { PageChanges(state, trZoomFade); }
BENCHMARK(BM_PageChangeZoomFade)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
// The other kinds step at their own pace (the wipes, rectangles and the paint drop every
// 50 ms; the random pieces as fast as their first step went), so their frames a second are
// theirs to compare run by run, not with the fades' goal.
void BM_PageChange(benchmark::State& state, TTransitions kind) { PageChanges(state, kind); }
#define VELMORA_PAGE_CHANGE(Kind) \
  BENCHMARK_CAPTURE(BM_PageChange, Kind, tr##Kind)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4)
VELMORA_PAGE_CHANGE(TopBottom);
VELMORA_PAGE_CHANGE(BottomTop);
VELMORA_PAGE_CHANGE(RightLeft);
VELMORA_PAGE_CHANGE(LeftRight);
VELMORA_PAGE_CHANGE(RandomPix);
VELMORA_PAGE_CHANGE(RandomBlocks);
VELMORA_PAGE_CHANGE(RectOut);
VELMORA_PAGE_CHANGE(RectIn);
VELMORA_PAGE_CHANGE(PaintDrop);

}  // namespace

int main(int argc, char** argv) {
  BuildTransitionTables();
  bench::TimesReporter reporter;
  if (!bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  std::printf("\nPage changes in a 1920x1080 page area, 1800 ms transitions (load average %.2f):\n", load);
  const auto* bare = reporter.Find("BM_BareFadeFrames");
  const double reference = bare && bare->counters.count("frames/s") ? bare->counters.at("frames/s") : 0;
  if (reference > 0)
    std::printf("reference: a bare blend-and-repaint loop of the same size with the same pauses, %.1f frames/s\n",
                reference);
  for (const auto& [name, e] : reporter.entries) {
    if (!e.counters.count("frames/s") || name.rfind("BM_PageChange", 0) != 0) continue;
    if (reference > 0)
      std::printf("%s: %.2f of the bare loop's frames a second end to end\n", name.c_str(),
                  e.counters.at("frames/s") / reference);
    std::printf("%s: %.1f frames/s end to end (%.1f while animating; goal for the fades >= 60), %.1f overlay paints/s, %.0f "
                "frames a change, %.0f ms a change besides the animation\n",
                name.c_str(), e.counters.at("frames/s"), e.counters.at("animating frames/s"),
                e.counters.at("painted/s"), e.counters.at("frames"), e.counters.at("other ms"));
    std::printf("  latest frame: the first %.0f ms after the change began (median %.0f ms), %.1f ms after the frame "
                "before (one frame at 60/s: 16.7 ms), the change's end %.0f ms after its last frame\n",
                e.counters.at("first frame ms"), e.counters.at("first frame median ms"), e.counters.at("frame gap ms"),
                e.counters.at("after last ms"));
    std::printf("  the first change after opening: its first frame %.0f ms after it began\n",
                e.counters.at("first change first frame ms"));
  }
  return 0;
}
