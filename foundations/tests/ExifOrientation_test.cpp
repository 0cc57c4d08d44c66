#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "foundations/ExifOrientation.h"
#include "foundations/PictureFormats.h"
#include "testsupport/Bytes.h"
#include "testsupport/CameraThumbnail.h"
#include "testsupport/OrientedPictures.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::TempFolder;

namespace {

struct OrientationCase {
  const char* Name;
  int Orientation;
  uint8_t Code;
};

// The camera's eight orientations and the rotation code that shows each upright.
const OrientationCase kOrientations[] = {
    {"AsTaken", 1, 0},    {"Mirrored", 2, 4},    {"HalfTurned", 3, 3}, {"Flipped", 4, 5},
    {"Transposed", 5, 7}, {"TurnedLeft", 6, 1}, {"Transversed", 7, 6}, {"TurnedRight", 8, 2},
};

}  // namespace

TEST(ExifOrientation, EightCameraFilesGiveTheirOrientationAndTheCodeThatUndoesIt) {
  TempFolder temp;
  std::vector<test::OrientedFile> files;
  for (const OrientationCase& c : kOrientations) files.push_back({temp.File(QString(c.Name) + ".jpg"), c.Orientation});
  ASSERT_EQ(test::WriteOrientedPictures(files), "");
  for (const OrientationCase& c : kOrientations) {
    SCOPED_TRACE(c.Name);
    const QString path = temp.File(QString(c.Name) + ".jpg");
    EXPECT_EQ(ReadExifOrientation(path), c.Orientation);
    EXPECT_EQ(RotationForExifOrientation(c.Orientation), c.Code);
    EXPECT_EQ(ExifRotationOf(path), c.Code);
  }
}

TEST(ExifOrientation, ValuesOutsideTheEightGiveTheCodeAsTaken) {
  for (int orientation : {-1, 0, 9, 255}) EXPECT_EQ(RotationForExifOrientation(orientation), 0) << orientation;
}

// A TIFF carries the same tag in its own first directory; Qt's TIFF reader must not turn
// the picture by it, or an album's code would turn it twice.
TEST(ExifOrientation, TiffOrientationIsReadAndNoReaderAppliesIt) {
  TempFolder temp;
  const QString path = temp.File("turned.tif");
  ASSERT_EQ(test::WriteOrientedPicture(path, 6, 64, 48), "");
  EXPECT_EQ(ReadExifOrientation(path), 6);
  TBitmap read;
  int width = 0, height = 0;
  qint64 bytes = 0;
  ReadPicture(path, read, width, height, bytes);
  // Stored turned left: 48 wide, 64 high, as the file holds it.
  EXPECT_EQ(width, 48);
  EXPECT_EQ(height, 64);
  EXPECT_EQ(read.Width(), 48);
  EXPECT_EQ(read.Height(), 64);

  // A TIFF whose directory lies after pixels larger than the head read first.
  const QString large = temp.File("large.tif");
  ASSERT_EQ(test::WriteOrientedPicture(large, 8, 400, 300), "");
  EXPECT_EQ(ReadExifOrientation(large), 8);
}

TEST(ExifOrientation, FilesWithoutOneOrThatAreNoPicturesGiveNone) {
  TempFolder temp;
  const QString plain = temp.File("plain.jpg");
  test::WritePicture(plain, 32, 24);
  const QString fifo = temp.File("pipe.jpg");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const QString empty = temp.File("empty.jpg");
  test::WriteAll(empty, {});
  struct Case {
    const char* Name;
    QString Path;
  } cases[] = {
      {"JpegWithoutCameraData", plain},
      {"MissingFile", temp.File("missing.jpg")},
      {"FifoNeverWaitedFor", fifo},
      {"EmptyFile", empty},
      {"Folder", temp.Path()},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadExifOrientation(c.Path), 0) << c.Name;
}

namespace {
// A JPEG head: start marker, an APP1 "Exif" segment holding Tiff, then the start of scan.
QByteArray JpegWithExif(const QByteArray& Tiff, int LengthAdjust = 0) {
  QByteArray body = QByteArray("Exif\0\0", 6) + Tiff;
  const int length = int(body.size()) + 2 + LengthAdjust;
  QByteArray out("\xFF\xD8\xFF\xE1", 4);
  test::PutBE(out, uint32_t(length), 2);
  out += body;
  out += QByteArray("\xFF\xDA\x00\x02", 4);
  return out;
}

// A little-endian TIFF header and one directory at offset 8 with the given entries.
QByteArray Tiff(int Count, uint16_t Tag, uint16_t Type, uint32_t Values, uint16_t Value, uint32_t Offset = 8) {
  QByteArray t("II*\0", 4);
  auto u16 = [&](uint16_t v) { test::PutLE(t, v, 2); };
  auto u32 = [&](uint32_t v) { test::PutLE(t, v, 4); };
  u32(Offset);
  u16(uint16_t(Count));
  for (int i = 0; i < std::min(Count, 4); ++i) {
    u16(Tag);
    u16(Type);
    u32(Values);
    u16(Value);
    u16(0);
  }
  return t;
}
}  // namespace

TEST(ExifOrientation, DamagedCameraDataGivesNoneAndReadsNothingBeyondTheBytes) {
  struct Case {
    const char* Name;
    QByteArray Bytes;
    int Expected;
  } cases[] = {
      {"Sound", JpegWithExif(Tiff(1, 0x0112, 3, 1, 6)), 6},
      {"BigEndian", JpegWithExif(QByteArray("MM\0*\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x08\0\0", 22)), 8},
      {"OtherTagOnly", JpegWithExif(Tiff(1, 0x0110, 3, 1, 6)), 0},
      {"NotAShort", JpegWithExif(Tiff(1, 0x0112, 4, 1, 6)), 0},
      {"TwoValues", JpegWithExif(Tiff(1, 0x0112, 3, 2, 6)), 0},
      {"ValueNine", JpegWithExif(Tiff(1, 0x0112, 3, 1, 9)), 0},
      {"CountBeyondTheSegment", JpegWithExif(Tiff(60000, 0x0110, 3, 1, 6)), 0},
      {"DirectoryBeyondTheSegment", JpegWithExif(Tiff(1, 0x0112, 3, 1, 6, 0xFFFFFFF0u)), 0},
      {"SegmentLongerThanTheBytes", JpegWithExif(Tiff(1, 0x0112, 3, 1, 6), 40000).left(30), 0},
      {"SegmentLengthBelowTwo", QByteArray("\xFF\xD8\xFF\xE1\x00\x01Exif", 10), 0},
      {"NoExifSignature", QByteArray("\xFF\xD8\xFF\xE1\x00\x08JFIF\0\0\xFF\xDA", 12), 0},
      {"NotAPicture", QByteArray("hello world"), 0},
      {"Empty", QByteArray(), 0},
  };
  for (const Case& c : cases) {
    test::KeepFuzzSeed("ExifOrientationFuzz", c.Bytes);
    EXPECT_EQ(ExifOrientationOfBytes(c.Bytes), c.Expected) << c.Name;
    // Every shorter head of it is read without going past its end.
    for (qsizetype n = 0; n < c.Bytes.size(); ++n) {
      const int found = ExifOrientationOfBytes(QByteArrayView(c.Bytes.constData(), n));
      EXPECT_TRUE(found == 0 || found == c.Expected) << c.Name << " cut at " << n;
    }
  }
}

TEST(CameraThumbnail, IsFoundWithThePictureSizeTheCameraRecorded) {
  const QByteArray thumb = test::FlatJpeg({160, 120}, qRgb(200, 20, 20));
  const QByteArray picture = test::WithCameraThumbnail(test::FlatJpeg({400, 300}, qRgb(20, 20, 200)), thumb, {4000, 3000});
  ExifThumbnail found;
  ASSERT_TRUE(FindExifThumbnail(picture, found));
  EXPECT_EQ(found.Jpeg.toByteArray(), thumb);
  EXPECT_EQ(QSize(found.PictureWidth, found.PictureHeight), QSize(4000, 3000));

  struct Case {
    const char* name;
    QByteArray bytes;
  };
  const Case none[] = {
      {"no camera segment", test::FlatJpeg({40, 30}, qRgb(1, 2, 3))},
      {"cut inside the thumbnail", picture.left(picture.indexOf(thumb) + 20)},
      {"not a JPEG", QByteArray("GIF89a") + thumb},
      {"empty", QByteArray()},
  };
  for (const Case& c : none) {
    ExifThumbnail nothing;
    EXPECT_FALSE(FindExifThumbnail(c.bytes, nothing)) << c.name;
    EXPECT_TRUE(nothing.Jpeg.isEmpty()) << c.name;
  }
}

TEST(CameraThumbnail, StandsForThePictureOnlyWhenItIsTheSamePictureWithRowsEnough) {
  struct Case {
    const char* name;
    QSize thumb, recorded, frame;
    bool quarterTurned;
    int rows;
    bool usable;
  };
  const Case cases[] = {
      {"a camera's 160 x 120 for 110 rows", {160, 120}, {4000, 3000}, {4000, 3000}, false, 110, true},
      {"exactly the rows", {160, 120}, {4000, 3000}, {4000, 3000}, false, 120, true},
      {"a row short", {160, 120}, {4000, 3000}, {4000, 3000}, false, 121, false},
      {"turned a quarter: its columns become rows", {160, 120}, {4000, 3000}, {4000, 3000}, true, 150, true},
      {"turned a quarter, columns short", {160, 120}, {4000, 3000}, {4000, 3000}, true, 161, false},
      {"a picture cut after the camera", {160, 120}, {4000, 3000}, {3000, 3000}, false, 110, false},
      {"no size recorded", {160, 120}, {0, 0}, {4000, 3000}, false, 110, false},
      {"bands above and below a wide picture", {160, 120}, {4000, 2250}, {4000, 2250}, false, 90, false},
      {"a wide picture's own shape", {160, 90}, {4000, 2250}, {4000, 2250}, false, 90, true},
      {"a shape off by under a pixel", {160, 107}, {4000, 2666}, {4000, 2666}, false, 100, true},
      {"an empty thumbnail", {0, 0}, {4000, 3000}, {4000, 3000}, false, 110, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExifThumbnailUsable(c.thumb, c.recorded, c.frame, c.quarterTurned, c.rows), c.usable) << c.name;
}
