#include "mainwindow/PrintLayout.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

TEST(PrintLayout, SheetMarginsAreATenthOfAnInchOfALetterSheet) {
  struct Case {
    const char* name;
    QSize sheet;
    QPoint expected;
  } cases[] = {
      {"portrait letter at 600 dpi", QSize(5100, 6600), QPoint(60, 60)},
      {"landscape letter at 600 dpi", QSize(6600, 5100), QPoint(60, 60)},
      {"a preview bitmap, portrait", QSize(700, 906), QPoint(8, 8)},
      {"a preview bitmap, landscape", QSize(906, 700), QPoint(8, 8)},
  };
  for (const Case& c : cases) EXPECT_EQ(SheetMargins(c.sheet), c.expected) << c.name;
}

TEST(PrintLayout, PagesAreFittedAndPlacedOnTheSheet) {
  struct Case {
    const char* name;
    QRect area;
    double aspect;
    QRect expected;
  } fits[] = {
      {"wide content on a portrait area: full width, centred down", QRect(10, 20, 800, 1000), 2.0,
       QRect(10, 320, 800, 400)},
      {"high content: full height, centred across", QRect(0, 0, 800, 400), 1.0, QRect(200, 0, 400, 400)},
  };
  for (const Case& c : fits) EXPECT_EQ(FitPage(c.area, c.aspect), c.expected) << c.name;

  // Side by side on a landscape area; the second keeps the first one's margin on its far side.
  auto two = TwoPagePlaces(QRect(10, 10, 1000, 400), 1.0);
  EXPECT_EQ(two[0], QRect(59, 10, 400, 400));
  EXPECT_EQ(two[1], QRect(400 + 2 * 59, 10, 400, 400));
  // Stacked on a portrait area.
  two = TwoPagePlaces(QRect(10, 10, 600, 1000), 2.0);
  EXPECT_EQ(two[0], QRect(10, 10 + (499 - 300) / 2, 600, 300));
  EXPECT_EQ(two[1], QRect(10, two[0].top() + 499 + 2, 600, 300));
  // A sheet too low for two rows still gives each page a row.
  EXPECT_GE(TwoPagePlaces(QRect(0, 0, 1, 1), 1.0)[0].height(), 0);

  const auto four = FourPagePlaces(QRect(10, 20, 1002, 602), 4.0 / 3.0);
  // Cells of 500 x 300 shrunk to 4:3, column by column.
  EXPECT_EQ(four[0], QRect(10, 20, 400, 300));
  EXPECT_EQ(four[1], QRect(10, 20 + 300 + 2, 400, 300));
  EXPECT_EQ(four[2], QRect(10 + 400 + 2, 20, 400, 300));
  EXPECT_EQ(four[3], QRect(10 + 400 + 2, 20 + 300 + 2, 400, 300));
}

TEST(PrintLayout, ThePreviewSheetHasThePrintersShape) {
  const QSize portrait(5100, 6600), landscape(6600, 5100);
  struct Case {
    const char* name;
    int pages;
    QSize content, printer;
    QSize expected;
  } cases[] = {
      {"one wide page: a landscape sheet", 1, QSize(900, 700), portrait, QSize(900, 695)},
      {"one high page: a portrait sheet", 1, QSize(700, 900), portrait, QSize(695, 900)},
      {"two wide pages: stacked on a portrait sheet", 2, QSize(900, 700), portrait, QSize(695, 900)},
      {"two high pages: side by side on a landscape sheet", 2, QSize(700, 900), portrait, QSize(900, 695)},
      {"four wide pages: a landscape sheet", 4, QSize(900, 700), landscape, QSize(900, 695)},
      {"four high pages: a portrait sheet", 4, QSize(700, 900), landscape, QSize(695, 900)},
  };
  for (const Case& c : cases) EXPECT_EQ(PreviewSheetSize(c.pages, c.content, 900, c.printer), c.expected) << c.name;
  EXPECT_EQ(PreviewAvailableHeight(1, 1024, 41), 1024 - 41 - 80);
  EXPECT_EQ(PreviewAvailableHeight(4, 1024, 41), 1024 - 41 - 60);
}

TEST(PrintLayout, APrintedPictureKeepsItsShapeAtTheChosenWidth) {
  const PicturePrintPlaces p = PlacePrintedPicture(600, 4.5, QSize(400, 300));
  EXPECT_EQ(p.Picture, QRect(120, 120, 2700, 2025));
  EXPECT_EQ(p.Description, QPoint(120, 2025 + 240));
}

// On a sheet, the picture keeps its shape and stays on it: 0.2 inch margins all round and
// the description's room under it.
TEST(PrintLayout, APrintedPictureStaysOnTheSheet) {
  const QSize portrait(816, 1056), landscape(1056, 816);  // letter at 96 dpi
  struct Case {
    const char* name;
    double inches;
    QSize bitmap, sheet;
    int below;
    QRect picture;
    bool shrunk;
  } cases[] = {
      {"fits as asked", 6, QSize(800, 1200), portrait, 0, QRect(19, 19, 576, 864), false},
      {"no sheet given: as asked", 6, QSize(800, 1200), QSize(), 0, QRect(19, 19, 576, 864), false},
      {"an upright picture on a landscape sheet: the printable height", 6, QSize(800, 1200), landscape, 0,
       QRect(19, 19, 518, 777), true},
      {"room kept for the description", 6, QSize(800, 1200), portrait, 200, QRect(19, 19, 532, 798), true},
      {"too wide: the printable width", 9, QSize(1200, 800), portrait, 0, QRect(19, 19, 778, 519), true},
      {"fits exactly", 4.5, QSize(400, 300), landscape, 0, QRect(19, 19, 432, 324), false},
  };
  for (const Case& c : cases) {
    const PicturePrintPlaces p = PlacePrintedPicture(96, c.inches, c.bitmap, c.sheet, c.below);
    EXPECT_EQ(p.Picture, c.picture) << c.name;
    EXPECT_EQ(p.Shrunk, c.shrunk) << c.name;
    EXPECT_EQ(p.Description, QPoint(19, c.picture.height() + 38)) << c.name;
    if (!c.sheet.isEmpty())
      EXPECT_LE(c.below > 0 ? p.Description.y() + c.below : p.Picture.bottom() + 1, c.sheet.height() - 19) << c.name;
  }
  EXPECT_FALSE(PrintsLandscape(QSize(800, 1200)));
  EXPECT_TRUE(PrintsLandscape(QSize(1200, 800)));
}

TEST(PrintLayout, APrintedPageReachesAsFarAsItsFixedBoxes) {
  struct Case {
    const char* name;
    bool fixed, frames;
    PrintedBox box;
    QSize expected;
  } cases[] = {
      {"a scaled album: the page alone", false, true, {QRect(940, 40, 200, 150), QRect(940, 195, 200, 40)},
       QSize(640, 480)},
      {"a fixed album's box within the page", true, true, {QRect(20, 50, 220, 165), QRect(20, 220, 220, 40)},
       QSize(640, 480)},
      {"a picture beyond the right edge, with its frame", true, true, {QRect(940, 40, 200, 150), QRect(940, 195, 100, 40)},
       QSize(1146, 480)},
      {"without frames, the picture's own edge", true, false, {QRect(600, 40, 200, 150), QRect(600, 195, 100, 40)},
       QSize(800, 480)},
      {"a description below the bottom edge", true, true, {QRect(60, 700, 200, 150), QRect(60, 900, 220, 40)},
       QSize(640, 940)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PrintedContentSize(QSize(640, 480), c.fixed, c.frames, 30, {c.box}), c.expected) << c.name;
}

TEST(PrintLayout, AWallpaperFillsTheAreaWhenItsShapeIsClose) {
  struct Case {
    const char* name;
    QSize picture, area;
    QRect expected;
  } cases[] = {
      {"4:3 on 16:10 differs by less than 0.28: stretched to fill", QSize(800, 600), QSize(1280, 800),
       QRect(0, 0, 1280, 800)},
      {"a panorama: the area's width, centred down", QSize(3000, 1000), QSize(1280, 800), QRect(0, 186, 1280, 427)},
      {"an upright picture: the area's height, centred across", QSize(600, 900), QSize(1280, 800),
       QRect(373, 0, 533, 800)},
  };
  for (const Case& c : cases) EXPECT_EQ(WallpaperPictureRect(c.picture, c.area), c.expected) << c.name;
}

}  // namespace
