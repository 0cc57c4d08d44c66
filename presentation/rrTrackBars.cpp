#include "presentation/rrTrackBars.h"

#include <QMouseEvent>

namespace velmora {

TrrTrackBar::TrrTrackBar(Qt::Orientation orientation, QWidget* parent) : QSlider(orientation, parent) {}

void TrrTrackBar::mousePressEvent(QMouseEvent* event) {
  QSlider::mousePressEvent(event);
  if (OnMouseDown) OnMouseDown(event);
}

void TrrTrackBar::mouseReleaseEvent(QMouseEvent* event) {
  QSlider::mouseReleaseEvent(event);
  if (OnMouseUp) OnMouseUp(event);
}

}  // namespace velmora
