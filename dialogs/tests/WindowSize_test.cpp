#include "dialogs/WindowSizeU.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(WindowSize, AspectOfTheTwoTexts) {
  struct Case {
    const char* name;
    const char* first;
    const char* second;
    double aspect;
  } cases[] = {
      {"numbers", "16", "9", 16.0 / 9},
      {"decimal", "2.35", "1", 2.35},
      {"blanks around numbers", " 3 ", " 2 ", 1.5},
      {"first not a number", "x", "2", 2.0},
      {"second not a number", "6", "", 2.0},
      {"neither a number", "a", "b", 4.0 / 3},
      {"zero second is not a number", "5", "0", 5.0 / 3},
      {"zero first is not a number", "0", "4", 1.0},
      {"negative numbers are not aspects", "-4", "-3", 4.0 / 3},
      {"infinity is not a number", "inf", "1", 4.0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(WindowAspect(c.first, c.second), c.aspect) << c.name;
}

TEST(WindowSize, SizeAfterAnAspectChange) {
  const QSize screen(1600, 1200);
  struct Case {
    const char* name;
    QSize current;
    double oldAspect;
    double newAspect;
    QSize expected;
  } cases[] = {
      {"wider, width over half the screen: height follows", {1000, 600}, 4.0 / 3, 2.0, {1000, 500}},
      {"wider, width at most half: width follows", {800, 600}, 4.0 / 3, 2.0, {1200, 600}},
      {"narrower, height over half the screen: width follows", {1000, 700}, 2.0, 1.0, {700, 700}},
      {"narrower, height at most half: height follows", {900, 600}, 2.0, 1.5, {900, 600}},
      {"unchanged aspect counts as not grown", {640, 480}, 4.0 / 3, 4.0 / 3, {640, 480}},
      {"halves go to even", {800, 601}, 1.0, 1.5, {902, 601}},
      {"a side that would be 0 is left alone", {1000, 700}, 1.0, 5000.0, {1000, 700}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(SizeForAspectChange(c.current, c.oldAspect, c.newAspect, screen), c.expected) << c.name;
}

TEST(WindowSize, LockedSidesFollowEachOther) {
  EXPECT_EQ(HeightForWidth(640, 4.0 / 3), 480);
  EXPECT_EQ(WidthForHeight(480, 16.0 / 9), 853);
  EXPECT_EQ(HeightForWidth(5, 2.0), 2);  // 2.5 to even
  EXPECT_EQ(HeightForWidth(1, 3.0), std::nullopt);
  EXPECT_EQ(WidthForHeight(0, 1.0), std::nullopt);
  EXPECT_EQ(HeightForWidth(100, 0.0), std::nullopt);
}

TEST(WindowSize, TheDialogKeepsTheLockedAspect) {
  TWindowSizeForm d(QSize(1600, 1200));
  EXPECT_EQ(d.windowTitle(), "Duzev Page Size");
  EXPECT_EQ(d.SpinEdit1->value(), 640);
  EXPECT_EQ(d.SpinEdit2->value(), 480);
  d.SpinEdit1->setValue(800);
  EXPECT_EQ(d.SpinEdit2->value(), 480) << "unlocked sides are free";
  d.CheckBox1->setChecked(true);
  EXPECT_EQ(d.SpinEdit2->value(), 600) << "locking applies the aspect at once";
  d.SpinEdit2->setValue(300);
  EXPECT_EQ(d.SpinEdit1->value(), 400);
  d.Edit3->setText("2");
  d.Edit4->setText("1");
  EXPECT_DOUBLE_EQ(d.Aspect(), 2.0);
  EXPECT_EQ(d.SpinEdit1->value() / d.SpinEdit2->value(), 2);
  d.SpinEdit1->setValue(5000);
  EXPECT_EQ(d.SpinEdit2->value(), 2500);
}

}  // namespace
}  // namespace velmora
