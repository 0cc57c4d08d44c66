// A web album of 200 pictures of 24 MP, one a page, page images 1024 wide, thumbnails and
// large images on, written on every core; then, in rounds, the same web album written anew
// and at once again with nothing changed (each pair in the same moment of the machine),
// with the main thread's CPU and the files the second writing made again. Beside it, in
// rounds that each start with another of the three, the web album of the first pictures
// written anew and igal2 and llgal making galleries (thumbnails and 1024-wide slides) of
// the same files, one process per picture, as many at once as the web album has cores
// ($VELMORA_BENCH_CPUS holds all of them to the same cores; $VELMORA_BENCH_PICTURES
// pictures, twice the cores by default: a peer takes seconds of CPU a picture;
// $VELMORA_BENCH_ROUNDS rounds, 3 by default, for both).
// Goals: at least 2x faster than either (the median of the rounds' ratios); writing again
// under 10 % of the first writing (the median of the rounds' ratios).
// The two programs come from Debian (scripts/install-deps --bench); without them their
// rows say so and no ratio to them is printed.
//
// The pictures are made once and kept in $TMPDIR/velmora-webalbum-bench (about 2 GB).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <ctime>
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
#include <algorithm>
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

  // The web album of pages First to Last (-1: to the album's end).
  bool Write(int First = 0, int Last = -1) {
    WebAlbumJob job;
    job.MainFile = root + "/web/harbour.html";
    job.FirstPage = First;
    job.LastPage = Last;
    job.Quality = 80;
    job.AskBeforeReplacing = false;
    TWebAlbumSettings web = MainFormProbe::Album(*window).Web;
    web.LargeImages = true;
    web.ImageMax = 640;
    return window->WriteWebAlbum(web, job);
  }
  void ClearWeb() {
    QDir(root + "/web").removeRecursively();
    QDir().mkpath(root + "/web");
  }
  // The files of the support folder, each with its inode: a kept file is the same file.
  std::map<QString, ino_t> Made() const {
    std::map<QString, ino_t> files;
    const QString folder = root + "/web/harbourSPF";
    for (const QString& name : QDir(folder).entryList(QDir::Files)) {
      struct stat st;
      if (::stat(QFile::encodeName(folder + "/" + name).constData(), &st) == 0) files[name] = st.st_ino;
    }
    return files;
  }
};

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

double RusageMs(int Who) {
  rusage u{};
  getrusage(Who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// One timed step: its wall time, the main thread's CPU and the process's CPU.
struct Timed {
  double Wall = -1, MainCpu = 0, Cpu = 0;
  long Waits = 0;  // the times the process gave up the CPU before its time slice ended
};
Timed Time(const std::function<bool()>& Step) {
  QElapsedTimer t;
  const double main = ThreadCpuMs(), cpu = RusageMs(RUSAGE_SELF);
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  const long waits = u.ru_nvcsw;
  t.start();
  const bool ok = Step();
  Timed r;
  r.Wall = ok ? double(t.nsecsElapsed()) / 1e6 : -1;
  r.MainCpu = ThreadCpuMs() - main;
  r.Cpu = RusageMs(RUSAGE_SELF) - cpu;
  getrusage(RUSAGE_SELF, &u);
  r.Waits = u.ru_nvcsw - waits;
  return r;
}

Fixture& TheFixture() { return bench::AppFixture<Fixture>(); }

void BM_WebAlbum_First(benchmark::State& state) {
  Fixture& f = TheFixture();
  for (auto _ : state) {
    state.PauseTiming();
    f.ClearWeb();
    state.ResumeTiming();
    if (!f.Write()) state.SkipWithError("the web album was not written");
  }
  const QStringList made = QDir(f.root + "/web/harbourSPF").entryList({"*.jpg"}, QDir::Files);
  state.counters["jpegs"] = double(made.size());
}
BENCHMARK(BM_WebAlbum_First)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Per round: the first writing and the writing again, and how many files the second made
// again of how many.
struct RewriteRounds {
  std::vector<Timed> First, Again;
  std::vector<double> Ratios;
  std::vector<std::pair<int, int>> Remade;
};
RewriteRounds& TheRewrites() {
  static RewriteRounds rounds;
  return rounds;
}

void BM_WebAlbum_Rewrite(benchmark::State& state) {
  Fixture& f = TheFixture();
  RewriteRounds& r = TheRewrites();
  const int rounds = bench::BenchRounds(3);
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      f.ClearWeb();
      const Timed first = Time([&] { return f.Write(); });
      const std::map<QString, ino_t> before = f.Made();
      const Timed again = Time([&] { return f.Write(); });
      if (first.Wall < 0 || again.Wall < 0) state.SkipWithError("the web album was not written");
      const std::map<QString, ino_t> after = f.Made();
      // The pictures: the pages' text is small and always written anew.
      int remade = 0, pictures = 0;
      for (const auto& [name, inode] : after) {
        if (!name.endsWith(".jpg")) continue;
        ++pictures;
        const auto old = before.find(name);
        if (old == before.end() || old->second != inode) ++remade;
      }
      r.First.push_back(first);
      r.Again.push_back(again);
      r.Ratios.push_back(again.Wall / first.Wall);
      r.Remade.push_back({remade, pictures});
    }
  }
}
BENCHMARK(BM_WebAlbum_Rewrite)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// One folder per picture below Folder for the first Count pictures, each with a hard
// link to its picture.
QStringList FolderPerPicture(const QString& Folder, int Count) {
  QDir(Folder).removeRecursively();
  QStringList folders;
  for (int n = 1; n <= Count; ++n) {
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
  int Cores = 0, Pictures = 0;
  std::vector<double> Web, WebCpu;
  std::map<std::string, std::vector<double>> Times, Ratios, CpuRatios;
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
  const int wanted = qEnvironmentVariableIntValue("VELMORA_BENCH_PICTURES");
  r.Pictures = std::clamp(wanted > 0 ? wanted : 2 * r.Cores, 1, kPictures);
  std::vector<const Peer*> peers;
  for (const Peer& p : kPeers) {
    if (QStandardPaths::findExecutable(p.Program).isEmpty()) r.Missing.push_back(p.Program);
    else peers.push_back(&p);
  }
  const int rounds = bench::BenchRounds(3);
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      std::map<std::string, Timed> times;
      Timed web;
      // Each round begins with another of the three.
      for (size_t k = 0; k <= peers.size(); ++k) {
        const size_t which = (k + size_t(round)) % (peers.size() + 1);
        if (which == peers.size()) {
          f.ClearWeb();
          // One picture a page: the first pages hold the peers' pictures.
          web = Time([&] { return f.Write(0, r.Pictures - 1); });
          if (web.Wall < 0) state.SkipWithError("the web album was not written");
        } else {
          const Peer& p = *peers[which];
          const QStringList folders = FolderPerPicture(f.root + "/" + p.Program, r.Pictures);
          ::sync();
          Timed& t = times[p.Program];
          const double cpu = RusageMs(RUSAGE_CHILDREN);
          t.Wall = RunPerFolder(p, folders, r.Cores);
          t.Cpu = RusageMs(RUSAGE_CHILDREN) - cpu;
          if (t.Wall < 0) state.SkipWithError((std::string(p.Program) + " failed").c_str());
        }
      }
      r.Web.push_back(web.Wall);
      r.WebCpu.push_back(web.Cpu);
      std::printf("round %d (load %.1f): web album %.0f ms, %.0f ms CPU", round + 1, bench::LoadAverage(), web.Wall,
                  web.Cpu);
      for (const auto& [name, t] : times) {
        r.Times[name].push_back(t.Wall);
        r.Ratios[name].push_back(t.Wall / web.Wall);
        r.CpuRatios[name].push_back(t.Cpu / web.Cpu);
        std::printf("; %s %.0f ms, %.0f ms CPU", name.c_str(), t.Wall, t.Cpu);
      }
      std::printf("\n");
      std::fflush(stdout);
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
  if (first && first->ms > 0)
    std::printf("web album of %d pictures of 24 MP: %.0f ms on %u cores\n", kPictures, first->ms,
                std::thread::hardware_concurrency());
  const RewriteRounds& w = TheRewrites();
  for (size_t i = 0; i < w.Ratios.size(); ++i)
    std::printf("  rewrite round %zu: first %.0f ms (main thread %.0f ms CPU, all %.0f); again %.0f ms (main thread "
                "%.0f ms CPU, all %.0f, %ld waits), %d of %d pictures made again: %.3f\n",
                i + 1, w.First[i].Wall, w.First[i].MainCpu, w.First[i].Cpu, w.Again[i].Wall, w.Again[i].MainCpu,
                w.Again[i].Cpu, w.Again[i].Waits, w.Remade[i].first, w.Remade[i].second, w.Ratios[i]);
  if (!w.Ratios.empty())
    std::printf("writing again unchanged / first writing, median of the rounds' ratios: %s (goal < 0.10)\n",
                bench::RatioSummary(w.Ratios).c_str());
  const PeerRounds& r = TheRounds();
  for (const std::string& missing : r.Missing)
    std::printf("%s is not installed (scripts/install-deps --bench): no ratio to it\n", missing.c_str());
  if (!r.Web.empty()) {
    std::printf("against the peers, %d pictures, one process per picture, %d at once, interleaved: the web album "
                "median %.0f ms, %.0f ms CPU\n",
                r.Pictures, r.Cores, bench::Median(r.Web), bench::Median(r.WebCpu));
    for (const auto& [name, ratios] : r.Ratios) {
      std::printf("  %s median %.0f ms; its time / the web album's, median of the rounds' ratios: %s (goal >= 2)\n",
                  name.c_str(), bench::Median(r.Times.at(name)), bench::RatioSummary(ratios).c_str());
      std::printf("  %s CPU / the web album's CPU: %s\n", name.c_str(), bench::RatioSummary(r.CpuRatios.at(name)).c_str());
    }
  }
  return 0;
}
