// Start-up of the generator to the first painted page of the demo album, with the splash
// window and without it, each run a fresh process (this program started again as the
// child that starts the window). The figure is the time from starting the process to the
// child's word that the page's first picture was painted.
//
//   StartupBench [benchmark options]        runs both, prints the ratio splash / plain
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

#include "bench/BenchMain.h"
#include "bench/BenchWindow.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/SplashU.h"
#include "platform/Application.h"
#include "tools/make-demo-album/DemoAlbum.h"

using namespace velmora;

namespace {

// Says "painted" once a page picture of the main window has been painted with a picture.
class FirstPagePainted : public QObject {
 public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && Watched->objectName() == QLatin1String("Image1")) {
      auto* image = qobject_cast<TBitmapContainer*>(Watched);
      if (image && image->HasPicture() && image->window()->objectName() == QLatin1String("MainForm")) {
        std::printf("painted\n");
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

// One start in a fresh process; the milliseconds to its word, or -1.
double StartOnce(bool Splash) {
  QProcess child;
  child.setProgram(gSelf);
  child.setArguments({"--child", Splash ? "splash" : "plain", gAlbum, gFolder});
  QElapsedTimer t;
  t.start();
  child.start();
  if (!child.waitForStarted(30000)) return -1;
  while (child.waitForReadyRead(60000) || child.state() == QProcess::Running) {
    if (child.readAllStandardOutput().contains("painted")) {
      const double ms = double(t.nsecsElapsed()) / 1e6;
      child.waitForFinished(10000);
      return ms;
    }
    if (t.elapsed() > 120000) break;
  }
  child.kill();
  child.waitForFinished();
  return -1;
}

void Startup(benchmark::State& State, bool Splash) {
  for (auto _ : State) {
    const double ms = StartOnce(Splash);
    if (ms < 0) {
      State.SkipWithError("the window did not paint its first page");
      return;
    }
    State.SetIterationTime(ms / 1000.0);
  }
}

void BM_StartupPlain(benchmark::State& State) { Startup(State, false); }
void BM_StartupWithSplash(benchmark::State& State) { Startup(State, true); }
BENCHMARK(BM_StartupPlain)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);
BENCHMARK(BM_StartupWithSplash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Repetitions(3);

}  // namespace

int main(int argc, char** argv) {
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
  const auto* plain = reporter.Find("BM_StartupPlain");
  const auto* splash = reporter.Find("BM_StartupWithSplash");
  if (plain && splash && plain->ms > 0)
    std::printf("start-up to the first painted page: %.1f ms plain, %.1f ms with the splash (ratio %.2f; goal: "
                "no slower)\n",
                plain->ms, splash->ms, splash->ms / plain->ms);
  return 0;
}
