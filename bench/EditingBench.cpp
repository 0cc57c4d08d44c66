// Two picture editing commands on 24 MP JPEGs, each against the bare library work it
// cannot avoid, measured in the same run:
// - "Rotate" (R) on a page of four pictures in a 1920 x 1080 page area: from the command
//   until the page shows the turned picture, against the bare reduced decode of that
//   picture at the scale its new box needs plus a plain quarter turn of the decoded rows.
//   Goal: within 1.3x (only the turned picture is rendered again; its thumbnail is made
//   off the GUI thread).
// - "Resize and Save" at full size with a quarter turn, as JPEG: against a bare full
//   decode, a plain quarter turn, a bare encode at the same quality and writing the file.
//   Goal: within 1.3x.
// Both references take fresh buffers each time, as one run of a command does.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "album/Picturelist.h"
#include "bench/BareJpeg.h"
#include "bench/BenchMain.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchWindow.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PictureEditing.h"

namespace velmora {
struct MainFormProbe {
  static TPicturelist* List(TMainForm& Form) { return Form.Document.Picturelist.get(); }
  static TBitmapContainer* Image(TMainForm& Form, int Slot) { return Form.Page.SlotControls[size_t(Slot)].Image; }
  static void PageSize(TMainForm& Form, const PageSizeValues& Size) { Form.ApplyPageSize(Size); }
  static void ShowAgain(TMainForm& Form) { Form.ShowPageAgain(); }
};
}  // namespace velmora

using namespace velmora;

namespace {

constexpr int kPerPage = 4;
constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

unsigned DctDenominator(int JpegSide, int Wanted) {
  const int ratio = JpegSide / std::max(Wanted, 1);
  return ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
}

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A quarter turn right of packed BGR rows, the plain way.
void BareTurnRight(const std::vector<unsigned char>& In, int W, int H, std::vector<unsigned char>& Out) {
  Out.resize(In.size());
  for (int y = 0; y < H; ++y) {
    const unsigned char* row = In.data() + size_t(y) * W * 3;
    for (int x = 0; x < W; ++x) std::memcpy(Out.data() + (size_t(x) * H + (H - 1 - y)) * 3, row + size_t(x) * 3, 3);
  }
}

// The dimensions of a bare decode at 1/Denominator.
QSize BareDecodedSize(int Denominator) {
  return {(kPhotoWidth + Denominator - 1) / Denominator, (kPhotoHeight + Denominator - 1) / Denominator};
}

void BareEncodeToFile(const std::vector<unsigned char>& Rows, int W, int H, int Quality, const char* Path) {
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = JDIMENSION(W);
  info.image_height = JDIMENSION(H);
  info.input_components = 3;
  info.in_color_space = JCS_EXT_BGR;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, Quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<unsigned char*>(Rows.data()) + size_t(info.next_scanline) * W * 3;
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  if (FILE* f = std::fopen(Path, "wb")) {
    std::fwrite(buffer, 1, size, f);
    std::fclose(f);
  }
  std::free(buffer);
}

struct Fixture {
  QTemporaryDir dir;
  bench::BenchWindow services{QSize(2560, 1600)};
  std::unique_ptr<TMainForm> window;
  // The scale the turned picture was rendered at, per turn.
  std::vector<int> turnedHeights;

  Fixture() {
    QDir().mkpath(dir.filePath("Pictures"));
    std::fprintf(stderr, "making %d photos of %d x %d...\n", kPerPage, kPhotoWidth, kPhotoHeight);
    std::vector<std::thread> makers;
    for (int n = 1; n <= kPerPage; ++n)
      makers.emplace_back([this, n] {
        if (!bench::MakePhoto(n, kPhotoWidth, kPhotoHeight).Image().save(Photo(n), "JPG", 90)) std::abort();
      });
    for (std::thread& t : makers) t.join();
    QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(kPerPage) + "\r\n";
    for (int n = 1; n <= kPerPage; ++n) {
      const QByteArray k = QByteArray::number(n);
      text += "File" + k + "=*rel*Pictures\\photo_" + k + ".jpg\r\nDesc" + k + "=Harbour " + k + "\r\n";
    }
    text += "[Pages]\r\nPageCount=1\r\nPicCount0=" + QByteArray::number(kPerPage) + "\r\n";
    const QString album = dir.filePath("harbour.alb");
    bench::WriteFixture(album, text);
    window = services.Make(dir.path());
    bench::OpenAtPageSize<MainFormProbe>(*window, album, QSize(1920, 1080));
    MainFormProbe::ShowAgain(*window);
    Pump(500);
  }

  QString Photo(int n) const { return dir.filePath("Pictures/photo_" + QString::number(n) + ".jpg"); }
};

Fixture& TheFixture() { return bench::AppFixture<Fixture>(); }

void BM_RotatePage(benchmark::State& state) {
  Fixture& f = TheFixture();
  QAction* rotate = f.window->Actions()["acRotRight"];
  TPicturelist* list = MainFormProbe::List(*f.window);
  for (auto _ : state) {
    list->DeselectAll();
    list->SelectThumb(&list->GetPicture(0)->Thumb);
    TBitmapContainer* image = MainFormProbe::Image(*f.window, 0);
    // A quarter turn changes the box's shape: the page shows the turned picture once the
    // slot holds a bitmap of the new box's size.
    const QSize boxBefore = image->size();
    QElapsedTimer t;
    t.start();
    rotate->trigger();
    while (image->size() == boxBefore || !image->Bitmap() ||
           QSize(image->Bitmap()->Width(), image->Bitmap()->Height()) != image->size())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    f.turnedHeights.push_back(image->height());
    Pump(150);  // the paint and the thumbnail, outside the measured time
  }
}
BENCHMARK(BM_RotatePage)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_BareReducedDecodeAndTurn(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (f.turnedHeights.empty()) {
    state.SkipWithError("run with BM_RotatePage first");
    return;
  }
  size_t i = 0;
  for (auto _ : state) {
    std::vector<unsigned char> rows, turned;
    const int height = f.turnedHeights[i++ % f.turnedHeights.size()];
    QElapsedTimer t;
    t.start();
    QFile file(f.Photo(1));
    if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("unreadable");
    // Turned a quarter, the picture's width becomes the box's height, and the other way.
    const bool quarter = (i % 2) == 1;
    const unsigned d = DctDenominator(quarter ? kPhotoWidth : kPhotoHeight, height);
    bench::BareDecode(file.readAll(), rows, d);
    const QSize decoded = BareDecodedSize(int(d));
    BareTurnRight(rows, decoded.width(), decoded.height(), turned);
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
}
BENCHMARK(BM_BareReducedDecodeAndTurn)->Iterations(8)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ResizeAndSave(benchmark::State& state) {
  Fixture& f = TheFixture();
  const QString target = f.dir.filePath("copy.jpg");
  for (auto _ : state) {
    TPictureObject picture("", true, 1, nullptr, nullptr, false, 0, 100, 0, f.Photo(2));
    TBitmap bitmap;
    if (!picture.LoadPicture(&bitmap, false, 1600)) state.SkipWithError("not loaded");
    SaveResizedCopy(bitmap, {QSize(kPhotoHeight, kPhotoWidth), 1, true, 1.0, CopyFormat::Jpeg, 90}, target);
  }
}
BENCHMARK(BM_ResizeAndSave)->Iterations(4)->Unit(benchmark::kMillisecond);

void BM_BareDecodeTurnEncode(benchmark::State& state) {
  Fixture& f = TheFixture();
  const QByteArray target = QFile::encodeName(f.dir.filePath("bare.jpg"));
  for (auto _ : state) {
    // Fresh buffers each time, as one command has them: reused ones would skip the first
    // touch of 72 MB of pages that any single save pays.
    std::vector<unsigned char> rows, turned;
    QFile file(f.Photo(2));
    if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("unreadable");
    bench::BareDecode(file.readAll(), rows, 1);
    BareTurnRight(rows, kPhotoWidth, kPhotoHeight, turned);
    BareEncodeToFile(turned, kPhotoHeight, kPhotoWidth, 90, target.constData());
  }
}
BENCHMARK(BM_BareDecodeTurnEncode)->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  if (!bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  const auto* rotate = reporter.Find("BM_RotatePage");
  const auto* bareTurn = reporter.Find("BM_BareReducedDecodeAndTurn");
  const auto* resize = reporter.Find("BM_ResizeAndSave");
  const auto* bareResize = reporter.Find("BM_BareDecodeTurnEncode");
  if (rotate && bareTurn && bareTurn->ms > 0)
    std::printf("\nrotate: page shown turned %.1f ms, bare reduced decode + turn %.1f ms: ratio %.2fx (goal <= 1.3x)\n",
                rotate->ms, bareTurn->ms, rotate->ms / bareTurn->ms);
  if (resize && bareResize && bareResize->ms > 0)
    std::printf("resize and save: %.1f ms, bare decode + turn + encode %.1f ms: ratio %.2fx (goal <= 1.3x)\n",
                resize->ms, bareResize->ms, resize->ms / bareResize->ms);
  std::printf("(%u cores)\n", std::thread::hardware_concurrency());
  return 0;
}
