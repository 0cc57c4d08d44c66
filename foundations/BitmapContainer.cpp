#include "foundations/BitmapContainer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QPointer>
#include <optional>

namespace velmora {

ContainerPaintPlan PlanContainerPaint(QSize Bitmap, QSize Client, int OffsetX, int OffsetY) {
  ContainerPaintPlan plan;
  const int left = std::max(0, -OffsetX), top = std::max(0, -OffsetY);
  const int right = std::min(Bitmap.width() - OffsetX, Client.width());
  const int bottom = std::min(Bitmap.height() - OffsetY, Client.height());
  if (right > left && bottom > top) {
    plan.Dest = QRect(left, top, right - left, bottom - top);
    plan.Source = QRect(std::max(0, OffsetX), std::max(0, OffsetY), right - left, bottom - top);
  }
  plan.Margin = QRegion(QRect(QPoint(0, 0), Client)) - QRegion(plan.Dest);
  return plan;
}

TBitmapContainer::TBitmapContainer(QWidget* Owner) : QWidget(Owner) {
  // Every pixel is painted by the control itself: nothing is erased behind it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setAutoFillBackground(false);
  setMouseTracking(true);
  bitmap_.OnChange = [this] { BitmapChanged(); };
}

TBitmapContainer::~TBitmapContainer() {
  if (running_) running_->RequestStop();
}

TBitmap* TBitmapContainer::Bitmap() {
  hasPicture_ = true;
  return &bitmap_;
}

void TBitmapContainer::SetBitmap(const TBitmap* Value) {
  const uint64_t generation = ++generation_;
  // A copy at once: the caller's bitmap may go while the step hook runs the event loop.
  std::optional<TBitmap> incoming;
  if (Value) incoming.emplace(*Value);
  if (running_) {
    running_->RequestStop();
  } else if (Transition != trNone && incoming && hasPicture_) {
    if (!PlayTransitionTo(*incoming, generation)) return;
  }
  hasPicture_ = incoming.has_value();
  if (incoming)
    bitmap_ = *incoming;
  else
    bitmap_.Clear();
  repaint();
}

bool TBitmapContainer::PlayTransitionTo(const TBitmap& Value, uint64_t Generation) {
  if (width() <= 0 || height() <= 0) return true;
  QImage frame(size(), QImage::Format_RGB32);
  {
    QPainter p(&frame);
    PaintPicture(p, QRegion(frame.rect()));
  }
  QPointer<TBitmapContainer> self(this);
  TransitionCanvas canvas(frame, [self](const QRegion& area) {
    if (self) self->repaint(area);
  });
  TBitmap oldPicture(bitmap_), newPicture(Value);
  bool aborted = false;
  BeginUpdate();
  running_ = &canvas;
  try {
    PlayTransition(&oldPicture, &newPicture, Transition, TransitTime, canvas, 0, 0, aborted, Services);
  } catch (...) {
    if (self) {
      running_ = nullptr;
      EndUpdate();
    }
    throw;
  }
  if (!self) return false;
  running_ = nullptr;
  EndUpdate();
  return generation_ == Generation;
}

void TBitmapContainer::BeginUpdate() { ++updateCount_; }

void TBitmapContainer::EndUpdate() {
  if (updateCount_ <= 0) return;
  if (--updateCount_ == 0) BitmapChanged();
}

void TBitmapContainer::BitmapChanged() {
  // A change made by the paint under way is shown by that paint.
  if (updateCount_ != 0 || painting_) return;
  update();
}

QColor TBitmapContainer::ParentColour() const {
  const QWidget* parent = parentWidget();
  return parent ? parent->palette().color(parent->backgroundRole()) : palette().color(backgroundRole());
}

QRegion TBitmapContainer::UncoveredPart(const QRegion& Area) const {
  QRegion part = Area;
  const QWidget* parent = parentWidget();
  if (!parent) return part;
  const QObjectList& siblings = parent->children();
  const qsizetype self = siblings.indexOf(const_cast<TBitmapContainer*>(this));
  for (qsizetype i = self + 1; i < siblings.size(); ++i) {
    const auto* w = qobject_cast<const QWidget*>(siblings[i]);
    if (!w || w->isWindow() || !w->isVisible()) continue;
    if (w->testAttribute(Qt::WA_OpaquePaintEvent) || w->autoFillBackground())
      part -= QRegion(w->geometry().translated(-pos()));
  }
  return part;
}

void TBitmapContainer::PaintPicture(QPainter& Painter, const QRegion& Area) {
  const ContainerPaintPlan plan = PlanContainerPaint(bitmap_.Image().size(), size(), OffsetX, OffsetY);
  Painter.save();
  const QRegion margin = plan.Margin & Area;
  if (!margin.isEmpty()) {
    Painter.setClipRegion(margin);
    Painter.fillRect(rect(), ParentColour());
  }
  if (!plan.Dest.isEmpty()) {
    Painter.setClipRegion(Area & QRegion(plan.Dest));
    Painter.setCompositionMode(QPainter::CompositionMode_Source);
    Painter.drawImage(plan.Dest, bitmap_.Image(), plan.Source);
  }
  Painter.restore();
}

void TBitmapContainer::paintEvent(QPaintEvent* Event) {
  if (running_) {
    // The transition's framebuffer is what the control shows until it ends.
    if (running_->StopRequested()) return;
    QPainter p(this);
    p.setClipRegion(UncoveredPart(Event->region()));
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, running_->Image());
    return;
  }
  if (!parentWidget() || !hasPicture_ || (updateCount_ >= 1 && !PaintWhileLocked) || bitmap_.Empty()) return;
  struct PaintingFlag {
    bool& flag;
    explicit PaintingFlag(bool& f) : flag(f) { flag = true; }
    ~PaintingFlag() { flag = false; }
  } paintingFlag(painting_);
  QPainter p(this);
  PaintPicture(p, UncoveredPart(Event->region()));
}

void TBitmapContainer::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() == Qt::LeftButton) pressed_ = true;
  if (OnMouseDown) OnMouseDown(Event);
}

void TBitmapContainer::mouseMoveEvent(QMouseEvent* Event) {
  if (OnMouseMove) OnMouseMove(Event);
}

void TBitmapContainer::mouseReleaseEvent(QMouseEvent* Event) {
  const bool click = pressed_ && Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint());
  if (Event->button() == Qt::LeftButton) pressed_ = false;
  if (OnMouseUp) OnMouseUp(Event);
  if (click && OnClick) OnClick();
}

void TBitmapContainer::mouseDoubleClickEvent(QMouseEvent* Event) {
  if (OnMouseDown) OnMouseDown(Event);
  if (Event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

}  // namespace velmora
