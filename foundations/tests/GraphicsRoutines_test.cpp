#include "foundations/GraphicsRoutines.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFontMetrics>
#include <QImageReader>
#include <QPainter>
#include <cstring>
#include <functional>

#include "foundations/ScreenRectsOverlay.h"
#include "testsupport/ImageCompare.h"
#include "testsupport/PipeDevice.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::SamePicture;

namespace {

QRgb Rgb(const TBitmap& b, int x, int y) { return b.Image().pixel(x, y); }

// ---- BMP fixtures ----

// Every fixture decodes to the same picture: pixel value v = (13x + 7y) mod 256 shown as
// blue v, green 255 - v, red v / 2; 8-bit files store v as the index into such a palette.
int V(int x, int y) { return (x * 13 + y * 7) & 255; }
QRgb Expected(int v) { return qRgb(v / 2, 255 - v, v); }

struct BmpSpec {
  const char* name;
  int bitCount = 24;
  int headerSize = 40;
  int width = 40, height = 32;
  bool topDown = false;
  bool rle8 = false;
  int gap = 0;               // bytes between palette and rows
  int paletteEntries = 256;  // 8-bit only; written as the colours-used count
};

void Put16(QByteArray& b, int v) { b.append(char(v & 255)).append(char((v >> 8) & 255)); }
void Put32(QByteArray& b, int64_t v) {
  Put16(b, int(v & 0xFFFF));
  Put16(b, int((v >> 16) & 0xFFFF));
}

QByteArray Rows(const BmpSpec& s) {
  QByteArray rows;
  const int rowBytes = (s.width * s.bitCount + 31) / 32 * 4;
  for (int i = 0; i < s.height; ++i) {
    const int y = s.topDown ? i : s.height - 1 - i;
    QByteArray row;
    for (int x = 0; x < s.width; ++x) {
      const int v = V(x, y);
      if (s.rle8)
        row.append(char(1)).append(char(v));
      else if (s.bitCount == 8)
        row.append(char(v));
      else
        row.append(char(v)).append(char(255 - v)).append(char(v / 2)).append(s.bitCount == 32 ? 1 : 0, char(0));
    }
    if (s.rle8)
      row.append(2, char(0));  // end of line
    else
      row.append(rowBytes - row.size(), char(0));
    rows += row;
  }
  if (s.rle8) rows.append(char(0)).append(char(1));  // end of bitmap
  return rows;
}

QByteArray Seed(const QByteArray& bytes) { return test::KeepFuzzSeed("BmpFuzz", bytes); }

QByteArray MakeBmp(const BmpSpec& s) {
  QByteArray palette;
  if (s.bitCount == 8)
    for (int i = 0; i < s.paletteEntries; ++i) {
      palette.append(char(i)).append(char(255 - i)).append(char(i / 2));
      if (s.headerSize != 12) palette.append(char(0));
    }
  const QByteArray rows = Rows(s);
  const int dataOffset = 14 + s.headerSize + int(palette.size()) + s.gap;
  QByteArray b("BM");
  Put32(b, dataOffset + rows.size());
  Put32(b, 0);
  Put32(b, dataOffset);
  Put32(b, s.headerSize);
  if (s.headerSize == 12) {
    for (int v : {s.width, s.height, 1, s.bitCount}) Put16(b, v);
  } else {
    Put32(b, s.width);
    Put32(b, s.topDown ? -s.height : s.height);
    Put16(b, 1);
    Put16(b, s.bitCount);
    for (int64_t v : {int64_t(s.rle8 ? 1 : 0), int64_t(rows.size()), int64_t(2835), int64_t(2835),
                      int64_t(s.bitCount == 8 ? s.paletteEntries : 0), int64_t(0)})
      Put32(b, v);
    b.append(s.headerSize - 40, char(0));
  }
  b += palette;
  b.append(s.gap, char(0x5A));
  b += rows;
  return Seed(b);
}

struct Loaded {
  bool ok = false;
  TBitmap bitmap;
  qint64 size = 0;
  int height = 0, width = 0;
};

Loaded Load(const QByteArray& bytes, int wanted, qint64 at = 0) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  buffer.seek(at);
  Loaded r;
  r.ok = LoadBitmapSubsampled(&r.bitmap, &buffer, wanted, r.size, r.height, r.width);
  return r;
}

QString InvalidText(const QByteArray& bytes, int wanted) {
  try {
    Load(bytes, wanted);
  } catch (const EInvalidGraphic& e) {
    return e.Message();
  }
  return "loaded";
}

// A W x H text picture with distinct pixels for the orientation tests.
TBitmap Numbered(int w, int h) {
  TBitmap b(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) b.Image().setPixel(x, y, qRgb(x, y, 10 * x + y));
  return b;
}

}  // namespace

// ---- orientation ----

TEST(Orientation, QuarterTurnsAndMirrorsMovePixels) {
  struct Case {
    const char* name;
    void (*move)(TBitmap*, TBitmap*);
    int width, height;
    std::function<QPoint(int, int)> target;  // of source pixel (x, y) in a 3 x 2 source
  };
  const Case cases[] = {
      {"left", RotateBitmapLeft, 2, 3, [](int x, int y) { return QPoint(y, 2 - x); }},
      {"right", RotateBitmapRight, 2, 3, [](int x, int y) { return QPoint(1 - y, x); }},
      {"mirror", MirrorBitmap, 3, 2, [](int x, int y) { return QPoint(2 - x, y); }},
      {"flip", FlipBitmap, 3, 2, [](int x, int y) { return QPoint(x, 1 - y); }},
  };
  for (const Case& c : cases) {
    TBitmap src = Numbered(3, 2), out;
    c.move(&src, &out);
    ASSERT_EQ(out.Width(), c.width) << c.name;
    ASSERT_EQ(out.Height(), c.height) << c.name;
    EXPECT_EQ(out.PixelFormat(), pf24bit);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 3; ++x) {
        const QPoint t = c.target(x, y);
        EXPECT_EQ(Rgb(out, t.x(), t.y()), Rgb(src, x, y)) << c.name << " " << x << "," << y;
      }
  }
  TBitmap src = Numbered(3, 2), out;
  RotateBitmapLeft(&src, &out);
  EXPECT_EQ(Rgb(out, 0, 0), Rgb(src, 2, 0));  // top-left is the source's top-right
}

TEST(Orientation, TurnsAndMirrorsUndoThemselves) {
  const TBitmap original(test::MakePicture(7, 5, 2));
  for (auto move : {RotateBitmapLeft, RotateBitmapRight}) {
    TBitmap b = original;
    for (int i = 0; i < 4; ++i) move(&b, &b);
    EXPECT_TRUE(SamePicture(b.Image(), original.Image()));
  }
  for (auto move : {MirrorBitmap, FlipBitmap}) {
    TBitmap b = original;
    move(&b, &b);
    EXPECT_FALSE(SamePicture(b.Image(), original.Image()));
    move(&b, &b);
    EXPECT_TRUE(SamePicture(b.Image(), original.Image()));
  }
  TBitmap b = original;
  RotateBitmapLeft(&b, &b);
  RotateBitmapRight(&b, &b);
  EXPECT_TRUE(SamePicture(b.Image(), original.Image()));
}

// ---- colours ----

TEST(Colours, ShadesAndContrast) {
  struct Case {
    TColor (*shade)(TColor);
    TColor in, out;
  };
  const Case cases[] = {
      {ContrastColor, clWhite, RGBColor(127, 127, 127)},
      {ContrastColor, clBlack, clBlack},
      {ContrastColor, RGBColor(100, 150, 200), RGBColor(50, 75, 100)},
      {ContrastColor, RGBColor(100, 100, 100), RGBColor(200, 200, 200)},
      {ContrastColor, RGBColor(127, 128, 127), RGBColor(254, 255, 254)},  // sum 382 is not light
      {LighterColor, clWhite, clWhite},
      {LighterColor, RGBColor(6, 5, 0), RGBColor(15, 8, 8)},
      {DarkerColor, RGBColor(7, 7, 7), clBlack},
      {DarkerColor, RGBColor(255, 14, 13), RGBColor(208, 4, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shade(c.in), c.out) << std::hex << c.in;
  EXPECT_EQ(ContrastColor(clWindow), ContrastColor(ColorToRGB(clWindow)));
}

TEST(Colours, AverageColorRoundsHalvesToEven) {
  TBitmap b(2, 2);
  const QRgb pixels[4] = {qRgb(0, 2, 255), qRgb(0, 3, 255), qRgb(1, 2, 255), qRgb(0, 3, 254)};
  for (int i = 0; i < 4; ++i) b.Image().setPixel(i % 2, i / 2, pixels[i]);
  // red 0.25 -> 0, green 2.5 -> 2, blue 254.75 -> 255
  EXPECT_EQ(AverageColor(&b), RGBColor(0, 2, 255));
  TBitmap empty;
  EXPECT_EQ(AverageColor(&empty), clBlack);
}

// ---- BMP reading ----

TEST(LoadBitmapSubsampled, StepFromWantedHeight) {
  struct Case {
    int height, wanted, step;
  };
  for (const Case& c : {Case{3000, 200, 8}, Case{3000, 2000, 1}, Case{3000, 100, 16}, Case{1000, 200, 4},
                        Case{1000, 300, 2}, Case{1000, 500, 1}, Case{1000, 0, 16}}) {
    EXPECT_EQ(SubsampleStep(c.height, c.wanted), c.step) << c.height << " " << c.wanted;
  }
  const Loaded tall = Load(MakeBmp({"tall8", 8, 40, 16, 3000}), 200);
  EXPECT_EQ(tall.height, 3000);
  EXPECT_EQ(tall.bitmap.Height(), 375);
  EXPECT_EQ(tall.bitmap.Width(), 2);
  const Loaded whole = Load(MakeBmp({"tall8", 8, 40, 16, 3000}), 2000);
  EXPECT_EQ(whole.bitmap.Height(), 3000);
}

TEST(LoadBitmapSubsampled, FileVariantsGiveTheirPixels) {
  struct Case {
    BmpSpec recipe;
    int wanted, step;  // step 1: loaded whole
  };
  const Case cases[] = {
      {{"rgb24"}, 4, 4},
      {{"rgb32", 32}, 2, 8},
      {{"indexed8", 8}, 1, 16},
      {{"v5gap24", 24, 124, 40, 32, false, false, 6}, 4, 4},
      {{"v5gap8", 8, 124, 41, 33, false, false, 10}, 10, 2},
      {{"core24", 24, 12}, 1, 1},
      {{"rle8", 8, 40, 40, 32, false, true}, 1, 1},
      {{"topdown24", 24, 40, 40, 32, true}, 1, 1},
      {{"tallwanted24"}, 100, 1},
  };
  for (const Case& c : cases) {
    const Loaded r = Load(MakeBmp(c.recipe), c.wanted);
    const BmpSpec& s = c.recipe;
    ASSERT_TRUE(r.ok) << s.name;
    EXPECT_EQ(r.width, s.width) << s.name;
    EXPECT_EQ(r.height, s.height) << s.name;
    EXPECT_EQ(r.bitmap.PixelFormat(), pf24bit) << s.name;
    const int n = c.step, w = s.width / n, h = s.height / n;
    ASSERT_EQ(r.bitmap.Width(), w) << s.name;
    ASSERT_EQ(r.bitmap.Height(), h) << s.name;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)  // rows are picked from the bottom of the file upward
        wrong += Rgb(r.bitmap, x, y) != Expected(V(x * n, s.height - 1 - (h - 1 - y) * n));
    EXPECT_EQ(wrong, 0) << s.name;
  }
}

TEST(LoadBitmapSubsampled, ShortPaletteStraysAreBlack) {
  const Loaded r = Load(MakeBmp({"palette2", 8, 40, 64, 32, false, false, 0, 2}), 8);
  ASSERT_EQ(r.bitmap.Width(), 32);
  for (int x = 0; x < 32; ++x) {
    const int v = V(2 * x, 31 - 15 * 2);
    EXPECT_EQ(Rgb(r.bitmap, x, 0), v < 2 ? Expected(v) : qRgb(0, 0, 0)) << x;
  }
}

TEST(LoadBitmapSubsampled, ReadsFromTheStreamPosition) {
  const QByteArray bmp = MakeBmp({"rgb24"});
  const Loaded r = Load("junk" + bmp, 4, 4);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.size, bmp.size());
  EXPECT_EQ(Rgb(r.bitmap, 0, 7), Expected(V(0, 31)));
  const Loaded whole = Load("junk" + bmp, 1000, 4);
  ASSERT_EQ(whole.bitmap.Height(), 32);
  EXPECT_EQ(Rgb(whole.bitmap, 39, 31), Expected(V(39, 31)));

  QBuffer buffer;
  buffer.setData(bmp);
  buffer.open(QIODevice::ReadOnly);
  TBitmap b;
  EXPECT_TRUE(LoadBitmapFileSubsampled(&b, &buffer, 4));
  EXPECT_EQ(b.Width(), 10);
  qint64 size;
  int h, w;
  EXPECT_FALSE(LoadBitmapSubsampled(nullptr, &buffer, 4, size, h, w));
  EXPECT_FALSE(LoadBitmapSubsampled(&b, nullptr, 4, size, h, w));
}

TEST(LoadBitmapSubsampled, BadFilesAreInvalid) {
  const QByteArray good = MakeBmp({"rgb24"});
  QByteArray notBmp = good;
  notBmp[0] = 'X';
  QByteArray absurd = good;
  absurd[21] = char(0x40);  // width 0x40000028
  QByteArray shortRows = good;
  shortRows.chop(good.size() / 2);
  QByteArray hugeHeight = good;
  hugeHeight[25] = char(0x10);  // height 0x10000020, 24-bit

  for (const auto& [name, bytes] :
       {std::pair{"not a BMP", notBmp}, std::pair{"absurd width", absurd}, std::pair{"huge height", hugeHeight},
        std::pair{"header only", good.left(20)}, std::pair{"empty", QByteArray()}}) {
    EXPECT_EQ(InvalidText(bytes, 4), "Bitmap is invalid") << name;
    EXPECT_EQ(InvalidText(bytes, 1000), "Bitmap is invalid") << name;
  }
  // Subsampling refuses a file whose rows are not all there (a whole load shows what there is).
  EXPECT_EQ(InvalidText(shortRows, 4), "Bitmap is invalid");
}

namespace {
// A pipe-like device that never ends: zeros after an optional start.
class EndlessDevice : public QIODevice {
 public:
  explicit EndlessDevice(QByteArray start) : start_(std::move(start)) { open(QIODevice::ReadOnly); }
  bool isSequential() const override { return true; }
  qint64 readCount() const { return given_; }

 protected:
  qint64 readData(char* data, qint64 max) override {
    for (qint64 i = 0; i < max; ++i) data[i] = given_ + i < start_.size() ? start_[given_ + i] : 0;
    given_ += max;
    return max;
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray start_;
  qint64 given_ = 0;
};
}  // namespace

TEST(LoadBitmapSubsampled, APipeIsReadToItsEnd) {
  const QByteArray bmp = MakeBmp({"tall8", 8, 40, 16, 3000});
  test::PipeDevice pipe(bmp);
  TBitmap bitmap;
  qint64 size = 0;
  int height = 0, width = 0;
  ASSERT_TRUE(LoadBitmapSubsampled(&bitmap, &pipe, 200, size, height, width));
  EXPECT_EQ(size, bmp.size());
  EXPECT_EQ(height, 3000);
}

// Inputs that would make the reader allocate or read without bound are refused first.
TEST(LoadBitmapSubsampled, UnboundedInputsAreRefusedBeforeReading) {
  // An 8-bit run-length file of a few bytes announcing 30000 x 30000 pixels.
  QByteArray rle(54 + 1024 + 4, '\0');
  auto put32 = [&](int at, quint32 v) { std::memcpy(rle.data() + at, &v, 4); };
  rle[0] = 'B', rle[1] = 'M';
  put32(2, quint32(rle.size()));
  put32(10, 54 + 1024);
  put32(14, 40);
  put32(18, 30000);
  put32(22, 30000);
  rle[26] = 1;
  rle[28] = 8;
  put32(30, 1);  // BI_RLE8
  // As in the programs, where the picture readers raise Qt's own allocation cap.
  const int qtLimit = QImageReader::allocationLimit();
  QImageReader::setAllocationLimit(1536);
  EXPECT_EQ(InvalidText(rle, 100000), "Bitmap is invalid");
  QImageReader::setAllocationLimit(qtLimit);

  // An uncompressed 8-bit file of 104 bytes declaring 524328 x 32 pixels: not one row is there.
  QByteArray wide(104, '\0');
  auto putWide = [&](int at, quint32 v) { std::memcpy(wide.data() + at, &v, 4); };
  wide[0] = 'B', wide[1] = 'M';
  putWide(2, 104);
  putWide(10, 54);
  putWide(14, 40);
  putWide(18, 524328);
  putWide(22, 32);
  wide[26] = 1;
  wide[28] = 8;
  EXPECT_EQ(InvalidText(wide, 100000), "Bitmap is invalid");

  EndlessDevice zeros("");
  TBitmap bitmap;
  qint64 size = 0;
  int height = 0, width = 0;
  EXPECT_THROW(LoadBitmapSubsampled(&bitmap, &zeros, 100, size, height, width), EInvalidGraphic);
  EXPECT_LT(zeros.readCount(), 1 << 20);
}

// ---- canvas routines ----

TEST(DrawWrappedText, BreaksLinesAtBlanksAndLineBreaks) {
  const QFont font("Liberation Mono", 10);
  const QFontMetrics m(font);
  const int ch = m.horizontalAdvance('m');
  struct Case {
    const char* text;
    int chars;  // room in characters
    QStringList lines;
  };
  const Case cases[] = {
      {"ab cd", 4, {"ab", "cd"}},
      {"a", 4, {"a"}},
      {"ab c", 2, {"ab", "c"}},
      {"one two three", 7, {"one two", "three"}},
      {"one  two", 5, {"one", " two"}},
      {"abc", 0, {"a", "b", "c"}},  // narrower than a character: one per line, none lost
      {"ab\r\ncd", 10, {"ab", "cd"}},
      {"\r\nab", 10, {"ab"}},
      {"ab\r\n\r\ncd", 10, {"ab", "cd"}},
      {"short\r\nlong words", 5, {"short", "long", "words"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WrappedTextLines(m, c.chars ? c.chars * ch + ch / 2 : 0, QString::fromLatin1(c.text)), c.lines) << c.text;

  // Lines are drawn one text height plus 2 apart.
  QImage canvas(200, 100, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  p.setFont(font);
  p.setPen(Qt::black);
  DrawWrappedText(p, 2, 3, 4 * ch, "ab cd");
  p.end();
  const int step = m.size(Qt::TextSingleLine, "Gryngst").height() + 2;
  auto inkRows = [&](int from, int to) {
    int ink = 0;
    for (int y = from; y < to; ++y)
      for (int x = 0; x < 200; ++x) ink += canvas.pixel(x, y) != qRgb(255, 255, 255);
    return ink;
  };
  EXPECT_EQ(inkRows(0, 3), 0);
  EXPECT_GT(inkRows(3, 3 + step), 0);
  EXPECT_GT(inkRows(3 + step, 3 + 2 * step), 0);
  EXPECT_EQ(inkRows(3 + 2 * step, 100), 0);
}

TEST(TileBitmap, RowsAndColumnsStartFromTheOffset) {
  TBitmap tile(100, 100);
  tile.Fill(clBlue);
  for (int i = 0; i < 100; ++i) {
    tile.Image().setPixel(i, 0, qRgb(255, 0, 0));  // first row red
    tile.Image().setPixel(0, i, qRgb(0, 255, 0));  // first column green
  }
  QImage canvas(300, 220, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter p(&canvas);
  TileBitmap(&tile, p, 100, 100, 300, 200, -30, -250);
  TileBitmap(&tile, p, 0, 100, 300, 200, 0, 0);  // nothing
  p.end();
  // Rows start at -50, 50, 150 (-250 and -150 lie wholly above); columns at -30, 70, 170, 270.
  for (int y : {50, 150}) EXPECT_EQ(canvas.pixel(40, y), qRgb(255, 0, 0)) << y;
  for (int y : {0, 49, 51, 199}) EXPECT_EQ(canvas.pixel(40, y), qRgb(0, 0, 255)) << y;
  for (int x : {70, 170, 270}) EXPECT_EQ(canvas.pixel(x, 10), qRgb(0, 255, 0)) << x;
  EXPECT_EQ(canvas.pixel(40, 210), qRgb(0, 0, 255));  // a row starting above Bottom is drawn whole
}

TEST(StretchDrawing, NearestHalftoneAndWholeBitmap) {
  TBitmap checker(4, 4);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) checker.Image().setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  QImage canvas(16, 16, QImage::Format_RGB32);
  canvas.fill(Qt::red);
  QPainter p(&canvas);
  StretchDrawBitmap(p, QRect(0, 0, 8, 8), &checker, QRect(0, 0, 2, 2), false);
  StretchDrawBitmap(p, QRect(8, 8, 2, 2), &checker, QRect(0, 0, 4, 4), true);
  DrawBitmapDIB(p, QRect(8, 0, 8, 8), &checker);
  p.end();
  EXPECT_EQ(canvas.pixel(3, 3), qRgb(0, 0, 0));
  EXPECT_EQ(canvas.pixel(4, 3), qRgb(255, 255, 255));
  EXPECT_NEAR(qGreen(canvas.pixel(8, 8)), 128, 2);  // averaged, not sampled
  EXPECT_NEAR(qGreen(canvas.pixel(9, 9)), 128, 2);
  EXPECT_EQ(canvas.pixel(10, 1), qRgb(255, 255, 255));
  EXPECT_EQ(canvas.pixel(15, 7), qRgb(0, 0, 0));
}

TEST(DrawIconStretched, MaskSemantics) {
  // Monochrome: AND half over XOR half; columns (and, xor) = (1,0) keep, (0,0) black,
  // (0,1) white, (1,1) invert.
  QImage mono(4, 2, QImage::Format_Mono);
  const int andBits[4] = {1, 0, 0, 1}, xorBits[4] = {0, 0, 1, 1};
  for (int x = 0; x < 4; ++x) {
    mono.setPixel(x, 0, uint(andBits[x]));
    mono.setPixel(x, 1, uint(xorBits[x]));
  }
  QImage canvas(8, 3, QImage::Format_RGB32);
  canvas.fill(qRgb(10, 20, 30));
  QPainter p(&canvas);
  DrawIconStretched(p, mono, 0, 1, 8, 2);
  DrawIconStretched(p, QImage(), 0, 0, 8, 1);
  p.end();
  const QRgb expected[4] = {qRgb(10, 20, 30), qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(245, 235, 225)};
  for (int x = 0; x < 8; ++x) {
    EXPECT_EQ(canvas.pixel(x, 2), expected[x / 2]) << x;
    EXPECT_EQ(canvas.pixel(x, 0), qRgb(10, 20, 30)) << x;
  }

  // Alpha is the mask.
  QImage icon(2, 1, QImage::Format_ARGB32);
  icon.setPixel(0, 0, qRgba(0, 0, 255, 255));
  icon.setPixel(1, 0, qRgba(0, 0, 0, 0));
  canvas.fill(qRgb(10, 20, 30));
  p.begin(&canvas);
  DrawIconStretched(p, icon, 0, 0, 4, 1);
  p.end();
  EXPECT_EQ(canvas.pixel(1, 0), qRgb(0, 0, 255));
  EXPECT_EQ(canvas.pixel(2, 0), qRgb(10, 20, 30));
}

TEST(DrawScreenRects, SecondDrawingErases) {
  const QList<QRect> rects{QRect(10, 10, 50, 40), QRect(100, 20, 5, 5)};
  ScreenRectsOverlay& overlay = ScreenRectsOverlay::Instance();
  DrawScreenRects(nullptr, clRed);
  EXPECT_TRUE(overlay.Outlines().isEmpty());
  DrawScreenRects(&rects, clRed);
  EXPECT_EQ(overlay.Outlines().size(), 2);
  EXPECT_TRUE(overlay.isVisible());
  EXPECT_EQ(overlay.geometry(), QRect(10, 10, 95, 40));
  DrawScreenRects(&rects, clRed);
  EXPECT_TRUE(overlay.Outlines().isEmpty());
  EXPECT_FALSE(overlay.isVisible());
}

// ---- front doors ----

TEST(ResizeBitmap, BoxWhenSmallerBothWaysElseTriangle) {
  TBitmap pic(test::MakePicture(30, 20, 5)), out, expected;
  ResizeBitmap(12, 8, &pic, &out);
  BoxDownsample(&pic, &expected, 12, 8);
  EXPECT_TRUE(SamePicture(out.Image(), expected.Image()));

  // Wider but lower: the whole target is painted, no margin.
  TBitmap grey(6, 6);
  grey.Fill(RGBColor(50, 50, 50));
  ResizeBitmap(9, 3, &grey, &out);
  ResampleBitmap(9, 3, rfTriangle, 0, &grey, &expected);
  EXPECT_TRUE(SamePicture(out.Image(), expected.Image()));
  for (int x = 0; x < 9; ++x) EXPECT_EQ(Rgb(out, x, 1), qRgb(50, 50, 50)) << x;
}
