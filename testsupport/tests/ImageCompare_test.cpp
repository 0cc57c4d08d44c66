#include "testsupport/ImageCompare.h"

#include <gtest/gtest.h>

#include <QColor>
#include <functional>
#include <string>

using namespace velmora;
using namespace velmora::test;

namespace {

QImage Filled(int w, int h, QRgb colour, QImage::Format format = QImage::Format_RGB32) {
  QImage image(w, h, format);
  image.fill(QColor::fromRgba(colour));
  return image;
}

struct CompareCase {
  const char* name;
  std::function<::testing::AssertionResult()> compare;
  bool same;
  const char* message;  // part of the failure message; empty when the pictures match
};

class ImageCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(ImageCompareTest, TellsWhetherAndWhereTheyDiffer) {
  const CompareCase& c = GetParam();
  const ::testing::AssertionResult result = c.compare();
  EXPECT_EQ(bool(result), c.same);
  EXPECT_NE(std::string(result.message()).find(c.message), std::string::npos) << result.message();
}

QImage WithDot(int x, int y, QRgb colour) {
  QImage image = Filled(6, 4, qRgb(10, 20, 30));
  image.setPixel(x, y, colour);
  return image;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImageCompareTest,
    ::testing::Values(
        CompareCase{"SameColoursInOtherFormats",
                    [] { return SamePicture(Filled(5, 3, qRgb(1, 2, 3)), Filled(5, 3, qRgb(1, 2, 3), QImage::Format_BGR888)); },
                    true, ""},
        CompareCase{"OtherSize", [] { return SamePicture(Filled(5, 3, 0), Filled(3, 5, 0)); }, false,
                    "sizes differ: 5x3 and 3x5"},
        CompareCase{"FirstDifferingPixelNamed",
                    [] { return SamePicture(WithDot(4, 2, qRgb(11, 20, 30)), Filled(6, 4, qRgb(10, 20, 30))); }, false,
                    "first difference at (4, 2): rgba(11,20,30,255) and rgba(10,20,30,255)"},
        CompareCase{"EarlierRowComesFirst",
                    [] {
                      QImage a = WithDot(5, 1, qRgb(0, 0, 0));
                      a.setPixel(0, 3, qRgb(0, 0, 0));
                      return SamePicture(a, Filled(6, 4, qRgb(10, 20, 30)));
                    },
                    false, "at (5, 1)"},
        CompareCase{"WithinTolerance",
                    [] { return PicturesWithin(WithDot(1, 1, qRgb(14, 16, 30)), Filled(6, 4, qRgb(10, 20, 30)), 4); },
                    true, ""},
        CompareCase{"PastTolerance",
                    [] { return PicturesWithin(WithDot(1, 1, qRgb(10, 20, 35)), Filled(6, 4, qRgb(10, 20, 30)), 4); },
                    false, "first difference at (1, 1): rgba(10,20,35,255) and rgba(10,20,30,255) (tolerance 4)"},
        CompareCase{"AlphaCounts",
                    [] {
                      return SamePicture(Filled(2, 2, qRgba(1, 2, 3, 255), QImage::Format_ARGB32),
                                         Filled(2, 2, qRgba(1, 2, 3, 128), QImage::Format_ARGB32));
                    },
                    false, "rgba(1,2,3,255) and rgba(1,2,3,128)"},
        CompareCase{"BitmapsOfOtherFormats",
                    [] {
                      TBitmap a(4, 4, pf24bit), b(4, 4, pf32bit);
                      a.Image().fill(0);
                      b.Image().fill(qRgb(0, 0, 0));
                      return SameBitmap(a, b);
                    },
                    false, "pixel formats differ"},
        CompareCase{"EqualBitmaps",
                    [] {
                      TBitmap a(4, 4, pf24bit), b(4, 4, pf24bit);
                      a.Image().fill(qRgb(9, 8, 7));
                      b.Image().fill(qRgb(9, 8, 7));
                      return SameBitmap(a, b);
                    },
                    true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
