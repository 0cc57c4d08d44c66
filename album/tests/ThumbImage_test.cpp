#include "album/ThumbImage.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "album/Picturelist.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/ScrollBox.h"
#include "foundations/ThumbFile.h"
#include "testsupport/ImageCompare.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::RgbAt;
using velmora::test::RgbOf;

namespace {

TBitmap Filled(int width, int height, TColor colour) {
  TBitmap bitmap(width, height, pf24bit);
  bitmap.Fill(colour);
  return bitmap;
}

// A thumb control on a shown view, for one ThumbState.
struct Shown {
  ScrollBox view;
  TThumbImage* thumb;
  explicit Shown(ThumbState& state, QSize size) {
    view.resize(300, 200);
    view.SetColor(clWhite);
    thumb = new TThumbImage(&state, view.Client());
    thumb->SetView(&view);
    thumb->setGeometry(QRect(QPoint(10, 10), size));
    view.show();
    QApplication::processEvents();
  }
  QImage Image() { return thumb->grab().toImage(); }
};

// A strip whose rows 100 .. 179 are green, above them red.
std::shared_ptr<TBitmap> GreenBelowRed() {
  auto strip = std::make_shared<TBitmap>(Filled(150, 180, clRed));
  for (int y = 100; y < 180; ++y)
    for (int x = 0; x < 150; ++x) {
      uchar* p = strip->ScanLine(y) + 3 * x;
      p[0] = 0, p[1] = 200, p[2] = 0;
    }
  return strip;
}

}  // namespace

TEST(ThumbImage, ChoosesHowToDraw) {
  TThumbFile* anyStore = reinterpret_cast<TThumbFile*>(0x1);
  struct Case {
    bool stored, strip, pretty;
    int w, h;
    ThumbDrawing expected;
  } cases[] = {
      {true, false, false, 133, 100, ThumbDrawing::StoreStretched},
      {true, false, true, 133, 100, ThumbDrawing::StoreStretched},
      {true, false, false, 100, 75, ThumbDrawing::StoreStretched},
      {true, false, true, 100, 75, ThumbDrawing::StoreResampled},
      {false, true, false, 100, 75, ThumbDrawing::StripStretched},
      {false, true, true, 100, 75, ThumbDrawing::StripResampled},
      {false, true, true, 133, 100, ThumbDrawing::StripStretched},
      {false, false, false, 133, 100, ThumbDrawing::Nothing},
      {true, true, false, 0, 100, ThumbDrawing::Nothing},
  };
  for (const Case& c : cases) {
    ThumbState s;
    s.ImageWidth = 133;
    s.ImageHeight = 100;
    s.Pretty = c.pretty;
    if (c.stored) s.ThumbFile = anyStore, s.RecordIndex = 0;
    if (c.strip) s.Strip = std::make_shared<TBitmap>();
    EXPECT_EQ(ChooseThumbDrawing(s, c.w, c.h), c.expected) << c.stored << c.strip << c.pretty << c.w;
  }
  // Its store closed for a while, a stored thumbnail keeps its record and draws nothing
  // rather than the strip rows of another picture.
  ThumbState closed;
  closed.ImageWidth = 133;
  closed.ImageHeight = 100;
  closed.RecordIndex = 0;
  closed.Strip = std::make_shared<TBitmap>();
  EXPECT_EQ(ChooseThumbDrawing(closed, 133, 100), ThumbDrawing::Nothing);
}

TEST(ThumbImage, FramesFromTheOutsideIn) {
  ThumbState s;
  s.SetHighlightColor(DarkerColor(clLime));
  const TColor d = s.HighlightDarker, l = s.HighlightLighter;
  EXPECT_TRUE(ThumbFrameRings(s).empty());
  s.Marked = true;
  EXPECT_EQ(ThumbFrameRings(s), (std::vector<TColor>{d, l, d}));
  s.Focused = true;
  EXPECT_EQ(ThumbFrameRings(s), (std::vector<TColor>{d, l, l, l, d}));
}

TEST(ThumbImage, PaintsItsStripRowsWithTheSelectionFrame) {
  ThumbState s;
  s.SetHighlightColor(DarkerColor(clLime));
  s.Strip = GreenBelowRed();
  s.StripTop = 100;
  s.ImageWidth = 50;
  s.ImageHeight = 60;
  s.Marked = true;
  Shown shown(s, QSize(50, 60));
  QImage image = shown.Image();
  const QRgb green = qRgb(0, 200, 0) & 0xFFFFFF;
  EXPECT_EQ(RgbAt(image, 0, 30), RgbOf(s.HighlightDarker));
  EXPECT_EQ(RgbAt(image, 1, 30), RgbOf(s.HighlightLighter));
  EXPECT_EQ(RgbAt(image, 2, 30), RgbOf(s.HighlightDarker));
  EXPECT_EQ(RgbAt(image, 3, 30), green);
  EXPECT_EQ(RgbAt(image, 25, 56), green);  // the last strip row shown is still green

  // Pretty: a smaller control gets the rows resampled, not the red above them.
  s.Marked = false;
  s.Pretty = true;
  shown.thumb->resize(25, 30);
  image = shown.Image();
  for (QPoint p : {QPoint(0, 0), QPoint(12, 15), QPoint(24, 29)}) EXPECT_EQ(RgbAt(image, p.x(), p.y()), green) << p.x();
}

TEST(ThumbImage, PaintsFromTheStoreAndNothingWithoutAView) {
  test::TempFolder temp;
  TThumbFile store(temp.File("Album20.tfl"), false);
  TBitmap blue = Filled(40, 30, clBlue);
  ThumbState s;
  s.ThumbFile = &store;
  s.RecordIndex = store.AddThumb(&blue);
  s.ImageWidth = 40;
  s.ImageHeight = 30;
  s.Pretty = true;
  Shown shown(s, QSize(40, 30));
  EXPECT_EQ(RgbAt(shown.Image(), 20, 15), RgbOf(clBlue));
  shown.thumb->resize(20, 15);
  EXPECT_EQ(RgbAt(shown.Image(), 10, 7), RgbOf(clBlue));

  TThumbImage loose(&s);
  loose.resize(40, 30);
  EXPECT_NE(RgbAt(loose.grab().toImage(), 20, 15), RgbOf(clBlue));
}

TEST(ThumbImage, SyncStateRepaintsOnlyChangedFrames) {
  ThumbState s;
  s.Strip = GreenBelowRed();
  s.ImageWidth = 50;
  s.ImageHeight = 60;
  Shown shown(s, QSize(50, 60));
  int paints = 0;
  struct Counter : QObject {
    int* n;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++*n;
      return false;
    }
  } counter;
  counter.n = &paints;
  shown.thumb->installEventFilter(&counter);
  shown.thumb->SyncState();
  QApplication::processEvents();
  EXPECT_EQ(paints, 0);
  s.Focused = true;
  shown.thumb->SyncState();
  QApplication::processEvents();
  EXPECT_EQ(paints, 1);
}
