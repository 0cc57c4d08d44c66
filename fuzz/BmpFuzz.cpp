// Feeds arbitrary bytes to the subsampling BMP reader with a few wanted heights, from a
// seekable buffer and from a device that can only be read forwards (a pipe or socket,
// which the reader copies into memory first): it must load a 24-bit bitmap or fail with
// the invalid-bitmap error, never crash, hang or allocate beyond what the bytes can
// describe.
#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundations/GraphicsRoutines.h"
#include "testsupport/PipeDevice.h"

using namespace velmora;

namespace {

void Load(QIODevice* device, int wanted, size_t size) {
  TBitmap bitmap;
  qint64 sizeBytes = 0;
  int height = 0, width = 0;
  try {
    if (!LoadBitmapSubsampled(&bitmap, device, wanted, sizeBytes, height, width)) std::abort();
  } catch (const EInvalidGraphic&) {
    return;
  }
  if (bitmap.PixelFormat() != pf24bit || sizeBytes != qint64(size) || width <= 0 || height <= 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  for (int wanted : {1, 60, 200, 100000}) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    Load(&buffer, wanted, size);
  }
  for (int wanted : {1, 200}) {
    test::PipeDevice pipe(bytes);
    Load(&pipe, wanted, size);
  }
  return 0;
}
