// Transition speed at 1920 x 1080: one cross-fade frame in each blend form, one spot
// frame and the shrink of the zoom fade's largest frame, against a memcpy of the same 32-bit frame measured in the same run; and whole
// 3000 ms fades, spot fades and zoom fades played into a shown container under the real clock, as
// frames painted per second.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundations/BitmapContainer.h"
#include "foundations/Resample.h"
#include "foundations/Transitions.h"
#include "testsupport/PaintCounter.h"
#include "BenchMain.h"

using namespace velmora;

namespace {

constexpr int W = 1920, H = 1080;

TBitmap MakeFrame(int seed, TPixelFormat format) {
  QImage image(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y) {
    auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < W; ++x) p[x] = qRgb((x + seed * 40) & 255, (y * 3 + seed) & 255, ((x ^ y) + seed * 90) & 255);
  }
  TBitmap b(image);
  b.SetPixelFormat(format);
  return b;
}

void SetFrames(benchmark::State& state) {
  state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FadeFrameMMX(benchmark::State& state) {
  TBitmap a = MakeFrame(1, pf32bit), b = MakeFrame(2, pf32bit), dest = MakeFrame(3, pf32bit);
  int weight = 0;
  for (auto _ : state) {
    BlendBitmapsMMX(&a, &b, &dest, weight, 0, 0, 0, 0, W, H);
    weight = (weight + 7) & 255;
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
  SetFrames(state);
}
BENCHMARK(BM_FadeFrameMMX)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with the vector code limited: SSE2 only (x86-64 without AVX2) and plain loops.
void FadeFrameWith(benchmark::State& state, detail::BlendCode code) {
  if (!detail::Runs(code)) {
    state.SkipWithError("not on this processor");
    return;
  }
  TBitmap a = MakeFrame(1, pf32bit), b = MakeFrame(2, pf32bit), dest = MakeFrame(3, pf32bit);
  int weight = 0;
  for (auto _ : state) {
    detail::BlendBitmapsMMXWith(code, &a, &b, &dest, weight, 0, 0, 0, 0, W, H);
    weight = (weight + 7) & 255;
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
  SetFrames(state);
}
void BM_FadeFrameMMXSSE2(benchmark::State& state) { FadeFrameWith(state, detail::BlendCode::SSE2); }
BENCHMARK(BM_FadeFrameMMXSSE2)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_FadeFrameMMXPlain(benchmark::State& state) { FadeFrameWith(state, detail::BlendCode::Plain); }
BENCHMARK(BM_FadeFrameMMXPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FadeFrameTable(benchmark::State& state) {
  TBitmap a = MakeFrame(1, pf24bit), b = MakeFrame(2, pf24bit), dest = MakeFrame(3, pf24bit);
  int weight = 0;
  for (auto _ : state) {
    BlendBitmaps(&a, &b, &dest, weight, 0, 0, 0, 0, W, H);
    weight = (weight + 7) & 255;
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
  SetFrames(state);
}
BENCHMARK(BM_FadeFrameTable)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SpotFrameMMX(benchmark::State& state) {
  TBitmap o = MakeFrame(1, pf32bit), n = MakeFrame(2, pf32bit), dest = MakeFrame(3, pf32bit);
  std::vector<uint8_t> columns(W), rows(H);
  for (int x = 0; x < W; ++x) columns[size_t(x)] = uint8_t(std::min(150, int(std::sqrt(std::abs(x - 900)) * 3.4)));
  for (int y = 0; y < H; ++y) rows[size_t(y)] = uint8_t(std::min(150, int(std::sqrt(std::abs(y - 500)) * 3.4)));
  BuildSpotMasks();
  int level = 0;
  for (auto _ : state) {
    MaskBlendBitmapsMMX(&o, &n, &dest, level, columns, rows);
    level = (level + 5) % SpotMaskLevels;
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
  SetFrames(state);
}
BENCHMARK(BM_SpotFrameMMX)->Unit(benchmark::kMillisecond)->UseRealTime();

// The largest frame of a zoom fade on a 2560-pixel screen: its 2560 x 1440 window box-shrunk
// into the full-HD page, on one thread and on the frames' threads.
void BM_ZoomFrameShrink(benchmark::State& state) {
  TBitmap big(MakeFrame(1, pf32bit).Image().scaled(2560, 1440));
  big.SetPixelFormat(pf32bit);
  QImage canvas(W, H, QImage::Format_RGB32);
  for (auto _ : state) {
    if (!BoxShrinkInto(big, QRect(0, 0, 2560, 1440), canvas, QRect(0, 0, W, H), int(state.range(0))))
      state.SkipWithError("not a box shrink");
    benchmark::DoNotOptimize(canvas.constBits());
  }
  SetFrames(state);
}
BENCHMARK(BM_ZoomFrameShrink)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MemcpyFrame(benchmark::State& state) {
  const TBitmap a = MakeFrame(1, pf32bit);
  TBitmap dest = MakeFrame(3, pf32bit);
  for (auto _ : state) {
    std::memcpy(dest.ScanLine(0), a.ScanLine(0), size_t(a.ImageSize()));
    benchmark::DoNotOptimize(dest.ScanLine(0));
  }
  SetFrames(state);
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// A whole transition into a shown full-HD container with the real clock and sleeper.
void PlayIntoContainer(benchmark::State& state, TTransitions kind) {
  QWidget window;
  window.resize(W, H);
  auto* box = new TBitmapContainer(&window);
  box->setGeometry(0, 0, W, H);
  window.show();
  QApplication::processEvents();
  const TBitmap first = MakeFrame(1, pf24bit), second = MakeFrame(2, pf24bit);
  test::PaintCounter counter;
  box->installEventFilter(&counter);
  int steps = 0;
  TransitionStepHook = [&](QObject*, bool&) { ++steps; };
  bool flip = false;
  double seconds = 0, paints = 0, frames = 0;
  for (auto _ : state) {
    state.PauseTiming();
    box->Transition = trNone;
    box->SetBitmap(flip ? &second : &first);
    QApplication::processEvents();
    box->Transition = kind;
    box->TransitTime = 3000;
    counter.paints = 0;
    steps = 0;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    box->SetBitmap(flip ? &first : &second);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    paints += counter.paints;
    frames += steps;
    flip = !flip;
  }
  TransitionStepHook = nullptr;
  state.counters["painted/s"] = seconds > 0 ? paints / seconds : 0;
  state.counters["frames"] = frames / double(state.iterations());
}

void BM_PlayFade3000(benchmark::State& state) { PlayIntoContainer(state, trFade); }
BENCHMARK(BM_PlayFade3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PlaySpotFade3000(benchmark::State& state) { PlayIntoContainer(state, trSpotFade); }
BENCHMARK(BM_PlaySpotFade3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_PlayZoomFade3000(benchmark::State& state) { PlayIntoContainer(state, trZoomFade); }
BENCHMARK(BM_PlayZoomFade3000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  velmora::bench::TimesReporter reporter;
  if (!velmora::bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  const auto* copy = reporter.Find("BM_MemcpyFrame");
  for (const char* name : {"BM_FadeFrameMMX/", "BM_FadeFrameMMXSSE2", "BM_FadeFrameMMXPlain", "BM_FadeFrameTable",
                           "BM_SpotFrameMMX", "BM_ZoomFrameShrink/1/", "BM_ZoomFrameShrink/4/"}) {
    const auto* e = reporter.Find(name);
    if (e && copy && copy->ms > 0)
      std::printf("%s 1920x1080: %.2f ms a frame, %.2fx a memcpy of the 32-bit frame (%.2f ms)\n", name, e->ms,
                  e->ms / copy->ms, copy->ms);
  }
  for (const char* name : {"BM_PlayFade3000", "BM_PlaySpotFade3000", "BM_PlayZoomFade3000"}) {
    const auto* e = reporter.Find(name);
    if (e)
      std::printf("%s into a shown 1920x1080 container: %.0f frames painted a second, %.0f animation frames\n", name,
                  e->counters.at("painted/s"), e->counters.at("frames"));
  }
  return 0;
}
