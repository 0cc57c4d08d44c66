#pragma once
// Everything one album page shows at a given page size, as a value: the picture boxes
// with their bevels and frames, the texts with their fonts, colours and wrapping, the
// title, the copyright lines, the page number and the background. It is made from the
// album alone (no window is asked where anything stands) and painted by one function, so
// whatever shows a page draws the same words in the same places.
//
// Coordinates are the page's: (0, 0) is its top left corner. Texts are measured and
// wrapped as the window's labels measure and wrap them (the label's own font metrics and
// the same drawText flags).
#include <QFont>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <span>
#include <vector>

#include "album/AlbumSettings.h"
#include "foundations/PictureControls.h"
#include "platform/Colors.h"

class QPainter;

namespace velmora {

class TPicturelist;

// One text on the page: drawn with Font in Colour into Bounds with the drawText Flags.
struct SceneText {
  QString Text;
  QFont Font;
  TColor Colour = 0;
  QRect Bounds;
  int Flags = 0;
  bool Shown = false;
  bool operator==(const SceneText&) const = default;
};

// A picture's slot: its box, the bevel and frame round it, its description (with its
// shadow) and its copyright line.
struct SceneSlot {
  int PictureIndex = -1;
  QRect Box;
  // The picture is rendered at the box's size in this stretch mode; a box no page can show
  // (an album file may say anything) gets no picture.
  int RenderMode = 0;
  bool Renderable = false;

  bool Bevelled = false;
  QRect BevelBounds;
  TBevelStyle BevelStyle = bsLowered;
  TColor BevelColour = 0;

  bool Framed = false;
  QRect FrameBounds;
  int FrameWidth = 0;
  TPicBorderStyle FrameStyle = pbPlain;
  TColor FrameColour = 0;

  SceneText Description;
  SceneText DescriptionShadow;
  SceneText Copyright;
  bool operator==(const SceneSlot&) const = default;
};

struct PageScene {
  QSize Size;
  int PageIndex = -1;
  // The page's colour; a background texture, when the album has one, is tiled over it
  // from the page's corner (the texture itself comes with the renders).
  TColor WindowColour = 0;
  bool Textured = false;
  // The slots whose pictures have come, in slot order (at most four).
  std::vector<SceneSlot> Slots;
  SceneText Title;
  SceneText TitleShadow;
  SceneText PageNumber;
  bool operator==(const PageScene&) const = default;
};

// The tops of the title and of the page number on the page.
constexpr int kSceneTitleTop = 10;
constexpr int kScenePageNumberTop = 5;

// What the screen the page is shown on adds: the scale of the screen (its width / 1152),
// which sets the least width of a description and the gaps of the copyright line and the
// page number.
struct PageSceneScreen {
  double ScreenScale = 1.0;
};

// The page PageIndex of Album at PageSize. Only the pictures the list holds so far fill
// their slots (an album still loading shows its first pages before their pictures).
// Placements are taken as they stand: a picture still waiting for its automatic layout
// is laid out by the window first. An index outside the album gives an empty scene of
// the page's colour.
// A picture composed at Placement and DescAlignment in place of its stored ones: where
// its automatic layout will put it, for a scene of a page not shown yet.
struct ScenePlacement {
  int PictureIndex = -1;
  Placement At;
  uint8_t DescAlignment = 0;
};
PageScene ComposePageScene(const TPicturelist& Album, int PageIndex, const DisplaySettings& Display,
                           const AlbumSettings& Settings, QSize PageSize, const PageSceneScreen& Screen = {},
                           std::span<const ScenePlacement> Placed = {});

// The slot of picture PictureIndex of Album as it stands once the user has dragged it
// (or its description) to its stored placement, until its page is shown again: the
// description as wide as stored, not held to the least width a page show gives it, and
// the copyright line a little closer to its picture.
SceneSlot ComposeDraggedSlot(const TPicturelist& Album, int PictureIndex, const DisplaySettings& Display,
                             const AlbumSettings& Settings, QSize PageSize, const PageSceneScreen& Screen = {});

// The fonts of the texts of Album's pages at PageSize, also where a page has no picture to
// show them: the title's, the descriptions' and the plain one of the page number and the
// copyright lines.
struct PageSceneFonts {
  QFont Title;
  QFont Description;
  QFont Plain;
};
PageSceneFonts ScenePageFonts(const TPicturelist& Album, const DisplaySettings& Display, QSize PageSize);

// The pictures and background a scene is painted with: Pictures[i] is slot i's picture
// rendered at its box's size (a null image leaves the box unpainted), Background the
// album's texture (null: none).
struct PageRenders {
  std::vector<QImage> Pictures;
  QImage Background;
};

// Paints Scene at the painter's origin: the background, then Underlay (rectangles in the
// page's coordinates that the window paints below the page's controls, the bevel round
// the page area), then the controls of the page in the order they lie on one another in
// the window.
void PaintPageScene(const PageScene& Scene, const PageRenders& Renders, QPainter& Painter,
                    std::span<const TColoredRect> Underlay = {});

// Gives Scene's texts fonts of their own, for painting it in another thread: a copied font
// shares its private data, loaded glyph engines included, with the font it was copied
// from, and a font used in two threads reloads and frees those engines under the other's
// feet.
void OwnSceneFonts(PageScene& Scene);

// The font of a stored font setting at a point size (never below 1).
QFont SceneFont(const FontSetting& Setting, int PointSize);
// The size a label of the page without word wrap takes to hold Text in Font (one line high
// also when Text is empty).
QSize SceneLabelSize(const QFont& Font, const QString& Text);
// The alignment of a description: 0 left, 1 right, 2 centred, always from the top.
Qt::Alignment DescriptionAlignment(uint8_t Value);

}  // namespace velmora
