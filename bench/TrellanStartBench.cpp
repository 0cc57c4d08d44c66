// The viewer started on the CD copy of an album of 500 camera pictures (12 MP JPEGs) with
// "/c": the time from starting the program to the album's first page shown with its four
// pictures decoded, the CD's files dropped from the page cache before each start. Goal:
// under 1 s. Its reference, started in between in the same run: TrellanBareWindow, a bare Qt
// window of a program that links nothing else but the JPEG library, decoding the same four
// pictures from the same cold CD; goal: the viewer within 1.3 times it (the median of the
// runs' ratios).
// The program starts itself again as the viewer ("--viewer <album>"), made as the viewer's
// main() makes it (the first page's pictures read ahead beside the window).
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <thread>

#include "bench/CdBench.h"
#include "bench/ShownLine.h"
#include "export/CdFolder.h"
#include "foundations/BitmapContainer.h"
#include "foundations/FastInifile.h"
#include "foundations/FileRoutines.h"
#include "foundations/Transitions.h"
#include "mainwindow/CommandLine.h"
#include "mainwindow/MainForm.h"
#include "platform/Application.h"

namespace velmora {
struct MainFormProbe {
  static TBitmapContainer* Image(TMainForm& Form, int Slot) { return Form.Page.SlotControls[size_t(Slot)].Image; }
};
}  // namespace velmora

using namespace velmora;

namespace {

// The steps of a start, to standard error with VELMORA_BENCH_STEPS set.
void Step(const char* What) {
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  if (!qEnvironmentVariableIsEmpty("VELMORA_BENCH_STEPS")) std::fprintf(stderr, "%6.1f ms %s\n", t.nsecsElapsed() / 1e6, What);
}

int Viewer(int argc, char** argv, const QString& Album) {
  Step("main");
  TMainForm::InitializeUnit();
  // As the viewer's main() does: the tables beside the window.
  std::thread tables(BuildTransitionTables);
  Step("tables started");
  Application app(argc, argv);
  Step("application");
  QApplication::setApplicationName(QStringLiteral("Velmora Viewer"));
  std::thread readAhead([Album] { ReadAheadFirstPage({Album, "/c"}, QString(), QString()); });
  MainFormServices services;
  services.configuration = WindowConfiguration::Viewer;
  services.parameters = {Album, "/c"};
  TMainForm form(std::move(services));
  Step("window made");
  form.show();
  Step("shown");
  QTimer poll;
  poll.setInterval(2);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    // The page counts as shown once each of its four slots shows a picture rendered for its
    // box: a slot still empty, or one showing the missing-picture cross, does not count.
    for (int slot = 0; slot < 4; ++slot) {
      TBitmapContainer* image = MainFormProbe::Image(form, slot);
      if (!image || !image->HasPicture() || !image->isVisible() || image->Bitmap()->Image().size() != image->size())
        return;
    }
    poll.stop();
    Step("first page");
    bench::PrintShown();
    QCoreApplication::exit(0);
  });
  poll.start();
  const int result = app.exec();
  readAhead.join();
  tables.join();
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 2 && QByteArray(argv[1]) == "--viewer") return Viewer(argc, argv, QString::fromLocal8Bit(argv[2]));
  QString album;
  QGuiApplication app(argc, argv);
  {
    const QString root = bench::CdBenchRoot();
    const QStringList pictures = bench::CameraPictures(root + "/camera", 500);
    const QString source = root + "/camera/Camera.alb";
    QFile f(source);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bench::AlbumText(pictures, 4));
    f.close();
    QDir().mkpath(root + "/trellan-cd");
    CdFolderRequest request;
    request.CdFolder = root + "/trellan-cd";
    request.ProgramFolder = QCoreApplication::applicationDirPath();
    request.Albums = {{source, "Camera"}};
    const CdFolderResult r = BuildCdFolder(request);
    if (!r.Ok) {
      std::printf("CD folder failed: %s\n", qPrintable(r.Error));
      return 1;
    }
    album = r.Folder + "/Camera.alb";
  }
  // The first page's four pictures, as the CD album names them.
  QStringList firstPage;
  {
    const THashIniFile ini(album);
    for (int n = 1; n <= 4; ++n) {
      bool relative = false;
      firstPage << DecodeFilePath(ini.ReadString("Pictures", "File" + QString::number(n), QString()),
                                  QFileInfo(album).path() + "/", relative);
    }
  }
  const QString bareProgram = QCoreApplication::applicationDirPath() + "/TrellanBareWindow";
  // Each round starts both, in turn first, so that neither always starts right after the
  // other; its ratio compares two starts a second apart, under the same load. The median of
  // many rounds' ratios then stands however the load swings between rounds.
  const int rounds = bench::BenchRounds(15);
  const double loadBefore = bench::LoadAverage();
  std::vector<double> times, bare, ratios, cpuRatios;
  for (int run = 0; run < rounds; ++run) {
    double viewerCpu = -1, bareCpu = -1;
    auto viewer = [&] {
      bench::DropFromPageCache(QFileInfo(album).path());
      const bench::ChildStart start = bench::ChildStarts({"--viewer", album});
      times.push_back(start.Ms);
      viewerCpu = start.CpuMs;
    };
    auto reference = [&] {
      bench::DropFromPageCache(QFileInfo(album).path());
      const bench::ChildStart start = bench::ChildStarts(bareProgram, firstPage);
      bare.push_back(start.Ms);
      bareCpu = start.CpuMs;
    };
    if (run % 2) {
      reference();
      viewer();
    } else {
      viewer();
      reference();
    }
    ratios.push_back(times.back() / bare.back());
    cpuRatios.push_back(viewerCpu / bareCpu);
  }
  std::printf("load %.1f before, %.1f after, %u cores\n", loadBefore, bench::LoadAverage(),
              std::thread::hardware_concurrency());
  std::printf("viewer on a 500-picture CD album, cold CD: median %.0f ms from start to the first page shown, "
              "fastest %.0f, slowest %.0f (goal 1000)\n",
              bench::Median(times), *std::min_element(times.begin(), times.end()),
              *std::max_element(times.begin(), times.end()));
  std::printf("a bare Qt window decoding the same four pictures, in the same run: median %.0f ms, fastest %.0f\n",
              bench::Median(bare), *std::min_element(bare.begin(), bare.end()));
  std::printf("the viewer against it, median of the rounds' ratios: %s (goal 1.3)\n", bench::RatioSummary(ratios).c_str());
  std::printf("the CPU both had used by then, median of the rounds' ratios: %s\n", bench::RatioSummary(cpuRatios).c_str());
  return 0;
}
