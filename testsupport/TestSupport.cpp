#include "TestSupport.h"

#include <QColor>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTextDocument>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <stdexcept>

#include "platform/Thread.h"

namespace velmora::test {

TempFolder::TempFolder() : dir_(QDir::tempPath() + "/velmora-test-XXXXXX") {
  if (!dir_.isValid()) throw std::runtime_error("cannot create a temporary folder");
}

bool PumpUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > ms) return false;
    TThread::CheckSynchronize();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

QString ShownToolTip(const QString& Tip) {
  if (!Qt::mightBeRichText(Tip)) return Tip;
  QTextDocument document;
  document.setHtml(Tip);
  return document.toPlainText();
}

QByteArray KeepFuzzSeed(const char* Target, const QByteArray& Bytes) {
  const QString dir = qEnvironmentVariable("VELMORA_SEED_DIR");
  if (dir.isEmpty()) return Bytes;
  const QString folder = dir + "/" + QString::fromUtf8(Target);
  QDir().mkpath(folder);
  WriteAll(folder + "/" + QString::number(qHash(Bytes, 0), 16), Bytes);
  return Bytes;
}

QImage MakePicture(int width, int height, int seed) {
  QImage image(width, height, QImage::Format_RGB32);
  const double fx = 2.0 + (seed % 5), fy = 1.0 + (seed % 3);
  for (int y = 0; y < height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      double u = double(x) / std::max(1, width - 1), v = double(y) / std::max(1, height - 1);
      int r = int(127.5 + 127.5 * std::sin(6.2832 * (u * fx + seed * 0.37)));
      int g = int(255 * v);
      int b = int(127.5 + 127.5 * std::cos(6.2832 * (v * fy + u * 0.5 + seed * 0.11)));
      line[x] = qRgb(r, g, b);
    }
  }
  QPainter p(&image);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor::fromHsv((seed * 47) % 360, 200, 230));
  p.drawEllipse(QRect(width / 4, height / 4, width / 3 + 1, height / 3 + 1));
  p.setBrush(Qt::black);
  p.drawRect(QRect(width * 2 / 3, height / 8, std::max(1, width / 10), height * 3 / 4));
  return image;
}

TBitmap PictureBitmap(int width, int height, int seed) { return TBitmap(MakePicture(width, height, seed)); }

TBitmap PlainBitmap(int width, int height, QRgb colour, QImage::Format format) {
  QImage image(width, height, format);
  image.fill(QColor(colour));
  return TBitmap(image);
}

void WritePicture(const QString& path, int width, int height, int seed, int quality) {
  if (!MakePicture(width, height, seed).save(path, nullptr, quality))
    throw std::runtime_error("cannot write picture " + path.toStdString());
}

bool SetModified(const QString& Path, qint64 Ns) {
  struct timespec times[2];
  times[0].tv_sec = times[1].tv_sec = time_t(Ns / 1000000000);
  times[0].tv_nsec = times[1].tv_nsec = long(Ns % 1000000000);
  return ::utimensat(AT_FDCWD, QFile::encodeName(Path).constData(), times, 0) == 0;
}

QString MakeAlbum(const QString& Folder, const AlbumSpec& Recipe) {
  QDir().mkpath(Folder + "/Pictures");
  QByteArray text = "[Pictures]\r\nNumber=" + QByteArray::number(Recipe.Count) + "\r\n";
  for (int n = 1; n <= Recipe.Count; ++n) {
    QString name = QString("pic%1.jpg").arg(n);
    WritePicture(Folder + "/Pictures/" + name, Recipe.Width, Recipe.Height, n);
    text += "File" + QByteArray::number(n) + "=*rel*Pictures\\" + name.toUtf8() + "\r\n";
    text += "Desc" + QByteArray::number(n) + "=Picture " + QByteArray::number(n) + "\r\n";
  }
  int perPage = std::max(1, Recipe.PerPage);
  int pages = (Recipe.Count + perPage - 1) / perPage;
  text += "\r\n[Pages]\r\nPageCount=" + QByteArray::number(pages) + "\r\n";
  for (int p = 0; p < pages; ++p) {
    int count = std::min(perPage, Recipe.Count - p * perPage);
    text += "PicCount" + QByteArray::number(p) + "=" + QByteArray::number(count) + "\r\n";
    text += "Title" + QByteArray::number(p) + "=Page " + QByteArray::number(p + 1) + "\r\n";
  }
  text += "\r\n";
  QString path = Folder + "/" + Recipe.Name;
  WriteAll(path, text);
  return path;
}

}  // namespace velmora::test
