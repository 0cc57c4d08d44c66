#include "dialogs/NewBmSizeU.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(NewBmSize, StartsWithThePictureSize) {
  NewBmSize pixels(1600, 1200, {800, 600}, suPixels);
  EXPECT_EQ(pixels.New(), QSize(1600, 1200));
  EXPECT_EQ(pixels.WidthText(), "1600");
  EXPECT_EQ(pixels.HeightText(), "1200");
  NewBmSize percent(1600, 1200, {0, 600}, suPercent);
  EXPECT_EQ(percent.WidthText(), "100");
  EXPECT_EQ(percent.HeightText(), "100");
  EXPECT_FALSE(percent.AsShownPossible());
  EXPECT_FALSE(percent.AsShown());
  EXPECT_EQ(percent.New(), QSize(1600, 1200));
}

TEST(NewBmSize, EditsInEitherUnit) {
  struct Case {
    const char* name;
    QSize picture;
    TSizeUnit unit;
    bool width;  // else the height is edited
    const char* text;
    bool accepted;
    QSize size;
    const char* widthText;
    const char* heightText;
  } cases[] = {
      {"50 percent of the width", {1600, 1200}, suPercent, true, "50", true, {800, 600}, "50", "50"},
      {"percent of the height mirrors", {1600, 1200}, suPercent, false, "25", true, {400, 300}, "25", "25"},
      {"fractional percent rounds each side", {1001, 333}, suPercent, true, "50", true, {500, 166}, "50", "50"},
      {"pixels: width sets the height", {1600, 1200}, suPixels, true, "800", true, {800, 600}, "800", "600"},
      {"pixels: height sets the width", {1600, 1200}, suPixels, false, "300", true, {400, 300}, "400", "300"},
      {"pixels: odd result rounds", {1000, 300}, suPixels, true, "101", true, {101, 30}, "101", "30"},
      {"picture without height: ratio is its width", {640, 0}, suPixels, true, "1280", true, {1280, 2}, "1280", "2"},
      {"text that is not a number", {1600, 1200}, suPixels, true, "8o0", false, {1600, 1200}, "1600", "1200"},
      {"empty text", {1600, 1200}, suPercent, true, "", false, {1600, 1200}, "100", "100"},
      {"zero width", {1600, 1200}, suPixels, true, "0", false, {1600, 1200}, "1600", "1200"},
      {"negative height", {1600, 1200}, suPixels, false, "-5", false, {1600, 1200}, "1600", "1200"},
      {"zero percent", {1600, 1200}, suPercent, false, "0", false, {1600, 1200}, "100", "100"},
      {"other side would be 0", {4000, 10}, suPixels, true, "100", false, {4000, 10}, "4000", "10"},
      {"percent that makes a side 0", {1000, 1}, suPercent, true, "10", false, {1000, 1}, "100", "100"},
      {"not a finite number", {1600, 1200}, suPixels, true, "inf", false, {1600, 1200}, "1600", "1200"},
  };
  for (const auto& c : cases) {
    NewBmSize s(c.picture.width(), c.picture.height(), {}, c.unit);
    EXPECT_EQ(c.width ? s.EditWidth(c.text) : s.EditHeight(c.text), c.accepted) << c.name;
    EXPECT_EQ(s.New(), c.size) << c.name;
    EXPECT_EQ(s.WidthText(), c.widthText) << c.name;
    EXPECT_EQ(s.HeightText(), c.heightText) << c.name;
  }
}

TEST(NewBmSize, SwitchingTheUnitShowsTheSameSize) {
  NewBmSize s(1600, 1200, {640, 480}, suPercent);
  ASSERT_TRUE(s.EditWidth("50"));
  s.SetUnit(suPixels);
  EXPECT_EQ(s.WidthText(), "800");
  EXPECT_EQ(s.HeightText(), "600");
  ASSERT_TRUE(s.EditWidth("533"));
  s.SetUnit(suPercent);
  EXPECT_EQ(s.WidthText(), "33.3125");
  EXPECT_EQ(s.HeightText(), "33.3125");
  ASSERT_TRUE(s.AsShown());
  EXPECT_EQ(s.New(), QSize(640, 480));
  EXPECT_EQ(s.WidthText(), "40");
  s.SetUnit(suPixels);
  EXPECT_EQ(s.WidthText(), "640");
  EXPECT_EQ(s.HeightText(), "480");
}

TEST(NewBmSize, TheDialogFollowsTheFields) {
  TNewBmSizeForm d({}, 1600, 1200, {0, 0}, suPercent);
  EXPECT_EQ(d.windowTitle(), "Image Dimensions");
  EXPECT_FALSE(d.AsShownButton->isEnabled());
  EXPECT_EQ(d.CurrentLabel->text(), "1600 x 1200");
  d.WidthEdit->setText("50");
  emit d.WidthEdit->textEdited("50");
  EXPECT_EQ(d.HeightEdit->text(), "50");
  EXPECT_EQ(d.NewLabel->text(), "800 x 600");
  d.UnitBox->setCurrentIndex(suPixels);
  EXPECT_EQ(d.WidthEdit->text(), "800");
  EXPECT_EQ(d.HeightEdit->text(), "600");
  d.HeightEdit->setText("0");
  emit d.HeightEdit->textEdited("0");
  EXPECT_EQ(d.NewSize(), QSize(800, 600)) << "a zero height is refused";
  EXPECT_EQ(d.Updown1->minimum(), 1);
  EXPECT_EQ(d.Updown1->maximum(), 100);
}

}  // namespace
}  // namespace velmora
