// The page scene: where a page's boxes, frames, bevels and texts stand, made from the
// album alone, and how it paints.
#include "page/PageScene.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <functional>

#include "album/Picturelist.h"
#include "foundations/GraphicsRoutines.h"
#include "page/PageStyle.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

// A fixed album (placements in pixels) of Count pictures, PerPage a page, each picture
// at (20 + 300 i, 80), 200 x 150, its description 160 wide 10 below it.
struct Album {
  TPicturelist list;
  DisplaySettings display;
  AlbumSettings settings;

  explicit Album(int Count = 1, int PerPage = 1) {
    list.Scaled = false;
    for (int i = 0; i < Count; ++i) {
      TPictureObject* p = list.AddPicture("", QString("/nonexistent/p%1.jpg").arg(i));
      p->Description = QString("Picture %1").arg(i + 1);
      SetPlacement(*p, Placement{float(20 + 300 * (i % 4)), 80, 200, 150, 0, 160, 160});
    }
    for (int p = 0; p < list.GetPageCount(); ++p)
      while (list.GetPage(p)->PictureCount < PerPage && list.GetPage(p)->End() < list.Count()) list.ExtendPage(p);
    display.TitleFont.Name = display.DescriptionFont.Name = "Liberation Serif";
    display.BevelLowered = false;
  }
  TPictureObject& Picture(int i) { return *list.GetPicture(i); }
  PageScene Scene(int Page = 0, QSize Size = {1280, 960}, double ScreenScale = 1.0) {
    return ComposePageScene(list, Page, display, settings, Size, PageSceneScreen{ScreenScale});
  }
};

TEST(PageScene, BoxesFramesAndBevelsStandRoundThePicture) {
  const QRect box(20, 80, 200, 150);
  struct Case {
    const char* name;
    std::function<void(DisplaySettings&)> style;
    bool bevelled;
    TBevelStyle bevelStyle;
    QRect bevel;
    bool framed;
    TPicBorderStyle frameStyle;
    QRect frame;
    int frameWidth;
  } cases[] = {
      {"no bevel, no frame", [](DisplaySettings&) {}, false, bsLowered, box.adjusted(-2, -2, 2, 2), false, pbPlain, {}, 0},
      {"a lowered bevel two pixels out", [](DisplaySettings& d) { d.BevelLowered = true; }, true, bsLowered,
       box.adjusted(-2, -2, 2, 2), false, pbPlain, {}, 0},
      {"a raised bevel wins over a lowered one",
       [](DisplaySettings& d) { d.BevelLowered = d.BevelRaised = true; }, true, bsRaised, box.adjusted(-2, -2, 2, 2),
       false, pbPlain, {}, 0},
      // 200 x 150 at 12/1000 of the longer side: 3 pixels.
      {"a plain frame round the box, the bevel outside it",
       [](DisplaySettings& d) {
         d.FramesOn = true;
         d.BevelLowered = true;
       },
       true, bsLowered, box.adjusted(-5, -5, 5, 5), true, pbPlain, box.adjusted(-3, -3, 3, 3), 3},
      {"a drop shadow below and right of the box, the bevel at the box",
       [](DisplaySettings& d) {
         d.FramesOn = true;
         d.BorderStyle = FrameStyle::Shadow;
         d.BevelRaised = true;
       },
       true, bsRaised, box.adjusted(-2, -2, 2, 2), true, pbShadow, box.translated(3, 3), 6},
      {"a frame of width 0 draws nothing round the box",
       [](DisplaySettings& d) {
         d.FramesOn = true;
         d.FrameWidth = 0;
       },
       false, bsLowered, box.adjusted(-2, -2, 2, 2), true, pbPlain, box, 0},
  };
  for (const Case& c : cases) {
    Album a;
    a.display.BevelColor = 0x123456;
    a.display.BorderColor = 0x0000FF;
    c.style(a.display);
    const PageScene scene = a.Scene();
    ASSERT_EQ(scene.Slots.size(), 1u) << c.name;
    const SceneSlot& s = scene.Slots[0];
    EXPECT_EQ(s.Box, box) << c.name;
    EXPECT_EQ(s.Bevelled, c.bevelled) << c.name;
    EXPECT_EQ(s.BevelBounds, c.bevel) << c.name;
    if (c.bevelled) {
      EXPECT_EQ(s.BevelStyle, c.bevelStyle) << c.name;
      EXPECT_EQ(s.BevelColour, TColor(0x123456)) << c.name;
    }
    EXPECT_EQ(s.Framed, c.framed) << c.name;
    if (c.framed) {
      EXPECT_EQ(s.FrameStyle, c.frameStyle) << c.name;
      EXPECT_EQ(s.FrameBounds, c.frame) << c.name;
      EXPECT_EQ(s.FrameWidth, c.frameWidth) << c.name;
      EXPECT_EQ(s.FrameColour, TColor(0x0000FF)) << c.name;
    }
  }
}

TEST(PageScene, SlotsHoldThePagesPicturesThatHaveCome) {
  struct Case {
    const char* name;
    int count, perPage, page;
    std::function<void(TPicturelist&)> change;
    std::vector<int> pictures;
  } cases[] = {
      {"one picture a page", 3, 1, 1, {}, {1}},
      {"a page of four", 8, 4, 1, {}, {4, 5, 6, 7}},
      {"a page of more than four shows its first four", 6, 6, 0, {}, {0, 1, 2, 3}},
      {"a page whose pictures are still coming shows those there",
       2, 2, 0, [](TPicturelist& l) { l.GetPage(0)->PictureCount = 4; }, {0, 1}},
      {"a page index past the album: no slots", 2, 1, 5, {}, {}},
      {"a negative page index: no slots", 2, 1, -1, {}, {}},
  };
  for (const Case& c : cases) {
    Album a(c.count, c.perPage);
    if (c.change) c.change(a.list);
    const PageScene scene = a.Scene(c.page);
    std::vector<int> got;
    for (const SceneSlot& s : scene.Slots) got.push_back(s.PictureIndex);
    EXPECT_EQ(got, c.pictures) << c.name;
    const bool inside = c.page >= 0 && c.page < a.list.GetPageCount();
    EXPECT_EQ(scene.PageIndex, inside ? c.page : -1) << c.name;
    EXPECT_EQ(scene.PageNumber.Shown, inside) << c.name;
  }
}

TEST(PageScene, TitleAndPageNumberStandAtTheTopOfThePage) {
  struct Case {
    const char* name;
    QString title;
    QSize page;
    double screenScale;
    int titlePoints;
  } cases[] = {
      {"a title centred over a 1024 page", "Summer by the sea", {1024, 768}, 1.0, 16},
      {"a title on a page twice as large has twice the points", "Summer by the sea", {2048, 1536}, 1.0, 32},
      {"an empty title", "", {1024, 768}, 1.0, 16},
      {"a larger screen moves the page number further in", "T", {1024, 768}, 2.0, 16},
  };
  for (const Case& c : cases) {
    Album a(2, 1);
    a.list.Scaled = true;
    a.display.TitleShadowColor = 0x0000AA;
    a.display.TitleFont.Color = 0x00AA00;
    a.display.DescriptionFont.Color = 0xAA0000;
    a.list.GetPage(1)->Title = c.title;
    const PageScene scene = a.Scene(1, c.page, c.screenScale);
    const SceneText& t = scene.Title;
    EXPECT_EQ(t.Text, c.title) << c.name;
    EXPECT_EQ(t.Font.pointSize(), c.titlePoints) << c.name;
    EXPECT_EQ(t.Colour, TColor(0x00AA00)) << c.name;
    EXPECT_EQ(t.Bounds.top(), 10) << c.name;
    EXPECT_EQ(t.Bounds.left(), (c.page.width() - t.Bounds.width()) / 2) << c.name;
    EXPECT_EQ(t.Bounds.width(), QFontMetrics(t.Font).boundingRect(0, 0, 2000, 2000, Qt::AlignLeft, c.title).width())
        << c.name;
    const int shift = int(std::nearbyint(c.titlePoints / 24.0)) + 1;
    EXPECT_EQ(scene.TitleShadow.Bounds, t.Bounds.translated(shift, shift)) << c.name;
    EXPECT_EQ(scene.TitleShadow.Colour, TColor(0x0000AA)) << c.name;
    EXPECT_EQ(scene.TitleShadow.Text, c.title) << c.name;

    const SceneText& n = scene.PageNumber;
    EXPECT_EQ(n.Text, "2") << c.name;
    EXPECT_EQ(n.Colour, TColor(0xAA0000)) << c.name;
    EXPECT_EQ(n.Bounds.top(), 5) << c.name;
    EXPECT_EQ(n.Bounds.right() + 1, c.page.width() - int(std::nearbyint(5 * c.screenScale))) << c.name;
  }
}

TEST(PageScene, CopyrightLinesStandAboveTheirBoxes) {
  struct Case {
    const char* name;
    bool shown;
    bool frames;
    double screenScale;
    int gapAboveBox;  // from the line's bottom to the box's top
  } cases[] = {
      {"no copyright line", false, false, 1.0, 0},
      {"five pixels above the box", true, false, 1.0, 5},
      {"above a plain frame too", true, true, 1.0, 5 + 3},
      {"the gap grows with the screen", true, false, 2.0, 10},
  };
  for (const Case& c : cases) {
    Album a(2, 2);
    a.display.FramesOn = c.frames;
    a.Picture(1).DisplayCopyright = c.shown;
    a.Picture(1).CopyrightName = "Ann Other";
    const PageScene scene = a.Scene(0, {1280, 960}, c.screenScale);
    ASSERT_EQ(scene.Slots.size(), 2u) << c.name;
    EXPECT_FALSE(scene.Slots[0].Copyright.Shown) << c.name;
    const SceneText& line = scene.Slots[1].Copyright;
    const QRect box = scene.Slots[1].Box;
    EXPECT_EQ(line.Shown, c.shown) << c.name;
    if (!c.shown) continue;
    EXPECT_EQ(line.Text, QStringLiteral(" \u00A9 Ann Other")) << c.name;
    EXPECT_EQ(line.Bounds.right(), box.right()) << c.name;
    EXPECT_EQ(box.top() - (line.Bounds.bottom() + 1), c.gapAboveBox) << c.name;
  }
}

// The description is measured against a label of the window's kind: same font, width,
// alignment and wrapping give the same height and the same lines.
TEST(PageScene, DescriptionsWrapAsTheWindowsLabelsDo) {
  struct Case {
    const char* name;
    QString text;
    uint8_t alignment;
    float width;
  } cases[] = {
      {"a short line", "By the sea", 0, 160},
      {"a long text wraps into lines", "The old harbour at dawn, with the fishing boats coming in one after another", 0, 160},
      {"right aligned", "The old harbour at dawn, with the fishing boats coming in", 1, 120},
      {"centred", "The old harbour at dawn, with the fishing boats coming in", 2, 120},
      {"a line break of its own", "First line\nSecond line", 0, 300},
      {"a word longer than the width", "Supercalifragilisticexpialidocious", 0, 40},
      {"an empty description keeps one line", "", 0, 160},
  };
  for (const Case& c : cases) {
    Album a;
    a.Picture(0).Description = c.text;
    a.Picture(0).DescAlignment = c.alignment;
    Placement p = PlacementOf(a.Picture(0));
    p.DescWidth = c.width;
    SetPlacement(a.Picture(0), p);
    const PageScene scene = a.Scene();
    const SceneText& d = scene.Slots.at(0).Description;

    QLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setFont(d.Font);
    label.setAlignment(DescriptionAlignment(c.alignment));
    label.setWordWrap(true);
    label.setText(c.text);
    const int height = c.text.isEmpty() ? 0 : label.heightForWidth(int(c.width));
    EXPECT_EQ(d.Bounds, QRect(20, 240, int(c.width), std::max(height, label.fontMetrics().height()))) << c.name;
    EXPECT_EQ(d.Text, c.text) << c.name;
    EXPECT_TRUE(d.Flags & Qt::TextWordWrap) << c.name;
    EXPECT_EQ(d.Flags & Qt::AlignHorizontal_Mask, int(DescriptionAlignment(c.alignment) & Qt::AlignHorizontal_Mask))
        << c.name;

    // The label's own painting and the scene's put the same pixels down.
    label.resize(d.Bounds.size());
    QImage fromLabel(d.Bounds.size(), QImage::Format_RGB32), fromScene(d.Bounds.size(), QImage::Format_RGB32);
    fromLabel.fill(Qt::white);
    fromScene.fill(Qt::white);
    QPalette colours = label.palette();
    colours.setColor(QPalette::WindowText, ToQColor(d.Colour));
    label.setPalette(colours);
    label.render(&fromLabel, QPoint(), QRegion(), QWidget::DrawChildren);
    {
      QPainter painter(&fromScene);
      PageScene only;
      only.Size = d.Bounds.size();
      only.WindowColour = 0xFFFFFF;
      SceneText moved = d;
      moved.Bounds.moveTopLeft(QPoint(0, 0));
      only.Title = moved;
      PaintPageScene(only, {}, painter);
    }
    EXPECT_EQ(fromScene, fromLabel) << c.name;
  }
}

TEST(PageScene, ShadowsAndFontsFollowTheStyle) {
  struct Case {
    const char* name;
    bool shadow;
    bool scaled;
    QSize page;
    int points;
  } cases[] = {
      {"the shadow shown", true, false, {1280, 960}, 11},
      {"no shadow", false, false, {1280, 960}, 11},
      {"a fixed album keeps its points", true, false, {2048, 1536}, 11},
      {"a scaled album scales them with the page", true, true, {2048, 1536}, 22},
  };
  for (const Case& c : cases) {
    Album a;
    a.list.Scaled = c.scaled;
    a.display.DescriptionTextShadow = c.shadow;
    a.display.DescriptionShadowColor = 0x333333;
    a.display.DescriptionFont.Italic = true;
    const PageScene scene = a.Scene(0, c.page);
    const SceneSlot& s = scene.Slots.at(0);
    EXPECT_EQ(s.Description.Font.pointSize(), c.points) << c.name;
    EXPECT_TRUE(s.Description.Font.italic()) << c.name;
    EXPECT_EQ(s.Description.Font.family(), "Liberation Serif") << c.name;
    EXPECT_EQ(s.DescriptionShadow.Shown, c.shadow) << c.name;
    EXPECT_EQ(s.DescriptionShadow.Colour, TColor(0x333333)) << c.name;
    const int shift = int(std::nearbyint(c.points / 24.0)) + 1;
    EXPECT_EQ(s.DescriptionShadow.Bounds, s.Description.Bounds.translated(shift, shift)) << c.name;
  }
}

TEST(PageScene, PaintsBackgroundPicturesBevelsAndFrames) {
  Album a(1, 1);
  a.display.WindowColor = 0x00FF00;      // green page
  a.display.BevelColor = 0x808080;
  a.display.BevelRaised = true;
  a.display.FramesOn = true;
  a.display.BorderColor = 0xFF0000;      // blue plain frame, 3 pixels
  a.Picture(0).Description.clear();
  a.list.GetPage(0)->Title.clear();
  const PageScene scene = a.Scene(0, {640, 480});
  PageRenders renders;
  QImage picture(200, 150, QImage::Format_RGB32);
  picture.fill(qRgb(200, 10, 10));
  renders.Pictures.push_back(picture);
  QImage page(640, 480, QImage::Format_RGB32);
  page.fill(Qt::black);
  {
    QPainter painter(&page);
    PaintPageScene(scene, renders, painter);
  }
  struct Probe {
    const char* name;
    QPoint at;
    QRgb colour;
  } probes[] = {
      {"the page", {5, 400}, qRgb(0, 255, 0)},
      {"the picture's corner", {20, 80}, qRgb(200, 10, 10)},
      {"the picture's far corner", {219, 229}, qRgb(200, 10, 10)},
      {"the frame", {18, 78}, qRgb(0, 0, 255)},
      // A raised bevel is light at the top left and dark at the bottom right.
      {"the bevel's top", {100, 75}, ToQColor(LighterColor(0x808080)).rgb()},
      {"the bevel's bottom", {100, 234}, ToQColor(DarkerColor(0x808080)).rgb()},
  };
  for (const Probe& p : probes) EXPECT_EQ(page.pixel(p.at), p.colour) << p.name;
}

TEST(PageScene, ATextureIsTiledFromThePagesCorner) {
  Album a(1, 1);
  a.display.BackgroundTag = 1000;
  a.display.FramesOn = true;
  a.display.BorderStyle = FrameStyle::Shadow;
  a.Picture(0).Description.clear();
  a.list.GetPage(0)->Title.clear();
  const PageScene scene = a.Scene(0, {640, 480});
  ASSERT_TRUE(scene.Textured);
  PageRenders renders;
  renders.Background = QImage(7, 5, QImage::Format_RGB32);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x) renders.Background.setPixel(x, y, qRgb(30 * x, 40 * y, 120));
  QImage page(640, 480, QImage::Format_RGB32);
  {
    QPainter painter(&page);
    PaintPageScene(scene, renders, painter);
  }
  for (QPoint at : {QPoint(0, 0), QPoint(6, 4), QPoint(600, 401), QPoint(13, 470)})
    EXPECT_EQ(page.pixel(at), renders.Background.pixel(at.x() % 7, at.y() % 5)) << at.x() << "," << at.y();
  // The shadow shows the texture darkened, in register with the page's.
  const QPoint inShadow(222, 200);
  const QRgb under = renders.Background.pixel(inShadow.x() % 7, inShadow.y() % 5);
  EXPECT_EQ(page.pixel(inShadow), ToQColor(ShadowTextureColor(FromQColor(QColor(under)))).rgb());
}

}  // namespace
