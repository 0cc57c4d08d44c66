#include "foundations/MyHandles.h"

#include "foundations/ScreenRectsOverlay.h"
#include "platform/Rounding.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace velmora {

namespace {
constexpr int kMinSide = 5;
}

int SnapToGrid(int v, int Grid) { return Grid > 1 ? Grid * (v / Grid) : v; }

QRect ComputeHandleDragBounds(const HandleDrag& d) {
  // The arithmetic runs on the control's own bounds, so that the mouse's travel is the
  // control's and the grid and the aspect apply to what the user sees; the handle reaches
  // half a box outside it and is put back round it at the end.
  const QRect old = ControlBoundsIn(d.Old, d.BoxWidth);
  const int L = old.x(), T = old.y(), W = old.width(), H = old.height();
  const int mx = d.At.x() - d.Down.x(), my = d.At.y() - d.Down.y();
  // A locked aspect of 0 or less (or not a number) would divide by it: it is not kept.
  const bool keep = d.KeepAspect && d.Aspect > 0 && std::isfinite(d.Aspect);
  auto snapX = [&](int v) { return SnapToGrid(v, d.GridX); };
  auto snapY = [&](int v) { return SnapToGrid(v, d.GridY); };
  auto heightFor = [&](int width) { return Round(width / d.Aspect); };
  auto widthFor = [&](int height) { return Round(d.Aspect * height); };
  int l = L, t = T, w = W, h = H;
  switch (d.Box) {
    case 0:
      l = snapX(L + mx);
      t = snapY(T + my);
      break;
    case 1:
    case 2:
      if (d.Box == 1) {
        l = snapX(L + mx);
        w = W + L - l;
      } else {
        w = snapX(W + mx);
      }
      t = keep ? T + H - heightFor(w) : snapY(T + my);
      h = H + T - t;
      break;
    case 3:
    case 4:
      if (d.Box == 3) {
        l = snapX(L + mx);
        w = W + L - l;
      } else {
        w = snapX(W + mx);
      }
      h = keep ? heightFor(w) : snapY(H + my);
      break;
    case 5:
      t = snapY(T + my);
      h = d.CenteredResize ? H - 2 * (t - T) : H - (t - T);
      w = keep ? widthFor(h) : W;
      l = L - (w - W) / 2;
      break;
    case 6:
      l = snapX(L + mx);
      w = d.CenteredResize ? W - 2 * (l - L) : W + L - l;
      h = keep ? heightFor(w) : H;
      t = T - (h - H) / 2;
      break;
    case 7:
      h = snapY(H + (d.CenteredResize ? 2 * my : my));
      t = d.CenteredResize ? T - (h - H) / 2 : T;
      w = keep ? widthFor(h) : W;
      l = L - (w - W) / 2;
      break;
    case 8:
      w = snapX(W + (d.CenteredResize ? 2 * mx : mx));
      l = d.CenteredResize ? L - (w - W) / 2 : L;
      h = keep ? heightFor(w) : H;
      t = T - (h - H) / 2;
      break;
    default:
      break;
  }
  return HandleBoundsOver({QRect(l, t, std::max(w, kMinSide), std::max(h, kMinSide))}, d.BoxWidth);
}

int HandleBoxAt(const QPoint& p, const QSize& size, int bw) {
  const int W = size.width(), H = size.height();
  const struct {
    int x, y, box;
  } boxes[] = {{0, 0, 1},
               {W - bw, H - bw, 4},
               {W - bw, 0, 2},
               {0, H - bw, 3},
               {(W - bw) / 2, 0, 5},
               {(W - bw) / 2, H - bw, 7},
               {0, (H - bw) / 2, 6},
               {W - bw, (H - bw) / 2, 8}};
  int found = 0;
  for (const auto& b : boxes)
    if (QRect(b.x, b.y, bw, bw).contains(p)) found = b.box;
  return found;
}

QRect HandleBoundsOver(const QList<QRect>& Controls, int BoxWidth) {
  const int half = BoxWidth / 2;
  QRect bounds;
  for (int i = 0; i < Controls.size(); ++i) {
    const QRect& c = Controls[i];
    if (i == 0) {
      bounds = QRect(c.x() - half, c.y() - half, c.width() + BoxWidth, c.height() + BoxWidth);
      continue;
    }
    const int left = std::min(bounds.x(), c.x() - half);
    const int top = std::min(bounds.y(), c.y() - half);
    const int right = std::max(bounds.x() + bounds.width() - half - 1, c.x() + c.width());
    const int bottom = std::max(bounds.y() + bounds.height() - half - 1, c.y() + c.height());
    bounds = QRect(left, top, right + half - left + 1, bottom + half - top + 1);
  }
  return bounds;
}

QRect ControlBoundsIn(const QRect& b, int BoxWidth) {
  // The inverse of HandleBoundsOver: a whole box wider, even when the box's side is odd.
  const int half = BoxWidth / 2;
  return QRect(b.x() + half, b.y() + half, b.width() - BoxWidth, b.height() - BoxWidth);
}

QList<QRect> DragOutlineRects(const QRect& b, int BoxWidth, const QRect& Screen) {
  const int half = BoxWidth / 2;
  // Corners as exclusive bounds: the outline runs along the control's own border pixels.
  const int left = b.x() + half, top = b.y() + half;
  const int right = b.x() + b.width() + half - BoxWidth, bottom = b.y() + b.height() + half - BoxWidth;
  auto span = [](int x1, int y1, int x2, int y2) {
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2) - 1, std::max(y1, y2) - 1));
  };
  const int sl = Screen.left(), st = Screen.top(), sr = Screen.left() + Screen.width(), sb = Screen.top() + Screen.height();
  return {span(left, top, right, bottom), span(sl, st, left, top), span(right, top, sr, st),
          span(left, bottom, sl, sb), span(right, bottom, sr, sb)};
}

// ---------------------------------------------------------------------------------------

TMyHandle::TMyHandle(QWidget* Owner) : QWidget(Owner) {
  setObjectName("TMyHandle");
  resize(24, 24);
  setEnabled(false);
  hide();
  setFocusPolicy(Qt::StrongFocus);  // it takes the arrow keys
  setMouseTracking(true);
}

TMyHandle::~TMyHandle() { ClearOutline(); }

void TMyHandle::SetColor(TColor C) {
  Color = C;
  update();
}

void TMyHandle::SetSecondaryColor(TColor C) {
  SecondaryColor = C;
  update();
}

void TMyHandle::Attach(QWidget* Control) {
  if (Control && Control->isWindow()) throw EBadChild("Handles can not be attached to a Form!");
  if (!Control || attached_.contains(Control)) return;
  if (!attached_.isEmpty() && Control->parentWidget() != parentWidget()) Detach();
  if (attached_.isEmpty()) {
    setParent(Control->parentWidget());
    ClearOutline();
    setEnabled(true);
    show();
    setGeometry(HandleBoundsOver({Control->geometry()}, BoxWidth));
  } else {
    QList<QRect> all;
    for (const QPointer<QWidget>& c : attached_)
      if (c) all.append(c->geometry());
    all.append(Control->geometry());
    setGeometry(HandleBoundsOver(all, BoxWidth));
  }
  attached_.append(Control);
  box_ = 0;
  raise();
  update();
}

void TMyHandle::Detach() {
  attached_.clear();
  Locked = false;
  dragging_ = false;
  ClearOutline();
  resize(24, 24);
  setEnabled(false);
  hide();
  setParent(nullptr);
}

QWidget* TMyHandle::GetAttached(int Index) const {
  if (Index < 0 || Index >= attached_.size()) return nullptr;
  return attached_[Index].data();
}

QRect TMyHandle::GetDragBounds() const { return ControlBoundsIn(outline_, BoxWidth); }

void TMyHandle::SetBounds(const QRect& Bounds) {
  if (Locked) return;
  const QRect old = geometry();
  const int dl = Bounds.x() - old.x(), dt = Bounds.y() - old.y();
  const int dw = Bounds.width() - old.width(), dh = Bounds.height() - old.height();
  for (const QPointer<QWidget>& c : attached_)
    if (c) {
      const QRect g = c->geometry();
      c->setGeometry(g.x() + dl, g.y() + dt, g.width() + dw, g.height() + dh);
    }
  setGeometry(Bounds);
}

void TMyHandle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const QColor main = ToQColor(ColorToRGB(Color));
  p.setPen(Qt::NoPen);
  p.setBrush(attached_.size() == 1 ? main : ToQColor(ColorToRGB(SecondaryColor)));
  const int half = Half();
  if (attached_.size() == 1 && attached_[0]) {
    const QRect r = attached_[0]->geometry().translated(-pos());
    const int midX = r.x() + r.width() / 2 - half, midY = r.y() + r.height() / 2 - half;
    const int right = r.x() + r.width() - half, bottom = r.y() + r.height() - half;
    const int left = r.x() - half, top = r.y() - half;
    for (const QPoint& at : {QPoint(left, top), QPoint(right, top), QPoint(left, bottom), QPoint(right, bottom),
                             QPoint(midX, top), QPoint(midX, bottom), QPoint(left, midY), QPoint(right, midY)})
      p.drawRect(QRect(at, QSize(BoxWidth, BoxWidth)));
  }
  p.setPen(QPen(main, 2));
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(half, half), QPoint(width() - half, height() - half)));
}

bool TMyHandle::IsOverAttached(const QPoint& InParent) const {
  for (const QPointer<QWidget>& c : attached_)
    if (c && c->geometry().adjusted(-2, -2, 2, 2).contains(InParent)) return true;
  return false;
}

QPoint TMyHandle::ClampToParent(const QPoint& P) const {
  const QWidget* parent = parentWidget();
  if (!parent) return P;
  return QPoint(std::clamp(P.x(), -x(), parent->width() - x()), std::clamp(P.y(), -y(), parent->height() - y()));
}

HandleDrag TMyHandle::DragTo(const QPoint& At) const {
  HandleDrag d;
  d.Old = geometry();
  d.Down = down_;
  d.At = At;
  d.Box = box_;
  d.GridX = GridX;
  d.GridY = GridY;
  d.KeepAspect = KeepAspect;
  d.Aspect = aspect;
  d.CenteredResize = CenteredResize;
  d.BoxWidth = BoxWidth;
  return d;
}

void TMyHandle::ClearOutline() {
  if (!shownRects_.isEmpty()) ScreenRectsOverlay::Instance().Toggle(shownRects_, Color);
  shownRects_.clear();
  outline_ = QRect();
}

void TMyHandle::DrawDragOutline(const QPoint& At, bool Show) {
  ClearOutline();
  if (!Show || !parentWidget()) {
    update();
    return;
  }
  outline_ = ComputeHandleDragBounds(DragTo(At));
  const QRect onScreen(parentWidget()->mapToGlobal(outline_.topLeft()), outline_.size());
  const QScreen* screen = QGuiApplication::screenAt(onScreen.center());
  if (!screen) screen = QGuiApplication::primaryScreen();
  shownRects_ = DragOutlineRects(onScreen, BoxWidth, screen ? screen->geometry() : QRect(0, 0, 1, 1));
  ScreenRectsOverlay::Instance().Toggle(shownRects_, Color);
}

void TMyHandle::UpdateCursor() {
  static const Qt::CursorShape shapes[] = {Qt::PointingHandCursor, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor,
                                           Qt::SizeBDiagCursor,    Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                           Qt::SizeHorCursor,      Qt::SizeVerCursor,   Qt::SizeHorCursor};
  setCursor(Locked ? Qt::ForbiddenCursor : shapes[std::clamp(box_, 0, 8)]);
}

void TMyHandle::mousePressEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (!IsOverAttached(mapToParent(at))) return;  // between selected controls: nothing starts
  if (e->button() == Qt::LeftButton && !Locked) {
    down_ = at;
    dragging_ = true;
  }
  if (OnMouseDown) OnMouseDown(e);
}

void TMyHandle::mouseMoveEvent(QMouseEvent* e) {
  const QPoint at = e->position().toPoint();
  if (dragging_) {
    DrawDragOutline(ClampToParent(at), true);
  } else {
    box_ = attached_.size() == 1 ? HandleBoxAt(at, size(), BoxWidth) : 0;
    UpdateCursor();
  }
  if (OnMouseMove) OnMouseMove(e);
}

void TMyHandle::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !dragging_) return;
  const QPoint at = ClampToParent(e->position().toPoint());
  if (at != down_) SetBounds(ComputeHandleDragBounds(DragTo(at)));
  DrawDragOutline(at, false);
  dragging_ = false;
  UpdateCursor();
  if (OnMouseUp) OnMouseUp(e);
}

void TMyHandle::keyPressEvent(QKeyEvent* e) {
  if (OnKeyDown) OnKeyDown(e);
}

void TMyHandle::keyReleaseEvent(QKeyEvent* e) {
  if (OnKeyUp) OnKeyUp(e);
}

void TMyHandle::focusOutEvent(QFocusEvent* e) {
  QWidget::focusOutEvent(e);
  if (OnExit) OnExit();
}

}  // namespace velmora
