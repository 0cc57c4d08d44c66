#include "mainwindow/WindowGeometry.h"

#include <algorithm>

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

QRect AlbumWindowBounds(int FormWidth, int FormHeight, int StoredScreenHeight, QSize Screen, const QRect& WorkArea) {
  const int stored = StoredScreenHeight > 0 ? StoredScreenHeight : Screen.height();
  const float ratio = float(Screen.height()) / float(stored);
  int width = Round(float(FormWidth) * ratio);
  int height = Round(float(FormHeight) * ratio);
  width = std::clamp(width, 1, std::max(1, WorkArea.width()));
  height = std::clamp(height, 1, std::max(1, WorkArea.height()));
  int left = (Screen.width() - width) / 2;
  int top = (Screen.height() - height) / 2;
  left = std::clamp(left, WorkArea.left(), WorkArea.left() + WorkArea.width() - width);
  top = std::clamp(top, WorkArea.top(), WorkArea.top() + WorkArea.height() - height);
  return {left, top, width, height};
}

int PageMeasures::UsableWidth() const {
  const int width = ThumbsShown ? Client.width() - ColumnWidth() : Client.width();
  return std::max(width, 10);
}

int PageMeasures::UsableHeight() const { return std::max(Client.height(), 10); }

int PageMeasures::PageLeft() const { return ThumbsShown && !ThumbsRight ? ColumnWidth() : 0; }

QPoint ProgressPanelPosition(const PageMeasures& M, QSize Size, bool LightTable) {
  const int left = LightTable ? 0 : M.PageLeft();
  return {left + 8, std::max(0, M.Client.height() - Size.height() - 8)};
}

}  // namespace velmora
