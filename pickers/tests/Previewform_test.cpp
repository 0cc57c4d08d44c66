#include "pickers/Previewform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "platform/ScreenInfo.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

const QSize kScreen(1024, 768);

// ------------------------------------------------------------------ the arithmetic

TEST(PreviewZoom, StepsAndMenuCaptions) {
  const int percents[] = {6, 12, 25, 33, 50, 75, 100, 150, 200, 250, 300};
  const char* captions[] = {"6 %", "12%", "25%", "33%", "50%", "75%", "100%", "150%", "200%", "250%", "300%"};
  for (int i = 1; i <= kZoomStepCount; ++i) {
    EXPECT_EQ(ZoomPercent(i), percents[i - 1]) << i;
    EXPECT_EQ(ZoomStepCaption(i), captions[i - 1]) << i;
  }
  EXPECT_EQ(ZoomPercent(0), 0);
  EXPECT_EQ(ZoomPercent(12), 0);
}

TEST(PreviewZoom, FitPicksLargestStepNotAbove100PercentThatFitsTheScreen) {
  struct Case {
    const char* name;
    int w, h;
    int index;
  } cases[] = {
      {"4000x3000 shrinks to 25 %", 4000, 3000, 3},
      {"640x480 stays at 100 %, never enlarged", 640, 480, 7},
      {"exactly the screen is 100 %", 1024, 768, 7},
      {"one pixel wider than the screen drops to 75 %", 1025, 768, 6},
      {"tall picture is limited by the height", 500, 3000, 3},
      {"too big even at 6 % stops at the first step", 200000, 100, 1},
      {"a tiny picture is 100 %", 1, 1, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(FitZoomIndex(c.w, c.h, kScreen), c.index) << c.name;
}

TEST(PreviewZoom, ShownSizeRoundsEachSideAndRefusesOver5600) {
  struct Case {
    const char* name;
    int w, h, index;
    QSize shown;
    bool refused;
  } cases[] = {
      {"25 % of 4000x3000", 4000, 3000, 3, {1000, 750}, false},
      {"halves go to even: 33 % of 150 and of 250", 150, 250, 4, {50, 82}, false},
      {"150 % of 3000x2000 is allowed", 3000, 2000, 8, {4500, 3000}, false},
      {"200 % of 3000x2000 is too wide", 3000, 2000, 9, {6000, 4000}, true},
      {"5600 itself is allowed", 2800, 100, 9, {5600, 200}, false},
      {"too tall alone is refused", 100, 1867, 11, {300, 5601}, true},
      {"a sliver stays one pixel", 3, 3, 1, {1, 1}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShownSize(c.w, c.h, c.index), c.shown) << c.name;
    EXPECT_EQ(ShownSizeRefused(ShownSize(c.w, c.h, c.index)), c.refused) << c.name;
  }
}

TEST(PreviewZoom, FullResolutionFrom100PercentOrForTallResults) {
  EXPECT_FALSE(DecodeFullResolution(6, 2299));
  EXPECT_TRUE(DecodeFullResolution(6, 2300));
  EXPECT_TRUE(DecodeFullResolution(7, 10));
  EXPECT_TRUE(DecodeFullResolution(11, 10));
}

TEST(PreviewZoom, PlacementKeepsTheViewCentreOrCentresSmallPictures) {
  struct Case {
    const char* name;
    ViewPlacementInput in;
    QSize client;
    QPoint offset;
  } cases[] = {
      {"fit on, picture fits the screen: window takes its size, no offset",
       {{1000, 700}, true, kScreen, {645, 467}, 24, {5, 5}, 1.0f},
       {1000, 724},
       {0, 0}},
      {"fit on, taller than the screen: height limited, view centre kept",
       {{800, 1000}, true, kScreen, {400, 524}, 24, {0, 0}, 2.0f},
       {800, 768},
       {0, 500 - 372}},
      {"fit on, wider than the screen: offset from the old centre",
       {{2000, 500}, true, kScreen, {1000, 524}, 24, {100, 0}, 2.0f},
       {1024, 524},
       {(500 + 100) * 2 - 512, 0}},
      {"fit on, a new picture a little taller than the free height starts at its top",
       {{1000, 750}, true, kScreen, {645, 467}, 24, {0, 0}, 1.0f, true},
       {1000, 768},
       {0, 0}},
      {"fit on, the same without a fresh start keeps the old view centre",
       {{1000, 750}, true, kScreen, {645, 467}, 24, {0, 0}, 1.0f, false},
       {1000, 768},
       {0, -150}},
      {"fit on with the note panel: panel counts into the height",
       {{300, 200}, true, kScreen, {645, 467}, 49, {0, 0}, 1.0f},
       {300, 249},
       {0, 0}},
      {"fit off, smaller than the view: centred by a negative offset (truncated)",
       {{100, 50}, false, kScreen, {645, 467}, 24, {7, 7}, 1.0f},
       {645, 467},
       {(100 - 645) / 2, (50 - 443) / 2}},
      {"fit off, larger than the view: the centre point stays, halves to even",
       {{1290, 886}, false, kScreen, {645, 467}, 24, {0, 0}, 2.0f},
       {645, 467},
       {322, 222}},
  };
  for (const Case& c : cases) {
    const ViewPlacement p = PlaceView(c.in);
    EXPECT_EQ(p.Client, c.client) << c.name;
    EXPECT_EQ(p.Offset, c.offset) << c.name;
  }
}

TEST(PreviewZoom, CaptionShowsTheFilesOwnSize) {
  EXPECT_EQ(ViewCaption("/p/a.jpg", 25, {4000, 3000}, {1000, 750}), "/p/a.jpg 25% of 4000x3000 = 1000x750");
  // Turned a quarter: shown 750 x 1000, the file still 4000 x 3000.
  EXPECT_EQ(ViewCaption("/p/a.jpg", 25, {4000, 3000}, {750, 1000}), "/p/a.jpg 25% of 4000x3000 = 750x1000");
}

// ------------------------------------------------------------------ the window

// Left half red, right half blue: shows which way a picture was turned.
void WriteHalves(const QString& path, int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  image.fill(Qt::blue);
  QPainter(&image).fillRect(0, 0, w / 2, h, Qt::red);
  ASSERT_TRUE(image.save(path));
}

std::unique_ptr<TPictureObject> Loose(const QString& file, uint8_t rotation = 0) {
  return std::make_unique<TPictureObject>("", true, rotation, nullptr, std::make_shared<TBitmap>(0, 20), false, 0, 20, 0,
                                          file);
}

QRgb Pixel(TViewForm& form, int x, int y) { return form.View()->Bitmap()->Image().pixel(x, y); }

bool Reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
bool Bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

class PreviewWindow : public ::testing::Test {
 protected:
  FixedScreenInfo screen{kScreen, QRect(QPoint(0, 0), kScreen)};
  test::TempFolder folder;
  std::unique_ptr<TViewForm> form = std::make_unique<TViewForm>(screen);
};

TEST_F(PreviewWindow, ToolBarCarriesTheCommandsWithTheirTexts) {
  auto* plus = form->findChild<QAction*>("acZoomin");
  auto* minus = form->findChild<QAction*>("acZoomOut");
  auto* full = form->findChild<QAction*>("ToolButton3");
  auto* fit = form->findChild<QAction*>("ToolButton5");
  auto* zoomTo = form->findChild<QToolButton*>("ZoomToButton");
  ASSERT_TRUE(plus && minus && full && fit && zoomTo);
  EXPECT_EQ(plus->text(), "Zoom in [num +]");
  EXPECT_EQ(minus->text(), "Zoom Out [num -]");
  EXPECT_EQ(full->text(), "Full Size");
  EXPECT_EQ(zoomTo->text(), "Zoom To");
  EXPECT_EQ(fit->text(), "Fit Window to Image");
  EXPECT_TRUE(fit->isCheckable() && fit->isChecked());
  EXPECT_EQ(plus->shortcut(), QKeySequence(Qt::KeypadModifier | Qt::Key_Plus));
  EXPECT_EQ(minus->shortcut(), QKeySequence(Qt::KeypadModifier | Qt::Key_Minus));
  ASSERT_EQ(zoomTo->menu()->actions().size(), kZoomStepCount);
  EXPECT_EQ(zoomTo->menu()->actions()[3]->text(), "33%");
  EXPECT_EQ(zoomTo->menu()->actions()[3]->data().toInt(), 4);
  EXPECT_EQ(form->windowTitle(), "Preview");
  EXPECT_EQ(form->size(), QSize(645, 467));
  EXPECT_EQ(form->ZoomIndex(), 0);
  EXPECT_EQ(form->PreviousZoomIndex(), 7);
}

TEST_F(PreviewWindow, NewPictureFitsTheScreenAndSizesTheWindow) {
  const QString file = folder.File("big.jpg");
  test::WritePicture(file, 2000, 1500, 1, 60);
  auto pic = Loose(file);
  form->SetPicture(pic.get());
  EXPECT_EQ(form->ZoomIndex(), 5);
  EXPECT_EQ(form->PreviousZoomIndex(), 5);
  EXPECT_EQ(form->View()->Bitmap()->Width(), 1000);
  EXPECT_EQ(form->View()->Bitmap()->Height(), 750);
  // The screen is 768 high: the window stops there and the view shows the picture's top.
  EXPECT_EQ(form->size(), QSize(1000, 768));
  EXPECT_EQ(form->View()->geometry(), QRect(0, 24, 1000, 744));
  EXPECT_EQ(QPoint(form->View()->OffsetX, form->View()->OffsetY), QPoint(0, 0));
  EXPECT_EQ(form->windowTitle(), file + " 50% of 2000x1500 = 1000x750");
}

TEST_F(PreviewWindow, QuarterTurnSwapsTheShownSidesAtEveryZoom) {
  const QString file = folder.File("halves.png");
  WriteHalves(file, 60, 40);
  auto pic = Loose(file, 1);  // a quarter turn right: the left half goes to the top
  form->SetPicture(pic.get());
  EXPECT_EQ(form->ZoomIndex(), 7);
  EXPECT_EQ(form->windowTitle(), file + " 100% of 60x40 = 40x60");
  for (int index : {5, 7, 11}) {
    form->sixClick(index);
    SCOPED_TRACE(index);
    const QSize shown = ShownSize(40, 60, index);
    ASSERT_EQ(form->View()->Bitmap()->Image().size(), shown);
    EXPECT_TRUE(Reddish(Pixel(*form, shown.width() / 2, shown.height() / 8)));
    EXPECT_TRUE(Bluish(Pixel(*form, shown.width() / 2, shown.height() * 7 / 8)));
  }
  EXPECT_EQ(form->windowTitle(), file + " 300% of 60x40 = 120x180");
}

TEST_F(PreviewWindow, ZoomStepsStopAtTheEndsWithoutRedrawing) {
  const QString file = folder.File("small.png");
  WriteHalves(file, 200, 150);
  auto pic = Loose(file);
  form->SetPicture(pic.get());
  form->acZoomOutExecute();
  EXPECT_EQ(form->ZoomIndex(), 6);
  EXPECT_EQ(form->PreviousZoomIndex(), 6);
  form->ToolButton3Click();
  EXPECT_EQ(form->ZoomIndex(), 7);

  struct End {
    const char* name;
    int start;
    void (TViewForm::*step)();
  } ends[] = {{"zoom in at 300 %", 11, &TViewForm::acZoominExecute}, {"zoom out at 6 %", 1, &TViewForm::acZoomOutExecute}};
  for (const End& end : ends) {
    form->sixClick(end.start);
    const qint64 drawn = form->View()->Bitmap()->Image().cacheKey();
    const QString caption = form->windowTitle();
    (form.get()->*end.step)();
    EXPECT_EQ(form->ZoomIndex(), end.start) << end.name;
    EXPECT_EQ(form->PreviousZoomIndex(), end.start) << end.name;
    EXPECT_EQ(form->View()->Bitmap()->Image().cacheKey(), drawn) << end.name;
    EXPECT_EQ(form->windowTitle(), caption) << end.name;
  }
}

TEST_F(PreviewWindow, TooLargeZoomIsRefusedAndGoesBack) {
  const QString file = folder.File("wide.jpg");
  test::WritePicture(file, 3000, 2000, 2, 40);
  auto pic = Loose(file);
  form->SetPicture(pic.get());
  form->sixClick(8);
  ASSERT_FALSE(form->Refused());
  const QString caption = form->windowTitle();
  EXPECT_EQ(caption, file + " 150% of 3000x2000 = 4500x3000");
  form->acZoominExecute();
  EXPECT_TRUE(form->Refused());
  EXPECT_EQ(form->ZoomIndex(), 8);
  EXPECT_EQ(form->windowTitle(), caption);
  EXPECT_EQ(form->View()->Bitmap()->Width(), 4500);
  // The text stands in the view until the next drawing.
  form->acZoomOutExecute();
  EXPECT_FALSE(form->Refused());
  EXPECT_EQ(form->ZoomIndex(), 7);
}

TEST_F(PreviewWindow, SamePictureAgainKeepsTheZoomAndANewOneStartsAtFit) {
  const QString a = folder.File("a.png"), b = folder.File("b.png");
  WriteHalves(a, 200, 150);
  WriteHalves(b, 100, 100);
  auto first = Loose(a), second = Loose(b);
  form->SetPicture(first.get());
  form->sixClick(9);
  form->View()->OffsetX = 33;
  form->SetPicture(first.get());
  EXPECT_EQ(form->ZoomIndex(), 9);
  EXPECT_EQ(form->View()->OffsetX, 33);
  form->SetPicture(second.get());
  EXPECT_EQ(form->ZoomIndex(), 7);
  EXPECT_EQ(form->View()->Bitmap()->Image().size(), QSize(100, 100));
  form->SetPicture(nullptr);
  EXPECT_EQ(form->Picture(), nullptr);
  EXPECT_FALSE(form->View()->HasPicture());
  EXPECT_EQ(form->ZoomIndex(), 0);
  form->UpdateImage();  // nothing to draw, nothing happens
  EXPECT_FALSE(form->View()->HasPicture());
}

TEST_F(PreviewWindow, UnreadableFilesShowTheMissingPictureCross) {
  const QString empty = folder.File("empty.jpg"), broken = folder.File("broken.jpg");
  test::WriteAll(empty, {});
  test::WriteAll(broken, QByteArray("\xFF\xD8\xFF\xE0 not really a picture"));
  const TBitmap& cross = MissingPictureBitmap();
  for (const QString& file : {folder.File("gone.jpg"), empty, broken}) {
    SCOPED_TRACE(file.toStdString());
    auto pic = Loose(file);
    form->SetPicture(pic.get());
    ASSERT_TRUE(form->View()->HasPicture());
    EXPECT_EQ(form->View()->Bitmap()->Image().size(), cross.Image().size());
    EXPECT_EQ(form->View()->Bitmap()->Image().convertToFormat(QImage::Format_RGB32),
              cross.Image().convertToFormat(QImage::Format_RGB32));
    form->SetPicture(nullptr);
  }
}

TEST_F(PreviewWindow, FitOffKeepsTheWindowAndCentresASmallPicture) {
  const QString file = folder.File("small.png");
  WriteHalves(file, 100, 50);
  form->findChild<QAction*>("ToolButton5")->trigger();
  EXPECT_FALSE(form->FitWindowToImage());
  auto pic = Loose(file);
  form->SetPicture(pic.get());
  EXPECT_EQ(form->size(), QSize(645, 467));
  EXPECT_EQ(form->View()->OffsetX, (100 - 645) / 2);
  EXPECT_EQ(form->View()->OffsetY, (50 - 443) / 2);
  // Switching it back on sizes the window to the picture.
  form->findChild<QAction*>("ToolButton5")->trigger();
  EXPECT_EQ(form->size(), QSize(100, 74));
  EXPECT_EQ(form->View()->OffsetX, 0);
}

TEST_F(PreviewWindow, DraggingMovesThePictureWithTheMouseUnclamped) {
  const QString file = folder.File("p.png");
  WriteHalves(file, 200, 150);
  auto pic = Loose(file);
  form->SetPicture(pic.get());
  TBitmapContainer* view = form->View();
  auto send = [view](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent event(type, QPointF(at), view->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(view, &event);
  };
  send(QEvent::MouseButtonPress, {100, 100}, Qt::LeftButton, Qt::LeftButton);
  send(QEvent::MouseMove, {90, 80}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(QPoint(view->OffsetX, view->OffsetY), QPoint(10, 20));
  send(QEvent::MouseMove, {600, 500}, Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(QPoint(view->OffsetX, view->OffsetY), QPoint(-500, -400));
  send(QEvent::MouseButtonRelease, {600, 500}, Qt::LeftButton, Qt::NoButton);
  // Moving without the button pans nothing.
  send(QEvent::MouseMove, {0, 0}, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(QPoint(view->OffsetX, view->OffsetY), QPoint(-500, -400));
}

TEST_F(PreviewWindow, KeypadKeysZoomAndEscapeHidesTheNonModalWindow) {
  const QString file = folder.File("p.png");
  WriteHalves(file, 200, 150);
  auto pic = Loose(file);
  auto* plus = form->findChild<QAction*>("acZoomin");
  auto* minus = form->findChild<QAction*>("acZoomOut");
  auto* escape = form->findChild<QAction*>("acCloseModal");
  ASSERT_TRUE(plus && minus && escape);
  EXPECT_EQ(escape->shortcut(), QKeySequence(Qt::Key_Escape));
  // The window's own actions and its tool bar's take their keys while it is active.
  EXPECT_TRUE(form->actions().contains(escape));
  EXPECT_TRUE(form->ToolBar()->actions().contains(plus) && form->ToolBar()->actions().contains(minus));
  form->ShowPicture(pic.get());
  ASSERT_TRUE(form->isVisible());
  EXPECT_FALSE(form->isModal());
  plus->trigger();
  EXPECT_EQ(form->ZoomIndex(), 8);
  minus->trigger();
  minus->trigger();
  EXPECT_EQ(form->ZoomIndex(), 6);
  escape->trigger();
  EXPECT_FALSE(form->isVisible());
  EXPECT_EQ(form->Picture(), pic.get());  // hiding keeps the picture for the next showing
}

TEST_F(PreviewWindow, ModalShowingHasTheNoteAndEscapeCancels) {
  const QString file = folder.File("p.png");
  WriteHalves(file, 200, 150);
  auto pic = Loose(file);
  bool noteShown = false, modal = false;
  int viewTop = 0;
  QTimer::singleShot(0, form.get(), [&] {
    noteShown = form->findChild<QLabel*>("Panel1")->isVisible();
    viewTop = form->View()->y();
    modal = QApplication::activeModalWidget() == form.get();
    form->findChild<QAction*>("acCloseModal")->trigger();
    // Not closed by the command: end the loop anyway so a failure cannot hang the test.
    if (form->isVisible()) form->done(42);
  });
  // Already open without modality (the main window's zoomer): the file picker's showing is
  // modal all the same.
  form->show();
  const int result = form->ShowModalWithNote(pic.get());
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_TRUE(modal);
  EXPECT_TRUE(noteShown);
  EXPECT_EQ(viewTop, 25 + 24);
  EXPECT_EQ(form->findChild<QLabel*>("Panel1")->text(), "Close the window to get back to the file picker");
  // Afterwards the note is gone and the caller's picture let go.
  EXPECT_FALSE(form->NoteVisible());
  EXPECT_EQ(form->Picture(), nullptr);
  EXPECT_EQ(form->View()->y(), 24);
}

TEST_F(PreviewWindow, AlbumPictureIsLetGoWhenTheAlbumFreesIt) {
  auto list = std::make_unique<TPicturelist>();
  TPictureObject* kept = list->AddPicture("", folder.File("missing-a.jpg"));
  list->AddPicture("", folder.File("missing-b.jpg"));
  form->SetPicture(kept);
  ASSERT_EQ(form->Picture(), kept);
  list.reset();
  EXPECT_EQ(form->Picture(), nullptr);
  EXPECT_FALSE(form->View()->HasPicture());
}

}  // namespace
