#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "album/Picturelist.h"
#include "page/WindowGeometry.h"

using namespace velmora;

TEST(WindowGeometry, ScaleFollowsTheScreenWidth) {
  struct Case {
    int width;
    double scale;
  } cases[] = {
      {1280, double(1280.0f / 1152.0f)}, {1024, double(1024.0f / 1152.0f)}, {1152, 1.0},
      {1312, double(1312.0f / 1152.0f)}, {1344, double(1344.0f / 1152.0f)}, {1920, double(1920.0f / 1152.0f)},
  };
  for (const Case& c : cases) EXPECT_EQ(ScreenScaleFor(c.width), c.scale) << c.width;
}

TEST(WindowGeometry, MaximizedBoundsKeepThePageAspect) {
  const QRect work(0, 30, 1280, 994);
  // Free area 1130 x 944 is narrower than 4:3: full width, height from the width.
  EXPECT_EQ(AspectMaxInfo(work, 150, 50, 4.0f / 3.0f), QRect(0, 30 + 48, 1280, 50 + 848));
  // A tall aspect: full height, width from the height.
  EXPECT_EQ(AspectMaxInfo(work, 150, 50, 0.75f), QRect((1280 - 858) / 2, 30, 150 + 708, 994));
  // A work area no larger than the overheads, or no aspect: the whole work area.
  EXPECT_EQ(AspectMaxInfo(work, 1280, 50, 4.0f / 3.0f), work);
  EXPECT_EQ(AspectMaxInfo(work, 150, 994, 4.0f / 3.0f), work);
  EXPECT_EQ(AspectMaxInfo(work, 150, 50, 0.0f), work);
}

TEST(WindowGeometry, AlbumWindowBoundsScaleToTheScreenAndStayOnIt) {
  const QSize kStandard(915, 642);
  const QSize screen(1280, 1024);
  const QRect work(0, 0, 1280, 994);
  // Saved 500 high on a 768 screen: Round(500 x 1024 / 768) = 667 here.
  EXPECT_EQ(AlbumWindowBounds(800, 500, 768, screen, work, kStandard), QRect(106, 178, 1067, 667));
  // A stored screen height of 0 means this screen's.
  EXPECT_EQ(AlbumWindowBounds(800, 500, 0, screen, work, kStandard), QRect(240, 262, 800, 500));
  // Larger than the work area: clamped and kept inside it.
  EXPECT_EQ(AlbumWindowBounds(3000, 2000, 1024, screen, work, kStandard), QRect(0, 0, 1280, 994));
  const QRect panelLeft(64, 0, 1216, 1024);
  EXPECT_EQ(AlbumWindowBounds(1200, 400, 1024, screen, panelLeft, kStandard), QRect(64, 312, 1200, 400));
}

// A size no window could have had, or one that shrinks to nothing on this screen, gives
// the default window, centred.
TEST(WindowGeometry, AnAlbumWindowTooSmallToUseTakesTheDefaultSize) {
  const QSize screen(1280, 1024);
  const QRect work(0, 0, 1280, 994);
  const QSize standard(915, 642);
  const struct {
    const char* what;
    int formWidth, formHeight, screenHeight;
    QRect bounds;
  } cases[] = {
      {"nothing stored", 0, 0, 1024, QRect(182, 191, 915, 642)},
      {"a negative height", 800, -5, 1024, QRect(182, 191, 915, 642)},
      {"the smallest height there is", 800, INT_MIN, 768, QRect(182, 191, 915, 642)},
      {"the smallest width there is", INT_MIN, 600, 1024, QRect(182, 191, 915, 642)},
      {"a few pixels", 12, 19, 1024, QRect(182, 191, 915, 642)},
      {"a usable size scaled to nothing by a huge stored screen", 800, 600, INT_MAX, QRect(182, 191, 915, 642)},
      {"the largest sizes are held to the work area", INT_MAX, INT_MAX, 1, QRect(0, 0, 1280, 994)},
      {"a small but usable window stays", 320, 240, 1024, QRect(480, 392, 320, 240)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AlbumWindowBounds(c.formWidth, c.formHeight, c.screenHeight, screen, work, standard), c.bounds) << c.what;
}

TEST(WindowGeometry, AWindowIsMovedOntoTheWorkArea) {
  const QRect work(0, 0, 1024, 738);
  struct Case {
    const char* name;
    QPoint topLeft;
    QSize size;
    QPoint kept;
  } cases[] = {
      {"beyond the right and bottom: moved in", {900, 600}, {300, 200}, {724, 538}},
      {"above and left of it: moved in", {-50, -20}, {300, 200}, {0, 0}},
      {"larger than the work area: its corner on it", {100, 100}, {2000, 1000}, {0, 0}},
      {"inside: where it is", {100, 100}, {300, 200}, {100, 100}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClampToWorkArea(c.topLeft, c.size, work), c.kept) << c.name;
  EXPECT_EQ(ClampToWorkArea({-5, 9000}, {300, 200}, QRect()), QPoint(-5, 9000)) << "no work area known";
}

TEST(WindowGeometry, AWindowIsKeptInsideTheWorkAreaWithItsFrame) {
  const QRect work(0, 0, 1920, 1080);
  const QMargins frame(1, 20, 1, 5);
  struct Case {
    const char* name;
    QRect client;
    QMargins frame;
    QRect kept;
  } cases[] = {
      {"inside: as it is", {100, 100, 800, 600}, frame, {100, 100, 800, 600}},
      {"the caption above the top: moved down", {166, 0, 800, 600}, frame, {166, 20, 800, 600}},
      {"as high as the work area without its frame: moved down and shrunk to it", {166, 0, 1587, 1080}, frame,
       {166, 20, 1587, 1055}},
      {"beyond the right and bottom: moved in", {1600, 900, 400, 300}, frame, {1519, 775, 400, 300}},
      {"left of the work area: moved right", {-50, 100, 400, 300}, frame, {1, 100, 400, 300}},
      {"no frame known: the client alone", {166, 0, 1587, 1080}, QMargins(), {166, 0, 1587, 1080}},
      {"larger than the work area both ways", {-10, -10, 3000, 2000}, frame, {1, 20, 1918, 1055}},
  };
  for (const Case& c : cases) {
    const QRect kept = KeepInWorkArea(c.client, c.frame, work);
    EXPECT_EQ(kept, c.kept) << c.name;
    EXPECT_TRUE(work.contains(kept.marginsAdded(c.frame))) << c.name;
  }
  EXPECT_EQ(KeepInWorkArea({5, 5, 10, 10}, frame, QRect()), QRect(5, 5, 10, 10));
}

TEST(WindowGeometry, ADialogOpensCentredOnTheMainWindow) {
  const QRect work(0, 0, 1920, 1080);
  const QMargins frame(1, 20, 1, 5);
  struct Case {
    const char* name;
    QRect anchor;  // the main window with its frame
    QSize size;
    QRect placed;
  } cases[] = {
      {"centred on the window", {183, 20, 1555, 1060}, {400, 200}, {760, 457, 400, 200}},
      {"near the edge: kept inside the work area", {1700, 900, 200, 150}, {400, 300}, {1519, 775, 400, 300}},
      {"larger than the window: centred on it all the same", {800, 400, 300, 200}, {600, 400}, {650, 308, 600, 400}},
      {"no window: centred on the work area", QRect(), {400, 200}, {760, 447, 400, 200}},
  };
  for (const Case& c : cases) {
    const QRect placed = CentredOn(c.anchor, c.size, frame, work);
    EXPECT_EQ(placed, c.placed) << c.name;
    EXPECT_TRUE(work.contains(placed.marginsAdded(frame))) << c.name;
  }
}

namespace {

// A page area: client size, thumbnail column (shown, at the right) and kept aspect.
PageMeasures Area(QSize client, bool shown = false, bool right = false, float aspect = 0.0f) {
  PageMeasures m;
  m.Client = client;
  m.ThumbSize = 100;
  m.ScrollBarWidth = 17;  // column 125 wide
  m.ThumbsShown = shown;
  m.ThumbsRight = right;
  m.KeepAspect = aspect != 0.0f;
  if (m.KeepAspect) m.PageAspect = aspect;
  return m;
}

constexpr float k43 = 4.0f / 3.0f;

PageMeasures Fitted(PageMeasures m) {
  m.FitInside = true;
  return m;
}

}  // namespace

TEST(WindowGeometry, PageMeasures) {
  struct Case {
    const char* name;
    PageMeasures m;
    int usableWidth, usableHeight, pageLeft, pageWidth, pageHeight;
  } cases[] = {
      {"no area at all is still a 10 x 10 page", Area({0, 0}, true), 10, 10, 125, 10, 10},
      {"no area, no column", Area({0, 0}), 10, 10, 0, 10, 10},
      {"column at the left", Area({925, 600}, true), 800, 600, 125, 800, 600},
      {"column at the right", Area({925, 600}, true, true), 800, 600, 0, 800, 600},
      {"hidden column: the whole width", Area({925, 600}, false), 925, 600, 0, 925, 600},
      {"hidden column at the right", Area({925, 600}, false, true), 925, 600, 0, 925, 600},
      {"kept 4:3 on a wide area: taller page", Area({800, 400}, false, false, k43), 800, 400, 0, 800, 600},
      {"kept 4:3 on a narrow area: wider page", Area({400, 600}, false, false, k43), 400, 600, 0, 800, 600},
      {"kept 4:3 beside the column", Area({925, 400}, true, false, k43), 800, 400, 125, 800, 600},
      {"kept 4:3 on a 4:3 area", Area({800, 600}, false, false, k43), 800, 600, 0, 800, 600},
      {"a NaN aspect keeps the area", Area({800, 400}, false, false, std::nanf("")), 800, 400, 0, 800, 400},
      {"a negative aspect keeps the area", Area({800, 400}, false, false, -2.0f), 800, 400, 0, 800, 400},
      {"fitted 4:3 on a wide screen: as high as the area", Fitted(Area({1920, 1080}, true, false, k43)), 1795,
       1080, 125, 1440, 1080},
      {"fitted 4:3 on a tall area: as wide as the area", Fitted(Area({600, 800}, false, false, k43)), 600, 800, 0,
       600, 450},
      {"fitted without a kept aspect: the area", Fitted(Area({1920, 1080}, true)), 1795, 1080, 125, 1795, 1080},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.m.ColumnWidth(), 125) << c.name;
    EXPECT_EQ(c.m.UsableWidth(), c.usableWidth) << c.name;
    EXPECT_EQ(c.m.UsableHeight(), c.usableHeight) << c.name;
    EXPECT_EQ(c.m.PageLeft(), c.pageLeft) << c.name;
    EXPECT_EQ(c.m.PageWidth(), c.pageWidth) << c.name;
    EXPECT_EQ(c.m.PageHeight(), c.pageHeight) << c.name;
  }
}

TEST(WindowGeometry, AShowsPageIsNarrowedUntilItsContentsFit) {
  struct Case {
    const char* name;
    QSize page, extent, area;
    bool kept;
    float aspect;
    QSize narrowed;
  } cases[] = {
      {"contents inside the area: the page stays", {893, 614}, {842, 600}, {893, 614}, false, k43, {893, 614}},
      {"contents exactly to the edges: the page stays", {893, 614}, {893, 614}, {893, 614}, false, k43, {893, 614}},
      {"contents below the area: narrowed by their share, as high as before", {893, 614}, {842, 697}, {893, 614},
       false, k43, {786, 614}},
      {"a kept aspect narrows the height with the width", {819, 614}, {760, 641}, {768, 614}, true, k43, {784, 588}},
      {"contents beyond the right edge: narrowed to them", {800, 600}, {1000, 500}, {800, 600}, false, k43, {640, 600}},
      {"beyond both edges: the larger share decides", {800, 600}, {1000, 1200}, {800, 600}, false, k43, {400, 600}},
      {"a pixel over: a pixel narrower", {800, 600}, {700, 1201}, {800, 1200}, false, k43, {799, 600}},
      {"contents no page could hold: 10 x 10", {800, 600}, {50, 1 << 30}, {800, 600}, true, k43, {10, 10}},
      {"a NaN aspect keeps the height", {800, 600}, {700, 1200}, {800, 600}, true, std::nanf(""), {400, 600}},
      {"no area at all", {800, 600}, {700, 500}, {0, 0}, false, k43, {10, 600}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(NarrowPageToFit(c.page, c.extent, c.area, c.kept, c.aspect), c.narrowed) << c.name;
}

TEST(WindowGeometry, AShowsPageSizeStandsForTheMeasures) {
  PageMeasures m = Fitted(Area({893, 614}, false, false, k43));
  m.ShowPage = {786, 590};
  EXPECT_EQ(m.PageWidth(), 786);
  EXPECT_EQ(m.PageHeight(), 590);
  EXPECT_EQ(m.UsableWidth(), 893);  // the area round the page is the panel's
  EXPECT_EQ(m.UsableHeight(), 614);
}

TEST(WindowGeometry, TheColumnBevelAndButtonsStandBesideThePage) {
  struct Case {
    const char* name;
    PageMeasures m;
    QRect column, bevel, next;
  } cases[] = {
      {"column at the left", Area({1000, 700}, true), {0, 0, 125, 700}, {125, 0, 875, 700}, {972, 672, 24, 24}},
      {"column at the right: the next button 28 pixels left of it", Area({1000, 700}, true, true),
       {875, 0, 125, 700}, {0, 0, 1000, 700}, {847, 672, 24, 24}},
      {"hidden column at the right", Area({1000, 700}, false, true), {875, 0, 125, 700}, {0, 0, 1000, 700},
       {972, 672, 24, 24}},
      {"hidden column at the left", Area({1000, 700}, false), {0, 0, 125, 700}, {0, 0, 1000, 700},
       {972, 672, 24, 24}},
  };
  for (const Case& c : cases) {
    const StripBounds b = ArrangeStripBounds(c.m);
    EXPECT_EQ(b.Scrollbox1, c.column) << c.name;
    EXPECT_EQ(b.BorderBevel, c.bevel) << c.name;
    EXPECT_EQ(b.BitBtn2, c.next) << c.name;
    EXPECT_EQ(b.BitBtn1, c.next.translated(-28, 0)) << c.name;
  }
}

TEST(WindowGeometry, FrameThicknessIsAShareOfTheLongerSide) {
  struct Case {
    int w, h;
    bool on;
    int frameWidth, pixels;
  } cases[] = {
      {100, 50, true, 12, 2},   // 1.2 rounds up
      {50, 100, true, 12, 2},   // the longer side, whichever it is
      {1000, 10, true, 12, 12}, // exact
      {83, 83, true, 12, 1},    // 0.996
      {0, 0, true, 12, 0},
      {800, 600, false, 12, 0},
      {800, 600, true, -5, 0},  // a negative width from a file frames nothing
  };
  for (const Case& c : cases)
    EXPECT_EQ(PictureFramePixels(c.w, c.h, c.on, c.frameWidth), c.pixels) << c.w << "x" << c.h << " " << c.frameWidth;
}

TEST(WindowGeometry, ScrollRanges) {
  // The window's client area with both bars' Visible property set.
  auto input = [](PageMeasures m, bool fixed = false, std::vector<SlotBox> boxes = {}) {
    ScrollRangeInput in;
    in.Measures = m;
    in.FullClient = FullClientSize(m.Client, m.ScrollBarWidth, true, true);
    in.Fixed = fixed;
    in.Slots = std::move(boxes);
    return in;
  };
  auto picture = [](QRect r) { return SlotBox{r, QRect()}; };
  const std::vector<SlotBox> far{picture({700, 500, 300, 200})};

  struct Case {
    const char* name;
    ScrollRangeInput in;
    ScrollRanges ranges;
  } cases[] = {
      {"kept 4:3, wide area: the page height to scroll", input(Area({800, 400}, false, false, k43)), {0, 600}},
      {"kept 4:3, narrow area: the page width to scroll", input(Area({400, 600}, false, false, k43)), {800, 0}},
      {"kept 4:3 beside the column: the page's far edge", input(Area({925, 400}, true, false, k43)), {0, 600}},
      {"kept 4:3 on a 4:3 area", input(Area({800, 600}, false, false, k43)), {0, 0}},
      {"kept 4:3 fitted inside a wide area: nothing to scroll", input(Fitted(Area({800, 400}, false, false, k43))),
       {0, 0}},
      {"scaled album: boxes are inside the page", input(Area({800, 600}), false, far), {0, 0}},
      {"fixed box beyond both edges: each bar gets room for the other",
       input(Area({800, 600}), true, far), {1000 + 17, 700 + 17}},
      {"fixed box below the page", input(Area({800, 600}), true, {picture({0, 600, 100, 100})}), {0, 700}},
      {"fixed box within the bars' room", input(Area({800, 600}), true, {picture({0, 0, 817, 617})}), {0, 0}},
      {"a description below the page", input(Area({800, 600}), true, {{{0, 0, 10, 10}, {50, 650, 100, 20}}}),
       {0, 670}},
      {"only four slots count", input(Area({800, 600}), true, {{}, {}, {}, {}, far[0]}), {0, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeScrollRanges(c.in), c.ranges) << c.name;

  // The frame thickens the box; the scroll position moves it; bars a slide show hides
  // leave no room.
  ScrollRangeInput in = input(Area({800, 600}), true, {picture({100, 100, 790, 100})});
  EXPECT_EQ(ComputeScrollRanges(in), (ScrollRanges{890, 0}));
  in.FramesOn = true;
  in.FrameWidth = 12;  // ceil(9.48) = 10
  EXPECT_EQ(ComputeScrollRanges(in), (ScrollRanges{900, 0}));
  in.Position = QPoint(0, 420);
  EXPECT_EQ(ComputeScrollRanges(in), (ScrollRanges{900 + 17, 630 + 17}));
  in = input(Area({800, 600}), true, {picture({0, 0, 810, 10})});
  EXPECT_EQ(ComputeScrollRanges(in), (ScrollRanges{0, 0}));
  in.FullClient = FullClientSize(in.Measures.Client, 17, false, false);
  EXPECT_EQ(in.FullClient, QSize(800, 600));
  EXPECT_EQ(ComputeScrollRanges(in), (ScrollRanges{810, 0}));
}

TEST(WindowGeometry, ScrollBarsStandWhereARangePassesThePage) {
  // An 800 x 600 client area with 17-pixel bars.
  const QSize area(800, 600);
  auto bar = [](bool shown, int maximum, int page, int position) {
    return ScrollBarState{shown, maximum, page, position};
  };
  struct Case {
    const char* name;
    ScrollRanges ranges;
    QPoint position;
    bool visible;
    ScrollBarState horizontal, vertical;
  } cases[] = {
      {"no ranges: no bars, nothing scrolls", {0, 0}, {30, 40}, true, bar(false, 0, 800, 0), bar(false, 0, 600, 0)},
      {"a range the width of the area needs no bar", {800, 600}, {}, true, bar(false, 0, 800, 0),
       bar(false, 0, 600, 0)},
      {"one pixel wider: a bar to scroll that pixel", {801, 0}, {5, 0}, true, bar(true, 1, 800, 1),
       bar(false, 0, 583, 0)},
      {"the horizontal bar's room brings the vertical one", {900, 590}, {}, true, bar(true, 117, 783, 0),
       bar(true, 7, 583, 0)},
      {"the vertical bar's room brings the horizontal one", {790, 700}, {}, true, bar(true, 7, 783, 0),
       bar(true, 117, 583, 0)},
      {"a range that shrank pulls the position back to its end", {1000, 0}, {500, 0}, true,
       bar(true, 200, 800, 200), bar(false, 0, 583, 0)},
      {"a negative position starts at 0", {1000, 900}, {-3, -9}, true, bar(true, 217, 783, 0),
       bar(true, 317, 583, 0)},
      {"bars hidden by a show: nothing stands or scrolls", {1000, 900}, {100, 100}, false, bar(false, 0, 0, 0),
       bar(false, 0, 0, 0)},
  };
  for (const Case& c : cases) {
    const PageScrollBars bars = LayOutScrollBars(area, 17, c.visible, c.ranges, c.position);
    EXPECT_EQ(bars.Horizontal, c.horizontal) << c.name;
    EXPECT_EQ(bars.Vertical, c.vertical) << c.name;
  }
}

TEST(WindowGeometry, TheBarsSettleWithTheRangesTheyStandFor) {
  // The page area beside a 125-pixel column, the room of both 17-pixel bars included.
  auto kept = [](QSize area) {
    ScrollRangeInput in;
    in.Measures = Area(area, true, false, k43);
    return in;
  };
  struct Case {
    const char* name;
    ScrollRangeInput in;
    QSize area;
    bool visible;
    ScrollRanges ranges;
    bool horizontal, vertical;
  } cases[] = {
      {"a 4:3 page the size of the area: no bars", kept({925, 600}), {925, 600}, true, {0, 0}, false, false},
      {"a bar's height more: the bar would scroll nothing, so none stands", kept({925, 617}), {925, 617}, true,
       {0, 0}, false, false},
      {"a bar's width more: likewise", kept({942, 600}), {942, 600}, true, {0, 0}, false, false},
      {"a page much taller: the bar, and the page beside it", kept({925, 400}), {925, 400}, true, {0, 587}, false,
       true},
      {"a page much wider: the bar, and the page above it", kept({500, 600}), {500, 600}, true, {125 + 777, 0}, true,
       false},
      {"bars hidden: the ranges of the whole area, nothing stands", kept({925, 400}), {925, 400}, false, {0, 600},
       false, false},
  };
  for (const Case& c : cases) {
    const SettledScrollBars s = SettleScrollBars(c.in, c.area, c.visible);
    EXPECT_EQ(s.Ranges, c.ranges) << c.name;
    EXPECT_EQ(s.Bars.Horizontal.Shown, c.horizontal) << c.name;
    EXPECT_EQ(s.Bars.Vertical.Shown, c.vertical) << c.name;
    // What stands is what those ranges stand.
    EXPECT_EQ(LayOutScrollBars(c.area, 17, c.visible, s.Ranges, {}), s.Bars) << c.name;
  }
}

TEST(WindowGeometry, AWheelTurnScrollsLinesOfThePage) {
  struct Case {
    const char* name;
    QPoint angle;
    bool shift;
    int lines;
    QPoint step;
  } cases[] = {
      {"a notch towards the user moves the page up: position grows", {0, -120}, false, 3, {0, 60}},
      {"a notch away moves it down", {0, 120}, false, 3, {0, -60}},
      {"Shift turns the wheel sideways", {0, -120}, true, 3, {60, 0}},
      {"a sideways wheel scrolls sideways", {-240, 0}, false, 1, {40, 0}},
      {"part of a notch scrolls part of the lines", {0, -40}, false, 3, {0, 20}},
      {"no lines per notch: nothing", {0, -120}, false, 0, {0, 0}},
      {"an absurd line count or angle overflows nothing", {0, -2147483647}, false, 2147483647, {0, 200000}},
  };
  for (const Case& c : cases) EXPECT_EQ(WheelScrollStep(c.angle, c.shift, c.lines, 20), c.step) << c.name;
}

TEST(WindowGeometry, TheBackgroundScrollsWithThePage) {
  EXPECT_EQ(PageBackgroundOrigin(125, {0, 0}), QPoint(125, 0));
  EXPECT_EQ(PageBackgroundOrigin(125, {30, 40}), QPoint(95, -40));
}

TEST(WindowGeometry, SizingTheWindowForAPage) {
  EXPECT_EQ(PageClientWidth(Area({0, 0}, true), 640), 765);
  EXPECT_EQ(PageClientWidth(Area({0, 0}, true, true), 640), 765);
  EXPECT_EQ(PageClientWidth(Area({0, 0}, false), 640), 640);
  struct Case {
    const char* name;
    int workStart, workLength, windowStart, extent;
  } cases[] = {
      {"from the window to the work area's end", 0, 1280, 100, 1180},
      {"a work area beside a panel", 64, 1216, 100, 1180},
      {"a window on another screen", 0, 1280, 1500, 1280},
      {"a window partly off the left", 0, 1280, -10, 1280},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MaxWindowExtent(c.workStart, c.workLength, c.windowStart), c.extent) << c.name;
}

TEST(WindowGeometry, ThePageSizeDialogStartsWithThePage) {
  auto values = [](int w, int h, const char* n, bool keep) {
    return PageSizeValues{w, h, QString::fromLatin1(n), QStringLiteral("12"), keep, keep};
  };
  struct Case {
    const char* name;
    PageMeasures m;
    PageSizeValues start;
  } cases[] = {
      {"4:3 page", Area({800, 600}), values(800, 600, "16", false)},
      {"kept aspect: the page, not the area", Area({800, 400}, false, false, k43), values(800, 600, "16", true)},
      {"beside the column", Area({765, 480}, true), values(640, 480, "16", false)},
      {"a page 12 high", Area({1000, 12}), values(1000, 12, "1000", false)},
      {"a page under 12 high", Area({640, 11}), values(640, 11, "698", false)},
      {"the smallest page", Area({0, 0}), values(10, 10, "12", false)},
  };
  for (const Case& c : cases) EXPECT_EQ(InitialPageSizeValues(c.m), c.start) << c.name;
}

TEST(WindowGeometry, TheKeptAspectNeedsAWidthAndAHeight) {
  struct Case {
    int w, h;
    std::optional<float> aspect;
  } cases[] = {
      {800, 600, 800.0f / 600.0f}, {640, 640, 1.0f},
      {0, 600, std::nullopt},      {600, 0, std::nullopt}, {-1, 5, std::nullopt},
      // Held to the aspects an album file reads back.
      {5000, 1, 10.0f},            {1, 5000, 0.1f},
  };
  for (const Case& c : cases) EXPECT_EQ(KeptPageAspect(c.w, c.h), c.aspect) << c.w << "x" << c.h;
}

TEST(WindowGeometry, PlacementUnits) {
  struct Case {
    const char* name;
    Placement fixed;
    int pageWidth;
    Placement scaled;
  } cases[] = {
      // Left 100 of the free 320; top 48 of three quarters of 640; sizes in 1/640.
      {"at the scale of 640", {100, 48, 320, 240, 5, 250, 300}, 640, {0.3125f, 0.1f, 320, 240, 5, 250, 300}},
      {"twice as wide a page", {240, 96, 640, 480, 10, 500, 600}, 1280, {0.375f, 0.1f, 320, 240, 5, 250, 300}},
      {"a box as wide as the page", {0, 0, 800, 600, 0, 0, 800}, 800, {0.5f, 0, 640, 480, 0, 0, 640}},
  };
  for (const Case& c : cases) {
    const Placement s = ScaledPlacement(c.fixed, c.pageWidth);
    EXPECT_FLOAT_EQ(s.Left, c.scaled.Left) << c.name;
    EXPECT_FLOAT_EQ(s.Top, c.scaled.Top) << c.name;
    EXPECT_FLOAT_EQ(s.Width, c.scaled.Width) << c.name;
    EXPECT_FLOAT_EQ(s.Height, c.scaled.Height) << c.name;
    EXPECT_FLOAT_EQ(s.DescLeft, c.scaled.DescLeft) << c.name;
    EXPECT_FLOAT_EQ(s.DescTop, c.scaled.DescTop) << c.name;
    EXPECT_FLOAT_EQ(s.DescWidth, c.scaled.DescWidth) << c.name;
  }
  // Pixels are whole: halves go to the even neighbour.
  const Placement f = FixedPlacement({0.5f, 0.2f, 1, 3, 5, 7, 2}, 320);
  EXPECT_EQ(f.Width, 0.0f);
  EXPECT_EQ(f.Height, 2.0f);
  EXPECT_EQ(f.DescLeft, 2.0f);
  EXPECT_EQ(f.DescTop, 4.0f);
  EXPECT_EQ(f.DescWidth, 1.0f);
  EXPECT_FLOAT_EQ(f.Top, 48.0f);
  EXPECT_FLOAT_EQ(f.Left, 160.0f);  // half of the free 320
}

TEST(WindowGeometry, ScaledToFixedAndBackKeepsThePlacement) {
  const Placement start[] = {
      {0.25f, 0.1f, 320, 240, 12.5f, 250, 300},
      {0.5f, 0, 640, 480, 0, 0, 640},        // a whole-width box
      {1, 0.9f, 101.3f, 77.7f, -20, 3, 55},  // at the right edge
      {0, 0, 10, 10, 0, 10, 10},
  };
  for (int pw : {640, 800, 1003, 1920}) {
    // What rounding to whole pixels may cost, in 1/640 of the page width.
    const float pixel = 640.0f / float(pw) / 2.0f + 1e-4f;
    for (const Placement& s : start) {
      const Placement back = ScaledPlacement(FixedPlacement(s, pw), pw);
      EXPECT_NEAR(back.Width, s.Width, pixel) << pw;
      EXPECT_NEAR(back.Height, s.Height, pixel) << pw;
      EXPECT_NEAR(back.DescLeft, s.DescLeft, pixel) << pw;
      EXPECT_NEAR(back.DescTop, s.DescTop, pixel) << pw;
      EXPECT_NEAR(back.DescWidth, s.DescWidth, pixel) << pw;
      EXPECT_NEAR(back.Top, s.Top, 1e-5f) << pw;
      EXPECT_NEAR(back.Left, s.Left, 1e-5f) << pw;
    }
  }
}

TEST(WindowGeometry, AnAlbumIsConvertedOnceEachWay) {
  TPicturelist list;
  for (int i = 0; i < 5; ++i) list.AddPicture("", QString("/nonexistent/p%1.jpg").arg(i));
  const Placement scaled{0.25f, 0.1f, 320, 240, 5, 250, 300};
  for (int i = 0; i < list.Count(); ++i) SetPlacement(*list.GetPicture(i), scaled);
  ASSERT_TRUE(list.Scaled);

  EXPECT_FALSE(ConvertAlbumUnits(list, true, 800));
  EXPECT_EQ(PlacementOf(*list.GetPicture(0)), scaled);
  EXPECT_TRUE(ConvertAlbumUnits(list, false, 800));
  EXPECT_FALSE(list.Scaled);
  for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(PlacementOf(*list.GetPicture(i)), FixedPlacement(scaled, 800)) << i;
  EXPECT_FALSE(ConvertAlbumUnits(list, false, 800));
  EXPECT_EQ(PlacementOf(*list.GetPicture(4)), FixedPlacement(scaled, 800));
  EXPECT_TRUE(ConvertAlbumUnits(list, true, 800));
  EXPECT_TRUE(list.Scaled);
  EXPECT_EQ(PlacementOf(*list.GetPicture(2)), ScaledPlacement(FixedPlacement(scaled, 800), 800));
}

TEST(WindowGeometry, TheProgressPanelStandsBesideTheColumn) {
  PageMeasures m;
  m.Client = QSize(1000, 700);
  m.ThumbSize = 100;
  m.ScrollBarWidth = 17;
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), false), QPoint(125 + 8, 700 - 24 - 8));
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), true), QPoint(8, 668));
  m.ThumbsRight = true;
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), false), QPoint(8, 668));
  m.ThumbsRight = false;
  m.ThumbsShown = false;
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), false), QPoint(8, 668));
  m.Client = QSize(100, 10);
  EXPECT_EQ(ProgressPanelPosition(m, QSize(150, 24), false).y(), 0);
}

TEST(WindowGeometry, TheThumbnailColumnWidensTheWindowOnItsOwnSide) {
  const QRect bounds(100, 50, 800, 600);
  struct Case {
    const char* name;
    int delta;
    bool right;
    QRect want;
  } cases[] = {
      {"shown at the right", 120, true, QRect(100, 50, 920, 600)},
      {"shown at the left: the left edge moves out", 120, false, QRect(-20, 50, 920, 600)},
      {"hidden at the right", -120, true, QRect(100, 50, 680, 600)},
      {"hidden at the left: the left edge moves in", -120, false, QRect(220, 50, 680, 600)},
      {"never narrower than a pixel", -5000, true, QRect(100, 50, 1, 600)},
      {"never past its right edge", -5000, false, QRect(899, 50, 1, 600)},
  };
  for (const Case& c : cases) EXPECT_EQ(BoundsForThumbColumn(bounds, c.delta, c.right), c.want) << c.name;
}

TEST(WindowGeometry, OnlyASizeTheUserMadeFollowsTheKeptAspect) {
  using F = SizeMoveFix;
  // A 4:3 page; the page area's usable size after the drag is 640 x 400.
  const QSize usable(640, 400);
  struct Case {
    const char* name;
    QSize start, now, program, correctedFrom;
    bool keepAspect;
    SizeMoveCorrection want;
  } cases[] = {
      {"wider: the height follows", {800, 600}, {960, 620}, {800, 600}, {}, true, {F::ClientHeight, 480}},
      {"taller: the width follows", {800, 600}, {810, 700}, {800, 600}, {}, true, {F::ClientWidth, 533}},
      {"equal changes keep both", {800, 600}, {840, 640}, {800, 600}, {}, true, {F::Relayout, 0}},
      {"shrunk wider than taller", {800, 600}, {700, 590}, {800, 600}, {}, true, {F::ClientHeight, 480}},
      {"a move keeps the size", {800, 600}, {800, 600}, {800, 600}, {}, true, {}},
      {"the program's own size", {800, 600}, {960, 620}, {960, 620}, {}, true, {}},
      {"no size asked for yet", {800, 600}, {960, 620}, {}, {}, true, {F::ClientHeight, 480}},
      {"no kept aspect", {800, 600}, {960, 620}, {800, 600}, {}, false, {}},
      {"a correction refused", {800, 600}, {960, 620}, {960, 480}, {960, 620}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SizeMoveEnd end;
    end.Start = c.start;
    end.Now = c.now;
    end.ProgramSize = c.program;
    end.CorrectedFrom = c.correctedFrom;
    end.KeepAspect = c.keepAspect;
    end.PageAspect = 4.0f / 3.0f;
    end.Usable = usable;
    const SizeMoveCorrection got = SizeMoveCorrectionFor(end);
    EXPECT_EQ(int(got.Fix), int(c.want.Fix));
    EXPECT_EQ(got.Value, c.want.Value);
  }
  // A page aspect that is no number corrects nothing.
  SizeMoveEnd odd{{800, 600}, {960, 620}, {800, 600}, {}, true, std::nanf(""), usable};
  EXPECT_EQ(SizeMoveCorrectionFor(odd).Fix, SizeMoveFix::None);
}
