// Turning the page of an album of 24 MP JPEGs in a 1920 x 1080 page area, four pictures a
// page with frames and descriptions on: from the command until the four slots hold their
// bitmaps. A page seen for the first time is compared with the bare scaled decodes of its
// four files at the DCT scale the page used (read and decode, one after the other).
// Goals: a new page within 1.3x of those decodes; a page shown before under 20 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include "album/Picturelist.h"
#include "bench/BareJpeg.h"
#include "bench/BenchMain.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchWindow.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/MainForm.h"

namespace velmora {
struct MainFormProbe {
  static TPicturelist* List(TMainForm& Form) { return Form.Document.Picturelist.get(); }
  static DisplaySettings& Display(TMainForm& Form) { return Form.Display; }
  static TBitmapContainer* Image(TMainForm& Form, int Slot) { return Form.Page.SlotControls[size_t(Slot)].Image; }
  static QSize PageArea(TMainForm& Form) { return {Form.PageWidth(), Form.PageHeight()}; }
  static void ShowAgain(TMainForm& Form) { Form.ShowPageAgain(); }
  static void PageSize(TMainForm& Form, const PageSizeValues& Size) { Form.ApplyPageSize(Size); }
  static void Turn(TMainForm& Form, bool Forward) {
    if (Forward)
      Form.acNextExecute();
    else
      Form.acPreviousExecute();
  }
};
}  // namespace velmora

using namespace velmora;

namespace {

constexpr int kPerPage = 4;
constexpr int kPages = 5;
constexpr int kPictures = kPerPage * kPages;
constexpr int kPhotoWidth = 6000, kPhotoHeight = 4000;

// What a page showed the first time: its files and the height each was rendered at.
struct ShownPage {
  std::vector<QString> files;
  std::vector<int> heights;
};

// The JPEG layer's reduction for a wanted height: the largest of 1/2, 1/4, 1/8 that stays
// at least as tall.
unsigned DctDenominator(int JpegHeight, int Wanted) {
  const int ratio = JpegHeight / std::max(Wanted, 1);
  return ratio >= 8 ? 8 : ratio >= 4 ? 4 : ratio >= 2 ? 2 : 1;
}

double LoadAverage() {
  double one = -1;
  if (FILE* f = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(f, "%lf", &one) != 1) one = -1;
    std::fclose(f);
  }
  return one;
}

void Pump(int Ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < Ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

struct Fixture {
  QTemporaryDir dir;
  bench::BenchWindow services{QSize(2560, 1600)};
  std::unique_ptr<TMainForm> window;
  std::vector<ShownPage> shown;
  double loadBefore = LoadAverage();

  Fixture() {
    QDir().mkpath(dir.filePath("Pictures"));
    std::fprintf(stderr, "making %d photos of %d x %d...\n", kPictures, kPhotoWidth, kPhotoHeight);
    std::vector<std::thread> makers;
    for (int t = 0; t < 4; ++t)
      makers.emplace_back([this, t] {
        for (int n = t + 1; n <= kPictures; n += 4) {
          const TBitmap photo = bench::MakePhoto(n, kPhotoWidth, kPhotoHeight);
          if (!photo.Image().save(Photo(n), "JPG", 90)) std::abort();
        }
      });
    for (std::thread& t : makers) t.join();

    QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(kPictures) + "\r\n";
    for (int n = 1; n <= kPictures; ++n) {
      const QByteArray k = QByteArray::number(n);
      text += "File" + k + "=*rel*Pictures\\photo_" + k + ".jpg\r\nDesc" + k +
              "=Evening light over the harbour, the boats coming in one after the other, day " + k + "\r\n";
    }
    text += "[Pages]\r\nPageCount=" + QByteArray::number(kPages) + "\r\n";
    for (int p = 0; p < kPages; ++p)
      text += "PicCount" + QByteArray::number(p) + "=" + QByteArray::number(kPerPage) + "\r\nTitle" +
              QByteArray::number(p) + "=Harbour " + QByteArray::number(p + 1) + "\r\n";
    const QString album = dir.filePath("harbour.alb");
    QFile file(album);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) std::abort();
    file.close();

    window = services.Make(dir.path());
    bench::OpenAtPageSize<MainFormProbe>(*window, album, QSize(1920, 1080));
    MainFormProbe::Display(*window).FramesOn = true;
    MainFormProbe::ShowAgain(*window);
    Pump(300);
    const QSize area = MainFormProbe::PageArea(*window);
    std::fprintf(stderr, "page area %d x %d\n", area.width(), area.height());
  }

  QString Photo(int n) const { return dir.filePath("Pictures/photo_" + QString::number(n) + ".jpg"); }

  // Pumps until the shown page's slots hold bitmaps of their boxes' sizes.
  void WaitComposed() {
    TPicturelist* list = MainFormProbe::List(*window);
    const TPage& page = *list->GetPage(list->PageOfPicture(list->GetSelectedIndex()));
    auto composed = [&] {
      for (int i = 0; i < std::min(page.PictureCount, 4); ++i) {
        TBitmapContainer* image = MainFormProbe::Image(*window, i);
        const TBitmap* b = image->Bitmap();
        if (image->property("Tag").toInt() != page.FirstPicture + i || !b ||
            QSize(b->Width(), b->Height()) != image->size())
          return false;
      }
      return true;
    };
    while (!composed()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }

  ShownPage Current() {
    TPicturelist* list = MainFormProbe::List(*window);
    const TPage& page = *list->GetPage(list->PageOfPicture(list->GetSelectedIndex()));
    ShownPage s;
    for (int i = 0; i < std::min(page.PictureCount, 4); ++i) {
      s.files.push_back(list->GetPicture(page.FirstPicture + i)->FileName);
      s.heights.push_back(MainFormProbe::Image(*window, i)->height());
    }
    return s;
  }
};

// Made on first use, gone before the application object; the load average before it was
// made is kept for the summary printed after it is gone.
double loadBeforeFixture = 0;
Fixture& TheFixture() {
  Fixture& f = bench::AppFixture<Fixture>();
  loadBeforeFixture = f.loadBefore;
  return f;
}

// Each iteration turns to a page not shown before in this process.
void BM_NewPage(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    MainFormProbe::Turn(*f.window, true);
    f.WaitComposed();
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    f.shown.push_back(f.Current());
    Pump(50);  // the paint of the new page, outside the measured time
  }
}
BENCHMARK(BM_NewPage)->Iterations(kPages - 1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same four files of each page read and decoded at the scale the page used.
void BM_BareScaledDecodes(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (f.shown.empty()) {
    state.SkipWithError("no page shown");
    return;
  }
  std::vector<unsigned char> rows;
  size_t page = 0;
  for (auto _ : state) {
    const ShownPage& s = f.shown[page++ % f.shown.size()];
    QElapsedTimer t;
    t.start();
    for (size_t i = 0; i < s.files.size(); ++i) {
      QFile file(s.files[i]);
      if (!file.open(QIODevice::ReadOnly)) state.SkipWithError("unreadable");
      bench::BareDecode(file.readAll(), rows, DctDenominator(kPhotoHeight, s.heights[i]));
    }
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
  }
  state.counters["scale"] = 1.0 / DctDenominator(kPhotoHeight, f.shown[0].heights[0]);
}
BENCHMARK(BM_BareScaledDecodes)->Iterations(3 * (kPages - 1))->UseManualTime()->Unit(benchmark::kMillisecond);

// Back and forth between the last two pages, both shown before.
void BM_PageShownBefore(benchmark::State& state) {
  Fixture& f = TheFixture();
  if (f.shown.size() < 2) {
    state.SkipWithError("run with BM_NewPage first");
    return;
  }
  bool back = true;
  for (auto _ : state) {
    QElapsedTimer t;
    t.start();
    MainFormProbe::Turn(*f.window, !back);
    f.WaitComposed();
    state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
    back = !back;
    Pump(20);
  }
}
BENCHMARK(BM_PageShownBefore)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  if (!bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  const auto* fresh = reporter.Find("BM_NewPage");
  const auto* bare = reporter.Find("BM_BareScaledDecodes");
  const auto* again = reporter.Find("BM_PageShownBefore");
  if (fresh && bare && again && bare->ms > 0)
    std::printf("\nnew page %.1f ms, bare scaled decodes %.1f ms: ratio %.2fx (goal <= 1.3x)\n"
                "page shown before %.2f ms (goal < 20 ms)\nload average %.2f before, %.2f after (%u cores)\n",
                fresh->ms, bare->ms, fresh->ms / bare->ms, again->ms, loadBeforeFixture, LoadAverage(),
                std::thread::hardware_concurrency());
  return 0;
}
