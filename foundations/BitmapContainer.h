#pragma once
// TBitmapContainer: a light control that owns one bitmap and shows it unscaled at an offset
// (for panning), fills the rest with its parent's colour, and can play a picture transition
// when its bitmap is replaced. Callers either assign a finished bitmap, or draw straight
// into Bitmap() between BeginUpdate and EndUpdate for a single repaint.
//
// While a transition plays, the control shows a framebuffer that the transition draws into
// and repaints each changed area at once. GUI thread only.
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <cstdint>
#include <functional>

#include "foundations/TransitionTypes.h"
#include "foundations/Transitions.h"
#include "platform/Bitmap.h"

class QMouseEvent;

namespace velmora {

// Where the picture goes in a control: Source (bitmap coordinates) is copied to Dest
// (control coordinates) at the same size; Margin, the rest of the control, takes the
// parent's colour. Dest is empty when no part of the bitmap shows.
struct ContainerPaintPlan {
  QRect Dest;
  QRect Source;
  QRegion Margin;
};
ContainerPaintPlan PlanContainerPaint(QSize Bitmap, QSize Client, int OffsetX, int OffsetY);

class TBitmapContainer : public QWidget {
  Q_OBJECT

 public:
  explicit TBitmapContainer(QWidget* Owner = nullptr);
  ~TBitmapContainer() override;

  // The owned bitmap, for drawing into; marks the control as showing a picture.
  TBitmap* Bitmap();
  // Takes a copy of Value (nullptr: no picture), after playing Transition from the current
  // picture when there is one. A call that arrives while a transition runs (the step hook
  // may run the event loop) ends that transition and takes its picture without one.
  void SetBitmap(const TBitmap* Value);
  bool HasPicture() const { return hasPicture_; }

  // Nested; bitmap changes are not shown until the count is back at 0.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return updateCount_; }
  bool Painting() const { return painting_; }
  bool TransitionRunning() const { return running_ != nullptr; }

  TTransitions Transition = trNone;
  int TransitTime = 0;
  // The bitmap point shown at the top-left corner; negative values move the picture right
  // or down.
  int OffsetX = 0;
  int OffsetY = 0;
  // Paint even under the update lock (the main window animates a page change itself).
  bool PaintWhileLocked = false;
  // Clock, sleep and random numbers of the transitions.
  TransitionServices Services;

  std::function<void()> OnClick;
  std::function<void()> OnDblClick;
  std::function<void(QMouseEvent*)> OnMouseDown;
  std::function<void(QMouseEvent*)> OnMouseMove;
  std::function<void(QMouseEvent*)> OnMouseUp;

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void mouseDoubleClickEvent(QMouseEvent* Event) override;

 private:
  void BitmapChanged();
  QColor ParentColour() const;
  // The picture at the offsets within Area, the margin in the parent's colour.
  void PaintPicture(QPainter& Painter, const QRegion& Area);
  // Area less the later siblings that are visible and opaque (drawn above this control).
  QRegion UncoveredPart(const QRegion& Area) const;
  // False when the control was destroyed or another SetBitmap came in meanwhile.
  bool PlayTransitionTo(const TBitmap& Value, uint64_t Generation);

  TBitmap bitmap_;
  bool hasPicture_ = false;
  bool painting_ = false;
  int updateCount_ = 0;
  uint64_t generation_ = 0;
  TransitionCanvas* running_ = nullptr;
  bool pressed_ = false;
};

}  // namespace velmora
