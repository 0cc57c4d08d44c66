// Feeds arbitrary bytes to the camera-orientation reader as the head of a JPEG or TIFF
// file: it must give 0..8, never read past the bytes, crash or hang.
#include <QByteArrayView>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "foundations/ExifOrientation.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const int orientation = ExifOrientationOfBytes(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (orientation < 0 || orientation > 8) std::abort();
  return 0;
}
