// The automatic layout as tables over plain values, measured with the fixed-pitch text
// metrics (10 points: 6-pixel characters, 15-pixel lines); the real metrics on their own.
#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

#include "page/AutoLayout.h"
#include "page/PageComposition.h"

using namespace velmora;

namespace {

const FixedPitchTextMetrics kMetrics;

// A fixed album (placements in pixels) on a screen 1152 wide (S(n) = n), 10-point
// descriptions.
LayoutSettings Pixels() {
  LayoutSettings s;
  s.Scaled = false;
  s.ScreenScale = 1.0;
  s.TitleBaseSize = 16;
  s.DescriptionBaseSize = 10;
  return s;
}

// A 1000 x 800 page with a title 30 pixels high at 10 pixels from the top and a
// copyright label 16 high: the title room is 4 + 10 + 30 = 44 and the copyright line
// takes 2 x ((10 + 16) div 2) = 26 more, so a full-width cell starts at 70.
LayoutPageInput TitledPage(int Count = 1, int Position = 1) {
  LayoutPageInput p;
  p.PageWidth = 1000;
  p.PageHeight = 800;
  p.Title = "Holiday";
  p.TitleTop = 10;
  p.TitleHeight = 30;
  p.CopyrightHeight = 16;
  p.PictureCount = Count;
  p.Position = Position;
  return p;
}

LayoutPictureInput Picture(int Width, int Height, const QString& Description = {}, const QString& Neighbour = {}) {
  LayoutPictureInput p;
  p.ShownWidth = Width;
  p.ShownHeight = Height;
  p.OriginalWidth = Width;
  p.OriginalHeight = Height;
  p.Description = Description;
  p.NeighbourDescription = Neighbour;
  return p;
}

struct Pixels7 {
  int X, Y, W, H, DescX, DescY, DescW;
};

void ExpectPixels(const LayoutPlacement& got, const Pixels7& want, const char* name) {
  EXPECT_EQ(got.X, want.X) << name;
  EXPECT_EQ(got.Y, want.Y) << name;
  EXPECT_EQ(got.W, want.W) << name;
  EXPECT_EQ(got.H, want.H) << name;
  EXPECT_EQ(got.DescX, want.DescX) << name;
  EXPECT_EQ(got.DescY, want.DescY) << name;
  EXPECT_EQ(got.DescW, want.DescW) << name;
}

}  // namespace

// ---------------------------------------------------------------- where pictures stand

TEST(AutoLayout, PlacesPicturesByShapeAndPlaceOnThePage) {
  LayoutSettings plain = Pixels();
  plain.FramesOn = true;
  plain.FrameWidth = 12;
  LayoutSettings shadow = plain;
  shadow.BorderStyle = FrameStyle::Shadow;
  const QString longText(120, QChar('x'));
  struct Case {
    const char* name;
    int kind;
    LayoutPageInput page;
    LayoutPictureInput picture;
    LayoutSettings settings;
    Pixels7 want;
  } cases[] = {
      // 685 high is left once the one description line has room (730 - 3 x 15); the
      // 2:1 picture is width-limited at 90 % of the page and centred in that height. Its
      // one-line description starts at the picture's left edge, a thirtieth below it.
      {"single landscape best fit, centred below the title", lkBestFit, TitledPage(), Picture(800, 400, "Beach"),
       Pixels(), {50, 187, 900, 450, 0, 465, 900}},
      // A description wider than the picture takes 90 % of the cell, centred in it.
      {"long description under a square picture", lkBestFit, TitledPage(), Picture(1000, 1000, longText), Pixels(),
       {157, 70, 685, 685, -107, 708, 900}},
      // A quarter of the free width (1000 - 525) from the left; text to its right.
      {"single portrait best fit", lkBestFit, TitledPage(), Picture(300, 400, "Tall"), Pixels(),
       {118, 85, 525, 700, 542, 0, 320}},
      // The free width 620 exceeds one and a half widths (420): centred.
      {"slim portrait best fit is centred", lkBestFit, TitledPage(), Picture(200, 500, "Tall"), Pixels(),
       {360, 70, 280, 700, 289, 0, 331}},
      {"two pictures: the first at the top of the left half", lkBestFit, TitledPage(2, 1),
       Picture(400, 300, "First", "Second"), Pixels(), {25, 76, 450, 338, 465, 0, 480}},
      // Bottom of the right half; its text to its left, its last line level with the
      // picture's bottom.
      {"two pictures: the second at the bottom of the right half", lkBestFit, TitledPage(2, 2),
       Picture(400, 300, "Second", "First"), Pixels(), {525, 432, 450, 338, -495, 323, 480}},
      {"three pictures: the third at the bottom centre", lkBestFit, TitledPage(3, 3), Picture(400, 300), Pixels(),
       {275, 448, 449, 337, 0, 348, 449}},
      // 878 + 2 x 11 = 900; the plain frame also moves the box down by its width.
      {"a plain frame shrinks a best-fit box", lkBestFit, TitledPage(), Picture(800, 400, "Beach"), plain,
       {61, 193, 878, 439, 0, 465, 878}},
      {"a shadow frame shrinks it without the offset", lkBestFit, TitledPage(), Picture(800, 400, "Beach"), shadow,
       {61, 182, 878, 439, 0, 465, 878}},
      // The overlay kinds use the whole page and put the text inside the box.
      {"maximized width ignores the frame", lkMaximizedWidth, TitledPage(), Picture(800, 400, "Beach"), plain,
       {0, 150, 1000, 500, 6, 6, 1000}},
      {"original size", lkOriginalSize, TitledPage(), Picture(400, 300), Pixels(), {300, 270, 400, 300, 0, 310, 400}},
      {"given width", lkGivenWidth, TitledPage(), Picture(800, 400), Pixels(), {180, 260, 640, 320, 0, 331, 640}},
      {"given height", lkGivenHeight, TitledPage(), Picture(800, 400), Pixels(), {20, 180, 960, 480, 0, 496, 960}},
  };
  for (const Case& c : cases) ExpectPixels(ComputeAutoLayout(c.kind, c.page, c.picture, c.settings, kMetrics), c.want, c.name);
}

TEST(AutoLayout, OriginalSizeTurnsWithThePicture) {
  // Shown turned by a quarter: the file's 400 x 300 stands as 300 x 400.
  LayoutPictureInput turned = Picture(300, 400);
  turned.OriginalWidth = 400;
  turned.OriginalHeight = 300;
  turned.QuarterTurned = true;
  const LayoutPlacement p = ComputeAutoLayout(lkOriginalSize, TitledPage(), turned, Pixels(), kMetrics);
  EXPECT_EQ(p.W, 300);
  EXPECT_EQ(p.H, 400);
  // A portrait that is no best fit stands a quarter of the free width in.
  EXPECT_EQ(p.X, 175);
  EXPECT_EQ(p.Y, 235);
  EXPECT_EQ(p.DescX, 310);
  EXPECT_EQ(p.DescW, 495);
}

// The overlay kinds fill the page (c = 1000 / 800) by their rules; a full page image
// overhangs the page by up to a third the other way.
TEST(AutoLayout, OverlayKindsFillThePage) {
  struct Case {
    const char* name;
    int kind;
    int width, height;
    int x, y, W, H;
  } cases[] = {
      {"full page, wide: width-limited", lkFullPage, 1600, 800, 0, 150, 1000, 500},
      {"full page, a little wide: height-limited, overhanging", lkFullPage, 1500, 1000, 0, 0, 1200, 800},
      {"full page, a little narrow: width-limited, overhanging", lkFullPage, 1000, 1000, 0, 0, 1000, 1000},
      {"full page, narrow: height-limited", lkFullPage, 500, 1000, 300, 0, 400, 800},
      {"maximized, wide", lkMaximized, 1500, 1000, 0, 66, 1000, 667},
      {"maximized, narrow", lkMaximized, 1000, 1000, 100, 0, 800, 800},
      {"maximized width of a tall picture", lkMaximizedWidth, 500, 1000, 0, 0, 1000, 2000},
      {"maximized height of a wide picture", lkMaximizedHeight, 1600, 800, 0, 0, 1600, 800},
      
  };
  for (const Case& c : cases) {
    const LayoutPlacement p = ComputeAutoLayout(c.kind, TitledPage(), Picture(c.width, c.height), Pixels(), kMetrics);
    EXPECT_EQ(QRect(p.X, p.Y, p.W, p.H), QRect(c.x, c.y, c.W, c.H)) << c.name;
  }
  // Any other kind keeps the room for title and text and is height-limited.
  const LayoutPlacement other = ComputeAutoLayout(9, TitledPage(), Picture(1600, 800), Pixels(), kMetrics);
  EXPECT_EQ(QRect(other.X, other.Y, other.W, other.H), QRect(0, 70, 1400, 700));
  // The text inside the box, as wide as the box unless it is wider: then the box less
  // the inset.
  LayoutSettings wide = Pixels();
  wide.ScreenScale = 1.25;  // S(6) = round(7.5) = 8
  const LayoutPlacement p =
      ComputeAutoLayout(lkMaximized, TitledPage(), Picture(1600, 800, QString(200, 'x')), wide, kMetrics);
  EXPECT_EQ(p.DescX, 8);
  EXPECT_EQ(p.DescY, 8);
  EXPECT_EQ(p.DescW, 1000 - 8);
}

TEST(AutoLayout, TitleAndCopyrightMoveTheCellDown) {
  // The first of two pictures stands S(6) below its cell's top.
  struct Case {
    const char* name;
    QString title;
    int titleTop;
    int copyright;
    int y;
  } cases[] = {
      {"no title: only the margin", "", 10, 16, 4 + 26 + 6},
      {"a title", "Holiday", 10, 16, 44 + 26 + 6},
      {"a title lower on the page", "Holiday", 110, 16, 144 + 26 + 6},
      {"a taller copyright line", "Holiday", 10, 40, 44 + 50 + 6},
  };
  for (const Case& c : cases) {
    LayoutPageInput page = TitledPage(2, 1);
    page.Title = c.title;
    page.TitleTop = c.titleTop;
    page.CopyrightHeight = c.copyright;
    EXPECT_EQ(ComputeAutoLayout(lkBestFit, page, Picture(400, 300), Pixels(), kMetrics).Y, c.y) << c.name;
  }
}

TEST(AutoLayout, OnlyTheSecondOfTwoGetsItsTextRightAligned) {
  struct Case {
    int kind;
    int position;
    bool rightAligned;
  } cases[] = {
      {lkBestFit, 2, true},          {lkOriginalSize, 2, true},     {lkGivenWidth, 2, true},
      {lkGivenHeight, 2, true},      {lkFullPage, 2, false},        {lkMaximized, 2, false},
      {lkMaximizedWidth, 2, false},  {lkMaximizedHeight, 2, false}, {lkBestFit, 1, false},
  };
  for (const Case& c : cases) {
    const LayoutPlacement p = ComputeAutoLayout(c.kind, TitledPage(2, c.position), Picture(400, 300), Pixels(), kMetrics);
    EXPECT_EQ(p.DescAlignment.has_value(), c.rightAligned) << c.kind << " at " << c.position;
    EXPECT_EQ(p.DescAlignment.value_or(1), 1);
  }
  // Single pictures leave the alignment alone.
  EXPECT_FALSE(ComputeAutoLayout(lkBestFit, TitledPage(), Picture(400, 300), Pixels(), kMetrics).DescAlignment);
}

TEST(AutoLayout, TheNeighboursDescriptionDecidesTheRoomOnTwoPicturePages) {
  // The second picture's own text goes beside it; the first one's lines, below the
  // other picture, are what make room in the height.
  const QString lines4 = "a\nb\nc\nd";
  const LayoutPlacement shortNeighbour =
      ComputeAutoLayout(lkBestFit, TitledPage(2, 2), Picture(300, 600, lines4, "x"), Pixels(), kMetrics);
  const LayoutPlacement longNeighbour =
      ComputeAutoLayout(lkBestFit, TitledPage(2, 2), Picture(300, 600, "x", lines4), Pixels(), kMetrics);
  // A slim portrait is height-limited: 730 - 3 x 15 against 730 - 6 x 15.
  EXPECT_EQ(shortNeighbour.H, 685);
  EXPECT_EQ(longNeighbour.H, 640);
  // Its own four lines end level with the picture's bottom.
  EXPECT_EQ(shortNeighbour.DescY, 685 - 4 * 15);
}

TEST(AutoLayout, ABoxIsNeverSmallerThanTenByTen) {
  LayoutSettings s = Pixels();
  struct Case {
    const char* name;
    int kind;
    LayoutPageInput page;
    LayoutPictureInput picture;
    int fixedWidth, fixedHeight;
    QSize want;
  } cases[] = {
      {"given width 0", lkGivenWidth, TitledPage(), Picture(800, 400), 0, 480, QSize(10, 10)},
      {"given width negative", lkGivenWidth, TitledPage(), Picture(800, 400), -3, 480, QSize(10, 10)},
      {"given height 4", lkGivenHeight, TitledPage(), Picture(400, 800), 640, 4, QSize(10, 10)},
      // The other side follows the given one as it was asked for, before either is raised.
      {"given width 5 of a tall picture", lkGivenWidth, TitledPage(), Picture(400, 1600), 5, 480, QSize(10, 20)},
      {"given height 5 of a wide picture", lkGivenHeight, TitledPage(), Picture(1600, 400), 640, 5, QSize(20, 10)},
      {"original size unknown", lkOriginalSize, TitledPage(), Picture(0, 0), 640, 480, QSize(10, 10)},
      {"a page of 10 x 10", lkBestFit, [] {
         LayoutPageInput p = TitledPage();
         p.PageWidth = p.PageHeight = 10;
         return p;
       }(), Picture(400, 300), 640, 480, QSize(10, 10)},
      {"a 32767 x 1 strip", lkMaximizedWidth, TitledPage(), Picture(32767, 1), 640, 480, QSize(1000, 10)},
  };
  for (const Case& c : cases) {
    s.FixedWidth = c.fixedWidth;
    s.FixedHeight = c.fixedHeight;
    const LayoutPlacement p = ComputeAutoLayout(c.kind, c.page, c.picture, s, kMetrics);
    EXPECT_EQ(QSize(p.W, p.H), c.want) << c.name;
  }
}

TEST(AutoLayout, AbsurdSizesStayWithinTheArithmetic) {
  // An album file may say anything; the box is held to a side the sums can carry.
  LayoutSettings s = Pixels();
  s.FixedWidth = 1000000000;
  s.FrameWidth = 1000000000;
  s.FramesOn = true;
  const LayoutPlacement p = ComputeAutoLayout(lkGivenWidth, TitledPage(), Picture(800, 400), s, kMetrics);
  EXPECT_EQ(p.W, 1 << 20);
  EXPECT_EQ(p.H, 1 << 19);
  const LayoutPlacement q = ComputeAutoLayout(lkBestFit, TitledPage(), Picture(800, 400), s, kMetrics);
  EXPECT_EQ(QSize(q.W, q.H), QSize(10, 10));
}

TEST(AutoLayout, PagesOfMoreThanFourPicturesUseTheFourSlots) {
  auto at = [](int count, int position) {
    return ComputeAutoLayout(lkBestFit, TitledPage(count, position), Picture(400, 300), Pixels(), kMetrics);
  };
  struct Case {
    int count, position;
    int sameAsCount, sameAsPosition;
  } cases[] = {{6, 2, 4, 2}, {6, 4, 4, 4}, {5, 5, 4, 4}, {6, 6, 4, 4}, {9, 3, 4, 3}};
  for (const Case& c : cases) {
    const LayoutPlacement got = at(c.count, c.position), want = at(c.sameAsCount, c.sameAsPosition);
    EXPECT_EQ(QRect(got.X, got.Y, got.W, got.H), QRect(want.X, want.Y, want.W, want.H)) << c.count << "/" << c.position;
  }
  // The fourth slot is the bottom right quarter.
  const LayoutPlacement fifth = at(5, 5);
  EXPECT_GE(fifth.X, 500);
  EXPECT_GE(fifth.Y, 400);
}

// ---------------------------------------------------------------- stored units

TEST(AutoLayout, AScaledAlbumStoresPageRelativeValues) {
  LayoutSettings scaled = Pixels();
  scaled.Scaled = true;
  // F = min(800 / 768, 1000 / 1024): the 10-point descriptions stay 10 points.
  {
    const LayoutPlacement p = ComputeAutoLayout(lkBestFit, TitledPage(), Picture(800, 400, "Beach"), scaled, kMetrics);
    ExpectPixels(p, {50, 187, 900, 450, 0, 465, 900}, "scaled best fit");
    EXPECT_FLOAT_EQ(p.Left, 50.0f / 100.0f);
    EXPECT_FLOAT_EQ(p.Top, 187.0f * 4.0f / 3.0f / 1000.0f);
    EXPECT_FLOAT_EQ(p.Width, 576.0f);
    EXPECT_FLOAT_EQ(p.Height, 288.0f);
    EXPECT_FLOAT_EQ(p.DescLeft, 0.0f);
    EXPECT_FLOAT_EQ(p.DescTop, 465.0f * 0.64f);
    EXPECT_FLOAT_EQ(p.DescWidth, 576.0f);
  }
  {
    // As wide as the page: no free width, Left 0.5.
    const LayoutPlacement p =
        ComputeAutoLayout(lkMaximizedWidth, TitledPage(), Picture(800, 400, "Beach"), scaled, kMetrics);
    EXPECT_EQ(p.W, 1000);
    EXPECT_FLOAT_EQ(p.Left, 0.5f);
    EXPECT_FLOAT_EQ(p.Top, 0.2f);
    EXPECT_FLOAT_EQ(p.Width, 640.0f);
    EXPECT_FLOAT_EQ(p.Height, 320.0f);
    EXPECT_FLOAT_EQ(p.DescLeft, 6.0f * 0.64f);
    EXPECT_FLOAT_EQ(p.DescWidth, 640.0f);
  }
  {
    // A fixed album keeps the pixels.
    const LayoutPlacement p = ComputeAutoLayout(lkBestFit, TitledPage(), Picture(300, 400, "Tall"), Pixels(), kMetrics);
    EXPECT_EQ(p.Left, 118.0f);
    EXPECT_EQ(p.Top, 85.0f);
    EXPECT_EQ(p.Width, 525.0f);
    EXPECT_EQ(p.Height, 700.0f);
    EXPECT_EQ(p.DescLeft, 542.0f);
    EXPECT_EQ(p.DescTop, 0.0f);
    EXPECT_EQ(p.DescWidth, 320.0f);
  }
}

TEST(AutoLayout, FontsScaleWithThePageInAScaledAlbum) {
  LayoutSettings s;
  s.TitleBaseSize = 16;
  s.DescriptionBaseSize = 11;
  struct Case {
    int width, height;
    bool scaled;
    int title, description;
  } cases[] = {
      {1024, 768, true, 16, 11},
      {512, 768, true, 8, 6},  // 5.5 rounds to even
      {2048, 1536, true, 32, 22},
      {512, 768, false, 16, 11},
  };
  for (const Case& c : cases) {
    s.Scaled = c.scaled;
    const LayoutFontSizes f = LayoutFonts(c.width, c.height, s);
    EXPECT_EQ(f.Title, c.title) << c.width << "x" << c.height;
    EXPECT_EQ(f.Description, c.description) << c.width << "x" << c.height;
  }
}

// The page is laid out with the sizes it is shown with: one computation, in single
// precision, where a product lands on a half.
TEST(AutoLayout, ThePageIsShownWithTheFontSizesItWasLaidOutWith) {
  struct Case {
    int width, height, base;
    int size;
  } cases[] = {
      {1600, 896, 27, 31},   // 27 x 7/6 is just below 31.5 in single precision
      {2400, 1664, 27, 59},  // 27 x 13/6 is just above 58.5
      {1024, 768, 11, 11},
      {800, 600, 16, 12},
  };
  for (const Case& c : cases) {
    LayoutSettings s;
    s.Scaled = true;
    s.TitleBaseSize = c.base;
    s.DescriptionBaseSize = c.base;
    const LayoutFontSizes laidOut = LayoutFonts(c.width, c.height, s);
    const int shown = ShownFontSize(c.base, PageFontScale(c.width, c.height), true);
    EXPECT_EQ(laidOut.Description, c.size) << c.width << "x" << c.height;
    EXPECT_EQ(shown, laidOut.Description) << c.width << "x" << c.height;
    EXPECT_EQ(shown, laidOut.Title) << c.width << "x" << c.height;
  }
}

// ---------------------------------------------------------------- helpers

TEST(AutoLayout, FittingLeavesRoomForTheFrameOnBothSides) {
  struct Case {
    const char* name;
    bool height;
    int avail, permille;
    double aspect;
    int want;
  } cases[] = {
      {"no frame", false, 900, 0, 2.0, 900},
      {"12 per mille", false, 900, 12, 2.0, 878},
      {"by height", true, 685, 12, 2.0, 653},
      {"a frame as wide as the box", false, 100, 1000, 1.0, 33},
      {"nothing available", false, 0, 12, 1.0, 0},
      {"a negative frame is none", true, 300, -5, 1.0, 300},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.height ? FitHeight(c.avail, c.permille, c.aspect) : FitWidth(c.avail, c.permille, c.aspect), c.want)
        << c.name;
}

TEST(AutoLayout, FramesAndScreenScale) {
  LayoutSettings s;
  s.FramesOn = true;
  s.FrameWidth = 12;
  EXPECT_EQ(s.FramePixels(1000, 500), 12);
  EXPECT_EQ(s.FramePixels(439, 878), 11);
  EXPECT_EQ(s.FramePixels(1, 1), 1);
  s.FramesOn = false;
  EXPECT_EQ(s.FramePixels(1000, 500), 0);
  s.ScreenScale = double(1280.0f / 1152.0f);
  EXPECT_EQ(s.S(10), 11);
  EXPECT_EQ(s.S(6), 7);
  s.ScreenScale = 1.25;
  EXPECT_EQ(s.S(6), 8);   // 7.5 to even
  EXPECT_EQ(s.S(10), 12);  // 12.5 to even
}

TEST(AutoLayout, FixedPitchMetricsWrapLikeAMemo) {
  struct Case {
    const char* name;
    QString text;
    int width;
    int lines;
  } cases[] = {
      {"empty", "", 100, 0},
      {"one word", "abc", 100, 1},
      {"wraps at a blank", "aaa bbb ccc", 2 + 7 * 6, 2},
      {"a word longer than the line is broken", QString(20, 'w'), 2 + 7 * 6, 3},
      {"line breaks", "a\r\nb\nc", 100, 3},
      {"a narrow memo still holds a character a line", "abc", 0, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(kMetrics.WrappedLines(c.text, c.width, 10), c.lines) << c.name;
  EXPECT_EQ(kMetrics.TextWidth("ab\nabcd", 10), 24);
  EXPECT_EQ(kMetrics.LineHeight(10), 15);
}

TEST(AutoLayout, RealMetricsMeasureWithTheFontAtEachSize) {
  QFont font("Liberation Sans");
  font.setPointSize(10);
  const QFontMetricsTextMetrics m(font);
  EXPECT_EQ(m.LineHeight(10), QFontMetrics(font).height());
  EXPECT_GT(m.LineHeight(20), m.LineHeight(10));
  // A page too small for a font measures with a 1-point one.
  EXPECT_GT(m.LineHeight(0), 0);
  EXPECT_EQ(m.LineHeight(0), m.LineHeight(1));
  EXPECT_EQ(m.TextWidth("ab\nabcd", 10), QFontMetrics(font).horizontalAdvance("abcd"));

  EXPECT_EQ(m.WrappedLines("", 500, 10), 0);
  EXPECT_EQ(m.WrappedLines("Holiday", 500, 10), 1);
  EXPECT_EQ(m.WrappedLines("one\r\ntwo\nthree", 500, 10), 3);
  const QString sentence = "The old harbour at dusk, with the fishing boats coming in one after another while "
                           "the gulls circle over the lighthouse and the last ferry leaves for the islands";
  const int wide = m.WrappedLines(sentence, 2000, 10), middle = m.WrappedLines(sentence, 400, 10),
            narrow = m.WrappedLines(sentence, 150, 10);
  EXPECT_EQ(wide, 1);
  EXPECT_GT(middle, wide);
  EXPECT_GT(narrow, middle);
  // Never fewer lines than the text's width needs.
  EXPECT_GE(narrow * 148, QFontMetrics(font).horizontalAdvance(sentence) - 148);
  // A word too long for the memo is broken inside.
  EXPECT_GT(m.WrappedLines(QString(60, 'W'), 100, 10), 1);

  QFont larger = font;
  larger.setPointSize(30);
  EXPECT_TRUE(m.Measures(larger));
  QFont bold = font;
  bold.setBold(true);
  EXPECT_FALSE(m.Measures(bold));
}
