#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>

#include "page/PageComposition.h"

using namespace velmora;

namespace {
Placement Stored(float Left, float Top, float Width, float Height, float DescLeft, float DescTop, float DescWidth) {
  Placement p;
  p.Left = Left;
  p.Top = Top;
  p.Width = Width;
  p.Height = Height;
  p.DescLeft = DescLeft;
  p.DescTop = DescTop;
  p.DescWidth = DescWidth;
  return p;
}
}  // namespace

TEST(PageComposition, StoredPlacementsBecomePixelsOnThePage) {
  struct Case {
    const char* name;
    Placement stored;
    bool scaled;
    int pageWidth;
    int pageLeft;
    QPoint scroll;
    int minDesc;
    SlotPixels expected;
  } cases[] = {
      // 1/640 of an 800 page is 1.25 pixels; the top is in three quarters of the width.
      {"scaled, centred", Stored(0.5f, 0.1f, 320, 240, 0, 245, 320), true, 800, 125, {}, 11,
       {QRect(325, 60, 400, 300), 325, 366, 400}},
      {"scaled, at the left of the free width", Stored(0.0f, 0, 320, 240, 0, 0, 320), true, 800, 125, {}, 11,
       {QRect(125, 0, 400, 300), 125, 0, 400}},
      {"scaled, at the right of the free width", Stored(1.0f, 0, 320, 240, 0, 0, 320), true, 800, 125, {}, 11,
       {QRect(525, 0, 400, 300), 525, 0, 400}},
      // No free width: the stored 0.5 places the box at the page's left edge.
      {"scaled, full width", Stored(0.5f, 0, 640, 480, 0, 0, 640), true, 800, 0, {}, 11,
       {QRect(0, 0, 800, 600), 0, 0, 800}},
      {"scaled, scrolled", Stored(0.5f, 0.1f, 320, 240, 0, 245, 320), true, 800, 125, QPoint(30, 40), 11,
       {QRect(295, 20, 400, 300), 295, 326, 400}},
      // A description narrower than the minimum is widened to it in a scaled album only.
      {"scaled, description minimum", Stored(0, 0, 320, 240, 8, 0, 4), true, 800, 0, {}, 11,
       {QRect(0, 0, 400, 300), 10, 0, 11}},
      {"scaled, minimum off when re-applying", Stored(0, 0, 320, 240, 8, 0, 4), true, 800, 0, {}, 0,
       {QRect(0, 0, 400, 300), 10, 0, 5}},
      // Halves round to even: 0.4 x 1.25 = 0.5 -> 0, 1.2 x 1.25 = 1.5 -> 2.
      {"scaled, halves to even", Stored(0, 0, 0.4f, 1.2f, 0, 0, 0), true, 800, 0, {}, 0,
       {QRect(0, 0, 0, 2), 0, 0, 0}},
      // A page of no width still places its top from one pixel.
      {"scaled, page of no width", Stored(0, 2, 0, 0, 0, 0, 0), true, 0, 0, {}, 0, {QRect(0, 2, 0, 0), 0, 2, 0}},
      {"fixed", Stored(10, 20, 300, 200, 5, 205, 290), false, 800, 125, {}, 11,
       {QRect(135, 20, 300, 200), 140, 225, 290}},
      // Fixed boxes keep their pixels at any page width and take no minimum.
      {"fixed, other page width", Stored(10, 20, 300, 200, 5, 205, 4), false, 400, 125, {}, 11,
       {QRect(135, 20, 300, 200), 140, 225, 4}},
      {"fixed, scrolled", Stored(10, 20, 300, 200, 5, 205, 290), false, 800, 0, QPoint(7, 9), 11,
       {QRect(3, 11, 300, 200), 8, 216, 290}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaceSlot(c.stored, c.scaled, QSize(c.pageWidth, c.pageWidth * 3 / 4), c.pageLeft, c.scroll, c.minDesc),
              c.expected)
        << c.name;
}

// Whatever an album file holds, the slot stays on and around the page: the box at most two
// pages on a side with its shape kept, its frame and bevel computed without overflow.
TEST(PageComposition, HostilePlacementsStayNearThePage) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float big = 2147483647.0f;
  struct Case {
    const char* name;
    Placement stored;
    bool scaled;
    QSize box;  // the size expected, when the case fixes it
  } cases[] = {
      {"int edges, fixed", Stored(big, -big, big, 125, big, big, big), false, {}},
      {"int edges, scaled", Stored(big, -big, big, big, -big, big, big), true, {}},
      {"NaN everywhere", Stored(nan, nan, nan, nan, nan, nan, nan), true, QSize(0, 0)},
      {"infinities", Stored(inf, -inf, inf, inf, -inf, inf, inf), false, {}},
      {"1e38", Stored(1e38f, 1e38f, 1e38f, 1e38f, 1e38f, 1e38f, 1e38f), true, {}},
      // 100 megapixels on a 1200 x 900 page: shrunk whole to two pages' height.
      {"a 10000 x 10000 box", Stored(0, 0, 10000, 10000, 0, 10010, 300), false, QSize(1800, 1800)},
      {"a 100-megapixel strip", Stored(0, 0, 100000000, 1, 0, 0, 300), false, QSize(2400, 0)},
      {"far off the page", Stored(1e6f, 1e6f, 640, 480, 1e6f, 1e6f, 300), false, QSize(640, 480)},
      {"negative sizes", Stored(0, 0, -640, -480, 0, 0, -300), false, QSize(0, 0)},
  };
  const QSize page(1200, 900);
  const int pageLeft = 125;
  for (const Case& c : cases) {
    const SlotPixels px = PlaceSlot(c.stored, c.scaled, page, pageLeft, QPoint(0, 0), 11);
    const QRect b = px.Box;
    if (c.box.isValid()) {
      EXPECT_EQ(b.size(), c.box) << c.name;
    }
    EXPECT_GE(b.width(), 0) << c.name;
    EXPECT_GE(b.height(), 0) << c.name;
    EXPECT_LE(b.width(), 2 * page.width()) << c.name;
    EXPECT_LE(b.height(), 2 * page.height()) << c.name;
    EXPECT_GE(b.left(), pageLeft - 2 * page.width()) << c.name;
    EXPECT_LE(b.left(), pageLeft + 3 * page.width()) << c.name;
    EXPECT_GE(b.top(), -2 * page.height()) << c.name;
    EXPECT_LE(b.top(), 3 * page.height()) << c.name;
    EXPECT_GE(px.DescWidth, 0) << c.name;
    EXPECT_LE(px.DescWidth, 2 * page.width()) << c.name;
    EXPECT_LE(std::abs(qint64(px.DescLeft) - b.left()), 3 * page.width()) << c.name;
    EXPECT_LE(std::abs(qint64(px.DescTop) - b.top()), 3 * page.height()) << c.name;
    // Frame and bevel round the box: as thick as the frame width allows, no wrap-round.
    const int f = PictureFramePixels(b.width(), b.height(), true, 1000);
    EXPECT_EQ(BevelBounds(b, f, true).width(), b.width() + 2 * f + 4) << c.name;
    EXPECT_EQ(PictureFrameBounds(b, f, true).Bounds.height(), b.height() + 2 * f) << c.name;
  }
}

TEST(PageComposition, FrameBevelAndCopyrightStandRoundTheBox) {
  const QRect box(100, 50, 800, 600);
  // FrameWidth 12 thousandths of the longer side 800: 9.6, rounded up.
  const int f = PictureFramePixels(box.width(), box.height(), true, 12);
  ASSERT_EQ(f, 10);
  EXPECT_EQ(PictureFramePixels(box.width(), box.height(), false, 12), 0);

  struct Case {
    const char* name;
    bool plain;
    FrameBounds frame;
    QRect bevel;
    QPoint copyright;
  } cases[] = {
      {"plain frame", true, {QRect(90, 40, 820, 620), 10}, QRect(88, 38, 824, 624), QPoint(780, 19)},
      // A drop shadow lies below and right of the box, twice as wide; the bevel and the
      // copyright line keep to the picture itself.
      {"shadow", false, {QRect(110, 60, 800, 600), 20}, QRect(98, 48, 804, 604), QPoint(780, 29)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureFrameBounds(box, f, c.plain), c.frame) << c.name;
    EXPECT_EQ(BevelBounds(box, f, c.plain), c.bevel) << c.name;
    EXPECT_EQ(CopyrightPosition(box, QSize(120, 16), 5, f, c.plain), c.copyright) << c.name;
  }
  // Without frames the bevel hugs the box.
  EXPECT_EQ(BevelBounds(box, 0, true), QRect(98, 48, 804, 604));
}

TEST(PageComposition, ShadowsMoveWithTheFontSize) {
  struct Case {
    int size;
    int offset;
  } cases[] = {{11, 1}, {12, 1}, {13, 2}, {36, 3}, {60, 3}, {84, 5}};
  for (const Case& c : cases) EXPECT_EQ(ShadowPosition(QPoint(10, 20), c.size), QPoint(10 + c.offset, 20 + c.offset)) << c.size;
}

TEST(PageComposition, FontsScaleWithTheSmallerSideOfTheScaledPage) {
  EXPECT_EQ(PageFontScale(1024, 768), 1.0);
  EXPECT_EQ(PageFontScale(800, 600), 0.78125);
  EXPECT_EQ(PageFontScale(2048, 768), 1.0);
  EXPECT_EQ(PageFontScale(1024, 1536), 1.0);
  struct Case {
    int base;
    double scale;
    bool scaled;
    int shown;
  } cases[] = {{16, 0.78125, true, 12}, {16, 0.78125, false, 16}, {11, 2.0, true, 22}, {11, 0.0, true, 1}};
  for (const Case& c : cases) EXPECT_EQ(ShownFontSize(c.base, c.scale, c.scaled), c.shown) << c.base << " " << c.scale;
}

TEST(PageComposition, OnlyLoadedPicturesFillTheirSlots) {
  struct Case {
    const char* name;
    int first, count, loaded;
    int want;
  } cases[] = {
      {"all there", 6, 3, 100, 3},
      {"the first of three", 6, 3, 7, 1},
      {"two of three", 6, 3, 8, 2},
      {"none yet", 6, 3, 6, 0},
      {"a page far beyond the loaded ones", 900, 3, 40, 0},
      {"a page of six fills four", 0, 6, 100, 4},
      {"a page of six, five there", 0, 6, 5, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(SlotsLoaded(c.first, c.count, c.loaded), c.want) << c.name;
}

TEST(PageComposition, OnlyTheStartOfAHugeTextIsLaidOut) {
  const QString pair = QString::fromUtf8("\xF0\x9F\x93\xB7");  // one character, two units
  struct Case {
    const char* name;
    QString text;
    qsizetype laidOut;
  } cases[] = {
      {"empty", QString(), 0},
      {"short", "A walk by the river", 19},
      {"exactly the limit", QString(kMaxLaidOutChars, 'a'), kMaxLaidOutChars},
      {"beyond it", QString(kMaxLaidOutChars * 3, 'a'), kMaxLaidOutChars},
      {"a pair across the limit", QString(kMaxLaidOutChars - 1, 'a') + pair + "tail", kMaxLaidOutChars - 1},
  };
  for (const Case& c : cases) {
    const QString shown = LaidOutText(c.text);
    EXPECT_EQ(shown.size(), c.laidOut) << c.name;
    EXPECT_TRUE(c.text.startsWith(shown)) << c.name;
  }
}

TEST(PageComposition, StretchOptionsGiveTheRenderMode) {
  struct Case {
    bool resamp, box, smooth;
    int mode;
  } cases[] = {{false, false, false, 0}, {false, false, true, 1}, {false, true, false, 2}, {true, false, false, 3},
               {true, true, true, 3},    {false, true, true, 2}};
  for (const Case& c : cases) EXPECT_EQ(StretchMode(c.resamp, c.box, c.smooth), c.mode);
}

TEST(PageComposition, OnlyAPageChangeOrAReasonComposesThePage) {
  struct Case {
    const char* name;
    PageShowRequest request;
    bool composes;
  } cases[] = {
      {"another picture on the same page", {false, false, false, 5, 2, 2}, false},
      {"another page", {false, false, false, 5, 1, 2}, true},
      {"the album's first picture", {false, false, false, 0, 0, 0}, true},
      {"forced", {false, false, true, 5, 2, 2}, true},
      {"a show plays", {false, true, false, 5, 2, 2}, true},
      {"a rehearsal", {true, false, false, 5, 2, 2}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(PageShowNeeded(c.request), c.composes) << c.name;
}

TEST(PageComposition, LargePagesFillFourSlotsAndAbsurdBoxesRenderNothing) {
  struct Case {
    int count, shown;
  } slotCases[] = {{-1, 0}, {0, 0}, {1, 1}, {4, 4}, {5, 4}, {1000, 4}};
  for (const Case& c : slotCases) EXPECT_EQ(SlotsShown(c.count), c.shown) << c.count;
  struct Box {
    QSize size;
    bool renderable;
  } boxes[] = {{QSize(800, 600), true}, {QSize(0, 600), false},      {QSize(800, -1), false},
               {QSize(40000, 10), false}, {QSize(20000, 20000), false}, {QSize(1, 1), true}};
  for (const Box& b : boxes) EXPECT_EQ(BoxRenderable(b.size), b.renderable) << b.size.width() << "x" << b.size.height();
}
