#include <QComboBox>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <gtest/gtest.h>

#include "export/AviThread.h"
#include "presentation/AVIU.h"
#include "presentation/AviUpdateU.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

TEST(AviSettings, FrameTimeOfEveryRate) {
  struct Case {
    const char* item;
    int ms;
  } cases[] = {{"15", 67}, {"23.976 (NTSC Film)", 42}, {"24", 42}, {"25 (PAL)", 40},
               {"29.97 (NTSC)", 33}, {"30", 33}, {"", 0}, {"fast", 0}};
  for (const Case& c : cases) EXPECT_EQ(FrameTimeOfRate(c.item), c.ms) << c.item;
}

TEST(AviSettings, RatesReadWithAPointInACommaLocale) {
  const QLocale previous;
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  EXPECT_EQ(FrameTimeOfRate("29.97 (NTSC)"), 33);
  EXPECT_EQ(FrameTimeOfRate("23.976 (NTSC Film)"), 42);
  QLocale::setDefault(previous);
}

TEST(AviSettings, SizeEstimates) {
  struct Case {
    const char* name;
    bool compressed;
    const char* text;
    bool tooLarge;
  } cases[] = {
      {"uncompressed beyond 2 GB", false, " 2292.02 -> 2292.02 ", true},
      {"compressed", true, " 204.62 -> 1193.39 ", false},
  };
  for (const Case& c : cases) {
    const AviEstimate e = EstimateAviSize(640, 480, 40, c.compressed, 600000, 100000);
    EXPECT_EQ(e.Text(), c.text) << c.name;
    EXPECT_EQ(e.TooLarge, c.tooLarge) << c.name;
  }
}

TEST(AviSettings, AdviceLastMatchWins) {
  EXPECT_TRUE(CodecAdvice("iv50").startsWith("Intel/Indeo codec"));
  EXPECT_TRUE(CodecAdvice("IV99").startsWith("Intel (Indeo) codec"));
  EXPECT_TRUE(CodecAdvice("").startsWith("Using no compression"));
  EXPECT_EQ(CodecAdvice("ZZZZ"), "No info available.");
  EXPECT_TRUE(CodecAdvice("mjpg").startsWith("MJpeg compression"));
}

TEST(AviSettings, QualityByIndex) {
  const int expected[] = {10000, 9000, 8000, 6000, 4000, 8000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(AviQualityOfIndex(i), expected[i]) << i;
}

TEST(AviDialog, ChoicesComeBackWithinTheRun) {
  test::TempFolder state;
  test::FakeDialogs ui;
  {
    TAviDialog d(state.Path(), &ui);
    EXPECT_EQ(d.ComboBox4->currentText(), "24");
    EXPECT_EQ(d.ComboBox2->currentText(), "High");
    EXPECT_EQ(d.FrameWidth, 352);
    EXPECT_EQ(d.FrameTime, 42);
    ASSERT_GT(d.ComboBox1->count(), 1) << "no compressor for 352 x 240";
    d.ComboBox3->setCurrentIndex(13);
    d.ComboBox4->setCurrentIndex(7);
    d.ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(d.FrameWidth, 640);
    EXPECT_EQ(d.FrameHeight, 480);
    EXPECT_EQ(d.FrameTime, 40);
    d.accept();
  }
  TAviDialog again(state.Path(), &ui);
  EXPECT_EQ(again.FrameWidth, 640);
  EXPECT_EQ(again.FrameTime, 40);
  EXPECT_EQ(again.ComboBox1->currentIndex(), 1);
  EXPECT_FALSE(again.CodecFourCC().isEmpty());
}

TEST(AviUpdateForm, ShowsTheStageAndCount) {
  TAviUpdateForm f;
  EXPECT_EQ(f.Label2->text(), "Initializing .. ");
  f.ProgressBar1->setMaximum(500);
  PostMessage(&f, WM_AVIPROGRESS, 0, 40);
  test::PumpUntil([&] { return f.ProgressBar1->value() == 40; });
  EXPECT_EQ(f.Label2->text(), "Adding video frames .. ");
  PostMessage(&f, WM_AVIPROGRESS, 1, 480);
  test::PumpUntil([&] { return f.ProgressBar1->value() == 480; });
  EXPECT_EQ(f.Label2->text(), "Writing final file .. ");
}

}  // namespace
