// The page scene against the window: the scene composed from the album alone and painted
// gives the pixels the window's own page shows, at the window's size.
#include <QApplication>
#include <QPainter>
#include <functional>
#include <QRegion>
#include <gtest/gtest.h>

#include "album/Picturelist.h"
#include "mainwindow/MainForm.h"
#include "mainwindow/PageTransitionOverlay.h"
#include "mainwindow/tests/WindowSandbox.h"
#include "page/PagePreparation.h"
#include "page/PageScene.h"
#include "testsupport/ImageCompare.h"
#include "testsupport/TestSupport.h"

namespace velmora {
struct MainFormProbe {
  static TPicturelist& List(TMainForm& Form) { return *Form.Document.Picturelist; }
  static DisplaySettings& Display(TMainForm& Form) { return Form.Display; }
  static void Apply(TMainForm& Form, const DisplaySettings& Display) { Form.ApplyDisplaySettings(Display); }
  static void ShowAgain(TMainForm& Form) {
    Form.acShowImageExecute(&Form.Document.Picturelist->GetPicture(0)->Thumb, {.Force = true});
  }
  static void NoTransitions(TMainForm& Form) { Form.Settings.Transitions = false; }
  static QImage PageGrab(TMainForm& Form) {
    // The bevel round the page area belongs to the window, not to the page.
    Form.Page.BorderBevel->hide();
    QImage grab;
    GrabPageArea(Form.Page.ClientArea, Form.PageArea(), grab);
    Form.Page.BorderBevel->show();
    return grab;
  }
  static PageScene Scene(TMainForm& Form) {
    return ComposePageScene(*Form.Document.Picturelist, 0, Form.Display, Form.Album,
                            QSize(Form.PageWidth(), Form.PageHeight()), PageSceneScreen{Form.Arrangement.ScreenScale});
  }
  static QImage Background(TMainForm& Form) { return Form.Page.Backholder.Empty() ? QImage() : Form.Page.Backholder.Image(); }
  static PageControls& Controls(TMainForm& Form) { return Form.Page; }
  static PagePreparationJob Job(TMainForm& Form, int PageIndex) { return Form.PreparationJob(PageIndex); }
  static void ShowPage(TMainForm& Form, int PageIndex) {
    const int first = Form.Document.Picturelist->GetPage(PageIndex)->FirstPicture;
    Form.acShowImageExecute(&Form.Document.Picturelist->GetPicture(first)->Thumb, {.Force = true});
  }
  // The page area as a page change's snapshot takes it.
  static QImage Snapshot(TMainForm& Form) {
    QImage grab;
    GrabPageArea(Form.Page.ClientArea, Form.PageArea(), grab);
    return grab;
  }
  // The page-turn buttons shown, in the page area's coordinates.
  static QRegion Buttons(TMainForm& Form) {
    QRegion buttons;
    for (QWidget* b : {static_cast<QWidget*>(Form.Page.BitBtn1), static_cast<QWidget*>(Form.Page.BitBtn2)})
      if (b->isVisibleTo(Form.Page.ClientArea)) buttons += b->geometry().translated(-Form.PageArea().topLeft());
    return buttons;
  }
};
}  // namespace velmora

using namespace velmora;

namespace {

class SceneAgainstWindow : public ::testing::Test, protected test::SandboxFakes {
 protected:
  std::unique_ptr<TMainForm> window;

  void Open(const test::AlbumSpec& Recipe, QSize Size) {
    window = MakeSandboxWindow();
    window->resize(Size);
    window->show();
    window->OpenAlbum(test::MakeAlbum(temp.Path(), Recipe));
    ASSERT_TRUE(test::PumpUntil([&] {
      auto& list = MainFormProbe::List(*window);
      return list.GetIdle() && list.GetSelectedCount() > 0;
    }));
    MainFormProbe::NoTransitions(*window);
  }

  // The scene painted with the pictures rendered afresh from their files.
  QImage Painted(const PageScene& Scene, QSize Area) {
    PageRenders renders;
    renders.Background = MainFormProbe::Background(*window);
    for (const SceneSlot& s : Scene.Slots) {
      TBitmap b;
      if (s.Renderable)
        EXPECT_TRUE(MainFormProbe::List(*window).GetPicture(s.PictureIndex)->RenderBitmap(&b, s.Box.width(),
                                                                                         s.Box.height(), s.RenderMode));
      renders.Pictures.push_back(b.Empty() ? QImage() : b.Image());
    }
    QImage page(Area, QImage::Format_RGB32);
    page.fill(Qt::black);
    QPainter painter(&page);
    PaintPageScene(Scene, renders, painter);
    return page;
  }
};

// An album opened in a window of a size, then styled (its display settings, its pages,
// a texture file it may use).
struct StyledAlbum {
  const char* name;
  test::AlbumSpec album;
  QSize window;
  std::function<void(DisplaySettings&, TPicturelist&, const QString&)> style;
};

TEST_F(SceneAgainstWindow, PaintsThePixelsOfTheWindowsPage) {
  const StyledAlbum cases[] = {
      {"one picture, the page's own style", {"one.alb", 1, 320, 240, 1}, {900, 700}, {}},
      {"two pictures, plain frames and a raised bevel", {"two.alb", 2, 400, 300, 2}, {1000, 720},
       [](DisplaySettings& d, TPicturelist&, const QString&) {
         d.FramesOn = true;
         d.BorderColor = 0x2040F0;
         d.BevelRaised = true;
         d.BevelColor = 0x808080;
       }},
      {"three pictures, copyright lines and right-aligned descriptions", {"three.alb", 3, 300, 400, 3}, {1100, 800},
       [](DisplaySettings& d, TPicturelist& l, const QString&) {
         d.DescriptionFont.Color = 0x103070;
         d.TitleFont.Color = 0x700000;
         d.TitleShadowColor = 0xB0B0B0;
         for (int i = 0; i < 3; ++i) {
           l.GetPicture(i)->DisplayCopyright = i != 1;
           l.GetPicture(i)->CopyrightName = "Ann Other";
           l.GetPicture(i)->DescAlignment = uint8_t(i);
           l.GetPicture(i)->Description = "A longer description that wraps over more than one line of its box";
         }
       }},
      {"four pictures, drop shadows on a texture, no text shadow", {"four.alb", 4, 320, 240, 4}, {1024, 768},
       [](DisplaySettings& d, TPicturelist&, const QString& Texture) {
         d.FramesOn = true;
         d.BorderStyle = FrameStyle::Shadow;
         d.BevelLowered = true;
         d.DescriptionTextShadow = false;
         d.BackgroundTag = 1000;
         d.CustomBackground = Texture;
       }},
  };
  for (const StyledAlbum& c : cases) {
    Open(c.album, c.window);
    const QString texture = temp.File("texture.png");
    test::WritePicture(texture, 37, 23, 5);
    if (c.style) {
      DisplaySettings d = MainFormProbe::Display(*window);
      c.style(d, MainFormProbe::List(*window), texture);
      MainFormProbe::Apply(*window, d);
    }
    MainFormProbe::ShowAgain(*window);
    QApplication::processEvents();
    const QImage grab = MainFormProbe::PageGrab(*window);
    const PageScene scene = MainFormProbe::Scene(*window);
    ASSERT_EQ(int(scene.Slots.size()), c.album.Count) << c.name;
    const QImage painted = Painted(scene, grab.size());
    EXPECT_TRUE(test::SamePicture(painted, grab)) << c.name;
    window.reset();
  }
}

// The page's controls are set from the scene alone: whatever a control was left holding
// (moved, given another caption, font or style by anyone), the page shown again is the
// scene's.
TEST_F(SceneAgainstWindow, ThePageShownAgainIsTheScenesWhateverItsControlsHeld) {
  struct Case {
    const char* name;
    std::function<void(PageControls&)> disturb;
  } cases[] = {
      {"the title label moved down", [](PageControls& c) { c.Label1->move(c.Label1->x(), 300); }},
      {"a copyright label given another caption",
       [](PageControls& c) { c.SlotControls[0].Copyrightlabel->setText("(c) "); }},
      {"a description label given another face",
       [](PageControls& c) { c.SlotControls[1].Descriptionlabel->setFont(QFont("DejaVu Serif", 30)); }},
      {"the frame controls drawn as shadows while the album's frames are plain",
       [](PageControls& c) {
         for (auto& s : c.SlotControls) s.PictureBorder->SetStyle(pbShadow);
       }},
  };
  Open({"kept.alb", 2, 400, 300, 2}, {1000, 720});
  DisplaySettings d = MainFormProbe::Display(*window);
  d.FramesOn = true;
  d.BorderColor = 0x2040F0;
  MainFormProbe::Apply(*window, d);
  for (int i = 0; i < 2; ++i) {
    MainFormProbe::List(*window).GetPicture(i)->DisplayCopyright = true;
    MainFormProbe::List(*window).GetPicture(i)->CopyrightName = "Ann Other";
    MainFormProbe::List(*window).GetPicture(i)->Description = "A description of the picture";
  }
  MainFormProbe::List(*window).GetPage(0)->Title = "The title";
  for (const Case& c : cases) {
    MainFormProbe::ShowAgain(*window);
    c.disturb(MainFormProbe::Controls(*window));
    MainFormProbe::ShowAgain(*window);
    QApplication::processEvents();
    const QImage grab = MainFormProbe::PageGrab(*window);
    EXPECT_TRUE(test::SamePicture(Painted(MainFormProbe::Scene(*window), grab.size()), grab)) << c.name;
  }
}

// The next page painted ahead from its scene, as the page change prepares it while the
// page before stands, against the window's own snapshot of that page once shown: the same
// pixels but for the page-turn buttons (they show the page before's at a change), which
// the zoom fade's enlargement is mended for, to the bytes of the snapshot's own.
TEST_F(SceneAgainstWindow, ThePagePaintedAheadIsTheWindowsSnapshotOfIt) {
  const StyledAlbum cases[] = {
      {"one picture and a title", {"one.alb", 2, 320, 240, 1}, {900, 700},
       [](DisplaySettings&, TPicturelist& l, const QString&) { l.GetPage(1)->Title = "The second page"; }},
      {"two pictures, plain frames and a raised bevel", {"two.alb", 4, 400, 300, 2}, {1000, 720},
       [](DisplaySettings& d, TPicturelist& l, const QString&) {
         d.FramesOn = true;
         d.BorderColor = 0x2040F0;
         d.BevelRaised = true;
         d.BevelColor = 0x808080;
         l.GetPage(1)->Title = "Framed";
       }},
      {"three pictures, copyright lines and long descriptions", {"three.alb", 6, 300, 400, 3}, {1100, 800},
       [](DisplaySettings& d, TPicturelist& l, const QString&) {
         d.DescriptionFont.Color = 0x103070;
         d.TitleShadowColor = 0xB0B0B0;
         for (int i = 3; i < 6; ++i) {
           l.GetPicture(i)->DisplayCopyright = i != 4;
           l.GetPicture(i)->CopyrightName = "Ann Other";
           l.GetPicture(i)->DescAlignment = uint8_t(i % 3);
           l.GetPicture(i)->Description = "A longer description that wraps over more than one line of its box";
         }
         l.GetPage(1)->Title = "Three";
       }},
      {"four pictures, drop shadows on a texture", {"four.alb", 8, 320, 240, 4}, {1024, 768},
       [](DisplaySettings& d, TPicturelist& l, const QString& Texture) {
         d.FramesOn = true;
         d.BorderStyle = FrameStyle::Shadow;
         d.BevelLowered = true;
         d.BackgroundTag = 1000;
         d.CustomBackground = Texture;
         l.GetPage(1)->Title = "Textured";
       }},
  };
  for (const StyledAlbum& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.album, c.window);
    const QString texture = temp.File("texture.png");
    test::WritePicture(texture, 37, 23, 5);
    DisplaySettings d = MainFormProbe::Display(*window);
    c.style(d, MainFormProbe::List(*window), texture);
    MainFormProbe::Apply(*window, d);
    MainFormProbe::ShowPage(*window, 0);
    QApplication::processEvents();
    // Painted ahead while the first page stands, then the second page shown.
    const PagePreparationJob job = MainFormProbe::Job(*window, 1);
    ASSERT_EQ(int(job.Scene.Slots.size()), c.album.PerPage);
    PreparedPage ahead = PreparePage(job);
    ASSERT_FALSE(ahead.Zoom.Big.isNull());
    MainFormProbe::ShowPage(*window, 1);
    QApplication::processEvents();
    const QImage snapshot = MainFormProbe::Snapshot(*window);
    ASSERT_EQ(ahead.Zoom.Picture.size(), snapshot.size());
    const QRegion buttons = MainFormProbe::Buttons(*window);
    QImage painted = ahead.Zoom.Picture.copy();
    {
      QPainter p(&painted);
      p.setClipRegion(buttons);
      p.drawImage(0, 0, snapshot);
    }
    EXPECT_TRUE(test::SamePicture(painted, snapshot));
    QImage enlarged;
    ASSERT_TRUE(EnlargeForZoomFade(snapshot, job.Big, enlarged, 2));
    ASSERT_TRUE(MendZoomEnlargement(ahead.Zoom, snapshot, job.Big, 2));
    EXPECT_EQ(ahead.Zoom.Big, enlarged);
    window.reset();
  }
}

}  // namespace
