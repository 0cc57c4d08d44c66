#include "dialogs/ColorsU.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

#include "dialogs/cpgroupbutton.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/PictureControls.h"
#include "foundations/PictureFormats.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

using test::FakeDialogs;
using test::TempFolder;

QByteArray Pixels(const TBitmap& b) {
  return QByteArray(reinterpret_cast<const char*>(b.Image().constBits()), b.Image().sizeInBytes());
}

TEST(Textures, TwentyOneDistinctTilesOfSixtyFourPixels) {
  std::set<QByteArray> seen;
  for (int tag = 1; tag <= kTextureCount; ++tag) {
    const TBitmap t = BuiltInTexture(tag);
    ASSERT_EQ(t.Width(), 64) << tag;
    ASSERT_EQ(t.Height(), 64) << tag;
    EXPECT_EQ(t.PixelFormat(), pf24bit) << tag;
    // Not one flat colour: a texture, not a swatch.
    EXPECT_NE(AverageColor(&const_cast<TBitmap&>(t)), TColor(t.Image().pixel(0, 0) & 0xFFFFFF)) << tag;
    seen.insert(Pixels(t));
  }
  EXPECT_EQ(seen.size(), size_t(kTextureCount));
  for (int tag : {0, -1, 22, kDiskTextureTag}) EXPECT_TRUE(BuiltInTexture(tag).Empty()) << tag;
}

// A repeat of a texture meets itself without a seam: the step across the tile's edge is
// no larger than the largest step inside it.
TEST(Textures, TileWithoutASeam) {
  auto step = [](const QImage& i, int x0, int y0, int x1, int y1) {
    const QRgb a = i.pixel(x0, y0), b = i.pixel(x1, y1);
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
  };
  for (int tag = 1; tag <= kTextureCount; ++tag) {
    const QImage i = BuiltInTexture(tag).Image();
    int inside = 0, across = 0;
    for (int k = 0; k < 64; ++k) {
      for (int x = 0; x + 1 < 64; ++x) inside = std::max(inside, step(i, x, k, x + 1, k));
      for (int y = 0; y + 1 < 64; ++y) inside = std::max(inside, step(i, k, y, k, y + 1));
      across = std::max({across, step(i, 63, k, 0, k), step(i, k, 63, k, 0)});
    }
    EXPECT_LE(across, inside) << "texture " << tag;
  }
}

class Colours : public ::testing::Test {
 protected:
  TempFolder temp;
  FakeDialogs dialogs;
  TColorDialog colourDialog{&dialogs};

  std::unique_ptr<TColorsForm> Open(const QString& folder = QString()) {
    return std::make_unique<TColorsForm>(folder, &colourDialog, &dialogs);
  }
};

TEST_F(Colours, OpensWithTheDesignValues) {
  auto form = Open();
  EXPECT_EQ(form->windowTitle(), "Choose Colors and Textures");
  EXPECT_EQ(form->BackGroundButton->Color(), RGBColor(0, 64, 64));
  EXPECT_EQ(form->ThumbsBackgroundButton->Color(), RGBColor(0, 64, 64));
  for (TColorPickGroupButton* b : {form->TitleButton, form->DescriptionButton, form->TitleShadowButton,
                                   form->DescriptionShadowButton, form->BevelButton, form->FrameButton})
    EXPECT_EQ(b->Color(), RGBColor(254, 253, 243)) << b->objectName().toStdString();
  for (QCheckBox* box : {form->CheckBox1, form->CheckBox3, form->CheckBox4, form->CheckBox5})
    EXPECT_TRUE(box->isChecked()) << box->objectName().toStdString();
  EXPECT_FALSE(form->CheckBox2->isChecked());
  // Shaded buttons follow the background and cannot be set by hand.
  EXPECT_FALSE(form->TitleShadowButton->isEnabled());
  EXPECT_FALSE(form->DescriptionShadowButton->isEnabled());
  EXPECT_FALSE(form->BevelButton->isEnabled());
  EXPECT_TRUE(form->FrameButton->isEnabled());
  EXPECT_TRUE(form->ScrollBox1->isHidden());
  EXPECT_TRUE(form->Button1->isHidden());
  EXPECT_EQ(form->ChosenTag(), 0);
  for (int i = 0; i < kTextureCount; ++i) {
    EXPECT_EQ(form->Textures[size_t(i)]->Tag, i + 1);
    EXPECT_EQ(Pixels(form->Textures[size_t(i)]->Picture()), Pixels(BuiltInTexture(i + 1)));
  }
  // All eight share the one dialog.
  EXPECT_EQ(form->FrameButton->ColorDialog(), &colourDialog);
}

TEST_F(Colours, ShadesFollowTheBackgroundWhileTheirBoxIsOn) {
  const TColor bg = RGBColor(200, 100, 50);
  const TColor kept = RGBColor(1, 2, 3);
  struct Case {
    const char* name;
    bool title, description, bevel;  // the boxes
  } cases[] = {
      {"all boxes on", true, true, true},
      {"title shadow by hand", false, true, true},
      {"description shadow by hand", true, false, true},
      {"bevel by hand", true, true, false},
      {"all by hand", false, false, false},
  };
  for (const Case& c : cases) {
    auto form = Open();
    form->CheckBox3->setChecked(c.title);
    form->CheckBox4->setChecked(c.description);
    form->CheckBox5->setChecked(c.bevel);
    for (TColorPickGroupButton* b : {form->TitleShadowButton, form->DescriptionShadowButton, form->BevelButton})
      b->SetColor(kept);
    form->BackGroundButton->SetColor(bg);
    EXPECT_EQ(form->TitleShadowButton->Color(), c.title ? DarkerColor(bg) : kept) << c.name;
    EXPECT_EQ(form->DescriptionShadowButton->Color(), c.description ? DarkerColor(bg) : kept) << c.name;
    EXPECT_EQ(form->BevelButton->Color(), c.bevel ? bg : kept) << c.name;
    EXPECT_EQ(form->TitleShadowButton->isEnabled(), !c.title) << c.name;
    EXPECT_EQ(form->DescriptionShadowButton->isEnabled(), !c.description) << c.name;
    EXPECT_EQ(form->BevelButton->isEnabled(), !c.bevel) << c.name;
  }
}

TEST_F(Colours, SwitchingABoxOnTakesTheShadeAtOnceAndOffKeepsIt) {
  auto form = Open();
  const TColor bg = RGBColor(90, 180, 30);
  form->BackGroundButton->SetColor(bg);
  form->CheckBox3->setChecked(false);
  form->CheckBox5->setChecked(false);
  EXPECT_TRUE(form->TitleShadowButton->isEnabled());
  EXPECT_EQ(form->TitleShadowButton->Color(), DarkerColor(bg));  // kept when switched off
  form->TitleShadowButton->SetColor(clRed);
  form->BevelButton->SetColor(clBlue);
  form->CheckBox3->setChecked(true);
  form->CheckBox5->setChecked(true);
  EXPECT_EQ(form->TitleShadowButton->Color(), DarkerColor(bg));
  EXPECT_EQ(form->BevelButton->Color(), bg);
  EXPECT_FALSE(form->TitleShadowButton->isEnabled());
  EXPECT_FALSE(form->BevelButton->isEnabled());
}

TEST_F(Colours, RestoringTheStateDoesNotRecomputeTheShades) {
  // The shadow kept with the state is the one shown, even with its box on: reading the
  // state is no change of the background.
  test::WriteAll(temp.File("TColorsForm.dfm"),
                 "[Window]\nWidth=600\nHeight=400\n[Controls]\nBackGroundButton=255\nTitleShadowButton=65280\n"
                 "CheckBox3=true\n");
  auto form = Open(temp.Path());
  EXPECT_EQ(form->BackGroundButton->Color(), clRed);
  EXPECT_EQ(form->TitleShadowButton->Color(), clLime);
  EXPECT_FALSE(form->TitleShadowButton->isEnabled());
}

TEST_F(Colours, ATextureClickedIsTheChosenBackground) {
  auto form = Open();
  form->CheckBox1->setChecked(false);
  EXPECT_FALSE(form->ScrollBox1->isHidden());
  EXPECT_FALSE(form->CheckBox2->isHidden());
  TFocussedImage* seventh = form->Textures[6];
  form->FocussedImage5Click(seventh);
  EXPECT_TRUE(seventh->Focussed());
  EXPECT_EQ(form->CurrentBg->Tag, 7);
  EXPECT_EQ(Pixels(form->CurrentBg->Picture()), Pixels(BuiltInTexture(7)));
  EXPECT_EQ(form->SelectedTexture, seventh);
  EXPECT_EQ(form->ChosenTag(), 7);
  form->FocussedImage5Click(form->Textures[1]);
  EXPECT_FALSE(seventh->Focussed());  // one focus mark in the box
  // "Use color only" wins over any texture chosen.
  form->CheckBox1->setChecked(true);
  EXPECT_EQ(form->ChosenTag(), 0);
  EXPECT_TRUE(form->ScrollBox1->isHidden());
  EXPECT_TRUE(form->CurrentBg->isHidden());
}

TEST_F(Colours, UncheckingColourOnlySelectsTheCurrentTexture) {
  const QString png = temp.File("paper.png");
  test::WritePicture(png, 40, 30);
  struct Case {
    const char* name;
    bool fromDisk;
    int tag;
  } cases[] = {{"after a texture from disk, the disk texture", true, kDiskTextureTag},
               {"after a built-in texture, its thumbnail", false, 5}};
  for (const Case& c : cases) {
    auto form = Open();
    form->CheckBox1->setChecked(false);
    if (c.fromDisk) {
      dialogs.AnswerOpen(png);
      form->Button1Click();
    } else {
      form->FocussedImage5Click(form->Textures[4]);
    }
    form->CheckBox1->setChecked(true);
    form->SelectedTexture = nullptr;
    form->CheckBox1->setChecked(false);
    ASSERT_NE(form->SelectedTexture, nullptr) << c.name;
    EXPECT_EQ(form->SelectedTexture, c.fromDisk ? form->CurrentBg : form->Textures[4]) << c.name;
    EXPECT_EQ(form->ChosenTag(), c.tag) << c.name;
  }
}

TEST_F(Colours, LoadFromDiskTakesAPictureAndKeepsItsName) {
  const QString png = temp.File("wall.png");
  test::WritePicture(png, 90, 70);
  auto form = Open();
  form->PictureFolder = temp.Path();
  form->CheckBox1->setChecked(false);
  dialogs.AnswerOpen(png);
  form->Button1->click();
  ASSERT_EQ(dialogs.History().size(), 1u);
  EXPECT_EQ(dialogs.History()[0].file.Filter, PictureFilter());
  EXPECT_EQ(dialogs.History()[0].file.InitialDir, temp.Path());
  EXPECT_EQ(form->TextureFile, png);
  EXPECT_EQ(form->CurrentBg->Tag, kDiskTextureTag);
  EXPECT_EQ(form->CurrentBg->Picture().Width(), 90);
  EXPECT_EQ(form->CurrentBg->Picture().PixelFormat(), pf24bit);
  EXPECT_EQ(form->ChosenTag(), kDiskTextureTag);
}

TEST_F(Colours, APictureThatCannotBeReadChangesNothing) {
  test::WriteAll(temp.File("broken.jpg"), "not a jpeg at all");
  test::WriteAll(temp.File("empty.png"), "");
  test::WriteAll(temp.File("notes.txt"), "a text, no picture");
  ASSERT_EQ(::mkfifo(QFile::encodeName(temp.File("pipe.png")).constData(), 0600), 0);
  QDir().mkpath(temp.File("folder.png"));
  const char* const files[] = {"broken.jpg", "empty.png", "pipe.png", "folder.png", "gone.png", "notes.txt"};
  auto form = Open();
  form->CheckBox1->setChecked(false);
  form->FocussedImage5Click(form->Textures[2]);
  for (const char* name : files) {
    dialogs.AnswerOpen(temp.File(name)).Answer(mrOk);
    form->Button1Click();  // a pipe must not hold it
    EXPECT_EQ(form->ChosenTag(), 3) << name;
    EXPECT_EQ(form->CurrentBg->Tag, 3) << name;
    EXPECT_TRUE(form->TextureFile.isEmpty()) << name;
  }
  EXPECT_EQ(dialogs.MessageTexts().size(), qsizetype(std::size(files)));
  // Cancelled: nothing asked further, nothing changed.
  dialogs.AnswerOpen(QString());
  form->Button1Click();
  EXPECT_EQ(form->ChosenTag(), 3);
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST_F(Colours, TheOpenerShowsTheAlbumsBackground) {
  const QString png = temp.File("own.png");
  test::WritePicture(png, 20, 20);
  struct Case {
    const char* name;
    int tag;
    QString file;
    int chosen;
  } cases[] = {
      {"a built-in texture", 12, {}, 12},
      {"a picture from disk", kDiskTextureTag, png, kDiskTextureTag},
      {"a picture from disk that is gone", kDiskTextureTag, temp.File("gone.png"), 0},
  };
  for (const Case& c : cases) {
    auto form = Open();
    form->ShowBackground(c.tag, c.file);
    EXPECT_FALSE(form->CheckBox1->isChecked()) << c.name;
    EXPECT_EQ(form->ChosenTag(), c.chosen) << c.name;
    if (c.tag == kDiskTextureTag) {
      EXPECT_EQ(form->TextureFile, c.file) << c.name;
    } else {
      EXPECT_TRUE(form->Textures[size_t(c.tag - 1)]->Focussed()) << c.name;
    }
  }
  auto form = Open();
  form->ShowBackground(0);
  form->ShowBackground(99);
  EXPECT_TRUE(form->CheckBox1->isChecked());
}

TEST_F(Colours, AcceptedValuesComeBackAndCancelledOnesDoNot) {
  const QString png = temp.File("tile.png");
  test::WritePicture(png, 16, 16);
  {
    auto form = Open(temp.Path());
    form->CheckBox3->setChecked(false);
    form->BackGroundButton->SetColor(RGBColor(10, 20, 30));
    form->TitleButton->SetColor(RGBColor(200, 0, 0));
    form->TitleShadowButton->SetColor(RGBColor(3, 0, 0));
    form->FrameButton->SetColor(clWhite);
    form->CheckBox1->setChecked(false);
    form->CheckBox2->setChecked(true);
    dialogs.AnswerOpen(png);
    form->Button1Click();
    form->accept();
  }
  {
    auto form = Open(temp.Path());
    EXPECT_EQ(form->BackGroundButton->Color(), RGBColor(10, 20, 30));
    EXPECT_EQ(form->TitleButton->Color(), RGBColor(200, 0, 0));
    EXPECT_EQ(form->TitleShadowButton->Color(), RGBColor(3, 0, 0));
    EXPECT_EQ(form->FrameButton->Color(), clWhite);
    EXPECT_EQ(form->BevelButton->Color(), RGBColor(10, 20, 30));
    EXPECT_FALSE(form->CheckBox3->isChecked());
    EXPECT_TRUE(form->TitleShadowButton->isEnabled());
    EXPECT_FALSE(form->CheckBox1->isChecked());
    EXPECT_TRUE(form->CheckBox2->isChecked());
    EXPECT_FALSE(form->ScrollBox1->isHidden());
    EXPECT_EQ(form->TextureFile, png);
    EXPECT_EQ(form->Edit1->text(), png);
    form->TitleButton->SetColor(clBlue);
    form->TextureFile = temp.File("other.png");
    form->reject();
  }
  auto form = Open(temp.Path());
  EXPECT_EQ(form->TitleButton->Color(), RGBColor(200, 0, 0));
  EXPECT_EQ(form->TextureFile, png);
}

}  // namespace
}  // namespace velmora
