// The file picker over a folder of 10,000 files (5,000 of them match the masks) under the
// offscreen platform: how long BrowseTo holds the GUI thread, the longest gap between the
// ticks of a 1 ms timer while the list fills, and the time until every matching file is
// listed, against a plain synchronous listing of the same folder (what the picker must not
// do on the GUI thread). Goal: BrowseTo and every gap below 16 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>

#include "pickers/FilepickerF.h"
#include "BenchMain.h"

using namespace velmora;

namespace {

constexpr int kFiles = 10000;

const QString& Folder() {
  static QTemporaryDir dir(QDir::tempPath() + "/filepickerbench-XXXXXX");
  static const bool made = [] {
    for (int i = 0; i < kFiles; ++i) {
      QFile file(dir.path() + QStringLiteral("/f%1.%2").arg(i, 5, 10, QChar('0')).arg(i % 2 ? "alb" : "jpg"));
      if (!file.open(QIODevice::WriteOnly)) return false;
    }
    return true;
  }();
  static const QString path = made ? dir.path() : QString();
  return path;
}

double browseMs = 0, gapMs = 0, fillMs = 0, scanMs = 0;

void BM_BrowseTenThousand(benchmark::State& state) {
  for (auto _ : state) {
    TFilePicker picker;
    picker.SetFilter("*.alb");
    picker.resize(700, 450);
    picker.show();
    QApplication::processEvents();

    QElapsedTimer clock;
    qint64 lastTick = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const qint64 now = clock.nsecsElapsed();
      longest = std::max(longest, now - lastTick);
      lastTick = now;
    });
    clock.start();
    ticker.start();
    picker.BrowseTo(Folder());
    const qint64 browsed = clock.nsecsElapsed();
    longest = std::max(longest, browsed);
    lastTick = browsed;
    while (picker.ListedCount() < kFiles / 2 && clock.elapsed() < 60000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    const qint64 filled = clock.nsecsElapsed();
    ticker.stop();

    browseMs = double(browsed) / 1e6;
    gapMs = double(longest) / 1e6;
    fillMs = double(filled) / 1e6;
    state.SetIterationTime(double(filled) / 1e9);
    state.counters["browse_ms"] = browseMs;
    state.counters["longest_gap_ms"] = gapMs;
  }
}
BENCHMARK(BM_BrowseTenThousand)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_ScanSynchronously(benchmark::State& state) {
  for (auto _ : state) {
    QElapsedTimer clock;
    clock.start();
    const QFileInfoList entries =
        QDir(Folder()).entryInfoList(QStringList{"*.alb"}, QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    benchmark::DoNotOptimize(entries.size());
    scanMs = double(clock.nsecsElapsed()) / 1e6;
  }
}
BENCHMARK(BM_ScanSynchronously)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  if (!velmora::bench::RunBenchmarks(argc, argv)) return 1;
  if (fillMs > 0 && scanMs > 0)
    std::printf(
        "%d files: BrowseTo %.2f ms, longest GUI gap %.2f ms (%.2f of the 16 ms goal); all listed after %.0f ms, "
        "%.1fx a synchronous scan of %.1f ms that would have blocked the window\n",
        kFiles, browseMs, gapMs, gapMs / 16.0, fillMs, fillMs / scanMs, scanMs);
  return 0;
}
