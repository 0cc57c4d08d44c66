#include "dialogs/AutoTurnForm.h"

#include <QComboBox>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

TEST(AutoTurnForm, SwitchingTheUnitConvertsTheNumber) {
  TAutoTurnForm form;
  EXPECT_EQ(form.UpDown1->value(), 5);
  form.ComboBox1->setCurrentIndex(1);
  EXPECT_EQ(form.UpDown1->value(), 5000);
  EXPECT_EQ(form.UpDown1->minimum(), 100);
  EXPECT_EQ(form.UpDown1->maximum(), 20000);
  form.ComboBox1->setCurrentIndex(0);
  EXPECT_EQ(form.UpDown1->value(), 5);
  EXPECT_EQ(form.UpDown1->minimum(), 1);
  const AutoShowOptions o = form.Options();
  EXPECT_FALSE(o.Milliseconds);
  EXPECT_TRUE(o.Loop);
  EXPECT_FALSE(o.Random);
}

TEST(AutoTurnForm, IntervalsBelowTheMinimumAreRefused) {
  struct Case {
    const char* name;
    int number;
    bool ms;
    std::optional<int> interval;
  } cases[] = {
      {"5 seconds", 5, false, 5000},
      {"0 seconds", 0, false, std::nullopt},
      {"negative seconds", -3, false, std::nullopt},
      {"100 ms", 100, true, 100},
      {"99 ms", 99, true, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AutoShowInterval(c.number, c.ms), c.interval);
  }
  EXPECT_TRUE(AutoShowIntervalMessage(true).contains("100 milliseconds"));
  EXPECT_TRUE(AutoShowIntervalMessage(false).contains("1 second"));
}

TEST(AutoTurnForm, TheUnitIsKeptWithTheState) {
  test::TempFolder temp;
  {
    TAutoTurnForm form(temp.Path());
    form.ComboBox1->setCurrentIndex(1);
    form.UpDown1->setValue(700);
    form.accept();
  }
  TAutoTurnForm again(temp.Path());
  EXPECT_EQ(again.ComboBox1->currentIndex(), 1);
  EXPECT_EQ(again.UpDown1->value(), 700);
  EXPECT_TRUE(again.Options().Milliseconds);
}

}  // namespace
