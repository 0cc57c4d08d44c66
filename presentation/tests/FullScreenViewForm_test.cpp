// The full-screen picture view: the size a picture gets on the screen, where it stands,
// stepping through the album, and leaving.
#include "presentation/FullScreenViewForm.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

TEST(FullScreenPictureSize, SmallPicturesKeepTheirSizeLargeOnesFitTheScreen) {
  const QSize screen(1280, 1024);
  struct Case {
    const char* name;
    QSize picture, shown;
  } cases[] = {
      {"smaller both ways keeps its size", {640, 480}, {640, 480}},
      {"one pixel short of the screen keeps its size", {1279, 1023}, {1279, 1023}},
      {"the screen's own size stays", {1280, 1024}, {1280, 1024}},
      {"as wide as the screen but low fits the width", {1280, 500}, {1280, 500}},
      {"wider aspect gets the screen width", {4000, 1000}, {1280, 320}},
      {"taller aspect gets the screen height", {1000, 4000}, {256, 1024}},
      {"only too high gets the screen height", {1000, 2000}, {512, 1024}},
      {"the screen's aspect, larger, fills it", {2560, 2048}, {1280, 1024}},
      {"a sliver of a panorama keeps one row", {30000, 2}, {1280, 1}},
      {"a sliver of a tower keeps one column", {2, 30000}, {1, 1024}},
  };
  for (const Case& c : cases) EXPECT_EQ(FullScreenPictureSize(c.picture, screen), c.shown) << c.name;
}

// An album of pictures written by the test, on a screen of 400 x 300.
class FullScreenView : public ::testing::Test {
 protected:
  test::TempFolder temp;
  TPicturelist album;
  std::unique_ptr<TFullScreenViewForm> view;

  void Add(const QString& name, int width, int height, uint8_t rotation = 0) {
    const QString path = temp.File(name);
    if (width > 0) test::WritePicture(path, width, height);
    auto p = std::make_unique<TPictureObject>("", true, rotation, nullptr, std::make_shared<TBitmap>(0, 20), false,
                                              0, 20, 0, path);
    album.InsertPicture(album.Count(), std::move(p));
  }

  void Open(int index) {
    view = std::make_unique<TFullScreenViewForm>(QRect(0, 0, 400, 300));
    view->SetAlbum(&album, index);
    view->ShowAlbumPicture();
  }

  QRect Shown() const { return view->BitmapContainer1->geometry(); }
};

TEST_F(FullScreenView, EachPictureStandsCentredAtItsSize) {
  Add("small.jpg", 200, 100);
  Add("wide.jpg", 800, 300);
  Add("turned.jpg", 300, 600, 1);  // a quarter turn: 600 x 300 as shown
  Add("missing.jpg", 0, 0);
  struct Case {
    const char* name;
    QRect shown;
  } cases[] = {
      {"smaller than the screen: own size, centred", {100, 100, 200, 100}},
      {"wider than the screen: screen width", {0, 75, 400, 150}},
      {"turned picture measured as shown", {0, 50, 400, 200}},
      {"missing file: the cross that stands for it", {160, 120, 80, 60}},
  };
  Open(0);
  for (int i = 0; i < 4; ++i) {
    if (i > 0) view->acNextPicture->trigger();
    ASSERT_EQ(view->Index(), i);
    EXPECT_EQ(Shown(), cases[i].shown) << cases[i].name;
    EXPECT_TRUE(view->BitmapContainer1->HasPicture()) << cases[i].name;
    EXPECT_EQ(view->BitmapContainer1->Bitmap()->Width(), cases[i].shown.width()) << cases[i].name;
    EXPECT_EQ(view->BitmapContainer1->Bitmap()->Height(), cases[i].shown.height()) << cases[i].name;
  }
}

TEST_F(FullScreenView, StepsStayWithinTheAlbum) {
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Add(name, 40, 30);
  struct Step {
    const char* action;
    int from, to;
  } steps[] = {
      {"acNextPicture", 0, 1}, {"acNextPicture", 1, 2}, {"acNextPicture", 2, 2},
      {"acPreviousPicture", 2, 1}, {"acPreviousPicture", 0, 0},
  };
  for (const Step& s : steps) {
    Open(s.from);
    view->findChild<QAction*>(s.action)->trigger();
    EXPECT_EQ(view->Index(), s.to) << s.action << " from " << s.from;
  }
}

TEST_F(FullScreenView, EscAndADoubleClickLeaveWithCancelOnce) {
  Add("a.jpg", 40, 30);
  for (bool byMouse : {false, true}) {
    Open(0);
    int left = 0;
    view->OnLeave = [&] { ++left; };
    view->show();
    if (byMouse) {
      const QPointF at(5, 5);
      QMouseEvent click(QEvent::MouseButtonDblClick, at, view->BitmapContainer1->mapToGlobal(at), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(view->BitmapContainer1, &click);
    } else {
      view->acExit->trigger();
    }
    EXPECT_EQ(view->result(), QDialog::Rejected) << (byMouse ? "double click" : "Esc");
    EXPECT_FALSE(view->isVisible());
    view->reject();
    EXPECT_EQ(left, 1) << (byMouse ? "double click" : "Esc");
  }
}

TEST_F(FullScreenView, KeysAndContextMenuOfferTheThreeCommands) {
  Open(0);
  struct Binding {
    const char* action;
    QKeySequence key;
  } bindings[] = {
      {"acExit", QKeySequence(Qt::Key_Escape)},
      {"acNextPicture", QKeySequence(Qt::Key_Right)},
      {"acPreviousPicture", QKeySequence(Qt::Key_Left)},
  };
  EXPECT_EQ(view->contextMenuPolicy(), Qt::ActionsContextMenu);
  for (const Binding& b : bindings) {
    QAction* a = view->findChild<QAction*>(b.action);
    ASSERT_NE(a, nullptr) << b.action;
    EXPECT_EQ(a->shortcut(), b.key) << b.action;
    EXPECT_TRUE(view->actions().contains(a)) << b.action;
  }
}

}  // namespace
