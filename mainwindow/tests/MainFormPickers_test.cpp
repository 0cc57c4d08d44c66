// The main window's picker commands, run over a small album in a sandbox.
#include <QAction>
#include <QDir>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "pickers/Previewform.h"
#include "platform/ScreenInfo.h"
#include "platform/ScreenSaver.h"
#include "platform/Shell.h"
#include "testsupport/FakeDialogs.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
};
}  // namespace velmora

using namespace velmora;

namespace {

class PickerCommands : public ::testing::Test, protected test::SandboxFakes {
 protected:

  std::unique_ptr<TMainForm> MakeWithAlbum() {
    auto window = MakeSandboxWindow();
    window->OpenAlbum(test::MakeAlbum(temp.Path(), {"trip.alb", 3, 640, 480}));
    EXPECT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::Document(*window).Picturelist;
      return list && list->GetIdle() && list->GetSelectedCount() > 0;
    }));
    return window;
  }
};

TEST_F(PickerCommands, ImageZoomerShowsTheSelectedPictureAndLetsGoWhenTheAlbumCloses) {
  auto window = MakeWithAlbum();
  TPicturelist* list = MainFormProbe::Document(*window).Picturelist.get();
  ASSERT_TRUE(list);
  TPictureObject* selected = list->GetSelected(0)->Picture;
  window->Actions()["acPreview"]->trigger();
  auto* view = window->findChild<TViewForm*>();
  ASSERT_TRUE(view);
  EXPECT_TRUE(view->isVisible());
  EXPECT_FALSE(view->isModal());
  EXPECT_EQ(view->Picture(), selected);
  EXPECT_EQ(view->ZoomIndex(), 7);
  EXPECT_EQ(view->View()->Bitmap()->Image().size(), QSize(640, 480));

  // The same window serves every showing.
  window->Actions()["acPreview"]->trigger();
  EXPECT_EQ(window->findChildren<TViewForm*>().size(), 1);

  // Esc hides it from the light table, whose commands are enabled there.
  window->Actions().EnableCategory(ActionCategory::Lighttable);
  window->Actions()["acExitPreview"]->trigger();
  EXPECT_FALSE(view->isVisible());

  // Closing the album frees the picture: the preview must not keep pointing at it.
  MainFormProbe::Document(*window).Modified = false;
  window->Actions()["acCloseFile"]->trigger();
  EXPECT_EQ(MainFormProbe::Document(*window).Picturelist, nullptr);
  EXPECT_EQ(view->Picture(), nullptr);
  EXPECT_FALSE(view->View()->HasPicture());
}

}  // namespace
