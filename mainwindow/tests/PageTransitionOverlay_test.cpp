// The picture of the page area a page change starts from and ends at, and the overlay
// that shows the animation.
#include "mainwindow/PageTransitionOverlay.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <vector>

#include "testsupport/FakeClock.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::ManualClock;

namespace {

// A shown window in a plain colour holding one child in another colour at (30, 20).
struct Window {
  QWidget parent;
  QWidget* child;
  QWidget* hidden;
  static void Paint(QWidget* w, QRgb colour) {
    QPalette p = w->palette();
    p.setColor(w->backgroundRole(), QColor(colour));
    w->setPalette(p);
    w->setAutoFillBackground(true);
  }
  Window() {
    Paint(&parent, qRgb(0, 0, 200));
    parent.resize(200, 150);
    child = new QWidget(&parent);
    Paint(child, qRgb(200, 0, 0));
    child->setGeometry(30, 20, 40, 30);
    hidden = new QWidget(&parent);
    Paint(hidden, qRgb(0, 200, 0));
    hidden->setGeometry(0, 0, 200, 150);
    hidden->hide();
    parent.show();
    QApplication::processEvents();
  }
};

TEST(GrabPageArea, TakesTheAreaFromItsOwnCorner) {
  Window w;
  QImage page;
  GrabPageArea(&w.parent, QRect(20, 10, 100, 80), page);
  ASSERT_EQ(page.size(), QSize(100, 80));
  struct Probe {
    const char* name;
    QPoint at;  // in the grabbed picture
    QRgb colour;
  } probes[] = {
      {"the background at the area's corner", {0, 0}, qRgb(0, 0, 200)},
      {"the child's corner, moved by the area's corner", {10, 10}, qRgb(200, 0, 0)},
      {"just left of the child", {9, 10}, qRgb(0, 0, 200)},
      {"the child's last pixel", {49, 39}, qRgb(200, 0, 0)},
      {"below the child: the hidden child is left out", {10, 40}, qRgb(0, 0, 200)},
  };
  for (const Probe& p : probes) EXPECT_EQ(page.pixel(p.at), p.colour) << p.name;
}

struct Overlaid {
  QWidget parent;
  QWidget* below;
  QPointer<PageTransitionOverlay> overlay;
  ManualClock clock;
  TransitionServices services{&clock, &clock, nullptr, 0, nullptr};
  Overlaid() {
    parent.resize(200, 150);
    below = new QWidget(&parent);
    below->setGeometry(0, 0, 200, 150);
    overlay = new PageTransitionOverlay(&parent);
    parent.show();
    QApplication::processEvents();
  }
  QRgb ShownAt(QPoint p) { return parent.grab().toImage().pixel(p) | 0xFF000000u; }
};

QImage Plain(QRgb colour, QSize size = QSize(100, 80)) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(colour);
  return image;
}

class HookScope {
 public:
  explicit HookScope(TTransitionStepEvent hook) { TransitionStepHook = std::move(hook); }
  ~HookScope() { TransitionStepHook = nullptr; }
};

TEST(PageTransitionOverlay, CoversTheAreaAboveItsSiblingsAndEndsOnTheNewPicture) {
  Overlaid o;
  const QRect area(40, 30, 100, 80);
  o.overlay->Cover(area, Plain(qRgb(255, 0, 0)));
  EXPECT_TRUE(o.overlay->isVisible());
  EXPECT_EQ(o.overlay->geometry(), area);
  EXPECT_EQ(o.ShownAt({50, 40}), qRgb(255, 0, 0)) << "the old page while the controls change below";
  int steps = 0;
  bool coveredDuringSteps = true;
  HookScope hook([&](QObject*, bool&) {
    ++steps;
    coveredDuringSteps = coveredDuringSteps && o.overlay->isVisible();
  });
  const bool aborted = o.overlay->Play(TBitmap(Plain(qRgb(255, 0, 0))), TBitmap(Plain(qRgb(0, 0, 255))), trFade, 200,
                                       o.services);
  EXPECT_FALSE(aborted);
  EXPECT_GT(steps, 1);
  EXPECT_TRUE(coveredDuringSteps);
  EXPECT_EQ(o.ShownAt({50, 40}), qRgb(0, 0, 255)) << "the last frame stays until the overlay goes";
  o.overlay->Uncover();
  EXPECT_FALSE(o.overlay->isVisible());
}

TEST(PageTransitionOverlay, EndsEarlyWhenStopped) {
  struct Case {
    const char* name;
    std::function<void(Overlaid&, bool& abort)> atFirstStep;
    bool overlayLives;
  };
  const Case cases[] = {
      {"the step hook aborts", [](Overlaid&, bool& abort) { abort = true; }, true},
      {"a newer page change stops it", [](Overlaid& o, bool&) { o.overlay->StopRunning(); }, true},
      {"the window goes during the step", [](Overlaid& o, bool&) { delete o.overlay.data(); }, false},
  };
  for (const Case& c : cases) {
    Overlaid o;
    o.overlay->Cover(QRect(0, 0, 100, 80), Plain(qRgb(255, 0, 0)));
    int steps = 0;
    HookScope hook([&](QObject*, bool& abort) {
      if (++steps == 1) c.atFirstStep(o, abort);
    });
    const bool aborted = o.overlay->Play(TBitmap(Plain(qRgb(255, 0, 0))), TBitmap(Plain(qRgb(0, 0, 255))), trFade,
                                         2000, o.services);
    EXPECT_TRUE(aborted) << c.name;
    EXPECT_EQ(steps, 1) << c.name;
    EXPECT_EQ(!o.overlay.isNull(), c.overlayLives) << c.name;
    if (o.overlay) {
      EXPECT_FALSE(o.overlay->Running()) << c.name;
    }
  }
}

}  // namespace
