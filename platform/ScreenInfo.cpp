#include "platform/ScreenInfo.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <cmath>

namespace velmora {

namespace {
const FixedScreenInfo& Fallback() {
  static const FixedScreenInfo fallback;
  return fallback;
}
QScreen* Primary() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr; }
}  // namespace

QSize QtScreenInfo::ScreenSize() const {
  QScreen* screen = Primary();
  return screen ? screen->geometry().size() : Fallback().ScreenSize();
}

QRect QtScreenInfo::WorkArea() const {
  QScreen* screen = Primary();
  if (!screen) return Fallback().WorkArea();
  QRect work = screen->availableGeometry();
  return work.isEmpty() ? screen->geometry() : work;
}

int QtScreenInfo::ScrollBarWidth() const {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return Fallback().ScrollBarWidth();
  return QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
}

int QtScreenInfo::PixelsPerInch() const {
  QScreen* screen = Primary();
  if (!screen) return Fallback().PixelsPerInch();
  int dpi = int(std::lround(screen->logicalDotsPerInchY()));
  return dpi > 0 ? dpi : Fallback().PixelsPerInch();
}

}  // namespace velmora
