#include "foundations/GraphicsRoutines.h"

#include <QBuffer>
#include <QFontMetrics>
#include <QIODevice>
#include <QIcon>
#include <QImageReader>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "foundations/PictureFormats.h"
#include "foundations/ScreenRectsOverlay.h"
#include "platform/Rounding.h"

namespace velmora {

// ---- resizing and sharpening ----------------------------------------------------------------

void ResizeBitmap(int Width, int Height, TBitmap* Source, TBitmap* Target) {
  Assert(Source != nullptr && Target != nullptr, "Source and Destination Bitmaps must have been created");
  // The box shrink would leave a margin, or crop, in a direction that is not smaller.
  if (Width < Source->Width() && Height < Source->Height())
    BoxDownsample(Source, Target, Width, Height);
  else
    ResampleBitmap(Width, Height, rfTriangle, 0, Source, Target);
}

void SharpenBitmap(TBitmap* Source, TBitmap* Target, float Alpha) {
  detail::FivePointSharpen(Source, Target, Alpha, true);
}

// ---- orientation primitives ---------------------------------------------------------------

namespace {

// Copies every source pixel (x, y) to target pixel place(x, y) in a fresh 24-bit target of
// targetWidth x targetHeight.
template <typename Place>
void MovePixels(TBitmap* Source, TBitmap* Target, bool swapSides, Place place) {
  Assert(Source != nullptr && Target != nullptr, "Source and Destination Bitmaps must have been created");
  Source->SetPixelFormat(pf24bit);
  const TBitmap src(*Source);
  const int W = src.Width(), H = src.Height();
  TBitmap out = swapSides ? TBitmap(H, W) : TBitmap(W, H);
  if (!src.Empty()) {
    uchar* bits = out.Image().bits();
    const int bpl = out.BytesPerLine();
    for (int y = 0; y < H; ++y) {
      const uchar* p = src.ScanLine(y);
      for (int x = 0; x < W; ++x, p += 3) {
        const QPoint t = place(x, y, W, H);
        std::memcpy(bits + size_t(t.y()) * bpl + size_t(t.x()) * 3, p, 3);
      }
    }
  }
  *Target = out;
  Target->Changed();
}

}  // namespace

void RotateBitmapLeft(TBitmap* Source, TBitmap* Target) {
  MovePixels(Source, Target, true, [](int x, int y, int W, int) { return QPoint(y, W - 1 - x); });
}

void RotateBitmapRight(TBitmap* Source, TBitmap* Target) {
  MovePixels(Source, Target, true, [](int x, int y, int, int H) { return QPoint(H - 1 - y, x); });
}

void MirrorBitmap(TBitmap* Source, TBitmap* Target) {
  MovePixels(Source, Target, false, [](int x, int y, int W, int) { return QPoint(W - 1 - x, y); });
}

void FlipBitmap(TBitmap* Source, TBitmap* Target) {
  MovePixels(Source, Target, false, [](int x, int y, int, int H) { return QPoint(x, H - 1 - y); });
}

// ---- colours --------------------------------------------------------------------------------

TColor AverageColor(TBitmap* Bitmap) {
  if (Bitmap == nullptr || Bitmap->Empty()) return clBlack;
  Bitmap->SetPixelFormat(pf24bit);
  const TBitmap& b = *Bitmap;
  const double perPixel = 1.0 / b.Width();
  double mean[3] = {0, 0, 0};
  for (int y = 0; y < b.Height(); ++y) {
    const uchar* p = b.ScanLine(y);
    uint64_t sum[3] = {0, 0, 0};
    for (int x = 0; x < b.Width(); ++x, p += 3)
      for (int c = 0; c < 3; ++c) sum[c] += p[c];
    for (int c = 0; c < 3; ++c) mean[c] += double(sum[c]) * perPixel;
  }
  int channel[3];
  for (int c = 0; c < 3; ++c) channel[c] = std::min(255, Round(mean[c] * (1.0 / b.Height())));
  return RGBColor(channel[2], channel[1], channel[0]);
}

namespace {
template <typename Shade>
TColor MapChannels(TColor colour, Shade shade) {
  const TColor c = ColorToRGB(colour);
  return RGBColor(shade(GetRValue(c)), shade(GetGValue(c)), shade(GetBValue(c)));
}
}  // namespace

TColor ContrastColor(TColor Colour) {
  const TColor c = ColorToRGB(Colour);
  const bool light = GetRValue(c) + GetGValue(c) + GetBValue(c) > 382;
  return MapChannels(c, [light](int v) { return light ? v >> 1 : std::min(255, v * 2); });
}

TColor LighterColor(TColor Colour) {
  return MapChannels(Colour, [](int v) { return std::min(v / 6 * 7 + 8, 255); });
}

TColor DarkerColor(TColor Colour) {
  return MapChannels(Colour, [](int v) { return std::max(v / 7 * 6 - 8, 0); });
}

// ---- BMP reading ----------------------------------------------------------------------------

namespace {

constexpr uint16_t BmpSignature = 19778;  // "BM"
constexpr int FileHeaderSize = 14;
constexpr int InfoHeaderSize = 40;
constexpr int64_t MaxBmpSide = 1 << 18;

[[noreturn]] void InvalidBitmap() { throw EInvalidGraphic("Bitmap is invalid"); }

uint32_t Le32(const uchar* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uchar* p) { return uint16_t(p[0] | p[1] << 8); }

void ReadExactly(QIODevice* stream, uchar* buffer, qint64 count) {
  if (stream->read(reinterpret_cast<char*>(buffer), count) != count) InvalidBitmap();
}

void SeekTo(QIODevice* stream, qint64 position) {
  if (!stream->seek(position)) InvalidBitmap();
}

void LoadWhole(TBitmap* bitmap, QIODevice* stream, qint64 start, int& height, int& width) {
  SeekTo(stream, start);
  QImageReader reader(stream, "bmp");
  // A compressed file of a few bytes can announce any size: the size is checked before
  // the pixels are allocated.
  const QSize announced = reader.size();
  if (announced.isValid() && !WithinPictureLimits(announced.width(), announced.height())) InvalidBitmap();
  QImage image;
  if (!reader.read(&image) || image.isNull()) InvalidBitmap();
  *bitmap = TBitmap(image);
  bitmap->SetPixelFormat(pf24bit);
  width = image.width();
  height = image.height();
}

struct BmpInfo {
  int64_t width = 0, height = 0;
  int bitCount = 0;
  uint32_t compression = 0, coloursUsed = 0;
};

}  // namespace

int SubsampleStep(int Height, int WantedHeight) {
  if (Height <= 0) return 1;
  const double d = std::trunc(16.0 * WantedHeight / Height + 1.0);
  if (d <= 1) return 16;
  if (d <= 2) return 8;
  if (d <= 4) return 4;
  if (d <= 8) return 2;
  return 1;
}

bool LoadBitmapSubsampled(TBitmap* Bitmap, QIODevice* Stream, int WantedHeight, qint64& SizeBytes, int& Height,
                          int& Width) {
  if (Bitmap == nullptr || Stream == nullptr) return false;
  // The fast path seeks; a pipe or socket is read into memory first.
  QBuffer buffered;
  QIODevice* in = Stream;
  if (Stream->isSequential()) {
    // Never more than the largest picture we decode, so an endless device ends here, and
    // nothing at all from one that is not a BMP.
    if (Stream->peek(2) != "BM") InvalidBitmap();
    const qint64 limit = kMaxPictureBytes + (qint64(1) << 20);
    // One read may give only what the device holds at the moment: read on to its end, in
    // pieces, since a read reserves all it is allowed before it reads.
    QByteArray data;
    while (data.size() <= limit) {
      const QByteArray piece = Stream->read(std::min<qint64>(limit + 1 - data.size(), qint64(1) << 20));
      if (piece.isEmpty()) break;
      data += piece;
    }
    if (data.size() > limit) InvalidBitmap();
    buffered.setData(data);
    buffered.open(QIODevice::ReadOnly);
    in = &buffered;
  }
  const qint64 start = in->pos();
  SizeBytes = in->size() - start;

  uchar header[FileHeaderSize + InfoHeaderSize] = {};
  ReadExactly(in, header, FileHeaderSize + 4);
  if (Le16(header) != BmpSignature) InvalidBitmap();
  const uint32_t dataOffset = Le32(header + 10);
  const uint32_t headerSize = Le32(header + FileHeaderSize);
  BmpInfo info;
  if (headerSize >= InfoHeaderSize) {
    ReadExactly(in, header + FileHeaderSize + 4, InfoHeaderSize - 4);
    const uchar* h = header + FileHeaderSize;
    info.width = int32_t(Le32(h + 4));
    info.height = int32_t(Le32(h + 8));
    info.bitCount = Le16(h + 14);
    info.compression = Le32(h + 16);
    info.coloursUsed = Le32(h + 32);
  }
  // Core and other short headers, compressed and 1/4/16-bit files, and files stored top
  // row first go to Qt's reader whole.
  const bool fastFormat = headerSize >= InfoHeaderSize && info.compression == 0 &&
                          (info.bitCount == 8 || info.bitCount == 24 || info.bitCount == 32) && info.height > 0;
  const int step = fastFormat ? SubsampleStep(int(std::min<int64_t>(info.height, INT32_MAX)), WantedHeight) : 1;
  if (step == 1) {
    // A cut-off file shows the rows it holds, but one that holds not even the first row
    // of what it declares is no picture: a few bytes would otherwise make a bitmap of
    // the declared size and seek once per missing row.
    if (headerSize >= InfoHeaderSize && (info.compression == 0 || info.compression == 3) && info.width > 0 &&
        info.bitCount > 0) {
      const int64_t firstRowEnd = std::max<int64_t>(dataOffset, FileHeaderSize + int64_t(headerSize)) +
                                  (info.width * info.bitCount + 31) / 32 * 4;
      if (firstRowEnd > SizeBytes) InvalidBitmap();
    }
    LoadWhole(Bitmap, in, start, Height, Width);
    Bitmap->Changed();
    return true;
  }

  // The sizes must be plausible and every row read must lie inside the stream, before
  // anything is allocated.
  if (info.width <= 0 || info.width > MaxBmpSide || info.height > MaxBmpSide) InvalidBitmap();
  const int bytesPerPixel = info.bitCount / 8;
  const int64_t rowBytes = (info.width * info.bitCount + 31) / 32 * 4;
  const int targetWidth = int(std::max<int64_t>(1, info.width / step));
  const int targetHeight = int(std::max<int64_t>(1, info.height / step));
  if (!WithinPictureLimits(targetWidth, targetHeight)) InvalidBitmap();

  std::array<uchar, 3 * 256> palette{};  // indexes without an entry stay black
  int64_t pixelStart = FileHeaderSize + int64_t(headerSize);
  if (info.bitCount == 8) {
    const int colours = info.coloursUsed == 0 || info.coloursUsed > 256 ? 256 : int(info.coloursUsed);
    std::vector<uchar> entries(size_t(colours) * 4);
    SeekTo(in, start + pixelStart);
    ReadExactly(in, entries.data(), qint64(entries.size()));
    for (int i = 0; i < colours; ++i) std::memcpy(&palette[size_t(i) * 3], &entries[size_t(i) * 4], 3);
    pixelStart += int64_t(info.coloursUsed == 0 ? 256 : info.coloursUsed) * 4;
  }
  // Writers with longer headers or gaps say where the rows are; a nonsensical offset falls
  // back to the rows following the palette.
  if (int64_t(dataOffset) >= FileHeaderSize + int64_t(headerSize)) pixelStart = dataOffset;
  const int64_t lastRow = int64_t(targetHeight - 1) * step;
  if (pixelStart + (lastRow + 1) * rowBytes > SizeBytes) InvalidBitmap();

  TBitmap out(targetWidth, targetHeight, pf24bit);
  if (out.Image().isNull()) InvalidBitmap();
  std::vector<uchar> row(static_cast<size_t>(rowBytes));
  const int64_t pixelStride = int64_t(step) * bytesPerPixel;
  for (int k = 0; k < targetHeight; ++k) {
    SeekTo(in, start + pixelStart + int64_t(k) * step * rowBytes);
    ReadExactly(in, row.data(), rowBytes);
    uchar* d = out.ScanLine(targetHeight - 1 - k);  // file rows run bottom-up
    const uchar* p = row.data();
    for (int i = 0; i < targetWidth; ++i, p += pixelStride, d += 3)
      std::memcpy(d, info.bitCount == 8 ? &palette[size_t(*p) * 3] : p, 3);
  }
  *Bitmap = out;
  Width = int(info.width);
  Height = int(info.height);
  Bitmap->Changed();
  return true;
}

bool LoadBitmapFileSubsampled(TBitmap* Bitmap, QIODevice* Stream, int WantedHeight) {
  qint64 size = 0;
  int height = 0, width = 0;
  return LoadBitmapSubsampled(Bitmap, Stream, WantedHeight, size, height, width);
}

// ---- canvas routines ------------------------------------------------------------------------

QStringList WrappedTextLines(const QFontMetrics& Metrics, int Width, const QString& Text) {
  static const QString lineBreak = QStringLiteral("\r\n");
  QStringList lines;
  qsizetype pos = 0;
  while (pos < Text.size()) {
    if (Text.mid(pos, 2) == lineBreak) {  // a break at a line start is left out
      pos += 2;
      if (pos >= Text.size()) break;
    }
    const qsizetype breakAt = Text.indexOf(lineBreak, pos);
    const QString piece = Text.mid(pos, breakAt < 0 ? -1 : breakAt - pos);
    QString line = piece;
    bool cutAtBlank = false;
    while (Metrics.horizontalAdvance(line) > Width) {
      const qsizetype blank = line.lastIndexOf(QLatin1Char(' '));
      if (blank < 0) {
        // A word wider than the room: its first character is written all the same, and the
        // rest follows on the next line.
        line.truncate(1);
        cutAtBlank = false;
        break;
      }
      line.truncate(blank);
      while (line.endsWith(QLatin1Char(' '))) line.chop(1);
      cutAtBlank = true;
    }
    lines.append(line);
    if (breakAt >= 0 && line.size() == piece.size())
      pos = breakAt + 2;
    else
      pos += line.size() + (cutAtBlank ? 1 : 0);
  }
  return lines;
}

void DrawWrappedText(QPainter& Canvas, int X, int Y, int Width, const QString& Text) {
  const QFontMetrics metrics = Canvas.fontMetrics();
  const int lineStep = metrics.size(Qt::TextSingleLine, QStringLiteral("Gryngst")).height() + 2;
  for (const QString& line : WrappedTextLines(metrics, Width, Text)) {
    Canvas.drawText(X, Y + metrics.ascent(), line);
    Y += lineStep;
  }
}

void TileBitmap(TBitmap* Bitmap, QPainter& Canvas, int TileWidth, int TileHeight, int Right, int Bottom, int StartX,
                int StartY) {
  if (Bitmap == nullptr || TileWidth <= 0 || TileHeight <= 0) return;
  const QRect tile(0, 0, TileWidth, TileHeight);
  for (int64_t y = StartY; y < Bottom; y += TileHeight) {
    if (y + TileHeight <= 0) continue;
    for (int64_t x = StartX; x < Right; x += TileWidth) {
      if (x + TileWidth <= 0) continue;
      Canvas.drawImage(QPoint(int(x), int(y)), Bitmap->Image(), tile);
    }
  }
}

void StretchDrawBitmap(QPainter& Canvas, const QRect& DestRect, TBitmap* Bitmap, const QRect& SourceRect,
                       bool Halftone) {
  if (Bitmap == nullptr || Bitmap->Empty() || DestRect.isEmpty() || SourceRect.isEmpty()) return;
  if (Halftone) {
    const QImage scaled =
        Bitmap->Image().copy(SourceRect).scaled(DestRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    Canvas.drawImage(DestRect.topLeft(), scaled);
    return;
  }
  Canvas.save();
  Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
  Canvas.drawImage(DestRect, Bitmap->Image(), SourceRect);
  Canvas.restore();
}

void DrawBitmapDIB(QPainter& Canvas, const QRect& Rect, TBitmap* Bitmap) {
  if (Bitmap == nullptr || Bitmap->Empty()) return;
  Canvas.drawImage(Rect, Bitmap->Image());
}

void DrawIconStretched(QPainter& Canvas, const QIcon& Icon, int X, int Y, int Width, int Height) {
  if (Icon.isNull() || Width <= 0 || Height <= 0) return;
  Canvas.drawPixmap(QRect(X, Y, Width, Height), Icon.pixmap(QSize(Width, Height)));
}

void DrawIconStretched(QPainter& Canvas, const QImage& Icon, int X, int Y, int Width, int Height) {
  if (Icon.isNull() || Width <= 0 || Height <= 0) return;
  const QRect target(X, Y, Width, Height);
  Canvas.save();
  if (Icon.depth() == 1 && Icon.height() >= 2 && Icon.height() % 2 == 0) {
    QImage mono = Icon;
    mono.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    const int half = Icon.height() / 2;
    Canvas.setRenderHint(QPainter::SmoothPixmapTransform, false);
    Canvas.setCompositionMode(QPainter::RasterOp_SourceAndDestination);
    Canvas.drawImage(target, mono.copy(0, 0, Icon.width(), half).convertToFormat(QImage::Format_RGB32));
    Canvas.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    Canvas.drawImage(target, mono.copy(0, half, Icon.width(), half).convertToFormat(QImage::Format_RGB32));
  } else {
    Canvas.drawImage(target, Icon);
  }
  Canvas.restore();
}

void DrawScreenRects(const QList<QRect>* List, TColor Colour) {
  if (List == nullptr || List->isEmpty()) return;
  ScreenRectsOverlay::Instance().Toggle(*List, Colour);
}

}  // namespace velmora
