// A slide-show video as the export writes it: pages of 1280 x 720 at 25 frames/s, MJPG at
// "High" quality (8000), every page 5 s with a 1 s fade from the previous one, and a
// 5-minute WAV sound track; against ffmpeg making the same video from the same page
// pictures (xfade filter, MJPEG, PCM) in the same run. Pages are a few bitmaps in memory
// used in turn, so the peak memory shows whether the writer's grows with the page count.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>

#include "bench/AviBench.h"
#include "export/AviWriter_2.h"
#include "export/TransObject.h"
#include "platform/ScreenInfo.h"

using namespace velmora;

namespace {

constexpr int W = 1280, H = 720, FrameTime = 40, PageMs = 5000, FadeMs = 1000, Distinct = 4;
constexpr int MusicSeconds = 300;

TBitmap MakePage(int seed) {
  QImage image(W, H, QImage::Format_RGB32);
  for (int y = 0; y < H; ++y) {
    auto* p = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < W; ++x) p[x] = qRgb((x / 5 + seed * 60) & 255, (y / 3 + seed * 20) & 255, (x + y) / 8 & 255);
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  for (int i = 0; i < 12; ++i) {
    painter.setBrush(QColor::fromHsv((seed * 70 + i * 29) % 360, 200, 220));
    painter.drawEllipse(QPoint((i * 173 + seed * 91) % W, (i * 97 + seed * 57) % H), 60 + i * 7, 40 + i * 5);
  }
  painter.setPen(Qt::white);
  painter.setFont(QFont("DejaVu Sans", 48));
  painter.drawText(QRect(0, 0, W, H), Qt::AlignCenter, QString("Page %1").arg(seed));
  painter.end();
  return TBitmap(image.convertToFormat(QImage::Format_BGR888));
}

struct Fixture {
  QTemporaryDir dir;
  std::vector<TBitmap> pages;
  QString wav;
  Fixture() {
    for (int i = 0; i < Distinct; ++i) {
      pages.push_back(MakePage(i));
      pages.back().Image().save(dir.filePath(QString("page%1.bmp").arg(i)));
    }
    wav = dir.filePath("music.wav");
    bench::WriteMusicWav(wav, MusicSeconds);
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

double VideoSeconds(int pages) { return pages * (FadeMs / FrameTime + (PageMs - FadeMs) / FrameTime + 1) * FrameTime / 1000.0; }

long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

double ours = 0, theirs = 0;
long peak10 = 0, peak60 = 0;

void WriteOurs(int pages, const QString& out) {
  Fixture& f = Shared();
  TAviWriter_2 writer{FixedScreenInfo{}};
  writer.Width = W;
  writer.Height = H;
  writer.FrameTime = FrameTime;
  writer.filename = out;
  writer.Stretch = false;
  writer.Quality = 8000;
  writer.SetCompression("MJPG");
  writer.InitVideo();
  TBitmap black(W, H);
  black.Fill(0);
  writer.AddFrame(&black);
  TFadeObject fade;
  fade.SetTime(FadeMs);
  TBitmap previous = black;
  for (int i = 0; i < pages; ++i) {
    TBitmap& page = f.pages[size_t(i % Distinct)];
    fade.RenderToWriter(writer, &previous, &page, W, H);
    previous = page;
    writer.AddStillImage(&page, PageMs - FadeMs);
  }
  writer.FinalizeVideo();
  writer.AddWavFile(f.wav, 0);
  writer.WriteAvi();
}

void BM_OurWriter(benchmark::State& state) {
  const int pages = int(state.range(0));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    WriteOurs(pages, Shared().dir.filePath("ours.avi"));
    const double s = timer.nsecsElapsed() / 1e9;
    state.SetIterationTime(s);
    if (pages == 60) ours = s;
    state.counters["x_realtime"] = VideoSeconds(pages) / s;
  }
  if (pages == 10) peak10 = PeakKiB();
  if (pages == 60) peak60 = PeakKiB();
  state.counters["peak_MiB"] = double(PeakKiB()) / 1024;
}
BENCHMARK(BM_OurWriter)->Arg(10)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_FfmpegXfade(benchmark::State& state) {
  const int pages = 60;
  Fixture& f = Shared();
  const QStringList args = bench::FfmpegXfadeArgs(
      pages, W, H, PageMs, FadeMs, [&](int i) { return f.dir.filePath(QString("page%1.bmp").arg(i % Distinct)); },
      f.wav, f.dir.filePath("ffmpeg.avi"));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    QProcess p;
    p.start("ffmpeg", args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
      state.SkipWithError(("ffmpeg failed: " + p.readAllStandardError().left(400)).constData());
      return;
    }
    theirs = timer.nsecsElapsed() / 1e9;
    state.SetIterationTime(theirs);
  }
  state.counters["x_realtime"] = VideoSeconds(pages) / theirs;
}
BENCHMARK(BM_FfmpegXfade)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (ours > 0) {
    std::printf("\nOur writer, 60 pages: %.1f s for %.0f s of video = %.1fx real time (goal: 20x)\n", ours,
                VideoSeconds(60), VideoSeconds(60) / ours);
  }
  if (ours > 0 && theirs > 0) std::printf("ffmpeg xfade / ours: %.2fx (goal: > 1)\n", theirs / ours);
  if (peak10 > 0 && peak60 > 0)
    std::printf("Peak memory after 10 pages %.0f MiB, after 60 pages %.0f MiB\n", peak10 / 1024.0, peak60 / 1024.0);
  return 0;
}
