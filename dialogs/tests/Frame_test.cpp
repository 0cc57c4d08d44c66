#include "dialogs/FrameU.h"

#include <QRadioButton>
#include <QSpinBox>
#include <gtest/gtest.h>

#include "dialogs/cpgroupbutton.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/PictureControls.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

using test::TempFolder;

TEST(FrameForm, FrameWidthIsTenthsOfAPercentOfTheHeightRoundedUp) {
  struct Case {
    const char* name;
    int borderWidth, height, frame;
  } cases[] = {
      {"default on the sample: 2.16 pixels", 24, 90, 3},
      {"a whole result stays whole", 500, 100, 50},
      {"a whole result on a large picture", 24, 1000, 24},
      {"just under one pixel", 1, 999, 1},
      {"exactly one pixel", 1, 1000, 1},
      {"just over one pixel", 1, 1001, 2},
      {"the least of the least", 1, 1, 1},
      {"the most on the sample", 500, 90, 45},
      {"0.999 of a pixel", 333, 3, 1},
      {"no border width", 0, 90, 0},
      {"no picture", 24, 0, 0},
      {"large values do not overflow", 500, 20000000, 10000000},
  };
  for (const Case& c : cases) EXPECT_EQ(TFrameForm::FrameWidthFor(c.borderWidth, c.height), c.frame) << c.name;
}

TEST(FrameForm, OpensWithTheDesignValuesAndLimits) {
  TFrameForm form(QString(), TBitmap(), clWhite);
  EXPECT_EQ(form.windowTitle(), "Frame Options");
  EXPECT_TRUE(form.RadioButton1->isChecked());
  EXPECT_EQ(form.RadioButton1->text(), "Border");
  EXPECT_EQ(form.RadioButton2->text(), "Shadow");
  EXPECT_EQ(form.RadioButton3->text(), "No Frame");
  EXPECT_EQ(form.SpinEdit1->value(), 24);
  EXPECT_EQ(form.SpinEdit1->minimum(), 1);
  EXPECT_EQ(form.SpinEdit1->maximum(), 500);
}

TEST(FrameForm, PreviewDrawsTheFrameChosen) {
  const TColor window = RGBColor(30, 60, 90);
  TFrameForm form(QString(), TBitmap(), window);
  form.BorderColorButton->SetColor(clRed);
  form.SpinEdit1->setValue(100);  // 9 pixels on the 90 pixel sample
  const QRect sample = form.Image1->geometry();
  ASSERT_EQ(sample.size(), QSize(TFrameForm::kSampleWidth, TFrameForm::kSampleHeight));
  EXPECT_EQ(form.PictureBorder1->geometry(), sample.adjusted(-9, -9, 9, 9));
  EXPECT_EQ(form.PictureBorder1->Style(), pbPlain);
  EXPECT_EQ(form.PictureBorder1->BorderColor(), clRed);
  EXPECT_EQ(form.PictureBorder1->FrameWidth(), 9);
  EXPECT_FALSE(form.PictureBorder1->isHidden());

  form.RadioButton2->setChecked(true);
  EXPECT_EQ(form.PictureBorder1->geometry(), sample.translated(9, 9));
  EXPECT_EQ(form.PictureBorder1->Style(), pbShadow);
  EXPECT_EQ(form.PictureBorder1->BorderColor(), window);

  form.RadioButton3->setChecked(true);
  EXPECT_TRUE(form.PictureBorder1->isHidden());

  form.RadioButton1->setChecked(true);
  form.BorderColorButton->SetColor(clLime);
  EXPECT_EQ(form.PictureBorder1->BorderColor(), clLime);
}

TEST(FrameForm, PreviewShowsTheAlbumBackground) {
  const TColor window = RGBColor(30, 60, 90);
  struct Case {
    const char* name;
    TBitmap background;
    QRgb corner;
  } cases[] = {
      {"no picture: the window colour", TBitmap(), qRgb(30, 60, 90)},
      {"the background picture", test::PlainBitmap(8, 8, qRgb(200, 10, 10), QImage::Format_BGR888),
       qRgb(200, 10, 10)},
  };
  for (const Case& c : cases) {
    TFrameForm form(QString(), c.background, window);
    form.RadioButton1->setChecked(true);
    form.BorderColorButton->SetColor(clYellow);
    form.SpinEdit1->setValue(100);
    const QImage shot = form.Panel1->grab().toImage();
    EXPECT_EQ(shot.pixel(1, 1), c.corner) << c.name;
    const QRect sample = form.Image1->geometry();
    // In the border band, left of the sample.
    EXPECT_EQ(shot.pixel(sample.left() - 4, sample.center().y()), qRgb(255, 255, 0)) << c.name;
  }
}

TEST(FrameForm, AcceptedValuesComeBackAndCancelledOnesDoNot) {
  TempFolder temp;
  {
    TFrameForm form(temp.Path(), TBitmap(), clWhite);
    form.RadioButton2->setChecked(true);
    form.SpinEdit1->setValue(120);
    form.BorderColorButton->SetColor(RGBColor(5, 6, 7));
    form.accept();
  }
  {
    TFrameForm form(temp.Path(), TBitmap(), clWhite);
    EXPECT_TRUE(form.RadioButton2->isChecked());
    EXPECT_FALSE(form.RadioButton1->isChecked());
    EXPECT_EQ(form.SpinEdit1->value(), 120);
    EXPECT_EQ(form.BorderColorButton->Color(), RGBColor(5, 6, 7));
    // The preview follows the values restored.
    EXPECT_EQ(form.PictureBorder1->Style(), pbShadow);
    EXPECT_EQ(form.PictureBorder1->FrameWidth(), TFrameForm::FrameWidthFor(120, TFrameForm::kSampleHeight));
    form.RadioButton3->setChecked(true);
    form.reject();
  }
  TFrameForm form(temp.Path(), TBitmap(), clWhite);
  EXPECT_TRUE(form.RadioButton2->isChecked());
}

}  // namespace
}  // namespace velmora
