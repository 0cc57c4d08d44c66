// The main window's two views and its navigation commands over small albums in a sandbox:
// which view is shown, which keys mean what there, and where each command moves the
// selection.
#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QApplication>
#include <functional>
#include <gtest/gtest.h>

#include "album/LightTable.h"
#include "album/Picturelist.h"
#include "album/ThumbImage.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static bool& ViewerMode(TMainForm& Form) { return Form.Run.ViewerMode; }
  static PageControls& Page(TMainForm& Form) { return Form.Page; }
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static void LightTable(TMainForm& Form) { Form.acLightTableExecute(); }
  static void AlbumView(TMainForm& Form) { Form.acSequenceExecute(); }
  static void NextPage(TMainForm& Form) { Form.acNextExecute(); }
};
}  // namespace velmora

using namespace velmora;

namespace {

class Views : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;

  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  int Selected() { return List().GetSelectedCount() > 0 ? List().GetSelectedIndex() : -1; }
  void Select(int i) { List().SelectThumb(&List().GetPicture(i)->Thumb); }
  QAction* Action(const char* name) { return window->Actions()[name]; }
  bool LightTableView() { return MainFormProbe::Document(*window).LightTableView; }

  void Make(QStringList Parameters = {}) {
    window = MakeSandboxWindow(Parameters);
    window->resize(900, 700);
    window->show();
  }

  // In viewer mode the album comes from the command line, as the viewer opens it.
  void Open(const test::AlbumSpec& Recipe, bool Viewer = false) {
    const QString album = test::MakeAlbum(temp.Path(), Recipe);
    Make(Viewer ? QStringList{album, "/v"} : QStringList());
    if (!Viewer) window->OpenAlbum(album);
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    MainFormProbe::Document(*window).Modified = false;
  }

  // Full screen from a 900 x 700 window, its notice answered; the window's bounds before.
  QRect EnterFullScreen() {
    window->setGeometry(100, 80, 900, 700);
    test::PumpUntil([&] { return false; }, 50);
    const QRect before = window->geometry();
    dialogs.Answer(mrOk);
    Action("acFullScreen")->trigger();
    test::PumpUntil([&] { return false; }, 50);
    return before;
  }

  // The enabled action that answers Key; "" for none.
  QString Holder(const char* key) {
    QStringList holders;
    for (QAction* a : window->Actions().Actions())
      if (a->isEnabled() && a->shortcuts().contains(QKeySequence(key))) holders << a->objectName();
    return holders.join(",");
  }
};

// A left click in the middle of Control.
void Click(QWidget* Control) {
  const QPointF at(Control->width() / 2.0, Control->height() / 2.0);
  const QPointF global = Control->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Control, &press);
  QApplication::sendEvent(Control, &release);
}

}  // namespace

// A new album opens on the light table: the thumbnails fill the window and the light
// table's keys answer, as when the light table is chosen from the menu.
TEST_F(Views, ANewAlbumOpensOnTheWholeLightTable) {
  Make();
  QStringList files;
  QDir().mkpath(temp.File("Photos"));
  for (int n = 1; n <= 4; ++n) {
    files << temp.File("Photos/p" + QString::number(n) + ".jpg");
    test::WritePicture(files.last(), 200, 150, n);
  }
  window->CreateAlbumFromFiles(files);
  ASSERT_TRUE(test::PumpUntil([&] {
    auto& list = MainFormProbe::Document(*window).Picturelist;
    return list && list->GetIdle() && list->Count() == 4;
  }));
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_TRUE(LightTableView());
  PageControls& page = MainFormProbe::Page(*window);
  EXPECT_EQ(page.Scrollbox1->geometry(), page.ClientArea->rect());
  EXPECT_TRUE(window->windowTitle().startsWith("Velmora: Light Table View")) << window->windowTitle().toStdString();
  EXPECT_TRUE(page.Panel1->isVisible());
  EXPECT_EQ(Holder("A"), "acSequence");
  EXPECT_EQ(window->Actions().KeyConflicts(), QStringList());
  // Its thumbnails stand in rows across the window, not in one column.
  TLightTable& table = *MainFormProbe::Document(*window).LightTable;
  EXPECT_EQ(table.Thumb(1)->y(), table.Thumb(0)->y());
  EXPECT_GT(table.Thumb(1)->x(), table.Thumb(0)->x());
  // The album view shows the selected picture's page from there.
  Action("acSequence")->trigger();
  EXPECT_FALSE(LightTableView());
  EXPECT_FALSE(page.SlotControls[0].Image->isHidden());
}

// The layout submenus act on the page shown: the light table, which shows none, hides them.
TEST_F(Views, TheLayoutSubmenusShowOnlyInTheAlbumView) {
  Open({"trip.alb", 4, 320, 240, 2});
  QStringList submenus;
  for (const char* name : {"DoAutoLayoutforthisPageMenu", "DoAutoLayoutforallPagesMenu"}) {
    QMenu* menu = window->menuBar()->findChild<QMenu*>(name);
    ASSERT_TRUE(menu) << name;
    EXPECT_TRUE(menu->menuAction()->isVisible()) << name;
  }
  for (bool lightTable : {true, false, true}) {
    lightTable ? MainFormProbe::LightTable(*window) : MainFormProbe::AlbumView(*window);
    for (const char* name : {"DoAutoLayoutforthisPageMenu", "DoAutoLayoutforallPagesMenu"})
      EXPECT_EQ(window->menuBar()->findChild<QMenu*>(name)->menuAction()->isVisible(), !lightTable)
          << name << (lightTable ? " in the light table" : " in the album view");
  }
}

TEST_F(Views, WithoutAnAlbumNeitherViewOpens) {
  Make();
  dialogs.Answer(mrOk).Answer(mrOk);
  MainFormProbe::LightTable(*window);
  MainFormProbe::AlbumView(*window);
  EXPECT_EQ(dialogs.MessageTexts(), QStringList({"You need to either open or create an album first.",
                                                 "You need to either open or create an album first."}));
  EXPECT_FALSE(LightTableView());
}

TEST_F(Views, TheTwoViewsSwitchWithTheirKeysAndCaption) {
  Open({"trip.alb", 6, 320, 240, 2});
  EXPECT_EQ(Holder("L"), "acLightTable");
  Action("acLightTable")->trigger();
  EXPECT_TRUE(LightTableView());
  EXPECT_EQ(window->windowTitle(), "Velmora: Light Table View of trip");
  EXPECT_EQ(MainFormProbe::Page(*window).Scrollbox1->geometry(), MainFormProbe::Page(*window).ClientArea->rect());
  EXPECT_TRUE(MainFormProbe::Page(*window).Panel1->isVisible());
  EXPECT_EQ(Holder("A"), "acSequence");
  EXPECT_EQ(Holder("Esc"), "acExitPreview");
  EXPECT_EQ(Holder("L"), "");
  Action("acSequence")->trigger();
  EXPECT_FALSE(LightTableView());
  EXPECT_TRUE(window->windowTitle().startsWith("Velmora: Duzev View of trip  Page Size: ")) << window->windowTitle().toStdString();
  EXPECT_FALSE(MainFormProbe::Page(*window).Panel1->isVisible());
  EXPECT_EQ(Holder("Right"), "acAltNext");
  EXPECT_EQ(Holder("Down"), "acAltNext");
  for (const char* key : {"A", "Esc"}) {
    EXPECT_NE(Holder(key), "acSequence") << key;
    EXPECT_NE(Holder(key), "acExitPreview") << key;
  }
}

// Qt runs neither of two enabled actions that hold one key, so every state of the window
// must give each key to one action at most.
TEST_F(Views, NoKeyIsHeldTwiceInAnyViewOrMode) {
  for (bool viewer : {false, true}) {
    Open({viewer ? "show.alb" : "trip.alb", 4, 320, 240, 2}, viewer);
    ASSERT_EQ(MainFormProbe::ViewerMode(*window), viewer);
    for (bool lightTable : {true, false}) {
      for (bool editing : {false, true}) {
        lightTable ? MainFormProbe::LightTable(*window) : MainFormProbe::AlbumView(*window);
        if (editing) window->Actions().EnterEditing();
        const std::string state = std::string(lightTable ? "light table" : "album view") +
                                  (viewer ? ", viewer" : "") + (editing ? ", editing" : "");
        EXPECT_EQ(window->Actions().KeyConflicts(), QStringList()) << state;
        if (editing) {
          // Only the editor's own keys answer (its commands may not be wired yet).
          EXPECT_TRUE(Holder("Esc").isEmpty() || Holder("Esc") == "acDoneEditing") << state;
          for (const char* key : {"Right", "A", "L"}) EXPECT_EQ(Holder(key), "") << state << " " << key;
          window->Actions().LeaveEditing(lightTable, viewer);
          EXPECT_EQ(window->Actions().KeyConflicts(), QStringList()) << state << ", done";
        }
        if (viewer)
          for (QAction* a : window->Actions().Actions()) {
            const ActionCategory c = window->Actions().Category(a);
            EXPECT_FALSE(a->isEnabled() && (c == ActionCategory::Command || c == ActionCategory::Sequence))
                << state << " " << a->objectName().toStdString();
          }
      }
    }
  }
}

TEST_F(Views, PictureAndPageStepsInTheAlbumView) {
  // Pages of two: 0-1, 2-3, 4-5, 6.
  Open({"trip.alb", 7, 320, 240, 2});
  struct Step {
    const char* action;
    int from, to;
  } steps[] = {
      {"acAltNext", 0, 1},        {"acAltNext", 6, 6},       {"acAltPrevious", 3, 2},
      {"acAltPrevious", 0, 0},    {"acNext", 1, 2},          {"acNext", 5, 6},
      {"acNext", 6, 6},           {"acPrevious", 3, 0},      {"acPrevious", 1, 1},
      {"acFirstPicture", 5, 0},   {"acLastPicture", 2, 6},
  };
  for (const Step& s : steps) {
    Select(s.from);
    Action(s.action)->trigger();
    EXPECT_EQ(Selected(), s.to) << s.action << " from " << s.from;
  }
}

TEST_F(Views, StepsWithNothingSelectedDoNothing) {
  Open({"trip.alb", 5, 320, 240, 2});
  for (bool lightTable : {false, true}) {
    lightTable ? MainFormProbe::LightTable(*window) : MainFormProbe::AlbumView(*window);
    for (const char* name : {"acAltNext", "acAltPrevious", "acNext", "acPrevious", "acNextPicture",
                             "acPreviousPicture", "acDown", "acUp", "acMoveUp", "acMoveDown"}) {
      List().DeselectAll();
      Action(name)->trigger();
      EXPECT_EQ(Selected(), -1) << name << (lightTable ? " (light table)" : "");
    }
    // The page-turn key's command itself, not only its button, checks for a selection.
    List().DeselectAll();
    MainFormProbe::NextPage(*window);
    EXPECT_EQ(Selected(), -1);
  }
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);
}

TEST_F(Views, PictureStepsAndMovesOnTheLightTable) {
  Open({"trip.alb", 6, 320, 240, 1});
  Action("acLightTable")->trigger();
  Select(2);
  Action("acNextPicture")->trigger();
  EXPECT_EQ(Selected(), 3);
  Action("acPreviousPicture")->trigger();
  Action("acPreviousPicture")->trigger();
  EXPECT_EQ(Selected(), 1);

  const QString second = List().GetPicture(1)->FileName;
  const QString third = List().GetPicture(2)->FileName;
  Action("acMoveDown")->trigger();
  EXPECT_EQ(Selected(), 2);
  EXPECT_EQ(List().GetPicture(2)->FileName, second);
  EXPECT_EQ(List().GetPicture(1)->FileName, third);
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  Action("acMoveUp")->trigger();
  EXPECT_EQ(Selected(), 1);
  EXPECT_EQ(List().GetPicture(1)->FileName, second);
  EXPECT_EQ(List().CheckInvariants(), QString());
  // At the ends a move does nothing.
  Select(0);
  Action("acMoveUp")->trigger();
  Select(5);
  Action("acMoveDown")->trigger();
  EXPECT_EQ(Selected(), 5);
  EXPECT_EQ(List().CheckInvariants(), QString());
}

TEST_F(Views, HidingTheMenuKeepsThePageAreaHeight) {
  Open({"trip.alb", 2, 320, 240, 1});
  test::PumpUntil([&] { return false; }, 50);
  const int before = MainFormProbe::Page(*window).ClientArea->height();
  Action("acHideMenu")->trigger();
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_EQ(MainFormProbe::Page(*window).ClientArea->height(), before);
  Action("acHideMenu")->trigger();
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_EQ(MainFormProbe::Page(*window).ClientArea->height(), before);
}

// What is in force is the window's own value; a check set behind its back changes
// nothing, and the next click flips the value, not the check.
TEST_F(Views, TheWindowSwitchesAreValuesTheirChecksOnlyShow) {
  Open({"trip.alb", 2, 320, 240, 1});
  Action("acHideMenu")->setChecked(true);
  Action("acHideMenu")->trigger();
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_FALSE(window->menuBar()->isVisible());
  EXPECT_TRUE(Action("acHideMenu")->isChecked());
  Action("acHideMenu")->trigger();
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_TRUE(window->menuBar()->isVisible());
  EXPECT_FALSE(Action("acHideMenu")->isChecked());

  Action("acHideCaptionBar")->setChecked(true);
  Action("acHideCaptionBar")->trigger();
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(Action("acHideCaptionBar")->isChecked());
  Action("acHideCaptionBar")->trigger();
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);

  Action("acFullScreen")->setChecked(true);
  EnterFullScreen();
  EXPECT_EQ(window->geometry(), QRect(0, 0, 1280, 1024));
  EXPECT_TRUE(Action("acFullScreen")->isChecked());
  Action("acFullScreen")->trigger();
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_NE(window->geometry(), QRect(0, 0, 1280, 1024));
  EXPECT_FALSE(Action("acFullScreen")->isChecked());
}

TEST_F(Views, FullScreenCoversTheScreenAndGivesTheWindowBack) {
  Open({"trip.alb", 2, 320, 240, 1});
  const QRect before = EnterFullScreen();
  EXPECT_EQ(dialogs.MessageTexts().value(0), "Hit F10 or Esc for windowed view.");
  EXPECT_EQ(window->geometry(), QRect(0, 0, 1280, 1024));
  EXPECT_FALSE(window->menuBar()->isVisible());
  EXPECT_TRUE(Action("acHideMenu")->isChecked());
  EXPECT_TRUE(Action("acHideCaptionBar")->isChecked());
  Action("acFullScreen")->trigger();
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_EQ(window->geometry(), before);
  EXPECT_TRUE(window->menuBar()->isVisible());
  EXPECT_FALSE(Action("acHideMenu")->isChecked());
  EXPECT_FALSE(Action("acHideCaptionBar")->isChecked());
  EXPECT_FALSE(window->windowFlags() & Qt::FramelessWindowHint);
}

// The full screen shows the whole page of a kept aspect, and Esc, which its notice names,
// leaves it.
TEST_F(Views, EscLeavesTheFullScreenWhichShowsTheWholePage) {
  Open({"trip.alb", 2, 320, 240, 1});
  MainFormProbe::Album(*window).KeepAspect = true;
  MainFormProbe::Album(*window).PageAspect = 4.0f / 3.0f;
  const QRect before = EnterFullScreen();
  ASSERT_EQ(window->geometry(), QRect(0, 0, 1280, 1024));
  PageControls& page = MainFormProbe::Page(*window);
  // Beside the column the screen is wider than 4:3: the page is as high as the screen.
  EXPECT_FALSE(page.HorzScrollBar->isVisible());
  EXPECT_FALSE(page.VertScrollBar->isVisible());
  const QRect picture = page.SlotControls[0].Image->geometry();
  EXPECT_TRUE(page.ClientArea->rect().contains(picture)) << picture.x() << "," << picture.y() << " "
                                                        << picture.width() << "x" << picture.height();
  EXPECT_EQ(Holder("Esc"), "acQuitSequence");
  Action("acQuitSequence")->trigger();
  test::PumpUntil([&] { return false; }, 50);
  EXPECT_FALSE(Action("acFullScreen")->isChecked());
  EXPECT_EQ(window->geometry(), before);
  EXPECT_TRUE(window->menuBar()->isVisible());
}

TEST_F(Views, ClicksInTheThumbnailColumnSelectAPictureOrAPage) {
  // Pages of two: 0-1, 2-3, 4.
  Open({"trip.alb", 5, 320, 240, 2});
  TLightTable& table = *MainFormProbe::Document(*window).LightTable;
  Click(table.Thumb(3));
  EXPECT_EQ(Selected(), 3);
  Click(table.PageLabel(2));
  EXPECT_EQ(Selected(), 4);
  Click(table.PageLabel(0));
  EXPECT_EQ(Selected(), 0);
}

TEST_F(Views, TheWheelScrollsTheThumbnailColumn) {
  Open({"trip.alb", 24, 320, 240, 1});
  TBackBmpScrollbox* box = MainFormProbe::Page(*window).Scrollbox1;
  ASSERT_GT(box->MaxPosition(Qt::Vertical), 0);
  EXPECT_EQ(box->Position(Qt::Vertical), 0);
  const QPointF at(10, 10);
  QWheelEvent down(at, box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                   Qt::NoScrollPhase, false);
  QApplication::sendEvent(box->viewport(), &down);
  const int scrolled = box->Position(Qt::Vertical);
  EXPECT_GT(scrolled, 0);
  QWheelEvent up(at, box->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                 Qt::NoScrollPhase, false);
  QApplication::sendEvent(box->viewport(), &up);
  EXPECT_EQ(box->Position(Qt::Vertical), 0);
}
