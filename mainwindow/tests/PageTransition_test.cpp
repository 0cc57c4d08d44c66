// The transition a page change plays, the picture of the page area it starts from and
// ends at, and the overlay that shows the animation.
#include "mainwindow/PageTransition.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <vector>

#include "testsupport/FakeClock.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::ManualClock;
using velmora::test::ScriptedRng;

namespace {

TTransitionSet Kinds(std::initializer_list<TTransitions> kinds) {
  TTransitionSet s;
  for (TTransitions k : kinds) s.Include(k);
  return s;
}

TEST(ChoosePageTransition, Cases) {
  struct Case {
    const char* name;
    PageTransitionInput in;
    std::vector<int> script;  // the integers the random source answers
    TTransitions kind;
    int time;                 // of the set the kind came from
    std::vector<int> draws;   // the ranges asked for, one per draw
  };
  const TTransitionSet fadeAndSpot = Kinds({trFade, trSpotFade});
  auto in = [](bool shown, bool playing, bool rehearsing, TTransitionSet album, int albumTime, TTransitionSet page,
               int pageTime) {
    PageTransitionInput i;
    i.TransitionsShown = shown;
    i.ShowPlaying = playing;
    i.Rehearsing = rehearsing;
    i.AlbumTransitions = album;
    i.AlbumTransitTime = albumTime;
    i.PageTransitions = page;
    i.PageTransitTime = pageTime;
    return i;
  };
  const Case cases[] = {
      {"transitions not shown draw nothing", in(false, false, false, fadeAndSpot, 1800, {}, 0), {}, trNone, 1800, {}},
      {"the album's set outside a show", in(true, false, false, fadeAndSpot, 1800, Kinds({trRectIn}), 500), {1},
       trSpotFade, 1800, {2}},
      {"an empty set draws nothing", in(true, false, false, {}, 1800, fadeAndSpot, 500), {}, trNone, 1800, {}},
      {"a time of 0 draws nothing", in(true, false, false, fadeAndSpot, 0, fadeAndSpot, 500), {}, trNone, 0, {}},
      {"a negative time draws nothing", in(true, false, false, fadeAndSpot, -5, fadeAndSpot, 500), {}, trNone, -5, {}},
      {"a set of none only changes the page without animation",
       in(true, false, false, Kinds({trNone}), 1800, {}, 0), {0}, trNone, 1800, {1}},
      {"none drawn from a larger set is no animation", in(true, false, false, Kinds({trNone, trFade}), 1800, {}, 0),
       {0}, trNone, 1800, {2}},
      {"bits beyond the thirteen kinds are never drawn",
       in(true, false, false, TTransitionSet::FromMask(0xFFFF0000u | (1u << trZoomFade)), 1800, {}, 0), {0},
       trZoomFade, 1800, {1}},
      {"a playing show takes the page's set and time", in(true, true, false, fadeAndSpot, 1800, Kinds({trRectIn}), 500),
       {0}, trRectIn, 500, {1}},
      {"a rehearsal takes the page's set and time", in(true, false, true, fadeAndSpot, 1800, Kinds({trPaintDrop}), 700),
       {0}, trPaintDrop, 700, {1}},
      {"a page time of 0 in a show draws nothing", in(true, true, false, fadeAndSpot, 1800, fadeAndSpot, 0), {},
       trNone, 0, {}},
      {"rehearsing a playing show wipes left to right with the page's time",
       in(true, true, true, fadeAndSpot, 1800, Kinds({trFade}), 900), {0}, trLeftRight, 900, {1}},
  };
  for (const Case& c : cases) {
    ScriptedRng rng;
    rng.Integers.assign(c.script.begin(), c.script.end());
    EXPECT_EQ(ChoosePageTransition(c.in, rng), c.kind) << c.name;
    EXPECT_EQ(rng.Draws, c.draws) << c.name;
    EXPECT_EQ(PageTransitionFor(c.in).Time, c.time) << c.name;
  }
}

TEST(ChoosePageTransition, EveryKindOfTheSetCanBeDrawn) {
  const TTransitionSet set = Kinds({trTopBottom, trFade, trRandomBlocks, trZoomFade});
  PageTransitionInput in;
  in.TransitionsShown = true;
  in.AlbumTransitions = set;
  in.AlbumTransitTime = 1000;
  TTransitionSet seen;
  for (int i = 0; i < 4; ++i) {
    ScriptedRng rng;
    rng.Integers = {i};
    seen.Include(ChoosePageTransition(in, rng));
  }
  EXPECT_EQ(seen, set);
}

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
  TransitionServices services{&clock, &clock, nullptr, 0};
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
