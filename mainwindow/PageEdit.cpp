#include "mainwindow/PageEdit.h"

#include <algorithm>
#include <cmath>

#include "page/PageScene.h"
#include "page/PageStyle.h"
#include "page/WindowGeometry.h"
#include "platform/Rounding.h"

namespace velmora {

QRect BoxOnPage(const QRect& InClient, QPoint Scroll, int PageLeft) {
  return InClient.translated(Scroll.x() - PageLeft, Scroll.y());
}

Placement PicturePlacementFromBox(const Placement& Old, const QRect& Box, bool Scaled, int PageWidth,
                                  std::optional<QSize> ResizedFrom) {
  Placement p = Old;
  Placement pixels;
  pixels.Left = float(Box.x());
  pixels.Top = float(Box.y());
  pixels.Width = float(Box.width());
  pixels.Height = float(Box.height());
  // The box's four values convert as a fixed placement into scaled units does.
  const Placement box = Scaled ? ScaledPlacement(pixels, PageWidth) : pixels;
  p.Left = box.Left;
  p.Top = box.Top;
  p.Width = box.Width;
  p.Height = box.Height;
  if (ResizedFrom) {
    // A description above or left of the picture (a negative offset) stays where it is;
    // one below or right of it moves with the edge it hangs from.
    if (p.DescTop > 0 && ResizedFrom->height() > 0) p.DescTop *= float(Box.height()) / float(ResizedFrom->height());
    if (p.DescLeft > 0 && ResizedFrom->width() > 0) p.DescLeft *= float(Box.width()) / float(ResizedFrom->width());
  }
  return p;
}

Placement DescriptionPlacementFromLabel(const Placement& Old, QPoint Offset, int LabelWidth, bool Scaled,
                                        int PageWidth) {
  Placement p = Old;
  if (Scaled) {
    const float pw = float(std::max(PageWidth, 1));
    p.DescTop = float(Offset.y()) * 640.0f / pw;
    p.DescLeft = float(Offset.x()) * 640.0f / pw;
    p.DescWidth = float(LabelWidth) * 640.0f / pw;
  } else {
    p.DescTop = float(Offset.y());
    p.DescLeft = float(Offset.x());
    p.DescWidth = float(LabelWidth);
  }
  return p;
}

bool OverlapMarks::Any() const { return Page || std::find(Items.begin(), Items.end(), true) != Items.end(); }

OverlapMarks FindOverlaps(const std::vector<QRect>& Items, const QRect& PageRect) {
  OverlapMarks marks;
  marks.Items.assign(Items.size(), false);
  for (size_t i = 0; i < Items.size(); ++i) {
    if (!PageRect.contains(Items[i])) {
      marks.Items[i] = true;
      marks.Page = true;
    }
    for (size_t j = i + 1; j < Items.size(); ++j)
      if (Items[i].intersects(Items[j])) marks.Items[i] = marks.Items[j] = true;
  }
  return marks;
}

QRect OverlapPictureRect(const QRect& Box, int FramePixels, bool FramesOn, bool ShadowStyle, bool Bevel) {
  const int f = ShadowStyle ? FramePixels / 2 : FramePixels;
  QRect r = Box;
  if (FramesOn) r.adjust(-f, -f, f, f);
  if (FramesOn && ShadowStyle) r.translate(f, f);
  if (Bevel && FramesOn && ShadowStyle) r = r.adjusted(-1, -1, 1, 1).translated(-1, -1);
  return r;
}

std::vector<QRect> OverlapItems(const PageScene& Scene, const DisplaySettings& Display) {
  std::vector<QRect> items;
  if (Scene.Title.Shown && !Scene.Title.Text.isEmpty()) {
    const QRect& title = Scene.Title.Bounds;
    const QPoint shadow = Scene.TitleShadow.Bounds.topLeft() - title.topLeft();
    items.emplace_back(title.topLeft(), title.size() + QSize(shadow.x(), shadow.y()));
  }
  const bool shadowStyle = Display.BorderStyle == FrameStyle::Shadow;
  const bool bevel = BevelOf(Display) != BevelChoice::None;
  for (const SceneSlot& s : Scene.Slots) {
    const int f = PictureFramePixels(s.Box.width(), s.Box.height(), Display.FramesOn, Display.FrameWidth);
    items.push_back(OverlapPictureRect(s.Box, f, Display.FramesOn, shadowStyle, bevel));
    if (!s.Description.Text.isEmpty()) items.push_back(s.Description.Bounds);
    if (s.Copyright.Shown) items.push_back(s.Copyright.Bounds);
  }
  return items;
}

LayoutTarget LayoutTargetOnPage(int PageWidth, int PageHeight, float Aspect) {
  LayoutTarget t;
  const double aspect = Aspect > 0 ? double(Aspect) : 1.0;
  const double pageAspect = double(PageWidth) / double(std::max(PageHeight, 1));
  if (pageAspect >= aspect) {
    t.Height = PageHeight;
    t.Width = Round(double(PageHeight) * aspect);
  } else {
    t.Width = PageWidth;
    t.Height = Round(double(PageWidth) / aspect);
  }
  t.Left = std::max((PageWidth - t.Width) / 2, 0);
  t.Top = std::max((PageHeight - t.Height) / 2, 0);
  return t;
}

TLayoutPictureBox NarrowToShape(const TLayoutPictureBox& Box, double K) {
  TLayoutPictureBox b = Box;
  if (!(K > 0) || !std::isfinite(K) || b.Width <= 0 || b.Height <= 0) return b;
  if (double(b.Height) / double(b.Width) > K) b.Height = float(double(b.Width) * K);
  else b.Width = float(double(b.Height) / K);
  return b;
}

Placement PlacementFromLayout(const TLayout& Layout, int Index, double K, bool Scaled, int PageWidth, int PageHeight) {
  const LayoutTarget target = LayoutTargetOnPage(PageWidth, PageHeight, Layout.Aspect());
  QRectF pixels;
  PictureBoxFromLayout(NarrowToShape(Layout.GetPictureBox(Index), K), target.Width, pixels);
  pixels.translate(target.Left, target.Top);
  TPixelCaption caption;
  CaptionBoxFromLayout(Layout.GetCaptionBox(Index), target.Width, caption);
  Placement p;
  if (Scaled) {
    TLayoutPictureBox box;
    PictureBoxToLayout(pixels, PageWidth, box);
    TLayoutCaptionBox units;
    CaptionBoxToLayout(caption, PageWidth, units);
    p = {box.Left, box.Top, box.Width, box.Height, units.DLeft, units.DTop, units.DWidth};
  } else {
    p = {float(pixels.left()), float(pixels.top()), float(pixels.width()), float(pixels.height()),
         float(caption.DLeft), float(caption.DTop), float(caption.DWidth)};
  }
  return p;
}

void AddPlacementToLayout(TLayout& Layout, const Placement& P, quint8 Alignment, bool Scaled, int PageWidth) {
  TLayoutPictureBox box{P.Left, P.Top, P.Width, P.Height};
  TLayoutCaptionBox caption{P.DescLeft, P.DescTop, P.DescWidth};
  if (!Scaled) {
    // Scaled placements already are layout values; pixels are converted at the page's width.
    PictureBoxToLayout(QRectF(P.Left, P.Top, P.Width, P.Height), PageWidth, box);
    CaptionBoxToLayout({Round(P.DescLeft), Round(P.DescTop), Round(P.DescWidth)}, PageWidth, caption);
  }
  Layout.AddBox(box, caption, Alignment);
}

QRect PageTitleEditorBounds(int PageLeft, int UsableWidth, const QRect& Title, bool HasText, int FontHeight,
                            int TextHeight) {
  const int height = HasText ? 3 * std::abs(FontHeight) + Title.height() + 16 : 3 * TextHeight;
  return QRect(PageLeft, Title.y() - 8, UsableWidth, height);
}

bool HandleMayAttachAt(QPoint InClient, QSize Client) {
  return InClient.x() < Client.width() - 20 && InClient.y() < Client.height() - 20;
}

}  // namespace velmora
