#pragma once
// Photo-like pictures for the benchmarks: smooth light, edges and grain (about 3 bits a
// pixel as a JPEG at quality 90), different for every seed, so resampling and compression
// see neither a flat picture nor noise. The default size is a 24 MP camera's at 4:3.
#include <algorithm>
#include <cstdint>
#include <random>

#include <QByteArray>

#include "platform/Bitmap.h"

namespace velmora::bench {

inline TBitmap MakePhoto(int seed, int width = 5664, int height = 4248) {
  TBitmap b(width, height, pf24bit);
  std::mt19937 rng{uint32_t(seed)};
  std::uniform_int_distribution<int> grain(-14, 14);
  for (int y = 0; y < height; ++y) {
    uchar* p = b.ScanLine(y);
    for (int x = 0; x < width; ++x, p += 3) {
      const int band = ((x / (97 + seed)) ^ (y / (83 + seed))) & 1 ? 40 : 0;
      const int g = grain(rng);
      p[0] = uchar(std::clamp(x * 200 / width + band + g, 0, 255));
      p[1] = uchar(std::clamp(y * 180 / height + 30 + g, 0, 255));
      p[2] = uchar(std::clamp(((x + y + seed * 300) % 512) / 2 + g, 0, 255));
    }
  }
  return b;
}

// The JPEG Jpeg with a comment segment after its start marker: a file of its own bytes
// (its own pages in the page cache) that decodes to the same picture.
inline QByteArray DistinctJpeg(const QByteArray& Jpeg, const QByteArray& Comment) {
  QByteArray segment("\xFF\xFE", 2);
  segment += char((Comment.size() + 2) >> 8);
  segment += char((Comment.size() + 2) & 0xFF);
  segment += Comment;
  return Jpeg.left(2) + segment + Jpeg.mid(2);
}

}  // namespace velmora::bench
