// The page shown in the main window over small albums in a sandbox: when a page is
// composed, where its slots stand, which controls an empty slot hides and how the
// pictures-per-page commands regroup the album.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "foundations/PictureControls.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "mainwindow/PageComposition.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
  static bool& ForceShow(TMainForm& Form) { return Form.Arrangement.ForceShow; }
  static void Show(TMainForm& Form, int Index) {
    Form.acShowImageExecute(&Form.Document.Picturelist->GetPicture(Index)->Thumb);
  }
  static const PageControls& Controls(TMainForm& Form) { return Form.Page; }
  static int PageWidth(const TMainForm& Form) { return Form.PageWidth(); }
  static int PageLeft(const TMainForm& Form) { return Form.PageLeft(); }
  static int ScreenScaled(const TMainForm& Form, int N) { return Form.ScreenScaled(N); }
};
}  // namespace velmora

using namespace velmora;

namespace {

class PageShow : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;

  TPicturelist& List() { return *MainFormProbe::Document(*window).Picturelist; }
  TPictureObject& At(int i) { return *List().GetPicture(i); }
  const PageControls::SlotControl& Slot(int i) { return MainFormProbe::Controls(*window).SlotControls[size_t(i)]; }
  int Tag(int slot) { return Slot(slot).Image->property("Tag").toInt(); }

  void Open(const test::AlbumSpec& Recipe) {
    window = MakeSandboxWindow();
    window->resize(900, 700);
    window->OpenAlbum(test::MakeAlbum(temp.Path(), Recipe));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
  }
  // A bitmap no page show would render, to see whether a slot was rendered again.
  void MarkSlot(int slot) {
    TBitmap marker(3, 3, pf24bit);
    Slot(slot).Image->SetBitmap(&marker);
  }
  QSize SlotBitmapSize(int slot) {
    TBitmap* b = Slot(slot).Image->Bitmap();
    return b ? QSize(b->Width(), b->Height()) : QSize();
  }
};

TEST_F(PageShow, TheFirstPageIsComposedOnOpening) {
  Open({"trip.alb", 4, 320, 240, 2});
  EXPECT_EQ(Tag(0), 0);
  EXPECT_EQ(Tag(1), 1);
  EXPECT_EQ(Tag(2), -1);
  for (int i : {0, 1}) {
    EXPECT_FALSE(At(i).NeedsLayout) << i;
    EXPECT_FALSE(Slot(i).Image->isHidden()) << i;
    // Rendered at exactly the size of its box.
    EXPECT_EQ(SlotBitmapSize(i), Slot(i).Image->size()) << i;
    const SlotPixels px = PlaceSlot(PlacementOf(At(i)), List().Scaled, MainFormProbe::PageWidth(*window),
                                    MainFormProbe::PageLeft(*window), QPoint(0, 0),
                                    MainFormProbe::ScreenScaled(*window, 10));
    EXPECT_EQ(Slot(i).Image->geometry(), px.Box) << i;
    EXPECT_EQ(Slot(i).Image->toolTip(), QString("%1x%2").arg(px.Box.width()).arg(px.Box.height())) << i;
  }
}

TEST_F(PageShow, OnlyAnotherPageOrTheFirstPictureComposesAgain) {
  Open({"trip.alb", 6, 320, 240, 2});
  struct Step {
    const char* name;
    int from;      // the picture selected before
    int to;        // the picture shown
    bool force;
    bool composes;
  } steps[] = {
      {"another picture on the same page", 2, 3, false, false},
      {"another page", 3, 4, false, true},
      {"the album's first picture, page unchanged", 1, 0, false, true},
      {"forced", 2, 3, true, true},
  };
  for (const Step& s : steps) {
    MainFormProbe::Show(*window, s.from);
    MarkSlot(0);
    MainFormProbe::ForceShow(*window) = s.force;
    MainFormProbe::Show(*window, s.to);
    EXPECT_EQ(SlotBitmapSize(0) != QSize(3, 3), s.composes) << s.name;
    EXPECT_FALSE(MainFormProbe::ForceShow(*window) && s.composes) << s.name;
    EXPECT_EQ(List().GetSelectedIndex(), s.to) << s.name;
  }
}

TEST_F(PageShow, EmptySlotsHideAllSixControls) {
  Open({"trip.alb", 5, 320, 240, 4});
  MainFormProbe::Show(*window, 0);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(Slot(i).Image->isHidden()) << i;
  // The second page holds one picture: the three slots the first page used are emptied.
  MainFormProbe::Show(*window, 4);
  EXPECT_FALSE(Slot(0).Image->isHidden());
  for (int i = 1; i < 4; ++i) {
    const auto& s = Slot(i);
    for (QWidget* w : std::initializer_list<QWidget*>{s.Bevel, s.Image, s.Descriptionlabel, s.DShadowLabel,
                                                      s.Copyrightlabel, s.PictureBorder})
      EXPECT_TRUE(w->isHidden()) << i << " " << w->objectName().toStdString();
    EXPECT_EQ(Tag(i), -1) << i;
  }
}

TEST_F(PageShow, APageOfMoreThanFourPicturesFillsFourSlots) {
  Open({"trip.alb", 6, 320, 240, 1});
  // Grow the first page to six pictures, as an album file may hold.
  while (List().GetPage(0)->PictureCount < 6) List().ExtendPage(0);
  MainFormProbe::ForceShow(*window) = true;
  MainFormProbe::Show(*window, 0);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Tag(i), i) << i;
  EXPECT_TRUE(window->Actions()["acPictures4"]->isChecked());
}

TEST_F(PageShow, PicturesPerPageCommandsRegroupTheAlbum) {
  struct Case {
    const char* name;
    int perPage;
    int count;
    int select;
    const char* action;
    std::vector<int> pages;  // picture counts of the pages afterwards
  } cases[] = {
      {"3 Pictures moves the fourth to a new page", 4, 4, 0, "acPictures3", {3, 1}},
      {"2 Pictures on a one-picture last page does nothing", 1, 3, 2, "acPictures2", {1, 1, 1}},
      {"2 Pictures takes the next picture", 1, 3, 0, "acPictures2", {2, 1}},
      {"1 Picture splits the page", 2, 4, 0, "acPictures1", {1, 1, 2}},
      {"4 Pictures takes what there is", 1, 3, 0, "acPictures4", {3}},
  };
  for (const Case& c : cases) {
    Open({"trip.alb", c.count, 320, 240, c.perPage});
    MainFormProbe::Show(*window, c.select);
    window->Actions()[c.action]->trigger();
    std::vector<int> pages;
    for (int p = 0; p < List().GetPageCount(); ++p) pages.push_back(List().GetPage(p)->PictureCount);
    EXPECT_EQ(pages, c.pages) << c.name;
  }
}

}  // namespace
