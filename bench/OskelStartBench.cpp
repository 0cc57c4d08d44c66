// The start menu of a CD of 20 albums, each with its first picture's thumbnail in the CD's
// store: the time from starting the program to its menu drawn on the screen, the CD's
// files dropped from the page cache before each start. Goal: under 300 ms. The same for a
// hostile CD of 500 entries that all name one album of 30 MB (160,000 pictures). Each is
// also given as the ratio to a bare window of the same program started in the same run,
// interleaved (the median of the rounds' ratios); goal: within 1.2 times it.
// The program starts itself again as the menu ("--menu <folder>"), linked like the start
// menu: the platform's core and the foundations, no media stack.
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTimer>
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <thread>

#include "apps/oskel/OskelForm.h"
#include "bench/CdBench.h"
#include "bench/ShownLine.h"
#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"

using namespace velmora;

namespace {

// The steps of a start, to standard error with VELMORA_BENCH_STEPS set.
void Step(const char* What) {
  static QElapsedTimer t = [] {
    QElapsedTimer e;
    e.start();
    return e;
  }();
  if (qEnvironmentVariableIsEmpty("VELMORA_BENCH_STEPS")) return;
  timespec cpu{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
  std::fprintf(stderr, "%6.1f ms, CPU %6.1f ms: %s\n", t.nsecsElapsed() / 1e6, cpu.tv_sec * 1e3 + cpu.tv_nsec / 1e6, What);
}

// Prints a line once the window has been painted, then ends the program.
class ShownReporter : public QObject {
 public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && !reported_) {
      reported_ = true;
      Step("first paint");
      QTimer::singleShot(0, [] {
        Step("painted");
        bench::PrintShown();
        QCoreApplication::exit(0);
      });
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  bool reported_ = false;
};

// Folder empty: a bare window of the menu's size showing one line in the menu's face, the
// floor any Qt program that shows a word pays to start and draw on this machine now (the
// platform plug-in and the fonts).
int Menu(int argc, char** argv, const QString& Folder) {
  Step("main");
  QApplication app(argc, argv);
  LimitPaintHelpers();
  KeepFreedMemory();
  Step("application");
  std::unique_ptr<QWidget> bare;
  if (Folder.isEmpty()) {
    bare = std::make_unique<QWidget>();
    bare->resize(kMenuWidth, kMenuHeight);
    auto* line = new QLabel(QStringLiteral("Photo Duzev List: "), bare.get());
    line->setFont(MenuFont(13, false));
    line->move(32, 44);
  }
  std::unique_ptr<QWidget> menu = bare ? nullptr : std::make_unique<TOskelForm>(Folder, [](const QStringList&) { return true; });
  QWidget& form = bare ? *bare : *menu;
  Step("window made");
  ShownReporter reporter;
  form.installEventFilter(&reporter);
  form.show();
  Step("shown");
  return app.exec();
}

QString MakeCd(const QString& Cd) {
  QDir(Cd).removeRecursively();
  QDir().mkpath(Cd + "/Thumbs");
  QDir().mkpath(Cd + "/Images");
  THashIniFile oskel(Cd + "/Oskel.ini");
  oskel.WriteString("Author", "Name", "Bench");
  oskel.WriteInteger("Albums", "Number", 20);
  oskel.WriteString("Disk", "Title", "Twenty albums");
  TThumbFile store(Cd + "/Thumbs/Album20.tfl", false);
  THashIniFile index(Cd + "/Thumbs/Thumbs20.dat", true);
  for (int a = 1; a <= 20; ++a) {
    const QString picture = QString("%1 trip%2.jpg").arg(a, 4, 10, QChar('0')).arg(a);
    TBitmap photo = bench::MakePhoto(a, 1600, 1200);
    SaveJpegFile(&photo, Cd + "/Images/" + picture, 85);
    TBitmap thumb(photo.Image().scaled(147, 110, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    index.WriteInteger("Images\\", picture, store.AddThumbWithInfo(&thumb, 1600, 1200, 10));
    const QString name = QString("Album%1.alb").arg(a);
    QFile f(Cd + "/" + name);
    f.open(QIODevice::WriteOnly);
    f.write("[General]\r\nIsCDAlbum=1\r\n[Pictures]\r\nNumber=1\r\nFile1=*rel*Images\\" + picture.toUtf8() + "\r\n");
    oskel.WriteString("Albums", "Duzev" + QString::number(a), name);
    oskel.WriteString("Titles", "Title" + QString::number(a), QString("Trip number %1").arg(a));
  }
  store.Flush();
  index.UpdateFile();
  oskel.UpdateFile();
  return Cd;
}

// 500 entries naming one album whose first picture and titles are spread through 30 MB:
// the pictures' keys first, the page titles after them, as the generator writes them.
QString MakeHostileCd(const QString& Cd) {
  if (QFileInfo::exists(Cd + "/Oskel.ini")) return Cd;
  QDir(Cd).removeRecursively();
  QDir().mkpath(Cd + "/Thumbs");
  QByteArray album = "[Pictures]\r\nNumber=160000\r\n";
  album.reserve(31 << 20);
  for (int n = 1; n <= 160000; ++n) {
    const QByteArray k = QByteArray::number(n);
    album += "File" + k + "=*rel*Images\\" + k + " holiday picture.jpg\r\nDesc" + k +
             "=A description of the picture, as long as a sentence or two of a real album.\r\nLeft" + k +
             "=0.5\r\nTop" + k + "=0.25\r\nWidth" + k + "=320\r\nHeight" + k + "=240\r\n";
  }
  album += "[Pages]\r\nPageCount=100000\r\n";
  for (int n = 0; n < 100000; ++n) album += "Title" + QByteArray::number(n) + "=Page\r\n";
  QFile f(Cd + "/Big.alb");
  f.open(QIODevice::WriteOnly);
  f.write(album);
  f.close();
  QByteArray oskel = "[Albums]\r\nNumber=500\r\n";
  for (int i = 1; i <= 500; ++i) oskel += "Duzev" + QByteArray::number(i) + "=Big.alb\r\n";
  QFile o(Cd + "/Oskel.ini");
  o.open(QIODevice::WriteOnly);
  o.write(oskel);
  o.close();
  TThumbFile store(Cd + "/Thumbs/Album20.tfl", false);
  THashIniFile index(Cd + "/Thumbs/Thumbs20.dat", true);
  TBitmap photo = bench::MakePhoto(1, 1600, 1200);
  TBitmap thumb(photo.Image().scaled(147, 110, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  index.WriteInteger("Images\\", "1 holiday picture.jpg", store.AddThumbWithInfo(&thumb, 1600, 1200, 10));
  store.Flush();
  index.UpdateFile();
  return Cd;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (argc > 2 && QByteArray(argv[1]) == "--menu") return Menu(argc, argv, QString::fromLocal8Bit(argv[2]));
  if (argc > 1 && QByteArray(argv[1]) == "--bare") return Menu(argc, argv, QString());
  QCoreApplication app(argc, argv);
  const QString cd = MakeCd(bench::CdBenchRoot() + "/oskel-cd");
  const QString hostile = MakeHostileCd(bench::CdBenchRoot() + "/oskel-500-entries");
  std::vector<double> times, bare, many, ratios, manyRatios, cpuRatios, manyCpuRatios;
  // Each round starts the three in another of their six orders, so that none always starts
  // right after another; a round's ratios compare starts a second apart, under the same load,
  // and the median of many rounds' ratios stands however the load swings between rounds.
  const int rounds = bench::BenchRounds(18);
  const double loadBefore = bench::LoadAverage();
  std::array<int, 3> order{0, 1, 2};
  for (int run = 0; run < rounds; ++run) {
    bench::ChildStart menu, window, hostileMenu;
    for (int which : order) {
      if (which == 0) {
        bench::DropFromPageCache(cd);
        menu = bench::ChildStarts({"--menu", cd});
      } else if (which == 1) {
        window = bench::ChildStarts({"--bare"});
      } else {
        bench::DropFromPageCache(hostile);
        hostileMenu = bench::ChildStarts({"--menu", hostile});
      }
    }
    times.push_back(menu.Ms);
    bare.push_back(window.Ms);
    many.push_back(hostileMenu.Ms);
    cpuRatios.push_back(menu.CpuMs / window.CpuMs);
    manyCpuRatios.push_back(hostileMenu.CpuMs / window.CpuMs);
    // After the last order it comes back to the first.
    std::next_permutation(order.begin(), order.end());
    ratios.push_back(times.back() / bare.back());
    manyRatios.push_back(many.back() / bare.back());
  }
  std::printf("load %.1f before, %.1f after, %u cores\n", loadBefore, bench::LoadAverage(),
              std::thread::hardware_concurrency());
  std::printf("start menu of 20 albums, cold CD: median %.0f ms from start to the menu drawn, fastest %.0f, "
              "slowest %.0f (goal 300) [%s]\n",
              bench::Median(times), *std::min_element(times.begin(), times.end()),
              *std::max_element(times.begin(), times.end()), qgetenv("QT_QPA_PLATFORM").constData());
  std::printf("a bare window of the same program in the same run: median %.0f ms; the menu costs %.0f ms more\n",
              bench::Median(bare), bench::Median(times) - bench::Median(bare));
  std::printf("500 entries naming one album of 30 MB, cold: median %.0f ms, slowest %.0f (goal 300)\n",
              bench::Median(many), *std::max_element(many.begin(), many.end()));
  std::printf("against the bare window, median of the rounds' ratios (goal 1.2):\n  20 albums %s\n  500 entries %s\n",
              bench::RatioSummary(ratios).c_str(), bench::RatioSummary(manyRatios).c_str());
  std::printf("the CPU each had used by then, median of the rounds' ratios:\n  20 albums %s\n  500 entries %s\n",
              bench::RatioSummary(cpuRatios).c_str(), bench::RatioSummary(manyCpuRatios).c_str());
  return 0;
}
