#include "foundations/ScrollBox.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace velmora {

namespace {
// Posted to the box itself when a stale range should be brought up to date.
const QEvent::Type kRangeEvent = QEvent::Type(QEvent::registerEventType());
// The step of the arrow buttons.
constexpr int kLineStep = 8;
}  // namespace

namespace {
// The box paints its client itself (viewportEvent): Qt must not fill it first.
void SetUpClient(QWidget* client) {
  client->setAttribute(Qt::WA_OpaquePaintEvent);
  client->setAutoFillBackground(false);
}
}  // namespace

ScrollBox::ScrollBox(QWidget* Parent) : QAbstractScrollArea(Parent) {
  setFrameShape(QFrame::NoFrame);
  SetUpClient(viewport());
  for (QScrollBar* bar : {horizontalScrollBar(), verticalScrollBar()}) {
    bar->setSingleStep(kLineStep);
    bar->setRange(0, 0);
  }
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { PositionChanged(Qt::Horizontal, value); });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this,
          [this](int value) { PositionChanged(Qt::Vertical, value); });
}

ScrollBox::~ScrollBox() = default;

int ScrollBox::ClientWidth() const { return viewport()->width(); }
int ScrollBox::ClientHeight() const { return viewport()->height(); }

int ScrollBox::ScrollBarWidth() const { return style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this); }

int ScrollBox::Position(Qt::Orientation Bar) const {
  return Bar == Qt::Horizontal ? horizontalScrollBar()->value() : verticalScrollBar()->value();
}

void ScrollBox::SetPosition(Qt::Orientation Bar, int Value) {
  EnsureRange();
  (Bar == Qt::Horizontal ? horizontalScrollBar() : verticalScrollBar())->setValue(Value);
}

int ScrollBox::MaxPosition(Qt::Orientation Bar) const {
  EnsureRange();
  return Bar == Qt::Horizontal ? horizontalScrollBar()->maximum() : verticalScrollBar()->maximum();
}

int ScrollBox::Range(Qt::Orientation Bar) const {
  EnsureRange();
  return range_[Index(Bar)];
}

void ScrollBox::SetRange(Qt::Orientation Bar, int Value) {
  auto_[Index(Bar)] = false;
  range_[Index(Bar)] = std::max(Value, 0);
  ApplyBars();
}

void ScrollBox::SetAutoRange(Qt::Orientation Bar, bool On) {
  if (auto_[Index(Bar)] == On) return;
  auto_[Index(Bar)] = On;
  if (On) UpdateRange();
}

void ScrollBox::DisableAutoRange() { ++suspended_; }

void ScrollBox::EnableAutoRange() {
  if (suspended_ > 0 && --suspended_ == 0 && stale_) UpdateRange();
}

void ScrollBox::MarkRangeStale() {
  stale_ = true;
  if (suspended_ > 0 || posted_) return;
  posted_ = true;
  QCoreApplication::postEvent(this, new QEvent(kRangeEvent));
}

void ScrollBox::EnsureRange() const {
  if (stale_ && suspended_ == 0) const_cast<ScrollBox*>(this)->UpdateRange();
}

void ScrollBox::UpdateRange() {
  stale_ = false;
  if (auto_[0] || auto_[1]) {
    // The children stand relative to the visible area: their extent in the contents is
    // their far edge plus the scroll position.
    int extent[2] = {0, 0};
    const int left = Position(Qt::Horizontal), top = Position(Qt::Vertical);
    for (QObject* object : viewport()->children()) {
      auto* child = qobject_cast<QWidget*>(object);
      if (!child || child->isWindow() || !child->isVisibleTo(viewport())) continue;
      const QRect r = child->geometry();
      extent[0] = std::max(extent[0], r.x() + r.width() + left);
      extent[1] = std::max(extent[1], r.y() + r.height() + top);
    }
    for (int i = 0; i < 2; ++i)
      if (auto_[i]) range_[i] = extent[i];
  }
  ApplyBars();
}

void ScrollBox::ApplyBars() {
  const int client[2] = {viewport()->width(), viewport()->height()};
  QScrollBar* bars[2] = {horizontalScrollBar(), verticalScrollBar()};
  for (int i = 0; i < 2; ++i) {
    const int maximum = active_[i] ? std::max(0, range_[i] - client[i]) : 0;
    bars[i]->setPageStep(std::max(client[i], 1));
    bars[i]->setRange(0, maximum);
  }
}

void ScrollBox::SetBarActive(Qt::Orientation Bar, bool Active) {
  active_[Index(Bar)] = Active;
  const Qt::ScrollBarPolicy policy = Active ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
  if (Bar == Qt::Horizontal)
    setHorizontalScrollBarPolicy(policy);
  else
    setVerticalScrollBarPolicy(policy);
  ApplyBars();
}

void ScrollBox::PositionChanged(Qt::Orientation, int) {}

void ScrollBox::FreeClientChildren(const std::function<bool(const QObject*)>& Drop) {
  QWidget* old = viewport();
  auto* fresh = new QWidget;
  SetUpClient(fresh);
  fresh->resize(old->size());
  const QObjectList children = old->children();
  for (QObject* child : children) {
    if (Drop(child)) continue;
    if (auto* widget = qobject_cast<QWidget*>(child)) {
      const bool shown = !widget->isHidden();
      widget->setParent(fresh);
      if (shown) widget->show();
    } else {
      child->setParent(fresh);
    }
  }
  // Qt frees the old client after the fresh one is in place; a widget that goes frees its
  // children without looking each up.
  setViewport(fresh);
  MarkRangeStale();
}

void ScrollBox::ScrollBy(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  if (viewport()->isVisible()) {
    viewport()->scroll(dx, dy);
  } else {
    // QWidget::scroll does nothing on a hidden widget, but the children must still move
    // so that their positions stay relative to the visible area.
    for (QObject* object : viewport()->children())
      if (auto* child = qobject_cast<QWidget*>(object); child && !child->isWindow())
        child->move(child->pos() + QPoint(dx, dy));
  }
}

void ScrollBox::ScrollInView(QWidget* Control) {
  if (!Control || Control->parentWidget() != viewport()) return;
  EnsureRange();
  QRect r = Control->geometry();
  if (r.left() < 0) {
    SetPosition(Qt::Horizontal, Position(Qt::Horizontal) + r.left());
  } else if (r.x() + r.width() > ClientWidth()) {
    int right = std::min(r.x() + r.width(), r.x() + ClientWidth());
    SetPosition(Qt::Horizontal, Position(Qt::Horizontal) + right - ClientWidth());
  }
  r = Control->geometry();
  if (r.top() < 0) {
    SetPosition(Qt::Vertical, Position(Qt::Vertical) + r.top());
  } else if (r.y() + r.height() > ClientHeight()) {
    int bottom = std::min(r.y() + r.height(), r.y() + ClientHeight());
    SetPosition(Qt::Vertical, Position(Qt::Vertical) + bottom - ClientHeight());
  }
}

void ScrollBox::SetColor(TColor Value) {
  if (Value == color_) return;
  color_ = Value;
  viewport()->update();
}

void ScrollBox::scrollContentsBy(int dx, int dy) { ScrollBy(dx, dy); }

void ScrollBox::resizeEvent(QResizeEvent* Event) {
  QAbstractScrollArea::resizeEvent(Event);
  ApplyBars();
}

void ScrollBox::paintEvent(QPaintEvent* Event) {
  QPainter canvas(viewport());
  PaintBackground(canvas, Event->rect());
}

void ScrollBox::PaintBackground(QPainter& Canvas, const QRect& Rect) {
  Canvas.fillRect(Rect, ToQColor(ColorToRGB(color_)));
}

bool ScrollBox::viewportEvent(QEvent* Event) {
  switch (Event->type()) {
    case QEvent::ChildAdded:
      if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(Event)->child())) {
        child->installEventFilter(this);
        MarkRangeStale();
      }
      break;
    case QEvent::ChildRemoved: MarkRangeStale(); break;
    default: break;
  }
  return QAbstractScrollArea::viewportEvent(Event);
}

bool ScrollBox::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched->parent() == viewport()) {
    switch (Event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide: MarkRangeStale(); break;
      default: break;
    }
  }
  return QAbstractScrollArea::eventFilter(Watched, Event);
}

bool ScrollBox::event(QEvent* Event) {
  if (Event->type() == kRangeEvent) {
    posted_ = false;
    if (stale_ && suspended_ == 0) UpdateRange();
    return true;
  }
  return QAbstractScrollArea::event(Event);
}

}  // namespace velmora
