// The web album wizard driven step by step as a user would, headless, with scripted
// message boxes and a build that only records what it was given.
#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

#include "dialogs/cpgroupbutton.h"
#include "export/MusicTagForm.h"
#include "export/WebU.h"
#include "pickers/FilepickerF.h"
#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

class WebWizardForm : public ::testing::Test {
 protected:
  test::TempFolder temp;
  test::FakeDialogs dialogs;
  RecordingShell shell;
  std::vector<int> shownPictures;
  std::vector<TWebAlbumSettings> builds;
  bool buildSucceeds = true;

  QString WebFolder() {
    QDir().mkpath(temp.File("web"));
    return temp.File("web");
  }

  // As an album read in a window of that colour stores them.
  static TWebAlbumSettings Stored() {
    TWebAlbumSettings s;
    s.BrowserBg = 0xE0E0E0;
    return s;
  }

  std::unique_ptr<TWebForm> Make(TWebAlbumSettings Settings = Stored()) {
    WebWizardHost host;
    host.Settings = Settings;
    host.WindowColour = 0xE0E0E0;
    host.Pictures = {{0, "/p/Sea.jpg"}, {0, "/p/Dunes.jpg"}, {1, "/p/Beach.jpg"}};
    host.StartFolder = WebFolder();
    host.StateFolder = temp.Path();
    host.ShowPicture = [this](int i) { shownPictures.push_back(i); };
    host.Build = [this](const TWebAlbumSettings& s) {
      builds.push_back(s);
      if (buildSucceeds) {
        test::WriteAll(s.MainFile, "<HTML></HTML>");
        QDir().mkpath(SupportFolderOf(s.MainFile));
      }
      return buildSucceeds;
    };
    host.dialogs = &dialogs;
    host.shell = &shell;
    return std::make_unique<TWebForm>(std::move(host));
  }

  // Steps 1 and 2 with the names as generated.
  void ToOptions(TWebForm& form) {
    form.FilePicker1->FileEdit()->setText("album");
    form.NextClick();
    ASSERT_EQ(form.Step(), WebStep::FileNames);
    form.NextClick();
    ASSERT_EQ(form.Step(), WebStep::Options);
  }
};

TEST_F(WebWizardForm, SixStepsToABuildWithTheChosenSettings) {
  auto form = Make();
  EXPECT_EQ(form->Step(), WebStep::MainFile);
  EXPECT_FALSE(form->BackButton->isEnabled());

  // Step 1: the name typed, the extension added.
  form->FilePicker1->FileEdit()->setText("My Trip");
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::FileNames);
  EXPECT_EQ(form->MainFile(), WebFolder() + "/My Trip.html");
  EXPECT_EQ(form->WebFolder(), WebFolder() + "/");

  // Step 2: the table shows the pictures and the names of the templates.
  EXPECT_EQ(form->StringGrid1->rowCount(), 4);  // three pictures and a spare row
  EXPECT_EQ(form->StringGrid1->item(2, 0)->text(), "2");
  EXPECT_EQ(form->StringGrid1->item(2, 1)->text(), "Beach.jpg");
  EXPECT_EQ(form->TableNames().Images, QStringList({"Image001", "Image002", "Image003"}));
  EXPECT_EQ(form->TableNames().Thumbs[2], "th_Image003");
  form->ComboBox1->setCurrentIndex(1);
  form->ComboBox2->setEditText("mine_");
  EXPECT_EQ(form->TableNames().Images[2], "003Beach");
  EXPECT_EQ(form->TableNames().Thumbs[2], "mine_003Beach");
  // Moving to a row shows its picture's page.
  form->StringGrid1->setCurrentCell(2, 2);
  EXPECT_EQ(shownPictures, std::vector<int>{2});
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::Options);

  // Step 3: the rules between the controls.
  EXPECT_EQ(form->QualityEdit->value(), 64);
  EXPECT_TRUE(form->OriginalCheck->isChecked());
  EXPECT_FALSE(form->ImageMaxEdit->isEnabled());
  EXPECT_FALSE(form->AdvancedButton->isVisibleTo(form.get()));
  form->LargeImagesCheck->setChecked(true);
  EXPECT_TRUE(form->ImageMaxEdit->isEnabled());
  form->MusicCheck->setChecked(true);
  EXPECT_TRUE(form->AdvancedButton->isVisibleTo(form.get()));
  dialogs.AnswerColor(TColor(0x123456));
  form->ColourButton->click();
  EXPECT_EQ(form->ColourButton->Color(), 0x123456);
  EXPECT_FALSE(form->DefaultBgCheck->isChecked());
  form->BackgroundGroup->button(1)->click();
  EXPECT_FALSE(form->ColourButton->isEnabled());
  EXPECT_TRUE(form->DefaultBgCheck->isChecked());
  EXPECT_EQ(form->ColourButton->Color(), 0xE0E0E0);
  form->TurnButtonGroup->button(3)->click();
  form->QualityEdit->setValue(85);
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::BackLink);

  // Step 4: a typed address.
  form->FilePicker2->FileEdit()->setText("http://example.org/home");
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::Build);

  // Step 5: the build gets everything the steps collected.
  form->NextClick();
  ASSERT_EQ(builds.size(), 1u);
  const TWebAlbumSettings& built = builds[0];
  EXPECT_EQ(built.MainFile, WebFolder() + "/My Trip.html");
  EXPECT_EQ(built.ImageNames, QStringList({"", "001Sea", "002Dunes", "003Beach"}));
  EXPECT_EQ(built.ThumbNames[3], "mine_003Beach");
  EXPECT_EQ(built.ImagePrefix, 1);
  EXPECT_EQ(built.ThumbPrefix, -1);
  EXPECT_EQ(built.JpegCompression, 85);
  EXPECT_EQ(built.Turnbuttons, 3);
  EXPECT_TRUE(built.LargeImages && built.PlayMusic && built.UseOriginalJpegs && built.BrowserTx);
  EXPECT_EQ(built.Backfile, "http://example.org/home");
  EXPECT_TRUE(built.BackLink.isEmpty());
  ASSERT_EQ(form->Step(), WebStep::Result);
  EXPECT_FALSE(form->NextButton->isVisibleTo(form.get()));

  // Step 6: the web folder, then the preview.
  EXPECT_EQ(form->FilePicker3->FileEdit()->text(), "My Trip.html");
  form->WebFolderClick();
  EXPECT_EQ(form->FilePicker3->SelectedFolder(), WebFolder() + "/My TripSPF");
  form->PreviewClick();
  EXPECT_EQ(form->result(), QDialog::Accepted);
  EXPECT_EQ(shell.Opened, QStringList{WebFolder() + "/My Trip.html"});
  EXPECT_TRUE(form->SettingsModified());
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST_F(WebWizardForm, TheMainFileStepRefusesBadNamesAndAsksBeforeOverwriting) {
  auto form = Make();
  struct Case {
    const char* name;
    QString typed;
    const char* says;
  } refused[] = {
      {"nothing typed", "", "Please type a name for the main html-file."},
      {"a folder in front", "sub/album", "sub/album is not a valid file name."},
      {"a way up", "../album", "../album is not a valid file name."},
  };
  for (const Case& c : refused) {
    dialogs.Answer(mrOk);
    form->FilePicker1->FileEdit()->setText(c.typed);
    form->NextClick();
    EXPECT_EQ(form->Step(), WebStep::MainFile) << c.name;
    EXPECT_EQ(dialogs.MessageTexts().last(), c.says) << c.name;
  }
  test::WriteAll(WebFolder() + "/old.htm", "x");
  form->FilePicker1->FileEdit()->setText("old.HTM");
  dialogs.Answer(mrNo);
  form->NextClick();
  EXPECT_EQ(form->Step(), WebStep::MainFile);
  EXPECT_EQ(dialogs.MessageTexts().last(), "This file exists, do you want to overwrite it?");
  dialogs.Answer(mrYes);
  form->NextClick();
  EXPECT_EQ(form->Step(), WebStep::FileNames);
  EXPECT_EQ(form->MainFile(), WebFolder() + "/old.htm");
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST_F(WebWizardForm, TypedNamesThatCannotBeFilesKeepTheStep) {
  auto form = Make();
  form->FilePicker1->FileEdit()->setText("album");
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::FileNames);
  struct Case {
    const char* name;
    int row, column;
    QString typed;
    const char* says;
  } cases[] = {
      {"emptied", 1, 2, "", "Please type a file name for the image of picture 2."},
      {"another folder", 2, 3, "../th_x", "may not hold \"/\""},
      {"a way up", 0, 2, "..", "may not hold \"..\""},
      {"the same as another", 2, 2, "Image001",
       "the image of picture 1 and the image of picture 3 would both be written as \"Image001.jpg\""},
  };
  for (const Case& c : cases) {
    QTableWidgetItem* item = form->StringGrid1->item(c.row, c.column);
    const QString before = item->text();
    item->setText(c.typed);
    form->StringGrid1->setCurrentCell(3, 0);
    dialogs.Answer(mrOk);
    form->NextClick();
    EXPECT_EQ(form->Step(), WebStep::FileNames) << c.name;
    EXPECT_TRUE(dialogs.MessageTexts().last().contains(c.says)) << c.name << ": " << dialogs.MessageTexts().last().toStdString();
    // The cursor goes to the name to change.
    EXPECT_EQ(form->StringGrid1->currentRow(), c.row) << c.name;
    EXPECT_EQ(form->StringGrid1->currentColumn(), c.column) << c.name;
    item->setText(before);
  }
  // The numbered names with an empty prefix name thumbnails like their images.
  form->ComboBox2->setCurrentIndex(6);
  dialogs.Answer(mrOk);
  form->NextClick();
  EXPECT_EQ(form->Step(), WebStep::FileNames);
  EXPECT_TRUE(dialogs.MessageTexts().last().contains("the image of picture 1 and the thumbnail of picture 1"));
  form->ComboBox2->setCurrentIndex(0);
  form->NextClick();
  EXPECT_EQ(form->Step(), WebStep::Options);
  EXPECT_EQ(dialogs.Unused(), 0u);
}

TEST_F(WebWizardForm, LargeImagesMustNotMeetTheTypedNames) {
  auto form = Make();
  form->FilePicker1->FileEdit()->setText("album");
  form->NextClick();
  form->StringGrid1->item(1, 3)->setText("Image001_lg");
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::Options);
  form->LargeImagesCheck->setChecked(true);
  dialogs.Answer(mrOk);
  form->NextClick();
  EXPECT_EQ(form->Step(), WebStep::Options);
  EXPECT_TRUE(dialogs.MessageTexts().last().contains("Go back to step 2"));
  form->LargeImagesCheck->setChecked(false);
  form->NextClick();
  EXPECT_EQ(form->Step(), WebStep::BackLink);
}

TEST_F(WebWizardForm, GoingBackAndOnReadsTheControlsAgain) {
  auto form = Make();
  ToOptions(*form);
  form->QualityEdit->setValue(30);
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::BackLink);
  EXPECT_EQ(form->Settings().JpegCompression, 30);
  form->BackClick();
  ASSERT_EQ(form->Step(), WebStep::Options);
  EXPECT_EQ(form->QualityEdit->value(), 30);
  form->QualityEdit->setValue(40);
  form->AlignmentGroup->button(0)->click();
  form->NextClick();
  EXPECT_EQ(form->Settings().JpegCompression, 40);
  EXPECT_EQ(form->Settings().PageAlignment, 0);
  for (int back = 0; back < 3; ++back) form->BackClick();
  EXPECT_EQ(form->Step(), WebStep::MainFile);
  form->BackClick();
  EXPECT_EQ(form->Step(), WebStep::MainFile);
}

TEST_F(WebWizardForm, ExitKeepsTheStepsPassedAndMarksOnlyWhatIsStored) {
  {
    // Only the large size changed, large images off: the album is not marked.
    auto form = Make();
    ToOptions(*form);
    form->ImageMaxEdit->setValue(900);
    form->NextClick();
    form->ExitClick();
    EXPECT_EQ(form->result(), QDialog::Rejected);
    EXPECT_EQ(form->Settings().ImageMax, 900);
    EXPECT_FALSE(form->SettingsModified());
  }
  {
    auto form = Make();
    ToOptions(*form);
    form->SharpenCheck->setChecked(true);
    form->NextClick();
    form->ExitClick();
    EXPECT_TRUE(form->Settings().SharpenImages);
    EXPECT_TRUE(form->SettingsModified());
    EXPECT_TRUE(builds.empty());
  }
}

TEST_F(WebWizardForm, TheBackLinkStepStartsAtTheLastLinkAndPicksAFile) {
  QDir().mkpath(temp.File("site"));
  test::WriteAll(temp.File("site/index.html"), "x");
  TWebAlbumSettings settings = Stored();
  settings.BackLink = temp.File("site/index.html");
  settings.Backfile = "../../site/index.html";
  auto form = Make(settings);
  ToOptions(*form);
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::BackLink);
  EXPECT_EQ(form->FilePicker2->SelectedFolder(), temp.File("site"));
  EXPECT_EQ(form->FilePicker2->FileEdit()->text(), "index.html");
  form->NextClick();
  EXPECT_EQ(form->Settings().BackLink, temp.File("site/index.html"));
  EXPECT_EQ(form->Settings().Backfile, "../../site/index.html");
  EXPECT_FALSE(form->SettingsModified());

  // Without the file the picker opens at the web folder and shows the stored link.
  QFile::remove(temp.File("site/index.html"));
  QDir(temp.File("site")).removeRecursively();
  auto again = Make(settings);
  ToOptions(*again);
  again->NextClick();
  EXPECT_EQ(again->FilePicker2->SelectedFolder(), WebFolder());
  EXPECT_EQ(again->FilePicker2->FileEdit()->text(), "../../site/index.html");
}

TEST_F(WebWizardForm, AFailedBuildClosesTheWizard) {
  buildSucceeds = false;
  auto form = Make();
  ToOptions(*form);
  form->NextClick();
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::Build);
  form->NextClick();
  EXPECT_EQ(builds.size(), 1u);
  EXPECT_EQ(form->result(), QDialog::Rejected);
  EXPECT_NE(form->Step(), WebStep::Result);
}

TEST_F(WebWizardForm, TheMusicTagDialogShowsAndSetsTheAlbumsTag) {
  auto form = Make();
  ToOptions(*form);
  form->MusicCheck->setChecked(true);
  bool sawBgSound = false;
  QTimer::singleShot(0, form.get(), [&] {
    auto* tags = qobject_cast<TMusicTagForm*>(QApplication::activeModalWidget());
    ASSERT_TRUE(tags);
    EXPECT_EQ(tags->windowTitle(), "Background Music Tag");
    sawBgSound = tags->RadioButton1->isChecked();
    tags->RadioButton2->setChecked(true);
    tags->accept();
  });
  form->AdvancedClick();
  EXPECT_TRUE(sawBgSound);
  EXPECT_FALSE(form->Settings().BackgroundMusicTag);
  EXPECT_TRUE(form->SettingsModified());
}

TEST_F(WebWizardForm, ShowModalRunsUntilTheWizardIsClosedAlsoAcrossTheBuild) {
  auto form = Make();
  QTimer::singleShot(0, form.get(), [&] {
    EXPECT_EQ(QApplication::activeModalWidget(), form.get());
    ToOptions(*form);
    form->NextClick();
    form->NextClick();
    form->NextClick();  // hides the wizard for the build and shows it again
    EXPECT_EQ(form->Step(), WebStep::Result);
    EXPECT_TRUE(form->isVisible());
    form->PreviewClick();
  });
  EXPECT_EQ(form->ShowModal(), QDialog::Accepted);
  EXPECT_EQ(builds.size(), 1u);
}

}  // namespace

namespace {

TEST_F(WebWizardForm, ATypedPrefixOfTheLastRunStartsEmptyAndMustBeChosenAgain) {
  TWebAlbumSettings settings = Stored();
  settings.ThumbPrefix = -1;
  settings.ImagePrefix = 2;
  auto form = Make(settings);
  form->FilePicker1->FileEdit()->setText("album");
  form->NextClick();
  ASSERT_EQ(form->Step(), WebStep::FileNames);
  EXPECT_EQ(form->ComboBox1->currentIndex(), 2);
  EXPECT_EQ(form->ComboBox2->currentText(), "");
  EXPECT_EQ(form->TableNames().Thumbs[0], "Sea");
  // Thumbnails named like their pictures would overwrite them.
  dialogs.Answer(mrOk);
  form->NextClick();
  EXPECT_EQ(form->Step(), WebStep::FileNames);
  EXPECT_TRUE(dialogs.MessageTexts().last().contains("the image of picture 1 and the thumbnail of picture 1"));
  form->ComboBox2->setEditText("small_");
  form->NextClick();
  EXPECT_EQ(form->Step(), WebStep::Options);
  EXPECT_EQ(form->Settings().ThumbPrefix, -1);
  EXPECT_EQ(form->Settings().ThumbNames[1], "small_Sea");
}

TEST_F(WebWizardForm, EnterEditsANameButNotTheFixedColumns) {
  auto form = Make();
  form->FilePicker1->FileEdit()->setText("album");
  form->NextClick();
  auto pressEnter = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->StringGrid1, &press);
    return form->StringGrid1->viewport()->findChild<QLineEdit*>();
  };
  form->StringGrid1->setCurrentCell(1, 1);
  EXPECT_EQ(pressEnter(), nullptr);
  EXPECT_EQ(form->Step(), WebStep::FileNames);
  form->StringGrid1->setCurrentCell(1, 2);
  QLineEdit* editor = pressEnter();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "Image002");
  EXPECT_EQ(form->Step(), WebStep::FileNames);
}

}  // namespace
