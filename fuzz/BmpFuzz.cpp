// Feeds arbitrary bytes to the subsampling BMP reader with a few wanted heights: it must
// load a 24-bit bitmap or fail with the invalid-bitmap error, never crash, hang or
// allocate beyond what the bytes can describe.
#include <QBuffer>
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundations/GraphicsRoutines.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  for (int wanted : {1, 60, 200, 100000}) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TBitmap bitmap;
    qint64 sizeBytes = 0;
    int height = 0, width = 0;
    try {
      if (!LoadBitmapSubsampled(&bitmap, &buffer, wanted, sizeBytes, height, width)) std::abort();
    } catch (const EInvalidGraphic&) {
      continue;
    }
    if (bitmap.PixelFormat() != pf24bit || sizeBytes != qint64(size) || width <= 0 || height <= 0) std::abort();
  }
  return 0;
}
