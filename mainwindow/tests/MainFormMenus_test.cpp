// The full-screen picture view as the main window runs it (with a stand-in for the modal
// view), and the pop-up menus of thumbnails, page pictures and descriptions.
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "album/LightTable.h"
#include "album/ThumbImage.h"
#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "presentation/FullScreenViewForm.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static PageControls& Page(TMainForm& Form) { return Form.Page; }
  // Selects picture Index and composes its page.
  static void ShowPicture(TMainForm& Form, int Index) {
    Form.SelectAlone(Index);
    Form.ShowCurrentPage();
  }
  static void ArrangeThumbs(TMainForm& Form) { Form.ArrangeThumbColumn(); }
};
}  // namespace velmora

using namespace velmora;

namespace {

class Menus : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;
  // What the stand-in view does while it is up; it hands back Leave's index.
  std::function<void(int Index)> whileShown;
  int viewedIndex = -1;
  int leaveAt = 0;
  int views = 0;

  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  int Selected() { return List().GetSelectedCount() > 0 ? List().GetSelectedIndex() : -1; }
  void Select(int i) { List().SelectThumb(&List().GetPicture(i)->Thumb); }
  QAction* Action(const char* name) { return window->Actions()[name]; }
  PageControls& Page() { return MainFormProbe::Page(*window); }
  QMenu* Menu(const char* name) { return window->findChild<QMenu*>(name); }

  // Viewer: opened from the command line in viewer mode. RealView: the modal view itself.
  void Open(const test::AlbumSpec& Recipe, bool Viewer = false, bool RealView = false) {
    const QString album = test::MakeAlbum(temp.Path(), Recipe);
    window = MakeSandboxWindow(Viewer ? QStringList{album, "/v"} : QStringList(), [this, RealView](MainFormServices& s) {
      if (RealView) return;
      s.fullScreenView = [this](TPicturelist&, int Index, const std::function<void()>& Leave) {
        ++views;
        viewedIndex = Index;
        if (whileShown) whileShown(Index);
        Leave();
        return leaveAt;
      };
    });
    window->resize(900, 700);
    window->show();
    if (!Viewer) window->OpenAlbum(album);
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    MainFormProbe::Document(*window).Modified = false;
  }

  // A right click in the middle of Control; the menu that came up, or nil.
  QMenu* RightClick(QWidget* Control, QMenu* Expected) {
    const QPoint at(Control->width() / 2, Control->height() / 2);
    QContextMenuEvent click(QContextMenuEvent::Mouse, at, Control->mapToGlobal(at));
    QApplication::sendEvent(Control, &click);
    return Expected->isVisible() ? Expected : nullptr;
  }

  struct ActionState {
    bool enabled;
    QList<QKeySequence> keys;
    bool operator==(const ActionState&) const = default;
  };
  std::vector<ActionState> States() {
    std::vector<ActionState> states;
    for (QAction* a : window->Actions().Actions()) states.push_back({a->isEnabled(), a->shortcuts()});
    return states;
  }
};

TEST_F(Menus, ViewingWithNothingSelectedDoesNothing) {
  Open({"trip.alb", 3, 320, 240, 1});
  for (bool lightTable : {false, true}) {
    if (lightTable) Action("acLightTable")->trigger();
    List().DeselectAll();
    const auto before = States();
    Action("acViewImage")->trigger();
    EXPECT_EQ(views, 0) << (lightTable ? "light table" : "album view");
    EXPECT_TRUE(States() == before) << (lightTable ? "light table" : "album view");
    Select(0);
  }
}

// Nothing of the window answers a key while the view is up, and afterwards every action
// has its state and keys back.
TEST_F(Menus, ActionsAreSuspendedWhileViewingAndComeBackAfter) {
  Open({"trip.alb", 4, 320, 240, 2});
  for (bool lightTable : {false, true}) {
    const char* where = lightTable ? "light table" : "album view";
    if (lightTable) Action("acLightTable")->trigger();
    const auto before = States();
    int enabledDuring = -1, keysDuring = -1;
    whileShown = [&](int) {
      enabledDuring = keysDuring = 0;
      for (QAction* a : window->Actions().Actions()) {
        enabledDuring += a->isEnabled();
        keysDuring += int(a->shortcuts().size());
      }
    };
    leaveAt = 1;
    Select(1);
    Action("acViewImage")->trigger();
    EXPECT_EQ(enabledDuring, 0) << where;
    EXPECT_EQ(keysDuring, 0) << where;
    const auto after = States();
    for (size_t i = 0; i < after.size(); ++i)
      EXPECT_TRUE(after[i] == before[i]) << where << " " << window->Actions().Actions()[i]->objectName().toStdString();
    EXPECT_EQ(window->Actions().KeyConflicts(), QStringList()) << where;
  }
}

TEST_F(Menus, AfterViewingTheViewsLastPictureIsSelected) {
  // Pages of two: 0-1, 2-3, 4-5.
  Open({"trip.alb", 6, 320, 240, 2});
  struct Case {
    const char* name;
    bool lightTable;
    int from, leftAt, selected, pageFirst;
  } cases[] = {
      {"album view, another page", false, 0, 5, 5, 4},
      {"album view, same page", false, 2, 3, 3, 2},
      {"album view, left where it began", false, 1, 1, 1, 0},
      {"album view, an index outside the album changes nothing", false, 2, 6, 2, 2},
      {"light table", true, 1, 4, 4, -1},
      {"light table, a negative index changes nothing", true, 3, -1, 3, -1},
  };
  for (const Case& c : cases) {
    if (c.lightTable != MainFormProbe::Document(*window).LightTableView)
      Action(c.lightTable ? "acLightTable" : "acSequence")->trigger();
    if (c.lightTable) Select(c.from);
    else MainFormProbe::ShowPicture(*window, c.from);
    leaveAt = c.leftAt;
    Action("acViewImage")->trigger();
    EXPECT_EQ(viewedIndex, c.from) << c.name;
    EXPECT_EQ(Selected(), c.selected) << c.name;
    EXPECT_EQ(MainFormProbe::Document(*window).LightTableView, c.lightTable) << c.name;
    if (c.pageFirst >= 0) {
      EXPECT_EQ(Page().SlotControls[0].Image->property("Tag").toInt(), c.pageFirst) << c.name;
    }
  }
}

// The window's own modal view, stepped and left as a user would.
TEST_F(Menus, TheRealViewStepsAndGivesTheActionsBack) {
  Open({"trip.alb", 3, 320, 240, 1}, false, true);
  Action("acLightTable")->trigger();
  const auto before = States();
  Select(0);
  int shownFrom = -1, enabledDuring = -1;
  QTimer user;
  user.setInterval(10);
  int ticks = 0;
  QObject::connect(&user, &QTimer::timeout, [&] {
    auto* view = window->findChild<TFullScreenViewForm*>();
    if (!view || !view->isVisible()) {
      // A view that never shows must not hang the run: whatever is modal goes.
      if (++ticks > 500 && QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
      return;
    }
    user.stop();
    shownFrom = view->Index();
    enabledDuring = Action("acViewImage")->isEnabled();
    view->acNextPicture->trigger();
    view->acNextPicture->trigger();
    view->acExit->trigger();
  });
  user.start();
  Action("acViewImage")->trigger();
  EXPECT_EQ(shownFrom, 0);
  EXPECT_EQ(enabledDuring, 0);
  EXPECT_EQ(Selected(), 2);
  EXPECT_TRUE(States() == before);
  EXPECT_EQ(window->findChild<TFullScreenViewForm*>(), nullptr);
}

TEST_F(Menus, ADoubleClickOnAPictureViewsThatPicture) {
  // Pages of two: 0-1, 2-3.
  Open({"trip.alb", 4, 320, 240, 2});
  enum Where { PagePicture, ColumnThumb, LightTableThumb };
  struct Case {
    const char* name;
    Where where;
    bool arrangedAgain;  // the view's controls arranged once more before the click
    int selected, clicked;
  } cases[] = {
      {"second picture of the page", PagePicture, false, 0, 1},
      {"thumbnail in the column", ColumnThumb, false, 0, 3},
      {"thumbnail in the column after arranging", ColumnThumb, true, 1, 2},
      {"thumbnail on the light table", LightTableThumb, false, 0, 2},
      {"thumbnail on the light table after arranging", LightTableThumb, true, 3, 1},
  };
  for (const Case& c : cases) {
    const bool lightTable = c.where == LightTableThumb;
    if (lightTable != MainFormProbe::Document(*window).LightTableView)
      Action(lightTable ? "acLightTable" : "acSequence")->trigger();
    if (lightTable) Select(c.selected);
    else MainFormProbe::ShowPicture(*window, c.selected);
    if (c.arrangedAgain) MainFormProbe::ArrangeThumbs(*window);
    QWidget* target = c.where == PagePicture ? static_cast<QWidget*>(Page().SlotControls[size_t(c.clicked % 2)].Image)
                                             : MainFormProbe::Document(*window).LightTable->Thumb(c.clicked);
    const int before = views;
    leaveAt = c.clicked;
    const QPointF at(2, 2);
    QMouseEvent click(QEvent::MouseButtonDblClick, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &click);
    EXPECT_EQ(views, before + 1) << c.name;
    // A page picture is selected by its double click itself.
    if (c.where == PagePicture) {
      EXPECT_EQ(viewedIndex, c.clicked) << c.name;
    }
    EXPECT_EQ(Selected(), c.clicked) << c.name;
  }
}

TEST_F(Menus, ThePictureMenuOffersSharpeningWithinItsLimits) {
  Open({"trip.alb", 2, 320, 240, 1});
  // The commands themselves come later; here they only need to exist.
  window->Actions().Wire("acSharpen", [] {});
  window->Actions().Wire("acUnsharpen", [] {});
  struct Case {
    float factor;
    bool sharpen, unsharpen;
  } cases[] = {{1.0f, true, false}, {3.0f, true, true}, {5.0f, false, true}};
  Select(0);
  for (bool lightTable : {false, true}) {
    const char* where = lightTable ? "thumbnail on the light table" : "picture on the page";
    if (lightTable) Action("acLightTable")->trigger();
    QWidget* control = lightTable ? static_cast<QWidget*>(MainFormProbe::Document(*window).LightTable->Thumb(0))
                                  : Page().SlotControls[0].Image;
    for (const Case& c : cases) {
      List().GetPicture(0)->SetSharpen(c.factor);
      QMenu* menu = RightClick(control, Menu("PopupMenu1"));
      ASSERT_NE(menu, nullptr) << where << ", factor " << c.factor;
      EXPECT_EQ(Action("acSharpen")->isEnabled(), c.sharpen) << where << ", factor " << c.factor;
      EXPECT_EQ(Action("acUnsharpen")->isEnabled(), c.unsharpen) << where << ", factor " << c.factor;
      menu->hide();
    }
  }
  Action("acSequence")->trigger();
  // No editing in viewer mode, whatever the picture.
  Open({"show.alb", 2, 320, 240, 1}, true);
  window->Actions().Wire("acSharpen", [] {});
  window->Actions().Wire("acUnsharpen", [] {});
  List().GetPicture(0)->SetSharpen(3.0f);
  QMenu* menu = RightClick(Page().SlotControls[0].Image, Menu("PopupMenu1"));
  ASSERT_NE(menu, nullptr);
  EXPECT_FALSE(Action("acSharpen")->isEnabled());
  EXPECT_FALSE(Action("acUnsharpen")->isEnabled());
  menu->hide();
  // An empty slot offers no menu.
  EXPECT_EQ(RightClick(Page().SlotControls[3].Image, Menu("PopupMenu1")), nullptr);
}

TEST_F(Menus, TheDescriptionMenuShowsAndSetsTheAlignment) {
  Open({"trip.alb", 2, 320, 240, 1});
  QLabel* label = Page().SlotControls[0].Descriptionlabel;
  const char* items[] = {"LeftJustify1", "RightJustify1", "Center1"};
  for (uint8_t alignment = 0; alignment < 3; ++alignment) {
    List().GetPicture(0)->DescAlignment = alignment;
    QMenu* menu = RightClick(label, Menu("PopupMenu3"));
    ASSERT_NE(menu, nullptr);
    for (int i = 0; i < 3; ++i)
      EXPECT_EQ(menu->findChild<QAction*>(items[i])->isChecked(), i == alignment)
          << "alignment " << int(alignment) << ", " << items[i];
    menu->hide();
  }

  const Qt::Alignment shown[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignHCenter};
  for (uint8_t alignment : {uint8_t(1), uint8_t(2), uint8_t(0)}) {
    MainFormProbe::Document(*window).Modified = false;
    QMenu* menu = RightClick(label, Menu("PopupMenu3"));
    ASSERT_NE(menu, nullptr);
    menu->findChild<QAction*>(items[alignment])->trigger();
    menu->hide();
    EXPECT_EQ(List().GetPicture(0)->DescAlignment, alignment) << items[alignment];
    EXPECT_TRUE(MainFormProbe::Document(*window).Modified) << items[alignment];
    // The page is shown again with the new alignment.
    EXPECT_TRUE(label->alignment() & shown[alignment]) << items[alignment];
  }
}

TEST_F(Menus, EachViewOffersItsSelectionMenu) {
  Open({"trip.alb", 3, 320, 240, 1});
  TLightTable& table = *MainFormProbe::Document(*window).LightTable;
  EXPECT_EQ(table.PopupMenu.data(), Menu("PopupMenu1"));
  Action("acLightTable")->trigger();
  EXPECT_EQ(table.SelectionPopupMenu.data(), Menu("PopupMenu6"));
  EXPECT_EQ(table.PopupMenu.data(), Menu("PopupMenu1"));
  Action("acSequence")->trigger();
  EXPECT_EQ(table.SelectionPopupMenu.data(), Menu("PopupMenu1"));
}

}  // namespace
