#include "Bitmap.h"

#include <cstring>

namespace velmora {

const QList<QRgb>& GreyPalette() {
  static const QList<QRgb> palette = [] {
    QList<QRgb> p(256);
    for (int i = 0; i < 256; ++i) p[i] = qRgb(i, i, i);
    return p;
  }();
  return palette;
}

QImage::Format TBitmap::QtFormat(TPixelFormat format) {
  switch (format) {
    case pf8bit: return QImage::Format_Indexed8;
    case pf32bit: return QImage::Format_RGB32;
    default: return QImage::Format_BGR888;
  }
}

namespace {
QImage NewImage(int width, int height, QImage::Format format) {
  QImage image(width, height, format);
  if (format == QImage::Format_Indexed8) image.setColorTable(GreyPalette());
  if (!image.isNull()) std::memset(image.bits(), 0xFF, size_t(image.sizeInBytes()));
  return image;
}

QImage ToGrey8(const QImage& source) {
  QImage grey = source.convertToFormat(QImage::Format_Grayscale8);
  QImage out = NewImage(grey.width(), grey.height(), QImage::Format_Indexed8);
  for (int y = 0; y < grey.height(); ++y)
    std::memcpy(out.scanLine(y), grey.constScanLine(y), size_t(grey.width()));
  return out;
}
}  // namespace

TBitmap::TBitmap(int width, int height, TPixelFormat format) {
  if (width > 0 && height > 0) image_ = NewImage(width, height, QtFormat(format));
  else image_ = QImage(0, 0, QtFormat(format));
}

TBitmap::TBitmap(const QImage& image) {
  switch (image.format()) {
    case QImage::Format_BGR888:
    case QImage::Format_RGB32:
    case QImage::Format_Indexed8:
      image_ = image;
      break;
    case QImage::Format_Grayscale8:
      image_ = ToGrey8(image);
      break;
    default:
      image_ = image.convertToFormat(QImage::Format_BGR888);
  }
}

TBitmap& TBitmap::operator=(const TBitmap& other) {
  if (this != &other) image_ = other.image_;
  return *this;
}

TPixelFormat TBitmap::PixelFormat() const {
  switch (image_.format()) {
    case QImage::Format_BGR888: return pf24bit;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32: return pf32bit;
    case QImage::Format_Indexed8: return pf8bit;
    case QImage::Format_Invalid: return pf24bit;
    default: return pfCustom;
  }
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
  QImage::Format target = QtFormat(format);
  if (image_.format() == target) return;
  if (Empty()) {
    image_ = NewImage(Width(), Height(), target);
    if (image_.isNull()) image_ = QImage(0, 0, target);
    return;
  }
  if (target == QImage::Format_Indexed8) image_ = ToGrey8(image_);
  else image_ = image_.convertToFormat(target);
}

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height() && !image_.isNull()) return;
  QImage::Format format = image_.isNull() ? QImage::Format_BGR888 : image_.format();
  if (width == 0 || height == 0) {
    image_ = QImage(0, 0, format);
    return;
  }
  QImage next = NewImage(width, height, format);
  if (format == QImage::Format_Indexed8 && !image_.isNull() && image_.colorCount() > 0)
    next.setColorTable(image_.colorTable());
  if (!Empty()) {
    int rows = std::min(height, Height());
    int bytes = std::min(next.bytesPerLine(), image_.bytesPerLine());
    int used = int(std::min<qsizetype>(bytes, qsizetype(std::min(width, Width())) * image_.depth() / 8));
    for (int y = 0; y < rows; ++y) std::memcpy(next.scanLine(y), image_.constScanLine(y), size_t(used));
  }
  image_ = std::move(next);
}

uchar* TBitmap::ScanLine(int y) { return image_.scanLine(y); }
const uchar* TBitmap::ScanLine(int y) const { return image_.constScanLine(y); }

void TBitmap::Fill(int bgrColor) {
  if (Empty()) return;
  uchar b = uchar((bgrColor >> 16) & 0xFF), g = uchar((bgrColor >> 8) & 0xFF), r = uchar(bgrColor & 0xFF);
  switch (PixelFormat()) {
    case pf24bit:
      for (int y = 0; y < Height(); ++y) {
        uchar* p = ScanLine(y);
        for (int x = 0; x < Width(); ++x, p += 3) { p[0] = b; p[1] = g; p[2] = r; }
      }
      break;
    case pf32bit:
      image_.fill(qRgb(r, g, b));
      break;
    default:
      image_.fill(uint((r * 299 + g * 587 + b * 114) / 1000));
  }
}

}  // namespace velmora
