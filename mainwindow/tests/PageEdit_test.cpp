// Editing a page by hand, the arithmetic alone: dragged boxes into placements in both unit
// systems, the overlap check, and placements to and from page layouts.
#include <gtest/gtest.h>

#include "page/PageComposition.h"
#include "page/PageScene.h"
#include "mainwindow/PageEdit.h"
#include "page/WindowGeometry.h"

using namespace velmora;

namespace {

TEST(PageEditUnits, DraggedPictureBoxBecomesItsPlacement) {
  const Placement old{0.25f, 0.1f, 320, 240, 0, 260, 320};
  struct Case {
    const char* name;
    QRect box;
    bool scaled;
    int pageWidth;
    std::optional<QSize> resizedFrom;
    Placement want;
  } cases[] = {
      {"scaled: moved, same size", QRect(100, 75, 400, 300), true, 800, QSize(400, 300),
       {100.0f / 400, 75 * 4.0f / 3 / 800, 320, 240, 0, 260, 320}},
      {"scaled: as wide as the page has its left edge in the middle", QRect(0, 0, 800, 300), true, 800, std::nullopt,
       {0.5f, 0, 640, 240, 0, 260, 320}},
      {"scaled: doubled alone, the description below moves with the bottom edge", QRect(0, 0, 400, 300), true, 800,
       QSize(200, 150), {0, 0, 320, 240, 0, 520, 320}},
      {"fixed: pixels as they stand", QRect(30, 40, 200, 100), false, 800, std::nullopt, {30, 40, 200, 100, 0, 260, 320}},
      {"fixed: halved alone, the description follows", QRect(30, 40, 160, 120), false, 800, QSize(320, 240),
       {30, 40, 160, 120, 0, 130, 320}},
      {"several on the handle: the description stays", QRect(30, 40, 160, 120), false, 800, std::nullopt,
       {30, 40, 160, 120, 0, 260, 320}},
  };
  for (const Case& c : cases) {
    const Placement got = PicturePlacementFromBox(old, c.box, c.scaled, c.pageWidth, c.resizedFrom);
    EXPECT_FLOAT_EQ(got.Left, c.want.Left) << c.name;
    EXPECT_FLOAT_EQ(got.Top, c.want.Top) << c.name;
    EXPECT_FLOAT_EQ(got.Width, c.want.Width) << c.name;
    EXPECT_FLOAT_EQ(got.Height, c.want.Height) << c.name;
    EXPECT_FLOAT_EQ(got.DescLeft, c.want.DescLeft) << c.name;
    EXPECT_FLOAT_EQ(got.DescTop, c.want.DescTop) << c.name;
    EXPECT_FLOAT_EQ(got.DescWidth, c.want.DescWidth) << c.name;
  }
}

TEST(PageEditUnits, DescriptionAboveThePictureKeepsItsOffsetOnResize) {
  const Placement old{0, 0, 100, 100, -20, -30, 100};
  const Placement got = PicturePlacementFromBox(old, QRect(0, 0, 200, 200), false, 800, QSize(100, 100));
  EXPECT_FLOAT_EQ(got.DescLeft, -20);
  EXPECT_FLOAT_EQ(got.DescTop, -30);
}

// A box dragged on the page, stored and composed again, stands where it was dropped: at
// the same page width in both unit systems, and at a new width scaled with the page.
TEST(PageEditUnits, StoredBoxComposesBackWhereItWasDropped) {
  const QRect dropped(123, 77, 301, 199);
  for (const bool scaled : {true, false}) {
    const Placement p = PicturePlacementFromBox({}, dropped, scaled, 1000, std::nullopt);
    const SlotPixels back = PlaceSlot(p, scaled, QSize(1000, 750), 40, QPoint(0, 0), 0);
    EXPECT_EQ(back.Box, dropped.translated(40, 0)) << (scaled ? "scaled" : "fixed");
  }
  const Placement p = PicturePlacementFromBox({}, QRect(100, 150, 400, 300), true, 1000, std::nullopt);
  EXPECT_EQ(PlaceSlot(p, true, QSize(500, 375), 0, QPoint(0, 0), 0).Box, QRect(50, 75, 200, 150));
}

TEST(PageEditUnits, DraggedDescriptionBecomesItsOffsetFromThePicture) {
  const Placement old{0.5f, 0, 320, 240, 0, 260, 320};
  const Placement scaled = DescriptionPlacementFromLabel(old, QPoint(-40, 100), 200, true, 800);
  EXPECT_FLOAT_EQ(scaled.DescLeft, -32);
  EXPECT_FLOAT_EQ(scaled.DescTop, 80);
  EXPECT_FLOAT_EQ(scaled.DescWidth, 160);
  EXPECT_FLOAT_EQ(scaled.Width, 320) << "the picture box stays";
  const Placement fixed = DescriptionPlacementFromLabel(old, QPoint(-40, 100), 200, false, 800);
  EXPECT_EQ(fixed, (Placement{0.5f, 0, 320, 240, -40, 100, 200}));
}

TEST(PageEditOverlaps, ItemsOutsideThePageOrOnEachOtherAreMarked) {
  const QRect page(0, 0, 800, 600);
  struct Case {
    const char* name;
    std::vector<QRect> items;
    std::vector<bool> marked;
    bool pageMarked;
  } cases[] = {
      {"apart and inside", {QRect(10, 10, 100, 100), QRect(200, 10, 100, 100)}, {false, false}, false},
      {"touching edges do not overlap", {QRect(10, 10, 100, 100), QRect(110, 10, 100, 100)}, {false, false}, false},
      {"one pixel shared", {QRect(10, 10, 100, 100), QRect(109, 109, 50, 50)}, {true, true}, false},
      {"the third on the first", {QRect(10, 10, 100, 100), QRect(300, 10, 10, 10), QRect(50, 50, 10, 10)},
       {true, false, true}, false},
      {"over the right edge", {QRect(750, 10, 100, 100)}, {true}, true},
      {"filling the page exactly", {QRect(0, 0, 800, 600)}, {false}, false},
      {"an empty page", {}, {}, false},
  };
  for (const Case& c : cases) {
    const OverlapMarks m = FindOverlaps(c.items, page);
    EXPECT_EQ(m.Items, c.marked) << c.name;
    EXPECT_EQ(m.Page, c.pageMarked) << c.name;
    EXPECT_EQ(m.Any(), c.pageMarked || std::find(c.marked.begin(), c.marked.end(), true) != c.marked.end()) << c.name;
  }
}

TEST(PageEditOverlaps, FramesWidenThePictureAsTheyAreDrawn) {
  const QRect box(100, 100, 200, 100);
  struct Case {
    const char* name;
    bool framesOn, shadow, bevel;
    QRect want;
  } cases[] = {
      {"no frame", false, false, true, box},
      {"plain frame of 6", true, false, false, QRect(94, 94, 212, 112)},
      {"shadow of half: grown by 3 and moved by 3", true, true, false, QRect(100, 100, 206, 106)},
      {"shadow with a bevel", true, true, true, QRect(98, 98, 208, 108)},
  };
  for (const Case& c : cases) EXPECT_EQ(OverlapPictureRect(box, 6, c.framesOn, c.shadow, c.bevel), c.want) << c.name;
}

// The check takes the page's items from its scene: the title with its shadow, the
// pictures as drawn, descriptions with words and the copyright lines shown.
TEST(PageEditOverlaps, TheItemsComeFromThePagesScene) {
  auto text = [](const QString& Words, QRect Bounds, bool Shown = true) {
    SceneText t;
    t.Text = Words;
    t.Bounds = Bounds;
    t.Shown = Shown;
    return t;
  };
  auto slot = [&](QRect Box, const QString& Description, bool Copyright) {
    SceneSlot s;
    s.Box = Box;
    s.Description = text(Description, QRect(Box.left(), Box.bottom() + 5, Box.width(), 20));
    if (Copyright) s.Copyright = text("(c) Anna", QRect(Box.right() - 60, Box.bottom() - 20, 60, 16));
    return s;
  };
  PageScene titled;
  titled.Size = QSize(800, 600);
  titled.Title = text("Summer", QRect(350, 10, 100, 30));
  titled.TitleShadow = text("Summer", QRect(353, 13, 100, 30));
  titled.Slots = {slot(QRect(100, 100, 200, 150), "Beach", true), slot(QRect(400, 100, 200, 150), "", false)};
  PageScene untitled = titled;
  untitled.Title = text("", QRect(400, 10, 0, 30));
  untitled.TitleShadow = text("", QRect(403, 13, 0, 30));
  untitled.Slots.resize(1);
  DisplaySettings plain;
  plain.FramesOn = false;
  plain.BevelLowered = plain.BevelRaised = false;
  DisplaySettings framed = plain;
  framed.FramesOn = true;
  framed.FrameWidth = 30;
  framed.BorderStyle = FrameStyle::Plain;
  const int f = PictureFramePixels(200, 150, true, 30);
  struct Case {
    const char* name;
    const PageScene& scene;
    const DisplaySettings& display;
    std::vector<QRect> want;
  } cases[] = {
      {"title with its shadow, a picture with words and copyright, a bare picture", titled, plain,
       {QRect(350, 10, 103, 33), QRect(100, 100, 200, 150), QRect(100, 254, 200, 20), QRect(239, 229, 60, 16),
        QRect(400, 100, 200, 150)}},
      {"no title: only the picture and its words", untitled, plain,
       {QRect(100, 100, 200, 150), QRect(100, 254, 200, 20), QRect(239, 229, 60, 16)}},
      {"a plain frame widens the picture", untitled, framed,
       {QRect(100, 100, 200, 150).adjusted(-f, -f, f, f), QRect(100, 254, 200, 20), QRect(239, 229, 60, 16)}},
  };
  for (const Case& c : cases) EXPECT_EQ(OverlapItems(c.scene, c.display), c.want) << c.name;
}

TEST(PageEditLayouts, TargetPageKeepsTheLayoutsAspectCentred) {
  struct Case {
    const char* name;
    int w, h;
    float aspect;
    LayoutTarget want;
  } cases[] = {
      {"same aspect", 800, 600, 4.0f / 3, {800, 600, 0, 0}},
      {"wider page: full height, centred across", 1000, 500, 1.5f, {750, 500, 125, 0}},
      {"taller page: full width, centred down", 600, 800, 1.5f, {600, 400, 0, 200}},
  };
  for (const Case& c : cases) EXPECT_EQ(LayoutTargetOnPage(c.w, c.h, c.aspect), c.want) << c.name;
}

TEST(PageEditLayouts, BoxNarrowedToThePicturesShape) {
  const TLayoutPictureBox box{0.2f, 0.3f, 200, 200};
  EXPECT_EQ(NarrowToShape(box, 0.5), (TLayoutPictureBox{0.2f, 0.3f, 200, 100})) << "landscape: lower";
  EXPECT_EQ(NarrowToShape(box, 2.0), (TLayoutPictureBox{0.2f, 0.3f, 100, 200})) << "portrait: narrower";
  EXPECT_EQ(NarrowToShape(box, 0), box) << "no shape: unchanged";
}

// A page's placements saved as a layout and applied to a page of the same size give the
// same boxes back, in both unit systems.
TEST(PageEditLayouts, SavedPageAppliedAgainGivesTheSameBoxes) {
  const int pw = 960, ph = 720;
  for (const bool scaled : {true, false}) {
    const std::vector<Placement> page = {
        PicturePlacementFromBox({0, 0, 0, 0, 0, 300, 480}, QRect(40, 60, 400, 300), scaled, pw, std::nullopt),
        PicturePlacementFromBox({0, 0, 0, 0, 12, 0, 100}, QRect(500, 380, 300, 300), scaled, pw, std::nullopt)};
    TLayout layout(float(pw) / ph);
    for (const Placement& p : page) AddPlacementToLayout(layout, p, 2, scaled, pw);
    ASSERT_EQ(layout.Count(), 2);
    EXPECT_EQ(layout.GetAlignment(1), 2);
    for (int i = 0; i < 2; ++i) {
      const Placement& p = page[size_t(i)];
      const Placement back = PlacementFromLayout(layout, i, double(p.Height) / double(p.Width), scaled, pw, ph);
      const char* name = scaled ? "scaled" : "fixed";
      EXPECT_EQ(PlaceSlot(back, scaled, QSize(pw, ph), 0, {}, 0), PlaceSlot(p, scaled, QSize(pw, ph), 0, {}, 0))
          << name << " box " << i;
    }
  }
}

TEST(PageEditLayouts, LayoutOnAWiderPageIsCentredInIt) {
  TLayout layout(1.0f);
  layout.AddBox({0, 0, 640, 640}, {0, 0, 100}, 0);  // the whole square page
  const Placement p = PlacementFromLayout(layout, 0, 1.0, false, 1000, 500);
  EXPECT_FLOAT_EQ(p.Left, 250);
  EXPECT_FLOAT_EQ(p.Top, 0);
  EXPECT_FLOAT_EQ(p.Width, 500);
  EXPECT_FLOAT_EQ(p.Height, 500);
}

TEST(PageEditClicks, HandleStaysClearOfTheClientsRightAndBottomEdges) {
  const QSize client(800, 600);
  EXPECT_TRUE(HandleMayAttachAt({779, 579}, client));
  EXPECT_FALSE(HandleMayAttachAt({780, 100}, client));
  EXPECT_FALSE(HandleMayAttachAt({100, 580}, client));
}

TEST(PageEditClicks, PageTitleEditorSpansThePage) {
  EXPECT_EQ(PageTitleEditorBounds(120, 900, QRect(400, 20, 200, 30), true, 24, 28), QRect(120, 12, 900, 3 * 24 + 30 + 16));
  EXPECT_EQ(PageTitleEditorBounds(120, 900, QRect(400, 20, 0, 30), false, 24, 28), QRect(120, 12, 900, 84));
}

}  // namespace
