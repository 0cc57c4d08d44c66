#include <algorithm>
#include "platform/Compressors.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/Exception.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

TEST(CompressorsTest, RegistryHasMotionJpegAndOnlyCodesOfFourCharacters) {
  const auto list = Compressors::Installed();
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front().FourCC, "MJPG");
  for (const CompressorInfo& c : list) {
    EXPECT_EQ(c.FourCC.size(), 4) << c.FourCC.toStdString();
    EXPECT_LE(c.Name.size(), 16) << c.Name.toStdString();
  }
}

// Every installed compressor takes ordinary frames and gives at least one key frame
// once flushed.
TEST(CompressorsTest, EveryInstalledCompressorCompressesAFrame) {
  const QImage picture = test::MakePicture(64, 48, 3).convertToFormat(QImage::Format_BGR888);
  for (const CompressorInfo& c : Compressors::Installed()) {
    SCOPED_TRACE(c.FourCC.toStdString());
    CompressorOptions o;
    o.Width = 64;
    o.Height = 48;
    auto compressor = Compressors::Open(c.FourCC, o);
    std::vector<CompressedSample> out;
    compressor->Compress(picture.constBits(), int(picture.bytesPerLine()), true, out);
    compressor->Flush(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].KeyFrame);
    EXPECT_GT(out[0].Data.size(), 0);
  }
}

// A key frame each second at 25 frames/s: Video 1 makes frames 0, 25 and 50 of 75 key frames.
TEST(CompressorsTest, KeyFramesComeEveryKeyFrameEveryFrames) {
  for (const CompressorInfo& c : Compressors::Installed()) {
    if (c.FourCC != "MSVC") continue;
    CompressorOptions o;
    o.Width = 64;
    o.Height = 48;
    o.KeyFrameEvery = 25;
    o.FrameTimeMs = 40;
    auto compressor = Compressors::Open(c.FourCC, o);
    std::vector<CompressedSample> out;
    for (int i = 0; i < 75; ++i) {
      const QImage picture = test::MakePicture(64, 48, i % 7).convertToFormat(QImage::Format_BGR888);
      compressor->Compress(picture.constBits(), int(picture.bytesPerLine()), false, out);
    }
    compressor->Flush(out);
    ASSERT_EQ(out.size(), 75u);
    std::vector<int> keys;
    for (int i = 0; i < 75; ++i)
      if (out[size_t(i)].KeyFrame) keys.push_back(i);
    if (c.FourCC == "MSVC") {
      EXPECT_EQ(keys, (std::vector<int>{0, 25, 50}));
    }
  }
}

TEST(CompressorsTest, MotionJpegFramesAreJpegPictures) {
  const QImage picture = test::MakePicture(80, 60, 1).convertToFormat(QImage::Format_BGR888);
  CompressorOptions o;
  o.Width = 80;
  o.Height = 60;
  o.Quality = 9500;
  auto compressor = Compressors::Open("MJPG", o);
  std::vector<CompressedSample> out;
  compressor->Compress(picture.constBits(), int(picture.bytesPerLine()), false, out);
  ASSERT_EQ(out.size(), 1u);
  const QImage decoded = QImage::fromData(out[0].Data, "JPEG");
  ASSERT_EQ(decoded.size(), picture.size());
  const QRgb a = picture.pixel(40, 30), b = decoded.pixel(40, 30);
  EXPECT_NEAR(qRed(a), qRed(b), 12);
  EXPECT_NEAR(qGreen(a), qGreen(b), 12);
  EXPECT_NEAR(qBlue(a), qBlue(b), 12);
}

struct Refusal {
  const char* name;
  const char* code;
  int width, height, bits;
};

class CompressorRefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(CompressorRefusalTest, CannotCompress) {
  const Refusal r = GetParam();
  EXPECT_FALSE(Compressors::CanCompress(r.code, r.width, r.height, r.bits));
}

INSTANTIATE_TEST_SUITE_P(Cases, CompressorRefusalTest,
                         ::testing::Values(Refusal{"UnknownCode", "ZZZZ", 64, 48, 24},
                                           Refusal{"CodeInOtherLetterCase", "mjpg", 64, 48, 24},
                                           Refusal{"ZeroWidth", "MJPG", 0, 48, 24},
                                           Refusal{"NegativeHeight", "MJPG", 64, -2, 24},
                                           Refusal{"EightBitFrames", "MJPG", 64, 48, 8},
                                           Refusal{"Mpeg4ZeroSize", "FMP4", 0, 0, 24}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CompressorsTest, OpeningAnUnknownCodeThrows) {
  CompressorOptions o;
  o.Width = 16;
  o.Height = 16;
  EXPECT_THROW(Compressors::Open("NONE", o), Exception);
}
