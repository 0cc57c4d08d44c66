#include "page/PageScene.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "foundations/GraphicsRoutines.h"
#include "page/PageComposition.h"
#include "page/PageStyle.h"
#include "page/WindowGeometry.h"
#include "platform/Bitmap.h"
#include "platform/Rounding.h"

namespace velmora {

namespace {

// A label's own alignment when none is set: left, centred vertically.
constexpr int kLabelAlignment = Qt::AlignLeft | Qt::AlignVCenter;

// The font a label shows: the font set on it, what it leaves open taken from the
// program's font, as a widget inherits it.
QFont AsLabelFont(const QFont& Font) { return Font.resolve(QGuiApplication::font()); }

// The size a label without word wrap takes to hold Text (its size hint): the text's
// bounding rectangle in a wide box, the centring flags left out as the label leaves them.
QSize LabelSize(const QFont& Font, const QString& Text) {
  const QFontMetrics metrics(Font);
  return metrics.boundingRect(0, 0, 2000, 2000, kLabelAlignment & ~(Qt::AlignVCenter | Qt::AlignHCenter), Text).size();
}

// A text of a label sized to its text, at Position.
SceneText FittedText(const QString& Text, const QFont& Font, TColor Colour, QPoint Position) {
  SceneText t;
  t.Text = Text;
  t.Font = Font;
  t.Colour = Colour;
  t.Bounds = QRect(Position, LabelSize(Font, Text));
  t.Flags = kLabelAlignment | Qt::TextForceLeftToRight;
  t.Shown = true;
  return t;
}

int ScreenScaled(int N, const PageSceneScreen& Screen) { return Round(float(N) * float(Screen.ScreenScale)); }

void Fill(QPainter& Painter, const QRect& Area, TColor Colour) { Painter.fillRect(Area, ToQColor(Colour)); }

void PaintText(QPainter& Painter, const SceneText& Text) {
  if (!Text.Shown || Text.Text.isEmpty()) return;
  // A label shows nothing outside its bounds: a slanted glyph at its edge is cut there.
  Painter.save();
  Painter.setClipRect(Text.Bounds, Qt::IntersectClip);
  Painter.setFont(Text.Font);
  Painter.setPen(QPen(QBrush(ToQColor(Text.Colour)), 1));
  Painter.drawText(Text.Bounds, Text.Flags, Text.Text);
  Painter.restore();
}

void PaintBevel(QPainter& Painter, const SceneSlot& Slot) {
  if (!Slot.Bevelled) return;
  const QRect& b = Slot.BevelBounds;
  for (const TColoredRect& r : BevelPaintPlan(bsBox, Slot.BevelStyle, 2, LighterColor(Slot.BevelColour),
                                              DarkerColor(Slot.BevelColour), b.width(), b.height()))
    Fill(Painter, r.Rect.translated(b.topLeft()), r.Colour);
}

void PaintFrame(QPainter& Painter, const SceneSlot& Slot, const QImage& ShadowTexture) {
  if (!Slot.Framed) return;
  const QRect& b = Slot.FrameBounds;
  const QRegion area = PictureBorderRegion(Slot.FrameStyle, Slot.FrameWidth, b.width(), b.height()).translated(b.topLeft());
  if (Slot.FrameStyle == pbPlain) {
    for (const QRect& r : area) Fill(Painter, r, Slot.FrameColour);
    return;
  }
  if (!ShadowTexture.isNull()) {
    // The texture seen through the shadow, in register with the page's.
    Painter.save();
    Painter.setClipRegion(area);
    TiledBackground tiles;
    tiles.Paint(Painter, area.boundingRect(), QPoint(0, 0), ShadowTexture);
    Painter.restore();
    return;
  }
  for (const QRect& r : area) Fill(Painter, r, DarkerColor(Slot.FrameColour));
}

void PaintPicture(QPainter& Painter, const SceneSlot& Slot, const QImage& Picture, TColor PageColour) {
  if (Picture.isNull() || Slot.Box.isEmpty()) return;
  const ContainerPaintPlan plan = PlanContainerPaint(Picture.size(), Slot.Box.size(), 0, 0);
  Painter.save();
  Painter.translate(Slot.Box.topLeft());
  if (!plan.Margin.isEmpty()) {
    Painter.setClipRegion(plan.Margin);
    Painter.fillRect(QRect(QPoint(0, 0), Slot.Box.size()), ToQColor(PageColour));
  }
  if (!plan.Dest.isEmpty()) {
    Painter.setClipRect(plan.Dest);
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(plan.Dest, Picture, plan.Source);
  }
  Painter.restore();
}

}  // namespace

namespace {
// A size changed and set back gives the copy fresh data of the same properties.
void OwnFont(SceneText& Text) {
  QFont own = Text.Font;
  if (own.pointSizeF() > 0) {
    own.setPointSizeF(Text.Font.pointSizeF() + 1);
    own.setPointSizeF(Text.Font.pointSizeF());
  } else if (own.pixelSize() > 0) {
    own.setPixelSize(Text.Font.pixelSize() + 1);
    own.setPixelSize(Text.Font.pixelSize());
  }
  Text.Font = own;
}
}  // namespace

void OwnSceneFonts(PageScene& Scene) {
  OwnFont(Scene.Title);
  OwnFont(Scene.TitleShadow);
  OwnFont(Scene.PageNumber);
  for (SceneSlot& s : Scene.Slots) {
    OwnFont(s.Description);
    OwnFont(s.DescriptionShadow);
    OwnFont(s.Copyright);
  }
}

QFont SceneFont(const FontSetting& Setting, int PointSize) {
  QFont font(Setting.Name);
  font.setPointSize(std::max(1, PointSize));
  font.setBold(Setting.Bold);
  font.setItalic(Setting.Italic);
  return font;
}

QSize SceneLabelSize(const QFont& Font, const QString& Text) { return LabelSize(Font, Text); }

Qt::Alignment DescriptionAlignment(uint8_t Value) {
  switch (Value) {
    case 1: return Qt::AlignRight | Qt::AlignTop;
    case 2: return Qt::AlignHCenter | Qt::AlignTop;
    default: return Qt::AlignLeft | Qt::AlignTop;
  }
}

PageSceneFonts ScenePageFonts(const TPicturelist& Album, const DisplaySettings& Display, QSize PageSize) {
  const float fontScale = PageFontScale(PageSize.width(), PageSize.height());
  PageSceneFonts fonts;
  fonts.Title = AsLabelFont(SceneFont(Display.TitleFont, ShownFontSize(Display.TitleBaseSize, fontScale, Album.Scaled)));
  fonts.Description = AsLabelFont(
      SceneFont(Display.DescriptionFont, ShownFontSize(Display.DescriptionBaseSize, fontScale, Album.Scaled)));
  fonts.Plain = AsLabelFont(QGuiApplication::font());
  return fonts;
}

namespace {

// How a slot's description and copyright line stand: the least width of a description
// and the gap between the copyright line and its picture.
struct SlotRules {
  int MinDescWidth = 0;
  int CopyrightGap = 0;
};

SceneSlot ComposeSlot(const TPicturelist& Album, int PictureIndex, const DisplaySettings& Display,
                      const AlbumSettings& Settings, QSize PageSize, const PageSceneFonts& Fonts, const SlotRules& Rules,
                      std::span<const ScenePlacement> Placed = {}) {
  const TPictureObject& p = *Album.GetPicture(PictureIndex);
  Placement placement = PlacementOf(p);
  uint8_t descAlignment = p.DescAlignment;
  for (const ScenePlacement& placed : Placed)
    if (placed.PictureIndex == PictureIndex) {
      placement = placed.At;
      descAlignment = placed.DescAlignment;
    }
  const bool scaled = Album.Scaled;
  const bool plain = Display.FramesOn && Display.BorderStyle != FrameStyle::Shadow;
  const BevelChoice bevel = BevelOf(Display);
  SceneSlot s;
  s.PictureIndex = PictureIndex;
  const SlotPixels px = PlaceSlot(placement, scaled, PageSize, 0, QPoint(0, 0), Rules.MinDescWidth);
  s.Box = px.Box;
  s.RenderMode = StretchMode(Settings.Resample, Settings.SimpleResample, Settings.SmoothStretch);
  s.Renderable = BoxRenderable(s.Box.size());

  // The description wraps at its width and is as high as its lines, at least one line.
  const int descSize =
      ShownFontSize(Display.DescriptionBaseSize, PageFontScale(PageSize.width(), PageSize.height()), scaled);
  const QFontMetrics descMetrics(Fonts.Description);
  SceneText& d = s.Description;
  d.Text = LaidOutText(p.Description);
  d.Font = Fonts.Description;
  d.Colour = Display.DescriptionFont.Color;
  const int alignment = int(DescriptionAlignment(descAlignment)) | Qt::TextWordWrap;
  const int width = std::max(px.DescWidth, 0);
  const int height =
      p.Description.isEmpty()
          ? 0
          : descMetrics.boundingRect(0, 0, width, 2000, alignment & ~(Qt::AlignVCenter | Qt::AlignHCenter), d.Text).height();
  d.Bounds = QRect(px.DescLeft, px.DescTop, width, std::max(height, descMetrics.height()));
  d.Flags = alignment | Qt::TextForceLeftToRight;
  d.Shown = true;
  s.DescriptionShadow = d;
  s.DescriptionShadow.Colour = Display.DescriptionShadowColor;
  s.DescriptionShadow.Bounds.moveTopLeft(ShadowPosition(d.Bounds.topLeft(), descSize));
  s.DescriptionShadow.Shown = Display.DescriptionTextShadow;

  const int f = PictureFramePixels(s.Box.width(), s.Box.height(), Display.FramesOn, Display.FrameWidth);
  if (p.DisplayCopyright) {
    s.Copyright = FittedText(CopyrightCaption(p.CopyrightName), Fonts.Plain, Display.DescriptionFont.Color, QPoint());
    s.Copyright.Bounds.moveTopLeft(CopyrightPosition(s.Box, s.Copyright.Bounds.size(), Rules.CopyrightGap, f, plain));
  }

  s.Bevelled = bevel != BevelChoice::None;
  s.BevelBounds = BevelBounds(s.Box, f, plain);
  s.BevelStyle = bevel == BevelChoice::Raised ? bsRaised : bsLowered;
  s.BevelColour = Display.BevelColor;

  s.Framed = Display.FramesOn;
  if (s.Framed) {
    const FrameBounds frame = PictureFrameBounds(s.Box, f, plain);
    s.FrameBounds = frame.Bounds;
    s.FrameWidth = frame.Width;
    s.FrameStyle = plain ? pbPlain : pbShadow;
    s.FrameColour = Display.BorderColor;
  }
  return s;
}

}  // namespace

PageScene ComposePageScene(const TPicturelist& Album, int PageIndex, const DisplaySettings& Display,
                           const AlbumSettings& Settings, QSize PageSize, const PageSceneScreen& Screen,
                           std::span<const ScenePlacement> Placed) {
  PageScene scene;
  scene.Size = PageSize;
  scene.WindowColour = Display.WindowColor;
  scene.Textured = Display.BackgroundTag != 0;
  if (PageIndex < 0 || PageIndex >= Album.GetPageCount()) return scene;
  const TPage& page = *Album.GetPage(PageIndex);
  scene.PageIndex = PageIndex;
  const bool scaled = Album.Scaled;
  const float fontScale = PageFontScale(PageSize.width(), PageSize.height());
  const PageSceneFonts fonts = ScenePageFonts(Album, Display, PageSize);
  const QFont& plainFont = fonts.Plain;

  // The page number at the page's right edge.
  scene.PageNumber = FittedText(page.LabelCaption(), plainFont, Display.DescriptionFont.Color, QPoint(0, kScenePageNumberTop));
  scene.PageNumber.Bounds.moveLeft(PageSize.width() - scene.PageNumber.Bounds.width() - ScreenScaled(5, Screen));

  // The title, centred over the page, its shadow below and right of it.
  const int titleSize = ShownFontSize(Display.TitleBaseSize, fontScale, scaled);
  const QFont& titleFont = fonts.Title;
  const QString title = LaidOutText(page.Title);
  scene.Title = FittedText(title, titleFont, Display.TitleFont.Color, QPoint(0, kSceneTitleTop));
  scene.Title.Bounds.moveLeft((PageSize.width() - scene.Title.Bounds.width()) / 2);
  scene.TitleShadow = scene.Title;
  scene.TitleShadow.Colour = Display.TitleShadowColor;
  scene.TitleShadow.Bounds.moveTopLeft(ShadowPosition(scene.Title.Bounds.topLeft(), titleSize));

  const int filled = std::min(SlotsLoaded(page.FirstPicture, page.PictureCount, Album.Count()),
                              SlotsShown(page.PictureCount));
  const SlotRules rules{ScreenScaled(10, Screen), ScreenScaled(5, Screen)};
  for (int i = 0; i < filled; ++i)
    scene.Slots.push_back(ComposeSlot(Album, page.FirstPicture + i, Display, Settings, PageSize, fonts, rules, Placed));
  return scene;
}

SceneSlot ComposeDraggedSlot(const TPicturelist& Album, int PictureIndex, const DisplaySettings& Display,
                             const AlbumSettings& Settings, QSize PageSize, const PageSceneScreen& Screen) {
  return ComposeSlot(Album, PictureIndex, Display, Settings, PageSize, ScenePageFonts(Album, Display, PageSize),
                     SlotRules{0, ScreenScaled(4, Screen)});
}

void PaintPageScene(const PageScene& Scene, const PageRenders& Renders, QPainter& Painter,
                    std::span<const TColoredRect> Underlay) {
  const QRect page(QPoint(0, 0), Scene.Size);
  Painter.save();
  Fill(Painter, page, Scene.WindowColour);
  QImage shadowTexture;
  if (Scene.Textured && !Renders.Background.isNull()) {
    TiledBackground tiles;
    tiles.Paint(Painter, page, QPoint(0, 0), Renders.Background);
    TBitmap shadow;
    MakeShadowTexture(TBitmap(Renders.Background), shadow);
    shadowTexture = shadow.Image();
  }
  for (const TColoredRect& r : Underlay) Fill(Painter, r.Rect, r.Colour);
  // Lowest the page number and the copyright lines but the first, then each slot's frame,
  // bevel and picture, the descriptions over every picture, and the title and the first
  // copyright line on top.
  PaintText(Painter, Scene.PageNumber);
  for (size_t i = 1; i < Scene.Slots.size(); ++i) PaintText(Painter, Scene.Slots[i].Copyright);
  for (size_t i = 0; i < Scene.Slots.size(); ++i) {
    const SceneSlot& s = Scene.Slots[i];
    PaintFrame(Painter, s, shadowTexture);
    PaintBevel(Painter, s);
    if (s.Renderable && i < Renders.Pictures.size()) PaintPicture(Painter, s, Renders.Pictures[i], Scene.WindowColour);
  }
  for (const SceneSlot& s : Scene.Slots) {
    PaintText(Painter, s.DescriptionShadow);
    PaintText(Painter, s.Description);
  }
  PaintText(Painter, Scene.TitleShadow);
  PaintText(Painter, Scene.Title);
  if (!Scene.Slots.empty()) PaintText(Painter, Scene.Slots[0].Copyright);
  Painter.restore();
}

}  // namespace velmora
