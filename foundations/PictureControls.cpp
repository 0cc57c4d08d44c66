#include "foundations/PictureControls.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPaintEngine>
#include <QPaintEvent>
#include <algorithm>
#include <cstring>

#include "foundations/GraphicsRoutines.h"

namespace velmora {

// ---------------------------------------------------------------- colour shades

namespace {

template <class Rule>
TColor PerChannel(TColor Colour, Rule rule) {
  const TColor rgb = ColorToRGB(Colour);
  return RGBColor(rule(GetRValue(rgb)), rule(GetGValue(rgb)), rule(GetBValue(rgb)));
}

int ShadowTextureChannel(int c) { return std::max(c / 6 * 5 - 10, 0); }

// The classic integer RGB <-> HLS conversion with every component on 0..240.
constexpr int kHlsMax = 240;
constexpr int kRgbMax = 255;
constexpr int kUndefinedHue = kHlsMax * 2 / 3;

int HueToRGB(int n1, int n2, int hue) {
  if (hue < 0) hue += kHlsMax;
  if (hue > kHlsMax) hue -= kHlsMax;
  if (hue < kHlsMax / 6) return n1 + ((n2 - n1) * hue + kHlsMax / 12) / (kHlsMax / 6);
  if (hue < kHlsMax / 2) return n2;
  if (hue < kHlsMax * 2 / 3) return n1 + ((n2 - n1) * (kHlsMax * 2 / 3 - hue) + kHlsMax / 12) / (kHlsMax / 6);
  return n1;
}

}  // namespace

TColor FocusDarkColor(TColor Colour) {
  return PerChannel(Colour, [](int c) { return std::max(c / 4 * 3 - 50, 0); });
}

TColor FocusLightColor(TColor Colour) {
  return PerChannel(Colour, [](int c) { return std::min(c / 3 * 4 + 50, 255); });
}

TColor ShadowTextureColor(TColor Colour) { return PerChannel(Colour, ShadowTextureChannel); }

void MakeShadowTexture(const TBitmap& Source, TBitmap& Target) {
  Target = Source;
  Target.SetPixelFormat(pf24bit);
  Target.Image().detach();
  for (int y = 0; y < Target.Height(); ++y) {
    uchar* row = Target.ScanLine(y);
    for (int x = 0; x < Target.Width() * 3; ++x) row[x] = uchar(ShadowTextureChannel(row[x]));
  }
}

THLS ColorRGBToHLS(TColor Colour) {
  const TColor rgb = ColorToRGB(Colour);
  const int r = GetRValue(rgb), g = GetGValue(rgb), b = GetBValue(rgb);
  const int cMax = std::max({r, g, b}), cMin = std::min({r, g, b});
  THLS hls;
  hls.Luminance = ((cMax + cMin) * kHlsMax + kRgbMax) / (2 * kRgbMax);
  if (cMax == cMin) {
    hls.Saturation = 0;
    hls.Hue = kUndefinedHue;
    return hls;
  }
  const int sum = cMax + cMin, delta = cMax - cMin;
  if (hls.Luminance <= kHlsMax / 2)
    hls.Saturation = (delta * kHlsMax + sum / 2) / sum;
  else
    hls.Saturation = (delta * kHlsMax + (2 * kRgbMax - sum) / 2) / (2 * kRgbMax - sum);
  const int rDelta = ((cMax - r) * (kHlsMax / 6) + delta / 2) / delta;
  const int gDelta = ((cMax - g) * (kHlsMax / 6) + delta / 2) / delta;
  const int bDelta = ((cMax - b) * (kHlsMax / 6) + delta / 2) / delta;
  if (r == cMax)
    hls.Hue = bDelta - gDelta;
  else if (g == cMax)
    hls.Hue = kHlsMax / 3 + rDelta - bDelta;
  else
    hls.Hue = 2 * kHlsMax / 3 + gDelta - rDelta;
  if (hls.Hue < 0) hls.Hue += kHlsMax;
  if (hls.Hue > kHlsMax) hls.Hue -= kHlsMax;
  return hls;
}

TColor ColorHLSToRGB(const THLS& Value) {
  const int hue = Value.Hue, lum = Value.Luminance, sat = Value.Saturation;
  if (sat == 0) {
    const int grey = lum * kRgbMax / kHlsMax;
    return RGBColor(grey, grey, grey);
  }
  const int magic2 = lum <= kHlsMax / 2 ? (lum * (kHlsMax + sat) + kHlsMax / 2) / kHlsMax
                                        : lum + sat - (lum * sat + kHlsMax / 2) / kHlsMax;
  const int magic1 = 2 * lum - magic2;
  auto channel = [&](int h) {
    return std::clamp((HueToRGB(magic1, magic2, h) * kRgbMax + kHlsMax / 2) / kHlsMax, 0, 255);
  };
  return RGBColor(channel(hue + kHlsMax / 3), channel(hue), channel(hue - kHlsMax / 3));
}

TColor ColorAdjustLuma(TColor Colour, int N) {
  const TColor rgb = ColorToRGB(Colour);
  if (N == 0) return rgb;
  THLS hls = ColorRGBToHLS(rgb);
  hls.Luminance = std::clamp(hls.Luminance + N, 0, kHlsMax);
  return ColorHLSToRGB(hls);
}

TColor FrameHighlightColor(TColor FrameColor) {
  return FrameColor == clBtnFace ? ColorToRGB(clBtnHighlight) : ColorAdjustLuma(FrameColor, 19);
}

TColor FrameShadowColor(TColor FrameColor) {
  return FrameColor == clBtnFace ? ColorToRGB(clBtnShadow) : ColorAdjustLuma(FrameColor, -50);
}

// ---------------------------------------------------------------- paint geometry

namespace {
// Four bands Thickness wide just inside the rectangle from (Left, Top) to (Right, Bottom).
void AddOutline(std::vector<TColoredRect>& plan, int left, int top, int right, int bottom, int thickness,
                TColor colour) {
  const int w = right - left, h = bottom - top;
  plan.push_back({QRect(left, top, w, thickness), colour});
  plan.push_back({QRect(left, bottom - thickness, w, thickness), colour});
  plan.push_back({QRect(left, top, thickness, h), colour});
  plan.push_back({QRect(right - thickness, top, thickness, h), colour});
}
}  // namespace

std::vector<TColoredRect> BevelPaintPlan(TBevelShape Shape, TBevelStyle Style, int BevelWidth, TColor Light,
                                         TColor Dark, int Width, int Height) {
  std::vector<TColoredRect> plan;
  const int bw = BevelWidth, w = Width, h = Height;
  if (bw <= 0 || Shape == bsSpacer || w <= 0 || h <= 0) return plan;
  const TColor c1 = Style == bsLowered ? Dark : Light;
  const TColor c2 = Style == bsLowered ? Light : Dark;
  switch (Shape) {
    case bsBox:
      // Nested one-pixel rectangles: top-left edges in c1, bottom-right edges in c2, the
      // top-right corner going to c2 and the bottom-left corner to c1.
      for (int i = 0; i < bw && 2 * i < std::min(w, h); ++i) {
        plan.push_back({QRect(i, i, 1, h - 2 * i), c1});
        plan.push_back({QRect(i, i, w - 1 - 2 * i, 1), c1});
        plan.push_back({QRect(w - 1 - i, i, 1, h - 1 - 2 * i), c2});
        plan.push_back({QRect(i + 1, h - 1 - i, w - 1 - 2 * i, 1), c2});
      }
      break;
    case bsFrame:
      AddOutline(plan, bw, bw, w, h, bw, c2);
      AddOutline(plan, 0, 0, w - bw, h - bw, bw, c1);
      break;
    case bsTopLine:
      plan.push_back({QRect(0, 0, w, bw), c1});
      plan.push_back({QRect(0, bw, w, bw), c2});
      break;
    case bsBottomLine:
      plan.push_back({QRect(0, h - 2 * bw, w, bw), c1});
      plan.push_back({QRect(0, h - bw, w, bw), c2});
      break;
    case bsLeftLine:
      plan.push_back({QRect(0, 0, bw, h), c1});
      plan.push_back({QRect(bw, 0, bw, h), c2});
      break;
    case bsRightLine:
      plan.push_back({QRect(w - 2 * bw, 0, bw, h), c1});
      plan.push_back({QRect(w - bw, 0, bw, h), c2});
      break;
    case bsSpacer: break;
  }
  return plan;
}

QRegion PictureBorderRegion(TPicBorderStyle Style, int FrameWidth, int Width, int Height) {
  const QRegion all(0, 0, Width, Height);
  const int fw = std::max(FrameWidth, 0);
  if (Style == pbShadow) return all - QRegion(0, 0, Width - fw, Height - fw);
  return all - QRegion(fw, fw, Width - 2 * fw, Height - 2 * fw);
}

int FirstTileStart(int Start, int Tile) {
  if (Tile <= 0 || Start >= 0) return Start;
  return Start + (-Start) / Tile * Tile;
}

namespace {

// The start of the copy of a pattern of period Period that begins at Origin and covers At.
int64_t PatternStartAtOrBefore(int64_t At, int64_t Origin, int64_t Period) {
  int64_t k = (At - Origin) / Period;
  if (Origin + k * Period > At) --k;
  return Origin + k * Period;
}

}  // namespace

void TiledBackground::MakeBlock(const QImage& Texture) {
  textureKey_ = Texture.cacheKey();
  textureSize_ = Texture.size();
  const QImage::Format format = Texture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
  const int tw = Texture.width(), th = Texture.height();
  const int across = (kMinBlock + tw - 1) / tw, down = (kMinBlock + th - 1) / th;
  const QImage tile = Texture.convertToFormat(format);
  if ((across == 1 && down == 1) || (tw >= kMinTile && th >= kMinTile)) {
    block_ = tile;
    return;
  }
  // Each row is the tile's row repeated, copied straight in: every pixel is written once, and
  // no painter, fill or intermediate image touches memory besides the block (fresh pages
  // cost more than the copying on a loaded machine, and a window's first paint makes the
  // block).
  block_ = QImage(tw * across, th * down, format);
  const size_t rowBytes = size_t(tw) * 4;
  for (int y = 0; y < block_.height(); ++y) {
    const uchar* from = tile.constScanLine(y % th);
    uchar* to = block_.scanLine(y);
    for (int a = 0; a < across; ++a, to += rowBytes) std::memcpy(to, from, rowBytes);
  }
}

void TiledBackground::Paint(QPainter& Canvas, const QRect& Area, QPoint Origin, const QImage& Texture) {
  if (Texture.isNull() || Area.isEmpty()) return;
  if (block_.isNull() || Texture.cacheKey() != textureKey_ || Texture.size() != textureSize_) MakeBlock(Texture);
  const QRect target = Area & QRect(Origin, QPoint(std::max(Area.right(), Origin.x()), std::max(Area.bottom(), Origin.y())));
  if (target.isEmpty()) return;
  // A widget paints into its window's image clipped to what its children leave free. Under
  // a clip of several rectangles Qt's raster engine blends an image span by span and hands
  // the spans of a large one to its thread pool, whose threads (started on first use) cost
  // more than the pixels; under one rectangle it copies the rows itself. So each free
  // rectangle is painted under a clip of its own: the same pixels, each drawn once.
  const QPaintEngine* engine = Canvas.paintEngine();
  const QRegion system = engine ? engine->systemClip() : QRegion();
  const QTransform toDevice = Canvas.deviceTransform();
  if (system.rectCount() < 2 || toDevice.type() > QTransform::TxTranslate) {
    PaintBlocks(Canvas, target, Origin);
    return;
  }
  QRegion free = system.translated(-int(toDevice.dx()), -int(toDevice.dy())) & target;
  if (Canvas.hasClipping()) free &= Canvas.clipRegion();
  for (const QRect& part : free) {
    Canvas.save();
    Canvas.setClipRect(part, Qt::IntersectClip);
    PaintBlocks(Canvas, part, Origin);
    Canvas.restore();
  }
}

void TiledBackground::PaintBlocks(QPainter& Canvas, const QRect& Target, QPoint Origin) const {
  const int bw = block_.width(), bh = block_.height();
  for (int64_t y = PatternStartAtOrBefore(Target.top(), Origin.y(), bh); y <= Target.bottom(); y += bh) {
    for (int64_t x = PatternStartAtOrBefore(Target.left(), Origin.x(), bw); x <= Target.right(); x += bw) {
      const QRect part = QRect(int(x), int(y), bw, bh) & Target;
      Canvas.drawImage(part.topLeft(), block_, part.translated(-int(x), -int(y)));
    }
  }
}

void UpdateIfShown(QWidget* Control) {
  if (!Control || !Control->isVisible()) return;
  const QWidget* parent = Control->parentWidget();
  if (!parent || Control->isWindow() || Control->geometry().intersects(parent->rect())) Control->update();
}

bool LiesWithinParent(int Top, int Height, int ParentHeight) { return Top + Height > 0 && Top < ParentHeight; }

bool LiesWithinParent(const QWidget* Control) {
  const QWidget* parent = Control->parentWidget();
  return parent && LiesWithinParent(Control->y(), Control->height(), parent->height());
}

namespace {
QColor Q(TColor c) { return ToQColor(ColorToRGB(c)); }
}  // namespace

void DrawRoundRect(QPainter& Canvas, const QRect& Rect, int Ellipse) {
  const qreal radius = Ellipse / 2.0;
  const QRect& r = Rect;
  if (Canvas.pen().style() == Qt::NoPen)
    Canvas.drawRoundedRect(QRectF(r.x(), r.y(), r.width() - 1, r.height() - 1), radius, radius);
  else
    Canvas.drawRoundedRect(QRectF(r.x() + 0.5, r.y() + 0.5, r.width() - 1, r.height() - 1), radius, radius);
}

void DrawFrameRings(QPainter& Canvas, const QRect& Rect, const std::vector<TColor>& Rings) {
  int i = 0;
  for (TColor colour : Rings) {
    const QRect r = Rect.adjusted(i, i, -i, -i);
    ++i;
    if (r.width() <= 0 || r.height() <= 0) return;
    const QColor q = Q(colour);
    Canvas.fillRect(QRect(r.left(), r.top(), r.width(), 1), q);
    Canvas.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), q);
    Canvas.fillRect(QRect(r.left(), r.top(), 1, r.height()), q);
    Canvas.fillRect(QRect(r.right(), r.top(), 1, r.height()), q);
  }
}

// ---------------------------------------------------------------- TControlBitmap

void TControlBitmap::AssignFrom(const TBitmap* Source) {
  HasImage = Source != nullptr;
  if (Source)
    TBitmap::operator=(*Source);
  else
    Clear();
  Changed();
}

// ---------------------------------------------------------------- events

bool ControlEvents::Dispatch(QWidget* Control, QEvent* Event) {
  switch (Event->type()) {
    case QEvent::UpdateLater: {
      // Every control that is shown asks for a repaint of itself, and every repaint asked
      // for costs a walk over all siblings; thousands of controls scrolled out of sight make
      // that quadratic. They are painted anyway when they come into sight.
      const QWidget* parent = Control->parentWidget();
      return parent && !Control->isWindow() && !Control->geometry().intersects(parent->rect());
    }
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (e->button() == Qt::LeftButton) pressed_ = true;
      if (OnMouseDown) OnMouseDown(e);
      return true;
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(Event);
      if (OnMouseUp) OnMouseUp(e);
      if (e->button() == Qt::LeftButton && pressed_) {
        pressed_ = false;
        if (Control->rect().contains(e->position().toPoint()) && OnClick) OnClick();
      }
      return true;
    }
    case QEvent::MouseButtonDblClick:
      if (OnDblClick) OnDblClick();
      return true;
    case QEvent::MouseMove:
      if (OnMouseMove) OnMouseMove(static_cast<QMouseEvent*>(Event));
      return true;
    case QEvent::ContextMenu:
      if (PopupMenu) PopupMenu->popup(static_cast<QContextMenuEvent*>(Event)->globalPos());
      return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- labels

PaintedLabel::PaintedLabel(QWidget* Parent) : QWidget(Parent), font_(QWidget::font()) {}

void PaintedLabel::SetCaption(const QString& Value) {
  if (Value == caption_) return;
  caption_ = Value;
  UpdateIfShown(this);
}

void PaintedLabel::SetColor(TColor Value) {
  if (Value == color_) return;
  color_ = Value;
  UpdateIfShown(this);
}

void PaintedLabel::SetFontColor(TColor Value) {
  if (Value == fontColor_) return;
  fontColor_ = Value;
  UpdateIfShown(this);
}

void PaintedLabel::SetFont(const QFont& Value) {
  font_ = Value;
  UpdateIfShown(this);
}

void PaintedLabel::SetAlignment(TAlignment Value) {
  if (Value == alignment_) return;
  alignment_ = Value;
  UpdateIfShown(this);
}

void PaintedLabel::SetLayout(TTextLayout Value) {
  if (Value == layout_) return;
  layout_ = Value;
  UpdateIfShown(this);
}

void PaintedLabel::SetTransparent(bool Value) {
  if (Value == transparent_) return;
  transparent_ = Value;
  UpdateIfShown(this);
}

int PaintedLabel::TextFlags() const {
  int flags = Qt::TextExpandTabs;
  switch (alignment_) {
    case taLeftJustify: flags |= Qt::AlignLeft; break;
    case taRightJustify: flags |= Qt::AlignRight; break;
    case taCenter: flags |= Qt::AlignHCenter; break;
  }
  switch (layout_) {
    case tlTop: flags |= Qt::AlignTop; break;
    case tlCenter: flags |= Qt::AlignVCenter; break;
    case tlBottom: flags |= Qt::AlignBottom; break;
  }
  if (WordWrap) flags |= Qt::TextWordWrap;
  if (ShowAccelChar) flags |= Qt::TextShowMnemonic;
  return flags;
}

void PaintedLabel::DrawCaption(QPainter& Canvas, const QRect& Rect) const {
  if (caption_.isEmpty()) return;
  Canvas.setFont(font_);
  Canvas.setBrush(Qt::NoBrush);
  const int flags = TextFlags();
  if (!isEnabled()) {
    Canvas.setPen(Q(clBtnHighlight));
    Canvas.drawText(Rect.translated(1, 1), flags, caption_);
    Canvas.setPen(Q(clBtnShadow));
  } else {
    Canvas.setPen(Q(fontColor_));
  }
  Canvas.drawText(Rect, flags, caption_);
}

void PaintedLabel::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  if (!transparent_) canvas.fillRect(rect(), Q(color_));
  DrawCaption(canvas, rect());
}

bool PaintedLabel::event(QEvent* Event) { return Events.Dispatch(this, Event) || QWidget::event(Event); }

TFrameLabel::TFrameLabel(QWidget* Parent) : PaintedLabel(Parent) {}

void TFrameLabel::SetFramed(bool Value) {
  if (Value == framed_) return;
  framed_ = Value;
  UpdateIfShown(this);
}

void TFrameLabel::SetFrameColor(TColor Value) {
  if (Value == frameColor_) return;
  frameColor_ = Value;
  UpdateIfShown(this);
}

QRect TFrameLabel::TextRect(const QRect& Client) {
  return QRect(QPoint(Client.left() + 6, Client.top() + 3), QPoint(Client.right() - 2, Client.bottom() - 1));
}

void TFrameLabel::paintEvent(QPaintEvent*) {
  if (!LiesWithinParent(this)) return;
  QPainter canvas(this);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  if (Transparent())
    canvas.setBrush(Qt::NoBrush);
  else
    canvas.setBrush(Q(Color()));
  if (framed_)
    canvas.setPen(QPen(Q(FrameHighlightColor(frameColor_)), 0));
  else
    canvas.setPen(Qt::NoPen);
  DrawRoundRect(canvas, rect(), 6);
  if (framed_) {
    canvas.setPen(QPen(Q(FrameShadowColor(frameColor_)), 0));
    DrawRoundRect(canvas, rect().adjusted(1, 1, -1, -1), 6);
  }
  DrawCaption(canvas, TextRect(rect()));
}

// ---------------------------------------------------------------- TFocussedImage

TFocussedImage::TFocussedImage(QWidget* Parent) : QWidget(Parent) {
  focusDark_ = FocusDarkColor(focusRectColor_);
  focusLight_ = FocusLightColor(focusRectColor_);
}

void TFocussedImage::SetPicture(const TBitmap& Value) {
  picture_ = Value;
  UpdateIfShown(this);
}

void TFocussedImage::SetFocusRectColor(TColor Value) {
  if (Value == focusRectColor_) return;
  focusRectColor_ = Value;
  focusDark_ = FocusDarkColor(Value);
  focusLight_ = FocusLightColor(Value);
  UpdateIfShown(this);
}

void TFocussedImage::SetFocussed(bool Value) {
  if (Value == focussed_) return;
  focussed_ = Value;
  UpdateIfShown(this);
  if (!Value || !parentWidget()) return;
  for (QObject* sibling : parentWidget()->children())
    if (auto* image = qobject_cast<TFocussedImage*>(sibling); image && image != this) image->SetFocussed(false);
}

void TFocussedImage::paintEvent(QPaintEvent*) {
  if (!parentWidget()) return;
  QPainter canvas(this);
  if (!picture_.Empty()) {
    if (Stretch) {
      canvas.drawImage(rect(), picture_.Image());
    } else {
      QPoint at(0, 0);
      if (Center) at = QPoint((width() - picture_.Width()) / 2, (height() - picture_.Height()) / 2);
      canvas.drawImage(at, picture_.Image());
    }
  }
  if (!focussed_) return;
  DrawFrameRings(canvas, rect(), {focusDark_, focusLight_, focusLight_, focusDark_});
}

bool TFocussedImage::event(QEvent* Event) { return Events.Dispatch(this, Event) || QWidget::event(Event); }

// ---------------------------------------------------------------- TColorBevel

TColorBevel::TColorBevel(QWidget* Parent) : QWidget(Parent) {
  bevelLight_ = LighterColor(bevelColor_);
  bevelDark_ = DarkerColor(bevelColor_);
}

void TColorBevel::SetShape(TBevelShape Value) {
  if (Value == shape_) return;
  shape_ = Value;
  UpdateIfShown(this);
}

void TColorBevel::SetStyle(TBevelStyle Value) {
  if (Value == style_) return;
  style_ = Value;
  UpdateIfShown(this);
}

void TColorBevel::SetBevelColor(TColor Value) {
  if (Value == bevelColor_) return;
  bevelColor_ = Value;
  bevelLight_ = LighterColor(Value);
  bevelDark_ = DarkerColor(Value);
  UpdateIfShown(this);
}

void TColorBevel::SetBevelWidth(int Value) {
  Value = std::clamp(Value, 0, 4);
  if (Value == bevelWidth_) return;
  bevelWidth_ = Value;
  UpdateIfShown(this);
}

void TColorBevel::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  for (const TColoredRect& r : BevelPaintPlan(shape_, style_, bevelWidth_, bevelLight_, bevelDark_, width(), height()))
    canvas.fillRect(r.Rect, Q(r.Colour));
}

bool TColorBevel::event(QEvent* Event) { return Events.Dispatch(this, Event) || QWidget::event(Event); }

// ---------------------------------------------------------------- TPictureBorder

TPictureBorder::TPictureBorder(QWidget* Parent) : QWidget(Parent) {}

void TPictureBorder::SetBorderColor(TColor Value) {
  if (Value == borderColor_) return;
  borderColor_ = Value;
  UpdateIfShown(this);
}

void TPictureBorder::SetFrameWidth(int Value) {
  if (Value == frameWidth_) return;
  frameWidth_ = Value;
  UpdateIfShown(this);
}

void TPictureBorder::SetStyle(TPicBorderStyle Value) {
  if (Value == style_) return;
  style_ = Value;
  UpdateIfShown(this);
}

void TPictureBorder::SetBackBmp(const TBitmap* Value) {
  back_.AssignFrom(Value);
  shadow_.Clear();
  UpdateIfShown(this);
}

void TPictureBorder::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  const QRegion area = PictureBorderRegion(style_, frameWidth_, width(), height());
  if (style_ == pbPlain) {
    for (const QRect& r : area) canvas.fillRect(r, Q(borderColor_));
    return;
  }
  if (back_.HasImage && !back_.Empty()) {
    if (shadow_.Empty()) MakeShadowTexture(back_, shadow_);
    canvas.setClipRegion(area);
    tiles_.Paint(canvas, area.boundingRect(), QPoint(ParentX - x(), ParentY - y()), shadow_.Image());
    return;
  }
  for (const QRect& r : area) canvas.fillRect(r, Q(DarkerColor(borderColor_)));
}

bool TPictureBorder::event(QEvent* Event) { return Events.Dispatch(this, Event) || QWidget::event(Event); }

// ---------------------------------------------------------------- TBackBmpScrollbox

TBackBmpScrollbox::TBackBmpScrollbox(QWidget* Parent) : ScrollBox(Parent) {
  back_.OnChange = [this] { viewport()->update(); };
}

TControlBitmap* TBackBmpScrollbox::BackBmp() {
  back_.HasImage = true;
  return &back_;
}

void TBackBmpScrollbox::SetBackBmp(const TBitmap* Value) {
  back_.AssignFrom(Value);
  viewport()->update();
}

QPoint TBackBmpScrollbox::TileStart() const {
  return Origin - QPoint(Position(Qt::Horizontal), Position(Qt::Vertical));
}

void TBackBmpScrollbox::PaintBackground(QPainter& Canvas, const QRect& Rect) {
  if (!HasBackBmp()) {
    ScrollBox::PaintBackground(Canvas, Rect);
    return;
  }
  // Only the damaged part is painted; where the pattern does not reach (an origin right of
  // or below the box's corner) the box's colour shows.
  const QPoint start = TileStart();
  const QRect area = Rect & QRect(0, 0, ClientWidth(), ClientHeight());
  if (start.x() > area.left() || start.y() > area.top())
    ScrollBox::PaintBackground(Canvas, area);
  tiles_.Paint(Canvas, area, start, back_.Image());
}

// ---------------------------------------------------------------- THideScrollbarScrollbox

THideScrollbarScrollbox::THideScrollbarScrollbox(QWidget* Parent) : TBackBmpScrollbox(Parent) {}

QPoint THideScrollbarScrollbox::TileStart() const { return QPoint(-position_[0], -position_[1]); }

int THideScrollbarScrollbox::ClientSize(Qt::Orientation Bar) const {
  return Bar == Qt::Horizontal ? ClientWidth() : ClientHeight();
}

void THideScrollbarScrollbox::PositionChanged(Qt::Orientation Bar, int Value) {
  if (!hide_[Index(Bar)]) position_[Index(Bar)] = Value;
}

void THideScrollbarScrollbox::WritePosition(Qt::Orientation Bar, int Value) {
  const int i = Index(Bar);
  const int wanted = std::max(std::min(Value, range_[i] - ClientSize(Bar)), 0);
  const int old = position_[i];
  if (wanted == old) return;
  position_[i] = wanted;
  if (!hide_[i]) {
    SetPosition(Bar, wanted);
  } else if (Bar == Qt::Horizontal) {
    ScrollBy(old - wanted, 0);
    viewport()->update();
  } else {
    ScrollBy(0, old - wanted);
    viewport()->update();
  }
}

void THideScrollbarScrollbox::WriteRange(Qt::Orientation Bar, int Value) {
  const int i = Index(Bar);
  range_[i] = Value;
  if (!hide_[i]) SetRange(Bar, Value);
  WritePosition(Bar, position_[i]);
}

void THideScrollbarScrollbox::WriteHide(Qt::Orientation Bar, bool Value) {
  const int i = Index(Bar);
  if (Value == hide_[i]) return;
  const int remembered = position_[i];
  WritePosition(Bar, 0);
  SetBarActive(Bar, !Value);
  hide_[i] = Value;
  WriteRange(Bar, range_[i]);
  WritePosition(Bar, remembered);
}

}  // namespace velmora
