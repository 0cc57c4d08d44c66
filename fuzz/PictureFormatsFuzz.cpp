// Feeds arbitrary bytes to the picture readers, as a file of each extension in turn the
// first byte chooses: every reader must refuse with an error or give a bitmap, never crash
// or allocate without bound.
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>

#include "foundations/PictureFormats.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const QStringList extensions = velmora::PictureExtensions();
  if (size < 1 || extensions.isEmpty()) return 0;
  const QString path = dir.path() + "/fuzz." + extensions[data[0] % extensions.size()];
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1));
  }
  velmora::TBitmap bitmap;
  int width = 0, height = 0;
  qint64 bytes = 0;
  try {
    velmora::ReadPicture(path, bitmap, width, height, bytes);
  } catch (const velmora::Exception&) {
  }
  return 0;
}
