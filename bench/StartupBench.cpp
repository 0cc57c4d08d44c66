// Start-up of the generator to the first painted page of the demo album, with the splash
// window and without it, each run a fresh process (this program started again as the
// child that starts the window). The figures are the time from starting the process to the
// child's word that the page's first picture was painted, and the child's own time from
// its main() to that word.
//
//   StartupBench [benchmark options]        starts both by turns, prints the ratio of their medians
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "bench/BenchMain.h"
#include "bench/BenchWindow.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/SplashU.h"
#include "platform/Application.h"
#include "tools/make-demo-album/DemoAlbum.h"

using namespace velmora;

namespace {

// When the child's main() began: the program's own start-up, without the loading of the
// process, which the splash does not touch and which swings by more than the splash costs.
QElapsedTimer gSinceMain;

// Says "painted <ms since main>" once a page picture of the main window has been painted
// with a picture.
class FirstPagePainted : public QObject {
 public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && Watched->objectName() == QLatin1String("Image1")) {
      auto* image = qobject_cast<TBitmapContainer*>(Watched);
      if (image && image->HasPicture() && image->window()->objectName() == QLatin1String("MainForm")) {
        std::printf("painted %.3f\n", double(gSinceMain.nsecsElapsed()) / 1e6);
        std::fflush(stdout);
        // The measurement is over: nothing of the ending counts.
        std::_Exit(0);
      }
    }
    return false;
  }
};

int RunChild(int argc, char** argv, bool Splash, const QString& Album, const QString& Folder) {
  TMainForm::InitializeUnit();
  Application app(argc, argv);
  if (Splash) (new TSplashform)->show();
  app.installEventFilter(new FirstPagePainted);
  bench::BenchWindow fakes;
  MainFormServices s;
  s.dialogs = &fakes.dialogs;
  s.screen = &fakes.screen;
  AppFolders folders;
  folders.Program = Folder + "/bin/";
  folders.Settings = Folder + "/config";
  folders.Documents = Folder + "/Docs";
  folders.TempRoot = Folder + "/tmp";
  for (const QString& f : {folders.Program, folders.Settings, folders.Documents, folders.TempRoot}) QDir().mkpath(f);
  s.folders = folders;
  s.shell = &fakes.shell;
  s.screenSaver = &fakes.saver;
  s.parameters = QStringList{Album};
  s.currentFolder = Folder;
  s.showWelcome = [] {};
  s.splashWindow = TSplashform::Current();
  s.splashThreadRunning = [] { return TSplashform::Current() && TSplashform::Current()->ThreadRunning(); };
  TMainForm window(std::move(s));
  window.show();
  return app.exec();
}

QString gAlbum, gFolder, gSelf;

struct StartTimes {
  double FromSpawn = -1;  // from starting the process to its word
  double FromMain = -1;   // from its main() to the painted page, as it says
};

// One start in a fresh process; its times, or -1 where it gave no word.
StartTimes StartOnce(bool Splash) {
  QProcess child;
  child.setProgram(gSelf);
  child.setArguments({"--child", Splash ? "splash" : "plain", gAlbum, gFolder});
  QElapsedTimer t;
  t.start();
  child.start();
  if (!child.waitForStarted(30000)) return {};
  QByteArray said;
  while (child.waitForReadyRead(60000) || child.state() == QProcess::Running) {
    said += child.readAllStandardOutput();
    if (const qsizetype at = said.indexOf("painted "); at >= 0 && said.indexOf('\n', at) > at) {
      StartTimes times;
      times.FromSpawn = double(t.nsecsElapsed()) / 1e6;
      times.FromMain = said.mid(at + 8, said.indexOf('\n', at) - at - 8).toDouble();
      child.waitForFinished(10000);
      return times;
    }
    if (t.elapsed() > 120000) break;
  }
  child.kill();
  child.waitForFinished();
  return {};
}

// Starts with and without the splash by turns, so that whatever else the machine does
// meanwhile falls on both alike; the figures are the medians of each.
void BM_StartupByTurns(benchmark::State& State) {
  std::vector<double> plain, splash, plainMain, splashMain;
  for (auto _ : State) {
    double total = 0;
    for (const bool withSplash : {false, true}) {
      const StartTimes times = StartOnce(withSplash);
      if (times.FromSpawn < 0) {
        State.SkipWithError("the window did not paint its first page");
        return;
      }
      (withSplash ? splash : plain).push_back(times.FromSpawn);
      (withSplash ? splashMain : plainMain).push_back(times.FromMain);
      total += times.FromSpawn;
    }
    State.SetIterationTime(total / 1000.0);
  }
  State.counters["plain_ms"] = bench::Median(plain);
  State.counters["splash_ms"] = bench::Median(splash);
  State.counters["plain_main_ms"] = bench::Median(plainMain);
  State.counters["splash_main_ms"] = bench::Median(splashMain);
}
BENCHMARK(BM_StartupByTurns)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);

}  // namespace

int main(int argc, char** argv) {
  gSinceMain.start();
  if (argc == 5 && std::string(argv[1]) == "--child") {
    int childArgc = 1;
    return RunChild(childArgc, argv, std::string(argv[2]) == "splash", QString::fromLocal8Bit(argv[3]),
                    QString::fromLocal8Bit(argv[4]));
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir folder;
  {
    int n = 1;
    QApplication app(n, argv);
    gSelf = QCoreApplication::applicationFilePath();
    gFolder = folder.path();
    gAlbum = WriteDemoAlbum(folder.path() + "/album");
  }
  bench::TimesReporter reporter;
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (const auto* runs = reporter.Find("BM_StartupByTurns"); runs && runs->counters.count("plain_ms")) {
    const auto& c = runs->counters;
    const double plain = c.at("plain_ms"), splash = c.at("splash_ms");
    const double plainMain = c.at("plain_main_ms"), splashMain = c.at("splash_main_ms");
    std::printf("start-up to the first painted page, medians of starts by turns: %.1f ms plain, %.1f ms with the "
                "splash (ratio %.2f; goal: no slower); from main(): %.1f ms and %.1f ms (ratio %.2f)\n",
                plain, splash, plain > 0 ? splash / plain : 0.0, plainMain, splashMain,
                plainMain > 0 ? splashMain / plainMain : 0.0);
  }
  return 0;
}
