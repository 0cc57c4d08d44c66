// "Write AVI" end to end, as the user starts it: an album of 60 pages of one 1280 x 720
// picture each, every page 5 s with a 1 s fade, a 5-minute WAV as its music, exported at
// 1280 x 720, 25 frames/s, MJPG "High" (the album view renders each page, the thread
// fades, compresses, interleaves the sound and writes the file). Against, in the same run:
// ffmpeg making the same video from the same page bitmaps (xfade, MJPEG, PCM), and per
// encoded frame our MJPG compressor against ffmpeg's at the same size and quality.
//
// Figures printed at the end: the export's time and multiple of real time (goal 20x),
// ffmpeg's time over ours (goal > 1), the per-frame ratio (goal >= 1), and the peak memory
// after exports of 10 and of 60 pages (goal: the same).
//
// The process pins itself to the same cores before anything starts (the first four it
// may run on, or $VELMORA_BENCH_CPUS, e.g. "0-3"), and ffmpeg, its child, inherits them:
// both encode on the same cores under the same load. Per frame, ffmpeg codes with the
// standard Huffman tables as ours does, and its frames are timed at the quality scale
// whose frame's size lies nearest ours, and at the one whose PSNR against the source lies
// nearest ours; each line says whether size (within 5 %) and PSNR (within 0.5 dB) match.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cmath>
#include <cstring>
#include <string>

#include "album/Picturelist.h"
#include "bench/AviBench.h"
#include "bench/BenchMain.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchWindow.h"
#include "export/AviThread.h"
#include "export/AviWriter_2.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "presentation/AVIU.h"

namespace velmora {
struct MainFormProbe {
  static TPicturelist* List(TMainForm& Form) { return Form.Document.Picturelist.get(); }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static QRect PageArea(TMainForm& Form) { return Form.PageArea(); }
  static bool Running(TMainForm& Form) { return Form.Exports().AviExportPending(); }
  static QAction* MenuItem(TMainForm& Form, const char* Name) { return Form.MenuItem(Name); }
};
}  // namespace velmora

using namespace velmora;

namespace {

constexpr int W = 1280, H = 720, FrameTime = 40, PageMs = 5000, FadeMs = 1000, MusicSeconds = 300;

double VideoSeconds(int pages) { return (1 + pages * (PageMs / FrameTime + 1)) * FrameTime / 1000.0; }

// The process's resident and peak resident KiB (VmRSS, VmHWM); ResetPeak starts the peak
// again from what is resident now.
long StatusKiB(const char* key) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key)) return line.mid(int(strlen(key))).trimmed().split(' ').value(0).toLong();
  return 0;
}
void ResetPeak() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}
double CpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Answers the save dialog with the output file and every question with OK / Yes.
class ExportDialogs : public bench::QuietDialogs {
 public:
  QString Output;
  TModalResult Message(const MessageRequest&) override { return mrOk; }
  QString SaveFile(const FileRequest&) override { return Output; }
};

struct Fixture {
  QTemporaryDir dir;
  QString wav;
  Fixture() {
    QDir().mkpath(dir.filePath("Pictures"));
    QDir().mkpath(dir.filePath("Bitmaps"));
    for (int n = 0; n < 60; ++n) {
      const TBitmap photo = bench::MakePhoto(n + 1, W, H);
      if (!photo.Image().save(dir.filePath(QString("Pictures/p%1.jpg").arg(n)), "JPG", 90)) std::abort();
      if (!photo.Image().save(dir.filePath(QString("Bitmaps/p%1.bmp").arg(n)), "BMP")) std::abort();
    }
    wav = dir.filePath("music.wav");
    bench::WriteMusicWav(wav, MusicSeconds);
  }
  QString Album(int pages) {
    QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(pages) + "\r\n";
    for (int n = 1; n <= pages; ++n)
      text += "File" + QByteArray::number(n) + "=*rel*Pictures\\p" + QByteArray::number(n - 1) + ".jpg\r\n";
    text += "[Pages]\r\nPageCount=" + QByteArray::number(pages) + "\r\n";
    for (int p = 0; p < pages; ++p) text += "PicCount" + QByteArray::number(p) + "=1\r\n";
    const QString file = dir.filePath(QString("a%1.alb").arg(pages));
    bench::WriteFixture(file, text);
    return file;
  }
};

Fixture& Shared() {
  static Fixture f;
  return f;
}

double renderSeconds = 0, cpuSeconds = 0;
long restingKiB = 0, exportPeakKiB = 0, renderedKiB = 0;
long added10 = 0, added60 = 0;
double ours = 0, theirs = 0, oursPerFrame = 0, theirsPerFrame = 0;
// The encoded frames' quality (PSNR in dB of the first frame against its source) and
// size (bytes a frame), and ffmpeg's quality scale that matched ours.
double oursPsnr = 0, oursFrameBytes = 0;
QString pinnedCpus;

// The first video frame of an AVI as ffmpeg decodes it (an empty image when it cannot).
QImage FirstFrame(const QString& Avi, const QString& Png) {
  QProcess p;
  p.start("ffmpeg", {"-nostdin", "-v", "error", "-y", "-i", Avi, "-frames:v", "1", Png});
  if (!p.waitForFinished(-1) || p.exitCode() != 0) return {};
  return QImage(Png).convertToFormat(QImage::Format_RGB32);
}

// PSNR in dB over the three colour channels of two pictures of one size; 0 when they
// differ in size, 99 when equal.
double Psnr(const QImage& A, const QImage& B) {
  if (A.isNull() || A.size() != B.size()) return 0;
  const QImage a = A.convertToFormat(QImage::Format_RGB32), b = B.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int y = 0; y < a.height(); ++y) {
    const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
    const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
    for (int x = 0; x < a.width(); ++x) {
      const int dr = qRed(pa[x]) - qRed(pb[x]), dg = qGreen(pa[x]) - qGreen(pb[x]), db = qBlue(pa[x]) - qBlue(pb[x]);
      sum += dr * dr + dg * dg + db * db;
    }
  }
  const double mse = sum / (3.0 * a.width() * a.height());
  return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99;
}
long peak10 = 0, peak60 = 0;

// The whole command; returns its seconds (page rendering included), or < 0 on failure.
double ExportAlbum(int pages, std::string* error) {
  Fixture& f = Shared();
  ExportDialogs dialogs;
  bench::BenchWindow services{QSize(1920, 1200)};
  const QString folder = f.dir.filePath(QString("run%1").arg(pages));
  // The window's own dialogs answer the save question with the output file.
  auto window = services.Make(folder, &dialogs);
  window->show();
  window->OpenAlbum(f.Album(pages));
  QElapsedTimer wait;
  wait.start();
  while (!(MainFormProbe::List(*window) && MainFormProbe::List(*window)->GetIdle() &&
           MainFormProbe::List(*window)->GetSelectedCount() > 0)) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (wait.elapsed() > 120000) {
      *error = "the album did not load";
      return -1;
    }
  }
  window->SetInfoMessages(false);
  // A page area of 1282 x 722: pages of 1280 x 720 inside its border.
  for (int i = 0; i < 3; ++i) {
    const QRect area = MainFormProbe::PageArea(*window);
    window->resize(window->width() + 1282 - area.width(), window->height() + 722 - area.height());
    Pump(100);
  }
  const QRect area = MainFormProbe::PageArea(*window);
  if (area.size() != QSize(1282, 722)) {
    *error = QString("page area %1 x %2").arg(area.width()).arg(area.height()).toStdString();
    return -1;
  }
  TPicturelist& list = *MainFormProbe::List(*window);
  for (int i = 0; i < list.GetPageCount(); ++i) {
    list.GetPage(i)->ShowTime = PageMs;
    list.GetPage(i)->TransitTime = FadeMs;
    list.GetPage(i)->Transitions = TTransitionSet::FromMask(1u << trFade);
  }
  MainFormProbe::Album(*window).MusicList = TMusicList{{f.wav, 0}};
  dialogs.Output = folder + "/Docs/show.avi";

  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&poll] {
    auto* d = qobject_cast<TAviDialog*>(QApplication::activeModalWidget());
    if (!d) return;
    poll.stop();
    d->ComboBox4->setCurrentIndex(7);  // 25
    d->ComboBox1->setCurrentIndex(d->ComboBox1->findText("MJPG", Qt::MatchStartsWith));
    d->ComboBox2->setCurrentIndex(2);  // High
    d->FrameWidth = W;
    d->FrameHeight = H;
    d->accept();
  });
  poll.start();
  ResetPeak();
  restingKiB = StatusKiB("VmRSS:");
  const double cpu = CpuSeconds();
  QElapsedTimer timer;
  timer.start();
  window->Actions()["acWriteAvi"]->trigger();
  // The command returns once the pages are rendered and the thread started.
  renderSeconds = timer.nsecsElapsed() / 1e9;
  renderedKiB = StatusKiB("VmHWM:");
  // Sleeps between the thread's messages, as the program's event loop does.
  while (MainFormProbe::Running(*window)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double seconds = timer.nsecsElapsed() / 1e9;
  cpuSeconds = CpuSeconds() - cpu;
  exportPeakKiB = StatusKiB("VmHWM:");
  if (services.shell.Opened != QStringList{dialogs.Output}) {
    *error = "the export did not complete";
    return -1;
  }
  return seconds;
}

void BM_WriteAviCommand(benchmark::State& state) {
  const int pages = int(state.range(0));
  for (auto _ : state) {
    std::string error;
    const double s = ExportAlbum(pages, &error);
    if (s < 0) {
      state.SkipWithError(error.c_str());
      return;
    }
    state.SetIterationTime(s);
    if (pages == 60) ours = s;
    state.counters["x_realtime"] = VideoSeconds(pages) / s;
    state.counters["render_s"] = renderSeconds;
    state.counters["cpu_s"] = cpuSeconds;
    state.counters["export_added_MiB"] = double(exportPeakKiB - restingKiB) / 1024;
    // Of which while the album view rendered the pages (before the thread started).
    state.counters["rendering_added_MiB"] = double(renderedKiB - restingKiB) / 1024;
    (pages == 10 ? added10 : added60) = exportPeakKiB - restingKiB;
    // The process's peak resident memory while this export ran, the open album included
    // (the peak is started again before the command, so an earlier run does not count).
    (pages == 10 ? peak10 : peak60) = exportPeakKiB;
    state.counters["peak_MiB"] = double(exportPeakKiB) / 1024;
  }
}
BENCHMARK(BM_WriteAviCommand)->Arg(10)->Arg(60)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

bool RunFfmpeg(const QStringList& args, benchmark::State& state) {
  QProcess p;
  p.start("ffmpeg", args);
  if (!p.waitForFinished(-1) || p.exitCode() != 0) {
    state.SkipWithError(("ffmpeg failed: " + p.readAllStandardError().left(400)).constData());
    return false;
  }
  return true;
}

void BM_FfmpegXfade(benchmark::State& state) {
  const int pages = 60;
  Fixture& f = Shared();
  const QStringList args = bench::FfmpegXfadeArgs(
      pages, W, H, PageMs, FadeMs, [&](int i) { return f.dir.filePath(QString("Bitmaps/p%1.bmp").arg(i)); }, f.wav,
      f.dir.filePath("ffmpeg.avi"));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    if (!RunFfmpeg(args, state)) return;
    theirs = timer.nsecsElapsed() / 1e9;
    state.SetIterationTime(theirs);
  }
  state.counters["x_realtime"] = VideoSeconds(pages) / theirs;
}
BENCHMARK(BM_FfmpegXfade)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Per encoded frame: N frames of 1280 x 720, each one compressed (two pictures in turn,
// so none is a repeat), through our writer at "High" against ffmpeg's MJPEG encoder on
// the same cores, from the same bitmap.
constexpr int EncodedFrames = 500;

void BM_OurFramesEncoded(benchmark::State& state) {
  Fixture& f = Shared();
  TBitmap a(QImage(f.dir.filePath("Bitmaps/p0.bmp"))), b(QImage(f.dir.filePath("Bitmaps/p1.bmp")));
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    TAviWriter_2 writer{FixedScreenInfo{}};
    writer.Width = W;
    writer.Height = H;
    writer.FrameTime = FrameTime;
    writer.filename = f.dir.filePath("frames.avi");
    writer.TempFileName.clear();
    writer.Quality = 8000;
    writer.SetCompression("MJPG");
    writer.InitVideo();
    for (int i = 0; i < EncodedFrames; ++i) writer.AddFrame(i % 2 ? &b : &a);
    writer.FinalizeVideo();
    writer.WriteAvi();
    oursPerFrame = timer.nsecsElapsed() / 1e9 / EncodedFrames;
    state.SetIterationTime(oursPerFrame * EncodedFrames);
  }
  oursPsnr = Psnr(FirstFrame(f.dir.filePath("frames.avi"), f.dir.filePath("ours0.png")), a.Image());
  oursFrameBytes = double(QFileInfo(f.dir.filePath("frames.avi")).size()) / EncodedFrames;
  state.counters["ms_per_frame"] = oursPerFrame * 1000;
  state.counters["psnr_dB"] = oursPsnr;
  state.counters["bytes_per_frame"] = oursFrameBytes;
}
BENCHMARK(BM_OurFramesEncoded)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// ffmpeg's frames at one quality scale: its time a frame, the first frame's PSNR and the
// bytes a frame takes.
struct FfmpegFrames {
  int q = 0;
  double perFrame = 0, psnr = 0, bytes = 0;
};
// At the quality scale whose frame's size lies nearest ours, and at the one whose PSNR does.
FfmpegFrames sameSize, sameQuality;

void BM_FfmpegFramesEncoded(benchmark::State& state) {
  Fixture& f = Shared();
  // Huffman coding with the standard tables in one pass, as ours codes (ffmpeg's default,
  // optimal tables, takes a second pass over every frame for smaller output).
  const auto args = [&](int q, int frames, const QString& out) {
    return QStringList{"-nostdin", "-v", "error", "-y", "-loop", "1", "-framerate", "25", "-i",
                       f.dir.filePath("Bitmaps/p0.bmp"), "-frames:v", QString::number(frames), "-c:v", "mjpeg",
                       "-huffman", "default", "-q:v", QString::number(q), "-pix_fmt", "yuvj420p", out};
  };
  if (oursPsnr <= 0 || oursFrameBytes <= 0) {
    state.SkipWithError("our frames were not encoded");
    return;
  }
  // One frame at each quality scale: its JPEG's bytes and PSNR against the source.
  const QImage source(f.dir.filePath("Bitmaps/p0.bmp"));
  double nearestSize = 1e18, nearestPsnr = 1e9;
  for (int q = 1; q <= 12; ++q) {
    const QString probe = f.dir.filePath("ffmpeg-q.jpg");
    if (!RunFfmpeg(args(q, 1, probe), state)) return;
    const double bytes = double(QFileInfo(probe).size());
    const double psnr = Psnr(FirstFrame(probe, f.dir.filePath("ffmpeg-q.png")), source);
    if (std::abs(bytes - oursFrameBytes) < nearestSize) {
      nearestSize = std::abs(bytes - oursFrameBytes);
      sameSize.q = q;
    }
    if (std::abs(psnr - oursPsnr) < nearestPsnr) {
      nearestPsnr = std::abs(psnr - oursPsnr);
      sameQuality.q = q;
    }
  }
  for (auto _ : state) {
    for (FfmpegFrames* side : {&sameSize, &sameQuality}) {
      const QString out = f.dir.filePath(QString("ffmpeg-frames-q%1.avi").arg(side->q));
      QElapsedTimer timer;
      timer.start();
      if (!RunFfmpeg(args(side->q, EncodedFrames, out), state)) return;
      side->perFrame = timer.nsecsElapsed() / 1e9 / EncodedFrames;
      side->psnr = Psnr(FirstFrame(out, f.dir.filePath("ffmpeg0.png")), source);
      side->bytes = double(QFileInfo(out).size()) / EncodedFrames;
    }
    theirsPerFrame = sameSize.perFrame;
    state.SetIterationTime(theirsPerFrame * EncodedFrames);
  }
  state.counters["ms_per_frame"] = sameSize.perFrame * 1000;
  state.counters["q"] = sameSize.q;
  state.counters["psnr_dB"] = sameSize.psnr;
  state.counters["bytes_per_frame"] = sameSize.bytes;
}
BENCHMARK(BM_FfmpegFramesEncoded)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: every thread made afterwards, and ffmpeg, inherits the cores.
  pinnedCpus = bench::PinCores(4);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  double load = 0;
  if (FILE* l = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(l, "%lf", &load) != 1) load = 0;
    std::fclose(l);
  }
  std::printf("\nOurs and ffmpeg on the same cores: %s (load average %.2f)\n",
              pinnedCpus.isEmpty() ? "not pinned" : qPrintable(pinnedCpus), load);
  if (ours > 0)
    std::printf("\"Write AVI\", 60 pages: %.1f s for %.0f s of video = %.1fx real time (goal: 20x)\n", ours,
                VideoSeconds(60), VideoSeconds(60) / ours);
  if (ours > 0 && theirs > 0) std::printf("ffmpeg xfade / ours: %.2fx (goal: > 1)\n", theirs / ours);
  if (oursPerFrame > 0 && theirsPerFrame > 0) {
    const auto line = [](const char* Title, const FfmpegFrames& F) {
      const bool sameSize = std::abs(F.bytes - oursFrameBytes) <= 0.05 * oursFrameBytes;
      const bool sameQuality = std::abs(F.psnr - oursPsnr) <= 0.5;
      std::printf("  %s: ffmpeg at q %d %.2f ms a frame, %.2f dB in %.0f bytes (%+.1f %% of ours, %+.2f dB): ffmpeg / "
                  "ours %.2fx (goal >= 1)%s\n",
                  Title, F.q, F.perFrame * 1000, F.psnr, F.bytes, 100 * (F.bytes / oursFrameBytes - 1), F.psnr - oursPsnr,
                  F.perFrame / oursPerFrame,
                  sameSize && sameQuality ? " - the same size and quality"
                  : sameSize             ? " - the same size, NOT the same quality"
                  : sameQuality          ? " - the same quality, NOT the same size"
                                         : " - neither the same size nor quality");
    };
    std::printf("Per encoded frame: ours %.2f ms, %.2f dB in %.0f bytes a frame (ffmpeg with the standard Huffman "
                "tables, as ours)\n",
                oursPerFrame * 1000, oursPsnr, oursFrameBytes);
    line("the size nearest ours", sameSize);
    if (sameQuality.q != sameSize.q) line("the PSNR nearest ours", sameQuality);
  }
  if (peak10 > 0 && peak60 > 0)
    std::printf("Peak resident memory during the export of 10 pages %.0f MiB, of 60 pages %.0f MiB (the album included)\n",
                peak10 / 1024.0, peak60 / 1024.0);
  if (added10 > 0 && added60 > 0)
    std::printf("Peak memory the export adds to the open album: 10 pages %.0f MiB, 60 pages %.0f MiB (goal: the same)\n",
                added10 / 1024.0, added60 / 1024.0);
  return 0;
}
