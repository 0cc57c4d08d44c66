// A web album of 200 pictures of 24 MP, one a page, page images 1024 wide, thumbnails and
// large images on, written on every core; beside it igal2 and llgal making their galleries
// (thumbnails and 1024-wide slides) of the same 200 files, in the same run. Then the same
// web album written again with nothing changed.
// Goals: at least 2x faster than either; writing again under 10 % of the first writing.
// The two programs come from Debian (scripts/install-deps --bench); without them their
// rows say so and no ratio to them is printed.
//
// The pictures are made once and kept in $TMPDIR/velmora-webalbum-bench (about 2 GB).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <thread>
#include <vector>

#include "album/Picturelist.h"
#include "bench/BenchMain.h"
#include "bench/BenchPhoto.h"
#include "bench/BenchWindow.h"
#include "export/WebAlbumWriter.h"
#include "mainwindow/MainForm.h"

namespace velmora {
struct MainFormProbe {
  static TPicturelist* List(TMainForm& Form) { return Form.Document.Picturelist.get(); }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
};
}  // namespace velmora

using namespace velmora;

namespace {

constexpr int kPictures = 200;
constexpr int kPageImageWidth = 1024, kPageImageHeight = 768;

QString PhotoFolder() { return QDir::tempPath() + "/velmora-webalbum-bench"; }
QString Photo(int n) { return PhotoFolder() + "/photo_" + QString::number(n).rightJustified(3, '0') + ".jpg"; }

void MakePhotos() {
  const QString done = PhotoFolder() + "/made-" + QString::number(kPictures);
  if (QFileInfo::exists(done)) return;
  QDir().mkpath(PhotoFolder());
  std::fprintf(stderr, "making %d photos of 24 MP (kept for the next run)...\n", kPictures);
  std::vector<std::thread> makers;
  const int threads = std::max(2u, std::thread::hardware_concurrency() / 2);
  for (int t = 0; t < threads; ++t)
    makers.emplace_back([t, threads] {
      for (int n = t + 1; n <= kPictures; n += threads)
        if (!QFileInfo::exists(Photo(n)) && !bench::MakePhoto(n).Image().save(Photo(n), "JPG", 90)) std::abort();
    });
  for (std::thread& t : makers) t.join();
  bench::WriteFixture(done, "");
}

// A folder of hard links to the photos, for a program that writes beside its pictures.
QString LinkedCopy(const QString& Folder) {
  QDir(Folder).removeRecursively();
  QDir().mkpath(Folder);
  for (int n = 1; n <= kPictures; ++n) {
    const QString target = Folder + "/" + QFileInfo(Photo(n)).fileName();
    if (::link(QFile::encodeName(Photo(n)).constData(), QFile::encodeName(target).constData()) != 0 &&
        !QFile::copy(Photo(n), target))
      std::abort();
  }
  return Folder;
}

struct Fixture {
  QString root = QDir::tempPath() + "/velmora-webalbum-bench-run";
  bench::BenchWindow services{QSize(2560, 1600)};
  std::unique_ptr<TMainForm> window;

  Fixture() {
    MakePhotos();
    QDir(root).removeRecursively();
    QDir().mkpath(root + "/web");
    // A fixed album: every picture 1024 x 768 at the same place on its page.
    QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(kPictures) + "\r\n";
    QByteArray sizing = "[DescriptionSizing]\r\n";
    for (int n = 1; n <= kPictures; ++n) {
      const QByteArray k = QByteArray::number(n);
      text += "File" + k + "=" + Photo(n).toUtf8() + "\r\nDesc" + k + "=Harbour at dusk, day " + k + "\r\nLeft" + k +
              "=40\r\nTop" + k + "=60\r\nWidth" + k + "=" + QByteArray::number(kPageImageWidth) + "\r\nHeight" + k +
              "=" + QByteArray::number(kPageImageHeight) + "\r\n";
      sizing += "NewLeft" + k + "=0\r\nNewTop" + k + "=" + QByteArray::number(kPageImageHeight + 8) + "\r\nWidth" + k +
                "=" + QByteArray::number(kPageImageWidth) + "\r\n";
    }
    text += sizing + "[Pages]\r\nScaled=0\r\nPageCount=" + QByteArray::number(kPictures) + "\r\n";
    for (int p = 0; p < kPictures; ++p)
      text += "PicCount" + QByteArray::number(p) + "=1\r\nTitle" + QByteArray::number(p) + "=Harbour " +
              QByteArray::number(p + 1) + "\r\n";
    const QString album = root + "/harbour.alb";
    bench::WriteFixture(album, text);
    window = services.Make(root);
    window->resize(1400, 1000);
    window->show();
    window->OpenAlbum(album);
    QElapsedTimer t;
    t.start();
    while (!(MainFormProbe::List(*window) && MainFormProbe::List(*window)->GetIdle() &&
             MainFormProbe::List(*window)->GetSelectedCount() > 0)) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (t.elapsed() > 600000) std::abort();
    }
  }

  bool Write() {
    WebAlbumJob job;
    job.MainFile = root + "/web/harbour.html";
    job.Quality = 80;
    job.AskBeforeReplacing = false;
    TWebAlbumSettings web = MainFormProbe::Album(*window).Web;
    web.LargeImages = true;
    web.ImageMax = 640;
    return window->WriteWebAlbum(web, job);
  }
};

Fixture& TheFixture() { return bench::AppFixture<Fixture>(); }

void BM_WebAlbum_First(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    state.PauseTiming();
    QDir(f.root + "/web").removeRecursively();
    QDir().mkpath(f.root + "/web");
    state.ResumeTiming();
    if (!f.Write()) state.SkipWithError("the web album was not written");
  }
  const QStringList made = QDir(f.root + "/web/harbourSPF").entryList({"*.jpg"}, QDir::Files);
  state.counters["jpegs"] = double(made.size());
}
BENCHMARK(BM_WebAlbum_First)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WebAlbum_Again(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state)
    if (!f.Write()) state.SkipWithError("the web album was not written");
}
BENCHMARK(BM_WebAlbum_Again)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void RunTool(benchmark::State& state, const char* Program, const QStringList& Arguments, const QString& Folder) {
  if (QStandardPaths::findExecutable(Program).isEmpty()) {
    state.SkipWithError((std::string(Program) + " is not installed (scripts/install-deps --bench)").c_str());
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    LinkedCopy(Folder);
    state.ResumeTiming();
    QProcess p;
    p.setWorkingDirectory(Folder);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStandardPaths::findExecutable(Program), Arguments);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) state.SkipWithError((std::string(Program) + " failed").c_str());
    p.readAllStandardOutput();
  }
}

void BM_Igal2(benchmark::State& state) {
  const QString folder = TheFixture().root + "/igal2";
  // Thumbnails 75 high, slides scaled to the page images' height.
  RunTool(state, "igal2", {"-d", folder, "-y", "75", "--bigy", QString::number(kPageImageHeight)}, folder);
}
BENCHMARK(BM_Igal2)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Llgal(benchmark::State& state) {
  const QString folder = TheFixture().root + "/llgal";
  RunTool(state, "llgal",
          {"-d", folder, "--sx", QString::number(kPageImageWidth), "--sy", QString::number(kPageImageHeight), "--tx",
           "100", "--ty", "75"},
          folder);
}
BENCHMARK(BM_Llgal)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  bench::TimesReporter reporter;
  if (!bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  const auto* first = reporter.Find("BM_WebAlbum_First");
  const auto* again = reporter.Find("BM_WebAlbum_Again");
  if (first && first->ms > 0) {
    std::printf("\nweb album of %d pictures of 24 MP: %.0f ms on %u cores\n", kPictures, first->ms,
                std::thread::hardware_concurrency());
    if (again) std::printf("writing again unchanged / first writing: %.3f (goal < 0.10)\n", again->ms / first->ms);
    for (const char* tool : {"BM_Igal2", "BM_Llgal"})
      if (const auto* t = reporter.Find(tool); t && t->ms > 0)
        std::printf("%s time / web album time: %.2f (goal >= 2)\n", tool + 3, t->ms / first->ms);
  }
  return 0;
}
