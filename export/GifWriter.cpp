#include "export/GifWriter.h"

#include <gif_lib.h>

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <cstring>
#include <vector>

#include "platform/Exception.h"

namespace velmora {

namespace {

int WriteToArray(GifFileType* Gif, const GifByteType* Bytes, int Length) {
  static_cast<QByteArray*>(Gif->UserData)->append(reinterpret_cast<const char*>(Bytes), Length);
  return Length;
}

// Indexed pixels and the palette: exact when the picture has no more than 256 colours (the
// arrows, most titles), else the nearest of a colour cube without dithering, so that a
// plain background stays one index and so one transparent colour. The palette lists the
// colours in the order the rows first show them, so the same picture always gives the
// same file (a hash's order changes from run to run).
QImage ToIndexed(const QImage& Image) {
  const QImage rgb = Image.convertToFormat(QImage::Format_RGB32);
  QHash<QRgb, int> colours;
  QVector<QRgb> table;
  for (int y = 0; y < rgb.height() && table.size() <= 256; ++y) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width() && table.size() <= 256; ++x) {
      const QRgb c = row[x] | 0xFF000000u;
      if (colours.contains(c)) continue;
      colours.insert(c, int(table.size()));
      table << c;
    }
  }
  if (table.size() <= 256) {
    QImage out(rgb.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    for (int y = 0; y < rgb.height(); ++y) {
      const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
      uchar* line = out.scanLine(y);
      for (int x = 0; x < rgb.width(); ++x) line[x] = uchar(colours.value(row[x] | 0xFF000000u));
    }
    return out;
  }
  return rgb.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::ColorOnly);
}

}  // namespace

QByteArray EncodeTransparentGif(const QImage& Image) {
  if (Image.isNull() || Image.width() <= 0 || Image.height() <= 0 || Image.width() > 65535 || Image.height() > 65535)
    return {};
  const QImage indexed = ToIndexed(Image);
  const QVector<QRgb> table = indexed.colorTable();
  int bits = 1;
  while ((1 << bits) < table.size()) ++bits;
  ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
  if (!map) return {};
  for (int i = 0; i < (1 << bits); ++i) {
    const QRgb c = i < table.size() ? table[i] : 0;
    map->Colors[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
  }
  QByteArray out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, WriteToArray, &error);
  if (!gif) {
    GifFreeMapObject(map);
    return {};
  }
  EGifSetGifVersion(gif, true);
  bool ok = EGifPutScreenDesc(gif, indexed.width(), indexed.height(), bits, 0, map) == GIF_OK;
  GraphicsControlBlock gcb{};
  gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
  gcb.DelayTime = 0;
  gcb.TransparentColor = indexed.pixelIndex(0, indexed.height() - 1);
  GifByteType ext[4];
  const size_t extLength = EGifGCBToExtension(&gcb, ext);
  ok = ok && EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extLength), ext) == GIF_OK;
  ok = ok && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(size_t(indexed.width()));
  for (int y = 0; ok && y < indexed.height(); ++y) {
    std::memcpy(line.data(), indexed.constScanLine(y), line.size());
    ok = EGifPutLine(gif, line.data(), int(line.size())) == GIF_OK;
  }
  ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
  GifFreeMapObject(map);
  return ok ? out : QByteArray();
}

void SaveTransparentGif(const QImage& Image, const QString& FileName) {
  const QByteArray bytes = EncodeTransparentGif(Image);
  QSaveFile file(FileName);
  if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
    throw EFileError("Error writing GIF to file " + FileName);
}

QImage ArrowImage(int Direction) {
  QImage image(20, 20, QImage::Format_RGB32);
  image.fill(QColor(255, 0, 255));
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing, false);
  // A solid triangle with a light edge on a dark body, readable on light and dark pages.
  QPolygon shape;
  switch (Direction) {
    case 0: shape << QPoint(3, 10) << QPoint(15, 2) << QPoint(15, 17); break;
    case 1: shape << QPoint(16, 10) << QPoint(4, 2) << QPoint(4, 17); break;
    default: shape << QPoint(10, 3) << QPoint(2, 15) << QPoint(17, 15); break;
  }
  p.setPen(QPen(QColor(235, 235, 235), 1));
  p.setBrush(QColor(60, 60, 60));
  p.drawPolygon(shape);
  return image;
}

}  // namespace velmora
