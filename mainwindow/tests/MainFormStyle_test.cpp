// The page's texts and style in the main window over small albums in a sandbox: the
// in-place editor, erasing descriptions, copyright lines, fonts, the text shadow, bevels
// and the stretch switches; the style as one value that files keep and pages show.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMouseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTimer>
#include <functional>
#include <QFontInfo>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "dialogs/ColorsU.h"
#include "dialogs/EnterCopyright.h"
#include "dialogs/cpgroupbutton.h"
#include "foundations/BitmapContainer.h"
#include "foundations/FastInifile.h"
#include "mainwindow/ActionTable.h"
#include "page/PageScene.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static const PageControls& Controls(TMainForm& Form) { return Form.Page; }
  static QPlainTextEdit* Editor(TMainForm& Form) { return Form.Memo2; }
  static const DisplaySettings& Display(TMainForm& Form) { return Form.Display; }
  static void ApplyDisplay(TMainForm& Form, const DisplaySettings& D) { Form.ApplyDisplaySettings(D); }
  static int ShownPage(TMainForm& Form) { return Form.Shown.PageIndex; }
  static void Show(TMainForm& Form, int Index) {
    Form.acShowImageExecute(&Form.Document.Picturelist->GetPicture(Index)->Thumb);
  }
  static QImage PageImage(TMainForm& Form) { return Form.Page.ClientArea->grab(Form.PageArea()).toImage(); }
};
}  // namespace velmora

using namespace velmora;
using velmora::test::WhenShown;

namespace {

class Style : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;

  void TearDown() override { EXPECT_EQ(dialogs.Unused(), 0u); }

  std::unique_ptr<TMainForm> OpenIn(const QString& File) {
    auto w = MakeSandboxWindow();
    w->resize(900, 700);
    w->show();
    w->OpenAlbum(File);
    EXPECT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*w).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    MainFormProbe::Document(*w).Modified = false;
    return w;
  }
  void Open(const test::AlbumSpec& Recipe) { window = OpenIn(test::MakeAlbum(temp.Path(), Recipe)); }

  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  TPictureObject& At(int i) { return *List().GetPicture(i); }
  bool Modified() { return MainFormProbe::Document(*window).Modified; }
  QAction* Action(const char* Name) { return window->Actions()[QString::fromLatin1(Name)]; }
  QPlainTextEdit& Editor() { return *MainFormProbe::Editor(*window); }
  const PageControls::SlotControl& Slot(int i) { return MainFormProbe::Controls(*window).SlotControls[size_t(i)]; }
  void Select(int i) { MainFormProbe::Show(*window, i); }
  void Type(const QString& Text) { Editor().insertPlainText(Text); }
  static std::unique_ptr<THashIniFile> Written(TMainForm& w) {
    auto ini = std::make_unique<THashIniFile>(QString());
    w.WriteAlbumSettings(*ini);
    return ini;
  }
};

TEST_F(Style, TheTitleEditorWritesEveryPagesTitleAsItIsTyped) {
  Open({"trip.alb", 3, 320, 240, 1});
  Select(1);
  Action("acTitle")->trigger();
  ASSERT_TRUE(Editor().isVisible());
  EXPECT_FALSE(Editor().isReadOnly());
  EXPECT_EQ(Editor().toPlainText(), List().GetPage(1)->Title);
  Editor().selectAll();
  // While editing only the editing actions work, with their keys.
  EXPECT_FALSE(Action("acExit")->isEnabled());
  EXPECT_FALSE(Action("acTitle")->isEnabled());
  EXPECT_TRUE(Action("EditCut1")->isEnabled());
  EXPECT_EQ(Action("EditCut1")->shortcut(), QKeySequence("Ctrl+X"));
  EXPECT_EQ(Action("acDoneEditing")->shortcut(), QKeySequence(Qt::Key_Escape));
  EXPECT_TRUE(window->Actions().KeyConflicts().isEmpty()) << window->Actions().KeyConflicts().join("; ").toStdString();

  Type("Summer");
  for (int p = 0; p < List().GetPageCount(); ++p) EXPECT_EQ(List().GetPage(p)->Title, "Summer") << p;
  EXPECT_TRUE(Modified());

  // Ctrl+X cuts the text (the title goes with it) and leaves the window open.
  Editor().selectAll();
  Action("EditCut1")->trigger();
  EXPECT_TRUE(Editor().toPlainText().isEmpty());
  EXPECT_FALSE(Action("acExit")->isEnabled());
  EXPECT_TRUE(List().GetPage(2)->Title.isEmpty());
  Action("EditPaste1")->trigger();
  EXPECT_EQ(List().GetPage(2)->Title, "Summer");

  Action("acDoneEditing")->trigger();
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_TRUE(Editor().isReadOnly());
  EXPECT_TRUE(Action("acExit")->isEnabled());
  EXPECT_TRUE(Action("acTitle")->isEnabled());
  EXPECT_FALSE(Action("EditCut1")->isEnabled());
  EXPECT_TRUE(Action("EditCut1")->shortcut().isEmpty());
  // The page is laid out again and shows the new title.
  EXPECT_EQ(MainFormProbe::Controls(*window).Label1->text(), "Summer");
}

TEST_F(Style, ThisPagesTitleChangesOnlyThatPage) {
  Open({"trip.alb", 3, 320, 240, 1});
  Select(1);
  const QString first = List().GetPage(0)->Title, last = List().GetPage(2)->Title;
  Action("acThisPageTitle")->trigger();
  Editor().selectAll();
  Type("Harbour");
  Action("acDoneEditing")->trigger();
  EXPECT_EQ(List().GetPage(0)->Title, first);
  EXPECT_EQ(List().GetPage(1)->Title, "Harbour");
  EXPECT_EQ(List().GetPage(2)->Title, last);
}

TEST_F(Style, ADescriptionEditedInPlaceGoesToThePictureOfItsSlot) {
  Open({"trip.alb", 4, 320, 240, 2});
  Select(1);
  Action("acEditDescription")->trigger();
  ASSERT_TRUE(Editor().isVisible());
  Editor().selectAll();
  Type("Beach");
  EXPECT_EQ(At(1).Description, "Beach");
  EXPECT_EQ(Slot(1).Descriptionlabel->text(), "Beach");
  EXPECT_EQ(At(0).Description, "Picture 1");
  EXPECT_TRUE(Modified());
  // A double click in the editor ends the editing.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), Editor().viewport()->mapToGlobal(QPointF(5, 5)),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Editor().viewport(), &dbl);
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_TRUE(Action("acEditDescription")->isEnabled());
}

// The description's editor opens two lines of the font the page shows the description in
// above the description, whatever that font's size.
TEST_F(Style, TheDescriptionEditorMakesRoomInTheShownFont) {
  Open({"trip.alb", 2, 320, 240, 1});
  At(0).SetDescription("Kept");
  struct Case {
    const char* name;
    int baseSize;
  } cases[] = {{"the usual size", 11}, {"a large size", 30}};
  for (const Case& c : cases) {
    DisplaySettings d = MainFormProbe::Display(*window);
    d.DescriptionBaseSize = c.baseSize;
    MainFormProbe::ApplyDisplay(*window, d);
    // The page composed again in the new size.
    Select(1);
    Select(0);
    Action("acEditDescription")->trigger();
    const QLabel& label = *Slot(0).Descriptionlabel;
    QLabel oneLine;
    oneLine.setFont(label.font());
    oneLine.setText("x");
    const int line = oneLine.sizeHint().height();
    ASSERT_GT(label.y(), 2 * line) << c.name;
    EXPECT_EQ(Editor().font(), label.font()) << c.name;
    EXPECT_EQ(label.y() - Editor().y(), 2 * line) << c.name;
    Action("acDoneEditing")->trigger();
  }
}

// Clicking a text starts its editor; leaving the editor ends the editing, but opening the
// editor's own menu does not.
// A title made longer over a page the automatic layout placed: the page is laid out again
// and the picture moves below the title. A page whose picture was placed by hand keeps it.
TEST_F(Style, ALongerTitleGetsItsRoomOnAnAutomaticallyLaidOutPage) {
  Open({"trip.alb", 2, 320, 240, 1});
  Select(0);
  const QWidget* picture = Slot(0).Image;
  const QLabel* title = MainFormProbe::Controls(*window).Label1;
  ASSERT_GE(picture->geometry().top(), title->geometry().bottom()) << "laid out with its one-line title";
  Action("acThisPageTitle")->trigger();
  Editor().selectAll();
  Type("Harbour\nat\nnight");
  Action("acDoneEditing")->trigger();
  EXPECT_EQ(title->text(), "Harbour\nat\nnight");
  EXPECT_GE(picture->geometry().top(), title->geometry().bottom())
      << "picture at " << picture->geometry().top() << ", title to " << title->geometry().bottom();

  // Placed by hand: the same edit leaves the picture where the user put it.
  Select(1);
  At(1).Top += 0.01f;
  const Placement byHand = PlacementOf(At(1));
  Action("acThisPageTitle")->trigger();
  Editor().selectAll();
  Type("Harbour\nat\nnight");
  Action("acDoneEditing")->trigger();
  EXPECT_EQ(PlacementOf(At(1)), byHand);
}

TEST_F(Style, ClickingATextEditsItAndLeavingTheEditorEndsIt) {
  Open({"trip.alb", 4, 320, 240, 2});
  Select(0);
  auto click = [](QWidget* w, Qt::KeyboardModifiers modifiers) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QApplication::sendEvent(w, &release);
  };
  auto leave = [&](Qt::FocusReason reason) {
    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(&Editor(), &out);
  };
  struct Case {
    const char* name;
    std::function<QWidget*()> label;
    int selected;  // the picture selected once the editor opens
    QString text;  // what the editor shows
    // A plain click on a description takes it up with the stretch handle; Shift edits it.
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
  } cases[] = {
      {"the title", [&] { return static_cast<QWidget*>(MainFormProbe::Controls(*window).Label1); }, 0,
       List().GetPage(0)->Title},
      {"the title's shadow", [&] { return static_cast<QWidget*>(MainFormProbe::Controls(*window).TitleShadowLabel); },
       0, List().GetPage(0)->Title},
      {"the second description", [&] { return static_cast<QWidget*>(Slot(1).Descriptionlabel); }, 1,
       At(1).Description, Qt::ShiftModifier},
      {"the first description's shadow", [&] { return static_cast<QWidget*>(Slot(0).DShadowLabel); }, 0,
       At(0).Description},
  };
  for (const Case& c : cases) {
    click(c.label(), c.modifiers);
    ASSERT_TRUE(Editor().isVisible()) << c.name;
    EXPECT_EQ(Editor().toPlainText(), c.text) << c.name;
    EXPECT_EQ(List().GetSelectedIndex(), c.selected) << c.name;
    leave(Qt::MouseFocusReason);
    EXPECT_FALSE(Editor().isVisible()) << c.name;
    EXPECT_TRUE(Action("acTitle")->isEnabled()) << c.name;
  }
  Action("acTitle")->trigger();
  QMenu* own = window->findChild<QMenu*>("PopupMenu5");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->actions().size(), 6);  // Copy, Cut, Paste, Select All, a separator, Done Editing
  own->popup(QPoint(0, 0));
  leave(Qt::PopupFocusReason);
  EXPECT_TRUE(Editor().isVisible());
  own->hide();
  Action("acDoneEditing")->trigger();
  EXPECT_FALSE(Editor().isVisible());
}

TEST_F(Style, LeavingTheEditorWithoutTypingChangesNothing) {
  Open({"trip.alb", 2, 320, 240, 2});
  At(0).SetDescription("Kept");
  Select(0);
  const QImage before = MainFormProbe::PageImage(*window);
  Action("acEditDescription")->trigger();
  EXPECT_EQ(Editor().toPlainText(), "Kept");
  Action("acDoneEditing")->trigger();
  EXPECT_EQ(At(0).Description, "Kept");
  EXPECT_FALSE(Modified());
  EXPECT_FALSE(Editor().isVisible());
  EXPECT_EQ(MainFormProbe::PageImage(*window), before);
}

TEST_F(Style, ErasingDescriptionsAsksFirst) {
  Open({"trip.alb", 3, 320, 240, 3});
  for (int i = 0; i < 3; ++i) At(i).SetDescription("text " + QString::number(i));
  window->SetInfoMessages(true);
  Select(1);
  dialogs.Answer(mrNo);
  Action("acEraseDescription")->trigger();
  EXPECT_EQ(At(1).Description, "text 1");
  EXPECT_FALSE(Modified());
  dialogs.Answer(mrYes);
  Action("acEraseDescription")->trigger();
  EXPECT_TRUE(At(1).Description.isEmpty());
  EXPECT_EQ(At(0).Description, "text 0");
  EXPECT_TRUE(Modified());
  EXPECT_TRUE(Slot(1).Descriptionlabel->text().isEmpty());
  EXPECT_EQ(dialogs.MessageTexts().last(), "Erase the description of the selected image(s)?");

  // On the light table the thumbnail's cell is arranged again.
  Action("acLightTable")->trigger();
  ASSERT_TRUE(MainFormProbe::Document(*window).LightTableView);
  dialogs.Answer(mrYes);
  Action("acEraseDescription")->trigger();
  EXPECT_TRUE(At(1).Description.isEmpty());
  EXPECT_EQ(At(2).Description, "text 2");

  dialogs.Answer(mrYes);
  Action("acEraseAllDescriptions")->trigger();
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(At(i).Description.isEmpty()) << i;
  EXPECT_EQ(dialogs.MessageTexts().last(), "Erase every image's description, are you sure?");
}

// A page may hold more pictures than its four slots; the copyright lines of the pictures
// beyond them, and of pictures on other pages, leave the slots shown alone.
TEST_F(Style, ACopyrightLineActsOnlyOnTheFourSlotsOfThePageShown) {
  Open({"trip.alb", 8, 320, 240, 6});
  ASSERT_EQ(List().GetPage(0)->PictureCount, 6);
  Select(0);
  List().SelectThumb(&At(4).Thumb);
  List().AddToSelection(&At(5).Thumb);
  List().AddToSelection(&At(6).Thumb);  // on the second page
  const QString before = Slot(0).Copyrightlabel->text();
  bool came = false;
  const auto poll = WhenShown<TForm8>(
      [](TForm8& form) {
        form.Edit1->setText("Ann");
        form.CheckBox1->setChecked(true);
        form.accept();
      },
      &came);
  Action("acCopyRight")->trigger();
  ASSERT_TRUE(came);
  for (int i : {4, 5, 6}) {
    EXPECT_EQ(At(i).CopyrightName, "Ann") << i;
    EXPECT_TRUE(At(i).DisplayCopyright) << i;
  }
  EXPECT_TRUE(At(0).CopyrightName.isEmpty());
  for (int s = 0; s < 4; ++s) EXPECT_FALSE(Slot(s).Copyrightlabel->isVisible()) << s;
  EXPECT_EQ(Slot(0).Copyrightlabel->text(), before);
  EXPECT_TRUE(Modified());

  // A picture in a slot of the page shown gets its line at once, 4 pixels inside its right edge.
  List().SelectThumb(&At(1).Thumb);
  const auto poll2 = WhenShown<TForm8>(
      [](TForm8& form) {
        // Typing goes to the name, not to the dialog's buttons.
        EXPECT_EQ(form.focusWidget(), form.Edit1);
        form.Edit1->setText("Bo");
        form.CheckBox1->setChecked(true);
        form.accept();
      },
      &came);
  Action("acCopyRight")->trigger();
  ASSERT_TRUE(came);
  const QLabel& label = *Slot(1).Copyrightlabel;
  EXPECT_EQ(label.text(), QString::fromUtf8(" \xC2\xA9 Bo"));
  EXPECT_TRUE(label.isVisible());
  EXPECT_EQ(label.x() + label.width(), Slot(1).Image->geometry().right() + 1 - 4);
}

TEST_F(Style, FontsAndColoursRoundTripThroughAnAlbumAndAStyleFile) {
  Open({"trip.alb", 2, 320, 240, 2});
  // A face other than the one that stands in for the default's on this desktop: choosing
  // that one keeps the face the album names.
  const FontSetting stored = MainFormProbe::Display(*window).DescriptionFont;
  const QString face = QFontInfo(SceneFont(stored, stored.Size)).family() == "DejaVu Sans" ? "Liberation Sans" : "DejaVu Sans";
  dialogs.AnswerFont(FontAnswer{"DejaVu Serif", 21, true, false});
  Action("acTitleFont")->trigger();
  dialogs.AnswerFont(FontAnswer{face, 13, false, true});
  Action("acDescriptionFont")->trigger();
  ASSERT_EQ(dialogs.FontsShown().size(), 2u);
  // The dialog starts with the base sizes of the defaults.
  EXPECT_EQ(dialogs.FontsShown()[0].PointSize, 16);
  EXPECT_EQ(dialogs.FontsShown()[1].PointSize, 11);
  EXPECT_TRUE(Modified());
  EXPECT_EQ(MainFormProbe::Controls(*window).Label1->font().family(), "DejaVu Serif");
  EXPECT_EQ(Slot(0).Descriptionlabel->font().family(), face);

  bool came = false;
  const auto poll = WhenShown<TColorsForm>(
      [](TColorsForm& form) {
        form.TitleButton->SetColor(0x102030);
        form.DescriptionButton->SetColor(0x405060);
        form.accept();
      },
      &came);
  Action("acColors")->trigger();
  ASSERT_TRUE(came);
  Action("acTextShadow")->trigger();
  window->MenuItem("Raised")->trigger();

  auto check = [&face](TMainForm& w, const char* where) {
    const auto ini = Written(w);
    EXPECT_EQ(ini->ReadString("TitleFont", "Name", ""), "DejaVu Serif") << where;
    EXPECT_EQ(ini->ReadInteger("TitleFont", "AbsSize", 0), 21) << where;
    EXPECT_TRUE(ini->ReadBool("TitleFont", "IsBold", false)) << where;
    EXPECT_EQ(ini->ReadInteger("TitleFont", "Color", 0), 0x102030) << where;
    EXPECT_EQ(ini->ReadString("DescriptionFont", "Name", ""), face) << where;
    EXPECT_EQ(ini->ReadInteger("DescriptionFont", "AbsSize", 0), 13) << where;
    EXPECT_TRUE(ini->ReadBool("DescriptionFont", "IsItalic", false)) << where;
    EXPECT_EQ(ini->ReadInteger("DescriptionFont", "Color", 0), 0x405060) << where;
    EXPECT_FALSE(ini->ReadBool("DescriptionFont", "Shadow", true)) << where;
    EXPECT_TRUE(ini->ReadBool("DisplayFormat", "BevelRaised", false)) << where;
    EXPECT_EQ(MainFormProbe::Display(w).TitleBaseSize, 21) << where;
    EXPECT_EQ(MainFormProbe::Display(w).DescriptionFont.Name, face) << where;
    EXPECT_TRUE(w.MenuItem("Raised")->isChecked()) << where;
    EXPECT_FALSE(w.Actions()["acTextShadow"]->isChecked()) << where;
  };
  check(*window, "the window");

  const QString album = temp.File("styled.alb");
  ASSERT_TRUE(window->SaveAlbumFile(album));
  const QString style = temp.File("look.als");
  ASSERT_TRUE(window->SaveStyleFile(style));
  window.reset();

  auto reopened = OpenIn(album);
  check(*reopened, "the album file");
  reopened.reset();

  QDir().mkpath(temp.File("other"));
  window = OpenIn(test::MakeAlbum(temp.File("other"), {"plain.alb", 1, 320, 240, 1}));
  ASSERT_TRUE(window->OpenStyleFile(style));
  check(*window, "the style file");
}

TEST_F(Style, AFontDialogThatChangesOnlyTheColourOrIsCancelledChangesNothing) {
  Open({"trip.alb", 1, 320, 240, 1});
  const DisplaySettings& d = MainFormProbe::Display(*window);
  dialogs.AnswerFont(FontAnswer{d.TitleFont.Name, d.TitleBaseSize, d.TitleFont.Bold, d.TitleFont.Italic});
  Action("acTitleFont")->trigger();
  dialogs.AnswerFont(std::nullopt);
  Action("acDescriptionFont")->trigger();
  EXPECT_FALSE(Modified());
}

// The font dialog starts on the font the page shows. A stored face this desktop lacks is
// shown in a stand-in face (the dialog started on its own default instead); OK on it keeps
// the stored face, and another face chosen upright is upright.
TEST_F(Style, TheFontDialogStartsOnTheFontThePageShows) {
  Open({"trip.alb", 1, 320, 240, 1});
  DisplaySettings d = MainFormProbe::Display(*window);
  d.TitleFont.Name = "No Such Face Anywhere";
  d.TitleFont.Italic = false;
  MainFormProbe::ApplyDisplay(*window, d);
  const QFontInfo shown(MainFormProbe::Controls(*window).Label1->font());
  ASSERT_NE(shown.family(), "No Such Face Anywhere");
  dialogs.AnswerFont(FontAnswer{shown.family(), d.TitleBaseSize, false, shown.italic()});
  Action("acTitleFont")->trigger();
  ASSERT_EQ(dialogs.FontsShown().size(), 1u);
  EXPECT_EQ(dialogs.FontsShown()[0].Family, shown.family());
  EXPECT_EQ(dialogs.FontsShown()[0].Italic, shown.italic());
  EXPECT_EQ(dialogs.FontsShown()[0].PointSize, d.TitleBaseSize);
  EXPECT_FALSE(Modified()) << "OK on the font shown changes nothing";
  EXPECT_EQ(MainFormProbe::Display(*window).TitleFont.Name, "No Such Face Anywhere");
  dialogs.AnswerFont(FontAnswer{"DejaVu Serif", 20, false, false});
  Action("acTitleFont")->trigger();
  EXPECT_FALSE(MainFormProbe::Display(*window).TitleFont.Italic);
  EXPECT_FALSE(QFontInfo(MainFormProbe::Controls(*window).Label1->font()).italic());
  EXPECT_EQ(QFontInfo(MainFormProbe::Controls(*window).Label1->font()).family(), "DejaVu Serif");
}

// The style is the value the window holds: a check mark set by other means than the
// command is not what the album file gets.
TEST_F(Style, TheFileTakesTheStyleNotTheMenusCheckMarks) {
  Open({"trip.alb", 1, 320, 240, 1});
  window->MenuItem("NoBevel")->setChecked(true);
  Action("acTextShadow")->setChecked(false);
  window->MenuItem("Resamp")->setChecked(true);
  const auto ini = Written(*window);
  EXPECT_NE(ini->ReadString("DisplayFormat", "BevelLowered", "x"), "0");
  EXPECT_TRUE(ini->ReadBool("DescriptionFont", "Shadow", true));
  EXPECT_NE(ini->ReadString("Sizing", "Resample", "x"), "1");
}

TEST_F(Style, ARestyledPageIsShownAgain) {
  Open({"trip.alb", 2, 320, 240, 2});
  At(0).SetDescription("A long description under the first picture");
  Select(0);
  MainFormProbe::Show(*window, 0);
  window->MenuItem("Lowered")->trigger();
  QImage before = MainFormProbe::PageImage(*window);

  struct Step {
    const char* name;
    std::function<void()> act;
  } steps[] = {
      {"raised bevel", [&] { window->MenuItem("Raised")->trigger(); }},
      {"no bevel", [&] { window->MenuItem("NoBevel")->trigger(); }},
      {"description shadow off", [&] { Action("acTextShadow")->trigger(); }},
      {"description font",
       [&] {
         dialogs.AnswerFont(FontAnswer{"DejaVu Sans", 20, true, false});
         Action("acDescriptionFont")->trigger();
       }},
      {"title font",
       [&] {
         List().GetPage(0)->Title = "Title";
         dialogs.AnswerFont(FontAnswer{"DejaVu Serif", 30, false, false});
         Action("acTitleFont")->trigger();
       }},
  };
  for (const Step& s : steps) {
    s.act();
    const QImage after = MainFormProbe::PageImage(*window);
    EXPECT_NE(after, before) << s.name;
    before = after;
  }

  // Another stretch option renders the pictures again; choosing it twice does not.
  TBitmap marker(3, 3, pf24bit);
  Slot(0).Image->SetBitmap(&marker);
  window->MenuItem("SmoothStretch")->trigger();
  EXPECT_NE(Slot(0).Image->Bitmap()->Width(), 3);
  EXPECT_TRUE(Modified());
  MainFormProbe::Document(*window).Modified = false;
  Slot(0).Image->SetBitmap(&marker);
  window->MenuItem("SmoothStretch")->trigger();
  EXPECT_EQ(Slot(0).Image->Bitmap()->Width(), 3);
  EXPECT_FALSE(Modified());
  EXPECT_TRUE(window->MenuItem("SmoothStretch")->isChecked());
}

}  // namespace
