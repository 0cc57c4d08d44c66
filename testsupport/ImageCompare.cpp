#include "ImageCompare.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace velmora::test {

namespace {

QString Colour(QRgb c) {
  return QString::asprintf("rgba(%d,%d,%d,%d)", qRed(c), qGreen(c), qBlue(c), qAlpha(c));
}

int ChannelDistance(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

// Walks both pictures in ARGB and fails at the first pixel further apart than tolerance.
::testing::AssertionResult Compare(const QImage& a, const QImage& b, int tolerance) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << "sizes differ: " << a.width() << "x" << a.height() << " and "
                                         << b.width() << "x" << b.height();
  const QImage x = a.convertToFormat(QImage::Format_ARGB32);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col)
      if (ChannelDistance(p[col], q[col]) > tolerance)
        return ::testing::AssertionFailure() << "first difference at (" << col << ", " << row << "): "
                                             << Colour(p[col]).toStdString() << " and " << Colour(q[col]).toStdString()
                                             << (tolerance ? " (tolerance " + std::to_string(tolerance) + ")" : "");
  }
  return ::testing::AssertionSuccess();
}

}  // namespace

::testing::AssertionResult SamePicture(const QImage& a, const QImage& b) { return Compare(a, b, 0); }

::testing::AssertionResult SameBitmap(const TBitmap& a, const TBitmap& b) {
  if (a.PixelFormat() != b.PixelFormat())
    return ::testing::AssertionFailure() << "pixel formats differ: " << int(a.PixelFormat()) << " and "
                                         << int(b.PixelFormat());
  return Compare(a.Image(), b.Image(), 0);
}

QRgb RgbAt(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

QRgb RgbOf(TColor c) { return ToQColor(ColorToRGB(c)).rgb() & 0xFFFFFF; }

::testing::AssertionResult PicturesWithin(const QImage& a, const QImage& b, int Tolerance) {
  return Compare(a, b, Tolerance);
}

}  // namespace velmora::test
