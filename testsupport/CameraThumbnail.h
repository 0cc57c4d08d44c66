#pragma once
// A camera's thumbnail put into a JPEG as cameras put it: an "Exif" segment right after
// the start marker whose second image directory holds the thumbnail's JPEG, and whose
// camera directory holds the picture size the camera recorded.
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSize>
#include <cstdint>

#include "testsupport/Bytes.h"

namespace velmora::test {

// A JPEG of one colour.
inline QByteArray FlatJpeg(QSize Size, QRgb Colour) {
  QImage image(Size, QImage::Format_RGB32);
  image.fill(Colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 90);
  return bytes;
}

inline QByteArray WithCameraThumbnail(const QByteArray& Jpeg, const QByteArray& Thumb, QSize Recorded) {
  QByteArray tiff;
  auto u16 = [&](uint16_t v) { PutLE(tiff, v, 2); };
  auto u32 = [&](uint32_t v) { PutLE(tiff, v, 4); };
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
    u16(tag);
    u16(type);
    u32(1);
    if (type == 3) {
      u16(uint16_t(value));
      u16(0);
    } else {
      u32(value);
    }
  };
  // Little-endian header; the first directory at 8, the camera directory at 26, the
  // second image directory at 56, the thumbnail at 98.
  tiff += "II";
  u16(42);
  u32(8);
  u16(1);
  entry(0x8769, 4, 26);
  u32(56);
  u16(2);
  entry(0xA002, 4, uint32_t(Recorded.width()));
  entry(0xA003, 4, uint32_t(Recorded.height()));
  u32(0);
  u16(3);
  entry(0x0103, 3, 6);
  entry(0x0201, 4, 98);
  entry(0x0202, 4, uint32_t(Thumb.size()));
  u32(0);
  tiff += Thumb;
  const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment("\xFF\xE1", 2);
  const int length = int(payload.size()) + 2;
  PutBE(segment, uint32_t(length), 2);
  return Jpeg.left(2) + segment + payload + Jpeg.mid(2);
}

}  // namespace velmora::test
