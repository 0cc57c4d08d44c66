#include "dialogs/WallpaperU.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <gtest/gtest.h>

#include "dialogs/cpgroupbutton.h"

namespace velmora {
namespace {

TEST(WallpaperOptionsForm, OpensWithTheDesignValues) {
  TWallpaperOptionsForm form;
  EXPECT_EQ(form.windowTitle(), "Wallpaper Options");
  EXPECT_TRUE(form.TransparentCheck->isChecked());
  EXPECT_EQ(form.ItemIndex(), TWallpaperOptionsForm::StretchToFit);
  const char* const captions[] = {"Stretch to fit optimally", "Center using original size", "Tile using original size",
                                  "Stretch"};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(form.RadioGroup1Items[size_t(i)]->text(), captions[i]);
  EXPECT_EQ(form.RadioGroup1->title(), "Wallpaper");
}

// The note says what happens on this desktop, not on another system.
TEST(WallpaperOptionsForm, TheNoteSpeaksOfThisDesktop) {
  TWallpaperOptionsForm form;
  QStringList texts;
  for (const QLabel* label : form.findChildren<QLabel*>()) texts << label->text();
  const QString all = texts.join('\n');
  EXPECT_FALSE(all.contains("Windows")) << all.toStdString();
  EXPECT_TRUE(all.contains("icon texts are your desktop's own settings")) << all.toStdString();
}

TEST(WallpaperOptionsForm, ItemIndexChoosesOneStyle) {
  TWallpaperOptionsForm form;
  for (int i : {3, 1, 2, 0}) {
    form.SetItemIndex(i);
    EXPECT_EQ(form.ItemIndex(), i);
  }
  form.SetItemIndex(7);  // no such item: the choice stays
  EXPECT_EQ(form.ItemIndex(), 0);
}

TEST(WallpaperOptionsForm, WithoutAStateFolderNothingIsKept) {
  {
    TWallpaperOptionsForm form;
    form.SetItemIndex(2);
    form.TextColorBtn->SetColor(clRed);
    form.accept();
  }
  TWallpaperOptionsForm form;
  EXPECT_EQ(form.ItemIndex(), 0);
  EXPECT_EQ(form.TextColorBtn->Color(), clWhite);
}

}  // namespace
}  // namespace velmora
