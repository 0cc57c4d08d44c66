#pragma once
// Helpers shared by the test programs: sandbox folders and small fixtures made on the spot.
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <functional>

#include "platform/Bitmap.h"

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

// Runs the event loop (posted messages, and the calls worker threads synchronise into
// the main thread) until done() holds; false after ms milliseconds without it.
bool PumpUntil(const std::function<bool()>& done, int ms = 20000);

// The words a tooltip of Tip shows: Qt reads Tip as markup when it looks like markup.
QString ShownToolTip(const QString& Tip);

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& bytes);

// With VELMORA_SEED_DIR set (scripts/fuzz sets it), keeps Bytes as a seed of the fuzz
// target Target, named after its content so a fixture written twice is one seed. Returns
// Bytes, so a fixture can be kept where it is made.
QByteArray KeepFuzzSeed(const char* Target, const QByteArray& Bytes);

// A picture with smooth gradients and a few hard edges, different for every seed, so
// resampling and compression see something photo-like.
QImage MakePicture(int width, int height, int seed = 0);
// MakePicture as a bitmap.
TBitmap PictureBitmap(int width, int height, int seed = 0);
// A bitmap of one opaque colour, held in Format (RGB32 makes a 32-bit bitmap, BGR888 a
// 24-bit one).
TBitmap PlainBitmap(int width, int height, QRgb colour, QImage::Format format = QImage::Format_RGB32);
// Writes MakePicture to path in the format its extension names (jpg, png, bmp, ...).
void WritePicture(const QString& path, int width, int height, int seed = 0, int quality = 90);
// Dates a file Ns nanoseconds after the epoch (access and modification); false when it
// cannot be dated.
bool SetModified(const QString& Path, qint64 Ns);

// A small album on disk: Count pictures "pic<n>.jpg" of Width x Height in Folder/Pictures,
// and Folder/<Name> referring to them with relative paths, one page per PerPage pictures,
// a description per picture and a title per page. Returns the album file's path.
struct AlbumSpec {
  QString Name = "album.alb";
  int Count = 3;
  int Width = 320;
  int Height = 240;
  int PerPage = 1;
};
QString MakeAlbum(const QString& Folder, const AlbumSpec& Recipe = {});

}  // namespace velmora::test
