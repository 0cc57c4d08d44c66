// Feeds arbitrary bytes to the picture readers, as a file of each extension in turn the
// first byte chooses: every reader must refuse with an error or give a bitmap, never crash
// or allocate without bound. A JPEG that decodes is decoded again at the reductions the
// thumbnails use (1/2, 1/4, 1/8), from the file and from memory, keeping and changing the
// bitmap's format.
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundations/Jpeg_IO.h"
#include "foundations/PictureFormats.h"
#include "platform/Bitmap.h"
#include "platform/Exception.h"

using namespace velmora;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// The reduced decodes of a JPEG of width x height; each must stay within the full size.
void DecodeReduced(const QString& path, const QByteArray& bytes, int width, int height) {
  for (int divisor : {2, 4, 8}) {
    const int wanted = height / divisor > 0 ? height / divisor : 1;
    TBitmap bitmap;
    int w = 0, h = 0;
    qint64 size = 0;
    try {
      ReadPicture(path, bitmap, w, h, size, wanted);
      Check(w == width && h == height && bitmap.Width() <= width && bitmap.Height() <= height);
    } catch (const Exception&) {
    }
    for (bool allowFormatChange : {false, true}) {
      TBitmap streamed(1, 1, pf24bit);
      try {
        if (LoadJpegStream(&streamed, &bytes, allowFormatChange, wanted, w, h, size)) {
          Check(w == width && h == height && size == bytes.size());
          Check(streamed.Width() <= width && streamed.Height() <= height);
        }
      } catch (const Exception&) {
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QTemporaryDir dir;
  static const QStringList extensions = PictureExtensions();
  if (size < 1 || extensions.isEmpty()) return 0;
  const QString extension = extensions[data[0] % extensions.size()];
  const QString path = dir.path() + "/fuzz." + extension;
  const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
    f.write(bytes);
  }
  TBitmap bitmap;
  int width = 0, height = 0;
  qint64 fileSize = 0;
  try {
    ReadPicture(path, bitmap, width, height, fileSize);
  } catch (const Exception&) {
    return 0;
  }
  const QString lower = extension.toLower();
  if ((lower == "jpg" || lower == "jpeg" || lower == "jpe" || lower == "jfif") && height > 1)
    DecodeReduced(path, bytes, width, height);
  return 0;
}
