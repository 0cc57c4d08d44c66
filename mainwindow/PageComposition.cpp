#include "mainwindow/PageComposition.h"

#include <algorithm>
#include <cmath>

#include "platform/Rounding.h"

namespace velmora {

namespace {
// 1/640 of the page width, in single precision like the stored values.
int PageUnits(float Value, int PageWidth) { return Round(Value * float(PageWidth) / 640.0f); }
}  // namespace

SlotPixels PlaceSlot(const Placement& P, bool Scaled, int PageWidth, int PageLeft, QPoint Scroll, int MinDescWidth) {
  SlotPixels s;
  int w, h, x, y;
  if (Scaled) {
    w = PageUnits(P.Width, PageWidth);
    h = PageUnits(P.Height, PageWidth);
    x = PageLeft + Round(float(PageWidth - w) * P.Left) - Scroll.x();
    y = Round(float(std::max(PageWidth, 1)) * (P.Top * 0.75f)) - Scroll.y();
    s.DescWidth = std::max(PageUnits(P.DescWidth, PageWidth), MinDescWidth);
    s.DescLeft = PageUnits(P.DescLeft, PageWidth) + x;
    s.DescTop = PageUnits(P.DescTop, PageWidth) + y;
  } else {
    w = Round(P.Width);
    h = Round(P.Height);
    x = PageLeft + Round(P.Left) - Scroll.x();
    y = Round(P.Top) - Scroll.y();
    s.DescWidth = Round(P.DescWidth);
    s.DescLeft = Round(P.DescLeft) + x;
    s.DescTop = Round(P.DescTop) + y;
  }
  s.Box = QRect(x, y, w, h);
  return s;
}

bool BoxRenderable(QSize Box) {
  constexpr int kSide = 32768;
  constexpr qint64 kArea = qint64(100) * 1000 * 1000;
  return Box.width() > 0 && Box.height() > 0 && Box.width() <= kSide && Box.height() <= kSide &&
         qint64(Box.width()) * Box.height() <= kArea;
}

int SlotsShown(int PictureCount) { return std::clamp(PictureCount, 0, 4); }

int SlotsLoaded(int FirstPicture, int PictureCount, int Loaded) {
  return int(std::clamp(qint64(Loaded) - FirstPicture, qint64(0), qint64(SlotsShown(PictureCount))));
}

FrameBounds PictureFrameBounds(const QRect& Box, int F, bool Plain) {
  if (Plain) return {QRect(Box.x() - F, Box.y() - F, Box.width() + 2 * F, Box.height() + 2 * F), F};
  return {QRect(Box.x() + F, Box.y() + F, Box.width(), Box.height()), 2 * F};
}

QRect BevelBounds(const QRect& Box, int F, bool Plain) {
  const int m = (Plain ? F : 0) + 2;
  return QRect(Box.x() - m, Box.y() - m, Box.width() + 2 * m, Box.height() + 2 * m);
}

QPoint CopyrightPosition(const QRect& Box, QSize Label, int Gap, int F, bool Plain) {
  return QPoint(Box.x() + Box.width() - Label.width(), Box.y() - Label.height() - Gap - (Plain ? F : 0));
}

QPoint ShadowPosition(QPoint Label, int FontSize) {
  const int d = Round(double(FontSize) / 24.0) + 1;
  return Label + QPoint(d, d);
}

float PageFontScale(int PageWidth, int PageHeight) {
  return std::min(float(PageHeight) / 768.0f, float(PageWidth) / 1024.0f);
}

int ShownFontSize(int BaseSize, float FontScale, bool Scaled) {
  if (!Scaled) return BaseSize;
  // A page scrolled down to nothing still shows readable text.
  return std::max(1, Round(FontScale * float(BaseSize)));
}

int StretchMode(bool Resamp, bool BoxResampling, bool SmoothStretch) {
  if (Resamp) return 3;
  if (BoxResampling) return 2;
  if (SmoothStretch) return 1;
  return 0;
}

bool PageShowNeeded(const PageShowRequest& R) {
  return R.Rehearsing || R.ShowPlaying || R.ForceShow || R.SelectedIndex == 0 || R.OldPage != R.NewPage;
}

}  // namespace velmora
