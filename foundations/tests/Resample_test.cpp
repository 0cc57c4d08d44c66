#include "foundations/Resample.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>
#include <thread>
#include <vector>

#include "foundations/GraphicsRoutines.h"
#include "platform/Exception.h"
#include "testsupport/ImageCompare.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::SameBitmap;
using velmora::test::SamePicture;

namespace {

using Rows = std::vector<std::vector<int>>;

// A 24-bit bitmap with the same value in all three channels, given row by row.
TBitmap Grey(const Rows& rows) {
  TBitmap b(int(rows[0].size()), int(rows.size()));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x)
      for (int c = 0; c < 3; ++c) b.ScanLine(y)[x * 3 + c] = uchar(rows[size_t(y)][size_t(x)]);
  return b;
}

TBitmap Uniform(int w, int h, int v) { return Grey(Rows(size_t(h), std::vector<int>(size_t(w), v))); }

// Channel c (0 blue, 1 green, 2 red) of pixel (x, y).
int At(const TBitmap& b, int x, int y, int c = 0) { return b.ScanLine(y)[x * 3 + c]; }

Rows Values(const TBitmap& b) {
  Rows rows(size_t(b.Height()), std::vector<int>(size_t(b.Width())));
  for (int y = 0; y < b.Height(); ++y)
    for (int x = 0; x < b.Width(); ++x) rows[size_t(y)][size_t(x)] = At(b, x, y);
  return rows;
}

QString AssertionText(const std::function<void()>& call) {
  try {
    call();
  } catch (const EAssertionFailed& e) {
    return e.Message();
  }
  return QString();
}

}  // namespace

TEST(ResampleFilters, KernelValuesAndDefaultRadii) {
  struct Case {
    TResampleFilter filter;
    float x, value, radius;
  };
  const Case cases[] = {
      {rfBox, 0.5f, 1, 0.5f},           {rfBox, -0.5f, 0, 0.5f},    {rfTriangle, -0.25f, 0.75f, 1},
      {rfHermite, 0.5f, 0.5f, 1},       {rfBell, 0, 0.75f, 1.5f},   {rfBell, 1, 0.125f, 1.5f},
      {rfSpline, 0, 2.0f / 3, 2},       {rfSpline, 1, 1.0f / 6, 2}, {rfLanczos3, 0, 1, 3},
      {rfLanczos3, 0.5f, 0.607927f, 3}, {rfLanczos3, 3, 0, 3},      {rfMitchell, 0, 8.0f / 9, 2},
      {rfMitchell, -1, 1.0f / 18, 2},   {rfMitchell, 2, 0, 2},
  };
  for (const Case& c : cases) {
    const TResampleFilterInfo& info = ResampleFilterInfo(c.filter);
    EXPECT_NEAR(info.Filter(c.x), c.value, 1e-5) << "filter " << c.filter << " at " << c.x;
    EXPECT_EQ(info.Radius, c.radius);
  }
  EXPECT_LT(Lanczos3Filter(1.5f), 0);
  EXPECT_NEAR(Lanczos3Filter(1), 0, 1e-6);
}

TEST(BoxDownsample, AveragesBoxesRoundingHalvesDown) {
  TBitmap grey = Uniform(4, 4, 100), out;
  BoxDownsample(&grey, &out, 2, 2);
  EXPECT_EQ(Values(out), (Rows{{100, 100}, {100, 100}}));

  // 3 -> 2 gives spans 1 and 2; the 2 x 2 box of the last pixel sums 102, 25.5 rounds to
  // 25 with the 16.16 reciprocal, and 103 gives 26.
  for (auto [last, expected] : {std::pair{41, 25}, std::pair{42, 25}, std::pair{43, 26}}) {
    TBitmap src = Grey({{0, 0, 0}, {0, 10, 20}, {0, 30, last}});
    BoxDownsample(&src, &out, 2, 2);
    EXPECT_EQ(At(out, 1, 1), expected) << "last " << last;
    EXPECT_EQ(At(out, 0, 0), 0);
  }
}

TEST(BoxDownsample, SharpensOnlyAboveHeightRatioOneAndAHalf) {
  TBitmap out;
  // 2 x 2 blocks shrink exactly to their values, then height ratio 2 sharpens with 1.3:
  // 200 x 81265 and 400 x 3932 give 248 - 24.
  TBitmap blocks = Grey({{100, 100, 100, 100, 100, 100},
                         {100, 100, 100, 100, 100, 100},
                         {100, 100, 200, 200, 100, 100},
                         {100, 100, 200, 200, 100, 100},
                         {100, 100, 100, 100, 100, 100},
                         {100, 100, 100, 100, 100, 100}});
  BoxDownsample(&blocks, &out, 3, 3);
  EXPECT_EQ(Values(out), (Rows{{100, 100, 100}, {100, 224, 100}, {100, 100, 100}}));

  // Ratio 3 sharpens with 1.4: 264 - 32.
  Rows nine(9, std::vector<int>(9, 100));
  for (int y = 3; y < 6; ++y)
    for (int x = 3; x < 6; ++x) nine[size_t(y)][size_t(x)] = 200;
  TBitmap big = Grey(nine);
  BoxDownsample(&big, &out, 3, 3);
  EXPECT_EQ(At(out, 1, 1), 232);

  // Height ratio exactly 1.5 (rows 0 | 1 2 | 3 | 4 5): no sharpening of the bright row.
  TBitmap rows = Grey({{0, 0, 0, 0, 0, 0},
                       {100, 100, 100, 100, 100, 100},
                       {100, 100, 100, 100, 100, 100},
                       {0, 0, 0, 0, 0, 0},
                       {0, 0, 0, 0, 0, 0},
                       {0, 0, 0, 0, 0, 0}});
  BoxDownsample(&rows, &out, 3, 4);
  EXPECT_EQ(Values(out), (Rows{{0, 0, 0}, {100, 100, 100}, {0, 0, 0}, {0, 0, 0}}));
}

TEST(BoxDownsample, NotSmallerBothWaysCopiesSourceCentred) {
  Rows rows(12, std::vector<int>(4));
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 4; ++x) rows[size_t(y)][size_t(x)] = y * 10 + x;
  TBitmap src = Grey(rows), out;
  BoxDownsample(&src, &out, 14, 2);  // 10 wider, 10 lower: rows 5 and 6, 5 to the right
  EXPECT_EQ(Values(out), (Rows{{255, 255, 255, 255, 255, 50, 51, 52, 53, 255, 255, 255, 255, 255},
                               {255, 255, 255, 255, 255, 60, 61, 62, 63, 255, 255, 255, 255, 255}}));
  BoxDownsample(&src, &out, 4, 12);
  EXPECT_TRUE(SameBitmap(out, src));
}

TEST(BoxDownsample, WideSourcesAndHugeBoxes) {
  // Edge positions beyond 2^32 / 65536 = 65536 source pixels need 64-bit products.
  TBitmap wide(70000, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 70000; ++x) std::memset(wide.ScanLine(y) + x * 3, (x / 10000) * 30, 3);
  TBitmap out;
  BoxDownsample(&wide, &out, 7, 2);
  EXPECT_EQ(Values(out), (Rows{{0, 30, 60, 90, 120, 150, 180}, {0, 30, 60, 90, 120, 150, 180}}));

  NearestResize(&wide, &out, 7, 1);
  EXPECT_EQ(Values(out), (Rows{{0, 30, 60, 90, 120, 150, 180}}));

  // 600 x 600 boxes: a 16.16 reciprocal of 360000 pixels would be 0.
  TBitmap grey = Uniform(1200, 1200, 200);
  BoxDownsample(&grey, &out, 2, 2);
  EXPECT_EQ(Values(out), (Rows{{200, 200}, {200, 200}}));
}

TEST(BoxDownsample, Checks) {
  TBitmap b = Uniform(4, 4, 0);
  EXPECT_EQ(AssertionText([&] { BoxDownsample(nullptr, &b, 2, 2); }),
            "Source and Destination Bitmaps must have been created");
  EXPECT_EQ(AssertionText([&] { BoxDownsample(&b, &b, 0, 2); }), "Destination must have positive width and height");
}

TEST(Sharpen, KernelRoundingAndChecks) {
  struct Case {
    float alpha;
    int grey, sharpen, sharpenBitmap;
  };
  // A uniform area keeps its value or comes out one step off, differently for the two.
  for (const Case& c : {Case{1.3f, 100, 100, 100}, Case{1.3f, 5, 5, 6}, Case{1.5f, 1, 1, 0}}) {
    TBitmap src = Uniform(3, 3, c.grey), a, b;
    Sharpen(&src, &a, c.alpha);
    SharpenBitmap(&src, &b, c.alpha);
    EXPECT_EQ(At(a, 1, 1), c.sharpen) << c.alpha << " " << c.grey;
    EXPECT_EQ(At(b, 1, 1), c.sharpenBitmap) << c.alpha << " " << c.grey;
  }

  // Edges stay, results clamp at both ends.
  TBitmap peak = Grey({{9, 0, 7}, {0, 200, 0}, {5, 0, 3}}), out;
  Sharpen(&peak, &out, 3.0f);
  EXPECT_EQ(Values(out), (Rows{{9, 0, 7}, {0, 255, 0}, {5, 0, 3}}));
  TBitmap dip = Grey({{200, 200, 200}, {200, 10, 200}, {200, 200, 200}});
  Sharpen(&dip, &out, 3.0f);
  EXPECT_EQ(At(out, 1, 1), 0);

  TBitmap small = Uniform(2, 5, 0), ok = Uniform(3, 3, 0);
  for (auto sharpen : {&Sharpen, &SharpenBitmap}) {
    auto run = [&](TBitmap* s, TBitmap* t, float alpha) { return AssertionText([&] { sharpen(s, t, alpha); }); };
    EXPECT_EQ(run(&small, &out, 1.3f), "Bitmap must be at least 3x3");
    EXPECT_EQ(run(&ok, &out, 1.0f), "Alpha must be >1 and <6");
    EXPECT_EQ(run(&ok, &out, 6.0f), "Alpha must be >1 and <6");
    EXPECT_EQ(run(nullptr, &out, 1.3f), "Source or target bitmap is nil");
  }
}

TEST(FilterStretch, FirstAndLastPixelsLineUp) {
  TBitmap two = Grey({{0, 200}}), out(3, 1);
  FilterStretch(rfTriangle, &two, &out);
  EXPECT_EQ(Values(out), (Rows{{0, 100, 200}}));

  // 5 -> 1 uses the plain ratio 0.2: the triangle widened to 5 pixels and mirrored at the
  // left edge weights the last pixel 0.4 of 5.
  TBitmap five = Grey({{0, 0, 0, 0, 250}}), one(1, 1);
  FilterStretch(rfTriangle, &five, &one);
  EXPECT_EQ(At(one, 0, 0), 20);

  // Same size is the identity.
  TBitmap pic(test::MakePicture(9, 7, 3)), same(9, 7);
  pic.SetPixelFormat(pf24bit);
  FilterStretch(rfTriangle, &pic, &same);
  EXPECT_TRUE(SameBitmap(pic, same));
}

TEST(FilterStretch, OnePixelSourceWithEveryKernel) {
  // A kernel wider than the source reaches past its mirrored edge.
  for (int f = 0; f < ResampleFilterCount; ++f) {
    TBitmap dot = Grey({{77}}), out;
    ResampleBitmap(5, 4, TResampleFilter(f), 0, &dot, &out);
    EXPECT_EQ(Values(out), Rows(4, std::vector<int>(5, 77))) << "filter " << f;
  }
}

TEST(FilterStretch, NegativeLobesStayInByteRange) {
  Rows edge(2, std::vector<int>(8, 0));
  for (auto& row : edge) std::fill(row.begin() + 4, row.end(), 255);
  for (TResampleFilter f : {rfLanczos3, rfMitchell}) {
    TBitmap src = Grey(edge), out;
    ResampleBitmap(29, 2, f, 0, &src, &out);
    for (int x = 0; x < 29; ++x) {
      if (x < 10) {
        EXPECT_LE(At(out, x, 0), 20) << f << " x " << x;
      } else if (x > 18) {
        EXPECT_GE(At(out, x, 0), 235) << f << " x " << x;
      }
    }
    EXPECT_EQ(At(out, 0, 0), 0);
    EXPECT_EQ(At(out, 28, 1), 255);
  }
}

TEST(FilterStretch, ZeroSizeLeavesTargetAlone) {
  TBitmap empty, target = Uniform(2, 2, 9);
  FilterStretch(rfLanczos3, &empty, &target);
  EXPECT_EQ(Values(target), (Rows{{9, 9}, {9, 9}}));
}

// Stretching straight into a 32-bit picture must give FilterStretch's pixels in the 32-bit
// form, from either source form, with any number of threads (more than the columns or rows
// to share included), and refuse what it cannot read or write with the target untouched.
TEST(FilterStretchInto, SamePixelsAsFilterStretchOrRefuses) {
  struct Case {
    const char* name;
    QSize source, target;
    TResampleFilter filter;
    QImage::Format sourceFormat;
    int threads;
    bool done = true;
    QImage::Format targetFormat = QImage::Format_RGB32;
  };
  const Case cases[] = {
      {"24-bit enlargement, one thread", {61, 37}, {83, 50}, rfTriangle, QImage::Format_BGR888, 1},
      {"32-bit enlargement, four threads", {200, 90}, {267, 120}, rfTriangle, QImage::Format_RGB32, 4},
      {"odd bands over wide kernels", {150, 70}, {301, 141}, rfLanczos3, QImage::Format_RGB32, 3},
      {"shrink", {240, 150}, {97, 61}, rfMitchell, QImage::Format_BGR888, 2},
      {"more threads than columns or rows", {9, 5}, {14, 7}, rfTriangle, QImage::Format_RGB32, 8},
      {"one pixel", {1, 1}, {5, 3}, rfBell, QImage::Format_RGB32, 2},
      {"source of another form", {20, 20}, {30, 30}, rfTriangle, QImage::Format_RGB888, 2, false},
      {"target of another form", {20, 20}, {30, 30}, rfTriangle, QImage::Format_RGB32, 2, false,
       QImage::Format_ARGB32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage source =
        test::MakePicture(c.source.width(), c.source.height(), 5).convertToFormat(c.sourceFormat);
    QImage target(c.target, c.targetFormat);
    target.fill(QColor(10, 200, 30));
    const QImage before = target;
    ASSERT_EQ(FilterStretchInto(c.filter, source, target, c.threads), c.done);
    if (!c.done) {
      EXPECT_EQ(target, before);
      continue;
    }
    TBitmap expected;
    TBitmap from(source.convertToFormat(QImage::Format_BGR888));
    ResampleBitmap(c.target.width(), c.target.height(), c.filter, 0, &from, &expected);
    expected.SetPixelFormat(pf32bit);
    EXPECT_TRUE(SamePicture(target, expected.Image()));
  }
}

// A source changed in one area: its stretch is the old stretch with only the area's reach
// stretched again, and nothing outside the reach is changed by the change.
TEST(FilterStretchAreaInto, MendsTheReachOfAChangedArea) {
  struct Case {
    const char* name;
    QSize source, target;
    TResampleFilter filter;
    QImage::Format sourceFormat;
    QRect changed;
    int threads;
  };
  const Case cases[] = {
      {"a button's square near the corner of an enlargement", {160, 90}, {213, 120}, rfTriangle,
       QImage::Format_RGB32, {140, 70, 12, 12}, 4},
      {"a thin line along the top edge", {120, 80}, {160, 107}, rfTriangle, QImage::Format_RGB32, {0, 0, 120, 1}, 2},
      {"one pixel in the middle, wide kernel", {90, 60}, {181, 121}, rfLanczos3, QImage::Format_BGR888,
       {45, 30, 1, 1}, 1},
      {"the left column of a shrink", {200, 120}, {83, 50}, rfMitchell, QImage::Format_RGB32, {0, 0, 1, 120}, 3},
      {"an area reaching past the source", {50, 40}, {75, 60}, rfTriangle, QImage::Format_RGB32,
       {40, 30, 30, 30}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage before = test::MakePicture(c.source.width(), c.source.height(), 3).convertToFormat(c.sourceFormat);
    QImage after = before;
    {
      QPainter p(&after);
      p.fillRect(c.changed, QColor(250, 7, 130));
    }
    QImage stretched(c.target, QImage::Format_RGB32), expected(c.target, QImage::Format_RGB32);
    ASSERT_TRUE(FilterStretchInto(c.filter, before, stretched, 2));
    ASSERT_TRUE(FilterStretchInto(c.filter, after, expected, 2));
    const QRect reach = FilterStretchReach(c.filter, c.source, c.target, c.changed);
    ASSERT_FALSE(reach.isEmpty());
    // Outside the reach the change changed nothing.
    for (int y = 0; y < c.target.height(); ++y)
      for (int x = 0; x < c.target.width(); ++x)
        if (!reach.contains(x, y)) { ASSERT_EQ(stretched.pixel(x, y), expected.pixel(x, y)) << x << "," << y; }
    ASSERT_TRUE(FilterStretchAreaInto(c.filter, after, stretched, reach, c.threads));
    EXPECT_TRUE(SamePicture(stretched, expected));
  }
}

TEST(FilterStretchAreaInto, WritesNothingOutsideItsAreaAndRefusesOtherForms) {
  const QImage source = test::MakePicture(40, 30, 2).convertToFormat(QImage::Format_RGB32);
  QImage target(60, 45, QImage::Format_RGB32);
  target.fill(QColor(1, 2, 3));
  ASSERT_TRUE(FilterStretchAreaInto(rfTriangle, source, target, QRect(10, 5, 20, 15), 2));
  QImage whole(60, 45, QImage::Format_RGB32);
  ASSERT_TRUE(FilterStretchInto(rfTriangle, source, whole, 1));
  for (int y = 0; y < 45; ++y)
    for (int x = 0; x < 60; ++x)
      ASSERT_EQ(target.pixel(x, y), QRect(10, 5, 20, 15).contains(x, y) ? whole.pixel(x, y) : qRgb(1, 2, 3));
  QImage other(60, 45, QImage::Format_ARGB32);
  other.fill(0);
  EXPECT_FALSE(FilterStretchAreaInto(rfTriangle, source, other, QRect(0, 0, 10, 10), 1));
  EXPECT_EQ(other.pixel(0, 0), 0u);
  EXPECT_TRUE(FilterStretchReach(rfTriangle, {40, 30}, {60, 45}, QRect(50, 50, 5, 5)).isEmpty());
}

TEST(ResampleBitmap, InPlaceAndSameBitmap) {
  TBitmap pic(test::MakePicture(40, 30, 1)), copy;
  ResampleBitmap(17, 11, rfLanczos3, 0, &pic, &copy);
  TBitmap inPlace = pic;
  ResampleInPlace(17, 11, rfLanczos3, 0, &inPlace);
  EXPECT_TRUE(SameBitmap(inPlace, copy));
  ResampleBitmap(17, 11, rfLanczos3, 0, &pic, &pic);
  EXPECT_TRUE(SameBitmap(pic, copy));
}

// The weights of a stretch are kept for the next one of the same sizes: a stretch made
// after others (of the same sizes with other kernels, of other sizes) has the pixels of
// the same stretch made first on a thread of its own.
TEST(ResampleBitmap, RepeatedStretchesAsIfFirst) {
  struct Case {
    const char* name;
    int width, height;
    TResampleFilter filter;
    float radius;  // 0: the kernel's own
  };
  const Case cases[] = {
      {"thumbnail, Lanczos", 120, 90, rfLanczos3, 0},
      {"thumbnail, Mitchell at Lanczos's radius", 120, 90, rfMitchell, 3},
      {"thumbnail, Lanczos cut short", 120, 90, rfLanczos3, 2},
      {"same sizes swapped", 90, 120, rfLanczos3, 0},
      {"enlarged", 333, 250, rfLanczos3, 0},
      {"thumbnail again", 120, 90, rfLanczos3, 0},
      {"one column", 1, 90, rfSpline, 0},
      {"thumbnail, box", 120, 90, rfBox, 0},
      {"thumbnail, Lanczos last", 120, 90, rfLanczos3, 0},
  };
  const TBitmap pic(test::MakePicture(147, 110, 3));
  auto stretch = [&](const Case& c) {
    TBitmap source = pic, target;
    ResampleBitmap(c.width, c.height, c.filter, c.radius, &source, &target);
    return target;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TBitmap repeated = stretch(c);
    TBitmap first;
    std::thread([&] { first = stretch(c); }).join();
    EXPECT_TRUE(SameBitmap(repeated, first));
  }
}

TEST(DecimateBitmap, KeepsEveryStepthPixel) {
  Rows rows(7, std::vector<int>(10));
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 10; ++x) rows[size_t(y)][size_t(x)] = y * 10 + x;
  TBitmap src = Grey(rows), out;
  DecimateBitmap(&src, &out, 3);
  EXPECT_EQ(Values(out), (Rows{{0, 3, 6, 9}, {30, 33, 36, 39}, {60, 63, 66, 69}}));
  DecimateBitmap(&src, &out, 1);
  EXPECT_TRUE(SameBitmap(out, src));
  EXPECT_EQ(AssertionText([&] { DecimateBitmap(&src, &out, 0); }), "Step must be positive");
  EXPECT_EQ(AssertionText([&] { DecimateBitmap(&src, nullptr, 2); }), "Bitmaps must be assigned");
}

TEST(FastShrink, StepKeepsBothSizesMoreThan200Above) {
  struct Case {
    int w, h, width, height, step;
  };
  for (const Case& c : {Case{4000, 3000, 160, 120, 9}, Case{1000, 1000, 800, 800, 1}, Case{761, 2000, 180, 180, 2},
                        Case{760, 2000, 180, 180, 1}}) {
    EXPECT_EQ(FastShrinkStep(c.w, c.h, c.width, c.height), c.step) << c.w << " x " << c.h;
  }

  // Decimation by 2, then the box filter.
  TBitmap pic(test::MakePicture(500, 460, 2)), out, decimated, expected;
  FastShrink(&pic, &out, 20, 15);
  DecimateBitmap(&pic, &decimated, 2);
  BoxDownsample(&decimated, &expected, 20, 15);
  EXPECT_TRUE(SameBitmap(out, expected));

  // A part of the source.
  TBitmap part(pic.Image().copy(10, 20, 50, 40));
  FastShrinkRect(&pic, &out, QRect(10, 20, 50, 40), 5, 4);
  BoxDownsample(&part, &expected, 5, 4);
  EXPECT_TRUE(SameBitmap(out, expected));
}

TEST(NearestAndQuickSmoothResize, PickAndSmoothPixels) {
  TBitmap row = Grey({{10, 20, 30, 40}}), out;
  NearestResize(&row, &out, 2, 1);
  EXPECT_EQ(Values(out), (Rows{{10, 30}}));
  NearestResize(&row, &out, 8, 1);
  EXPECT_EQ(Values(out), (Rows{{10, 10, 20, 20, 30, 30, 40, 40}}));

  // (n + s + w + e) / 7 + 3c / 7 around the sample.
  struct Case {
    int c, n, s, w, e, value;
  };
  for (const Case& k : {Case{100, 30, 30, 30, 30, 60}, Case{0, 10, 0, 0, 0, 1}, Case{1, 3, 0, 0, 0, 1},
                        Case{255, 255, 255, 255, 255, 255}, Case{2, 0, 0, 0, 1, 1}}) {
    TBitmap src = Grey({{0, k.n, 0}, {k.w, k.c, k.e}, {0, k.s, 0}});
    QuickSmoothResize(1, 1, &src, &out);
    EXPECT_EQ(At(out, 0, 0), k.value) << k.c << " " << k.n;
  }

  // Too small for five points: nearest-pixel.
  TBitmap tiny = Grey({{1, 2}, {3, 4}}), nearest;
  QuickSmoothResize(4, 4, &tiny, &out);
  NearestResize(&tiny, &nearest, 4, 4);
  EXPECT_TRUE(SameBitmap(out, nearest));
}

TEST(DrawScaled, ShrinksThroughFastShrinkElseStretchesNearest) {
  TBitmap pic(test::MakePicture(64, 48, 4));
  pic.SetPixelFormat(pf24bit);
  QImage canvas(40, 40, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter p(&canvas);
    DrawScaled(p, QRect(5, 5, 16, 12), &pic, QRect(0, 0, 64, 48), true);
  }
  TBitmap expected;
  FastShrink(&pic, &expected, 16, 12);
  EXPECT_TRUE(SamePicture(canvas.copy(5, 5, 16, 12), expected.Image()));

  TBitmap dots = Grey({{0, 255}});
  {
    QPainter p(&canvas);
    DrawScaled(p, QRect(0, 0, 4, 2), &dots, QRect(0, 0, 2, 1), true);
  }
  EXPECT_EQ(canvas.pixel(1, 1), qRgb(0, 0, 0));
  EXPECT_EQ(canvas.pixel(2, 0), qRgb(255, 255, 255));
}

// Writing the box shrink straight into a canvas must give the painter route's pixels, in
// its rectangle only, for either source format, any offsets and any number of bands; a
// shrink it cannot reproduce exactly is refused with the canvas untouched.
TEST(BoxShrinkInto, SamePixelsAsDrawScaledOrRefuses) {
  struct Case {
    const char* name;
    TPixelFormat format;
    QRect source, dest;
    int threads;
    bool done;
    QImage::Format canvasFormat = QImage::Format_RGB32;
    QSize picture = QSize(240, 150);
  };
  const Case cases[] = {
      {"24-bit whole picture, one band", pf24bit, QRect(0, 0, 240, 150), QRect(0, 0, 200, 120), 1, true},
      {"32-bit window into an offset target, three bands", pf32bit, QRect(17, 9, 203, 131), QRect(9, 4, 170, 97), 3,
       true},
      {"more threads than bands of rows", pf24bit, QRect(5, 5, 230, 28), QRect(3, 3, 190, 20), 8, true},
      {"odd band edges", pf32bit, QRect(0, 0, 240, 150), QRect(1, 2, 161, 101), 7, true},
      {"several bands of rows a thread", pf32bit, QRect(3, 1, 236, 148), QRect(2, 1, 211, 127), 2, true},
      {"same height is no shrink", pf24bit, QRect(0, 0, 240, 150), QRect(0, 0, 200, 150), 2, false},
      {"height ratio above 1.5 sharpens", pf24bit, QRect(0, 0, 240, 150), QRect(0, 0, 200, 90), 2, false},
      {"tiny target is never sharpened", pf24bit, QRect(0, 0, 240, 150), QRect(0, 0, 2, 2), 2, true},
      {"tiny target of a big source decimates", pf24bit, QRect(0, 0, 420, 420), QRect(0, 0, 2, 2), 2, false,
       QImage::Format_RGB32, QSize(420, 420)},
      {"source rectangle beyond the picture", pf24bit, QRect(100, 0, 160, 150), QRect(0, 0, 100, 100), 2, false},
      {"target rectangle beyond the canvas", pf24bit, QRect(0, 0, 240, 150), QRect(150, 0, 100, 100), 2, false},
      {"canvas of another format", pf24bit, QRect(0, 0, 240, 150), QRect(0, 0, 200, 120), 2, false,
       QImage::Format_RGB888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TBitmap pic(test::MakePicture(c.picture.width(), c.picture.height(), 7));
    pic.SetPixelFormat(c.format);
    QImage before(220, 130, c.canvasFormat);
    before.fill(QColor(10, 200, 30));
    QImage expected = before;
    if (c.done) {
      QPainter p(&expected);
      DrawScaled(p, c.dest, &pic, c.source, true);
    }
    QImage canvas = before;
    EXPECT_EQ(BoxShrinkInto(pic, c.source, canvas, c.dest, c.threads), c.done);
    EXPECT_TRUE(SamePicture(canvas, expected));
  }
}
