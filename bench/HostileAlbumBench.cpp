// Albums made to hurt, opened in the main window as from the command line: a description
// of 100 MB, thousands of pictures whose files are gone, boxes of 100 megapixels, boxes far
// off the page, absurd font sizes, NaN placements. Each album is opened in a child process
// of its own (this program, started again with the case's name), which shows the first
// page, then closes the window as Ctrl+X does; the parent reads the child's peak resident
// memory from the kernel and the child reports how long the close took.
// Goals: no case above 500 MB at its peak; every close under 2 s.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "album/Picturelist.h"
#include "bench/BenchMain.h"
#include "bench/BenchWindow.h"
#include "mainwindow/MainForm.h"
#include "platform/Thread.h"

namespace velmora {
struct MainFormProbe {
  static TPicturelist* List(TMainForm& Form) { return Form.Document.Picturelist.get(); }
};
}  // namespace velmora

using namespace velmora;

namespace {

// A picture file the albums that need one name: a small BMP written by hand.
QByteArray SmallBmp() {
  const int w = 64, h = 48, row = w * 3;
  QByteArray b(54 + row * h, '\0');
  auto put32 = [&](int at, quint32 v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, quint32(b.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;
  b[28] = 24;
  for (int i = 54; i < b.size(); ++i) b[i] = char(i * 7);
  return b;
}

QByteArray Header(int Number, bool Scaled) {
  return "[Pictures]\r\nNumber=" + QByteArray::number(Number) + "\r\n[Pages]\r\nScaled=" + (Scaled ? "1" : "0") +
         "\r\n";
}

// One picture of the folder's picture file with the given keys after its File and Desc.
QByteArray OnePicture(bool Scaled, const QByteArray& Description, const QByteArray& Keys) {
  return Header(1, Scaled) + "[Pictures]\r\nFile1=*rel*pic.bmp\r\nDesc1=" + Description + "\r\n" + Keys;
}

struct Case {
  const char* name;
  std::function<QByteArray()> album;
  // How long the album may load before the window is closed: to its end, or a moment.
  int loadMs = 20000;
};

QByteArray MissingPictures(int Count) {
  QByteArray a = Header(Count, true) + "[Pictures]\r\n";
  for (int n = 1; n <= Count; ++n) a += "File" + QByteArray::number(n) + "=*rel*gone/p" + QByteArray::number(n) + ".jpg\r\n";
  return a;
}

const Case kCases[] = {
    {"description_100MB",
     [] {
       QByteArray words;
       words.reserve(100 << 20);
       while (words.size() < (100 << 20)) words += "the quick brown fox jumps over the lazy dog ";
       return OnePicture(true, words, "Width1=300\r\nHeight1=200\r\n[DescriptionSizing]\r\nWidth1=300\r\n");
     }},
    {"missing_5000", [] { return MissingPictures(5000); }},
    {"missing_20000", [] { return MissingPictures(20000); }},
    {"missing_20000_closed_while_loading", [] { return MissingPictures(20000); }, 1000},
    {"description_100MB_closed_while_loading",
     [] {
       QByteArray words;
       while (words.size() < (100 << 20)) words += "the quick brown fox jumps over the lazy dog ";
       return MissingPictures(3000) + "Desc1=" + words + "\r\n";
     },
     1000},
    {"box_100MP_fixed",
     [] {
       return OnePicture(false, "big", "Left1=0\r\nTop1=0\r\nWidth1=10000\r\nHeight1=10000\r\n"
                                       "[DescriptionSizing]\r\nNewLeft1=0\r\nNewTop1=10010\r\nWidth1=300\r\n");
     }},
    {"box_100MP_scaled",
     [] {
       return OnePicture(true, "big", "Left1=0.5\r\nTop1=0\r\nWidth1=6400\r\nHeight1=6400\r\n"
                                      "[DescriptionSizing]\r\nNewLeft1=0\r\nNewTop1=10\r\nWidth1=300\r\n");
     }},
    {"far_off_the_page",
     [] {
       return OnePicture(false, "far", "Left1=1000000\r\nTop1=1000000\r\nWidth1=640\r\nHeight1=480\r\n"
                                       "[DescriptionSizing]\r\nNewLeft1=1000000\r\nNewTop1=1000000\r\nWidth1=300\r\n");
     }},
    {"int_edge_placements",
     [] {
       return OnePicture(false, "edge", "Left1=2147483647\r\nTop1=-2147483648\r\nWidth1=2147483647\r\nHeight1=125\r\n"
                                        "[DescriptionSizing]\r\nNewLeft1=2147483647\r\nNewTop1=2147483647\r\n"
                                        "Width1=2147483647\r\n");
     }},
    {"nan_placements",
     [] {
       return OnePicture(true, "nan", "Left1=nan\r\nTop1=nan\r\nWidth1=nan\r\nHeight1=1e38\r\n"
                                      "[DescriptionSizing]\r\nNewLeft1=-1e38\r\nNewTop1=inf\r\nWidth1=1e38\r\n");
     }},
    {"font_2e9_points",
     [] {
       return OnePicture(true, "huge text",
                         "Width1=300\r\nHeight1=200\r\n[DescriptionSizing]\r\nWidth1=300\r\n[Scaling]\r\nPixelsPerInch=1\r\n"
                         "[TitleFont]\r\nAbsSize=2000000000\r\n[DescriptionFont]\r\nAbsSize=2000000000\r\n"
                         "[General]\r\nTitle=huge title\r\n");
     }},
};

const Case* FindCase(const std::string& Name) {
  for (const Case& c : kCases)
    if (Name == c.name) return &c;
  return nullptr;
}

bool Pump(const std::function<bool()>& Done, int Ms) {
  QElapsedTimer timer;
  timer.start();
  while (!Done()) {
    if (timer.elapsed() > Ms) return false;
    TThread::CheckSynchronize();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The child: opens the album, lets it load (for the case's time at the most), then closes
// the window and reports the time the close took (until the window and its album are gone).
int RunChild(int argc, char** argv, const Case& C, const QString& Folder) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  bench::BenchWindow fakes;
  std::unique_ptr<TMainForm> window = fakes.Make(Folder);
  window->resize(1200, 900);
  window->show();
  QElapsedTimer timer;
  timer.start();
  window->OpenAlbum(Folder + "/album.alb");
  Pump([&] {
    TPicturelist* list = MainFormProbe::List(*window);
    return list && list->GetIdle();
  }, C.loadMs);
  const qint64 openMs = timer.elapsed();
  TPicturelist* list = MainFormProbe::List(*window);
  const int loaded = list ? list->Count() : -1;
  timer.restart();
  if (qEnvironmentVariableIsSet("HOSTILE_TRACE")) std::fprintf(stderr, "closing\n");
  window->close();
  const bool closed = Pump([&] { return !window->isVisible(); }, 60000);
  window.reset();
  const qint64 exitMs = timer.elapsed();
  std::printf("open_ms=%lld loaded=%d closed=%d exit_ms=%lld\n", (long long)openMs, loaded, int(closed),
              (long long)exitMs);
  std::fflush(stdout);
  return 0;
}

struct ChildResult {
  double peakMb = -1, exitMs = -1, openMs = -1;
  bool ok = false;
};

ChildResult RunCase(const Case& C) {
  QTemporaryDir dir;
  bench::WriteFixture(dir.path() + "/album.alb", C.album());
  bench::WriteFixture(dir.path() + "/pic.bmp", SmallBmp());
  int out[2];
  if (pipe(out) != 0) std::abort();
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    const QByteArray folder = QFile::encodeName(dir.path());
    execl("/proc/self/exe", "HostileAlbumBench", "--child", C.name, folder.constData(), (char*)nullptr);
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
  close(out[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  ChildResult r;
  r.peakMb = double(usage.ru_maxrss) / 1024.0;
  long long open = -1, exit = -1;
  int loaded = 0, closed = 0;
  if (std::sscanf(text.c_str(), "open_ms=%lld loaded=%d closed=%d exit_ms=%lld", &open, &loaded, &closed, &exit) == 4) {
    r.openMs = double(open);
    r.exitMs = double(exit);
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  return r;
}

void BM_HostileAlbum(benchmark::State& State, const Case* C) {
  ChildResult r;
  for (auto _ : State) r = RunCase(*C);
  if (!r.ok) State.SkipWithError("the child did not finish");
  State.counters["peak_MB"] = r.peakMb;
  State.counters["exit_ms"] = r.exitMs;
  State.counters["open_ms"] = r.openMs;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
    const Case* c = FindCase(argv[2]);
    if (!c) return 2;
    return RunChild(argc, argv, *c, QString::fromLocal8Bit(argv[3]));
  }
  for (const Case& c : kCases)
    benchmark::RegisterBenchmark((std::string("HostileAlbum/") + c.name).c_str(), BM_HostileAlbum, &c)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  bench::TimesReporter reporter;
  if (!bench::RunBenchmarks(argc, argv, &reporter)) return 1;
  std::printf("\nGoals: peak under 500 MB and close under 2000 ms in every case.\n");
  for (const auto& [name, e] : reporter.entries) {
    const double peak = e.counters.count("peak_MB") ? e.counters.at("peak_MB") : -1;
    const double exit = e.counters.count("exit_ms") ? e.counters.at("exit_ms") : -1;
    std::printf("%-40s peak %8.1f MB  close %8.0f ms  %s\n", name.c_str(), peak, exit,
                peak >= 0 && peak < 500 && exit >= 0 && exit < 2000 ? "met" : "MISSED");
  }
  return 0;
}
