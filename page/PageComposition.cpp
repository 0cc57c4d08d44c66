#include "page/PageComposition.h"

#include <algorithm>
#include <cmath>

#include "platform/Rounding.h"

namespace velmora {

namespace {
// 1/640 of the page width, in single precision like the stored values; in double from
// there on, so that no value an album holds overflows anything.
double PageUnits(float Value, int PageWidth) { return double(Value * float(PageWidth) / 640.0f); }

// Value held to [Low, High]; NaN counts as 0.
double Held(double Value, double Low, double High) {
  if (std::isnan(Value)) Value = 0;
  return std::clamp(Value, Low, High);
}
}  // namespace

SlotPixels PlaceSlot(const Placement& P, bool Scaled, QSize Page, int PageLeft, QPoint Scroll, int MinDescWidth) {
  const double pw = std::max(Page.width(), 1), ph = std::max(Page.height(), 1);
  double w, h, x, y, dw, dx, dy;  // x and y from the page's top-left corner
  if (Scaled) {
    w = Round(PageUnits(P.Width, Page.width()));
    h = Round(PageUnits(P.Height, Page.width()));
    x = Round(float(Page.width() - w) * P.Left);
    y = Round(double(float(pw) * (P.Top * 0.75f)));
    dw = std::max(double(Round(PageUnits(P.DescWidth, Page.width()))), double(MinDescWidth));
    dx = Round(PageUnits(P.DescLeft, Page.width()));
    dy = Round(PageUnits(P.DescTop, Page.width()));
  } else {
    w = Round(P.Width);
    h = Round(P.Height);
    x = Round(P.Left);
    y = Round(P.Top);
    dw = Round(P.DescWidth);
    dx = Round(P.DescLeft);
    dy = Round(P.DescTop);
  }
  // Held to the page: a box at most kPageMultiple pages on a side (shrunk as a whole, so it
  // keeps its shape), lying within that many pages of the page; the description as wide as
  // that and as far from its box. Whatever an album says, the picture is then rendered at
  // a size the page can show and every sum below stays far inside an int.
  w = Held(w, 0, 1e9);
  h = Held(h, 0, 1e9);
  const double limitW = kPageMultiple * pw, limitH = kPageMultiple * ph;
  if (w > limitW || h > limitH) {
    const double shrink = std::min(limitW / w, limitH / h);
    w = std::floor(w * shrink);
    h = std::floor(h * shrink);
  }
  x = Held(x, -limitW, limitW + pw);
  y = Held(y, -limitH, limitH + ph);
  dw = Held(dw, 0, limitW);
  dx = Held(dx, -limitW - pw, limitW + pw);
  dy = Held(dy, -limitH - ph, limitH + ph);

  SlotPixels s;
  const double left = x + PageLeft - Scroll.x(), top = y - Scroll.y();
  s.Box = QRect(Round(left), Round(top), Round(w), Round(h));
  s.DescWidth = Round(dw);
  s.DescLeft = Round(dx + left);
  s.DescTop = Round(dy + top);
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

QString LaidOutText(const QString& Text) {
  if (Text.size() <= kMaxLaidOutChars) return Text;
  const qsizetype cut = Text.at(kMaxLaidOutChars - 1).isHighSurrogate() ? kMaxLaidOutChars - 1 : kMaxLaidOutChars;
  return Text.left(cut);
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
  return R.Rehearsing || R.ShowPlaying || R.Force || R.SelectedIndex == 0 || R.OldPage != R.NewPage;
}

}  // namespace velmora
