#pragma once
// Byte order for fixtures that write file formats by hand (WAV, TIFF, JPEG segments).
#include <QByteArray>
#include <cstdint>

namespace velmora::test {

inline void PutLE(QByteArray& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.append(char((value >> (8 * i)) & 0xFF));
}

inline void PutBE(QByteArray& out, uint32_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) out.append(char((value >> (8 * i)) & 0xFF));
}

}  // namespace velmora::test
