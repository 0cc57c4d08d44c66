// Saving a 5,000-picture album through the main window (the window's sections, the
// pictures and pages, the backup of the former file and the write-then-rename), against
// writing the same bytes over a file with one write call. The save makes its bytes
// durable (fdatasync) before the rename, so that a power cut leaves the old album or the
// new one, never an empty file; the reference syncs its write too.
// Goal: the save within 2x of the one write. Also timed on their own: composing the
// album's text and the reference without the sync.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchWindow.h"
#include "album/Picturelist.h"
#include "foundations/FastInifile.h"
#include "mainwindow/MainForm.h"

using namespace velmora;

namespace {

constexpr int kPictures = 5000;

struct Fixture {
  QTemporaryDir dir;
  bench::BenchWindow make;
  std::unique_ptr<TMainForm> window;
  std::unique_ptr<TPicturelist> list;  // the same album, for the composition alone
  QString album;
  QByteArray saved;

  Fixture() {
    // Pictures that are not there load quickly; their entries are saved all the same.
    QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(kPictures) + "\r\n";
    for (int n = 1; n <= kPictures; ++n) {
      const QByteArray k = QByteArray::number(n);
      text += "File" + k + "=*rel*Pictures\\holiday_" + k + ".jpg\r\nDesc" + k + "=On the beach, day " + k +
              "\r\nLeft" + k + "=0.125\r\nTop" + k + "=0.25\r\nWidth" + k + "=0.5\r\nHeight" + k + "=0.375\r\n";
    }
    const int pages = (kPictures + 2) / 3;
    text += "[Pages]\r\nPageCount=" + QByteArray::number(pages) + "\r\n";
    for (int p = 0; p < pages; ++p)
      text += "PicCount" + QByteArray::number(p) + "=" + QByteArray::number(std::min(3, kPictures - 3 * p)) +
              "\r\nTitle" + QByteArray::number(p) + "=Page " + QByteArray::number(p + 1) + "\r\n";
    album = dir.filePath("album.alb");
    bench::WriteFixture(album, text);
    window = make.Make(dir.path());
    window->OpenAlbum(album);
    window->acSaveExecute();  // waits for the loader, then saves once
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 200) QCoreApplication::processEvents();
    QFile in(album);
    if (!in.open(QIODevice::ReadOnly)) std::abort();
    saved = in.readAll();
    list = std::make_unique<TPicturelist>();
    list->SetDialogs(&make.dialogs);
    list->LoadFromFile(album, 100, dir.path() + "/");
    list->WaitForThreads();
  }
};

Fixture& TheFixture() { return bench::AppFixture<Fixture>(); }

void BM_SaveAlbum(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state)
    if (!f.window->SaveAlbumFile(f.album)) state.SkipWithError("save failed");
  state.counters["bytes"] = double(f.saved.size());
}
BENCHMARK(BM_SaveAlbum)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void WriteOnce(benchmark::State& state, bool Sync) {
  Fixture& f = TheFixture();
  const QByteArray path = QFile::encodeName(f.dir.filePath("plain.alb"));
  for (auto _ : state) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::write(fd, f.saved.constData(), size_t(f.saved.size())) != f.saved.size() ||
        (Sync && ::fdatasync(fd) != 0))
      state.SkipWithError("write failed");
    ::close(fd);
  }
}

void BM_OneWrite(benchmark::State& state) { WriteOnce(state, true); }
BENCHMARK(BM_OneWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void BM_OneWriteNoSync(benchmark::State& state) { WriteOnce(state, false); }
BENCHMARK(BM_OneWriteNoSync)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// The picture and page sections composed and joined to an ini of the window's size.
void BM_ComposeText(benchmark::State& state) {
  Fixture& f = TheFixture();
  THashIniFile ini{QString()};
  for (int n = 0; n < 100; ++n) ini.WriteInteger("Settings", "Key" + QString::number(n), n);
  for (auto _ : state) {
    const QByteArray bytes = ini.SaveToBytes(f.list->AlbumSectionLines(ini, true, f.dir.path() + "/"));
    benchmark::DoNotOptimize(bytes.constData());
  }
}
BENCHMARK(BM_ComposeText)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

// Console output plus the median real time (in ms) of each benchmark's repetitions.
class TimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times[run.run_name.function_name].push_back(run.GetAdjustedRealTime());
  }
  double Median(const std::string& name) { return bench::Median(times[name]); }
  std::map<std::string, std::vector<double>> times;
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimeReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  auto ms = [&](const char* name) { return reporter.Median(name); };
  const double save = ms("BM_SaveAlbum"), write = ms("BM_OneWrite");
  if (write > 0)
    std::printf("\n%d pictures, %.2f MB: save %.2f ms, one synced write %.2f ms, ratio %.2fx (goal <= 2x); "
                "composing the text %.2f ms, the write unsynced %.2f ms\n",
                kPictures, TheFixture().saved.size() / 1e6, save, write, save / write, ms("BM_ComposeText"),
                ms("BM_OneWriteNoSync"));
  return 0;
}
