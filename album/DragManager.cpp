#include "album/DragManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace velmora {

DragManager& DragManager::Instance() {
  // Lives until the process ends: handlers may be cleared by widgets destroyed late.
  static DragManager* manager = new DragManager;
  return *manager;
}

DragManager::DragManager() = default;

void DragManager::SetHandlers(QWidget* Control, const DragHandlers& Handlers) {
  if (!Control) return;
  if (!registered_.contains(Control))
    connect(Control, &QObject::destroyed, this, [this, Control] { registered_.remove(Control); });
  registered_.insert(Control, Handlers);
}

void DragManager::ClearHandlers(QWidget* Control) {
  if (registered_.remove(Control)) disconnect(Control, &QObject::destroyed, this, nullptr);
}

DragHandlers* DragManager::HandlersOf(QWidget* Control) {
  if (!Control) return nullptr;
  if (auto* client = dynamic_cast<DragClient*>(Control)) return &client->Drag;
  auto it = registered_.find(Control);
  return it == registered_.end() ? nullptr : &it.value();
}

QWidget* DragManager::FindDragTarget(QPoint GlobalPos) const {
  QWidget* hit = nullptr;
  // Our own drags stay in the source's window; asking it first also keeps the outline
  // overlay, which lies above everything, out of the way.
  if (source_) {
    QWidget* window = source_->window();
    const QPoint local = window->mapFromGlobal(GlobalPos);
    if (window->isVisible() && window->rect().contains(local)) {
      hit = window->childAt(local);
      if (!hit) hit = window;
    }
  }
  if (!hit) hit = QApplication::widgetAt(GlobalPos);
  auto* self = const_cast<DragManager*>(this);
  for (QWidget* w = hit; w; w = w->parentWidget())
    if (self->HandlersOf(w)) return w;
  return nullptr;
}

void DragManager::BeginDrag(QWidget* Source, QPoint GlobalPos) {
  if (!Source) return;
  if (Dragging()) Cancel();
  source_ = Source;
  target_ = nullptr;
  lastPos_ = GlobalPos;
  // The press that starts the drag holds the mouse for the source until the release, so
  // the source sees every move.
  qApp->installEventFilter(this);
  QApplication::setOverrideCursor(NoDropCursor());
  overrideCursor_ = true;
  DragTo(GlobalPos);
}

void DragManager::DragTo(QPoint GlobalPos) {
  if (!Dragging()) return;
  lastPos_ = GlobalPos;
  QPointer<QWidget> target = FindDragTarget(GlobalPos);
  bool accept = false;
  QCursor cursor = NoDropCursor();
  if (target) {
    DragHandlers* handlers = HandlersOf(target);
    if (handlers && handlers->DragOver) {
      DragOverEvent e;
      e.Sender = target;
      e.Source = source_;
      e.Pos = target->mapFromGlobal(GlobalPos);
      e.GlobalPos = GlobalPos;
      handlers->DragOver(e);
      accept = e.Accept;
      if (accept) cursor = e.Cursor;
    }
  }
  target_ = accept ? target : QPointer<QWidget>();
  if (overrideCursor_) QApplication::changeOverrideCursor(cursor);
}

void DragManager::Drop(QPoint GlobalPos) {
  if (!Dragging()) return;
  if (GlobalPos != lastPos_) DragTo(GlobalPos);
  Finish(target_, GlobalPos);
}

void DragManager::Cancel() {
  if (Dragging()) Finish(nullptr, lastPos_);
}

void DragManager::Finish(QWidget* Target, QPoint GlobalPos) {
  QPointer<QWidget> source = source_;
  QPointer<QWidget> target = Target;
  source_ = nullptr;
  target_ = nullptr;
  qApp->removeEventFilter(this);
  if (overrideCursor_) {
    QApplication::restoreOverrideCursor();
    overrideCursor_ = false;
  }
  if (target && source) {
    DragHandlers* handlers = HandlersOf(target);
    if (handlers && handlers->DragDrop) handlers->DragDrop(target, source, target->mapFromGlobal(GlobalPos), GlobalPos);
  }
  if (source) {
    DragHandlers* handlers = HandlersOf(source);
    if (handlers && handlers->EndDrag) handlers->EndDrag(source, target, GlobalPos);
  }
}

bool DragManager::eventFilter(QObject* Watched, QEvent* Event) {
  if (!Dragging()) return false;
  switch (Event->type()) {
    case QEvent::MouseMove:
      if (Watched != source_) return false;
      DragTo(static_cast<QMouseEvent*>(Event)->globalPosition().toPoint());
      return true;
    case QEvent::MouseButtonRelease: {
      if (Watched != source_) return false;
      auto* e = static_cast<QMouseEvent*>(Event);
      if (e->button() == Qt::LeftButton) Drop(e->globalPosition().toPoint());
      return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (Watched != source_) return false;
      if (static_cast<QMouseEvent*>(Event)->button() == Qt::RightButton) Cancel();
      return true;
    case QEvent::KeyPress:
      if (static_cast<QKeyEvent*>(Event)->key() != Qt::Key_Escape) return false;
      Cancel();
      return true;
    default: return false;
  }
}

// ---------------------------------------------------------------- cursors

QCursor DragManager::NoDropCursor() { return QCursor(Qt::ForbiddenCursor); }

namespace {
// A 32 x 32 cursor from a path: black lines with a white rim, so it shows on any colour.
QCursor PathCursor(const QPainterPath& path) {
  QPixmap pixmap(32, 32);
  pixmap.fill(Qt::transparent);
  QPainter canvas(&pixmap);
  canvas.setRenderHint(QPainter::Antialiasing, false);
  canvas.strokePath(path, QPen(Qt::white, 3, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  canvas.strokePath(path, QPen(Qt::black, 1, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
  canvas.end();
  return QCursor(pixmap, 16, 16);
}

void Arrow(QPainterPath& path, QPointF tip, qreal direction) {
  path.moveTo(tip);
  path.lineTo(tip + QPointF(-4 * direction, -4));
  path.moveTo(tip);
  path.lineTo(tip + QPointF(-4 * direction, 4));
}
}  // namespace

QCursor SplitCursor() {
  static QCursor* cursor = [] {
    QPainterPath path;
    // Two close vertical lines, an arrow out of each side.
    path.moveTo(14.5, 6.5);
    path.lineTo(14.5, 26.5);
    path.moveTo(17.5, 6.5);
    path.lineTo(17.5, 26.5);
    path.moveTo(5.5, 16.5);
    path.lineTo(12.5, 16.5);
    Arrow(path, QPointF(5.5, 16.5), -1);
    path.moveTo(19.5, 16.5);
    path.lineTo(26.5, 16.5);
    Arrow(path, QPointF(26.5, 16.5), 1);
    return new QCursor(PathCursor(path));
  }();
  return *cursor;
}

QCursor ExchangeCursor() {
  static QCursor* cursor = [] {
    QPainterPath path;
    // An arrow to the right above an arrow to the left: two pictures change places.
    path.moveTo(6.5, 11.5);
    path.lineTo(25.5, 11.5);
    Arrow(path, QPointF(25.5, 11.5), 1);
    path.moveTo(6.5, 20.5);
    path.lineTo(25.5, 20.5);
    Arrow(path, QPointF(6.5, 20.5), -1);
    return new QCursor(PathCursor(path));
  }();
  return *cursor;
}

}  // namespace velmora
