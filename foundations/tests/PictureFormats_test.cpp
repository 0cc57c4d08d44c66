#include "foundations/PictureFormats.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <magick/api.h>
#include <sys/stat.h>

#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;
using velmora::test::WriteAll;

namespace {

// 7 x 5: an odd width, so 24-bit rows carry padding; every pixel differs.
QImage Colours(int w = 7, int h = 5) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 40 % 256, y * 60 % 256, (255 - (x + y) * 20) & 255));
  return image;
}

QImage Greys(int w = 7, int h = 5) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int v = (x * 37 + y * 11) % 256;
      image.setPixel(x, y, qRgb(v, v, v));
    }
  return image;
}

QImage BlackAndWhite(int w = 7, int h = 5) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, (x + y) % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
  return image;
}

// Smooth content for the lossy formats.
QImage Smooth(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  return image;
}

std::vector<uchar> Bgr(const QImage& image) {
  std::vector<uchar> bytes;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      bytes.insert(bytes.end(), {uchar(qBlue(c)), uchar(qGreen(c)), uchar(qRed(c))});
    }
  return bytes;
}

// GraphicsMagick writes the fixtures of the formats Qt cannot write.
QByteArray MagickEncode(const QImage& image, const char* coder) {
  static std::once_flag once;
  ExceptionInfo exception;
  GetExceptionInfo(&exception);
  std::call_once(once, [&] { InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &exception); });
  const std::vector<uchar> pixels = Bgr(image);
  Image* picture = ConstituteImage(image.width(), image.height(), "BGR", CharPixel, pixels.data(), &exception);
  ImageInfo* info = CloneImageInfo(nullptr);
  std::snprintf(info->magick, sizeof info->magick, "%s", coder);
  std::snprintf(picture->magick, sizeof picture->magick, "%s", coder);
  size_t length = 0;
  void* blob = picture ? ImageToBlob(info, picture, &length, &exception) : nullptr;
  QByteArray bytes = blob ? QByteArray(static_cast<const char*>(blob), qsizetype(length)) : QByteArray();
  MagickFree(blob);
  if (picture) DestroyImage(picture);
  DestroyImageInfo(info);
  DestroyExceptionInfo(&exception);
  if (bytes.isEmpty()) throw std::runtime_error(std::string("GraphicsMagick cannot write ") + coder);
  return bytes;
}

void Put16(QByteArray& b, int v, bool bigEndian = true) {
  if (bigEndian) b.append(char(v >> 8)).append(char(v));
  else b.append(char(v)).append(char(v >> 8));
}
void Put32(QByteArray& b, quint32 v) { b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v)); }

// Dr. Halo CUT without palette file: each value reads as that grey.
QByteArray CutFile(const QImage& grey) {
  QByteArray b;
  Put16(b, grey.width(), false);
  Put16(b, grey.height(), false);
  Put16(b, 0, false);
  for (int y = 0; y < grey.height(); ++y) {
    QByteArray line;
    line.append(char(grey.width()));  // one literal packet
    for (int x = 0; x < grey.width(); ++x) line.append(char(qRed(grey.pixel(x, y))));
    line.append(char(0));
    Put16(b, int(line.size()), false);
    b += line;
  }
  return b;
}

// Wavefront RLA: 740-byte header, scan-line table (bottom row first), per channel a
// length and byte runs (negative count: literals).
QByteArray RlaFile(const QImage& image) {
  const int w = image.width(), h = image.height();
  QByteArray b(740, 0);
  auto set16 = [&](int at, int v) { b[at] = char(v >> 8); b[at + 1] = char(v); };
  set16(2, w - 1);
  set16(6, h - 1);
  set16(10, w - 1);
  set16(14, h - 1);
  set16(20, 3);       // colour channels
  set16(658, 8);      // bits per channel
  std::memcpy(b.data() + 580, "rgb", 3);
  const qsizetype table = b.size();
  b.append(QByteArray(4 * h, 0));
  for (int s = 0; s < h; ++s) {
    const int y = h - 1 - s;
    const quint32 offset = quint32(b.size());
    for (int i = 0; i < 4; ++i) b[table + 4 * s + i] = char(offset >> (24 - 8 * i));
    for (int c = 0; c < 3; ++c) {
      QByteArray run;
      run.append(char(-w));
      for (int x = 0; x < w; ++x) {
        const QRgb p = image.pixel(x, y);
        run.append(char(c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p)));
      }
      Put16(b, int(run.size()));
      b += run;
    }
  }
  return b;
}

// PackBits with runs and literals, as Photoshop writes rows.
QByteArray PackBits(const QByteArray& row) {
  QByteArray out;
  qsizetype i = 0;
  while (i < row.size()) {
    qsizetype run = 1;
    while (i + run < row.size() && run < 128 && row[i + run] == row[i]) ++run;
    if (run >= 3) {
      out.append(char(1 - run)).append(row[i]);
      i += run;
      continue;
    }
    qsizetype start = i, n = 0;
    while (i < row.size() && n < 128) {
      if (i + 2 < row.size() && row[i] == row[i + 1] && row[i] == row[i + 2]) break;
      ++i;
      ++n;
    }
    out.append(char(n - 1)).append(row.mid(start, n));
  }
  return out;
}

struct PsdSpec {
  int version = 1;
  int mode = 3;  // 0 bitmap, 1 grey, 2 indexed, 3 RGB, 4 CMYK
  int depth = 8;
  bool rle = false;
  int extraChannels = 0;  // e.g. an alpha channel after the colour ones
};

// A Photoshop file for the merged image made of planes (one QByteArray of rows per
// channel), with some resource and layer bytes the reader must skip.
QByteArray PsdFile(const PsdSpec& recipe, int w, int h, const std::vector<QByteArray>& planes,
                   const QByteArray& colourData = {}) {
  QByteArray b("8BPS");
  Put16(b, recipe.version);
  b.append(QByteArray(6, 0));
  Put16(b, int(planes.size()));
  Put32(b, quint32(h));
  Put32(b, quint32(w));
  Put16(b, recipe.depth);
  Put16(b, recipe.mode);
  Put32(b, quint32(colourData.size()));
  b += colourData;
  Put32(b, 5);
  b += "8BIM!";
  if (recipe.version == 2) Put32(b, 0);
  Put32(b, 3);
  b += "lay";
  Put16(b, recipe.rle ? 1 : 0);
  const qsizetype rowBytes = planes[0].size() / h;
  if (!recipe.rle) {
    for (const QByteArray& p : planes) b += p;
    return b;
  }
  QByteArray sizes, data;
  for (const QByteArray& p : planes)
    for (int y = 0; y < h; ++y) {
      const QByteArray packed = PackBits(p.mid(y * rowBytes, rowBytes));
      if (recipe.version == 2) Put32(sizes, quint32(packed.size()));
      else Put16(sizes, int(packed.size()));
      data += packed;
    }
  return b + sizes + data;
}

int Red(QRgb p) { return qRed(p); }
int Green(QRgb p) { return qGreen(p); }
int Blue(QRgb p) { return qBlue(p); }

QByteArray Plane(const QImage& image, const std::function<int(QRgb)>& channel, int depth = 8) {
  QByteArray plane;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const int v = channel(image.pixel(x, y));
      plane.append(char(v));
      if (depth == 16) plane.append(char(0x5A));  // low byte, ignored
    }
  return plane;
}

QByteArray RgbPsd(const QImage& image, PsdSpec recipe) {
  std::vector<QByteArray> planes = {Plane(image, Red, recipe.depth), Plane(image, Green, recipe.depth),
                                    Plane(image, Blue, recipe.depth)};
  for (int i = 0; i < recipe.extraChannels; ++i) planes.push_back(Plane(image, [](QRgb) { return 0x77; }, recipe.depth));
  return PsdFile(recipe, image.width(), image.height(), planes);
}

struct Fixture {
  const char* name;
  QString file;
  std::function<void(const QString& path)> write;
  QImage expected;
  double meanTolerance = 0;  // 0: exact
};

void SaveQt(const QImage& image, const QString& path, const char* format, int quality = -1) {
  if (!image.save(path, format, quality)) throw std::runtime_error("Qt cannot write " + path.toStdString());
}

// One fixture per format, made on the spot; the expected pixels are what was written.
std::vector<Fixture> Fixtures() {
  const QImage colours = Colours(), greys = Greys(), bw = BlackAndWhite();
  const QImage smooth = Smooth(64, 48), photoCd = Smooth(768, 512);
  std::vector<Fixture> f;
  auto qt = [](QImage image, const char* format, int quality = -1) {
    return [image, format, quality](const QString& p) { SaveQt(image, p, format, quality); };
  };
  auto magick = [](QImage image, const char* coder) {
    return [image, coder](const QString& p) { WriteAll(p, MagickEncode(image, coder)); };
  };
  auto bytes = [](QByteArray data) { return [data](const QString& p) { WriteAll(p, data); }; };

  f.push_back({"jpeg", "a.jpg", qt(smooth, "jpg", 95), smooth, 3});
  f.push_back({"grey jpeg", "grey.JPEG", qt(Smooth(64, 48).convertToFormat(QImage::Format_Grayscale8), "jpg", 95),
               Smooth(64, 48).convertToFormat(QImage::Format_Grayscale8).convertToFormat(QImage::Format_RGB32), 3});
  f.push_back({"bmp", "a.bmp", qt(colours, "bmp"), colours});
  f.push_back({"dib", "a.dib", qt(colours, "bmp"), colours});
  f.push_back({"gif", "a.gif", magick(colours, "GIF"), colours});
  f.push_back({"png", "a.png", qt(colours, "png"), colours});
  f.push_back({"pbm", "a.pbm", qt(bw.convertToFormat(QImage::Format_Mono), "pbm"), bw});
  f.push_back({"pgm", "a.pgm", qt(greys, "pgm"), greys});
  f.push_back({"ppm", "a.ppm", qt(colours, "ppm"), colours});
  f.push_back({"xpm", "a.xpm", qt(colours, "xpm"), colours});
  f.push_back({"tif", "a.tif", qt(colours, "tiff"), colours});
  f.push_back({"tiff", "a.TIFF", qt(colours, "tiff"), colours});
  f.push_back({"tga", "a.tga", magick(colours, "TGA"), colours});
  f.push_back({"webp", "a.webp", qt(colours, "webp", 100), colours});
  f.push_back({"pcx", "a.pcx", magick(colours, "PCX"), colours});
  f.push_back({"sgi", "a.sgi", magick(colours, "SGI"), colours});
  f.push_back({"rgb", "a.rgb", magick(colours, "SGI"), colours});
  f.push_back({"rla", "a.rla", bytes(RlaFile(colours)), colours});
  // Photo CD's YCC tone curve does not give the written values back exactly.
  f.push_back({"pcd", "a.pcd", magick(photoCd, "PCD"), photoCd, 20});
  f.push_back({"cut", "a.cut", bytes(CutFile(greys)), greys});
  f.push_back({"psd rgb raw", "raw.psd", bytes(RgbPsd(colours, {})), colours});
  f.push_back({"psd rgb rle with alpha", "rle.psd", bytes(RgbPsd(colours, {1, 3, 8, true, 1})), colours});
  f.push_back({"psb rgb rle", "big.psd", bytes(RgbPsd(colours, {2, 3, 8, true, 0})), colours});
  f.push_back({"psd 16-bit rgb", "deep.psd", bytes(RgbPsd(colours, {1, 3, 16, true, 0})), colours});
  f.push_back({"psd grey 16-bit", "grey.psd",
               bytes(PsdFile({1, 1, 16, false}, 7, 5, {Plane(greys, Red, 16)})), greys});
  {
    // Indexed: the palette maps index i to (i, 255 - i, 2i).
    QByteArray palette(768, 0);
    for (int i = 0; i < 256; ++i) {
      palette[i] = char(i);
      palette[256 + i] = char(255 - i);
      palette[512 + i] = char(2 * i);
    }
    QImage expected(7, 5, QImage::Format_RGB32);
    QByteArray plane;
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 7; ++x) {
        const int i = (x * 9 + y) % 100;
        plane.append(char(i));
        expected.setPixel(x, y, qRgb(i, 255 - i, 2 * i));
      }
    f.push_back({"psd indexed", "indexed.psd", bytes(PsdFile({1, 2, 8, true}, 7, 5, {plane}, palette)), expected});
  }
  {
    // CMYK is stored as 255 minus the ink; with no black ink the colours come through.
    QImage expected(7, 5, QImage::Format_RGB32);
    QByteArray c, m, y, k;
    for (int row = 0; row < 5; ++row)
      for (int x = 0; x < 7; ++x) {
        const QRgb p = colours.pixel(x, row);
        c.append(char(qRed(p)));
        m.append(char(qGreen(p)));
        y.append(char(qBlue(p)));
        const int black = x == 0 ? 0 : 255;  // first column: full black ink
        k.append(char(black));
        expected.setPixel(x, row, black ? p : qRgb(0, 0, 0));
      }
    f.push_back({"psd cmyk", "cmyk.psd", bytes(PsdFile({1, 4, 8, false}, 7, 5, {c, m, y, k})), expected});
  }
  {
    QByteArray plane;  // 7 pixels -> one byte per row, 1 = black
    for (int y = 0; y < 5; ++y) {
      uchar bits = 0;
      for (int x = 0; x < 7; ++x)
        if (qRed(bw.pixel(x, y)) == 0) bits |= uchar(0x80 >> x);
      plane.append(char(bits));
    }
    f.push_back({"psd bitmap", "bits.psd", bytes(PsdFile({1, 0, 1, false}, 7, 5, {plane})), bw});
  }
  return f;
}

double MeanDifference(const TBitmap& bitmap, const QImage& expected) {
  const std::vector<uchar> want = Bgr(expected);
  double sum = 0;
  for (int y = 0; y < bitmap.Height(); ++y)
    for (int i = 0; i < bitmap.Width() * 3; ++i)
      sum += std::abs(int(bitmap.ScanLine(y)[i]) - int(want[size_t(y * bitmap.Width() * 3 + i)]));
  return sum / (bitmap.Width() * bitmap.Height() * 3.0);
}

QString Read(const QString& path, TBitmap& out, int& w, int& h, qint64& size) {
  try {
    ReadPicture(path, out, w, h, size);
    return {};
  } catch (const EPictureError& e) {
    return e.Message();
  }
}

}  // namespace

// The sanitizers put in handlers of their own for the faults they report; GraphicsMagick
// must leave those in place as it leaves the default ones.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizersHandleSignals = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool kSanitizersHandleSignals = true;
#else
constexpr bool kSanitizersHandleSignals = false;
#endif
#else
constexpr bool kSanitizersHandleSignals = false;
#endif

TEST(PictureFormats, GraphicsMagickLeavesTheProgramsSignalsAlone) {
  TempFolder folder;
  // First in this file and written without GraphicsMagick, so this read starts it up.
  WriteAll(folder.File("a.cut"), CutFile(Greys()));
  const int watched[] = {SIGSEGV, SIGABRT, SIGINT, SIGTERM, SIGBUS, SIGFPE};
  std::map<int, struct sigaction> before;
  for (int signal : watched) {
    sigaction(signal, nullptr, &before[signal]);
    if (!kSanitizersHandleSignals) {
      EXPECT_EQ(before[signal].sa_handler, SIG_DFL) << signal;
    }
  }
  TBitmap bitmap;
  int w, h;
  qint64 size;
  ReadPicture(folder.File("a.cut"), bitmap, w, h, size);
  for (int signal : watched) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    EXPECT_EQ(action.sa_handler, before[signal].sa_handler) << signal;
    EXPECT_EQ(action.sa_flags & SA_SIGINFO, before[signal].sa_flags & SA_SIGINFO) << signal;
  }
}

// With VELMORA_SEED_DIR set, each fixture becomes a seed of the readers' fuzz target: its
// first byte picks the extension there.
void KeepAsSeed(const QString& path) {
  if (qEnvironmentVariableIsEmpty("VELMORA_SEED_DIR")) return;
  const qsizetype index = PictureExtensions().indexOf(QFileInfo(path).suffix().toLower());
  if (index < 0) return;
  const QByteArray bytes = test::ReadAll(path);
  // Large fixtures would only slow the fuzzer down.
  if (bytes.size() > 16000) return;
  test::KeepFuzzSeed("PictureFormatsFuzz", QByteArray(1, char(index)) + bytes);
}

TEST(PictureFormats, EveryFormatReadsBackToItsPixels) {
  TempFolder folder;
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const QString path = folder.File(f.file);
    f.write(path);
    KeepAsSeed(path);
    TBitmap bitmap;
    int w = 0, h = 0;
    qint64 size = 0;
    ASSERT_EQ(Read(path, bitmap, w, h, size), "");
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
    ASSERT_EQ(bitmap.Width(), f.expected.width());
    ASSERT_EQ(bitmap.Height(), f.expected.height());
    EXPECT_EQ(w, f.expected.width());
    EXPECT_EQ(h, f.expected.height());
    EXPECT_EQ(size, QFileInfo(path).size());
    const double mean = MeanDifference(bitmap, f.expected);
    if (f.meanTolerance == 0) {
      EXPECT_EQ(mean, 0);
    } else {
      EXPECT_LE(mean, f.meanTolerance);
    }
  }
}

TEST(PictureFormats, WantedHeightLetsJpegDecodeSmaller) {
  TempFolder folder;
  SaveQt(Smooth(800, 600), folder.File("big.jpg"), "jpg", 90);
  TBitmap bitmap;
  int w = 0, h = 0;
  qint64 size = 0;
  ReadPicture(folder.File("big.jpg"), bitmap, w, h, size, 100);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  EXPECT_EQ(bitmap.Width(), 200);  // 1/4: the largest reduction still at least 100 high
  EXPECT_EQ(bitmap.Height(), 150);
}

TEST(PictureFormats, AlphaIsDroppedKeepingTheStoredColours) {
  TempFolder folder;
  QImage image(2, 1, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(200, 100, 50, 128));
  image.setPixel(1, 0, qRgba(10, 20, 30, 0));
  SaveQt(image, folder.File("alpha.png"), "png");
  TBitmap bitmap;
  int w, h;
  qint64 size;
  ReadPicture(folder.File("alpha.png"), bitmap, w, h, size);
  const uchar* p = bitmap.ScanLine(0);
  EXPECT_EQ(std::vector<uchar>(p, p + 6), (std::vector<uchar>{50, 100, 200, 30, 20, 10}));
}

TEST(PictureFormats, RefusalsNameTheirReason) {
  TempFolder folder;
  struct Case {
    const char* name;
    QString file;
    QByteArray content;  // empty: no file
    QString expected;    // the message, or a part of it
  };
  QByteArray png;
  {
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    Colours().save(&buffer, "png");
  }
  QByteArray hugeBmp;
  {
    QBuffer buffer(&hugeBmp);
    buffer.open(QIODevice::WriteOnly);
    Colours().save(&buffer, "bmp");
    const qint32 width = 100000;
    std::memcpy(hugeBmp.data() + 18, &width, 4);
  }
  QByteArray hugeTga = MagickEncode(Colours(), "TGA");
  hugeTga[12] = hugeTga[13] = hugeTga[14] = hugeTga[15] = char(0xFF);  // 65535 x 65535
  const QByteArray widePsd = PsdFile({}, 40000, 1, {QByteArray(40000, 0), QByteArray(40000, 0), QByteArray(40000, 0)});
  QByteArray badRows = RgbPsd(Colours(), {1, 3, 8, true, 0});
  badRows[badRows.indexOf("lay") + 5] = char(0x7F);  // first row size far over the row

  const std::vector<Case> cases = {
      {"unknown extension", "notes.txt", "hello", "Unknown file extension"},
      {"unknown extension, no file", "gone.xyz", {}, "Unknown file extension"},
      {"no extension", "README", "text", "Unknown file extension"},
      {"missing file", "gone.png", {}, "does not exist"},
      {"png named pcx", "png.pcx", png, "Cannot read picture"},
      {"png named jpg", "png.jpg", png, "not a readable JPEG"},
      {"bmp claiming 100000 wide", "huge.bmp", hugeBmp, "too large"},
      {"tga claiming 65535 square", "huge.tga", hugeTga, "too large"},
      {"psd 40000 wide", "wide.psd", widePsd, "too large"},
      {"psd with impossible row sizes", "rows.psd", badRows, "bad Photoshop row size"},
      {"psd lab colour", "lab.psd", PsdFile({1, 9, 8, false}, 1, 1, {"a", "b", "c"}), "unsupported Photoshop"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = folder.File(c.file);
    if (!c.content.isEmpty()) WriteAll(path, c.content);
    TBitmap bitmap;
    int w, h;
    qint64 size;
    EXPECT_THAT(Read(path, bitmap, w, h, size).toStdString(), ::testing::HasSubstr(c.expected.toStdString()));
  }
}

// Only regular files are opened, and none over the limit asked for; a pipe named like a
// picture is refused without waiting for a writer.
TEST(PictureFormats, OnlyRegularFilesWithinTheLimitOpen) {
  TempFolder folder;
  const QString pipe = folder.File("pipe.png"), zero = folder.File("zero.png"), dir = folder.File("dir.png");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", zero));
  QDir().mkpath(dir);
  WriteAll(folder.File("ten.png"), "0123456789");
  struct Case {
    const char* name;
    QString path;
    qint64 limit;
    QString expected;  // part of the refusal; empty when it opens
  } cases[] = {
      {"a pipe", pipe, kMaxEncodedBytes, "not a regular file"},
      {"a link to an endless device", zero, kMaxEncodedBytes, "not a regular file"},
      {"a folder", dir, kMaxEncodedBytes, "not a regular file"},
      {"a file over the limit", folder.File("ten.png"), 9, "too large"},
      {"a file at the limit", folder.File("ten.png"), 10, ""},
      {"no file", folder.File("gone.png"), 10, "No such file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QString refusal;
    QByteArray bytes;
    try {
      bytes = ReadPictureFile(c.path, c.limit);
    } catch (const EPictureError& e) {
      refusal = e.Message();
    }
    if (c.expected.isEmpty()) {
      EXPECT_EQ(refusal, "");
      EXPECT_EQ(bytes, "0123456789");
    } else {
      EXPECT_THAT(refusal.toStdString(), ::testing::HasSubstr(c.expected.toStdString()));
    }
  }
}

TEST(PictureFormats, DamagedAndTruncatedFilesFailCleanly) {
  // Formats with a signature must refuse noise; every format must survive its own file cut
  // short anywhere: either a clear error or a picture of the size it announced.
  TempFolder folder;
  std::mt19937 random(7);
  QByteArray noise(3000, 0);
  for (char& c : noise) c = char(random());
  for (const char* ext : {"jpg", "png", "gif", "bmp", "tif", "webp", "pcx", "sgi", "psd", "pcd"}) {
    SCOPED_TRACE(ext);
    const QString path = folder.File(QString("noise.") + ext);
    WriteAll(path, noise);
    TBitmap bitmap;
    int w, h;
    qint64 size;
    EXPECT_NE(Read(path, bitmap, w, h, size), "");
  }
  for (const Fixture& f : Fixtures()) {
    SCOPED_TRACE(f.name);
    const QString whole = folder.File(f.file);
    f.write(whole);
    const QByteArray content = velmora::test::ReadAll(whole);
    for (int cut : {1, 2, 3, 5, 8, 13, 21, 34}) {
      const qsizetype length = content.size() * cut / 40;
      const QString path = folder.File("cut_" + f.file);
      WriteAll(path, content.left(length));
      TBitmap bitmap;
      int w = 0, h = 0;
      qint64 size = 0;
      if (Read(path, bitmap, w, h, size).isEmpty()) {
        EXPECT_EQ(bitmap.PixelFormat(), pf24bit) << length;
        EXPECT_GT(bitmap.Width(), 0) << length;
      }
    }
  }
}

TEST(PictureFormats, ConcurrentReadsGiveTheSamePixels) {
  TempFolder folder;
  std::vector<Fixture> fixtures = Fixtures();
  std::vector<QImage> single;
  for (const Fixture& f : fixtures) {
    f.write(folder.File(f.file));
    TBitmap bitmap;
    int w, h;
    qint64 size;
    ReadPicture(folder.File(f.file), bitmap, w, h, size);
    single.push_back(bitmap.Image().copy());
  }
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 3; ++round)
        for (size_t i = 0; i < fixtures.size(); ++i) {
          const size_t k = (i + size_t(t) * 5) % fixtures.size();
          TBitmap bitmap;
          int w, h;
          qint64 size;
          ReadPicture(folder.File(fixtures[k].file), bitmap, w, h, size);
          if (bitmap.Image() != single[k]) ++mismatches;
        }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(PictureFormats, TableLookupAndFilters) {
  const QStringList extensions = PictureExtensions();
  EXPECT_EQ(extensions.mid(0, 4), QStringList({"jpg", "jpeg", "jpe", "bmp"}));
  EXPECT_EQ(extensions.size(), qsizetype(PictureFormats().size()));
  QStringList unique = extensions;
  EXPECT_EQ(unique.removeDuplicates(), 0);

  ASSERT_NE(FindFormat(".JPEG"), nullptr);
  EXPECT_EQ(FindFormat(".JPEG")->Reader, PictureReader::Jpeg);
  EXPECT_EQ(FindFormat("Pcx")->Reader, PictureReader::Magick);
  EXPECT_EQ(FindFormat("abc"), nullptr);
  EXPECT_EQ(FindFormat(""), nullptr);
  EXPECT_TRUE(IsPictureFile("/x/IMG1.JPG"));
  EXPECT_FALSE(IsPictureFile("/x/album.alb"));

  const QStringList plain = PictureFilter({false, false, false}).split('|');
  EXPECT_EQ(plain.mid(0, 4), QStringList({"JPEG image", "*.jpg;*.jpeg;*.jpe", "Windows bitmap", "*.bmp;*.dib"}));
  EXPECT_EQ(plain.size() % 2, 0);

  const QStringList full = PictureFilter().split('|');
  EXPECT_TRUE(full[0].startsWith("All pictures (*.jpg;*.jpeg;*.jpe;*.bmp;"));
  EXPECT_EQ(full[1].split(';').size(), extensions.size());
  EXPECT_EQ(full[2], "JPEG image (*.jpg;*.jpeg;*.jpe)");

  const QStringList sorted = PictureFilter({false, true, false}).split('|');
  QStringList descriptions;
  for (qsizetype i = 0; i < sorted.size(); i += 2) descriptions << sorted[i];
  QStringList expectedOrder = descriptions;
  std::sort(expectedOrder.begin(), expectedOrder.end(),
            [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  EXPECT_EQ(descriptions, expectedOrder);
}
