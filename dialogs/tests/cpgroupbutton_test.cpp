#include "dialogs/cpgroupbutton.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMetaProperty>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

using test::FakeDialogs;

// A button that records every colour it announces.
struct Recorded {
  TColorPickGroupButton button;
  std::vector<TColor> announced;
  Recorded() {
    button.OnChangeColor = [this](TColorPickGroupButton* sender, TColor colour) {
      EXPECT_EQ(sender, &button);
      announced.push_back(colour);
    };
  }
};

TEST(ColorPickGroupButton, AnnouncesEachNewColourOnceAndTheFirstAlways) {
  struct Case {
    const char* name;
    std::vector<TColor> set;
    std::vector<TColor> announced;
  } cases[] = {
      {"the first setting, to the colour a new button holds", {clBlack}, {clBlack}},
      {"the first setting, to the value that once meant 'never set'", {3}, {3}},
      {"the same colour twice: the second is no change", {clRed, clRed}, {clRed}},
      {"3 is a colour like any other once set", {3, 3}, {3}},
      {"white twice", {clWhite, clWhite}, {clWhite}},
      {"every change counts", {clRed, clBlue, clRed}, {clRed, clBlue, clRed}},
      {"a system colour is kept as it was given", {clBtnFace, clBtnFace}, {clBtnFace}},
  };
  for (const Case& c : cases) {
    Recorded r;
    EXPECT_FALSE(r.button.ColorSet()) << c.name;
    for (TColor colour : c.set) r.button.SetColor(colour);
    EXPECT_EQ(r.announced, c.announced) << c.name;
    EXPECT_EQ(r.button.Color(), c.set.back()) << c.name;
    EXPECT_TRUE(r.button.ColorSet()) << c.name;
  }
}

TEST(ColorPickGroupButton, GlyphIsTheColourEdgeToEdgeAndOpaque) {
  struct Case {
    const char* name;
    TColor colour;
    QSize button;
    QSize glyph;
    QRgb pixel;
  } cases[] = {
      {"white stays white, no transparent hole", clWhite, {44, 24}, {40, 20}, 0xFFFFFFFF},
      {"black", clBlack, {44, 24}, {40, 20}, 0xFF000000},
      {"stored order is blue, green, red", RGBColor(10, 20, 30), {30, 30}, {26, 26}, qRgb(10, 20, 30)},
      {"a system colour is resolved", clBtnFace, {20, 10}, {16, 6}, ToQColor(clBtnFace).rgb()},
      {"a tiny button still gets a pixel", clRed, {3, 2}, {1, 1}, qRgb(255, 0, 0)},
  };
  for (const Case& c : cases) {
    const QImage glyph = TColorPickGroupButton::GlyphImage(c.colour, c.button);
    EXPECT_EQ(glyph.size(), c.glyph) << c.name;
    EXPECT_FALSE(glyph.hasAlphaChannel()) << c.name;
    bool uniform = true;
    for (int y = 0; y < glyph.height(); ++y)
      for (int x = 0; x < glyph.width(); ++x) uniform = uniform && glyph.pixel(x, y) == c.pixel;
    EXPECT_TRUE(uniform) << c.name;
  }
}

TEST(ColorPickGroupButton, AWhiteButtonShowsWhite) {
  QWidget window;
  window.setStyleSheet("background: rgb(40, 40, 40)");
  TColorPickGroupButton button(&window);
  button.setGeometry(10, 10, 44, 24);
  button.SetColor(clWhite);
  window.resize(120, 60);
  const QImage shot = window.grab().toImage();
  EXPECT_EQ(QColor(shot.pixel(32, 22)), QColor(Qt::white));
}

TEST(ColorPickGroupButton, AClickShowsTheDialogAtTheButtonsColour) {
  FakeDialogs dialogs;
  TColorDialog dialog(&dialogs);
  dialog.Title = "Frame";
  Recorded r;
  r.button.SetColor(clRed);
  r.button.SetColorDialog(&dialog);
  EXPECT_EQ(dialog.Color, clRed);

  dialogs.AnswerColor(clBlue).AnswerColor(std::nullopt).AnswerColor(clBlue);
  r.button.click();
  EXPECT_EQ(r.button.Color(), clBlue);
  r.button.click();  // cancelled
  r.button.click();  // the colour it has already
  EXPECT_EQ(r.announced, (std::vector<TColor>{clRed, clBlue}));
  ASSERT_EQ(dialogs.ColorsShown().size(), 3u);
  EXPECT_EQ(dialogs.ColorsShown()[0].Color, clRed);
  EXPECT_EQ(dialogs.ColorsShown()[0].Title, "Frame");
  EXPECT_EQ(dialogs.ColorsShown()[1].Color, clBlue);
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST(ColorPickGroupButton, SharedDialogKeepsCustomColoursAndLeavesWithItsOwner) {
  FakeDialogs dialogs;
  TColorPickGroupButton a, b;
  {
    TColorDialog dialog(&dialogs);
    a.SetColorDialog(&dialog);
    b.SetColorDialog(&dialog);
    b.SetColor(clYellow);
    EXPECT_EQ(dialog.Color, clYellow);  // the last button set speaks for the dialog
    dialogs.AnswerColor(clLime);
    a.click();
    EXPECT_EQ(a.Color(), clLime);
    EXPECT_EQ(b.Color(), clYellow);
  }
  // The dialog is gone: both buttons let go of it, and a click shows nothing.
  EXPECT_EQ(a.ColorDialog(), nullptr);
  EXPECT_EQ(b.ColorDialog(), nullptr);
  a.click();
  EXPECT_EQ(dialogs.History().size(), 1u);
}

TEST(ColorPickGroupButton, EyedropperStandsRightOfTheButtonAndFollowsIt) {
  QWidget window;
  window.resize(300, 200);
  auto* button = new TColorPickGroupButton(&window);
  button->setGeometry(10, 20, 44, 24);
  window.show();
  QToolButton* dropper = button->Eyedropper();
  ASSERT_NE(dropper, nullptr);
  EXPECT_EQ(dropper->parentWidget(), &window);
  EXPECT_EQ(dropper->geometry(), QRect(54, 20, 24, 24));
  EXPECT_TRUE(dropper->isVisible());

  button->setGeometry(100, 50, 60, 30);
  EXPECT_EQ(dropper->geometry(), QRect(160, 50, 30, 30));

  button->setEnabled(false);
  EXPECT_FALSE(dropper->isEnabled());
  button->setEnabled(true);
  EXPECT_TRUE(dropper->isEnabled());

  QWidget other(&window);
  other.setGeometry(0, 100, 300, 100);
  other.show();
  button->setParent(&other);
  button->show();
  EXPECT_EQ(dropper->parentWidget(), &other);
  EXPECT_EQ(dropper->geometry(), QRect(160, 50, 30, 30));

  button->hide();
  EXPECT_FALSE(dropper->isVisible());
  delete button;
  // The button owns its eyedropper.
  EXPECT_TRUE(other.findChildren<QToolButton*>().isEmpty());
}

TEST(ColorPickGroupButton, TheScreenIsReadOnlyWhereTheDesktopAllowsIt) {
  struct Case {
    const char* platform;
    bool readable;
  } cases[] = {{"xcb", true}, {"wayland", false}, {"offscreen", false}, {"minimal", false}, {"eglfs", false}};
  for (const Case& c : cases)
    EXPECT_EQ(TColorPickGroupButton::ScreenReadable(c.platform), c.readable) << c.platform;
  // Headless (and under Wayland) the tooltip tells that only the program's own windows
  // can be picked.
  TColorPickGroupButton button;
  EXPECT_EQ(button.Eyedropper()->toolTip().contains("this program's windows"),
            !TColorPickGroupButton::ScreenReadable(QGuiApplication::platformName()));
}

// A window in one colour, where the eyedropper can pick from.
class Swatch : public QWidget {
 public:
  explicit Swatch(QColor colour) : colour_(colour) {
    setWindowFlag(Qt::FramelessWindowHint);
    setGeometry(300, 300, 80, 60);
  }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), colour_); }

 private:
  QColor colour_;
};

void Press(QWidget* target, QPoint global, Qt::MouseButton button = Qt::LeftButton) {
  QMouseEvent press(QEvent::MouseButtonPress, target->mapFromGlobal(QPointF(global)), QPointF(global), button, button,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, target->mapFromGlobal(QPointF(global)), QPointF(global), button,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

TEST(ColorPickGroupButton, EyedropperPicksThePixelUnderTheNextLeftPress) {
  Swatch swatch(QColor(12, 160, 220));
  swatch.show();
  ASSERT_TRUE(test::PumpUntil([&] { return swatch.isVisible(); }));
  // Under a real display the window must be drawn before its pixels are on the screen.
  test::PumpUntil([] { return false; }, 300);
  const QPoint inside = swatch.geometry().center();
  ASSERT_EQ(TColorPickGroupButton::OwnWindowPixelAt(inside), RGBColor(12, 160, 220));
  EXPECT_EQ(TColorPickGroupButton::OwnWindowPixelAt(QPoint(5000, 5000)), std::nullopt);

  FakeDialogs dialogs;  // nothing queued: a click that opened the dialog would fail the test
  TColorDialog dialog(&dialogs);
  QWidget window;
  window.setGeometry(20, 20, 200, 100);
  Recorded r;
  r.button.setParent(&window);
  r.button.setGeometry(10, 10, 44, 24);
  r.button.SetColorDialog(&dialog);
  r.button.SetColor(clBlack);
  window.show();

  // A right press does not pick; the next left one does, and clicks nothing.
  r.button.Eyedropper()->pressed();
  EXPECT_TRUE(r.button.Picking());
  Press(&r.button, inside, Qt::RightButton);
  EXPECT_TRUE(r.button.Picking());
  Press(&r.button, inside);
  EXPECT_FALSE(r.button.Picking());
  EXPECT_EQ(r.button.Color(), RGBColor(12, 160, 220));
  EXPECT_EQ(r.announced, (std::vector<TColor>{clBlack, RGBColor(12, 160, 220)}));
  EXPECT_TRUE(dialogs.History().empty());
  EXPECT_EQ(QWidget::mouseGrabber(), nullptr);

  // Nowhere to pick from: the colour stays.
  r.button.StartPicking();
  Press(&r.button, QPoint(5000, 5000));
  EXPECT_FALSE(r.button.Picking());
  EXPECT_EQ(r.button.Color(), RGBColor(12, 160, 220));

  // A disabled button does not pick.
  r.button.setEnabled(false);
  r.button.StartPicking();
  EXPECT_FALSE(r.button.Picking());
}

TEST(ColorPickGroupButton, KeepsItsColourAsItsValue) {
  TColorPickGroupButton button;
  const QMetaProperty user = button.metaObject()->userProperty();
  ASSERT_TRUE(user.isValid());
  EXPECT_STREQ(user.name(), "Color");
  user.write(&button, RGBColor(1, 2, 3));
  EXPECT_EQ(button.Color(), RGBColor(1, 2, 3));
  EXPECT_EQ(button.property("Version").toString(), "0.8 April 03");
}

}  // namespace
}  // namespace velmora
