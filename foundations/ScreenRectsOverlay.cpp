#include "foundations/ScreenRectsOverlay.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QRegion>

namespace velmora {

ScreenRectsOverlay& ScreenRectsOverlay::Instance() {
  static QPointer<ScreenRectsOverlay> overlay;
  if (overlay.isNull()) {
    overlay = new ScreenRectsOverlay;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, overlay.data(), &QObject::deleteLater);
  }
  return *overlay;
}

ScreenRectsOverlay::ScreenRectsOverlay()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput |
                           Qt::WindowDoesNotAcceptFocus | Qt::X11BypassWindowManagerHint) {
  setObjectName("ScreenRectsOverlay");
  setAttribute(Qt::WA_TranslucentBackground);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_ShowWithoutActivating);
}

void ScreenRectsOverlay::Toggle(const QList<QRect>& Rects, TColor Colour) {
  for (const QRect& rect : Rects) {
    const Outline outline{rect, Colour};
    if (!outlines_.removeOne(outline)) outlines_.append(outline);
  }
  Relayout();
}

void ScreenRectsOverlay::Relayout() {
  QRect area;
  for (const Outline& o : outlines_) area |= o.Rect;
  if (area.isEmpty()) {
    hide();
    return;
  }
  setGeometry(area);
  // Only the outline pixels belong to the window: without a compositor a translucent
  // window is drawn opaque, and guide lines across the screen would black it out.
  QRegion lines;
  for (const Outline& o : outlines_) {
    const QRect r = o.Rect.translated(-area.topLeft());
    if (r.width() <= 0 || r.height() <= 0) continue;
    lines += QRect(r.left(), r.top(), r.width(), 1);
    lines += QRect(r.left(), r.bottom(), r.width(), 1);
    lines += QRect(r.left(), r.top(), 1, r.height());
    lines += QRect(r.right(), r.top(), 1, r.height());
  }
  setMask(lines);
  show();
  update();
}

void ScreenRectsOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.translate(-geometry().topLeft());
  painter.setBrush(Qt::NoBrush);
  for (const Outline& o : outlines_) {
    if (o.Rect.width() <= 0 || o.Rect.height() <= 0) continue;
    painter.setPen(QPen(ToQColor(ColorToRGB(o.Colour)), 0));
    // A one-pixel outline on the rectangle's own border pixels.
    painter.drawRect(o.Rect.adjusted(0, 0, -1, -1));
  }
}

}  // namespace velmora
