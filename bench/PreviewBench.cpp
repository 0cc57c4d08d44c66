// The preview window drawing a 24 MP JPEG at "fit" on a 1920 x 1080 screen: the reduced
// (scaled) decode and the render, against the full-resolution decode of the same file
// that the reduced decode avoids, measured in the same run. Then the open-album dialog's
// content preview: choosing an album of 100,000 pictures (until its rows show, and the
// part of that spent in the GUI thread), against a whole parse of the same file; and
// painting a row whose description is 3 MB.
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
#include "album/AlbumReader.h"
#include "foundations/FastInifile.h"
#include "pickers/AlbumBrowseF.h"
#include "pickers/Previewform.h"
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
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

// An album of Count pictures as the suite writes it, the first description Description.
QString WriteAlbum(const QString& Name, int Count, const QByteArray& Description = "A picture") {
  static QTemporaryDir folder(QDir::tempPath() + "/previewbench-XXXXXX");
  const QString path = folder.path() + "/" + Name;
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write("[General]\r\nTitle=Bench\r\n[Pictures]\r\nNumber=" + QByteArray::number(Count) + "\r\n");
  for (int n = 1; n <= Count; ++n) {
    const QByteArray k = QByteArray::number(n);
    file.write("File" + k + "=*rel*Pictures\\pic" + k + ".jpg\r\nDesc" + k + "=" +
               (n == 1 ? Description : QByteArray("Picture ") + k) + "\r\nLeft" + k + "=0.1\r\nTop" + k +
               "=0.1\r\nWidth" + k + "=0.8\r\nHeight" + k + "=0.8\r\n");
  }
  for (int n = 1; n <= Count; ++n) {
    const QByteArray k = QByteArray::number(n);
    file.write("[DescriptionSizing]\r\nNewLeft" + k + "=0\r\nNewTop" + k + "=0.9\r\nWidth" + k + "=0.8\r\n");
  }
  return path;
}

void PumpUntil(const std::function<bool()>& Done) {
  while (!Done()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    TThread::CheckSynchronize();
  }
}

void BM_PreviewChoose100kAlbum(benchmark::State& state) {
  const QString albums[2] = {WriteAlbum("a.alb", 100000), WriteAlbum("b.alb", 100000)};
  QTemporaryDir cache;
  TAlbumBrowser browser(nullptr, Screen(), cache.path());
  int turn = 0;
  double guiMs = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    browser.SetAlbumFile(albums[turn++ % 2]);
    guiMs = std::max(guiMs, double(timer.nsecsElapsed()) / 1e6);
    PumpUntil([&] { return !browser.Reading(); });
    benchmark::DoNotOptimize(browser.Rows().size());
  }
  state.counters["choose_call_ms"] = guiMs;
  state.counters["file_mb"] = double(QFileInfo(albums[0]).size()) / (1 << 20);
}
BENCHMARK(BM_PreviewChoose100kAlbum)->Unit(benchmark::kMillisecond)->UseRealTime();

// What choosing used to cost in the GUI thread: the whole file parsed.
void BM_WholeParse100kAlbum(benchmark::State& state) {
  const QString album = WriteAlbum("whole.alb", 100000);
  for (auto _ : state) {
    THashIniFile ini(album);
    benchmark::DoNotOptimize(ini.ReadInteger("Pictures", "Number", -1));
  }
}
BENCHMARK(BM_WholeParse100kAlbum)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PreviewPaint3MBDescription(benchmark::State& state) {
  const QString album = WriteAlbum("long.alb", 3, QByteArray("many words ").repeated(300000));
  QTemporaryDir cache;
  TAlbumBrowser browser(nullptr, Screen(), cache.path());
  browser.resize(800, 450);
  browser.show();
  browser.SetAlbumFile(album);
  PumpUntil([&] { return !browser.Reading(); });
  for (auto _ : state) {
    const QImage shot = browser.VDT()->viewport()->grab().toImage();
    benchmark::DoNotOptimize(shot.width());
  }
}
BENCHMARK(BM_PreviewPaint3MBDescription)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  velmora::bench::TimesReporter reporter;
  if (!velmora::bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  const auto* fit = reporter.Find("BM_PreviewFit24MP");
  const auto* full = reporter.Find("BM_FullDecode24MP");
  if (fit && full)
    std::printf("24 MP at fit: %.1f ms drawn, %.1f ms for a bare full decode (ratio %.2f)\n", fit->ms, full->ms,
                fit->ms / full->ms);
  const auto* choose = reporter.Find("BM_PreviewChoose100kAlbum");
  const auto* whole = reporter.Find("BM_WholeParse100kAlbum");
  if (choose && whole)
    std::printf("album of 100,000 pictures (%.0f MB) chosen in the preview: rows after %.1f ms, of which at most "
                "%.2f ms in the GUI thread (goal < 16 ms); a whole parse of it takes %.0f ms\n",
                choose->counters.at("file_mb"), choose->ms, choose->counters.at("choose_call_ms"), whole->ms);
  if (const auto* paint = reporter.Find("BM_PreviewPaint3MBDescription"))
    std::printf("preview rows painted with a 3 MB description: %.1f ms (goal < 16 ms)\n", paint->ms);
  return 0;
}
