// The main window's layout commands over small albums in a sandbox: which pictures they
// lay out, when they do nothing, and the size they ask for.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "mainwindow/ActionTable.h"
#include "page/AutoLayout.h"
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
  static AlbumSettings& Album(TMainForm& Form) { return Form.Album; }
  static int PageWidth(const TMainForm& Form) { return Form.PageWidth(); }
  static QPoint& ScrollPosition(TMainForm& Form) { return Form.Arrangement.ScrollPosition; }
  static void SetGivenSize(TMainForm& Form, bool Height, int Value) { Form.SetGivenSize(Height, Value); }
  static void Show(TMainForm& Form, int Index) {
    Form.acShowImageExecute(&Form.Document.Picturelist->GetPicture(Index)->Thumb);
  }
};
}  // namespace velmora

using namespace velmora;

namespace {

struct StoredPlacement {
  float Left, Top, Width, Height, DescLeft, DescTop, DescWidth;
  uint8_t DescAlignment;
  bool operator==(const StoredPlacement&) const = default;
};

StoredPlacement StoredPlacementOf(const TPictureObject& p) {
  return {p.Left, p.Top, p.Width, p.Height, p.DescLeft, p.DescTop, p.DescWidth, p.DescAlignment};
}

class LayoutCommands : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;

  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  TPictureObject& At(int i) { return *List().GetPicture(i); }

  void Open(const test::AlbumSpec& Recipe) {
    window = MakeSandboxWindow();
    window->OpenAlbum(test::MakeAlbum(temp.Path(), Recipe));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    MainFormProbe::Document(*window).Modified = false;
    // Opening shows the first page, which lays it out; the commands are tested on
    // pictures none has laid out yet.
    for (int i = 0; i < List().Count(); ++i) At(i).NeedsLayout = true;
  }

  void Select(int i) { List().SelectThumb(&At(i).Thumb); }

  // Triggers Command with the size dialog answered by Step (which returns whether to
  // press OK); fails when no dialog opens.
  void WithSizeDialog(QAction* Command, std::function<bool(QDialog&)> Step) {
    bool seen = false;
    QTimer::singleShot(0, [&] {
      auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(d, nullptr);
      seen = true;
      EXPECT_EQ(d->windowTitle(), "Size of Images");
      Step(*d) ? d->accept() : d->reject();
    });
    Command->trigger();
    EXPECT_TRUE(seen) << Command->objectName().toStdString();
  }
};

TEST_F(LayoutCommands, APageCommandLaysOutThePageOfTheSelectedPicture) {
  Open({"trip.alb", 6, 320, 240, 2});
  Select(3);
  MainFormProbe::ScrollPosition(*window) = QPoint(5, 7);
  const StoredPlacement before0 = StoredPlacementOf(At(0));
  window->Actions()["acBestFit"]->trigger();
  // Both pictures of the second page, and nothing else.
  for (int i : {2, 3}) {
    EXPECT_FALSE(At(i).NeedsLayout) << i;
    EXPECT_GT(At(i).Width, 0.0f) << i;
    // Width and height in the same unit keep the picture's shape.
    EXPECT_NEAR(At(i).Height / At(i).Width, 0.75, 0.01) << i;
  }
  EXPECT_TRUE(At(0).NeedsLayout);
  EXPECT_EQ(StoredPlacementOf(At(0)), before0);
  // The second of two stands lower, right of the first, with its text right-aligned.
  EXPECT_GT(At(3).Top, At(2).Top);
  EXPECT_EQ(At(3).DescAlignment, 1);
  EXPECT_EQ(At(2).DescAlignment, 0);
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  EXPECT_EQ(MainFormProbe::ScrollPosition(*window), QPoint(0, 0));
  // The page is shown again from the new placements.
  EXPECT_EQ(window->findChild<QWidget*>("Image1")->property("Tag").toInt(), 2);
}

// The layout the opening page gets on showing can be made again at any time: closing
// the album just opened asks nothing. The page shown next is laid out as a change.
TEST_F(LayoutCommands, TheOpeningPageIsLaidOutAsNoChangeAndTheNextOneAsAChange) {
  window = MakeSandboxWindow();
  window->OpenAlbum(test::MakeAlbum(temp.Path(), {"trip.alb", 2, 320, 240, 1}));
  ASSERT_TRUE(test::PumpUntil([&] {
    auto& list = MainFormProbe::Document(*window).Picturelist;
    return list && list->GetIdle() && list->GetSelectedCount() > 0;
  }));
  EXPECT_FALSE(At(0).NeedsLayout);
  EXPECT_GT(At(0).Width, 0.0f);
  EXPECT_TRUE(At(1).NeedsLayout);
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);
  MainFormProbe::Show(*window, 1);
  EXPECT_FALSE(At(1).NeedsLayout);
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
}

TEST_F(LayoutCommands, PageCommandsStandInTheLayoutMenuWithTheirKinds) {
  Open({"trip.alb", 2, 320, 240, 1});
  auto* thisPage = window->findChild<QMenu*>("DoAutoLayoutforthisPageMenu");
  auto* allPages = window->findChild<QMenu*>("DoAutoLayoutforallPagesMenu");
  ASSERT_TRUE(thisPage && allPages);
  QStringList names;
  for (QAction* a : thisPage->actions()) names << a->objectName();
  EXPECT_EQ(names, QStringList({"acBestFit", "FullPageImage2", "MaximizeImage1", "MaximizedImageWidth1",
                                "MaximizedImageHeight1", "OriginalSize", "FixedWidth1", "FixedHeight1"}));
  EXPECT_EQ(allPages->actions().size(), 8);
  for (QAction* a : allPages->actions()) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

  // Maximized width: the picture spans the page, which a scaled album stores as 640
  // with Left 0.5.
  Select(1);
  window->MenuItem("MaximizedImageWidth1")->trigger();
  EXPECT_FLOAT_EQ(At(1).Width, 640.0f);
  EXPECT_FLOAT_EQ(At(1).Left, 0.5f);
  EXPECT_TRUE(At(0).NeedsLayout);
  // Original size: 320 pixels of the page's width.
  window->MenuItem("OriginalSize")->trigger();
  EXPECT_NEAR(At(1).Width, 320.0f * 640.0f / float(MainFormProbe::PageWidth(*window)), 0.01);
}

TEST_F(LayoutCommands, PageCommandsNeedAnAlbumViewWithASelectedPicture) {
  Open({"trip.alb", 2, 320, 240, 1});
  struct Case {
    const char* name;
    std::function<void()> arrange;
  } cases[] = {
      {"light table", [&] { MainFormProbe::Document(*window).LightTableView = true; }},
      {"nothing selected", [&] { List().DeselectAll(); }},
  };
  for (const Case& c : cases) {
    Select(0);
    MainFormProbe::Document(*window).LightTableView = false;
    c.arrange();
    window->Actions()["acBestFit"]->trigger();
    window->MenuItem("FullPageImage2")->trigger();
    EXPECT_TRUE(At(0).NeedsLayout) << c.name;
    EXPECT_FALSE(MainFormProbe::Document(*window).Modified) << c.name;
  }
  // No dialog without a selected picture either.
  window->MenuItem("FixedWidth1")->trigger();
  EXPECT_TRUE(At(0).NeedsLayout);
  // An index outside the album is no picture.
  window->AutoLayout(lkBestFit, -1);
  window->AutoLayout(lkBestFit, 2);
  EXPECT_FALSE(MainFormProbe::Document(*window).Modified);
}

TEST_F(LayoutCommands, GivenSizesAreAskedForAndKept) {
  Open({"trip.alb", 2, 320, 240, 1});
  Select(0);
  const float pw = float(MainFormProbe::PageWidth(*window));
  // Width: asked starting from the kept one; OK keeps the new one and lays out.
  WithSizeDialog(window->MenuItem("FixedWidth1"), [](QDialog& d) {
    EXPECT_EQ(d.findChild<QLabel*>("Label1")->text(), "Width");
    auto* spin = d.findChild<QSpinBox*>("SpinEdit1");
    EXPECT_EQ(spin->value(), 640);
    spin->setValue(300);
    return true;
  });
  EXPECT_EQ(MainFormProbe::Album(*window).FixedWidth, 300);
  EXPECT_NEAR(At(0).Width, 300.0f * 640.0f / pw, 0.01);
  EXPECT_FALSE(At(0).NeedsLayout);
  EXPECT_TRUE(At(1).NeedsLayout);

  // Height, cancelled: nothing changes.
  const StoredPlacement before = StoredPlacementOf(At(0));
  WithSizeDialog(window->MenuItem("FixedHeight1"), [](QDialog& d) {
    EXPECT_EQ(d.findChild<QLabel*>("Label1")->text(), "Height");
    EXPECT_EQ(d.findChild<QSpinBox*>("SpinEdit1")->value(), 480);
    d.findChild<QSpinBox*>("SpinEdit1")->setValue(100);
    return false;
  });
  EXPECT_EQ(MainFormProbe::Album(*window).FixedHeight, 480);
  EXPECT_EQ(StoredPlacementOf(At(0)), before);

  // For all pages a cancelled dialog keeps the old height, and the layout still runs.
  WithSizeDialog(window->Actions()["acGivenImageHeightAll"], [](QDialog& d) {
    d.findChild<QSpinBox*>("SpinEdit1")->setValue(100);
    return false;
  });
  EXPECT_EQ(MainFormProbe::Album(*window).FixedHeight, 480);
  for (int i : {0, 1}) {
    EXPECT_FALSE(At(i).NeedsLayout) << i;
    EXPECT_NEAR(At(i).Height, 480.0f * 640.0f / pw, 0.01) << i;
  }

  // In the light table the page command keeps the answer and lays out nothing.
  MainFormProbe::Document(*window).LightTableView = true;
  const StoredPlacement shown = StoredPlacementOf(At(0));
  WithSizeDialog(window->MenuItem("FixedHeight1"), [](QDialog& d) {
    d.findChild<QSpinBox*>("SpinEdit1")->setValue(200);
    return true;
  });
  EXPECT_EQ(MainFormProbe::Album(*window).FixedHeight, 200);
  EXPECT_EQ(StoredPlacementOf(At(0)), shown);
}

TEST_F(LayoutCommands, AGivenSizeIsOneOrMoreAndFitsSixteenBits) {
  Open({"trip.alb", 1, 320, 240, 1});
  struct Case {
    int value;
    int kept;
  } cases[] = {{0, 640}, {-20, 640}, {1, 1}, {800, 800}, {70000, 65535}};
  for (const Case& c : cases) {
    MainFormProbe::Album(*window).FixedWidth = 640;
    MainFormProbe::SetGivenSize(*window, false, c.value);
    EXPECT_EQ(MainFormProbe::Album(*window).FixedWidth, c.kept) << c.value;
  }
}

TEST_F(LayoutCommands, AllPagesLaysOutEveryPicture) {
  Open({"trip.alb", 7, 320, 240, 3});
  Select(4);
  MainFormProbe::ScrollPosition(*window) = QPoint(0, 30);
  window->Actions()["acBestFitAll"]->trigger();
  for (int i = 0; i < 7; ++i) EXPECT_FALSE(At(i).NeedsLayout) << i;
  EXPECT_TRUE(MainFormProbe::Document(*window).Modified);
  EXPECT_EQ(MainFormProbe::ScrollPosition(*window), QPoint(0, 0));
  // The selected picture's page is shown again.
  EXPECT_EQ(window->findChild<QWidget*>("Image1")->property("Tag").toInt(), 3);
  // A three-picture page: the third stands below the first two, centred on the page.
  const int pw = MainFormProbe::PageWidth(*window);
  for (int first : {0, 3}) {
    EXPECT_GT(At(first + 2).Top, At(first).Top) << first;
    const float w = At(first + 2).Width * float(pw) / 640.0f;
    const float x = At(first + 2).Left * (float(pw) - w);
    EXPECT_NEAR(x + w / 2, float(pw) / 2, 1.0f) << first;
  }
}

TEST_F(LayoutCommands, AllPagesKeepsTheScrollInTheLightTable) {
  Open({"trip.alb", 2, 320, 240, 1});
  MainFormProbe::Document(*window).LightTableView = true;
  MainFormProbe::ScrollPosition(*window) = QPoint(0, 30);
  window->Actions()["acMaximizedImageAll"]->trigger();
  EXPECT_FALSE(At(0).NeedsLayout);
  EXPECT_FALSE(At(1).NeedsLayout);
  EXPECT_EQ(MainFormProbe::ScrollPosition(*window), QPoint(0, 30));
}

// An album file may hold a page of more than four pictures: they all get a placement,
// those past the fourth the fourth one's, and none reaches for a fifth slot.
TEST_F(LayoutCommands, APageOfSixPicturesSharesTheFourthSlot) {
  Open({"crowd.alb", 6, 320, 240, 6});
  ASSERT_EQ(List().GetPage(0)->PictureCount, 6);
  Select(0);
  window->Actions()["acBestFit"]->trigger();
  for (int i = 0; i < 6; ++i) EXPECT_FALSE(At(i).NeedsLayout) << i;
  EXPECT_EQ(StoredPlacementOf(At(4)), StoredPlacementOf(At(3)));
  EXPECT_EQ(StoredPlacementOf(At(5)), StoredPlacementOf(At(3)));
  EXPECT_NE(StoredPlacementOf(At(2)), StoredPlacementOf(At(3)));
}

}  // namespace
