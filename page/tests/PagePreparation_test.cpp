// The next page painted ahead on a worker: the page area it paints from the scene, the
// renders it makes for the render cache, the zoom fade's enlargement, and a hand-over
// that gives only the page asked for, only once it is done.
#include "page/PagePreparation.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <functional>

#include "album/Picturelist.h"
#include "testsupport/ImageCompare.h"
#include "testsupport/TestSupport.h"

using namespace velmora;

namespace {

// An album of Count pictures written to files, two a page, each at (40 + 330 i, 90),
// 300 x 200, with a description below it and a title on every page.
struct Album {
  test::TempFolder temp;
  TPicturelist list;
  DisplaySettings display;
  AlbumSettings settings;

  explicit Album(int Count = 4) {
    list.Scaled = false;
    for (int i = 0; i < Count; ++i) {
      const QString file = temp.File(QString("p%1.jpg").arg(i));
      test::WritePicture(file, 320 + 10 * i, 240, i + 1);
      TPictureObject* p = list.AddPicture("", file);
      p->Description = QString("Picture %1").arg(i + 1);
      SetPlacement(*p, Placement{float(40 + 330 * (i % 2)), 90, 300, 200, 0, 210, 200});
    }
    for (int p = 0; p < list.GetPageCount(); ++p) {
      while (list.GetPage(p)->PictureCount < 2 && list.GetPage(p)->End() < list.Count()) list.ExtendPage(p);
      list.GetPage(p)->Title = QString("Page %1").arg(p + 1);
    }
    display.TitleFont.Name = display.DescriptionFont.Name = "Liberation Serif";
    display.WindowColor = 0x30A0E0;
  }
  // The job for Page, its pictures kept (rendered here) or left to the worker.
  PagePreparationJob Job(int Page, bool Kept, QSize Area = {720, 400}, QPoint Origin = {}) {
    PagePreparationJob job;
    job.PageIndex = Page;
    job.Scene = ComposePageScene(list, Page, display, settings, {720, 400});
    for (const SceneSlot& s : job.Scene.Slots) {
      PagePreparationJob::Slot slot;
      slot.PictureIndex = s.PictureIndex;
      RenderJob render;
      render.Key = MakeRenderKey(*list.GetPicture(s.PictureIndex), s.Box.size(), s.RenderMode);
      if (Kept) slot.Kept = Rendered(s);
      else slot.Job = render;
      job.Slots.push_back(slot);
    }
    job.Area = Area;
    job.Origin = Origin;
    job.AreaColour = 0x102030;
    job.Big = QSize(Area.width() * 5 / 4, Area.height() * 5 / 4);
    return job;
  }
  QImage Rendered(const SceneSlot& Slot) {
    TBitmap b;
    EXPECT_TRUE(list.GetPicture(Slot.PictureIndex)->RenderBitmap(&b, Slot.Box.width(), Slot.Box.height(), Slot.RenderMode));
    return std::as_const(b).Image();
  }
  // The scene painted straight, at Origin of an area of AreaColour, over Underlay.
  QImage Painted(const PagePreparationJob& Job) {
    QImage area(Job.Area, QImage::Format_RGB32);
    area.fill(ToQColor(Job.AreaColour));
    QPainter p(&area);
    p.translate(Job.Origin);
    PageRenders renders;
    for (const SceneSlot& s : Job.Scene.Slots) renders.Pictures.push_back(Rendered(s));
    std::vector<TColoredRect> underlay = Job.Underlay;
    for (TColoredRect& r : underlay) r.Rect.translate(-Job.Origin);
    PaintPageScene(Job.Scene, renders, p, underlay);
    return area;
  }
};

TEST(PreparePage, PaintsTheSceneWithItsPicturesAndEnlargesIt) {
  struct Case {
    const char* name;
    bool kept;
    QSize area;
    QPoint origin;
    std::vector<TColoredRect> underlay;
    bool enlarged = true;
  };
  const Case cases[] = {
      {"pictures from the render cache", true, {720, 400}, {}, {}},
      {"pictures rendered on the way", false, {720, 400}, {}, {}},
      {"a page scrolled and narrower than the area", false, {800, 380}, {40, -20}, {}},
      {"a bevel round the area below the controls", true, {720, 400}, {},
       {{QRect(0, 0, 720, 2), 0xFFFFFF}, {QRect(0, 0, 2, 400), 0xFFFFFF}, {QRect(30, 80, 400, 40), 0x00FF00}}},
      {"no enlargement asked for", true, {720, 400}, {}, {}, false},
  };
  Album album;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagePreparationJob job = album.Job(1, c.kept, c.area, c.origin);
    job.Underlay = c.underlay;
    if (!c.enlarged) job.Big = QSize();
    const PreparedPage made = PreparePage(job);
    EXPECT_EQ(made.PageIndex, 1);
    EXPECT_TRUE(test::SamePicture(made.Zoom.Picture, album.Painted(job)));
    // The renders it made go to the render cache under their keys.
    ASSERT_EQ(made.Renders.size(), c.kept ? 0u : job.Slots.size());
    for (size_t i = 0; i < made.Renders.size(); ++i) {
      EXPECT_EQ(made.Renders[i].Key, job.Slots[i].Job->Key);
      EXPECT_EQ(made.Renders[i].PictureIndex, job.Slots[i].PictureIndex);
      EXPECT_TRUE(test::SamePicture(made.Renders[i].Result.Bitmap.Image(), album.Rendered(job.Scene.Slots[i])));
    }
    if (!c.enlarged) {
      EXPECT_TRUE(made.Zoom.Big.isNull());
      continue;
    }
    QImage big;
    ASSERT_TRUE(EnlargeForZoomFade(made.Zoom.Picture, job.Big, big, 1));
    EXPECT_EQ(made.Zoom.Big, big);
  }
}

TEST(PreparePage, ACancelledPreparationEndsWithoutItsPicture) {
  Album album;
  const PreparedPage made = PreparePage(album.Job(0, false), [] { return true; });
  EXPECT_TRUE(made.Zoom.Picture.isNull());
  EXPECT_TRUE(made.Zoom.Big.isNull());
}

TEST(PagePreparations, HandOverOnlyThePageAskedForOnceDone) {
  struct Case {
    const char* name;
    std::function<std::optional<PreparedPage>(PagePreparations&, Album&)> run;
    bool handed;
  };
  const Case cases[] = {
      {"the page asked for, done",
       [](PagePreparations& p, Album& a) {
         p.Start(a.Job(1, false));
         EXPECT_TRUE(p.WaitUntilDone());
         return p.Take(1);
       },
       true},
      {"another page than the one asked for",
       [](PagePreparations& p, Album& a) {
         p.Start(a.Job(1, false));
         EXPECT_TRUE(p.WaitUntilDone());
         return p.Take(0);
       },
       false},
      {"asked again after another page dropped it",
       [](PagePreparations& p, Album& a) {
         p.Start(a.Job(1, false));
         EXPECT_TRUE(p.WaitUntilDone());
         EXPECT_FALSE(p.Take(0));
         return p.Take(1);
       },
       false},
      {"the later of two begun one after the other",
       [](PagePreparations& p, Album& a) {
         p.Start(a.Job(0, false));
         p.Start(a.Job(1, true));
         EXPECT_EQ(p.PageIndex(), 1);
         EXPECT_TRUE(p.WaitUntilDone());
         return p.Take(1);
       },
       true},
      {"the earlier of two begun one after the other",
       [](PagePreparations& p, Album& a) {
         p.Start(a.Job(1, false));
         p.Start(a.Job(0, true));
         EXPECT_TRUE(p.WaitUntilDone());
         return p.Take(1);
       },
       false},
      {"dropped",
       [](PagePreparations& p, Album& a) {
         p.Start(a.Job(1, true));
         EXPECT_TRUE(p.WaitUntilDone());
         p.Drop();
         return p.Take(1);
       },
       false},
  };
  Album album;
  const PreparedPage expected = PreparePage(album.Job(1, false));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagePreparations preparations;
    const std::optional<PreparedPage> handed = c.run(preparations, album);
    ASSERT_EQ(handed.has_value(), c.handed);
    // Whatever was asked, nothing is left to take.
    EXPECT_EQ(preparations.PageIndex(), -1);
    EXPECT_FALSE(preparations.Done());
    if (!handed) continue;
    EXPECT_EQ(handed->PageIndex, 1);
    EXPECT_TRUE(test::SamePicture(handed->Zoom.Picture, expected.Zoom.Picture));
    EXPECT_EQ(handed->Zoom.Big, expected.Zoom.Big);
  }
}

// Waiting for the preparation under way: it ends with what it made ready to take, and
// where none is under way the wait ends at once instead of waiting for nothing.
TEST(PagePreparations, WaitOnlyForAPreparationUnderWay) {
  struct Case {
    const char* name;
    std::function<void(PagePreparations&, Album&)> run;
    bool underWay;
  };
  const Case cases[] = {
      {"none begun", [](PagePreparations&, Album&) {}, false},
      {"begun", [](PagePreparations& p, Album& a) { p.Start(a.Job(1, false)); }, true},
      {"begun again for another page", [](PagePreparations& p, Album& a) {
         p.Start(a.Job(0, false, {1200, 800}));
         p.Start(a.Job(1, false));
       }, true},
      {"dropped", [](PagePreparations& p, Album& a) {
         p.Start(a.Job(1, false));
         p.Drop();
       }, false},
      {"taken", [](PagePreparations& p, Album& a) {
         p.Start(a.Job(1, true));
         EXPECT_TRUE(p.WaitUntilDone());
         EXPECT_TRUE(p.Take(1).has_value());
       }, false},
  };
  Album album;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagePreparations preparations;
    c.run(preparations, album);
    EXPECT_EQ(preparations.WaitUntilDone(), c.underWay);
    EXPECT_EQ(preparations.Done(), c.underWay);
    EXPECT_EQ(preparations.Take(1).has_value(), c.underWay);
  }
}

// Preparations dropped under way and an owner that goes while one runs: each ends on its
// worker with nobody to read it (the thread sanitizer's build checks what they share).
TEST(PagePreparations, DroppedAndLeftPreparationsEndOnTheirOwn) {
  Album album;
  {
    PagePreparations preparations;
    for (int i = 0; i < 4; ++i) preparations.Start(album.Job(i % 2, false, {1200, 800}));
    preparations.Drop();
    preparations.Start(album.Job(0, false, {1200, 800}));
  }
  PagePreparations after;
  after.Start(album.Job(1, true));
  ASSERT_TRUE(after.WaitUntilDone());
  EXPECT_TRUE(after.Take(1).has_value());
}

}  // namespace
