#pragma once
// The small painted controls that give the album view, the light table and the dialogs
// their look: an image with a focus frame, a label with a rounded frame, a bevel in any
// colour, a frame or drop shadow around a picture, two scroll boxes that tile a background
// picture under their contents, and the bitmap that knows whether it holds a picture.
//
// The colour shades and the paint geometry are free functions, so they can be checked
// without a window. The controls belong to the GUI thread.
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "foundations/ScrollBox.h"
#include "platform/Bitmap.h"
#include "platform/Colors.h"

class QMenu;
class QMouseEvent;
class QPainter;

namespace velmora {

// ---- colour shades (colours are resolved to RGB first; per channel c) ----------------------

// max(c div 4 x 3 - 50, 0): the outer and inner ring of a focus frame.
TColor FocusDarkColor(TColor Colour);
// min(c div 3 x 4 + 50, 255): the two middle rings of a focus frame.
TColor FocusLightColor(TColor Colour);
// max(c div 6 x 5 - 10, 0): a background texture seen through a drop shadow.
TColor ShadowTextureColor(TColor Colour);
// Target becomes a 24-bit copy of Source with ShadowTextureColor applied to every pixel.
void MakeShadowTexture(const TBitmap& Source, TBitmap& Target);

// Hue, luminance and saturation on the 0..240 scale of the system's colour dialog, by the
// classic integer conversion. A grey has saturation 0 and the undefined hue 160.
struct THLS {
  int Hue = 0;
  int Luminance = 0;
  int Saturation = 0;
  bool operator==(const THLS&) const = default;
};
THLS ColorRGBToHLS(TColor Colour);
TColor ColorHLSToRGB(const THLS& Value);
// The colour with its luminance moved by N (clamped to 0..240).
TColor ColorAdjustLuma(TColor Colour, int N);
// The light and dark outline colours a framed label derives from its frame colour: the
// button face gives the button highlight and shadow colours, any other colour its own
// luminance +19 and -50.
TColor FrameHighlightColor(TColor FrameColor);
TColor FrameShadowColor(TColor FrameColor);

// ---- paint geometry -------------------------------------------------------------------------

struct TColoredRect {
  QRect Rect;
  TColor Colour;
  bool operator==(const TColoredRect&) const = default;
};

enum TBevelShape { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TBevelStyle { bsLowered, bsRaised };

// The filled rectangles a bevel of Width x Height paints, in painting order. Light and Dark
// are the bevel's light and dark shades; a lowered bevel puts the dark one top and left.
std::vector<TColoredRect> BevelPaintPlan(TBevelShape Shape, TBevelStyle Style, int BevelWidth, TColor Light,
                                         TColor Dark, int Width, int Height);

enum TPicBorderStyle { pbPlain = 0, pbShadow = 1 };
// The area a picture border paints: a frame FrameWidth wide all round (plain), or a band
// FrameWidth wide along the right and bottom edges (shadow).
QRegion PictureBorderRegion(TPicBorderStyle Style, int FrameWidth, int Width, int Height);

// Where tiling from Start (a negative start is the scroll offset) really begins: Start itself
// when it is not negative, else the tile of the same pattern that covers 0, so tiling never
// walks over tiles that lie wholly before the area.
int FirstTileStart(int Start, int Tile);

// A background texture tiled over an area, the pattern starting at an origin. A small
// texture (1 x 1 up to a few pixels) would cost one image draw per tile, tens of thousands
// per window; it is tiled once into a block of at least kMinBlock pixels a side (kept until
// the texture changes), and a paint draws only the blocks that meet the area asked for. A
// texture of kMinTile pixels a side and more is drawn as it is: a draw of its thousands of
// pixels costs little more than copying them, and a block would cost the first paint fresh
// pages of memory (a quarter of a megabyte for a 64 x 64 texture) to save a few draws.
class TiledBackground {
 public:
  static constexpr int kMinBlock = 256;
  static constexpr int kMinTile = 64;

  // Paints the part of Area that lies right of and below Origin with Texture repeated from
  // Origin (a negative origin is a scroll offset), exactly as tiling Texture one copy at a
  // time from Origin would; nothing outside Area is touched.
  void Paint(QPainter& Canvas, const QRect& Area, QPoint Origin, const QImage& Texture);
  // The block the last paint used, for inspection.
  const QImage& Block() const { return block_; }

 private:
  void MakeBlock(const QImage& Texture);
  // The blocks over Target (inside the pattern), as the painter clips them.
  void PaintBlocks(QPainter& Canvas, const QRect& Target, QPoint Origin) const;

  QImage block_;
  qint64 textureKey_ = 0;
  QSize textureSize_;
};

// Nested one-pixel outlines from the outside of Rect inwards, one per colour.
void DrawFrameRings(QPainter& Canvas, const QRect& Rect, const std::vector<TColor>& Rings);
// A rounded rectangle over Rect (corner ellipse Ellipse x Ellipse), without antialiasing:
// with a pen the outline lies on Rect's outermost pixels; without one the fill is one pixel
// smaller to the right and bottom.
void DrawRoundRect(QPainter& Canvas, const QRect& Rect, int Ellipse);

// ---- TControlBitmap -------------------------------------------------------------------------

// A bitmap that remembers whether it holds a picture.
class TControlBitmap : public TBitmap {
 public:
  bool HasImage = false;
  // Copies Source; nil empties the bitmap. HasImage tells which happened.
  void AssignFrom(const TBitmap* Source);
};

// ---- mouse events shared by the controls -----------------------------------------------------

// The handlers a control offers to its owner; a click is a left press and release inside.
struct ControlEvents {
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void(QMouseEvent*)> OnMouseDown;
  std::function<void(QMouseEvent*)> OnMouseMove;
  std::function<void(QMouseEvent*)> OnMouseUp;
  QMenu* PopupMenu = nullptr;

  // Routes Event to the handlers; true when it was a mouse or menu event of the control, or
  // a repaint request of a control that lies outside its parent's area (dropped).
  bool Dispatch(QWidget* Control, QEvent* Event);

 private:
  bool pressed_ = false;
};

// ---- labels ---------------------------------------------------------------------------------

enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TTextLayout { tlTop, tlCenter, tlBottom };

// A label painted by hand: word-wrapped text with accelerators, in its own font and colour,
// on its colour or transparent. Size is set by the owner (no automatic size).
class PaintedLabel : public QWidget {
  Q_OBJECT

 public:
  explicit PaintedLabel(QWidget* Parent = nullptr);

  QString Caption() const { return caption_; }
  void SetCaption(const QString& Value);
  TColor Color() const { return color_; }
  void SetColor(TColor Value);
  TColor FontColor() const { return fontColor_; }
  void SetFontColor(TColor Value);
  const QFont& Font() const { return font_; }
  void SetFont(const QFont& Value);
  TAlignment Alignment() const { return alignment_; }
  void SetAlignment(TAlignment Value);
  TTextLayout Layout() const { return layout_; }
  void SetLayout(TTextLayout Value);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool Value);
  bool WordWrap = true;
  bool ShowAccelChar = true;
  int Tag = 0;
  ControlEvents Events;

  // The text drawing flags for the label's alignment, layout and wrapping.
  int TextFlags() const;

 protected:
  // Draws the caption into Rect; a disabled label draws it embossed.
  void DrawCaption(QPainter& Canvas, const QRect& Rect) const;
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  QString caption_;
  TColor color_ = clBtnFace;
  TColor fontColor_ = clWindowText;
  QFont font_;
  TAlignment alignment_ = taLeftJustify;
  TTextLayout layout_ = tlTop;
  bool transparent_ = false;
};

// A label with a rounded frame, drawn only while it lies within its parent's height, so that
// long scrolled lists of labels stay cheap.
class TFrameLabel : public PaintedLabel {
  Q_OBJECT

 public:
  explicit TFrameLabel(QWidget* Parent = nullptr);

  bool Framed() const { return framed_; }
  void SetFramed(bool Value);
  TColor FrameColor() const { return frameColor_; }
  void SetFrameColor(TColor Value);

  // The rectangle the text is drawn in: the client area inset by 6, 3, 2 and 1 pixels.
  static QRect TextRect(const QRect& Client);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  bool framed_ = false;
  TColor frameColor_ = clBtnFace;
};

// Schedules a repaint of Control only when some of it lies within its parent's area: a
// control scrolled out of sight is painted anyway when it comes back, and every scheduled
// repaint costs a walk over all its siblings, which is quadratic for thousands of them.
void UpdateIfShown(QWidget* Control);

// True when a control at Top, Height pixels high shows within a parent ParentHeight high.
bool LiesWithinParent(int Top, int Height, int ParentHeight);
bool LiesWithinParent(const QWidget* Control);

// ---- TFocussedImage -------------------------------------------------------------------------

// An image (colour and background swatches) with a four-ring focus frame; one focussed
// image per parent.
class TFocussedImage : public QWidget {
  Q_OBJECT

 public:
  explicit TFocussedImage(QWidget* Parent = nullptr);

  TBitmap& Picture() { return picture_; }
  void SetPicture(const TBitmap& Value);
  bool Stretch = false;
  bool Center = false;

  TColor FocusRectColor() const { return focusRectColor_; }
  void SetFocusRectColor(TColor Value);
  TColor FocusDark() const { return focusDark_; }
  TColor FocusLight() const { return focusLight_; }
  bool Focussed() const { return focussed_; }
  void SetFocussed(bool Value);
  int Tag = 0;
  ControlEvents Events;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  TBitmap picture_;
  TColor focusRectColor_ = clGray;
  TColor focusDark_ = 0;
  TColor focusLight_ = 0;
  bool focussed_ = false;
};

// ---- TColorBevel ----------------------------------------------------------------------------

class TColorBevel : public QWidget {
  Q_OBJECT

 public:
  explicit TColorBevel(QWidget* Parent = nullptr);

  TBevelShape Shape() const { return shape_; }
  void SetShape(TBevelShape Value);
  TBevelStyle Style() const { return style_; }
  void SetStyle(TBevelStyle Value);
  TColor BevelColor() const { return bevelColor_; }
  void SetBevelColor(TColor Value);
  // 0 .. 4; 0 paints nothing.
  int BevelWidth() const { return bevelWidth_; }
  void SetBevelWidth(int Value);
  TColor BevelLight() const { return bevelLight_; }
  TColor BevelDark() const { return bevelDark_; }
  int Tag = 0;
  ControlEvents Events;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
  TColor bevelColor_ = clGray;
  int bevelWidth_ = 1;
  TColor bevelLight_ = 0;
  TColor bevelDark_ = 0;
};

// ---- TPictureBorder -------------------------------------------------------------------------

// A solid frame around a picture, or a drop shadow along its right and bottom edges that
// shows the parent's background texture darkened and in register with it.
class TPictureBorder : public QWidget {
  Q_OBJECT

 public:
  explicit TPictureBorder(QWidget* Parent = nullptr);

  TColor BorderColor() const { return borderColor_; }
  void SetBorderColor(TColor Value);
  int FrameWidth() const { return frameWidth_; }
  void SetFrameWidth(int Value);
  TPicBorderStyle Style() const { return style_; }
  void SetStyle(TPicBorderStyle Value);
  // The parent's background tiling origin, in parent coordinates.
  int ParentX = 0;
  int ParentY = 0;
  // Copies the parent's background picture (nil: none).
  void SetBackBmp(const TBitmap* Value);
  const TControlBitmap& BackBmp() const { return back_; }
  int Tag = 0;
  ControlEvents Events;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool event(QEvent* Event) override;

 private:
  TColor borderColor_ = RGBColor(251, 251, 250);
  int frameWidth_ = 4;
  TPicBorderStyle style_ = pbPlain;
  TControlBitmap back_;
  TBitmap shadow_;  // back_ darkened, made on first need
  TiledBackground tiles_;
};

// ---- scroll boxes with a background picture ---------------------------------------------------

// The light table and the album view: a scroll box that tiles its background picture under
// the contents, the pattern moving with them.
class TBackBmpScrollbox : public ScrollBox {
  Q_OBJECT

 public:
  explicit TBackBmpScrollbox(QWidget* Parent = nullptr);

  // The owned picture, for drawing into: reading it marks it as holding a picture.
  TControlBitmap* BackBmp();
  // Copies Value; nil empties the picture.
  void SetBackBmp(const TBitmap* Value);
  bool HasBackBmp() const { return back_.HasImage && !back_.Empty(); }
  // Added to the start of the tiling.
  QPoint Origin;
  int Tag = 0;

 protected:
  // Where the first tile goes, in client coordinates.
  virtual QPoint TileStart() const;
  void PaintBackground(QPainter& Canvas, const QRect& Rect) override;

 private:
  TControlBitmap back_;
  TiledBackground tiles_;
};

// A scroll box that can hide either scroll bar and still scroll by program: it keeps its
// own positions and ranges, and moves the contents by hand while a bar is hidden.
class THideScrollbarScrollbox : public TBackBmpScrollbox {
  Q_OBJECT

 public:
  explicit THideScrollbarScrollbox(QWidget* Parent = nullptr);

  int HorzPosition() const { return position_[0]; }
  void SetHorzPosition(int Value) { WritePosition(Qt::Horizontal, Value); }
  int VertPosition() const { return position_[1]; }
  void SetVertPosition(int Value) { WritePosition(Qt::Vertical, Value); }
  int HorzRange() const { return range_[0]; }
  void SetHorzRange(int Value) { WriteRange(Qt::Horizontal, Value); }
  int VertRange() const { return range_[1]; }
  void SetVertRange(int Value) { WriteRange(Qt::Vertical, Value); }
  bool HideHorzScrollbar() const { return hide_[0]; }
  void SetHideHorzScrollbar(bool Value) { WriteHide(Qt::Horizontal, Value); }
  bool HideVertScrollbar() const { return hide_[1]; }
  void SetHideVertScrollbar(bool Value) { WriteHide(Qt::Vertical, Value); }

 protected:
  QPoint TileStart() const override;
  void PositionChanged(Qt::Orientation Bar, int Value) override;

 private:
  void WritePosition(Qt::Orientation Bar, int Value);
  void WriteRange(Qt::Orientation Bar, int Value);
  void WriteHide(Qt::Orientation Bar, bool Value);
  int ClientSize(Qt::Orientation Bar) const;

  int position_[2] = {0, 0};
  int range_[2] = {0, 0};
  bool hide_[2] = {false, false};
};

}  // namespace velmora
