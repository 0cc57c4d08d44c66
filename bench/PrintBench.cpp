// Printing the main window's page to a PDF at 600 dpi, against rendering the same window
// once into an image of its size: the engine's bands and the PDF writing should cost no more
// than twice the window's own painting. The print command paints the page's scene instead
// (BM_PrintSceneTo600DpiPdf), and should be no slower than the engine printing the window.
// BM_OnePictureIntoPdf is Qt's own PDF printer, which the print command used before it
// wrote PDF files itself.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchWindow.h"
#include "export/PdfSheet.h"
#include "export/PrnForm.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/ExportController.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PrintLayout.h"

namespace velmora {
struct MainFormProbe {
  static bool DrawPages(TMainForm& Form, QPainter& DC, const QRect& Area) {
    return Form.Exports().DrawPages(1, 0, DC, Area, nullptr);
  }
};
}  // namespace velmora

using namespace velmora;

namespace {

struct Fixture {
  QTemporaryDir dir;
  bench::BenchWindow bench{QSize(1920, 1200)};
  std::unique_ptr<TMainForm> window;
  QWidget* client = nullptr;

  Fixture() {
    const QString folder = dir.path();
    QDir().mkpath(folder + "/Pictures");
    QByteArray album = "[Pictures]\r\nNumber=4\r\n";
    for (int n = 1; n <= 4; ++n) {
      QImage photo(1600, 1200, QImage::Format_RGB32);
      for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb((x * n) & 255, (y * 3) & 255, (x ^ y) & 255));
      photo.save(folder + QString("/Pictures/p%1.jpg").arg(n), "JPG", 85);
      album += "File" + QByteArray::number(n) + "=*rel*Pictures\\p" + QByteArray::number(n) + ".jpg\r\n";
      album += "Desc" + QByteArray::number(n) + "=Picture " + QByteArray::number(n) + "\r\n";
    }
    album += "\r\n[Pages]\r\nPageCount=1\r\nPicCount0=4\r\nTitle0=Printed page\r\n\r\n";
    bench::WriteFixture(folder + "/album.alb", album);
    window = bench.Make(folder);
    window->show();
    window->OpenAlbum(folder + "/album.alb");
    client = window->centralWidget();
    window->resize(1920, 1080 + (window->height() - client->height()));
    QElapsedTimer t;
    t.start();
    auto shown = [&] {
      for (int n = 1; n <= 4; ++n) {
        auto* image = client->findChild<TBitmapContainer*>("Image" + QString::number(n));
        if (!image || !image->HasPicture()) return false;
      }
      return true;
    };
    while (!shown() || t.elapsed() < 500) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (t.elapsed() > 120000) std::abort();
    }
  }
};

Fixture& F() { return bench::AppFixture<Fixture>(); }

void BM_RenderWindowOnce(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    QImage image(f.client->size(), QImage::Format_RGB32);
    QPainter p(&image);
    f.client->render(&p);
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
  state.counters["width"] = f.client->width();
  state.counters["height"] = f.client->height();
}
BENCHMARK(BM_RenderWindowOnce)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Prints one sheet Times times to File through the window's own printer, set up once as
// the printer dialog leaves it (each print is a job on it), written as the print command
// writes a PDF file: by the program's own PDF sheet. Draw puts the page inside the margins.
template <typename DrawFn>
void PrintSheets(benchmark::State& state, const QString& File, DrawFn Draw) {
  Fixture& f = F();
  QPrinter& printer = f.window->Printer();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(File);
  printer.setPageSize(QPageSize(QPageSize::Letter));
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setResolution(600);
  for (auto _ : state) {
    const std::unique_ptr<PdfSheet> pdf = PdfSheetFor(printer);
    QPainter dc(pdf.get());
    const QSize sheet(pdf->width(), pdf->height());
    const QPoint m = SheetMargins(sheet);
    if (!Draw(dc, QRect(m.x(), m.y(), sheet.width() - 2 * m.x(), sheet.height() - 2 * m.y()))) std::abort();
    if (!dc.end()) std::abort();
  }
  state.counters["pdf_kb"] = double(QFileInfo(File).size()) / 1024;
}

// The window printed by the form-printing engine, as the print command did before it drew
// page scenes.
void BM_PrintPageTo600DpiPdf(benchmark::State& state) {
  Fixture& f = F();
  PrintSheets(state, f.dir.path() + "/page.pdf", [&](QPainter& dc, const QRect& Area) {
    const QRect place = FitPage(Area, double(f.client->width()) / f.client->height());
    return PrintFormImage(f.client, dc, place.left(), place.top(), place.width(), place.height()).Ok;
  });
}
BENCHMARK(BM_PrintPageTo600DpiPdf)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The print command as it is: the page's scene painted and put on the same sheet.
void BM_PrintSceneTo600DpiPdf(benchmark::State& state) {
  Fixture& f = F();
  PrintSheets(state, f.dir.path() + "/scene.pdf",
              [&](QPainter& dc, const QRect& Area) { return MainFormProbe::DrawPages(*f.window, dc, Area); });
}
BENCHMARK(BM_PrintSceneTo600DpiPdf)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The two halves of the printing, for seeing where its time goes: the engine's bands drawn
// into an image of the window's size, and one picture of that size written into a PDF.
void BM_BandsIntoImage(benchmark::State& state) {
  Fixture& f = F();
  for (auto _ : state) {
    QImage image(f.client->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    if (!PrintFormImage(f.client, p, 0, 0, image.width(), image.height()).Ok) std::abort();
    p.end();
    benchmark::DoNotOptimize(image.constBits());
  }
}
BENCHMARK(BM_BandsIntoImage)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_OnePictureIntoPdf(benchmark::State& state) {
  Fixture& f = F();
  QImage image(f.client->size(), QImage::Format_RGB32);
  {
    QPainter p(&image);
    f.client->render(&p);
  }
  const QString file = f.dir.path() + "/picture.pdf";
  for (auto _ : state) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(file);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setResolution(600);
    QPainter dc(&printer);
    dc.setRenderHint(QPainter::LosslessImageRendering, state.range(0) != 0);
    dc.drawImage(QRect(60, 60, printer.width() - 120, printer.height() - 120), image);
    dc.end();
  }
}
BENCHMARK(BM_OnePictureIntoPdf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The table's reporter, also keeping each benchmark's fastest CPU time: on a shared machine
// the real times carry the waits for a core.
class CpuTimesReporter : public bench::TimesReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    TimesReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration) continue;
      // Keyed by the name and its arguments, without the run's settings.
      const std::string name = run.benchmark_name();
      double& ms = cpu[name.substr(0, name.find("/min_time"))];
      const double t = run.GetAdjustedCPUTime();
      if (ms == 0 || t < ms) ms = t;
    }
  }
  std::map<std::string, double> cpu;
};

}  // namespace

int main(int argc, char** argv) {
  // The engine's bands are as large as the screen, and a user whose window shows a 1920 x
  // 1080 page has a screen at least that large: the offscreen platform's own is 800 x 800.
  QTemporaryDir screens;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && screens.isValid()) {
    const QString config = screens.filePath("screens.json");
    bench::WriteFixture(config, R"({"screens": [{"name": "bench", "x": 0, "y": 0, "width": 1920, "height": 1200,
                                   "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
    qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
  }
  CpuTimesReporter reporter;
  if (!bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  const auto* render = reporter.Find("BM_RenderWindowOnce");
  const auto* print = reporter.Find("BM_PrintPageTo600DpiPdf");
  if (render && print && render->ms > 0) {
    const double renderCpu = reporter.cpu["BM_RenderWindowOnce"], printCpu = reporter.cpu["BM_PrintPageTo600DpiPdf"];
    std::printf("\nprinting a %.0f x %.0f page at 600 dpi to PDF %.1f ms, rendering the window once %.1f ms: "
                "ratio %.2fx (goal <= 2x); in CPU time %.1f ms against %.1f ms: %.2fx\n",
                render->counters.at("width"), render->counters.at("height"), print->ms, render->ms,
                print->ms / render->ms, printCpu, renderCpu, renderCpu > 0 ? printCpu / renderCpu : 0.0);
    std::fflush(stdout);
  }
  const auto* scene = reporter.Find("BM_PrintSceneTo600DpiPdf");
  // The fair reference: Qt's own PDF printer putting the same page, as one image, on a sheet
  // at the same resolution.
  const auto* qtPdf = reporter.Find("BM_OnePictureIntoPdf/0");
  if (scene && qtPdf && qtPdf->ms > 0) {
    std::printf("printing the page %.1f ms, Qt's PDF printer drawing the same page image %.1f ms: %.2fx; "
                "in CPU time %.1f ms against %.1f ms: %.2fx\n",
                scene->ms, qtPdf->ms, scene->ms / qtPdf->ms, reporter.cpu["BM_PrintSceneTo600DpiPdf"],
                reporter.cpu["BM_OnePictureIntoPdf/0"],
                reporter.cpu["BM_OnePictureIntoPdf/0"] > 0
                    ? reporter.cpu["BM_PrintSceneTo600DpiPdf"] / reporter.cpu["BM_OnePictureIntoPdf/0"]
                    : 0.0);
    std::fflush(stdout);
  }
  if (print && scene && print->ms > 0) {
    std::printf("printing the page's scene %.1f ms against the window through the engine %.1f ms: %.2fx (goal <= 1x); "
                "in CPU time %.1f ms against %.1f ms\n",
                scene->ms, print->ms, scene->ms / print->ms, reporter.cpu["BM_PrintSceneTo600DpiPdf"],
                reporter.cpu["BM_PrintPageTo600DpiPdf"]);
    std::fflush(stdout);
  }
  return 0;
}
