#include "foundations/Jpeg_IO.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>
#include <vector>

#include <jpeglib.h>
#include <sys/stat.h>

#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

using test::MakePicture;
using test::TempFolder;

QByteArray QtJpeg(const QImage& image, int quality = 90) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "JPG", quality)) throw std::runtime_error("cannot encode fixture");
  return bytes;
}

// Grey by the JPEG luma weights, as RGB32.
QImage LumaOf(const QImage& image) {
  QImage out = image.convertToFormat(QImage::Format_RGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x) {
      int v = int(std::lround(0.299 * qRed(line[x]) + 0.587 * qGreen(line[x]) + 0.114 * qBlue(line[x])));
      line[x] = qRgb(v, v, v);
    }
  }
  return out;
}

QByteArray GreyJpeg(const QImage& picture) {
  return QtJpeg(LumaOf(picture).convertToFormat(QImage::Format_Grayscale8), 95);
}

QByteArray CmykJpeg(int width, int height) {
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 4;
  cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  std::vector<unsigned char> row(size_t(width) * 4, 100);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW r = row.data();
    jpeg_write_scanlines(&cinfo, &r, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  QByteArray bytes(reinterpret_cast<const char*>(out), qsizetype(size));
  std::free(out);
  return bytes;
}

// The same JPEG data under a frame header that claims another size.
QByteArray WithFrameSize(QByteArray jpeg, int width, int height) {
  const qsizetype at = jpeg.indexOf(QByteArrayView("\xFF\xC0", 2));
  if (at < 0) throw std::runtime_error("no baseline frame header");
  jpeg[at + 5] = char(height >> 8);
  jpeg[at + 6] = char(height & 0xFF);
  jpeg[at + 7] = char(width >> 8);
  jpeg[at + 8] = char(width & 0xFF);
  return jpeg;
}

QRgb PixelAt(const TBitmap& bitmap, int x, int y) {
  const uchar* row = bitmap.ScanLine(y);
  if (bitmap.PixelFormat() == pf8bit) return qRgb(row[x], row[x], row[x]);
  return qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
}

double Psnr(const TBitmap& got, const QImage& want) {
  if (got.Width() != want.width() || got.Height() != want.height()) return 0;
  const QImage ref = want.convertToFormat(QImage::Format_RGB32);
  double squares = 0;
  for (int y = 0; y < ref.height(); ++y)
    for (int x = 0; x < ref.width(); ++x) {
      QRgb a = PixelAt(got, x, y), b = ref.pixel(x, y);
      squares += std::pow(qRed(a) - qRed(b), 2) + std::pow(qGreen(a) - qGreen(b), 2) + std::pow(qBlue(a) - qBlue(b), 2);
    }
  const double mse = squares / (3.0 * ref.width() * ref.height());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Loaded {
  bool ok = false;
  int width = -1, height = -1;
  qint64 size = -1;
};

// Loads bytes through the file form (from a file in folder) or the stream form.
Loaded Load(bool fileForm, TBitmap& bitmap, const QByteArray& bytes, bool allowFormatChange, int wantedHeight,
            const TempFolder& folder) {
  Loaded r;
  if (fileForm) {
    const QString path = folder.File("in.jpg");
    test::WriteAll(path, bytes);
    r.ok = LoadJpegFile(&bitmap, path, allowFormatChange, wantedHeight, r.width, r.height, r.size);
  } else {
    r.ok = LoadJpegStream(&bitmap, &bytes, allowFormatChange, wantedHeight, r.width, r.height, r.size);
  }
  return r;
}

const char* FormName(bool fileForm) { return fileForm ? "file" : "stream"; }

TEST(JpegIo, ReductionFollowsEachFormsThresholds) {
  static const QByteArray large = [] {
    QImage flat(4000, 3000, QImage::Format_RGB32);
    flat.fill(qRgb(200, 120, 40));
    return QtJpeg(flat);
  }();
  struct Case { int wanted; QSize file, stream; };
  const Case cases[] = {
      {300, {500, 375}, {500, 375}},     {375, {1000, 750}, {500, 375}},  {600, {1000, 750}, {1000, 750}},
      {700, {2000, 1500}, {1000, 750}},  {1500, {2000, 1500}, {2000, 1500}}, {4000, {4000, 3000}, {4000, 3000}},
  };
  TempFolder folder;
  for (const Case& c : cases)
    for (bool fileForm : {true, false}) {
      SCOPED_TRACE(testing::Message() << FormName(fileForm) << " wanted " << c.wanted);
      TBitmap bitmap;
      int changes = 0;
      bitmap.OnChange = [&] { ++changes; };
      const Loaded r = Load(fileForm, bitmap, large, false, c.wanted, folder);
      ASSERT_TRUE(r.ok);
      EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), fileForm ? c.file : c.stream);
      EXPECT_EQ(bitmap.PixelFormat(), pf24bit);
      EXPECT_EQ(r.width, 4000);
      EXPECT_EQ(r.height, 3000);
      EXPECT_EQ(r.size, large.size());
      EXPECT_EQ(changes, 1);
      const QRgb centre = PixelAt(bitmap, bitmap.Width() / 2, bitmap.Height() / 2);
      EXPECT_NEAR(qRed(centre), 200, 3);
      EXPECT_NEAR(qGreen(centre), 120, 3);
      EXPECT_NEAR(qBlue(centre), 40, 3);
    }
}

// Drawing reduces as far as the decode still covers the drawn size in both directions,
// counted in the whole pixels the readers keep.
TEST(JpegIo, DrawingReducesOnlyAsFarAsTheDecodeCoversTheBox) {
  struct Case {
    const char* name;
    QSize full, drawn;
    int divisor;
  };
  const Case cases[] = {
      {"a quarter of a 12 MP page", {4000, 3000}, {600, 450}, 4},
      {"exactly an eighth", {4000, 3000}, {500, 375}, 8},
      {"a box wider than the picture's aspect", {4000, 3000}, {501, 300}, 4},
      {"a box taller than the picture's aspect", {4000, 3000}, {300, 376}, 4},
      {"an odd size still gives an eighth", {4001, 3001}, {500, 375}, 8},
      {"the eighth of a smaller size is a row short", {3999, 2999}, {500, 375}, 4},
      {"a standing picture", {3000, 4000}, {375, 500}, 8},
      {"a half", {2000, 1500}, {1000, 750}, 2},
      {"a pixel more than a half", {2000, 1500}, {1001, 750}, 1},
      {"the picture's own size", {4000, 3000}, {4000, 3000}, 1},
      {"larger than the picture", {4000, 3000}, {5000, 3750}, 1},
      {"a thin strip", {16, 16000}, {2, 2000}, 8},
      {"an empty box", {4000, 3000}, {0, 0}, 1},
      {"a box with no rows", {4000, 3000}, {300, 0}, 1},
      {"no picture size", {0, 0}, {300, 200}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(JpegScaleForDrawing(c.full, c.drawn), c.divisor) << c.name;
}

TEST(JpegIo, ADecodeForDrawingCoversTheBoxAndReportsTheFullSize) {
  static const QByteArray large = [] {
    QImage flat(1600, 1200, QImage::Format_RGB32);
    flat.fill(qRgb(30, 160, 90));
    return QtJpeg(flat);
  }();
  struct Case {
    const char* name;
    QSize drawn, decoded;
  };
  const Case cases[] = {
      {"an eighth", {200, 150}, {200, 150}},
      {"wider than the aspect", {201, 100}, {400, 300}},
      {"taller than the aspect", {100, 301}, {800, 600}},
      {"whole", {1600, 1200}, {1600, 1200}},
  };
  for (const Case& c : cases) {
    TBitmap bitmap;
    int width = 0, height = 0;
    ASSERT_TRUE(LoadJpegStreamForDrawing(&bitmap, &large, c.drawn, width, height)) << c.name;
    EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), c.decoded) << c.name;
    EXPECT_EQ(bitmap.PixelFormat(), pf24bit) << c.name;
    EXPECT_EQ(QSize(width, height), QSize(1600, 1200)) << c.name;
    EXPECT_NEAR(qGreen(PixelAt(bitmap, bitmap.Width() / 2, bitmap.Height() / 2)), 160, 3) << c.name;
  }
  TBitmap bitmap;
  int width = 0, height = 0;
  const QByteArray broken = large.left(20);
  EXPECT_FALSE(LoadJpegStreamForDrawing(&bitmap, &broken, QSize(100, 75), width, height));
}

// 1203 x 1001 at one half: libjpeg decodes 602 x 501; the bitmap keeps 601 x 500 of it,
// the right way up.
TEST(JpegIo, ReducedSizeIsTruncated) {
  const QImage picture = MakePicture(1203, 1001, 3);
  const QByteArray jpeg = QtJpeg(picture, 95);
  const QImage want = picture.copy(0, 0, 1202, 1000).scaled(601, 500, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  TempFolder folder;
  for (bool fileForm : {true, false}) {
    SCOPED_TRACE(FormName(fileForm));
    TBitmap bitmap;
    ASSERT_TRUE(Load(fileForm, bitmap, jpeg, false, 500, folder).ok);
    EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), QSize(601, 500));
    EXPECT_GT(Psnr(bitmap, want), 25);
  }
}

TEST(JpegIo, GreyAndColourMeetEitherBitmapFormat) {
  const QImage picture = MakePicture(160, 120, 1);
  const QByteArray grey = GreyJpeg(picture), colour = QtJpeg(picture, 95);
  struct Case { bool greyJpeg; TPixelFormat before; bool allow; TPixelFormat after; };
  const Case cases[] = {
      {true, pf24bit, false, pf24bit},  {true, pf24bit, true, pf8bit},   {true, pf32bit, true, pf8bit},
      {false, pf8bit, false, pf8bit},   {false, pf8bit, true, pf24bit},  {false, pf32bit, true, pf24bit},
  };
  TempFolder folder;
  for (const Case& c : cases)
    for (bool fileForm : {true, false}) {
      SCOPED_TRACE(testing::Message() << FormName(fileForm) << (c.greyJpeg ? " grey" : " colour") << " into "
                                      << c.before << " allow " << c.allow);
      TBitmap bitmap(8, 8, c.before);
      ASSERT_TRUE(Load(fileForm, bitmap, c.greyJpeg ? grey : colour, c.allow, 120, folder).ok);
      EXPECT_EQ(bitmap.PixelFormat(), c.after);
      const bool greyResult = c.greyJpeg || c.after == pf8bit;
      EXPECT_GT(Psnr(bitmap, greyResult ? LumaOf(picture) : picture), 30);
    }
}

// Every input here gives false without a crash; the oversized ones are refused before the
// bitmap is resized.
TEST(JpegIo, RefusesWhatItCannotDecode) {
  const QByteArray good = QtJpeg(MakePicture(64, 48, 2));
  struct Case { const char* name; QByteArray bytes; TPixelFormat format; bool allow; int wanted; bool untouched; };
  const Case cases[] = {
      {"CMYK", CmykJpeg(32, 16), pf24bit, false, 16, false},
      {"CMYK with format change", CmykJpeg(32, 16), pf24bit, true, 16, false},
      {"32-bit bitmap", good, pf32bit, false, 48, true},
      {"wanted height 0", good, pf24bit, false, 0, true},
      {"negative wanted height", good, pf24bit, false, -5, true},
      {"side over 32767", WithFrameSize(good, 8, 40000), pf24bit, false, 40000, true},
      {"over 512 MiB", WithFrameSize(good, 16000, 12000), pf24bit, false, 12000, true},
      {"empty", QByteArray(), pf24bit, false, 48, false},
      {"garbage", QByteArray(3000, 'x'), pf24bit, false, 48, false},
      {"cut in the tables", good.left(200), pf24bit, false, 48, false},
      {"cut in the data", good.left(good.size() / 2), pf24bit, false, 48, false},
      {"end marker missing", good.left(good.size() - 2), pf24bit, false, 48, false},
      {"zero height", WithFrameSize(good, 64, 0), pf24bit, false, 48, false},
  };
  TempFolder folder;
  for (const Case& c : cases)
    for (bool fileForm : {true, false}) {
      SCOPED_TRACE(testing::Message() << FormName(fileForm) << ": " << c.name);
      TBitmap bitmap(3, 2, c.format);
      const Loaded r = Load(fileForm, bitmap, c.bytes, c.allow, c.wanted, folder);
      EXPECT_FALSE(r.ok);
      if (c.untouched) {
        EXPECT_EQ(QSize(bitmap.Width(), bitmap.Height()), QSize(3, 2));
        EXPECT_EQ(bitmap.PixelFormat(), c.format);
      }
      if (c.format == pf32bit && !c.allow) {
        EXPECT_EQ(r.width, fileForm ? -1 : 0);  // only the stream form reports a size
        EXPECT_EQ(r.height, fileForm ? -1 : 0);
      }
    }
  TBitmap bitmap;
  int width = 0, height = 0;
  qint64 size = 0;
  EXPECT_FALSE(LoadJpegFile(&bitmap, folder.File("missing.jpg"), true, 48, width, height, size));
  EXPECT_FALSE(LoadJpegFile(nullptr, folder.File("in.jpg"), true, 48, width, height, size));
  EXPECT_FALSE(LoadJpegStream(&bitmap, nullptr, 48));
}

// A pipe or a link to an endless device named like a JPEG is refused at once.
TEST(JpegIo, OnlyRegularFilesAreRead) {
  TempFolder temp;
  const QString pipe = temp.File("pipe.jpg"), zero = temp.File("zero.jpg");
  ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
  ASSERT_TRUE(QFile::link("/dev/zero", zero));
  for (const QString& path : {pipe, zero}) {
    TBitmap bitmap(1, 1, pf24bit);
    int w = -1, h = -1;
    qint64 size = -1;
    EXPECT_FALSE(LoadJpegFile(&bitmap, path, false, 100, w, h, size)) << path.toStdString();
  }
}

TEST(JpegIo, WrongPixelFormatRaisesOnSave) {
  TempFolder folder;
  const QString target = folder.File("out.jpg");
  test::WriteAll(target, "previous");
  TBitmap bitmap(16, 16, pf32bit);
  try {
    SaveJpegFile(&bitmap, target, 80);
    FAIL() << "no exception";
  } catch (const EFileError& e) {
    EXPECT_EQ(e.Message(), "Error writing JPEG to file");
  }
  EXPECT_EQ(test::ReadAll(target), "previous");
  EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList{"out.jpg"});
  QByteArray stream;
  try {
    SaveJpegStream(&bitmap, &stream, 80);
    FAIL() << "no exception";
  } catch (const EJpegInvalidOperation& e) {
    EXPECT_EQ(e.Message(), "Cannot save bitmap as JPEG with specified PixelFormat");
  }
  TBitmap good(16, 16, pf24bit);
  EXPECT_THROW(SaveJpegFile(&good, folder.File("no folder/out.jpg"), 80), EFileError);
}

TEST(JpegIo, RoundTripAtQuality80) {
  const QImage picture = MakePicture(320, 240, 4);
  TempFolder folder;
  for (TPixelFormat format : {pf24bit, pf8bit})
    for (bool fileForm : {true, false}) {
      SCOPED_TRACE(testing::Message() << FormName(fileForm) << " " << format);
      TBitmap source(picture);
      source.SetPixelFormat(format);
      QByteArray bytes;
      if (fileForm) {
        ASSERT_TRUE(SaveJpegFile(&source, folder.File("out.jpg"), 80));
        bytes = test::ReadAll(folder.File("out.jpg"));
      } else {
        ASSERT_TRUE(SaveJpegStream(&source, &bytes, 80));
      }
      TBitmap back(1, 1, format);
      ASSERT_TRUE(LoadJpegStream(&back, &bytes, 240));
      EXPECT_EQ(back.PixelFormat(), format);
      EXPECT_GT(Psnr(back, source.Image()), 30);
    }
  EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList{"out.jpg"});
}

// Markers and tables make these JPEGs larger than their pixels; the noise picture is
// larger even than its pixels plus the room kept for them.
TEST(JpegIo, StreamGrowsForSmallOrNoisyPictures) {
  QImage noise(128, 128, QImage::Format_Grayscale8);
  QRandomGenerator random(7);
  for (int y = 0; y < noise.height(); ++y)
    for (int x = 0; x < noise.width(); ++x) noise.scanLine(y)[x] = uchar(random.bounded(256));
  struct Case { QImage image; TPixelFormat format; int quality; };
  const Case cases[] = {
      {MakePicture(1, 1), pf24bit, 80}, {MakePicture(2, 2), pf24bit, 80},
      {MakePicture(1, 1), pf8bit, 80},  {noise, pf8bit, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.image.width() << " x " << c.image.height() << " " << c.format);
    TBitmap bitmap(c.image);
    bitmap.SetPixelFormat(c.format);
    QByteArray stream("old content");
    ASSERT_TRUE(SaveJpegStream(&bitmap, &stream, c.quality));
    EXPECT_GT(stream.size(), bitmap.ImageSize());
    EXPECT_TRUE(stream.startsWith("\xFF\xD8") && stream.endsWith("\xFF\xD9"));
    TBitmap back;
    ASSERT_TRUE(LoadJpegStream(&back, &stream, c.image.height()));
    EXPECT_EQ(QSize(back.Width(), back.Height()), c.image.size());
  }
}

TEST(JpegIo, ThreadsDecodeTheSameAsOneThread) {
  const QByteArray jpeg = QtJpeg(MakePicture(800, 600, 5));
  TempFolder folder;
  const QString path = folder.File("shared.jpg");
  test::WriteAll(path, jpeg);
  const int wanted[] = {70, 150, 300, 600};
  auto decode = [&](int i) {
    TBitmap bitmap;
    int width = 0, height = 0;
    qint64 size = 0;
    const int w = wanted[i % 4];
    bool ok = i % 2 ? LoadJpegFile(&bitmap, path, false, w, width, height, size)
                    : LoadJpegStream(&bitmap, &jpeg, false, w, width, height, size);
    return ok ? bitmap.Image() : QImage();
  };
  std::vector<QImage> alone;
  for (int i = 0; i < 8; ++i) alone.push_back(decode(i));
  std::vector<QImage> together(32);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int i = t; i < 32; i += 8) together[size_t(i)] = decode(i);
    });
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 32; ++i) {
    ASSERT_FALSE(together[size_t(i)].isNull()) << i;
    EXPECT_TRUE(together[size_t(i)] == alone[size_t(i % 8)]) << i;
  }
}

}  // namespace
}  // namespace velmora
