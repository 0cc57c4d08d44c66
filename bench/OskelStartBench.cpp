// The start menu of a CD of 20 albums, each with its first picture's thumbnail in the CD's
// store: the time from starting the program to its menu drawn on the screen, the CD's
// files dropped from the page cache before each start. Goal: under 300 ms. The same for a
// hostile CD of 500 entries that all name one album of 30 MB (160,000 pictures). Each is
// also given as the ratio to a bare window of the same program started in the same run,
// interleaved (the median of the runs' ratios); goal: within 1.2 times it.
// The program starts itself again as the menu ("--menu <folder>"), linked like the start
// menu: the platform's core and the foundations, no media stack.
#include <QApplication>
#include <QTimer>
#include <memory>
#include <cstdio>

#include "apps/oskel/OskelForm.h"
#include "bench/CdBench.h"
#include "foundations/FastInifile.h"
#include "foundations/ThumbFile.h"
#include "platform/Bitmap.h"

using namespace velmora;

namespace {

// Prints a line once the window has been painted, then ends the program.
class ShownReporter : public QObject {
 public:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    if (Event->type() == QEvent::Paint && !reported_) {
      reported_ = true;
      QTimer::singleShot(0, [] {
        std::printf("shown\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
      });
    }
    return QObject::eventFilter(Watched, Event);
  }

 private:
  bool reported_ = false;
};

// Folder empty: a bare window of the same size, the floor any Qt program pays to start
// and draw on this machine now.
int Menu(int argc, char** argv, const QString& Folder) {
  QApplication app(argc, argv);
  std::unique_ptr<QWidget> bare;
  if (Folder.isEmpty()) {
    bare = std::make_unique<QWidget>();
    bare->resize(640, 480);
  }
  std::unique_ptr<QWidget> menu = bare ? nullptr : std::make_unique<TOskelForm>(Folder, [](const QStringList&) { return true; });
  QWidget& form = bare ? *bare : *menu;
  ShownReporter reporter;
  form.installEventFilter(&reporter);
  form.show();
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
  std::vector<double> times, bare, many, ratios, manyRatios;
  for (int run = 0; run < 9; ++run) {
    bench::DropFromPageCache(cd);
    times.push_back(bench::ChildShows({"--menu", cd}));
    bare.push_back(bench::ChildShows({"--bare"}));
    bench::DropFromPageCache(hostile);
    many.push_back(bench::ChildShows({"--menu", hostile}));
    ratios.push_back(times.back() / bare.back());
    manyRatios.push_back(many.back() / bare.back());
  }
  std::printf("start menu of 20 albums, cold CD: median %.0f ms from start to the menu drawn, fastest %.0f, "
              "slowest %.0f (goal 300) [%s]\n",
              bench::Median(times), *std::min_element(times.begin(), times.end()),
              *std::max_element(times.begin(), times.end()), qgetenv("QT_QPA_PLATFORM").constData());
  std::printf("a bare window of the same program in the same run: median %.0f ms; the menu costs %.0f ms more\n",
              bench::Median(bare), bench::Median(times) - bench::Median(bare));
  std::printf("500 entries naming one album of 30 MB, cold: median %.0f ms, slowest %.0f (goal 300)\n",
              bench::Median(many), *std::max_element(many.begin(), many.end()));
  std::printf("against the bare window, median of the runs' ratios: 20 albums %.2f x, 500 entries %.2f x (goal 1.2)\n",
              bench::Median(ratios), bench::Median(manyRatios));
  return 0;
}
