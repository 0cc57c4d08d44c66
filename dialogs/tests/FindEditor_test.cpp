#include "dialogs/FindEditorU.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "platform/DefaultProgram.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
namespace {

class FindEditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = folder_.File("editor");
    test::WriteAll(program_, "#!/bin/sh\n");
    QFile::setPermissions(program_, QFile::permissions(program_) | QFile::ExeOwner);
  }
  QColor TextColour(const TFindEditorForm& d) { return d.Edit1->palette().color(QPalette::Text); }

  test::TempFolder folder_;
  QString program_;
  FixedDefaultProgram lookup_;
  test::FakeDialogs dialogs_;
};

TEST_F(FindEditorTest, ShowsTheProgramAndWhetherItExists) {
  TFindEditorForm d(program_, "/photos/beach.JPG", &lookup_, &dialogs_);
  EXPECT_EQ(d.windowTitle(), "Specify Picture Editor for .JPG");
  EXPECT_EQ(TextColour(d), QColor(Qt::black));
  EXPECT_TRUE(d.CheckBox1->isHidden());
  EXPECT_TRUE(d.FrameLabel1->isHidden());
  d.Edit1->setText(folder_.File("missing"));
  EXPECT_EQ(TextColour(d), QColor(Qt::red));
  d.Edit1->setText(folder_.Path());
  EXPECT_EQ(TextColour(d), QColor(Qt::red)) << "a folder is no program";
}

TEST_F(FindEditorTest, OkNeedsAProgramThatExists) {
  TFindEditorForm d(folder_.File("gone"), "/photos/a.png", &lookup_, &dialogs_);
  dialogs_.Answer(mrOk);
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"The program file does not exist. Try again or cancel."});
  d.Edit1->setText(program_);
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.Program(), program_);
}

TEST_F(FindEditorTest, BrowsingOffersProgramsAndShowsTheDefaultCheck) {
  struct Case {
    const char* name;
    QString chosen;
    bool replaced;
  } cases[] = {
      {"cancelled", QString(), false},
      {"the same program in another case", program_.toUpper(), false},
      {"another program", "/usr/bin/true", true},
  };
  for (const auto& c : cases) {
    TFindEditorForm d(program_, "/photos/a.png", &lookup_, &dialogs_);
    dialogs_.AnswerOpen(c.chosen);
    d.BrowseClick();
    EXPECT_TRUE(dialogs_.History().back().file.ExecutablesOnly) << c.name;
    EXPECT_EQ(d.Program(), c.replaced ? c.chosen : program_) << c.name;
    EXPECT_EQ(!d.CheckBox1->isHidden(), c.replaced) << c.name;
  }
}

// A program typed in may be made the type's default as well; a text set by the program
// (the editor used so far) offers nothing, and a caller that disabled the box keeps it away.
TEST_F(FindEditorTest, ATypedProgramOffersTheDefaultCheck) {
  struct Case {
    const char* name;
    bool typed;
    bool disabledByCaller;
    bool offered;
  } cases[] = {
      {"typed", true, false, true},
      {"set, not typed", false, false, false},
      {"typed, the caller keeps the type's choice", true, true, false},
  };
  for (const Case& c : cases) {
    TFindEditorForm d(QString(), "/photos/a.png", &lookup_, &dialogs_);
    if (c.disabledByCaller) d.CheckBox1->setEnabled(false);
    if (c.typed) {
      // Typed key by key, as the keyboard gives it.
      for (const QChar ch : program_) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(d.Edit1, &key);
      }
    } else {
      d.Edit1->setText(program_);
    }
    EXPECT_EQ(d.Program(), program_) << c.name;
    EXPECT_EQ(!d.CheckBox1->isHidden(), c.offered) << c.name;
    EXPECT_EQ(!d.FrameLabel1->isHidden(), c.offered) << c.name;
  }
}

TEST_F(FindEditorTest, SystemDefaultAsksForThePictureFile) {
  lookup_.Program = program_;
  TFindEditorForm d("", "/photos/a.png", &lookup_, &dialogs_);
  d.SystemDefaultClick();
  EXPECT_EQ(lookup_.Asked, QStringList{"/photos/a.png"});
  EXPECT_EQ(d.Program(), program_);
  EXPECT_FALSE(d.CheckBox1->isHidden());
  EXPECT_FALSE(d.Image1->pixmap().isNull());
}

TEST_F(FindEditorTest, NoSystemDefaultKeepsTheChoice) {
  TFindEditorForm d(program_, "/photos/a.xyz", &lookup_, &dialogs_);
  d.SystemDefaultClick();
  EXPECT_EQ(d.Program(), program_);
  EXPECT_TRUE(d.CheckBox1->isHidden());
}

// Any executable is a program, whatever its name; a file the user may not run is refused
// with a message that says so, whatever its name.
TEST_F(FindEditorTest, OkNeedsAnExecutableFile) {
  const QString plain = folder_.File("editor.exe");
  test::WriteAll(plain, "#!/bin/sh\n");
  QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
  TFindEditorForm d(plain, "/photos/a.png", &lookup_, &dialogs_);
  EXPECT_EQ(TextColour(d), QColor(Qt::red));
  dialogs_.Answer(mrOk);
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Rejected);
  EXPECT_EQ(dialogs_.MessageTexts(), QStringList{"The file is not a program. Try again or cancel."});
  d.Edit1->setText(program_);  // "editor", without any extension
  d.accept();
  EXPECT_EQ(d.result(), QDialog::Accepted);
}

TEST_F(FindEditorTest, InstalledEditorsAreOfferedAndPicked) {
  TFindEditorForm d("", "/photos/a.png", &lookup_, &dialogs_);
  EXPECT_TRUE(d.EditorBox->isHidden()) << "none installed: nothing offered";
  d.SetInstalledEditors({program_, "/usr/bin/true"});
  ASSERT_FALSE(d.EditorBox->isHidden());
  EXPECT_EQ(d.EditorBox->count(), 3);
  EXPECT_EQ(d.EditorBox->itemText(1), "editor");
  emit d.EditorBox->activated(1);
  EXPECT_EQ(d.Program(), program_);
  EXPECT_FALSE(d.CheckBox1->isHidden()) << "a new choice may become the type's default";
  emit d.EditorBox->activated(0);
  EXPECT_EQ(d.Program(), program_) << "the heading chooses nothing";
}

}  // namespace
}  // namespace velmora
