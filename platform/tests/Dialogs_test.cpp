#include "platform/Dialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QLabel>
#include <QDialog>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/Thread.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

using namespace velmora;
using velmora::test::FakeDialogs;

TEST(FakeDialogs, AnswersInOrderAndRecordsEverythingShown) {
  FakeDialogs fake;
  fake.Answer(mrNoToAll).AnswerOpen("/pics/b.jpg").AnswerFolder("").Answer(mrYes);
  ScopedDialogs scope(fake);
  Dialogs& d = CurrentDialogs();
  EXPECT_EQ(d.MessageDlg("The file a.jpg cannot be found.", mtInformation, mbYesNoNoToAll), mrNoToAll);
  EXPECT_EQ(d.OpenFile({"Choose replacement image", "/pics", "a.jpg", "JPEG|*.jpg", 1, {}, false}), "/pics/b.jpg");
  EXPECT_EQ(d.ChooseFolder("Pick a thumbs folder", "/home"), "");
  EXPECT_EQ(d.MessageDlg("Add the folder?", mtConfirmation, mbYesNo), mrYes);

  EXPECT_EQ(fake.MessageTexts(), QStringList({"The file a.jpg cannot be found.", "Add the folder?"}));
  ASSERT_EQ(fake.History().size(), 4u);
  EXPECT_EQ(fake.History()[0].message.Buttons, mbYesNoNoToAll);
  EXPECT_EQ(fake.History()[1].file.InitialDir, "/pics");
  EXPECT_EQ(fake.History()[1].file.FileName, "a.jpg");
  EXPECT_EQ(fake.History()[2].caption, "Pick a thumbs folder");
  EXPECT_EQ(fake.Unused(), 0u);
}

TEST(FakeDialogs, ScopedDialogsRestoresThePreviousDefault) {
  Dialogs* before = &CurrentDialogs();
  {
    FakeDialogs fake;
    ScopedDialogs scope(fake);
    EXPECT_EQ(&CurrentDialogs(), &fake);
  }
  EXPECT_EQ(&CurrentDialogs(), before);
  EXPECT_NE(dynamic_cast<QtDialogs*>(before), nullptr);
}

TEST(FakeDialogs, UnscriptedWrongKindAndWorkerThreadDialogsFailTheTest) {
  FakeDialogs fake;
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(fake.MessageDlg("Surprise", mtWarning, mbOK), mrCancel),
                          "no answer queued): \"Surprise\"");
  fake.AnswerSave("/x.alb");
  EXPECT_NONFATAL_FAILURE(fake.MessageDlg("Overwrite?", mtWarning, mbYesNo), "where the script expected a save dialog");
  fake.Answer(mrYes);
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([&] { fake.MessageDlg("From a worker", mtError, mbOK); }).join(),
                          "outside the main thread");
}

TEST(Dialogs, FiltersTranslateToQtForm) {
  EXPECT_EQ(QtFilterOf("Duzev Files *.alb|*.alb|Duzev Backup Files *.~alb|*.~alb"),
            "Duzev Files *.alb (*.alb);;Duzev Backup Files *.~alb (*.~alb)");
  EXPECT_EQ(QtFilterOf("Jpeg Image (*.jpg)|*.jpg;*.jpeg|All|*.*"), "Jpeg Image (*.jpg) (*.jpg *.jpeg);;All (*)");
  EXPECT_EQ(QtFilterOf(""), "");
}

TEST(Dialogs, CaptionsFollowTheStyle) {
  EXPECT_EQ(DefaultCaption(mtWarning), "Warning");
  EXPECT_EQ(DefaultCaption(mtError), "Error");
  EXPECT_EQ(DefaultCaption(mtInformation), "Information");
  EXPECT_EQ(DefaultCaption(mtConfirmation), "Confirm");
  EXPECT_EQ(DefaultCaption(mtCustom), QCoreApplication::applicationName());
}

TEST(QtDialogs, MessageBoxShowsOurButtonsInOrderAndReturnsThePressedOne) {
  QStringList texts;
  QString title, body;
  // Press "No to All" once the box is up; the timer fires inside the box's own loop.
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    title = box->windowTitle();
    body = box->text();
    QPushButton* noToAll = nullptr;
    for (QAbstractButton* b : box->buttons()) {
      texts << b->text();
      if (b->text() == "N&o to All") noToAll = qobject_cast<QPushButton*>(b);
    }
    ASSERT_NE(noToAll, nullptr);
    noToAll->click();
  });
  QtDialogs dialogs;
  const TModalResult result =
      dialogs.MessageDlg("The file /a.jpg cannot be found. Do you wish to locate it now?", mtInformation, mbYesNoNoToAll);
  EXPECT_EQ(result, mrNoToAll);
  EXPECT_EQ(title, "Information");
  EXPECT_EQ(body, "The file /a.jpg cannot be found. Do you wish to locate it now?");
  texts.sort();
  EXPECT_EQ(texts, QStringList({"&No", "&Yes", "N&o to All"}));
}

// A message naming a user's file shows the name as typed: markup in it is text.
TEST(QtDialogs, MessageBoxShowsTheTextAsTyped) {
  const QString text = "The name \"a&b <script>x</script> <b>y</b>.jpg\" is not valid.";
  Qt::TextFormat format = Qt::AutoText;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    auto* label = box->findChild<QLabel*>("qt_msgbox_label");
    ASSERT_NE(label, nullptr);
    format = label->textFormat();
    shown = label->text();
    box->buttons().first()->click();
  });
  QtDialogs dialogs;
  dialogs.MessageDlg(text, mtError, mbOK);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(shown, text);
}

// A question asked while a modal window is up (the progress window of a long job over the
// main window) belongs above that window, wherever the focus went: the box is its child,
// which the window manager keeps above it, and the whole program waits for the answer.
TEST(QtDialogs, AQuestionOpensAboveTheModalWindowOfTheProgram) {
  enum class Focus { MainWindow, Nowhere };
  for (const Focus focus : {Focus::MainWindow, Focus::Nowhere}) {
    SCOPED_TRACE(focus == Focus::MainWindow ? "focus on the main window" : "focus nowhere");
    QMainWindow main;
    main.resize(400, 300);
    main.show();
    QDialog progress(&main);
    progress.setWindowModality(Qt::WindowModal);
    progress.show();
    QCoreApplication::processEvents();
    if (focus == Focus::MainWindow) main.activateWindow();
    else QApplication::setActiveWindow(nullptr);
    QCoreApplication::processEvents();
    QWidget* parent = nullptr;
    Qt::WindowModality modality = Qt::NonModal;
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr);
      parent = box->parentWidget();
      modality = box->windowModality();
      box->buttons().first()->click();
    });
    QtDialogs().MessageDlg("Warning: Items overlap on page 1. Do you want to continue?", mtWarning, mbYesNo);
    EXPECT_EQ(parent, &progress);
    EXPECT_EQ(modality, Qt::ApplicationModal);
  }
}

// A tooltip of a path or a user's words shows them as typed, markup and all.
TEST(PlainToolTip, ShowsTheTextAsTyped) {
  struct Case {
    const char* name;
    QString text;
  } cases[] = {
      {"a folder named like a bold tag", "/home/anna/<b>x"},
      {"an ampersand and quotes", "/pics/Tom & \"Jerry\" 'n' co"},
      {"a script tag", "<script>alert(1)</script>.jpg"},
      {"an entity", "caf&eacute; &amp; more"},
      {"spaces kept", "two  spaces   here"},
      {"a plain path", "/home/anna/Pictures"},
  };
  for (const Case& c : cases) EXPECT_EQ(test::ShownToolTip(PlainToolTip(c.text)), c.text) << c.name;
  EXPECT_EQ(PlainToolTip(QString()), QString()) << "no text, no tip";
}

TEST(FakeDialogs, ColourAnswersKeepTheirPlaceAmongTheOthers) {
  FakeDialogs fake;
  fake.AnswerColor(clRed).Answer(mrOk).AnswerColor(std::nullopt);
  EXPECT_EQ(fake.ChooseColor({clBlue, "Frame", nullptr}), clRed);
  // A colour asked where a message box is due fails, and the script stays where it was.
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(fake.ChooseColor({clBlue, {}, nullptr}), std::nullopt),
                          "where the script expected a message box");
  EXPECT_EQ(fake.MessageDlg("Saved.", mtInformation, mbOK), mrOk);
  EXPECT_EQ(fake.ChooseColor({clLime, {}, nullptr}), std::nullopt);
  ASSERT_EQ(fake.ColorsShown().size(), 3u);
  EXPECT_EQ(fake.ColorsShown()[0].Title, "Frame");
  EXPECT_EQ(fake.ColorsShown()[2].Color, clLime);
  EXPECT_EQ(fake.Unused(), 0u);
}

TEST(QtDialogs, ColourDialogStartsAtTheColourAndGivesBackTheChoiceAndCustomColours) {
  struct Case {
    const char* name;
    bool accept;
    std::optional<TColor> result;
    TColor sixthCustom;  // what the caller's set holds afterwards
  } cases[] = {
      {"accepted: the choice and the custom colours come back", true, RGBColor(1, 2, 3), RGBColor(9, 8, 7)},
      {"cancelled: nothing chosen, the custom colours as they were", false, std::nullopt, clWhite},
  };
  for (const Case& c : cases) {
    std::array<TColor, 16> custom;
    custom.fill(clWhite);
    custom[0] = 0x404000;
    QColor shownStart, shownCustom;
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      shownStart = dialog->currentColor();
      shownCustom = QColorDialog::customColor(0);
      dialog->setCurrentColor(QColor(1, 2, 3));
      QColorDialog::setCustomColor(5, QColor(9, 8, 7));
      if (c.accept)
        dialog->accept();
      else
        dialog->reject();
    });
    QtDialogs dialogs;
    EXPECT_EQ(dialogs.ChooseColor({clRed, "Thumbs Highlight Color", &custom}), c.result) << c.name;
    EXPECT_EQ(shownStart, QColor(255, 0, 0)) << c.name;
    EXPECT_EQ(shownCustom, QColor(0, 0x40, 0x40)) << c.name;
    EXPECT_EQ(custom[5], c.sixthCustom) << c.name;
    EXPECT_EQ(custom[0], TColor(0x404000)) << c.name;
  }
}
