// The main window's colours, thumbnail highlight, frame and wallpaper commands.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "dialogs/ColorsU.h"
#include "dialogs/FrameU.h"
#include "dialogs/WallpaperU.h"
#include "dialogs/cpgroupbutton.h"
#include "foundations/FastInifile.h"
#include "foundations/GraphicsRoutines.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "platform/FormatSettings.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WhenShown.h"

namespace velmora {
// The window keeps its state to itself; the tests read and set it here.
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static DuzevSettings& Settings(TMainForm& Form) { return Form.Settings; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static PageControls& Page(TMainForm& Form) { return Form.Page; }
  static QString TempFolder(const TMainForm& Form) { return Form.Run.TempFolder; }
};
}  // namespace velmora

using namespace velmora;
using velmora::test::WhenShown;
using velmora::test::FakeDialogs;
using velmora::test::PumpUntil;
using velmora::test::TempFolder;

namespace {

// A colour dialog where the user also changes the third custom colour.
class CustomisingDialogs : public FakeDialogs {
 public:
  std::optional<TColor> ChooseColor(const ColorRequest& request) override {
    const std::optional<TColor> chosen = FakeDialogs::ChooseColor(request);
    if (request.CustomColors) {
      SeenCustom = *request.CustomColors;
      // Like the real dialog, only an accepted one gives its custom colours back.
      if (chosen) (*request.CustomColors)[2] = 0x123456;
    }
    return chosen;
  }
  std::array<TColor, 16> SeenCustom{};
};

class Colours : public ::testing::Test {
 protected:
  TempFolder temp;
  CustomisingDialogs dialogs;
  FixedScreenInfo screen{QSize(1280, 1024), QRect(0, 0, 1280, 994), 17, 96};
  RecordingScreenSaver saver;
  RecordingShell shell;

  void TearDown() override { SetDecimalSeparator('.'); }

  std::unique_ptr<TMainForm> Make() { return test::MakeSandboxWindow(temp, dialogs, screen, shell, saver); }

  // The window with an album's display keys read.
  std::unique_ptr<TMainForm> WithDisplay(const QByteArray& keys) {
    auto window = Make();
    THashIniFile ini{QString()};
    ini.LoadFromBytes(keys);
    window->ReadAlbumSettings(ini);
    MainFormProbe::Document(*window).Modified = false;
    return window;
  }

  static std::unique_ptr<THashIniFile> Written(TMainForm& window) {
    auto ini = std::make_unique<THashIniFile>(QString());
    window.WriteAlbumSettings(*ini);
    return ini;
  }
};

TEST_F(Colours, TheColoursDialogShowsTheAlbumsColoursAndAppliesThemOnOK) {
  auto window = WithDisplay(
      "[Colors]\r\nBackgroundColor=255\r\nThumbBackgroundColor=65280\r\nBevelColor=16711680\r\n"
      "[TitleFont]\r\nColor=65535\r\nShadowColor=8421504\r\nDoShaded=0\r\n"
      "[DescriptionFont]\r\nColor=16776960\r\nShadowColor=4210752\r\n"
      "[DisplayFormat]\r\nBevelBackground=0\r\nBorder=1\r\n[Colors]\r\nFrameColor=12632256\r\n");
  const TColor background = RGBColor(10, 120, 230);
  bool came = false;
  const auto poll1 = WhenShown<TColorsForm>(
      [&](TColorsForm& form) {
        EXPECT_EQ(form.BackGroundButton->Color(), clRed);
        EXPECT_EQ(form.ThumbsBackgroundButton->Color(), clLime);
        EXPECT_EQ(form.BevelButton->Color(), clBlue);
        EXPECT_EQ(form.TitleButton->Color(), clYellow);
        EXPECT_EQ(form.TitleShadowButton->Color(), clGray);
        EXPECT_EQ(form.DescriptionButton->Color(), clAqua);
        EXPECT_EQ(form.DescriptionShadowButton->Color(), 0x404040);
        EXPECT_FALSE(form.CheckBox3->isChecked());
        EXPECT_TRUE(form.CheckBox4->isChecked());
        EXPECT_FALSE(form.CheckBox5->isChecked());
        EXPECT_EQ(form.FrameButton->Color(), clSilver);
        EXPECT_TRUE(form.FrameButton->isEnabled());
        EXPECT_TRUE(form.CheckBox1->isChecked());
        form.BackGroundButton->SetColor(background);
        form.CheckBox1->setChecked(false);
        form.FocussedImage5Click(form.Textures[4]);
        form.CheckBox2->setChecked(true);
        form.accept();
      },
      &came);
  (*window->Actions().Find("acColors")).trigger();
  ASSERT_TRUE(came);

  const auto ini = Written(*window);
  EXPECT_EQ(ini->ReadInteger("Colors", "BackgroundColor", 0), background);
  // The description shadow is shaded from the background; the title shadow and the bevel
  // were set by hand and keep their colours.
  EXPECT_EQ(ini->ReadInteger("DescriptionFont", "ShadowColor", 0), DarkerColor(background));
  EXPECT_EQ(ini->ReadInteger("TitleFont", "ShadowColor", 0), clGray);
  EXPECT_EQ(ini->ReadInteger("Colors", "BevelColor", 0), clBlue);
  EXPECT_EQ(ini->ReadInteger("Colors", "FrameColor", 0), clSilver);
  EXPECT_EQ(ini->ReadInteger("BackGround", "Bitmap", 0), 5);
  EXPECT_TRUE(ini->ReadBool("BackGround", "Bitmap for Thumbs", false));
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  const PageControls& page = MainFormProbe::Page(*window);
  EXPECT_EQ(page.Backholder.Image(), BuiltInTexture(5).Image());
  EXPECT_TRUE(page.Scrollbox1->HasBackBmp());
  EXPECT_TRUE(page.SlotControls[0].PictureBorder->BackBmp().HasImage);
  // The dialog's state is kept in the run's temp folder.
  EXPECT_TRUE(QFile::exists(QDir(MainFormProbe::TempFolder(*window)).filePath("TColorsForm.dfm")));
}

TEST_F(Colours, CancellingTheColoursDialogChangesNothing) {
  auto window = WithDisplay("[Colors]\r\nBackgroundColor=255\r\n");
  bool came = false;
  const auto poll2 = WhenShown<TColorsForm>(
      [](TColorsForm& form) {
        form.BackGroundButton->SetColor(clBlue);
        form.reject();
      },
      &came);
  (*window->Actions().Find("acColors")).trigger();
  ASSERT_TRUE(came);
  EXPECT_EQ(Written(*window)->ReadInteger("Colors", "BackgroundColor", 0), clRed);
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);
}

// OK on the dialog as it opens keeps the album's background: the texture or picture the
// album has is the one chosen in the dialog.
TEST_F(Colours, TheAlbumsBackgroundSurvivesAnUnchangedDialog) {
  test::WritePicture(temp.File("paper.png"), 12, 10);
  struct Case {
    const char* name;
    QByteArray keys;
    int tag;
  } cases[] = {
      {"a built-in texture", "Bitmap=9\r\n", 9},
      {"a picture from disk", "Bitmap=1000\r\nCustomBm=*rel*paper.png\r\n", kDiskTextureTag},
  };
  for (const Case& c : cases) {
    auto window = Make();
    MainFormProbe::Settings(*window).OpenPath = temp.Path() + "/";
    THashIniFile read{QString()};
    read.LoadFromBytes("[BackGround]\r\n" + c.keys);
    window->ReadAlbumSettings(read);
    bool came = false;
    const auto poll3 = WhenShown<TColorsForm>(
        [&](TColorsForm& form) {
          EXPECT_FALSE(form.CheckBox1->isChecked()) << c.name;
          EXPECT_EQ(form.ChosenTag(), c.tag) << c.name;
          form.accept();
        },
        &came);
    (*window->Actions().Find("acColors")).trigger();
    ASSERT_TRUE(came) << c.name;
    EXPECT_EQ(Written(*window)->ReadInteger("BackGround", "Bitmap", 0), c.tag) << c.name;
    if (c.tag == kDiskTextureTag) {
      EXPECT_EQ(MainFormProbe::Settings(*window).TextureFolder, temp.Path()) << c.name;
    }
  }
}

TEST_F(Colours, FrameOptionsSetTheFramesOfThePictures) {
  auto window = WithDisplay("[Colors]\r\nBackgroundColor=255\r\n[DisplayFormat]\r\nFrameWidth=30\r\n");
  QAction* item = window->MenuItem("FrameOptions1");
  struct Case {
    const char* name;
    int choice;  // 1 Border, 2 Shadow, 3 No Frame
    bool border, shadow;
    TColor colour;
  } cases[] = {
      {"a border in the colour chosen", 1, true, false, clLime},
      {"a shadow in the window colour", 2, false, true, clRed},
      {"no frame", 3, false, false, clRed},
  };
  for (const Case& c : cases) {
    bool came = false;
    const auto poll4 = WhenShown<TFrameForm>(
        [&](TFrameForm& form) {
          form.BorderColorButton->SetColor(clLime);
          form.SpinEdit1->setValue(50);
          (c.choice == 1 ? form.RadioButton1 : c.choice == 2 ? form.RadioButton2 : form.RadioButton3)->setChecked(true);
          form.accept();
        },
        &came);
    item->trigger();
    ASSERT_TRUE(came) << c.name;
    const auto ini = Written(*window);
    EXPECT_EQ(ini->ReadBool("DisplayFormat", "Border", false), c.border) << c.name;
    EXPECT_EQ(ini->ReadBool("DisplayFormat", "Shadow", false), c.shadow) << c.name;
    EXPECT_EQ(ini->ReadInteger("DisplayFormat", "FrameWidth", 0), 50) << c.name;
    if (c.choice != 3) {
      EXPECT_EQ(ini->ReadInteger("Colors", "FrameColor", 0), c.colour) << c.name;
    }
    EXPECT_TRUE(MainFormProbe::Document(*window).Modified) << c.name;
  }
  // The dialog opens with what the album has: no frames now.
  bool came = false;
  const auto poll5 = WhenShown<TFrameForm>(
      [](TFrameForm& form) {
        EXPECT_TRUE(form.RadioButton3->isChecked());
        EXPECT_EQ(form.SpinEdit1->value(), 50);
        form.reject();
      },
      &came);
  item->trigger();
  EXPECT_TRUE(came);
}

TEST_F(Colours, ThumbsHighlightTakesTheColourChosenAndKeepsCustomColours) {
  auto window = Make();
  QStringList& custom = MainFormProbe::Settings(*window).CustomColors;
  const QStringList before = custom;
  ASSERT_EQ(before.size(), 16);
  dialogs.AnswerColor(std::nullopt).AnswerColor(clRed);
  QAction* action = window->Actions().Find("acThumbsHighlight");
  action->trigger();  // cancelled
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);
  EXPECT_EQ(custom, before);
  action->trigger();
  ASSERT_EQ(dialogs.ColorsShown().size(), 2u);
  EXPECT_EQ(dialogs.ColorsShown()[0].Color, TColor(0x4EFE68));
  EXPECT_EQ(dialogs.SeenCustom[0], TColor(0x404000));  // Duzev.Ini's first custom colour
  EXPECT_EQ(MainFormProbe::Album(*window).ThumbHighlight, clRed);
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  EXPECT_EQ(Written(*window)->ReadInteger("DisplayFormat", "ThumbHighlight", 0), clRed);
  // The custom colour changed in the dialog goes back to the settings; the rest stay.
  EXPECT_EQ(custom[2], "ColorC=00123456");
  for (int i : {0, 1, 3, 15}) EXPECT_EQ(custom[i], before[i]) << i;
}

TEST_F(Colours, WallpaperOptionsNeedASelectedPicture) {
  auto window = Make();
  QAction* action = window->Actions().Find("acWallpaper");
  bool came = false;
  {
    const auto poll6 = WhenShown<TWallpaperOptionsForm>([](TWallpaperOptionsForm& form) { form.reject(); }, &came);
    action->trigger();
    PumpUntil([] { return false; }, 50);
    EXPECT_FALSE(came);
  }

  const QString album = test::MakeAlbum(temp.File("Docs"));
  window->show();
  window->OpenAlbum(album);
  ASSERT_TRUE(PumpUntil([&] {
    auto& list = MainFormProbe::Document(*window).Picturelist;
    return list && list->GetIdle() && list->Count() == 3;
  }));
  TPicturelist& list = *MainFormProbe::Document(*window).Picturelist;
  list.SelectThumb(&list.GetPicture(0)->Thumb);
  const auto poll7 = WhenShown<TWallpaperOptionsForm>(
      [](TWallpaperOptionsForm& form) {
        EXPECT_EQ(form.StateFolder, QString());
        form.accept();
      },
      &came);
  action->trigger();
  EXPECT_TRUE(came);
  window->close();
}

}  // namespace
