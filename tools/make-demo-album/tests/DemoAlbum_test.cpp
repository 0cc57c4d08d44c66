// The demo album the run script opens, looked through in the main window: it is laid
// out already, so turning its pages changes nothing and closing it asks nothing.
#include <QAction>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "mainwindow/ActionTable.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "testsupport/TestSupport.h"
#include "tools/make-demo-album/DemoAlbum.h"

namespace velmora {
struct MainFormProbe {
  static AlbumDocument& Document(TMainForm& Form) { return Form.Document; }
};
}  // namespace velmora

using namespace velmora;

namespace {

class DemoAlbum : public ::testing::Test, protected test::SandboxFakes {};

TEST_F(DemoAlbum, LookingThroughItChangesNothing) {
  const QString file = WriteDemoAlbum(temp.File("demo"));
  auto window = MakeSandboxWindow();
  window->resize(1000, 700);
  window->show();
  window->OpenAlbum(file);
  AlbumDocument& document = MainFormProbe::Document(*window);
  ASSERT_TRUE(test::PumpUntil([&] {
    return document.Picturelist && document.Picturelist->GetIdle() && document.Picturelist->GetSelectedCount() > 0;
  }));
  TPicturelist& list = *document.Picturelist;
  ASSERT_EQ(list.Count(), 12);
  ASSERT_EQ(list.GetPageCount(), 5);
  for (int i = 0; i < list.Count(); ++i) EXPECT_FALSE(list.GetPicture(i)->NeedsLayout) << i;
  EXPECT_FALSE(document.Modified);

  // PgDn to the last page and back with PgUp, then the light table and back.
  for (const char* step : {"acNext", "acNext", "acNext", "acNext", "acPrevious", "acPrevious", "acLightTable",
                           "acSequence"}) {
    window->Actions()[step]->trigger();
    EXPECT_FALSE(document.Modified) << step;
  }
  EXPECT_EQ(list.PageOfPicture(list.GetSelectedIndex()), 2);
  window->Actions()["acCloseFile"]->trigger();
  EXPECT_FALSE(document.Picturelist);
  EXPECT_EQ(dialogs.MessageTexts(), QStringList());
}

}  // namespace
