#include "foundations/Transitions.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "platform/Exception.h"
#include "platform/Rounding.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::ManualClock;
using velmora::test::ScriptedRng;

namespace {

QImage Rgb32(const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); }

// Installs a step hook for one test and removes it again.
class HookScope {
 public:
  explicit HookScope(TTransitionStepEvent hook) { TransitionStepHook = std::move(hook); }
  ~HookScope() { TransitionStepHook = nullptr; }
};

// Swaps the blend forms (shift or table) for one test.
class BlendModeScope {
 public:
  explicit BlendModeScope(bool shift) : useMMX_(UseMMX), blend_(BlendProc), mask_(MaskBlendProc) {
    UseMMX = shift;
    BlendProc = shift ? BlendBitmapsMMX : BlendBitmaps;
    MaskBlendProc = shift ? MaskBlendBitmapsMMX : MaskBlendBitmaps;
  }
  ~BlendModeScope() {
    UseMMX = useMMX_;
    BlendProc = blend_;
    MaskBlendProc = mask_;
  }

 private:
  bool useMMX_;
  TBlendProc blend_;
  TMaskBlendProc mask_;
};

// One transition on a fake clock, counting hook calls and flushes.
struct FakeRun {
  ManualClock clock{5000};
  ScriptedRng rng{7};
  QImage canvasImage;
  int hooks = 0;
  int flushes = 0;
  bool aborted = false;
  std::function<void(int hook, QImage& canvas)> onHook;

  explicit FakeRun(QSize canvas = QSize(48, 40)) : canvasImage(canvas, QImage::Format_RGB32) {
    canvasImage.fill(qRgb(1, 2, 3));
  }
  TransitionServices Services() {
    TransitionServices services;
    services.Time = &clock;
    services.Sleep = &clock;
    services.Random = &rng;
    services.ScreenWidth = 1024;
    return services;
  }
  void Play(TBitmap old, TBitmap fresh, TTransitions kind, int ms, int x = 0, int y = 0) {
    TransitionCanvas canvas(canvasImage, [this](const QRegion&) { ++flushes; });
    HookScope hook([&](QObject*, bool&) {
      ++hooks;
      if (onHook) onHook(hooks, canvasImage);
    });
    PlayTransition(&old, &fresh, kind, ms, canvas, x, y, aborted, Services());
  }
};

// ---- tables -----------------------------------------------------------------------------

TEST(BlendTable, EveryEntryIsTheExactProductTruncated) {
  static_assert(std::numeric_limits<long double>::digits >= 61, "the reference needs j x d exactly");
  const TBlendTable& T = BlendTable();
  int belowPlainQuotient = 0;
  for (int i = 0; i < 256; ++i) {
    const long double d = static_cast<double>(i) / 255.0;  // i/255 rounded to double first
    for (int j = 0; j < 256; ++j) {
      const int exact = int(std::trunc(static_cast<long double>(j) * d));
      ASSERT_EQ(T[i][j], exact) << "i " << i << " j " << j;
      if (T[i][j] != i * j / 255) {
        ++belowPlainQuotient;
        EXPECT_EQ(i * j % 255, 0) << "only exact multiples can come out lower";
        EXPECT_EQ(T[i][j], i * j / 255 - 1);
      }
    }
  }
  EXPECT_GT(belowPlainQuotient, 0);
  EXPECT_EQ(T[1][255], 0);
  EXPECT_EQ(T[2][255], 1);
  EXPECT_EQ(T[3][85], 0);
  EXPECT_EQ(T[128][255], 127);
  for (int j = 0; j < 256; ++j) {
    EXPECT_EQ(T[0][j], 0);
    EXPECT_EQ(T[255][j], j);
  }
}

TEST(SpotMasks, EndsAndFallOff) {
  BuildTransitionTables();
  for (int r = 0; r <= SpotMaskMaxDistance; ++r)
    for (int c = 0; c <= SpotMaskMaxDistance; ++c) ASSERT_EQ(SpotMask(287, r, c), 255);
  EXPECT_EQ(SpotMask(0, 0, 0), 255);
  EXPECT_EQ(SpotMask(0, 150, 150), 0);
  for (int level : {0, 40, 143, 286}) {
    for (int r = 1; r <= SpotMaskMaxDistance; ++r)
      for (int c = 0; c <= r; ++c) {
        ASSERT_LE(SpotMask(level, r, c), SpotMask(level, r - 1, std::min(c, r - 1))) << level << " " << r;
        ASSERT_EQ(SpotMask(level, r, c), SpotMask(level, c, r));
      }
    // A later level never shows less of the new picture.
    for (int r = 0; r <= SpotMaskMaxDistance; r += 5) ASSERT_LE(SpotMask(level, r, 3), SpotMask(level + 1, r, 3));
  }
  EXPECT_THROW(SpotMask(288, 0, 0), EAssertionFailed);
  EXPECT_THROW(SpotMask(0, 151, 0), EAssertionFailed);
}

// The table is built from products of one exponential per distance; every entry must still
// be the rounded exponential of the sum, as the masks are defined.
TEST(SpotMasks, EveryEntryIsTheRoundedExponentialOfTheSum) {
  BuildTransitionTables();
  const auto fourth = [](int d) {
    const double q = d / 150.0;
    return (q * q) * (q * q);
  };
  for (int level = 0; level < SpotMaskLevels; ++level) {
    const double t = level / 287.0;
    const double s = 1.0 / 150.0 + (std::sqrt(2.0) - 1.0 / 150.0) * (t * t);
    const double b = -std::log(0.4 + 0.6 * t) / (s * s);
    const uint8_t* row = SpotMaskLevel(level);
    for (int r = 0; r <= SpotMaskMaxDistance; ++r)
      for (int c = 0; c <= r; ++c, ++row) {
        const double e = std::exp(-b * (fourth(r) + fourth(c)));
        ASSERT_EQ(*row, uint8_t(std::nearbyint(255.0 * e))) << "level " << level << " row " << r << " column " << c;
      }
  }
}

// ---- blends -----------------------------------------------------------------------------

// Every weight with every pair of channel values, through each code this processor runs;
// odd widths and offset windows reach the vector loops' tails.
TEST(Blends, ShiftFormGivesTheFormulaInEveryCode) {
  QImage as(259, 256, QImage::Format_RGB32), bs(261, 256, QImage::Format_RGB32);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 261; ++x) {
      if (x < 259) as.setPixel(x, y, qRgb((x + 3) & 255, 255 - ((x + 3) & 255), y));
      bs.setPixel(x, y, qRgb(y, (x * 7) & 255, (x + 1) & 255));
    }
  TBitmap a(as), b(bs);
  for (detail::BlendCode code : {detail::BlendCode::Plain, detail::BlendCode::SSE2, detail::BlendCode::AVX2}) {
    if (!detail::Runs(code)) continue;
    for (int weight = 0; weight < 256; ++weight) {
      TBitmap dest(253, 256);
      detail::BlendBitmapsMMXWith(code, &a, &b, &dest, weight, 3, 1, 0, 0, 253, 256);
      ASSERT_EQ(dest.PixelFormat(), pf32bit);
      for (int y = 0; y < 256; ++y) {
        const QRgb* pa = reinterpret_cast<const QRgb*>(a.Image().constScanLine(y)) + 3;
        const QRgb* pb = reinterpret_cast<const QRgb*>(b.Image().constScanLine(y)) + 1;
        const QRgb* pd = reinterpret_cast<const QRgb*>(dest.Image().constScanLine(y));
        for (int x = 0; x < 253; ++x) {
          const auto mix = [&](int ca, int cb) { return (weight * ca + (256 - weight) * cb) >> 8; };
          ASSERT_EQ(pd[x], qRgb(mix(qRed(pa[x]), qRed(pb[x])), mix(qGreen(pa[x]), qGreen(pb[x])),
                                mix(qBlue(pa[x]), qBlue(pb[x]))))
              << "code " << int(code) << " weight " << weight << " at " << x << "," << y;
        }
      }
    }
  }
}

TEST(Blends, ShiftMaskFormGivesTheFormulaInEveryCode) {
  const int W = 151 + 6, H = 151;
  TBitmap o = test::PictureBitmap(W, H, 3), n = test::PictureBitmap(W, H, 4);
  std::vector<uint8_t> columns(W), rows(H);
  for (int x = 0; x < W; ++x) columns[size_t(x)] = uint8_t(std::min(x, 150));
  for (int y = 0; y < H; ++y) rows[size_t(y)] = uint8_t(y);
  for (detail::BlendCode code : {detail::BlendCode::Plain, detail::BlendCode::SSE2, detail::BlendCode::AVX2}) {
    if (!detail::Runs(code)) continue;
    for (int level = 0; level < SpotMaskLevels; level += 7) {
      TBitmap dest;
      detail::MaskBlendBitmapsMMXWith(code, &o, &n, &dest, level, columns, rows);
      for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
          const int m = SpotMask(level, rows[size_t(y)], columns[size_t(x)]);
          const QRgb po = o.Image().pixel(x, y), pn = n.Image().pixel(x, y);
          const auto mix = [m](int co, int cn) { return (m * cn + (256 - m) * co) >> 8; };
          ASSERT_EQ(dest.Image().pixel(x, y),
                    qRgb(mix(qRed(po), qRed(pn)), mix(qGreen(po), qGreen(pn)), mix(qBlue(po), qBlue(pn))))
              << "code " << int(code) << " level " << level << " at " << x << "," << y;
        }
    }
  }
}

TEST(Blends, TableFormsKeepEndsExact) {
  const int W = 21, H = 6;
  TBitmap a = test::PictureBitmap(W, H, 5), b = test::PictureBitmap(W, H, 6), dest(W, H);
  BlendBitmaps(&a, &b, &dest, 255, 0, 0, 0, 0, W, H);
  EXPECT_EQ(dest.Image(), a.Image());
  BlendBitmaps(&a, &b, &dest, 0, 0, 0, 0, 0, W, H);
  EXPECT_EQ(dest.Image(), b.Image());
  BlendBitmaps(&a, &b, &dest, 100, 0, 0, 0, 0, W, H);
  const TBlendTable& T = BlendTable();
  EXPECT_EQ(dest.ScanLine(2)[7], T[100][a.ScanLine(2)[7]] + T[155][b.ScanLine(2)[7]]);

  std::vector<uint8_t> far(W, 150), rowsFar(H, 150), near(W, 0), rowsNear(H, 0);
  TBitmap masked;
  MaskBlendBitmaps(&a, &b, &masked, 0, far, rowsFar);  // mask 0: the old picture
  EXPECT_EQ(masked.Image(), a.Image());
  MaskBlendBitmaps(&a, &b, &masked, 287, far, rowsFar);  // mask 255: the new picture
  EXPECT_EQ(masked.Image(), b.Image());
  MaskBlendBitmaps(&a, &b, &masked, 0, near, rowsNear);  // the spot's centre at level 0 is 255
  EXPECT_EQ(masked.Image(), b.Image());
}

TEST(Blends, RefuseWindowsOutsideTheBitmaps) {
  TBitmap a(10, 10), b(10, 10), dest(10, 10);
  EXPECT_THROW(BlendBitmapsMMX(&a, &b, &dest, 10, 1, 0, 0, 0, 10, 10), EAssertionFailed);
  EXPECT_THROW(BlendBitmaps(&a, &b, &dest, 10, 0, 0, 0, -1, 10, 10), EAssertionFailed);
  TBitmap small(5, 5);
  EXPECT_THROW(BlendBitmaps(&a, &b, &small, 10, 0, 0, 0, 0, 10, 10), EAssertionFailed);
  EXPECT_THROW(BlendBitmaps(&a, &b, &dest, 256, 0, 0, 0, 0, 10, 10), EAssertionFailed);
  std::vector<uint8_t> few(5, 0), tooFar(10, 151), ok(10, 0);
  EXPECT_THROW(MaskBlendBitmapsMMX(&a, &b, &dest, 0, few, ok), EAssertionFailed);
  EXPECT_THROW(MaskBlendBitmaps(&a, &b, &dest, 0, ok, tooFar), EAssertionFailed);
  TBitmap other(10, 9);
  EXPECT_THROW(MaskBlendBitmaps(&a, &other, &dest, 0, ok, ok), EAssertionFailed);
}

// ---- the old picture fitted to the new size ----------------------------------------------

TEST(FitOldPicture, SmallerOldIsCutToTheNewAspectAndEnlarged) {
  // 800 x 600 to 600 x 800: aO 1.33 > aN 0.75 and 600 < 800, so the top-left 450 x 600 is used.
  QImage old(800, 600, QImage::Format_RGB32);
  old.fill(qRgb(200, 0, 0));
  for (int y = 0; y < 600; ++y)
    for (int x = 450; x < 800; ++x) old.setPixel(x, y, qRgb(0, 0, 200));
  old.setPixel(449, 599, qRgb(0, 255, 0));
  const TBitmap fit = detail::FitOldPicture(TBitmap(old), 600, 800);
  ASSERT_EQ(fit.Width(), 600);
  ASSERT_EQ(fit.Height(), 800);
  EXPECT_EQ(fit.PixelFormat(), pf24bit);
  const QImage image = Rgb32(fit.Image());
  for (int y = 0; y < 800; y += 7)
    for (int x = 0; x < 600; x += 7) ASSERT_NE(image.pixel(x, y), qRgb(0, 0, 200)) << x << "," << y;
  EXPECT_EQ(image.pixel(599, 799), qRgb(0, 255, 0));
}

TEST(FitOldPicture, LargerOldIsCutWithoutScaling) {
  const TBitmap old = test::PictureBitmap(1600, 1200, 9);
  const TBitmap fit = detail::FitOldPicture(old, 1200, 1200);
  EXPECT_EQ(Rgb32(fit.Image()), Rgb32(old.Image().copy(0, 0, 1200, 1200)));
  const TBitmap blank = detail::FitOldPicture(TBitmap(), 30, 20);
  EXPECT_EQ(blank.Width(), 30);
  EXPECT_EQ(blank.Height(), 20);
}

// ---- PlayTransition ---------------------------------------------------------------------

TEST(PlayTransition, NoneDrawsNothingAndKeepsAborted) {
  FakeRun run;
  const QImage before = run.canvasImage;
  run.aborted = true;
  run.Play(test::PictureBitmap(48, 40, 1), test::PictureBitmap(48, 40, 2), trNone, 3000);
  EXPECT_TRUE(run.aborted);
  EXPECT_EQ(run.canvasImage, before);
  EXPECT_EQ(run.flushes, 0);
  EXPECT_TRUE(run.clock.Sleeps.empty());
}

struct FrameCase {
  TTransitions kind;
  int ms;
  int hooks;
};

// With time moving only while the transition sleeps, every kind runs its exact number of
// frames; at Ms = 0 the fixed-step kinds still run their first step.
TEST(PlayTransition, FrameCountsOnAFakeClock) {
  const FrameCase cases[] = {
      {trTopBottom, 3000, 60}, {trBottomTop, 3000, 60}, {trLeftRight, 3000, 60}, {trRightLeft, 3000, 60},
      {trRectOut, 3000, 59},   {trRectIn, 3000, 59},    {trPaintDrop, 3000, 60}, {trFade, 3000, 300},
      {trSpotFade, 3000, 299}, {trRandomPix, 3000, 299}, {trRandomBlocks, 3000, 59}, {trZoomFade, 3000, 300},
      {trTopBottom, 0, 1},     {trRectOut, 0, 0},       {trPaintDrop, 0, 0},     {trFade, 0, 0},
      {trSpotFade, 0, 0},      {trRandomPix, 0, 0},     {trZoomFade, 0, 0},
  };
  for (const FrameCase& c : cases) {
    FakeRun run;
    run.Play(test::PictureBitmap(48, 40, 1), test::PictureBitmap(48, 40, 2), c.kind, c.ms);
    EXPECT_EQ(run.hooks, c.hooks) << "kind " << int(c.kind) << " ms " << c.ms;
    EXPECT_FALSE(run.aborted);
  }
}

TEST(PlayTransition, EndsOnTheNewPictureForEveryKindInBothBlendForms) {
  for (bool shift : {true, false}) {
    BlendModeScope mode(shift);
    for (int k = trTopBottom; k <= trZoomFade; ++k) {
      FakeRun run(QSize(70, 60));
      const TBitmap fresh = test::PictureBitmap(48, 40, 2);
      run.Play(test::PictureBitmap(48, 40, 1), fresh, TTransitions(k), 400, 12, 9);
      const QImage result = run.canvasImage;
      EXPECT_EQ(result.copy(12, 9, 48, 40), Rgb32(fresh.Image())) << "kind " << k << " shift " << shift;
      // Nothing outside the picture's place is touched.
      EXPECT_EQ(result.pixel(5, 5), qRgb(1, 2, 3)) << k;
      EXPECT_EQ(result.pixel(65, 55), qRgb(1, 2, 3)) << k;
    }
  }
}

TEST(PlayTransition, AbortAtTheFirstHookStillDrawsTheNewPicture) {
  for (int k = trTopBottom; k <= trZoomFade; ++k) {
    FakeRun run;
    const TBitmap fresh = test::PlainBitmap(48, 40, qRgb(0, 0, 250));
    QImage atHook;
    HookScope hook([&](QObject* sender, bool& abort) {
      EXPECT_EQ(sender, nullptr);
      ++run.hooks;
      atHook = run.canvasImage;
      abort = true;
    });
    TBitmap old = test::PlainBitmap(48, 40, qRgb(250, 0, 0)), fresh2 = fresh;
    TransitionCanvas canvas(run.canvasImage);
    PlayTransition(&old, &fresh2, TTransitions(k), 3000, canvas, 0, 0, run.aborted, run.Services());
    EXPECT_TRUE(run.aborted) << k;
    EXPECT_LE(run.hooks, 1) << k;
    EXPECT_EQ(run.canvasImage, Rgb32(fresh.Image())) << k;
    if (k == trTopBottom) {
      // One strip of 40 / 60 rows, rounded up to one row, then the rest is still old.
      EXPECT_EQ(atHook.pixel(10, 0), qRgb(0, 0, 250));
      EXPECT_EQ(atHook.pixel(10, 1), qRgb(250, 0, 0));
    }
  }
}

TEST(PlayTransition, WipeSleepsTheRestOfEachPeriodAcrossTheClockWrap) {
  FakeRun run;
  run.clock.Set(0xFFFFFF00u);  // the 32-bit counter wraps during the wipe
  run.onHook = [&](int, QImage&) { run.clock.Advance(20); };  // 20 ms of work per frame
  run.Play(test::PictureBitmap(48, 40, 1), test::PictureBitmap(48, 40, 2), trLeftRight, 3000);
  EXPECT_EQ(run.hooks, 60);
  ASSERT_EQ(run.clock.Sleeps.size(), 60u);
  for (uint32_t s : run.clock.Sleeps) EXPECT_EQ(s, 30u);
}

TEST(PlayTransition, WipeUncoversStripsInOrder) {
  FakeRun run;
  std::vector<int> covered;
  run.onHook = [&](int, QImage& canvas) {
    int rows = 0;
    while (rows < 40 && canvas.pixel(0, 39 - rows) == qRgb(0, 0, 250)) ++rows;
    covered.push_back(rows);
  };
  run.Play(test::PlainBitmap(48, 40, qRgb(250, 0, 0)), test::PlainBitmap(48, 40, qRgb(0, 0, 250)), trBottomTop, 200);
  // Four steps of 10 rows from the bottom.
  EXPECT_EQ(covered, (std::vector<int>{10, 20, 30, 40}));
}

TEST(PlayTransition, PaintDropDrawsItsCentreFirstAndGrows) {
  FakeRun run;
  run.rng.Integers = {30, 2};  // cx = 4 + 30, cy = 4 + 2
  std::vector<QRgb> centre, corner;
  run.onHook = [&](int, QImage& canvas) {
    centre.push_back(canvas.pixel(34, 6));
    corner.push_back(canvas.pixel(0, 39));
  };
  run.Play(test::PlainBitmap(48, 40, qRgb(250, 0, 0)), test::PlainBitmap(48, 40, qRgb(0, 0, 250)), trPaintDrop, 500);
  EXPECT_EQ(run.rng.Draws, (std::vector<int>{40, 32}));  // x first, then y
  ASSERT_EQ(centre.size(), 10u);
  EXPECT_EQ(centre.front(), qRgb(0, 0, 250));
  EXPECT_EQ(corner.front(), qRgb(250, 0, 0));
  EXPECT_EQ(corner.back(), qRgb(0, 0, 250));  // the last circle reaches the farthest corner
}

TEST(PlayTransition, RandomDrawsComeInTheirOrder) {
  {
    FakeRun run;
    run.Play(test::PictureBitmap(48, 40, 1), test::PictureBitmap(48, 40, 2), trSpotFade, 100);
    ASSERT_GE(run.rng.Draws.size(), 2u);
    EXPECT_EQ(run.rng.Draws, (std::vector<int>{2 * 12 + 1, 2 * 10 + 1}));
  }
  {
    FakeRun run;
    run.Play(test::PictureBitmap(48, 40, 1), test::PictureBitmap(48, 40, 2), trZoomFade, 100);
    const int w5 = 48 * 5 / 16 + 2, h5 = 40 * 5 / 16 + 2;
    EXPECT_EQ(run.rng.Draws, (std::vector<int>{48 - 2 * w5 + 1, 40 - 2 * h5 + 1, 48 - 2 * w5 + 1, 40 - 2 * h5 + 1}));
  }
  {
    FakeRun run;
    run.Play(test::PictureBitmap(7, 5, 1), test::PictureBitmap(7, 5, 2), trRandomBlocks, 0);
    EXPECT_EQ(run.rng.Draws, (std::vector<int>(2 * 1, -1)));  // 2 x 1 whole blocks, one fraction each
  }
}

TEST(PlayTransition, RandomPixelsCopyWhereTheDrawExceedsTheThreshold) {
  FakeRun run;
  // The first frame copies where a draw exceeds 0.99; Ms < 2 frames ends there.
  run.rng.Fractions = {0.995, 0.5, 0.99, 0.999};
  TBitmap old = test::PlainBitmap(2, 2, qRgb(250, 0, 0)), fresh = test::PlainBitmap(2, 2, qRgb(0, 0, 250));
  QImage atFirstFrame;
  TransitionCanvas canvas(run.canvasImage, [&](const QRegion&) {
    if (atFirstFrame.isNull()) atFirstFrame = run.canvasImage.copy(0, 0, 2, 2);
  });
  PlayTransition(&old, &fresh, trRandomPix, 0, canvas, 0, 0, run.aborted, run.Services());
  EXPECT_EQ(atFirstFrame.pixel(0, 0), qRgb(0, 0, 250));
  EXPECT_EQ(atFirstFrame.pixel(1, 0), qRgb(250, 0, 0));
  EXPECT_EQ(atFirstFrame.pixel(0, 1), qRgb(250, 0, 0));
  EXPECT_EQ(atFirstFrame.pixel(1, 1), qRgb(0, 0, 250));
}

TEST(PlayTransition, TinyPicturesNeitherDrawRandomCentresNorZoom) {
  {
    FakeRun run;  // 6 pixels wide: the drop starts at the middle column, only y is drawn
    run.Play(test::PictureBitmap(6, 20, 1), test::PictureBitmap(6, 20, 2), trPaintDrop, 200);
    EXPECT_EQ(run.rng.Draws, (std::vector<int>{12}));
    EXPECT_EQ(run.hooks, 4);
  }
  {
    FakeRun run;  // 8 x 30: the zoom fade is a plain fade, without random points
    const TBitmap fresh = test::PictureBitmap(8, 30, 2);
    run.Play(test::PictureBitmap(8, 30, 1), fresh, trZoomFade, 3000);
    EXPECT_TRUE(run.rng.Draws.empty());
    EXPECT_EQ(run.hooks, 300);
    EXPECT_EQ(run.canvasImage.copy(0, 0, 8, 30), Rgb32(fresh.Image()));
  }
}

TEST(PlayTransition, FadeWeightFollowsTheElapsedTime) {
  BlendModeScope mode(false);  // the table form keeps the ends exact
  FakeRun run(QSize(4, 4));
  std::vector<QRgb> frames;
  run.onHook = [&](int, QImage& canvas) { frames.push_back(canvas.pixel(0, 0)); };
  run.Play(test::PlainBitmap(4, 4, qRgb(255, 255, 255)), test::PlainBitmap(4, 4, qRgb(0, 0, 0)), trFade, 100);
  ASSERT_EQ(frames.size(), 10u);
  EXPECT_EQ(frames[0], qRgb(255, 255, 255));  // weight round(2.55 x 100) = 255
  const int halfWay = Round(double(float(255.0 / 100)) * 50);  // at 50 ms left
  EXPECT_EQ(qRed(frames[5]), BlendTable()[halfWay][255]);
}

// A fade whose picture covers the whole canvas is blended into the canvas itself; at an
// offset in a larger canvas it goes through a bitmap of its own. Frame by frame, both show
// the same pixels, in both blend forms.
TEST(PlayTransition, FadesShowTheSameFramesInACanvasOfTheirSizeAndAtAnOffset) {
  for (bool shift : {true, false}) {
    BlendModeScope mode(shift);
    for (TTransitions kind : {trFade, trSpotFade, trZoomFade}) {
      std::vector<QImage> fitting, offset;
      {
        FakeRun run(QSize(48, 40));
        run.onHook = [&](int, QImage& canvas) { fitting.push_back(canvas.copy()); };
        run.Play(test::PictureBitmap(48, 40, 1), test::PictureBitmap(48, 40, 2), kind, 300);
      }
      {
        FakeRun run(QSize(61, 52));
        run.onHook = [&](int, QImage& canvas) { offset.push_back(canvas.copy(5, 7, 48, 40)); };
        run.Play(test::PictureBitmap(48, 40, 1), test::PictureBitmap(48, 40, 2), kind, 300, 5, 7);
      }
      ASSERT_GT(fitting.size(), 2u) << int(kind);
      ASSERT_EQ(fitting.size(), offset.size()) << int(kind);
      for (size_t i = 0; i < fitting.size(); ++i)
        EXPECT_EQ(fitting[i], offset[i]) << "kind " << int(kind) << " shift " << shift << " frame " << i;
    }
  }
}

// A page change begins the zoom fade's enlargement of the old page before it makes the new
// one, or takes the one kept by the zoom fade that brought the old page in (only when that
// was made of the same pixels at the same size; else it enlarges the old page anew). The
// fade takes it only when it was made of the very pixels it fades from, and shows the
// frames it shows when it enlarges the old picture itself.
TEST(PlayTransition, ZoomFadeFromAnOldPictureEnlargedBeforehandShowsTheSameFrames) {
  using Begin = std::function<std::shared_ptr<ZoomFadeOldPicture>(const TBitmap& Old)>;
  struct Case {
    const char* name;
    TBitmap old;
    Begin begin;
    bool taken;
  };
  const auto begunFrom = [](std::function<QImage(const TBitmap& Old)> From) -> Begin {
    return [From](const TBitmap& Old) { return std::make_shared<ZoomFadeOldPicture>(From(Old), 1024); };
  };
  // The enlargement a zoom fade into Into leaves behind, on a screen ScreenWidth wide.
  const auto keptFrom = [](std::function<QImage(const TBitmap& Old)> Into, int ScreenWidth) -> Begin {
    return [Into, ScreenWidth](const TBitmap& Old) {
      FakeRun run(Old.Image().size());
      TransitionCanvas canvas(run.canvasImage);
      TBitmap before = test::PictureBitmap(Old.Width(), Old.Height(), 5), after(Into(Old));
      TransitionServices services = run.Services();
      services.ScreenWidth = ScreenWidth;
      services.KeepZoomNew = std::make_shared<ZoomFadeEnlargement>();
      PlayTransition(&before, &after, trZoomFade, 300, canvas, 0, 0, run.aborted, services);
      EXPECT_FALSE(services.KeepZoomNew->Big.isNull());
      return std::make_shared<ZoomFadeOldPicture>(Old.Image(), 1024, *services.KeepZoomNew);
    };
  };
  const auto itself = [](const TBitmap& Old) { return Old.Image(); };
  const TBitmap page32(Rgb32(test::PictureBitmap(48, 40, 1).Image()));
  const TBitmap page24 = test::PictureBitmap(48, 40, 3);
  const Case cases[] = {
      {"the old page itself", page32, begunFrom(itself), true},
      {"a 24-bit old picture", page24, begunFrom(itself), true},
      {"a copy of the old page made since", page32, begunFrom([](const TBitmap& Old) { return Old.Image().copy(); }),
       false},
      {"an old picture of another size, fitted first", TBitmap(Rgb32(test::PictureBitmap(60, 40, 4).Image())),
       begunFrom(itself), false},
      {"kept from the fade into the old page", page32, keptFrom(itself, 1024), true},
      {"kept from the fade into a copy of the old page", page32,
       keptFrom([](const TBitmap& Old) { return Old.Image().copy(); }, 1024), true},
      {"kept from the fade into the old page with one pixel other", page32,
       keptFrom(
           [](const TBitmap& Old) {
             QImage other = Old.Image().copy();
             other.setPixel(20, 20, other.pixel(20, 20) ^ 0xffffff);
             return other;
           },
           1024),
       true},
      {"kept from the fade into the old page with its corner other (the page-turn buttons)", page32,
       keptFrom(
           [](const TBitmap& Old) {
             QImage other = Old.Image().copy();
             QPainter(&other).fillRect(QRect(36, 30, 10, 8), QColor(20, 200, 90));
             return other;
           },
           1024),
       true},
      {"kept from the fade into another page altogether", page32,
       keptFrom([](const TBitmap& Old) { return Rgb32(test::PictureBitmap(Old.Width(), Old.Height(), 9).Image()); },
                1024),
       true},
      {"kept from the fade into the old page on a narrower screen", page32, keptFrom(itself, 200), true},
  };
  const auto frames = [](const TBitmap& Old, std::shared_ptr<ZoomFadeOldPicture> Begun) {
    std::vector<QImage> shown;
    FakeRun run(QSize(48, 40));
    run.onHook = [&](int, QImage& canvas) { shown.push_back(canvas.copy()); };
    TransitionCanvas canvas(run.canvasImage);
    TBitmap old = Old, fresh = test::PictureBitmap(48, 40, 2);
    TransitionServices services = run.Services();
    services.ZoomOld = std::move(Begun);
    HookScope hook([&](QObject*, bool&) { run.onHook(0, run.canvasImage); });
    PlayTransition(&old, &fresh, trZoomFade, 300, canvas, 0, 0, run.aborted, services);
    return shown;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<QImage> itself = frames(c.old, nullptr);
    const auto begun = c.begin(c.old);
    const std::vector<QImage> beforehand = frames(c.old, begun);
    EXPECT_EQ(begun->Taken(), c.taken);
    ASSERT_GT(itself.size(), 2u);
    ASSERT_EQ(itself.size(), beforehand.size());
    for (size_t i = 0; i < itself.size(); ++i) EXPECT_EQ(itself[i], beforehand[i]) << "frame " << i;
  }
}

// The next page painted ahead gives the zoom fade an enlargement of a picture like the
// new one: the fade mends it where the two differ and shows the frames it shows when it
// enlarges the new picture itself; one of another size, or of a picture that differs in
// much of it, is left and the new picture enlarged.
TEST(PlayTransition, ZoomFadeIntoAPictureEnlargedAheadShowsTheSameFrames) {
  using Ahead = std::function<QImage(const QImage& New)>;
  struct Case {
    const char* name;
    Ahead ahead;
    QSize big;
    bool taken;
  };
  const QSize big = ZoomFadeSize(48, 40, 1024);
  const Case cases[] = {
      {"the new picture itself", [](const QImage& New) { return New; }, big, true},
      {"a copy of the new picture", [](const QImage& New) { return New.copy(); }, big, true},
      {"the new picture with a square other at its corner",
       [](const QImage& New) {
         QImage other = New.copy();
         QPainter(&other).fillRect(QRect(40, 33, 8, 7), QColor(200, 30, 30));
         return other;
       },
       big, true},
      {"the new picture with a line other along its edge, a quarter of a picture so small",
       [](const QImage& New) {
         QImage other = New.copy();
         QPainter(&other).fillRect(QRect(0, 0, 48, 1), QColor(200, 30, 30));
         return other;
       },
       big, false},
      {"another picture altogether", [](const QImage&) { return Rgb32(test::PictureBitmap(48, 40, 9).Image()); }, big,
       false},
      {"enlarged to another size", [](const QImage& New) { return New; }, big + QSize(4, 3), false},
  };
  const auto frames = [](std::shared_ptr<ZoomFadeEnlargement> Made) {
    std::vector<QImage> shown;
    FakeRun run(QSize(48, 40));
    TransitionCanvas canvas(run.canvasImage);
    TBitmap old(Rgb32(test::PictureBitmap(48, 40, 1).Image())), fresh(Rgb32(test::PictureBitmap(48, 40, 2).Image()));
    TransitionServices services = run.Services();
    services.ScreenWidth = 1024;
    services.ZoomNew = std::move(Made);
    HookScope hook([&](QObject*, bool&) { shown.push_back(run.canvasImage.copy()); });
    PlayTransition(&old, &fresh, trZoomFade, 300, canvas, 0, 0, run.aborted, services);
    return shown;
  };
  const std::vector<QImage> itself = frames(nullptr);
  ASSERT_GT(itself.size(), 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto made = std::make_shared<ZoomFadeEnlargement>();
    made->Picture = c.ahead(Rgb32(test::PictureBitmap(48, 40, 2).Image()));
    ASSERT_TRUE(EnlargeForZoomFade(made->Picture, c.big, made->Big, 2));
    const std::vector<QImage> ahead = frames(made);
    EXPECT_EQ(made->Big.isNull(), c.taken);
    ASSERT_EQ(itself.size(), ahead.size());
    for (size_t i = 0; i < itself.size(); ++i) EXPECT_EQ(itself[i], ahead[i]) << "frame " << i;
  }
}

TEST(MendZoomEnlargement, GivesThePicturesOwnEnlargementOrRefuses) {
  struct Case {
    const char* name;
    std::function<QImage(const QImage& Picture)> kept;
    bool mended;
  };
  const QImage picture = Rgb32(test::PictureBitmap(600, 400, 4).Image());
  const auto painted = [](QRect Area) {
    return [Area](const QImage& Picture) {
      QImage other = Picture.copy();
      QPainter(&other).fillRect(Area, QColor(5, 250, 120));
      return other;
    };
  };
  const Case cases[] = {
      {"the same pixels", [](const QImage& Picture) { return Picture.copy(); }, true},
      {"two buttons at the bottom right", painted(QRect(540, 370, 52, 24)), true},
      {"a label at the top right and a frame round the edge",
       [&](const QImage& Picture) {
         QImage other = painted(QRect(540, 5, 40, 14))(Picture);
         QPainter p(&other);
         p.setPen(QColor(1, 1, 1));
         p.drawRect(0, 0, 599, 399);
         return other;
       },
       true},
      {"over a quarter of the picture", painted(QRect(0, 0, 400, 200)), false},
      {"a picture of another size", [](const QImage& Picture) { return Picture.copy(0, 0, 599, 400); }, false},
      {"a picture of another form", [](const QImage& Picture) { return Picture.convertToFormat(QImage::Format_BGR888); },
       false},
  };
  const QSize big(904, 602);
  QImage expected;
  ASSERT_TRUE(EnlargeForZoomFade(picture, big, expected, 1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoomFadeEnlargement kept;
    kept.Picture = c.kept(picture);
    ASSERT_TRUE(EnlargeForZoomFade(kept.Picture, big, kept.Big, 3));
    const QImage before = kept.Big.copy();
    ASSERT_EQ(MendZoomEnlargement(kept, picture, big, 3), c.mended);
    if (c.mended) {
      EXPECT_EQ(kept.Picture.cacheKey(), picture.cacheKey());
      EXPECT_EQ(kept.Big, expected);
    } else {
      EXPECT_EQ(kept.Big, before);
    }
  }
}

TEST(PlayTransition, DifferentSizedOldPictureIsFittedFirst) {
  FakeRun run(QSize(30, 40));
  QImage atHook;
  run.onHook = [&](int hook, QImage& canvas) {
    if (hook == 1) atHook = canvas.copy();
  };
  // A uniform larger old picture: after fitting, the rows below the first strip are old.
  run.Play(test::PlainBitmap(90, 90, qRgb(250, 0, 0)), test::PlainBitmap(30, 40, qRgb(0, 0, 250)), trTopBottom, 1000);
  EXPECT_EQ(atHook.pixel(29, 39), qRgb(250, 0, 0));
  EXPECT_EQ(run.canvasImage.pixel(29, 39), qRgb(0, 0, 250));
}

}  // namespace
