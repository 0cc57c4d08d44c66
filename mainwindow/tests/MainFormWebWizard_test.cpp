// The web album wizard's command in the main window: what it asks first, where the wizard
// opens, and that the settings it collects go into the album and its file.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "export/WebU.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "pickers/FilepickerF.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static DuzevSettings& Settings(TMainForm& Form) { return Form.Settings; }
};
}  // namespace velmora

using namespace velmora;

namespace {

class WebWizardCommand : public ::testing::Test, protected test::SandboxFakes {
 protected:
  QString album;

  std::unique_ptr<TMainForm> MakeWithAlbum() {
    auto window = MakeSandboxWindow();
    album = test::MakeAlbum(temp.Path(), {"trip.alb", 3, 320, 240});
    EXPECT_TRUE(Open(*window));
    return window;
  }

  bool Open(TMainForm& window) {
    window.OpenAlbum(album);
    return test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    });
  }

  // Runs the command; Steps drives the wizard once it is shown, then closes it.
  void RunWizard(TMainForm& window, const std::function<void(TWebForm&)>& Steps) {
    bool shown = false;
    // The command processes messages before the wizard exists: wait for it to be shown.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
      auto* form = qobject_cast<TWebForm*>(QApplication::activeModalWidget());
      if (!form) return;
      poll.stop();
      shown = true;
      Steps(*form);
      if (form->isVisible()) form->ExitClick();
    });
    poll.start();
    window.Actions()["acSaveasWebPage"]->trigger();
    poll.stop();
    EXPECT_TRUE(shown);
  }
};

TEST_F(WebWizardCommand, WithoutPicturesItAsksFirst) {
  auto window = MakeSandboxWindow();
  dialogs.Answer(mrYes);
  window->Actions()["acSaveasWebPage"]->trigger();
  EXPECT_EQ(dialogs.MessageTexts(), QStringList{"Your current album contains no pictures, cancel the webpage?"});
  EXPECT_EQ(window->findChild<TWebForm*>(), nullptr);

  // No goes on to the wizard, over an empty table.
  dialogs.Answer(mrNo);
  RunWizard(*window, [](TWebForm& form) { EXPECT_EQ(form.StringGrid1->rowCount(), 1); });
}

TEST_F(WebWizardCommand, TheWizardOpensOverTheAlbumAtTheWebFolderOrTheAlbumsFolder) {
  auto window = MakeWithAlbum();
  // From the light table the album view is entered: the table shows its pages.
  window->Actions()["acLightTable"]->trigger();
  ASSERT_TRUE(MainFormProbe::Document(*window).LightTableView);
  MainFormProbe::Settings(*window).WebPath = temp.File("gone");
  RunWizard(*window, [&](TWebForm& form) {
    EXPECT_FALSE(MainFormProbe::Document(*window).LightTableView);
    EXPECT_EQ(QDir(form.FilePicker1->SelectedFolder()), QDir(temp.Path()));
    EXPECT_EQ(form.StringGrid1->rowCount(), 4);
    EXPECT_EQ(form.StringGrid1->item(1, 1)->text(), "pic2.jpg");
    EXPECT_EQ(form.StringGrid1->item(2, 0)->text(), "3");  // one picture a page
  });
  EXPECT_TRUE(MainFormProbe::Settings(*window).WebPath.isEmpty());

  QDir().mkpath(temp.File("web"));
  MainFormProbe::Settings(*window).WebPath = temp.File("web");
  RunWizard(*window, [&](TWebForm& form) {
    EXPECT_EQ(QDir(form.FilePicker1->SelectedFolder()), QDir(temp.File("web")));
  });
}

TEST_F(WebWizardCommand, TheStepsPassedGoIntoTheAlbumAndItsFile) {
  auto window = MakeWithAlbum();
  MainFormProbe::Document(*window).Modified = false;
  QDir().mkpath(temp.File("web"));
  MainFormProbe::Settings(*window).WebPath = temp.File("web");
  RunWizard(*window, [&](TWebForm& form) {
    form.FilePicker1->FileEdit()->setText("trip");
    form.NextClick();
    form.ComboBox1->setCurrentIndex(2);
    form.NextClick();
    ASSERT_EQ(form.Step(), WebStep::Options);
    form.QualityEdit->setValue(77);
    form.SharpenCheck->setChecked(true);
    form.LargeImagesCheck->setChecked(true);
    form.ImageMaxEdit->setValue(1024);
    form.NextClick();
    form.FilePicker2->FileEdit()->setText("http://example.org/");
    form.NextClick();
    ASSERT_EQ(form.Step(), WebStep::Build);
    // Left before the build: what the steps took stays.
  });
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  const TWebAlbumSettings& web = MainFormProbe::Album(*window).Web;
  EXPECT_EQ(web.ImagePrefix, 2);
  EXPECT_EQ(web.JpegCompression, 77);
  EXPECT_TRUE(web.SharpenImages && web.LargeImages);
  EXPECT_EQ(web.ImageMax, 1024);
  EXPECT_EQ(web.Backfile, "http://example.org/");
  EXPECT_EQ(web.ImageNames, QStringList({"", "pic1", "pic2", "pic3"}));
  // Left with Exit: the web folder is not taken.
  EXPECT_EQ(MainFormProbe::Settings(*window).WebPath, temp.File("web"));

  // Saved and opened again, the album gives the settings back.
  ASSERT_TRUE(window->SaveAlbumFile(album));
  EXPECT_TRUE(test::ReadAll(album).contains("Jpeg Compression=77"));
  MainFormProbe::Album(*window).Web = TWebAlbumSettings();
  ASSERT_TRUE(Open(*window));
  const TWebAlbumSettings& read = MainFormProbe::Album(*window).Web;
  EXPECT_EQ(read.ImagePrefix, 2);
  EXPECT_EQ(read.JpegCompression, 77);
  EXPECT_TRUE(read.SharpenImages && read.LargeImages);
  EXPECT_EQ(read.ImageMax, 1024);
  EXPECT_EQ(read.Backfile, "http://example.org/");
}

}  // namespace
