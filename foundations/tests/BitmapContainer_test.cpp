#include "foundations/BitmapContainer.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPointer>

#include "testsupport/FakeClock.h"
#include "testsupport/PaintCounter.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::ManualClock;

namespace {

const QRgb kParent = qRgb(0, 160, 0);

// Columns numbered by their blue value, so a shown column tells its bitmap column.
TBitmap Columns(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(200, 0, x % 256));
  return TBitmap(image);
}

class HookScope {
 public:
  explicit HookScope(TTransitionStepEvent hook) { TransitionStepHook = std::move(hook); }
  ~HookScope() { TransitionStepHook = nullptr; }
};

// A shown parent in a known colour with a 500 x 300 container at its top-left corner.
struct Page {
  QWidget parent;
  TBitmapContainer* box;
  ManualClock clock;
  explicit Page(QSize size = QSize(500, 300)) {
    QPalette palette = parent.palette();
    palette.setColor(parent.backgroundRole(), QColor(kParent));
    parent.setPalette(palette);
    parent.resize(size.width() + 40, size.height() + 40);
    box = new TBitmapContainer(&parent);
    box->setGeometry(0, 0, size.width(), size.height());
    box->Services = TransitionServices();
    box->Services.Time = &clock;
    box->Services.Sleep = &clock;
    parent.show();
    QApplication::processEvents();
  }
  QImage Shown() { return box->grab().toImage().convertToFormat(QImage::Format_RGB32); }
};

TEST(PlanContainerPaint, OffsetsAndMargins) {
  struct Case {
    int ox, oy;
    QRect dest, source;
  };
  const Case cases[] = {
      {0, 0, QRect(0, 0, 400, 300), QRect(0, 0, 400, 300)},
      {-50, 0, QRect(50, 0, 400, 300), QRect(0, 0, 400, 300)},
      {50, 0, QRect(0, 0, 350, 300), QRect(50, 0, 350, 300)},
      {-20, 30, QRect(20, 0, 400, 270), QRect(0, 30, 400, 270)},
      {400, 0, QRect(), QRect()},
      {-500, 0, QRect(), QRect()},
  };
  for (const Case& c : cases) {
    const ContainerPaintPlan plan = PlanContainerPaint(QSize(400, 300), QSize(500, 300), c.ox, c.oy);
    EXPECT_EQ(plan.Dest, c.dest) << c.ox << "," << c.oy;
    EXPECT_EQ(plan.Source, c.source) << c.ox << "," << c.oy;
    EXPECT_EQ(plan.Margin, QRegion(0, 0, 500, 300) - QRegion(c.dest));
  }
  // A larger picture covers the whole control: no margin.
  EXPECT_TRUE(PlanContainerPaint(QSize(800, 600), QSize(500, 300), 10, 10).Margin.isEmpty());
}

TEST(BitmapContainer, PaintsUnscaledAtItsOffsetsWithTheParentsColourAround) {
  Page page;
  const TBitmap picture = Columns(400, 300);
  page.box->SetBitmap(&picture);
  QImage shown = page.Shown();
  EXPECT_EQ(shown.pixel(10, 10), qRgb(200, 0, 10));
  EXPECT_EQ(shown.pixel(399, 299), qRgb(200, 0, 399 % 256));
  EXPECT_EQ(shown.pixel(450, 10), kParent);

  page.box->OffsetX = -50;
  shown = page.Shown();
  EXPECT_EQ(shown.pixel(25, 10), kParent);
  EXPECT_EQ(shown.pixel(50, 10), qRgb(200, 0, 0));

  page.box->OffsetX = 50;
  shown = page.Shown();
  EXPECT_EQ(shown.pixel(0, 10), qRgb(200, 0, 50));
  EXPECT_EQ(shown.pixel(349, 10), qRgb(200, 0, 399 % 256));
  EXPECT_EQ(shown.pixel(350, 10), kParent);
}

TEST(BitmapContainer, NoTransitionFromOrToNothing) {
  Page page;
  page.box->Transition = trTopBottom;
  page.box->TransitTime = 500;
  int hooks = 0;
  HookScope hook([&](QObject*, bool&) { ++hooks; });
  const TBitmap first = test::PlainBitmap(500, 300, qRgb(250, 0, 0));
  const TBitmap second = test::PlainBitmap(500, 300, qRgb(0, 0, 250));

  page.box->SetBitmap(&first);  // nothing shown before
  EXPECT_EQ(hooks, 0);
  EXPECT_TRUE(page.box->HasPicture());
  page.box->SetBitmap(nullptr);
  EXPECT_EQ(hooks, 0);
  EXPECT_FALSE(page.box->HasPicture());
  EXPECT_TRUE(page.box->Bitmap()->Empty());
  page.box->SetBitmap(nullptr);
  page.box->SetBitmap(&second);  // HasPicture was false
  EXPECT_EQ(hooks, 0);
  EXPECT_EQ(page.Shown().pixel(100, 100), qRgb(0, 0, 250));

  page.box->SetBitmap(&first);  // picture to picture: ten 50 ms wipe steps
  EXPECT_EQ(hooks, 10);
  EXPECT_EQ(page.box->UpdateCount(), 0);
  EXPECT_FALSE(page.box->TransitionRunning());
  EXPECT_EQ(page.Shown().pixel(100, 100), qRgb(250, 0, 0));
}

TEST(BitmapContainer, TransitionFramesReachTheScreenAsTheyAreDrawn) {
  Page page(QSize(120, 80));
  page.box->Transition = trTopBottom;
  page.box->TransitTime = 200;
  const TBitmap first = test::PlainBitmap(120, 80, qRgb(250, 0, 0));
  const TBitmap second = test::PlainBitmap(120, 80, qRgb(0, 0, 250));
  page.box->SetBitmap(&first);
  std::vector<QRgb> middleRow;
  HookScope hook([&](QObject*, bool&) { middleRow.push_back(page.Shown().pixel(60, 30)); });
  page.box->SetBitmap(&second);
  // Four steps of 20 rows: row 30 turns in the second step.
  EXPECT_EQ(middleRow, (std::vector<QRgb>{qRgb(250, 0, 0), qRgb(0, 0, 250), qRgb(0, 0, 250), qRgb(0, 0, 250)}));
}

TEST(BitmapContainer, UpdateLockHoldsBackPaintsUntilTheLastEndUpdate) {
  Page page;
  page.box->SetBitmap(nullptr);
  test::PaintCounter counter;
  page.box->installEventFilter(&counter);
  QApplication::processEvents();
  counter.paints = 0;

  page.box->BeginUpdate();
  page.box->BeginUpdate();
  TBitmap* drawing = page.box->Bitmap();
  *drawing = test::PlainBitmap(500, 300, qRgb(250, 0, 0));
  drawing->Changed();
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  EXPECT_NE(page.Shown().pixel(10, 10), qRgb(250, 0, 0));  // a paint now draws nothing
  page.box->PaintWhileLocked = true;
  EXPECT_EQ(page.Shown().pixel(10, 10), qRgb(250, 0, 0));
  page.box->PaintWhileLocked = false;
  counter.paints = 0;

  page.box->EndUpdate();
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 0);
  page.box->EndUpdate();
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 1);
  page.box->EndUpdate();  // an extra one is ignored
  EXPECT_EQ(page.box->UpdateCount(), 0);

  drawing->Fill(0xFF0000);  // unlocked changes are shown
  drawing->Changed();
  QApplication::processEvents();
  EXPECT_EQ(counter.paints, 2);
  EXPECT_EQ(page.Shown().pixel(10, 10), qRgb(0, 0, 255));
}

TEST(BitmapContainer, NeverPaintsOverAnOpaqueSiblingAbove) {
  Page page;
  QWidget* handle = new QWidget(&page.parent);
  handle->setAutoFillBackground(true);
  QPalette palette = handle->palette();
  palette.setColor(handle->backgroundRole(), Qt::yellow);
  handle->setPalette(palette);
  handle->setGeometry(100, 100, 20, 20);
  handle->show();
  page.box->Transition = trFade;
  page.box->TransitTime = 100;
  const TBitmap first = test::PlainBitmap(500, 300, qRgb(250, 0, 0));
  const TBitmap second = test::PlainBitmap(500, 300, qRgb(0, 0, 250));
  page.box->SetBitmap(&first);
  page.box->SetBitmap(&second);
  page.box->repaint();
  const QImage all = page.parent.grab().toImage().convertToFormat(QImage::Format_RGB32);
  EXPECT_EQ(all.pixel(110, 110), QColor(Qt::yellow).rgb());
  EXPECT_EQ(all.pixel(90, 110), qRgb(0, 0, 250));
}

TEST(BitmapContainer, PictureArrivingDuringATransitionEndsItAndWins) {
  Page page;
  page.box->Transition = trFade;
  page.box->TransitTime = 3000;
  const TBitmap first = test::PlainBitmap(500, 300, qRgb(250, 0, 0));
  auto second = std::make_unique<TBitmap>(test::PlainBitmap(500, 300, qRgb(0, 0, 250)));
  const TBitmap third = test::PlainBitmap(500, 300, qRgb(0, 250, 0));
  page.box->SetBitmap(&first);
  int hooks = 0;
  HookScope hook([&](QObject*, bool&) {
    if (++hooks == 1) {
      page.box->SetBitmap(&third);  // as an event handled inside the hook would
      second.reset();               // and the caller's bitmap may go meanwhile
    }
  });
  TBitmap transient = *second;
  page.box->SetBitmap(&transient);
  EXPECT_EQ(hooks, 1);
  EXPECT_FALSE(page.box->TransitionRunning());
  EXPECT_EQ(page.box->UpdateCount(), 0);
  QApplication::processEvents();
  EXPECT_EQ(page.Shown().pixel(10, 10), qRgb(0, 250, 0));
  EXPECT_EQ(page.box->Bitmap()->Image().pixel(10, 10), qRgb(0, 250, 0));
}

TEST(BitmapContainer, DestroyedDuringItsTransition) {
  Page page;
  page.box->Transition = trRectOut;
  page.box->TransitTime = 1000;
  const TBitmap first = test::PlainBitmap(500, 300, qRgb(250, 0, 0));
  const TBitmap second = test::PlainBitmap(500, 300, qRgb(0, 0, 250));
  page.box->SetBitmap(&first);
  QPointer<TBitmapContainer> box = page.box;
  int hooks = 0;
  HookScope hook([&](QObject*, bool&) {
    if (++hooks == 1) delete page.box;
  });
  page.box->SetBitmap(&second);
  EXPECT_EQ(hooks, 1);
  EXPECT_TRUE(box.isNull());
}

TEST(BitmapContainer, ClickNeedsPressAndReleaseInside) {
  Page page;
  int clicks = 0;
  page.box->OnClick = [&] { ++clicks; };
  const QPointF inside(10, 10), outside(900, 10);
  QMouseEvent press(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, inside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QMouseEvent releaseOut(QEvent::MouseButtonRelease, outside, outside, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(page.box, &press);
  QApplication::sendEvent(page.box, &release);
  QApplication::sendEvent(page.box, &press);
  QApplication::sendEvent(page.box, &releaseOut);
  EXPECT_EQ(clicks, 1);
}

}  // namespace
