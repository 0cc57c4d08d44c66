#include "foundations/PictureControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPaintEngine>
#include <QPainter>
#include <QScrollBar>

#include "foundations/GraphicsRoutines.h"
#include "testsupport/ImageCompare.h"

using namespace velmora;
using velmora::test::RgbAt;
using velmora::test::RgbOf;

namespace {

// A shown top-level window in a known colour to put controls on.
struct Stage {
  QWidget window;
  explicit Stage(QSize size = QSize(400, 300)) {
    QPalette palette = window.palette();
    palette.setColor(window.backgroundRole(), QColor(0, 0, 255));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(size);
    window.show();
    QApplication::processEvents();
  }
};

// A paint device that draws nothing and counts the image draws it is asked for.
class CountingEngine : public QPaintEngine {
 public:
  CountingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}
  int Images = 0;
  qint64 Pixels = 0;
  // The most rectangles the clip an image was drawn under had (the system clip and the
  // painter's own).
  int MaxClipRects = 0;
  bool begin(QPaintDevice*) override { return true; }
  bool end() override { return true; }
  void updateState(const QPaintEngineState&) override {}
  void drawPixmap(const QRectF& r, const QPixmap&, const QRectF&) override { Count(r); }
  void drawImage(const QRectF& r, const QImage&, const QRectF&, Qt::ImageConversionFlags) override { Count(r); }
  void drawRects(const QRect*, int) override {}
  void drawRects(const QRectF*, int) override {}
  void drawPath(const QPainterPath&) override {}
  void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
  void drawPolygon(const QPoint*, int, PolygonDrawMode) override {}
  Type type() const override { return User; }

 private:
  void Count(const QRectF& r) {
    ++Images;
    Pixels += qint64(r.width() * r.height());
    const QTransform toDevice = painter() ? painter()->deviceTransform() : QTransform();
    QRegion clip = systemClip().isEmpty() ? QRegion(toDevice.mapRect(r).toAlignedRect()) : systemClip();
    if (painter() && painter()->hasClipping()) clip &= toDevice.map(painter()->clipRegion());
    MaxClipRects = std::max(MaxClipRects, int(clip.rectCount()));
  }
};

class CountingDevice : public QPaintDevice {
 public:
  explicit CountingDevice(QSize size) : size_(size) {}
  mutable CountingEngine Engine;
  QPaintEngine* paintEngine() const override { return &Engine; }

 protected:
  int metric(PaintDeviceMetric m) const override {
    switch (m) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmDepth: return 32;
      case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return 0;
    }
  }

 private:
  QSize size_;
};

// The texture tiled one copy at a time from Origin, the way it was painted before.
QImage TiledOneByOne(QSize canvas, const QRect& area, QPoint origin, const QImage& texture) {
  QImage out(canvas, QImage::Format_RGB32);
  out.fill(qRgb(1, 2, 3));
  QPainter p(&out);
  p.setClipRect(area);
  TBitmap tile(texture);
  TileBitmap(&tile, p, texture.width(), texture.height(), canvas.width(), canvas.height(),
             FirstTileStart(origin.x(), texture.width()), FirstTileStart(origin.y(), texture.height()));
  return out;
}

QImage Texture(int w, int h) {
  QImage t(w, h, QImage::Format_BGR888);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) t.setPixel(x, y, qRgb(40 * x + 7, 30 * y + 11, (x * 13 + y * 29) % 256));
  return t;
}

}  // namespace

// ---------------------------------------------------------------- tiled backgrounds

TEST(TiledBackground, PaintsWhatOneByOneTilingPaintsAndOnlyInTheArea) {
  struct Case {
    const char* name;
    QSize texture;
    QRect area;
    QPoint origin;
  } cases[] = {
      {"one pixel", {1, 1}, {0, 0, 300, 200}, {0, 0}},
      {"two by two scrolled", {2, 2}, {0, 0, 300, 200}, {-3, -7}},
      {"odd sizes, damaged strip", {3, 5}, {40, 17, 91, 33}, {-1000, -501}},
      {"four by four from the page edge", {4, 4}, {0, 0, 300, 200}, {125, 0}},
      {"origin inside the area", {7, 3}, {10, 10, 200, 150}, {57, 23}},
      {"origin beyond the area", {7, 3}, {10, 10, 50, 50}, {250, 190}},
      {"texture larger than the block", {300, 270}, {5, 6, 290, 190}, {-280, -20}},
      {"area wider than a block", {5, 1}, {0, 0, 300, 200}, {-2, 0}},
      {"felt, drawn as it is", {64, 64}, {3, 2, 290, 190}, {-32, -64}},
      {"just under a tile's side", {63, 80}, {0, 0, 300, 200}, {-31, -5}},
  };
  for (const Case& c : cases) {
    const QSize canvas(300, 200);
    const QImage texture = Texture(c.texture.width(), c.texture.height());
    QImage painted(canvas, QImage::Format_RGB32);
    painted.fill(qRgb(1, 2, 3));
    TiledBackground tiles;
    {
      QPainter p(&painted);
      tiles.Paint(p, c.area, c.origin, texture);
    }
    EXPECT_EQ(painted, TiledOneByOne(canvas, c.area, c.origin, texture)) << c.name;
    EXPECT_GE(tiles.Block().width(), std::min(TiledBackground::kMinBlock, c.texture.width())) << c.name;
    // A texture large enough to draw as it is gets no larger copy.
    if (c.texture.width() >= TiledBackground::kMinTile && c.texture.height() >= TiledBackground::kMinTile)
      EXPECT_EQ(tiles.Block().size(), c.texture) << c.name;
  }
}

// A window paints clipped to what its opaque children leave free. Under a clip of several
// rectangles Qt blends a large image span by span on its thread pool, which started eight
// threads for the start menu's first paint; each free rectangle gets a clip of its own, and
// the pixels stay those of one paint of the whole area.
TEST(TiledBackground, UnderAClipOfSeveralRectanglesEachIsPaintedAlone) {
  const QRegion free = QRegion(0, 0, 300, 200) - QRegion(20, 30, 100, 60) - QRegion(150, 100, 120, 80);
  struct Case {
    const char* name;
    QPoint offset;  // of the painting control in the window, as the painter's translation
    QRect area;     // in the control
  } cases[] = {
      {"the window itself", {0, 0}, {0, 0, 300, 200}},
      {"a control inside it", {40, 25}, {0, 0, 220, 170}},
  };
  const QImage texture = Texture(7, 5);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QSize canvas(300, 200);
    auto paint = [&](const QRegion& System) {
      QImage out(canvas, QImage::Format_RGB32);
      out.fill(qRgb(1, 2, 3));
      if (!System.isEmpty()) out.paintEngine()->setSystemClip(System);
      TiledBackground tiles;
      QPainter p(&out);
      p.translate(c.offset);
      tiles.Paint(p, c.area, QPoint(-3, -2), texture);
      return out;
    };
    const QImage whole = paint(QRegion());
    QImage expected(canvas, QImage::Format_RGB32);
    expected.fill(qRgb(1, 2, 3));
    {
      QPainter p(&expected);
      p.setClipRegion(free);
      p.drawImage(0, 0, whole);
    }
    EXPECT_EQ(paint(free), expected);

    CountingDevice device(canvas);
    device.Engine.setSystemClip(free);
    TiledBackground tiles;
    {
      QPainter p(&device);
      p.translate(c.offset);
      tiles.Paint(p, c.area, QPoint(-3, -2), texture);
    }
    EXPECT_EQ(device.Engine.MaxClipRects, 1);
    qint64 freePixels = 0;
    for (const QRect& r : free & c.area.translated(c.offset)) freePixels += qint64(r.width()) * r.height();
    EXPECT_EQ(device.Engine.Pixels, freePixels);
  }
}

// A 1 x 1 to 4 x 4 texture took one image draw per tile: 120,000 for a 400 x 300 window
// of 1 x 1 tiles, 50-160 ms per paint.
TEST(TiledBackground, ASmallTextureCostsAFewDrawsPerPaint) {
  for (int side : {1, 2, 3, 4}) {
    const QImage texture = Texture(side, side);
    CountingDevice device(QSize(1920, 1200));
    TiledBackground tiles;
    {
      QPainter p(&device);
      tiles.Paint(p, QRect(0, 0, 1920, 1200), QPoint(-5, -9), texture);
    }
    EXPECT_LE(device.Engine.Images, 9 * 6) << side;
    EXPECT_EQ(device.Engine.Pixels, 1920 * 1200) << side;
    // A damaged strip costs only the blocks it meets.
    CountingDevice strip(QSize(1920, 1200));
    {
      QPainter p(&strip);
      tiles.Paint(p, QRect(100, 300, 40, 20), QPoint(-5, -9), texture);
    }
    EXPECT_LE(strip.Engine.Images, 4) << side;
    EXPECT_EQ(strip.Engine.Pixels, 40 * 20) << side;
  }
}

TEST(TiledBackground, AChangedTextureIsTiledAgain) {
  QImage texture = Texture(2, 2);
  TiledBackground tiles;
  QImage out(8, 8, QImage::Format_RGB32);
  {
    QPainter p(&out);
    tiles.Paint(p, out.rect(), QPoint(0, 0), texture);
  }
  EXPECT_EQ(out.pixel(3, 3), texture.pixel(1, 1));
  texture.setPixel(1, 1, qRgb(255, 0, 0));
  {
    QPainter p(&out);
    tiles.Paint(p, out.rect(), QPoint(0, 0), texture);
  }
  EXPECT_EQ(out.pixel(3, 3), qRgb(255, 0, 0));
}

TEST(TBackBmpScrollbox, ASmallTextureIsPaintedWithAFewDrawsWhereDamaged) {
  struct Box : TBackBmpScrollbox {
    using TBackBmpScrollbox::PaintBackground;
  };
  Stage stage(QSize(1000, 700));
  Box box;
  box.setParent(&stage.window);
  box.setGeometry(0, 0, 1000, 700);
  TBitmap texture(Texture(2, 2));
  box.SetBackBmp(&texture);
  box.show();
  CountingDevice device(box.Client()->size());
  {
    QPainter p(&device);
    box.PaintBackground(p, QRect(QPoint(0, 0), box.Client()->size()));
  }
  EXPECT_LE(device.Engine.Images, 4 * 3);
  EXPECT_EQ(device.Engine.Pixels, qint64(box.Client()->width()) * box.Client()->height());
}

// ---------------------------------------------------------------- shades

TEST(Shades, TableOfTheFixedRules) {
  struct Case {
    const char* rule;
    TColor (*shade)(TColor);
    TColor in, out;
  } cases[] = {
      {"focus dark", FocusDarkColor, clGray, RGBColor(46, 46, 46)},
      {"focus light", FocusLightColor, clGray, RGBColor(218, 218, 218)},
      {"focus light caps", FocusLightColor, clWhite, clWhite},
      {"focus dark floors", FocusDarkColor, RGBColor(60, 0, 255), RGBColor(0, 0, 139)},
      {"bevel light", LighterColor, clGray, RGBColor(155, 155, 155)},
      {"bevel dark", DarkerColor, clGray, RGBColor(100, 100, 100)},
      {"bevel light of white", LighterColor, clWhite, clWhite},
      {"bevel dark of white", DarkerColor, clWhite, RGBColor(208, 208, 208)},
      {"border shadow", DarkerColor, RGBColor(251, 251, 250), RGBColor(202, 202, 202)},
      {"shadow texture", ShadowTextureColor, RGBColor(255, 60, 5), RGBColor(200, 40, 0)},
      {"system colour resolved first", FocusDarkColor, clBtnFace, RGBColor(130, 130, 130)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.shade(c.in), c.out) << c.rule;
}

TEST(Shades, HlsOnTheTwoHundredFortyScale) {
  EXPECT_EQ(ColorRGBToHLS(clGray), (THLS{160, 120, 0}));
  EXPECT_EQ(ColorRGBToHLS(clRed), (THLS{0, 120, 240}));
  EXPECT_EQ(ColorRGBToHLS(clBlue), (THLS{160, 120, 240}));
  EXPECT_EQ(ColorRGBToHLS(RGBColor(200, 100, 50)), (THLS{13, 118, 144}));
  EXPECT_EQ(ColorHLSToRGB({160, 240, 0}), clWhite);

  EXPECT_EQ(ColorAdjustLuma(clGray, 19), RGBColor(147, 147, 147));
  EXPECT_EQ(ColorAdjustLuma(clGray, -50), RGBColor(74, 74, 74));
  EXPECT_EQ(ColorAdjustLuma(clRed, 19), RGBColor(255, 40, 40));
  EXPECT_EQ(ColorAdjustLuma(clWhite, 19), clWhite);  // clamped at 240
  EXPECT_EQ(ColorAdjustLuma(clBlack, -50), clBlack);

  // The button face keeps the system's own highlight and shadow.
  EXPECT_EQ(FrameHighlightColor(clBtnFace), ColorToRGB(clBtnHighlight));
  EXPECT_EQ(FrameShadowColor(clBtnFace), ColorToRGB(clBtnShadow));
  EXPECT_EQ(FrameHighlightColor(clGray), RGBColor(147, 147, 147));
}

// ---------------------------------------------------------------- geometry

TEST(BevelPaintPlan, BoxCornersAndLines) {
  const TColor light = clWhite, dark = clBlack;
  auto paint = [&](TBevelShape shape, TBevelStyle style, int width) {
    QImage image(6, 5, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    QPainter canvas(&image);
    for (const TColoredRect& r : BevelPaintPlan(shape, style, width, light, dark, 6, 5))
      canvas.fillRect(r.Rect, ToQColor(r.Colour));
    return image;
  };
  const QRgb white = 0xFFFFFF, black = 0, none = qRgb(1, 2, 3) & 0xFFFFFF;

  QImage box = paint(bsBox, bsLowered, 1);
  EXPECT_EQ(RgbAt(box, 0, 0), black);
  EXPECT_EQ(RgbAt(box, 5, 0), white);  // top-right corner belongs to the bottom-right edges
  EXPECT_EQ(RgbAt(box, 0, 4), black);  // bottom-left corner to the top-left edges
  EXPECT_EQ(RgbAt(box, 5, 4), white);
  EXPECT_EQ(RgbAt(box, 1, 1), none);

  QImage raised = paint(bsBox, bsRaised, 2);
  EXPECT_EQ(RgbAt(raised, 1, 1), white);
  EXPECT_EQ(RgbAt(raised, 4, 3), black);
  EXPECT_EQ(RgbAt(raised, 2, 2), none);

  QImage top = paint(bsTopLine, bsLowered, 1);
  EXPECT_EQ(RgbAt(top, 3, 0), black);
  EXPECT_EQ(RgbAt(top, 3, 1), white);
  EXPECT_EQ(RgbAt(top, 3, 2), none);

  QImage right = paint(bsRightLine, bsLowered, 1);
  EXPECT_EQ(RgbAt(right, 4, 2), black);
  EXPECT_EQ(RgbAt(right, 5, 2), white);

  EXPECT_TRUE(BevelPaintPlan(bsBox, bsLowered, 0, light, dark, 6, 5).empty());
  EXPECT_TRUE(BevelPaintPlan(bsSpacer, bsLowered, 2, light, dark, 6, 5).empty());
}

TEST(PictureBorderRegion, FrameAllRoundOrShadowBand) {
  auto area = [](const QRegion& region) {
    int sum = 0;
    for (const QRect& r : region) sum += r.width() * r.height();
    return sum;
  };
  EXPECT_EQ(area(PictureBorderRegion(pbPlain, 4, 20, 10)), 200 - 12 * 2);
  const QRegion shadow = PictureBorderRegion(pbShadow, 4, 20, 10);
  EXPECT_EQ(area(shadow), 200 - 16 * 6);
  EXPECT_FALSE(shadow.contains(QPoint(0, 0)));
  EXPECT_TRUE(shadow.contains(QPoint(19, 0)));
  EXPECT_TRUE(shadow.contains(QPoint(0, 9)));
}

TEST(Tiling, FirstTileKeepsThePattern) {
  struct Case {
    int start, tile, first;
  } cases[] = {{0, 10, 0}, {7, 10, 7}, {-3, 10, -3}, {-10, 10, 0}, {-25, 10, -5}, {-25, 0, -25}};
  for (const Case& c : cases) EXPECT_EQ(FirstTileStart(c.start, c.tile), c.first) << c.start << " " << c.tile;
}

TEST(LiesWithinParent, LabelsOutsideTheParentAreNotPainted) {
  EXPECT_FALSE(LiesWithinParent(-20, 20, 100));  // scrolled above the top
  EXPECT_TRUE(LiesWithinParent(-19, 20, 100));
  EXPECT_TRUE(LiesWithinParent(99, 20, 100));
  EXPECT_FALSE(LiesWithinParent(100, 20, 100));
}

TEST(TControlBitmap, AssigningTellsWhetherAPictureCame) {
  TControlBitmap bitmap;
  int changes = 0;
  bitmap.OnChange = [&] { ++changes; };
  TBitmap picture(4, 3, pf24bit);
  bitmap.AssignFrom(&picture);
  EXPECT_TRUE(bitmap.HasImage);
  EXPECT_EQ(bitmap.Width(), 4);
  bitmap.AssignFrom(nullptr);
  EXPECT_FALSE(bitmap.HasImage);
  EXPECT_TRUE(bitmap.Empty());
  EXPECT_EQ(changes, 2);
}

// ---------------------------------------------------------------- controls

TEST(TFocussedImage, OneFocussedImagePerParentWithFourRings) {
  Stage stage;
  QWidget other(&stage.window);
  TFocussedImage* swatches[3];
  for (int i = 0; i < 3; ++i) {
    swatches[i] = new TFocussedImage(&stage.window);
    swatches[i]->setGeometry(10 + 40 * i, 10, 30, 30);
    swatches[i]->show();
  }
  auto* elsewhere = new TFocussedImage(&other);
  elsewhere->SetFocussed(true);
  swatches[0]->SetFocussed(true);
  swatches[2]->SetFocussed(true);
  EXPECT_FALSE(swatches[0]->Focussed());
  EXPECT_FALSE(swatches[1]->Focussed());
  EXPECT_TRUE(swatches[2]->Focussed());
  EXPECT_TRUE(elsewhere->Focussed());

  const QImage shown = swatches[2]->grab().toImage();
  EXPECT_EQ(RgbAt(shown, 0, 15), qRgb(46, 46, 46) & 0xFFFFFF);
  EXPECT_EQ(RgbAt(shown, 1, 15), qRgb(218, 218, 218) & 0xFFFFFF);
  EXPECT_EQ(RgbAt(shown, 2, 15), qRgb(218, 218, 218) & 0xFFFFFF);
  EXPECT_EQ(RgbAt(shown, 3, 15), qRgb(46, 46, 46) & 0xFFFFFF);
}

TEST(TPictureBorder, ShadowWithoutBackgroundIsTheDarkShadeBand) {
  Stage stage;
  auto* border = new TPictureBorder(&stage.window);
  border->SetStyle(pbShadow);
  border->setGeometry(20, 20, 50, 40);
  border->show();
  const QImage shown = stage.window.grab(QRect(20, 20, 50, 40)).toImage();
  const QRgb band = qRgb(202, 202, 202) & 0xFFFFFF, parent = qRgb(0, 0, 255) & 0xFFFFFF;
  EXPECT_EQ(RgbAt(shown, 49, 0), band);
  EXPECT_EQ(RgbAt(shown, 46, 20), band);
  EXPECT_EQ(RgbAt(shown, 0, 39), band);
  EXPECT_EQ(RgbAt(shown, 45, 20), parent);
  EXPECT_EQ(RgbAt(shown, 0, 0), parent);
}

TEST(TPictureBorder, ShadowShowsTheParentTextureDarkenedInRegister) {
  Stage stage;
  // Columns coloured by x, so a pixel tells which texture column shows.
  QImage texture(16, 16, QImage::Format_RGB32);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) texture.setPixel(x, y, qRgb(60 + 12 * x, 120, 240));
  TBitmap back(texture);
  auto* border = new TPictureBorder(&stage.window);
  border->SetStyle(pbShadow);
  border->SetBackBmp(&back);
  border->ParentX = 0;
  border->ParentY = 0;
  border->setGeometry(21, 10, 30, 30);
  border->show();
  const QImage shown = border->grab().toImage();
  // Control x 29 lies at parent x 50, texture column 50 mod 16 = 2.
  EXPECT_EQ(RgbAt(shown, 29, 5), RgbOf(ShadowTextureColor(RGBColor(60 + 12 * 2, 120, 240))));
}

TEST(TFrameLabel, FramedLabelOutlinesInTheDerivedShades) {
  Stage stage;
  auto* label = new TFrameLabel(&stage.window);
  label->SetFramed(true);
  label->SetColor(clGray);
  label->SetFrameColor(clGray);
  label->setGeometry(10, 10, 60, 20);
  label->show();
  const QImage shown = label->grab().toImage();
  EXPECT_EQ(RgbAt(shown, 30, 0), RgbOf(ColorAdjustLuma(clGray, 19)));
  EXPECT_EQ(RgbAt(shown, 30, 1), RgbOf(ColorAdjustLuma(clGray, -50)));
  EXPECT_EQ(RgbAt(shown, 30, 10), RgbOf(clGray));
  EXPECT_EQ(TFrameLabel::TextRect(QRect(0, 0, 60, 20)), QRect(6, 3, 52, 16));
}

// ---------------------------------------------------------------- scroll boxes

TEST(ScrollBox, ChildrenStandOnTheVisibleAreaAndSetTheRange) {
  Stage stage(QSize(300, 200));
  ScrollBox box(&stage.window);
  box.setGeometry(0, 0, 300, 200);
  box.show();
  auto* child = new QWidget(box.Client());
  child->setGeometry(10, 500, 50, 40);
  child->show();
  EXPECT_EQ(box.Range(Qt::Vertical), 540);
  EXPECT_EQ(box.MaxPosition(Qt::Vertical), 540 - box.ClientHeight());

  box.SetPosition(Qt::Vertical, 100);
  EXPECT_EQ(child->y(), 400);
  EXPECT_EQ(box.Range(Qt::Vertical), 540);  // the extent counts from the contents' top

  // While ranging is suspended, moves leave the range alone.
  box.DisableAutoRange();
  child->move(10, 900);
  EXPECT_EQ(box.Range(Qt::Vertical), 540);
  box.EnableAutoRange();
  EXPECT_EQ(box.Range(Qt::Vertical), 1040);

  box.ScrollInView(child);
  EXPECT_EQ(child->y() + child->height(), box.ClientHeight());

  child->hide();
  EXPECT_EQ(box.Range(Qt::Vertical), 0);
  EXPECT_EQ(box.Position(Qt::Vertical), 0);
}

TEST(ScrollBox, HiddenBoxStillMovesItsChildren) {
  ScrollBox box;
  box.resize(200, 100);
  auto* child = new QWidget(box.Client());
  child->setGeometry(0, 300, 10, 10);
  box.SetRange(Qt::Vertical, 1000);
  box.SetPosition(Qt::Vertical, 250);
  EXPECT_EQ(child->y(), 50);
}

TEST(TBackBmpScrollbox, TheBackgroundMovesWithTheContents) {
  Stage stage(QSize(200, 200));
  TBackBmpScrollbox box(&stage.window);
  box.setGeometry(0, 0, 200, 200);
  QImage texture(10, 10, QImage::Format_RGB32);
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) texture.setPixel(x, y, qRgb(20 * x, 20 * y, 0));
  TBitmap picture(texture);
  box.SetBackBmp(&picture);
  EXPECT_TRUE(box.HasBackBmp());
  box.SetRange(Qt::Vertical, 1000);
  box.show();
  box.SetPosition(Qt::Vertical, 23);
  const QImage shown = box.Client()->grab().toImage();
  EXPECT_EQ(RgbAt(shown, 4, 0), qRgb(80, 60, 0) & 0xFFFFFF);  // row 23 mod 10 = 3
  box.SetBackBmp(nullptr);
  EXPECT_FALSE(box.HasBackBmp());
  box.BackBmp();  // reading hands out the picture for drawing into
  EXPECT_TRUE(box.BackBmp()->HasImage);
}

TEST(THideScrollbarScrollbox, PositionsAreClampedAndHiddenBarsScrollByHand) {
  Stage stage(QSize(400, 300));
  THideScrollbarScrollbox box(&stage.window);
  box.setGeometry(0, 0, 400, 300);
  box.show();
  auto* child = new QWidget(box.Client());
  child->setGeometry(100, 10, 20, 20);
  child->show();
  box.SetHorzRange(1000);
  ASSERT_EQ(box.ClientWidth(), 400);

  box.SetHorzPosition(800);
  EXPECT_EQ(box.HorzPosition(), 600);
  EXPECT_EQ(box.Position(Qt::Horizontal), 600);
  EXPECT_EQ(child->x(), -500);
  box.SetHorzPosition(-5);
  EXPECT_EQ(box.HorzPosition(), 0);
  EXPECT_EQ(child->x(), 100);

  box.SetHorzPosition(300);
  box.SetHideHorzScrollbar(true);
  EXPECT_FALSE(box.horizontalScrollBar()->isVisible());
  EXPECT_EQ(box.HorzPosition(), 300);  // restored after hiding
  EXPECT_EQ(child->x(), -200);
  box.SetHorzPosition(800);
  EXPECT_EQ(box.HorzPosition(), 600);
  EXPECT_EQ(child->x(), -500);  // moved by hand by the difference
  EXPECT_EQ(box.Position(Qt::Horizontal), 0);

  box.SetHideHorzScrollbar(false);
  EXPECT_EQ(box.HorzPosition(), 600);
  EXPECT_EQ(box.Position(Qt::Horizontal), 600);
  EXPECT_EQ(child->x(), -500);

  box.SetHorzRange(500);  // the position is clamped again
  EXPECT_EQ(box.HorzPosition(), 100);
  EXPECT_EQ(child->x(), 0);
}
