#include "foundations/MyHandles.h"

#include "foundations/ScreenRectsOverlay.h"

#include <QApplication>
#include <QLabel>
#include <QMargins>
#include <QMouseEvent>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// A 105 x 85 handle at (48, 38) over a 100 x 80 control at (50, 40).
HandleDrag Drag(int box, QPoint moved) {
  HandleDrag d;
  d.Old = QRect(48, 38, 105, 85);
  d.Down = QPoint(50, 40);
  d.At = d.Down + moved;
  d.Box = box;
  return d;
}

TEST(HandleArithmetic, DragBounds) {
  struct Case {
    const char* name;
    HandleDrag drag;
    QRect expected;
  } cases[] = {
      // The control moves by what the mouse moved: the handle half a box outside it with it.
      {"move", Drag(0, {11, -5}), {59, 33, 105, 85}},
      // The control's own corner lands on the grid; a side the mouse did not move stays.
      {"move snapped to 8", [] { auto d = Drag(0, {13, 0}); d.GridX = d.GridY = 8; return d; }(), {54, 38, 105, 85}},
      {"bottom-right grows", Drag(4, {20, 10}), {48, 38, 125, 95}},
      // The control, not the handle around it, keeps the aspect: 120 x 180.
      {"bottom-right with aspect 2/3",
       [] { auto d = Drag(4, {20, 10}); d.KeepAspect = true; return d; }(), {48, 38, 125, 185}},
      {"aspect 0 is not kept", [] { auto d = Drag(4, {20, 10}); d.KeepAspect = true; d.Aspect = 0; return d; }(),
       {48, 38, 125, 95}},
      {"negative aspect is not kept",
       [] { auto d = Drag(4, {20, 10}); d.KeepAspect = true; d.Aspect = -1.5; return d; }(), {48, 38, 125, 95}},
      {"top-left shrinks", Drag(1, {10, 6}), {58, 44, 95, 79}},
      {"top-left with aspect 1", [] { auto d = Drag(1, {10, 6}); d.KeepAspect = true; d.Aspect = 1; return d; }(),
       {58, 28, 95, 95}},
      {"right side about the centre",
       [] { auto d = Drag(8, {10, 0}); d.CenteredResize = true; return d; }(), {48 - 10, 38, 125, 85}},
      {"bottom side about the centre with aspect 1",
       [] { auto d = Drag(7, {0, 5}); d.CenteredResize = true; d.KeepAspect = true; d.Aspect = 1; return d; }(),
       {53, 33, 95, 95}},
      {"top side, width kept", Drag(5, {0, 10}), {48, 48, 105, 75}},
      {"left side about the centre", [] { auto d = Drag(6, {10, 0}); d.CenteredResize = true; return d; }(),
       {58, 38, 85, 85}},
      {"width snapped to 8", [] { auto d = Drag(8, {13, 0}); d.GridX = d.GridY = 8; return d; }(), {48, 38, 117, 85}},
      // The control keeps at least 5 pixels a side; the handle is a box larger.
      {"never below 5", Drag(4, {-200, -200}), {48, 38, 10, 10}},
      {"box 8 wide: half box 4", [] { auto d = Drag(8, {10, 0}); d.BoxWidth = 8; return d; }(), {48, 38, 115, 85}},
  };
  for (const Case& c : cases) EXPECT_EQ(ComputeHandleDragBounds(c.drag), c.expected) << c.name;
}

// Without a grid, a control goes exactly where the mouse took its edge: a move by (mx, my)
// moves it by (mx, my), and a box moves the sides it holds by the same amounts, whatever
// the size of the grab boxes.
TEST(HandleArithmetic, TheControlFollowsTheMouseExactly) {
  const int mx = 13, my = -7;
  struct Case {
    const char* name;
    int box;
    QMargins sidesMoved;  // left, top, right, bottom of the control, each by the drag or not
  } cases[] = {
      {"move", 0, {mx, my, mx, my}},      {"top-left", 1, {mx, my, 0, 0}},   {"top-right", 2, {0, my, mx, 0}},
      {"bottom-left", 3, {mx, 0, 0, my}}, {"bottom-right", 4, {0, 0, mx, my}}, {"top", 5, {0, my, 0, 0}},
      {"left", 6, {mx, 0, 0, 0}},         {"bottom", 7, {0, 0, 0, my}},      {"right", 8, {0, 0, mx, 0}},
  };
  for (const int boxWidth : {5, 8})
    for (const Case& c : cases) {
      const QRect control(50, 40, 100, 80);
      HandleDrag d;
      d.BoxWidth = boxWidth;
      d.Old = HandleBoundsOver({control}, boxWidth);
      d.Down = QPoint(30, 30);
      d.At = d.Down + QPoint(mx, my);
      d.Box = c.box;
      const QRect got = ControlBoundsIn(ComputeHandleDragBounds(d), boxWidth);
      const QRect want(QPoint(control.left() + c.sidesMoved.left(), control.top() + c.sidesMoved.top()),
                       QPoint(control.right() + c.sidesMoved.right(), control.bottom() + c.sidesMoved.bottom()));
      EXPECT_EQ(got, want) << c.name << ", box width " << boxWidth;
    }
}

TEST(HandleArithmetic, SnapHitTestAndBounds) {
  EXPECT_EQ(SnapToGrid(61, 8), 56);
  EXPECT_EQ(SnapToGrid(-9, 8), -8);
  EXPECT_EQ(SnapToGrid(61, 1), 61);
  struct Hit {
    const char* name;
    QPoint at;
    int box;
  } hits[] = {{"top-left", {1, 1}, 1},  {"bottom-right", {103, 83}, 4}, {"top-right", {101, 0}, 2},
              {"bottom-left", {0, 84}, 3}, {"top middle", {52, 2}, 5},   {"bottom middle", {50, 82}, 7},
              {"left middle", {2, 42}, 6}, {"right middle", {104, 40}, 8}, {"inside", {50, 40}, 0}};
  for (const Hit& h : hits) EXPECT_EQ(HandleBoxAt(h.at, QSize(105, 85), 5), h.box) << h.name;

  EXPECT_EQ(HandleBoundsOver({QRect(50, 40, 100, 80)}, 5), QRect(48, 38, 105, 85));
  EXPECT_EQ(HandleBoundsOver({QRect(50, 40, 100, 80), QRect(200, 10, 20, 20)}, 5), QRect(48, 8, 175, 115));
  EXPECT_EQ(ControlBoundsIn(QRect(48, 38, 105, 85), 5), QRect(50, 40, 100, 80)) << "the inverse of the above";
  EXPECT_EQ(ControlBoundsIn(QRect(46, 36, 108, 88), 8), QRect(50, 40, 100, 80));

  const QList<QRect> rects = DragOutlineRects(QRect(48, 38, 105, 85), 5, QRect(0, 0, 800, 600));
  ASSERT_EQ(rects.size(), 5);
  EXPECT_EQ(rects[0], QRect(50, 40, 100, 80)) << "the control's own outline";
  EXPECT_EQ(rects[1], QRect(0, 0, 50, 40)) << "to the screen's top-left";
  EXPECT_EQ(rects[4], QRect(150, 120, 650, 480)) << "to the screen's bottom-right";
}

struct Page {
  QWidget page;
  QLabel* picture = new QLabel(&page);
  TMyHandle handle;
  Page() {
    page.resize(640, 480);
    picture->setGeometry(50, 40, 100, 80);
    page.show();
  }
  void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), handle.mapToGlobal(QPointF(at)), type == QEvent::MouseMove ? Qt::NoButton : button,
                  held, Qt::NoModifier);
    QApplication::sendEvent(&handle, &e);
  }
};

TEST(MyHandle, AttachGivesHandleBoundsAndRefusesWindows) {
  Page p;
  p.handle.Attach(p.picture);
  EXPECT_EQ(p.handle.geometry(), QRect(48, 38, 105, 85));
  EXPECT_EQ(p.handle.parentWidget(), &p.page);
  EXPECT_TRUE(p.handle.isVisible());
  EXPECT_TRUE(p.handle.isEnabled());
  QWidget form;
  EXPECT_THROW(p.handle.Attach(&form), EBadChild);
  EXPECT_EQ(p.handle.GetAttachedCount(), 1);

  QWidget other;
  QLabel elsewhere(&other);
  p.handle.Attach(&elsewhere);
  EXPECT_EQ(p.handle.GetAttachedCount(), 1) << "a control of another parent detaches the first";
  EXPECT_EQ(p.handle.GetAttached(0), &elsewhere);
  p.handle.Detach();
  EXPECT_FALSE(p.handle.HasAttached());
  EXPECT_EQ(p.handle.GetAttached(0), nullptr);
  EXPECT_EQ(p.handle.size(), QSize(24, 24));
}

TEST(MyHandle, DragResizesThroughTheOverlayOutline) {
  Page p;
  p.handle.Attach(p.picture);
  const QPoint corner(102, 82);
  p.Mouse(QEvent::MouseMove, corner, Qt::NoButton);
  EXPECT_EQ(p.handle.GrabbedBox(), 4);
  p.Mouse(QEvent::MouseButtonPress, corner);
  EXPECT_TRUE(p.handle.Dragging());
  p.Mouse(QEvent::MouseMove, corner + QPoint(20, 10));
  ScreenRectsOverlay& overlay = ScreenRectsOverlay::Instance();
  EXPECT_EQ(overlay.Outlines().size(), 5) << "outline and four guide lines";
  // Only the lines belong to the overlay window: the page under them stays visible even
  // where no compositor draws the window translucent.
  const QRect outline = overlay.Outlines()[0].Rect.translated(-overlay.geometry().topLeft());
  EXPECT_TRUE(overlay.mask().contains(outline.topLeft()));
  EXPECT_FALSE(overlay.mask().contains(outline.center()));
  // Box 4 by (+20, +10): the drag bounds are what the control will take.
  EXPECT_EQ(p.handle.GetDragBounds(), QRect(50, 40, 120, 90));
  p.Mouse(QEvent::MouseButtonRelease, corner + QPoint(20, 10));
  EXPECT_FALSE(p.handle.Dragging());
  EXPECT_TRUE(ScreenRectsOverlay::Instance().Outlines().isEmpty()) << "nothing left on the screen";
  EXPECT_EQ(p.handle.geometry(), QRect(48, 38, 125, 95));
  EXPECT_EQ(p.picture->geometry(), QRect(50, 40, 120, 90)) << "grown by exactly the drag";
}

TEST(MyHandle, LockedOrOutsideNothingMoves) {
  Page p;
  QLabel* second = new QLabel(&p.page);
  second->setGeometry(300, 40, 50, 50);
  p.handle.Attach(p.picture);
  p.handle.Attach(second);
  int downs = 0;
  p.handle.OnMouseDown = [&](QMouseEvent*) { ++downs; };
  p.Mouse(QEvent::MouseButtonPress, QPoint(200, 40));  // between the two controls
  EXPECT_EQ(downs, 0);
  EXPECT_FALSE(p.handle.Dragging());

  p.handle.Locked = true;
  p.Mouse(QEvent::MouseButtonPress, QPoint(20, 20));
  EXPECT_EQ(downs, 1);
  EXPECT_FALSE(p.handle.Dragging());
  p.Mouse(QEvent::MouseMove, QPoint(60, 60));
  p.Mouse(QEvent::MouseButtonRelease, QPoint(60, 60));
  EXPECT_EQ(p.picture->geometry(), QRect(50, 40, 100, 80));
  EXPECT_EQ(p.handle.cursor().shape(), Qt::ForbiddenCursor);
  p.handle.SetBounds(QRect(0, 0, 50, 50));
  EXPECT_EQ(p.picture->geometry(), QRect(50, 40, 100, 80));
}

}  // namespace
