#include "export/TransObject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "export/AviWriter_2.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/Transitions.h"
#include "platform/ScreenInfo.h"
#include "testsupport/AviProbe.h"
#include "testsupport/FakeClock.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

const QRgb Old = qRgb(10, 20, 30);
const QRgb New = qRgb(200, 150, 100);

// Source and Target in two plain colours, fake time and scripted random numbers.
struct Scene {
  test::ManualClock clock;
  test::ScriptedRng rng{11};
  test::ScopedFakeTime fake{clock, &rng};
  TBitmap source, target;
  Scene(int width = 64, int height = 48)
      : source(test::PlainBitmap(width, height, Old, QImage::Format_BGR888)),
        target(test::PlainBitmap(width, height, New, QImage::Format_BGR888)) {}
};

QRgb At(const TTransObject& o, int x, int y) { return o.Work->Image().pixel(x, y) & 0xFFFFFF; }

// Counts Work's pixels of colour c.
int Count(const TTransObject& o, QRgb c) {
  int n = 0;
  const QImage& image = o.Work->Image();
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF)) ++n;
  return n;
}

}  // namespace

TEST(TransObjectTest, TimeMustBePositive) {
  TFadeObject fade;
  EXPECT_EQ(fade.Time(), 8000);
  EXPECT_EQ(fade.InvTime(), 1.0 / 8000);
  for (int ms : {0, -5}) {
    try {
      fade.SetTime(ms);
      FAIL();
    } catch (const ETransError& e) {
      EXPECT_EQ(e.Message(), "Transition time must be positive");
    }
  }
  fade.SetTime(3000);
  EXPECT_EQ(fade.InvTime(), 1.0 / 3000);
}

TEST(TransObjectTest, PicturesOfDifferentSizeAreRefusedBeforeAnythingIsMade) {
  TBitmap a(64, 48), b(64, 47);
  TNoneObject none;
  try {
    none.Init(&a, &b);
    FAIL();
  } catch (const ETransError& e) {
    EXPECT_EQ(e.Message(), "Source and Target must have same dimensions.");
  }
  EXPECT_EQ(none.Source, nullptr);
  EXPECT_EQ(none.Work, nullptr);
}

// Where the new picture has arrived at t = 1500 of 3000 in the wipes and rectangles: the
// rectangle of Target pixels (the rest is Source).
struct Arrival {
  const char* name;
  TTransitions kind;
  QRect fromTarget;
};

class ArrivalTest : public ::testing::TestWithParam<Arrival> {};

TEST_P(ArrivalTest, HalfWay) {
  const Arrival a = GetParam();
  Scene s;
  auto o = MakeTransObject(a.kind);
  o->SetTime(3000);
  o->Init(&s.source, &s.target);
  o->Render(1500);
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x)
      ASSERT_EQ(At(*o, x, y), (a.fromTarget.contains(x, y) ? New : Old) & 0xFFFFFF) << x << "," << y;
  o->Done();
  EXPECT_EQ(o->Work, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArrivalTest,
                         ::testing::Values(Arrival{"TopBottom", trTopBottom, QRect(0, 0, 64, 24)},
                                           Arrival{"BottomTop", trBottomTop, QRect(0, 24, 64, 24)},
                                           Arrival{"RightLeft", trRightLeft, QRect(32, 0, 32, 48)},
                                           Arrival{"LeftRight", trLeftRight, QRect(0, 0, 32, 48)},
                                           Arrival{"RectOut", trRectOut, QRect(16, 12, 32, 24)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransObjectTest, RectInKeepsTheOldPictureInTheShrinkingCentre) {
  Scene s;
  TRectInObject o;
  o.SetTime(3000);
  o.Init(&s.source, &s.target);
  o.Render(1500);
  EXPECT_EQ(At(o, 32, 24), Old & 0xFFFFFF);
  EXPECT_EQ(At(o, 16, 12), Old & 0xFFFFFF);
  EXPECT_EQ(At(o, 15, 12), New & 0xFFFFFF);
  EXPECT_EQ(Count(o, Old), 32 * 24);
}

TEST(TransObjectTest, FadeStartsAtTheSourceAndNoneAtTheTarget) {
  Scene s;
  TBitmap a(test::MakePicture(40, 30, 1)), b(test::MakePicture(40, 30, 2));
  TFadeObject fade;
  fade.SetTime(3000);
  fade.Init(&a, &b);
  fade.Render(0);
  const QImage::Format work = fade.Work->Image().format();
  EXPECT_EQ(fade.Work->Image(), a.Image().convertToFormat(work));
  // Between the ends, the table blend: every pixel as BlendBitmaps gives it, whatever code
  // draws the frame.
  for (int t : {1, 700, 1500, 2990}) {
    fade.Render(t);
    const int w = int(std::nearbyint(255 * (1.0 / 3000) * (3000 - t)));
    TBitmap a2(a), b2(b), expected(40, 30, pf24bit);
    a2.SetPixelFormat(pf24bit);
    b2.SetPixelFormat(pf24bit);
    BlendBitmaps(&a2, &b2, &expected, w, 0, 0, 0, 0, 40, 30);
    EXPECT_EQ(fade.Work->Image(), expected.Image().convertToFormat(work)) << t;
  }
  fade.Render(3000);
  EXPECT_EQ(fade.Work->Image(), b.Image().convertToFormat(work));
  TNoneObject none;
  none.Init(&a, &b);
  none.Render(0);
  EXPECT_EQ(none.Work->Image(), b.Image().convertToFormat(QImage::Format_BGR888));
}

TEST(TransObjectTest, TransitionOfThreeSecondsAtFortyMillisecondsGivesSeventyFiveFrames) {
  Scene s(32, 24);
  test::TempFolder dir;
  TAviWriter_2 writer(FixedScreenInfo{});
  writer.Width = 32;
  writer.Height = 24;
  writer.FrameTime = 40;
  writer.filename = dir.File("t.avi");
  writer.InitVideo();
  TFadeObject fade;
  fade.SetTime(3000);
  fade.RenderToWriter(writer, &s.source, &s.target, 32, 24);
  EXPECT_EQ(writer.FrameCount, 75);
  EXPECT_EQ(s.clock.Sleeps.size(), 75u);
  EXPECT_EQ(fade.Source, nullptr) << "Done ran";
  // An odd time: ceil(D / F) frames.
  fade.SetTime(81);
  fade.RenderToWriter(writer, &s.source, &s.target, 32, 24);
  EXPECT_EQ(writer.FrameCount, 78);
}

TEST(TransObjectTest, AbortedWriterEndsTheFramesAndDoneStillRuns) {
  Scene s(32, 24);
  test::TempFolder dir;
  TAviWriter_2 writer(FixedScreenInfo{});
  writer.Width = 32;
  writer.Height = 24;
  writer.FrameTime = 40;
  writer.filename = dir.File("t.avi");
  writer.OnProgress = [](void*, int, bool& abort) { abort = true; };
  writer.InitVideo();
  TTopBottomObject wipe;
  wipe.SetTime(3000);
  wipe.RenderToWriter(writer, &s.source, &s.target, 32, 24);
  EXPECT_EQ(writer.FrameCount, 20);
  EXPECT_EQ(wipe.Work, nullptr);
}

struct Random {
  const char* name;
  TTransitions kind;
};

class RandomPiecesTest : public ::testing::TestWithParam<Random> {};

TEST_P(RandomPiecesTest, LastHundredMillisecondsShowTheWholeTarget) {
  Scene s;
  auto o = MakeTransObject(GetParam().kind);
  o->SetTime(3000);
  o->Init(&s.source, &s.target);
  EXPECT_EQ(Count(*o, Old), 64 * 48) << "Work starts as the Source";
  int previous = 0;
  for (int t = 0; t <= 2880; t += 40) {
    o->Render(t);
    const int arrived = Count(*o, New);
    EXPECT_GE(arrived, previous) << "pieces stay";
    previous = arrived;
    if (GetParam().kind == trRandomBlocks) {
      // 64 mod 3 = 1: the last column changes only with the final copy.
      for (int y = 0; y < 48; ++y) ASSERT_EQ(At(*o, 63, y), Old & 0xFFFFFF);
    }
  }
  if (GetParam().kind == trRandomBlocks) {
    EXPECT_LT(previous, 64 * 48);
  }
  o->Render(2920);
  EXPECT_EQ(Count(*o, New), 64 * 48);
  // Shorter than 100 ms: every frame is the Target.
  o->SetTime(90);
  o->Init(&s.source, &s.target);
  o->Render(0);
  EXPECT_EQ(Count(*o, New), 64 * 48);
}

INSTANTIATE_TEST_SUITE_P(Kinds, RandomPiecesTest,
                         ::testing::Values(Random{"Pixels", trRandomPix}, Random{"Blocks", trRandomBlocks}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TransObjectTest, RandomPixelsDrawOncePerPixelRowByRow) {
  Scene s(5, 2);
  TRandomPixObject o;
  o.SetTime(1000);
  o.Init(&s.source, &s.target);
  // q = 0.99 at t = 0: pixels 1 and 7 (row 1, column 2) take the Target.
  s.rng.Fractions = {0.5, 0.995, 0.1, 0.2, 0.3, 0.4, 0.6, 0.999, 0.0, 0.98};
  o.Render(0);
  EXPECT_EQ(s.rng.Draws.size(), 10u);
  EXPECT_EQ(At(o, 1, 0), New & 0xFFFFFF);
  EXPECT_EQ(At(o, 2, 1), New & 0xFFFFFF);
  EXPECT_EQ(Count(o, New), 2);
}

TEST(TransObjectTest, PaintDropDrawsTheCentreColumnThenRow) {
  Scene s(64, 48);
  s.rng.Integers = {0, 0};
  TPaintDropObject o;
  o.SetTime(1000);
  o.Init(&s.source, &s.target);
  EXPECT_EQ(s.rng.Draws, (std::vector<int>{64, 48}));
  EXPECT_EQ(o.CentreX, 0);
  EXPECT_EQ(o.CentreY, 0);
  EXPECT_DOUBLE_EQ(double(o.Radius), std::sqrt(64.0 * 64 + 48 * 48));  // the diagonal
  o.Render(0);
  EXPECT_EQ(Count(o, New), 0);
  o.Render(500);  // r = 40
  EXPECT_EQ(At(o, 10, 10), New & 0xFFFFFF);
  EXPECT_EQ(At(o, 63, 47), Old & 0xFFFFFF);
  o.Render(960);
  EXPECT_EQ(At(o, 63, 47), Old & 0xFFFFFF) << "the far corner is covered only at the end";
  EXPECT_GT(Count(o, New), 64 * 48 * 9 / 10);
}

TEST(TransObjectTest, SpotFadeTablesAroundACentreInTheMiddleHalf) {
  Scene s(64, 48);
  s.rng.Integers = {0, 24};
  TSpotFadeObject o;
  o.SetTime(1000);
  o.Init(&s.source, &s.target);
  EXPECT_EQ(s.rng.Draws, (std::vector<int>{33, 25}));
  EXPECT_EQ(o.CentreX, 16);
  EXPECT_EQ(o.CentreY, 36);
  ASSERT_EQ(o.ColumnTable.size(), 64u);
  ASSERT_EQ(o.RowTable.size(), 48u);
  EXPECT_EQ(o.ColumnTable[16], 0);
  EXPECT_EQ(o.RowTable[36], 0);
  const double f = 1 / std::sqrt(std::sqrt(48.0 * 48 + 36.0 * 36));
  EXPECT_EQ(o.ColumnTable[63], uint8_t(std::nearbyint(std::sqrt(47.0) * f * 120)));
  EXPECT_EQ(o.RowTable[0], uint8_t(std::nearbyint(std::sqrt(36.0) * f * 120)));
  for (uint8_t v : o.ColumnTable) EXPECT_LE(v, 120);
  o.Render(0);
  o.Render(999);
}

TEST(TransObjectTest, ZoomFadeSizesForASixHundredFortyPicture) {
  Scene s(640, 480);
  s.rng.Integers = {0, 0, 236, 0};
  TZoomFadeObject o;
  o.SetTime(900);
  o.Init(&s.source, &s.target);
  EXPECT_EQ(s.rng.Draws, (std::vector<int>{237, 177, 237, 177}));
  EXPECT_EQ(o.x1, 202);
  EXPECT_EQ(o.x2, 438);
  ASSERT_NE(o.BigSource, nullptr);
  EXPECT_EQ(o.BigSource->Width(), 1168);
  EXPECT_EQ(o.BigSource->Height(), 876);
  EXPECT_EQ(o.ZoomWork->Width(), 1168);
  EXPECT_DOUBLE_EQ(o.WinW, 730);
  EXPECT_DOUBLE_EQ(o.WinH, 547.5);
  for (int t : {0, 300, 600, 601, 899}) {
    o.Render(t);
    EXPECT_EQ(o.Work->Width(), 640);
  }
  // Near the end the view is almost the whole Target.
  EXPECT_EQ(At(o, 320, 240), New & 0xFFFFFF);
  o.Done();
  EXPECT_EQ(o.BigSource, nullptr);
  EXPECT_EQ(o.Source, nullptr);
}

// The zoom fade's blend is the table blend too: plain colours stay plain when scaled, so
// the middle of a frame of the first phase is T[w][old] + T[255 - w][new].
TEST(TransObjectTest, ZoomFadeBlendsAsTheTable) {
  const TBlendTable& T = BlendTable();
  for (int t : {50, 200, 300, 450}) {
    Scene s(64, 48);
    TZoomFadeObject o;
    o.SetTime(900);
    o.Init(&s.source, &s.target);
    o.Render(t);
    const double r = (600 - t) / 600.0;
    const int w = int(std::sqrt((3 - r * r) * (r * 0.5)) * 255);
    const QRgb expected = qRgb(T[w][qRed(Old)] + T[255 - w][qRed(New)], T[w][qGreen(Old)] + T[255 - w][qGreen(New)],
                               T[w][qBlue(Old)] + T[255 - w][qBlue(New)]);
    EXPECT_EQ(At(o, 32, 24), expected & 0xFFFFFF) << t << " weight " << w;
  }
}

// The vector code against the table, for every code the processor runs, every weight and
// every pair of byte values, in rows of 24- and 32-bit pixels.
TEST(TransObjectTest, FadeCodesGiveTheTablesBytes) {
  const TBlendTable& T = BlendTable();
  for (int w = 1; w < 255; ++w) EXPECT_NE(detail::FadeMultipliers()[size_t(w)], 0) << w;
  // Every (a, b) pair once, and a row length that leaves a tail to the plain loop.
  const size_t bytes = 65536 + 12;
  std::vector<uint8_t> a(bytes), b(bytes), d(bytes);
  for (size_t i = 0; i < bytes; ++i) {
    a[i] = uint8_t(i & 0xFF);
    b[i] = uint8_t((i >> 8) ^ (i * 7));
  }
  struct Case {
    const char* name;
    detail::BlendCode code;
  };
  for (const Case& c : {Case{"table", detail::BlendCode::Plain}, Case{"SSE2", detail::BlendCode::SSE2},
                        Case{"AVX2", detail::BlendCode::AVX2}}) {
    if (!detail::Runs(c.code)) continue;
    for (bool opaque : {false, true})
      for (int w = 0; w <= 255; ++w) {
        detail::FadeRow(c.code, a.data(), b.data(), d.data(), bytes, w, opaque);
        size_t wrong = 0, first = 0;
        for (size_t i = 0; i < bytes; ++i) {
          const int want = opaque && i % 4 == 3 ? 255 : T[w][a[i]] + T[255 - w][b[i]];
          if (d[i] != want && wrong++ == 0) first = i;
        }
        EXPECT_EQ(wrong, 0u) << c.name << (opaque ? " 32-bit" : " 24-bit") << " weight " << w << " first at " << first;
      }
  }
}

TEST(TransObjectTest, EveryKindRendersEveryFrameOfASmallPicture) {
  Scene s(17, 13);
  for (int k = 0; k <= 13; ++k) {
    SCOPED_TRACE(k);
    auto o = MakeTransObject(TTransitions(k));
    o->SetTime(500);
    o->Init(&s.source, &s.target);
    for (int t = 0; t < 500; t += 40) o->Render(t);
    o->Done();
  }
}

// Frames of the picture's own size skip the resampling, which must give the same pixels.
TEST(TransObjectTest, ResamplingToTheSameSizeChangesNoPixel) {
  for (QSize size : {QSize(64, 48), QSize(17, 13), QSize(1, 1)}) {
    TBitmap picture(test::MakePicture(size.width(), size.height(), 9)), resized;
    ResizeBitmap(size.width(), size.height(), &picture, &resized);
    EXPECT_EQ(resized.Image(), picture.Image().convertToFormat(QImage::Format_BGR888)) << size.width();
  }
}
