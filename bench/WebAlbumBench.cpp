// A web album of 200 pictures of 24 MP, one a page, page images 1024 wide, thumbnails and
// large images on, written on every core; then the same web album written again with
// nothing changed. Beside it, in rounds that each start with another of the three, the web
// album written anew and igal2 and llgal making galleries (thumbnails and 1024-wide slides)
// of the same 200 files, one process per picture, as many at once as the web album has
// cores ($VELMORA_BENCH_CPUS holds all of them to the same cores; $VELMORA_BENCH_ROUNDS
// rounds, 3 by default).
// Goals: at least 2x faster than either (the median of the rounds' ratios); writing again
// under 10 % of the first writing.
// The two programs come from Debian (scripts/install-deps --bench); without them their
// rows say so and no ratio to them is printed.
//
// The pictures are made once and kept in $TMPDIR/velmora-webalbum-bench (about 2 GB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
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

// Picture n in Folder, as a hard link (a copy where links cannot be made).
void LinkPhoto(int n, const QString& Folder) {
  const QString target = Folder + "/" + QFileInfo(Photo(n)).fileName();
  if (::link(QFile::encodeName(Photo(n)).constData(), QFile::encodeName(target).constData()) != 0 &&
      !QFile::copy(Photo(n), target))
    std::abort();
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

// A peer program made once for each picture, in a folder of its own holding that picture
// only (hard links), Parallel at a time, as a shell's "xargs -P" would share the cores
// among them: the web album is written on every core, and a peer that makes one gallery
// on one core would otherwise be measured against a single core.
struct Peer {
  const char* Program;
  std::function<QStringList(const QString& Folder)> Arguments;
};

const Peer kPeers[] = {
    // Thumbnails 75 high, slides scaled to the page images' height.
    {"igal2", [](const QString& Folder) {
       return QStringList{"-d", Folder, "-y", "75", "--bigy", QString::number(kPageImageHeight)};
     }},
    {"llgal", [](const QString& Folder) {
       return QStringList{"-d", Folder, "--sx", QString::number(kPageImageWidth), "--sy",
                          QString::number(kPageImageHeight), "--tx", "100", "--ty", "75"};
     }},
};

// One folder per picture below Folder, each with a hard link to its picture.
QStringList FolderPerPicture(const QString& Folder) {
  QDir(Folder).removeRecursively();
  QStringList folders;
  for (int n = 1; n <= kPictures; ++n) {
    const QString one = Folder + "/" + QString::number(n);
    QDir().mkpath(one);
    LinkPhoto(n, one);
    folders << one;
  }
  return folders;
}

// Milliseconds to run Tool once in each of Folders, at most Parallel at once; -1 when one
// could not start or failed.
double RunPerFolder(const Peer& Tool, const QStringList& Folders, int Parallel) {
  const QByteArray program = QFile::encodeName(QStandardPaths::findExecutable(Tool.Program));
  QElapsedTimer t;
  t.start();
  int running = 0;
  bool failed = false;
  auto reap = [&] {
    int status = 0;
    if (::waitpid(-1, &status, 0) > 0) {
      --running;
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) failed = true;
    }
  };
  for (const QString& folder : Folders) {
    while (running >= Parallel) reap();
    std::vector<QByteArray> args{program};
    for (const QString& a : Tool.Arguments(folder)) args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, QFile::encodeName(folder).constData());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ) == 0) ++running;
    else failed = true;
    posix_spawn_file_actions_destroy(&actions);
  }
  while (running > 0) reap();
  return failed ? -1 : double(t.nsecsElapsed()) / 1e6;
}

// Per round: the web album written anew and each peer's galleries, in turn first.
struct PeerRounds {
  int Cores = 0;
  std::vector<double> Web;
  std::map<std::string, std::vector<double>> Times, Ratios;
  std::vector<std::string> Missing;
};
PeerRounds& TheRounds() {
  static PeerRounds rounds;
  return rounds;
}

void BM_WebAlbum_AgainstPeers(benchmark::State& state) {
  Fixture& f = TheFixture();
  PeerRounds& r = TheRounds();
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  r.Cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : int(std::thread::hardware_concurrency());
  std::vector<const Peer*> peers;
  for (const Peer& p : kPeers) {
    if (QStandardPaths::findExecutable(p.Program).isEmpty()) r.Missing.push_back(p.Program);
    else peers.push_back(&p);
  }
  const int rounds = bench::BenchRounds(3);
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      std::map<std::string, double> times;
      double web = -1;
      // Each round begins with another of the three.
      for (size_t k = 0; k <= peers.size(); ++k) {
        const size_t which = (k + size_t(round)) % (peers.size() + 1);
        if (which == peers.size()) {
          QDir(f.root + "/web").removeRecursively();
          QDir().mkpath(f.root + "/web");
          QElapsedTimer t;
          t.start();
          if (!f.Write()) state.SkipWithError("the web album was not written");
          web = double(t.nsecsElapsed()) / 1e6;
        } else {
          const Peer& p = *peers[which];
          const QStringList folders = FolderPerPicture(f.root + "/" + p.Program);
          ::sync();
          times[p.Program] = RunPerFolder(p, folders, r.Cores);
          if (times[p.Program] < 0) state.SkipWithError((std::string(p.Program) + " failed").c_str());
        }
      }
      r.Web.push_back(web);
      for (const auto& [name, ms] : times) {
        r.Times[name].push_back(ms);
        r.Ratios[name].push_back(ms / web);
      }
    }
  }
}
BENCHMARK(BM_WebAlbum_AgainstPeers)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // VELMORA_BENCH_CPUS, when set, holds the web album and the peers to the same cores.
  const QString cores = bench::PinCores(CPU_SETSIZE);
  const double loadBefore = bench::LoadAverage();
  bench::TimesReporter reporter;
  if (!bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  std::printf("\nload %.1f before, %.1f after; cores %s\n", loadBefore, bench::LoadAverage(), qPrintable(cores));
  const auto* first = reporter.Find("BM_WebAlbum_First");
  const auto* again = reporter.Find("BM_WebAlbum_Again");
  if (first && first->ms > 0) {
    std::printf("web album of %d pictures of 24 MP: %.0f ms on %u cores\n", kPictures, first->ms,
                std::thread::hardware_concurrency());
    if (again) std::printf("writing again unchanged / first writing: %.3f (goal < 0.10)\n", again->ms / first->ms);
  }
  const PeerRounds& r = TheRounds();
  for (const std::string& missing : r.Missing)
    std::printf("%s is not installed (scripts/install-deps --bench): no ratio to it\n", missing.c_str());
  if (!r.Web.empty()) {
    std::printf("against the peers, one process per picture, %d at once, interleaved: the web album median %.0f ms\n",
                r.Cores, bench::Median(r.Web));
    for (const auto& [name, ratios] : r.Ratios)
      std::printf("  %s median %.0f ms; its time / the web album's, median of the rounds' ratios: %s (goal >= 2)\n",
                  name.c_str(), bench::Median(r.Times.at(name)), bench::RatioSummary(ratios).c_str());
  }
  return 0;
}
