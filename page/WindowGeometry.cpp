#include "page/WindowGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "album/AlbumSettings.h"
#include "album/Picturelist.h"
#include "platform/Rounding.h"

namespace velmora {

double ScreenScaleFor(int ScreenWidth) { return double(float(ScreenWidth) / 1152.0f); }

QRect WorkAreaMaxInfo(const QRect& WorkArea) { return WorkArea; }

QRect AspectMaxInfo(const QRect& WorkArea, int HorizontalOverhead, int VerticalOverhead, float Aspect) {
  const int W = WorkArea.width() - HorizontalOverhead;
  const int F = WorkArea.height() - VerticalOverhead;
  if (W <= 0 || F <= 0 || !(Aspect > 0.0f)) return WorkArea;
  int width, height;
  if (Aspect > float(W) / float(F)) {
    width = WorkArea.width();
    height = VerticalOverhead + Round(float(W) / Aspect);
  } else {
    height = WorkArea.height();
    width = HorizontalOverhead + Round(float(F) * Aspect);
  }
  return {WorkArea.left() + (WorkArea.width() - width) / 2, WorkArea.top() + (WorkArea.height() - height) / 2, width,
          height};
}

QRect AlbumWindowBounds(int FormWidth, int FormHeight, int StoredScreenHeight, QSize Screen, const QRect& WorkArea,
                        QSize Standard) {
  const int stored = StoredScreenHeight > 0 ? StoredScreenHeight : Screen.height();
  const float ratio = float(Screen.height()) / float(stored);
  // Held to the int range before rounding: a stored size near its limits, scaled up,
  // would pass it.
  const auto scaled = [ratio](int size) {
    return Round(std::clamp(float(size) * ratio, 0.0f, float(std::numeric_limits<int>::max() / 2)));
  };
  int width = scaled(FormWidth);
  int height = scaled(FormHeight);
  if (width < kMinAlbumWindow.width() || height < kMinAlbumWindow.height()) {
    width = Standard.width();
    height = Standard.height();
  }
  width = std::clamp(width, 1, std::max(1, WorkArea.width()));
  height = std::clamp(height, 1, std::max(1, WorkArea.height()));
  int left = (Screen.width() - width) / 2;
  int top = (Screen.height() - height) / 2;
  left = std::clamp(left, WorkArea.left(), WorkArea.left() + WorkArea.width() - width);
  top = std::clamp(top, WorkArea.top(), WorkArea.top() + WorkArea.height() - height);
  return {left, top, width, height};
}

QPoint ClampToWorkArea(QPoint TopLeft, QSize Size, const QRect& WorkArea) {
  if (WorkArea.isEmpty()) return TopLeft;
  int x = std::min(TopLeft.x(), WorkArea.right() + 1 - Size.width());
  int y = std::min(TopLeft.y(), WorkArea.bottom() + 1 - Size.height());
  // A window larger than the work area keeps its top left corner on it.
  return {std::max(x, WorkArea.left()), std::max(y, WorkArea.top())};
}

QRect KeepInWorkArea(const QRect& Client, const QMargins& Frame, const QRect& WorkArea) {
  if (WorkArea.isEmpty()) return Client;
  const QRect outer = Client.marginsAdded(Frame);
  const int horizontal = Frame.left() + Frame.right(), vertical = Frame.top() + Frame.bottom();
  // Never smaller than a pixel of client.
  const QSize size(std::clamp(outer.width(), horizontal + 1, std::max(WorkArea.width(), horizontal + 1)),
                   std::clamp(outer.height(), vertical + 1, std::max(WorkArea.height(), vertical + 1)));
  const QPoint at = ClampToWorkArea(outer.topLeft(), size, WorkArea);
  return QRect(at, size).marginsRemoved(Frame);
}

QRect CentredOn(const QRect& Anchor, QSize Size, const QMargins& Frame, const QRect& WorkArea) {
  const QRect over = Anchor.isEmpty() ? WorkArea : Anchor;
  const QSize outer = Size.grownBy(Frame);
  const QPoint at(over.left() + (over.width() - outer.width()) / 2, over.top() + (over.height() - outer.height()) / 2);
  return KeepInWorkArea(QRect(at, outer).marginsRemoved(Frame), Frame, WorkArea);
}

int PageMeasures::UsableWidth() const {
  const int width = ThumbsShown ? Client.width() - ColumnWidth() : Client.width();
  return std::max(width, 10);
}

int PageMeasures::UsableHeight() const { return std::max(Client.height(), 10); }

int PageMeasures::PageLeft() const { return ThumbsAtLeft() ? ColumnWidth() : 0; }

int PageMeasures::PageWidth() const {
  if (!ShowPage.isEmpty()) return ShowPage.width();
  const int usable = UsableWidth();
  if (!AspectKept()) return usable;
  const int wide = Round(float(UsableHeight()) * PageAspect);
  return FitInside ? std::clamp(wide, 1, usable) : std::max(usable, wide);
}

int PageMeasures::PageHeight() const {
  if (!ShowPage.isEmpty()) return ShowPage.height();
  const int usable = UsableHeight();
  if (!AspectKept()) return usable;
  const int high = Round(float(UsableWidth()) / PageAspect);
  return FitInside ? std::clamp(high, 1, usable) : std::max(usable, high);
}

QSize NarrowPageToFit(QSize Page, QSize Extent, QSize Area, bool AspectKept, float PageAspect) {
  const bool wide = Extent.width() > Area.width(), tall = Extent.height() > Area.height();
  if (!wide && !tall) return Page;
  // In doubles: an extent may be anything an album's placements reach.
  double share = 1.0;
  if (wide) share = std::min(share, double(std::max(Area.width(), 0)) / double(Extent.width()));
  if (tall) share = std::min(share, double(std::max(Area.height(), 0)) / double(Extent.height()));
  const int width = std::max(std::min(int(std::floor(double(Page.width()) * share)), Page.width() - 1), 10);
  const bool aspect = AspectKept && PageAspect > 0.0f && std::isfinite(PageAspect);
  const int height = aspect ? std::max(Round(float(width) / PageAspect), 10) : Page.height();
  return {width, height};
}

QSize FullClientSize(QSize Client, int ScrollBarWidth, bool VerticalBarVisible, bool HorizontalBarVisible) {
  return {Client.width() + (VerticalBarVisible ? ScrollBarWidth : 0),
          Client.height() + (HorizontalBarVisible ? ScrollBarWidth : 0)};
}

StripBounds ArrangeStripBounds(const PageMeasures& M) {
  const int width = M.Client.width(), height = M.Client.height();
  const int column = M.ColumnWidth();
  StripBounds b;
  b.Scrollbox1 = M.ThumbsRight ? QRect(width - column, 0, column, height) : QRect(0, 0, column, height);
  b.BorderBevel = QRect(M.PageLeft(), 0, width - M.PageLeft(), height);
  // The buttons sit at the page's bottom right corner, left of a column at the right.
  const int right = M.ThumbsAtRight() ? M.UsableWidth() : width;
  b.BitBtn2 = QRect(right - 28, height - 28, 24, 24);
  b.BitBtn1 = b.BitBtn2.translated(-28, 0);
  return b;
}

int PictureFramePixels(int W, int H, bool FramesOn, int FrameWidth) {
  if (!FramesOn || FrameWidth <= 0) return 0;
  // In doubles, so that an album's absurd frame width overflows nothing; never thicker
  // than the largest box the layout makes.
  return std::clamp(Ceil(double(std::max(W, H)) * double(FrameWidth) / 1000.0), 0, 1 << 20);
}

ScrollRanges ComputeScrollRanges(const ScrollRangeInput& In) {
  const PageMeasures& M = In.Measures;
  // The far edges of the boxes, where the boxes are pixels of their own.
  int a = 0, d = 0;
  if (In.Fixed) {
    const size_t count = std::min<size_t>(In.Slots.size(), 4);
    for (size_t i = 0; i < count; ++i) {
      const QRect& picture = In.Slots[i].Picture;
      const QRect& description = In.Slots[i].Description;
      const int frame = PictureFramePixels(picture.width(), picture.height(), In.FramesOn, In.FrameWidth);
      a = std::max({a, frame + picture.left() + In.Position.x() + picture.width(),
                    description.left() + In.Position.x() + description.width()});
      d = std::max({d, frame + picture.top() + In.Position.y() + picture.height(),
                    description.top() + In.Position.y() + description.height()});
    }
  }
  // The far edges of a page kept at its aspect.
  // A page fitted inside the area reaches nothing beyond it.
  const bool aspect = M.AspectKept() && !M.FitInside;
  const int b = M.PageLeft() + (aspect ? Round(float(M.UsableHeight()) * M.PageAspect) : 0);
  const int e = aspect ? Round(float(M.UsableWidth()) / M.PageAspect) : 0;

  ScrollRanges r;
  const QSize full = In.FullClient;
  if (full.width() < a || full.width() < b) r.Horizontal = std::max(a, b);
  if (full.height() >= d && full.height() >= e) return r;
  r.Vertical = std::max(d, e);
  if (r.Horizontal >= 1) {
    // Each bar takes room from the other's extent.
    r.Vertical += M.ScrollBarWidth;
    r.Horizontal += M.ScrollBarWidth;
  }
  return r;
}

PageScrollBars LayOutScrollBars(QSize Area, int BarWidth, bool Visible, const ScrollRanges& Ranges, QPoint Position) {
  PageScrollBars bars;
  if (!Visible) return bars;
  const int bar = std::max(BarWidth, 0);
  // Each bar takes room from the other's extent; two rounds settle both, since a bar
  // that stands only makes the other more needed.
  bool horizontal = false, vertical = false;
  for (int round = 0; round < 2; ++round) {
    horizontal = Ranges.Horizontal > Area.width() - (vertical ? bar : 0);
    vertical = Ranges.Vertical > Area.height() - (horizontal ? bar : 0);
  }
  auto lay = [](bool shown, int range, int extent, int position) {
    ScrollBarState s;
    s.Shown = shown;
    s.PageStep = std::max(extent, 1);
    s.Maximum = shown ? std::max(range - extent, 0) : 0;
    s.Position = std::clamp(position, 0, s.Maximum);
    return s;
  };
  bars.Horizontal = lay(horizontal, Ranges.Horizontal, Area.width() - (vertical ? bar : 0), Position.x());
  bars.Vertical = lay(vertical, Ranges.Vertical, Area.height() - (horizontal ? bar : 0), Position.y());
  return bars;
}

SettledScrollBars SettleScrollBars(ScrollRangeInput In, QSize Area, bool Visible) {
  const int bar = std::max(In.Measures.ScrollBarWidth, 0);
  // From no bars on, so that the outcome does not hang on the bars that stood before.
  bool horizontal = false, vertical = false;
  std::vector<std::pair<bool, bool>> tried;
  // Four states at most: a fifth round has met one of them again.
  for (int round = 0; round < 4; ++round) {
    In.Measures.Client = QSize(std::max(0, Area.width() - (vertical ? bar : 0)),
                               std::max(0, Area.height() - (horizontal ? bar : 0)));
    In.FullClient = FullClientSize(In.Measures.Client, bar, vertical, horizontal);
    SettledScrollBars s;
    s.Ranges = ComputeScrollRanges(In);
    s.Bars = LayOutScrollBars(Area, bar, Visible, s.Ranges, In.Position);
    if (!Visible || (s.Bars.Horizontal.Shown == horizontal && s.Bars.Vertical.Shown == vertical)) return s;
    tried.emplace_back(horizontal, vertical);
    horizontal = s.Bars.Horizontal.Shown;
    vertical = s.Bars.Vertical.Shown;
    if (std::find(tried.begin(), tried.end(), std::pair(horizontal, vertical)) != tried.end()) break;
  }
  return {ScrollRanges{}, LayOutScrollBars(Area, bar, Visible, ScrollRanges{}, In.Position)};
}

QPoint WheelScrollStep(QPoint AngleDelta, bool Shift, int Lines, int LineStep) {
  const bool sideways = Shift || AngleDelta.y() == 0;
  const int delta = std::clamp(AngleDelta.y() != 0 ? AngleDelta.y() : AngleDelta.x(), -12000, 12000);
  // A notch is 120; fine-grained wheels send parts of one. Held to a sane line count, so
  // that a desktop setting of "one page per notch" (a huge count) overflows nothing.
  const int pixels = MulDiv(-delta, std::clamp(Lines, 0, 100) * std::max(LineStep, 0), 120);
  return sideways ? QPoint(pixels, 0) : QPoint(0, pixels);
}

QPoint PageBackgroundOrigin(int PageLeft, QPoint ScrollPosition) {
  return {PageLeft - ScrollPosition.x(), -ScrollPosition.y()};
}

int PageClientWidth(const PageMeasures& M, int Value) { return M.ThumbsShown ? Value + M.ColumnWidth() : Value; }

int MaxWindowExtent(int WorkStart, int WorkLength, int WindowStart) {
  // A window on another screen, or dragged off the work area, would get no room at all.
  if (WindowStart < WorkStart || WindowStart >= WorkStart + WorkLength) return WorkLength;
  return WorkStart + WorkLength - WindowStart;
}

PageSizeValues InitialPageSizeValues(const PageMeasures& M) {
  PageSizeValues v;
  v.Width = M.PageWidth();
  v.Height = M.PageHeight();
  // The ratio as n : 12. A page under 12 pixels high has no twelfth to divide by; its
  // ratio is computed from the whole height (never below 10 pixels) instead.
  const int twelfth = v.Height / 12;
  v.AspectWidth = QString::number(twelfth > 0 ? v.Width / twelfth : v.Width * 12 / v.Height);
  v.AspectHeight = QStringLiteral("12");
  v.KeepAspect = M.KeepAspect;
  v.LockAspect = M.KeepAspect;
  return v;
}

std::optional<float> KeptPageAspect(int Width, int Height) {
  if (Width < 1 || Height < 1) return std::nullopt;
  const float aspect = float(Width) / float(Height);
  return std::clamp(aspect, float(kMinPageAspect), float(kMaxPageAspect));
}

Placement ScaledPlacement(const Placement& F, int PageWidth) {
  const float pw = float(std::max(PageWidth, 1));
  Placement s;
  s.Width = F.Width * 640.0f / pw;
  s.Height = F.Height * 640.0f / pw;
  s.Top = F.Top * 4.0f / 3.0f / pw;
  // The share of the free width left of the box; a box as wide as the page has none.
  s.Left = pw == F.Width ? 0.5f : F.Left / (pw - F.Width);
  s.DescLeft = F.DescLeft * 640.0f / pw;
  s.DescTop = F.DescTop * 640.0f / pw;
  s.DescWidth = F.DescWidth * 640.0f / pw;
  return s;
}

Placement FixedPlacement(const Placement& S, int PageWidth) {
  const float pw = float(std::max(PageWidth, 1));
  Placement f;
  f.Width = float(Round(S.Width * pw / 640.0f));
  f.Height = float(Round(S.Height * pw / 640.0f));
  f.Top = pw * S.Top * 0.75f;
  f.Left = (pw - f.Width) * S.Left;
  f.DescLeft = float(Round(S.DescLeft * pw / 640.0f));
  f.DescTop = float(Round(S.DescTop * pw / 640.0f));
  f.DescWidth = float(Round(S.DescWidth * pw / 640.0f));
  return f;
}

void ConvertPlacement(TPictureObject& P, bool ToScaled, int PageWidth) {
  const Placement now = PlacementOf(P);
  SetPlacement(P, ToScaled ? ScaledPlacement(now, PageWidth) : FixedPlacement(now, PageWidth));
}

bool ConvertAlbumUnits(TPicturelist& List, bool ToScaled, int PageWidth) {
  if (List.Scaled == ToScaled) return false;
  List.SetScaled(ToScaled);
  // Each picture once: every picture lies on a page, and a damaged page list that names
  // a picture twice must not convert it twice.
  for (int i = 0; i < List.Count(); ++i) ConvertPlacement(*List.GetPicture(i), ToScaled, PageWidth);
  return true;
}

QRect BoundsForThumbColumn(const QRect& Bounds, int Delta, bool ThumbsRight) {
  QRect r = Bounds;
  if (ThumbsRight) r.setWidth(std::max(r.width() + Delta, 1));
  else r.setLeft(std::min(r.left() - Delta, r.right()));
  return r;
}

QPoint ProgressPanelPosition(const PageMeasures& M, QSize Size, bool LightTable) {
  const int left = LightTable ? 0 : M.PageLeft();
  return {left + 8, std::max(0, M.Client.height() - Size.height() - 8)};
}

SizeMoveCorrection SizeMoveCorrectionFor(const SizeMoveEnd& End) {
  if (End.Now == End.Start || End.Now == End.ProgramSize) return {};
  if (!End.KeepAspect || !(End.PageAspect > 0)) return {};
  if (End.Now == End.CorrectedFrom) return {};
  const int dw = std::abs(End.Now.width() - End.Start.width());
  const int dh = std::abs(End.Now.height() - End.Start.height());
  if (dw > dh) return {SizeMoveFix::ClientHeight, Round(End.Usable.width() / double(End.PageAspect))};
  if (dh > dw) return {SizeMoveFix::ClientWidth, Round(End.Usable.height() * double(End.PageAspect))};
  return {SizeMoveFix::Relayout, 0};
}

}  // namespace velmora
