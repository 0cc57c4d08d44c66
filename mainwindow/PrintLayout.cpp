#include "mainwindow/PrintLayout.h"

#include <algorithm>
#include <cmath>

#include "page/WindowGeometry.h"
#include "platform/Rounding.h"

namespace velmora {

QPoint SheetMargins(QSize Sheet) {
  const bool landscape = Sheet.height() < Sheet.width();
  const double across = landscape ? 11.0 : 8.5;
  const double down = landscape ? 8.5 : 11.0;
  return QPoint(Round(Sheet.width() * 0.1 / across), Round(Sheet.height() * 0.1 / down));
}

QSize PrintedContentSize(QSize PageSize, bool Fixed, bool FramesOn, int FrameWidth,
                         const std::vector<PrintedBox>& Boxes) {
  QSize content = PageSize;
  if (!Fixed) return content;
  for (const PrintedBox& b : Boxes) {
    const int frame = PictureFramePixels(b.Picture.width(), b.Picture.height(), FramesOn, FrameWidth);
    content = content.expandedTo(QSize(std::max(frame + b.Picture.left() + b.Picture.width(),
                                                b.Description.left() + b.Description.width()),
                                       std::max(frame + b.Picture.top() + b.Picture.height(),
                                                b.Description.top() + b.Description.height())));
  }
  return content;
}

QRect FitPage(const QRect& Area, double Aspect) {
  if (Area.isEmpty() || !(Aspect > 0)) return Area;
  if (Aspect > double(Area.width()) / Area.height()) {
    const int h = Round(Area.width() / Aspect);
    return QRect(Area.left(), Area.top() + (Area.height() - h) / 2, Area.width(), h);
  }
  const int w = Round(Area.height() * Aspect);
  return QRect(Area.left() + (Area.width() - w) / 2, Area.top(), w, Area.height());
}

std::array<QRect, 2> TwoPagePlaces(const QRect& Area, double Aspect) {
  const bool sideBySide = Area.width() > Area.height();
  const QSize cell = sideBySide ? QSize(Area.width() / 2 - 1, Area.height())
                                : QSize(Area.width(), std::max(Area.height() / 2 - 1, 1));
  const QRect first = FitPage(QRect(Area.topLeft(), cell), Aspect);
  // The second page keeps the first one's distance from the sheet's edge on its far side.
  const QRect second = sideBySide ? QRect(first.width() + 2 * first.left(), first.top(), first.width(), first.height())
                                  : QRect(first.left(), first.top() + cell.height() + 2, first.width(), first.height());
  return {first, second};
}

std::array<QRect, 4> FourPagePlaces(const QRect& Area, double Aspect) {
  int w = Area.width() / 2 - 1;
  int h = Area.height() / 2 - 1;
  if (Aspect > 0 && h > 0) {
    if (double(w) / h > Aspect)
      w = Round(Aspect * h);
    else
      h = Round(w / Aspect);
  }
  const int l = Area.left(), t = Area.top();
  return {QRect(l, t, w, h), QRect(l, t + h + 2, w, h), QRect(l + w + 2, t, w, h), QRect(l + w + 2, t + h + 2, w, h)};
}

int PreviewAvailableHeight(int Pages, int ScreenHeight, int PanelHeight) {
  return ScreenHeight - PanelHeight - (Pages == 1 ? 80 : 60);
}

QSize PreviewSheetSize(int Pages, QSize Content, int Avail, QSize PrinterPage) {
  const double pw = PrinterPage.width(), ph = std::max(PrinterPage.height(), 1);
  const bool wide = Content.height() < Content.width();
  const bool notHigh = Content.width() >= Content.height();
  switch (Pages) {
    case 1:
      return wide ? QSize(Avail, Round(Avail * pw / ph)) : QSize(Round(Avail * pw / ph), Avail);
    case 2:
      return notHigh ? QSize(Round(Avail * pw / ph), Avail) : QSize(Avail, Round(Avail * pw / ph));
    default:
      // The printer is landscape here: its page is wider than high.
      return notHigh ? QSize(Avail, Round(Avail * ph / pw)) : QSize(Round(Avail * ph / pw), Avail);
  }
}

PicturePrintPlaces PlacePrintedPicture(int Dpi, double Inches, QSize Bitmap, QSize Sheet, int Below) {
  const int c = Round(Dpi * 0.2);
  int w = Round(Dpi * Inches);
  const double shape = Bitmap.width() > 0 ? double(Bitmap.height()) / Bitmap.width() : 0;
  int h = Round(w * shape);
  bool shrunk = false;
  if (!Sheet.isEmpty()) {
    // Room on the sheet: its margins, and under the picture the description's lines after
    // a gap of the margin's width.
    const int roomW = std::max(1, Sheet.width() - 2 * c);
    const int roomH = std::max(1, Sheet.height() - 2 * c - (Below > 0 ? c + Below : 0));
    if (w > roomW || h > roomH) {
      shrunk = true;
      w = std::min(w, roomW);
      if (shape > 0 && Round(w * shape) > roomH) w = std::max(1, int(roomH / shape));
      h = Round(w * shape);
    }
  }
  return {QRect(c, c, w, h), QPoint(c, h + 2 * c), shrunk};
}

bool PrintsLandscape(QSize Bitmap) { return Bitmap.width() > Bitmap.height(); }

}  // namespace velmora

namespace velmora {

QRect WallpaperPictureRect(QSize Picture, QSize Area) {
  if (Picture.isEmpty() || Area.isEmpty()) return QRect(QPoint(0, 0), Area);
  const double p = double(Picture.width()) / Picture.height();
  const double a = double(Area.width()) / Area.height();
  QSize size = Area;
  if (std::abs(p - a) >= 0.28) {
    if (p > a)
      size = QSize(Area.width(), std::max(Round(Area.width() / p), 1));
    else
      size = QSize(std::max(Round(Area.height() * p), 1), Area.height());
  }
  return QRect(QPoint((Area.width() - size.width()) / 2, (Area.height() - size.height()) / 2), size);
}

}  // namespace velmora
