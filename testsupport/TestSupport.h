#pragma once
// Helpers shared by the test programs: sandbox folders and small fixtures made on the spot.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace velmora::test {

// A fresh folder removed at the end of the test; Path() ends without a separator.
class TempFolder {
 public:
  TempFolder();
  QString Path() const { return dir_.path(); }
  QString File(const QString& name) const { return dir_.path() + "/" + name; }

 private:
  QTemporaryDir dir_;
};

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

// A picture with smooth gradients and a few hard edges, different for every seed, so
// resampling and compression see something photo-like.
QImage MakePicture(int width, int height, int seed = 0);
// Writes MakePicture to path in the format its extension names (jpg, png, bmp, ...).
void WritePicture(const QString& path, int width, int height, int seed = 0, int quality = 90);

}  // namespace velmora::test
