// The page the window shows from its kept renders: a page shown again renders nothing
// new, a replaced file is shown anew, and closing the album forgets the renders.
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "album/Picturelist.h"
#include "foundations/BitmapContainer.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "page/RenderCache.h"
#include "testsupport/ImageCompare.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static TPicturelist& List(TMainForm& Form) { return *Form.Document.Picturelist; }
  static RenderCache& Renders(TMainForm& Form) { return Form.Renders; }
  static TBitmapContainer* Image(TMainForm& Form, int Slot) { return Form.Page.SlotControls[size_t(Slot)].Image; }
  static void Show(TMainForm& Form, int Index, PageShowOptions Options = {}) {
    Form.acShowImageExecute(&Form.Document.Picturelist->GetPicture(Index)->Thumb, Options);
  }
  static void ShowForced(TMainForm& Form, int Index) { Show(Form, Index, {.Force = true}); }
  static int Mode(TMainForm& Form) { return Form.RenderMode(); }
  static void CloseAlbum(TMainForm& Form) { Form.acCloseFileExecute(false); }
};
}  // namespace velmora

using namespace velmora;

namespace {

// Sets a file's modification time to the given nanoseconds since the epoch.
void SetModified(const QString& Path, qint64 Ns) { ASSERT_TRUE(test::SetModified(Path, Ns)) << Path.toStdString(); }

class KeptPages : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;

  void Open(int Count, int PerPage) {
    window = MakeSandboxWindow();
    window->resize(900, 700);
    window->OpenAlbum(test::MakeAlbum(temp.Path(), {"trip.alb", Count, 320, 240, PerPage}));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::List(*window);
      return list.GetIdle() && list.GetSelectedCount() > 0;
    }));
  }
  QImage Shown(int Slot) { return MainFormProbe::Image(*window, Slot)->Bitmap()->Image(); }
  // What the picture renders to at its slot's size, straight from its file.
  QImage Fresh(int Slot, int Index) {
    TBitmap b;
    const QSize box = MainFormProbe::Image(*window, Slot)->size();
    EXPECT_TRUE(MainFormProbe::List(*window).GetPicture(Index)->RenderBitmap(&b, box.width(), box.height(),
                                                                              MainFormProbe::Mode(*window)));
    return b.Image();
  }
};

TEST_F(KeptPages, APageShownAgainShowsTheSamePixels) {
  Open(8, 4);
  MainFormProbe::Show(*window, 0);
  MainFormProbe::Show(*window, 4);
  const int kept = MainFormProbe::Renders(*window).Count();
  EXPECT_GE(kept, 8);
  MainFormProbe::Show(*window, 0);
  EXPECT_EQ(MainFormProbe::Renders(*window).Count(), kept) << "the page shown again renders nothing new";
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(test::SamePicture(Shown(i), Fresh(i, i))) << i;
}

TEST_F(KeptPages, AReplacedFileIsShownAnew) {
  Open(4, 4);
  MainFormProbe::Show(*window, 0);
  const QString file = MainFormProbe::List(*window).GetPicture(2)->FileName;
  const QImage before = Shown(2);
  const QFileInfo was(file);
  test::WritePicture(file, 320, 240, 99);
  SetModified(file, was.lastModified().toMSecsSinceEpoch() * 1000000 + 1000);
  MainFormProbe::ShowForced(*window, 0);
  EXPECT_FALSE(test::SamePicture(Shown(2), before));
  EXPECT_TRUE(test::SamePicture(Shown(2), Fresh(2, 2)));
}

TEST_F(KeptPages, ClosingTheAlbumForgetsItsRenders) {
  Open(4, 4);
  MainFormProbe::Show(*window, 0);
  ASSERT_GT(MainFormProbe::Renders(*window).Count(), 0);
  MainFormProbe::CloseAlbum(*window);
  EXPECT_EQ(MainFormProbe::Renders(*window).Count(), 0);
  EXPECT_EQ(MainFormProbe::Renders(*window).Bytes(), 0);
}

}  // namespace
