#pragma once
// TMyHandle: the overlay with which the user moves and resizes controls on a page. It lies
// over the attached controls as a transparent child of their parent, with a frame and, for a
// single control, eight grab boxes. While the mouse drags, an outline with guide lines
// across the screen follows it in the screen overlay window; on release the controls take
// their new bounds.
//
// The arithmetic (attaching, hit testing, snapping, locked aspect, resizing about the
// centre, the outline) is in free functions, so that it can be checked without widgets.
#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

#include "platform/Colors.h"
#include "platform/Exception.h"

namespace velmora {

class EBadChild : public Exception {
 public:
  using Exception::Exception;
};

// Grab boxes: 0 moves; 1 top-left, 2 top-right, 3 bottom-left, 4 bottom-right, 5 top middle,
// 6 left middle, 7 bottom middle, 8 right middle.
struct HandleDrag {
  QRect Old;         // the handle's bounds in its parent when the drag started
  QPoint Down;       // the press, in handle coordinates
  QPoint At;         // the mouse now, in handle coordinates
  int Box = 0;
  int GridX = 1, GridY = 1;
  bool KeepAspect = false;
  double Aspect = 2.0 / 3;  // width / height; not positive: not kept
  bool CenteredResize = false;
  int BoxWidth = 5;
};

// v snapped down (toward zero) to a multiple of Grid.
int SnapToGrid(int v, int Grid);
// The handle's new bounds in its parent for a drag. The control under it moves and resizes by
// exactly the mouse's travel (then snapped to the grid), keeping at least 5 pixels a side.
QRect ComputeHandleDragBounds(const HandleDrag& Drag);
// The grab box under Point in a handle of Size, 0 when none; a later box wins over an
// earlier one where they overlap.
int HandleBoxAt(const QPoint& Point, const QSize& Size, int BoxWidth);
// The handle's bounds over Controls (bounds in their parent), grown by half a box around them.
QRect HandleBoundsOver(const QList<QRect>& Controls, int BoxWidth);
// The bounds a single control takes from handle bounds (the inverse of HandleBoundsOver).
QRect ControlBoundsIn(const QRect& HandleBounds, int BoxWidth);
// The outline of a control at handle bounds (given in screen coordinates) and the four guide
// rectangles joining its corners to the screen's corners.
QList<QRect> DragOutlineRects(const QRect& HandleOnScreen, int BoxWidth, const QRect& Screen);

class TMyHandle : public QWidget {
  Q_OBJECT

 public:
  explicit TMyHandle(QWidget* Owner = nullptr);
  ~TMyHandle() override;

  TColor Color = clBlack;
  TColor SecondaryColor = clGray;
  bool Locked = false;
  int GridX = 1, GridY = 1;  // 1 to 32
  double aspect = 2.0 / 3;
  bool KeepAspect = false;
  bool CenteredResize = false;
  int BoxWidth = 5;

  bool SnapToGrid() const { return GridX > 1 || GridY > 1; }
  void SetSnapToGrid(bool Snap) { GridX = GridY = Snap ? 8 : 1; }
  void SetColor(TColor C);
  void SetSecondaryColor(TColor C);

  // Raises EBadChild for a window; nothing for nil or an attached control. A control of
  // another parent detaches the others first.
  void Attach(QWidget* Control);
  void Detach();
  int GetAttachedCount() const { return int(attached_.size()); }
  QWidget* GetAttached(int Index) const;
  bool HasAttached() const { return !attached_.isEmpty(); }
  // The bounds the single control would take from the outline shown last (in the parent).
  QRect GetDragBounds() const;
  bool Dragging() const { return dragging_; }
  int GrabbedBox() const { return box_; }

  // Moves and resizes every attached control by the same deltas as the handle; nothing
  // when Locked.
  void SetBounds(const QRect& Bounds);

  // The page's hooks; mouse points are in handle coordinates.
  std::function<void(QMouseEvent*)> OnMouseDown, OnMouseMove, OnMouseUp;
  std::function<void(QKeyEvent*)> OnKeyDown, OnKeyUp;
  std::function<void()> OnExit;

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void keyReleaseEvent(QKeyEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  int Half() const { return BoxWidth / 2; }
  bool IsOverAttached(const QPoint& InParent) const;
  QPoint ClampToParent(const QPoint& P) const;
  HandleDrag DragTo(const QPoint& At) const;
  void DrawDragOutline(const QPoint& At, bool Show);
  void ClearOutline();
  void UpdateCursor();

  QList<QPointer<QWidget>> attached_;
  bool dragging_ = false;
  QPoint down_;
  int box_ = 0;
  QRect outline_;             // handle bounds in the parent of the outline shown; empty: none
  QList<QRect> shownRects_;   // what the overlay shows for it, in screen coordinates
};

}  // namespace velmora
